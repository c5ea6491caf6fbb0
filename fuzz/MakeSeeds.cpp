// fuzz_seeds DIR: writes the fuzzers' starting corpus, one small file of every kind each
// reader takes, into DIR/bitmap, DIR/png, DIR/tga, DIR/runlength, DIR/clipboard and DIR/wav.
#include <cstdio>
#include <filesystem>
#include <string>

#include "graphics/DIBFiles.h"
#include "tests/support/PictureFiles.h"
#include "tools/poise-host/WavFile.h"

namespace {

using pictures::TBytes;
namespace fs = std::filesystem;

// Builds small sample files in memory and stores them in one folder per fuzz target, replacing
// files of the same name. Pictures come from the library's own writer and from hand-filled
// descriptions that reach other header kinds, compressions and colour types. The bitmap folder has
// to be filled before main lists it, because most clipboard samples are those files with their
// file header cut off. Contents are fixed or computed, never random, so runs repeat the same data.
void Save(const fs::path& Dir, const std::string& Name, const TBytes& Bytes) {
  fs::create_directories(Dir);
  if (FILE* f = std::fopen((Dir / Name).string().c_str(), "wb")) {
    std::fwrite(Bytes.data(), 1, Bytes.size(), f);
    std::fclose(f);
  }
}

// Values step by 37 and wrap at 256: 11, 48, 85, and 14 at index 7, where 270 overflows a byte.
TBytes Ramp(size_t N) {
  TBytes b(N);
  for (size_t i = 0; i < N; ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 1;
  }
  const fs::path root(argv[1]);
  // Bitmaps our writer makes, of every bit count.
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    // Five pixels leave padding at the end of a row at every depth but 32 bits; at 24 bits, 15
    // bytes are padded to 16.
    TDIB d(5, 3, bits, true);
    TBytes px = Ramp(static_cast<size_t>(d.ImageSize()));
    std::copy(px.begin(), px.end(), d.Bits());
    Save(root / "bitmap", "own" + std::to_string(bits) + ".bmp", pictures::Saved(d, true));
    Save(root / "clipboard", "own" + std::to_string(bits) + ".dib", pictures::Saved(d, false));
  }
  // Header kinds and compressions of files from elsewhere.
  pictures::TBmpSpec core;
  core.HeaderSize = 12, core.Width = 3, core.Height = 2, core.BitCount = 8;
  core.Colors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // The 12-byte header has no field for the number of colours, so an 8-bit picture needs all 256
  // entries.
  core.Colors.resize(256, 0x808080);
  // Two rows of three pixels, each padded with a zero to four bytes.
  core.Pixels = {0, 1, 2, 0, 3, 2, 1, 0};
  Save(root / "bitmap", "core8.bmp", pictures::Bmp(core));
  pictures::TBmpSpec rle8;
  rle8.Width = 8, rle8.Height = 4, rle8.BitCount = 8, rle8.Compression = 1, rle8.ColorsUsed = 4;
  rle8.Colors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // Three pixels of 1, then the literals 1, 2, 3 with a pad byte, and end of line. The jump of 2
  // right and 1 up leads to row 2, column 2, where four pixels of 3 follow; end of line and end of
  // bitmap close the data. Row 1 and the rest of row 2 are never written.
  rle8.Pixels = {3, 1, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 4, 3, 0, 0, 0, 1};
  Save(root / "bitmap", "rle8.bmp", pictures::Bmp(rle8));
  pictures::TBmpSpec rle4 = rle8;
  rle4.BitCount = 4, rle4.Compression = 2;
  // The run 5, 0x12 alternates its two halves as 1, 2, 1, 2, 1. The literals 3, 1, 2 fill two
  // bytes, so they need no padding, and complete the row of eight.
  rle4.Pixels = {5, 0x12, 0, 3, 0x31, 0x20, 0, 0, 0, 2, 1, 1, 2, 0x33, 0, 1};
  Save(root / "bitmap", "rle4.bmp", pictures::Bmp(rle4));
  for (int size : {52, 56, 108, 124}) {
    pictures::TBmpSpec v;
    // The negative height stores the rows top-down. Two rows of three 4-byte pixels take the 24
    // bytes below.
    v.HeaderSize = size, v.Width = 3, v.Height = -2, v.BitCount = 32, v.Compression = 3;
    v.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    v.Pixels = Ramp(24);
    Save(root / "bitmap", "v" + std::to_string(size) + ".bmp", pictures::Bmp(v));
  }
  pictures::TBmpSpec f565;
  f565.Width = 3, f565.Height = 2, f565.BitCount = 16, f565.Compression = 3;
  f565.Masks = {0xF800, 0x07E0, 0x001F};
  // Three 16-bit pixels take 6 bytes, padded to 8, so two rows need 16.
  f565.Pixels = Ramp(16);
  Save(root / "bitmap", "565.bmp", pictures::Bmp(f565));
  for (const auto& entry : fs::directory_iterator(root / "bitmap")) {
    // The same data without the file header is clipboard data.
    FILE* f = std::fopen(entry.path().string().c_str(), "rb");
    TBytes b(1 << 16);
    // Shrinks the buffer to what was read; a file beyond 64 KiB would be cut there.
    b.resize(std::fread(b.data(), 1, b.size(), f));
    std::fclose(f);
    // The file header is 14 bytes, and a file with nothing behind it is skipped.
    if (b.size() > 14) Save(root / "clipboard", entry.path().stem().string() + ".dib", TBytes(b.begin() + 14, b.end()));
  }
  // Run-length data behind the three choice bytes.
  Save(root / "runlength", "rle8", TBytes{7, 3, 0, 3, 1, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 4, 3, 0, 0, 0, 1});
  // The leading 7, 3, 1 select 8 x 4 at 4 bits; the rest is the pixel data of rle4.bmp.
  Save(root / "runlength", "rle4", TBytes{7, 3, 1, 5, 0x12, 0, 3, 0x31, 0x20, 0, 0, 0, 2, 1, 1, 2, 0x33, 0, 1});
  // PNG of every colour type.
  struct TPng { const char* Name; int Type, Depth, Bytes; } pngs[] = {
      {"rgba8", PNG_COLOR_TYPE_RGBA, 8, 16}, {"rgb8", PNG_COLOR_TYPE_RGB, 8, 12}, {"gray1", PNG_COLOR_TYPE_GRAY, 1, 1},
      {"gray16", PNG_COLOR_TYPE_GRAY, 16, 8}, {"ga8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 8}, {"rgba16", PNG_COLOR_TYPE_RGBA, 16, 32},
      {"pal4", PNG_COLOR_TYPE_PALETTE, 4, 2}};
  for (const TPng& p : pngs) {
    pictures::TPngSpec s;
    s.Width = 4, s.Height = 3, s.ColorType = p.Type, s.BitDepth = p.Depth;
    // Bytes is the length of one row of four pixels: 16 for rgba8, but 1 for gray1, where they
    // share a byte. Three rows follow from the height.
    s.Rows = Ramp(static_cast<size_t>(p.Bytes) * 3);
    if (p.Type == PNG_COLOR_TYPE_PALETTE) {
      s.Palette.resize(16, png_color{10, 20, 30});
      // Only the first two palette entries get an alpha value; PNG treats the others as opaque.
      s.Transparency = {0, 128};
      // Clears the top bit of both halves of the byte, so the indices stay within 0 to 7: 0x0B
      // becomes 0x03.
      for (uint8_t& b : s.Rows) b &= 0x77;
    }
    // 5669 pixels per metre times 0.0254 is about 144 per inch.
    s.PixelsPerMeter = 5669;
    Save(root / "png", std::string(p.Name) + ".png", pictures::Png(s));
  }
  pictures::TPngSpec interlaced;
  // Nine exceeds the 8 x 8 interlacing pattern, so the pattern starts again in both directions. A
  // row is 27 bytes, three per pixel.
  interlaced.Width = 9, interlaced.Height = 9, interlaced.Interlaced = true, interlaced.Rows = Ramp(9 * 27);
  Save(root / "png", "interlaced.png", pictures::Png(interlaced));
  // TGA of every depth.
  for (int bits : {16, 24, 32}) Save(root / "tga", "t" + std::to_string(bits) + ".tga", pictures::Tga(3, 2, bits, Ramp(6 * bits / 8)));
  Save(root / "tga", "id.tga", pictures::Tga(2, 2, 24, Ramp(12), 2, "poise"));
  // WAV files our writer makes, of every depth.
  const float stereo[8] = {0.5f, -0.25f, 1.0f, -1.0f, 0.125f, 0.0f, -0.75f, 0.3f};
  for (const TWavFormat format : {TWavFormat{1, 8000, 8, false}, TWavFormat{2, 44100, 16, false},
                                  TWavFormat{1, 48000, 24, false}, TWavFormat{2, 96000, 32, false},
                                  TWavFormat{2, 44100, 32, true}}) {
    TWavBytes file;
    TWavWriter writer(file, "seed.wav", format);
    // The eight floats are four frames of two, for the mono formats as well.
    writer.Write(stereo, 4);
    writer.Close();
    // The "f" keeps 2x32f.wav from overwriting the integer 2x32.wav.
    Save(root / "wav", std::to_string(format.Channels) + "x" + std::to_string(format.Bits) + (format.Float ? "f" : "") + ".wav",
         TBytes(file.Bytes.begin(), file.Bytes.end()));
  }
  return 0;
}
