// Picture files: loading a 1024 x 1024 24-bit BMP beside a plain read of the same file plus
// a copy of its bytes; loading a 32-bit RGBA PNG and saving a PNG beside libpng decoding and
// encoding the same picture directly; SetBitCount 32 -> 24 -> 8 -> 32 beside copying the
// 32-bit pixels once.
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/BenchReport.h"
#include "graphics/DIBFiles.h"
#include "tests/support/PictureFiles.h"

namespace {

constexpr int Side = 1024;

// A picture with smooth areas and some noise, so PNG compresses it as it would a real one.
std::vector<uint8_t> Rgba() {
  std::vector<uint8_t> p(size_t{Side} * Side * 4);
  uint32_t seed = 1;
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x) {
      // A linear congruential step, wrapping at 32 bits. It starts from a fixed seed, so the
      // picture is the same in every run.
      seed = seed * 1664525u + 1013904223u;
      uint8_t* q = &p[(static_cast<size_t>(y) * Side + x) * 4];
      // Two of the high bits add noise of 0 to 3. From x = 1020 on, x / 4 is 255 and the cast
      // wraps a larger sum round to 0, 1 or 2.
      q[0] = static_cast<uint8_t>(x / 4 + ((seed >> 28) & 3));
      q[1] = static_cast<uint8_t>(y / 4);
      q[2] = static_cast<uint8_t>((x + y) / 8);
      // The shift applies to the product: alpha is 255 along the top and left edges and falls to 0
      // at the far corner, where 1023 * 1023 >> 12 is 255.
      q[3] = static_cast<uint8_t>(255 - (x * y >> 12));
    }
  return p;
}

std::string TempFile(const char* Name) {
  // The process id keeps two runs at the same time from sharing a file.
  return (std::filesystem::temp_directory_path() / ("poise-bench-" + std::to_string(getpid()) + Name)).string();
}

void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  FILE* f = std::fopen(Path.c_str(), "wb");
  std::fwrite(Bytes.data(), 1, Bytes.size(), f);
  std::fclose(f);
}

// The inputs of all the benchmarks, built once and then only read. The BMP is a real file, since
// its benchmarks load by path; the PNG stays in memory.
struct TFixture {
  std::string Bmp = TempFile("-24.bmp");
  std::vector<uint8_t> Png;
  std::vector<uint8_t> PngRgb;  // the 24-bit rows the PNG writer takes
  TDIB Surface{Side, Side, 32, true};
  TFixture() {
    const std::vector<uint8_t> rgba = Rgba();
    pictures::TBmpSpec s;
    s.Width = Side, s.Height = Side, s.BitCount = 24;  // bottom-up, as most files are
    // Rows go in last first, with the alpha byte dropped. A row is 3 * 1024 = 3072 bytes, a
    // multiple of 4, so BMP's row alignment needs no padding.
    for (int y = Side - 1; y >= 0; --y)
      for (int x = 0; x < Side; ++x) s.Pixels.insert(s.Pixels.end(), &rgba[(static_cast<size_t>(y) * Side + x) * 4], &rgba[(static_cast<size_t>(y) * Side + x) * 4] + 3);
    WriteFile(Bmp, pictures::Bmp(s));
    pictures::TPngSpec p;
    p.Width = Side, p.Height = Side, p.ColorType = PNG_COLOR_TYPE_RGBA, p.Rows = rgba;
    Png = pictures::Png(p);
    // A 32-bit row has no padding either, so the whole picture goes over in one copy, its channel
    // order unchanged.
    std::memcpy(Surface.Bits(), rgba.data(), rgba.size());
    for (size_t i = 0; i < rgba.size(); i += 4) PngRgb.insert(PngRgb.end(), &rgba[i], &rgba[i] + 3);
  }
  ~TFixture() { std::remove(Bmp.c_str()); }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

struct TStreamOver : TCustomMemoryStream {
  // The stream reads the vector's own bytes, so B must outlive it and keep its size. The cast only
  // satisfies SetPointer, which takes a writable pointer.
  TStreamOver(const std::vector<uint8_t>& B) { SetPointer(const_cast<uint8_t*>(B.data()), static_cast<int64_t>(B.size())); }
};

void BM_LoadBmp(benchmark::State& st) {
  for (auto _ : st) {
    TDIB d;
    d.LoadFromFile(Fixture().Bmp);
    benchmark::DoNotOptimize(d.Bits());
  }
}

// A memory-only surface reads into plain memory; a new one gets a DIB section, which the
// platform hands out zero-filled.
void BM_LoadBmpMemoryOnly(benchmark::State& st) {
  for (auto _ : st) {
    TDIB d(1, 1, 24, true);
    d.LoadFromFile(Fixture().Bmp);
    benchmark::DoNotOptimize(d.Bits());
  }
}

void BM_ReadAndCopyFile(benchmark::State& st) {
  for (auto _ : st) {
    FILE* f = std::fopen(Fixture().Bmp.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // Plain new[] leaves the bytes uninitialised, so the reference pays for no zero-filling.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]), copy(new uint8_t[size]);
    benchmark::DoNotOptimize(std::fread(bytes.get(), 1, size, f));
    std::fclose(f);
    std::memcpy(copy.get(), bytes.get(), size);
    benchmark::DoNotOptimize(copy.get());
  }
}

void BM_LoadPng(benchmark::State& st) {
  for (auto _ : st) {
    // A new stream for each pass starts reading at the first byte again.
    TStreamOver in(Fixture().Png);
    TDIB d;
    d.LoadFromPngStream(in);
    benchmark::DoNotOptimize(d.Bits());
  }
}

void BM_LibpngRead(benchmark::State& st) {
  for (auto _ : st) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, Fixture().Png.data(), Fixture().Png.size());
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 1024 * 1024 * 4 = 4194304 bytes here. The row stride of
    // 0 below means rows without gaps.
    image.format = PNG_FORMAT_BGRA;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[PNG_IMAGE_SIZE(image)]);
    png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.get());
  }
}

void BM_SavePng(benchmark::State& st) {
  for (auto _ : st) {
    TMemoryStream out;
    Fixture().Surface.SaveToPngStream(out);
    benchmark::DoNotOptimize(out.Memory());
  }
}

void BM_LibpngWrite(benchmark::State& st) {
  pictures::TPngSpec s;
  // Filled in before the loop, so copying the rows is not timed.
  s.Width = Side, s.Height = Side, s.Rows = Fixture().PngRgb;  // libpng's default settings, as ours
  // The encoded vector is a temporary that lives to the end of the statement, long enough for its
  // pointer to be used.
  for (auto _ : st) benchmark::DoNotOptimize(pictures::Png(s).data());
}

void BM_SetBitCount(benchmark::State& st) {
  for (auto _ : st) {
    TDIB d;
    d.Assign(&Fixture().Surface);  // shares; the first conversion makes the new pixels
    // From here d has pixels of its own, so the fixture's surface stays 32-bit for the other
    // benchmarks.
    d.SetBitCount(24);
    d.SetBitCount(8);
    d.SetBitCount(32);
    benchmark::DoNotOptimize(d.Bits());
  }
}

void BM_Copy32(benchmark::State& st) {
  for (auto _ : st) {
    // The surface is made anew in each pass, so the reference includes an allocation as well as
    // the copy.
    TDIB d(Side, Side, 32, true);
    std::memcpy(d.Bits(), Fixture().Surface.Bits(), static_cast<size_t>(d.ImageSize()));
    benchmark::DoNotOptimize(d.Bits());
  }
}

}  // namespace

BENCHMARK(BM_LoadBmp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadBmpMemoryOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAndCopyFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibpngRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SavePng)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibpngWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetBitCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Copy32)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // Builds the inputs now; otherwise the first benchmark to ask for them would have the work
  // inside its timed loop.
  Fixture();
  benchmark::Initialize(&argc, argv);
  TBestTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // Ours and Reference are looked up by name, so they must match the BENCHMARK registrations
  // letter for letter; the compiler can't check them.
  struct TRow {
    const char *Name, *Ours, *Reference, *Against;
  } rows[] = {
      {"load 24-bit BMP", "BM_LoadBmp", "BM_ReadAndCopyFile", "file read + copy"},
      {"  into memory-only", "BM_LoadBmpMemoryOnly", "BM_ReadAndCopyFile", "file read + copy"},
      {"load 32-bit PNG", "BM_LoadPng", "BM_LibpngRead", "libpng read"},
      {"save PNG", "BM_SavePng", "BM_LibpngWrite", "libpng write"},
      {"SetBitCount 32>24>8>32", "BM_SetBitCount", "BM_Copy32", "one 32-bit copy"},
  };
  std::printf("\n%-24s %10s %10s %8s  %s\n", "1024 x 1024", "ours us", "ref us", "ratio", "reference");
  for (const TRow& r : rows) {
    // Nanoseconds to microseconds. 3000000 against 2000000 prints 3000.0, 2000.0 and a ratio of
    // 1.50; above 1 means slower than the reference.
    const double o = times.Ns(r.Ours) / 1e3, ref = times.Ns(r.Reference) / 1e3;
    std::printf("%-24s %10.1f %10.1f %8.2f  %s\n", r.Name, o, ref, o / ref, r.Against);
  }
  benchmark::Shutdown();
  return 0;
}
