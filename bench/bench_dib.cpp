// The hot fills and blends of the surfaces, each beside the nearest pixman operation and a
// plain per-pixel loop over the same pixels, on 512 x 512 and on the editor's 170 x 55.
// After the runs a table gives nanoseconds per pixel and our time as a ratio of the others
// (below 1: we are faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "graphics/DIBPrimitives.h"

namespace {

struct TSize2 {
  int W, H;
};
// A 32-bit surface takes 1 MiB at the first size (512 * 512 * 4) and 37,400 bytes at the second.
// main registers and prints the sizes in this order.
constexpr TSize2 Sizes[] = {{512, 512}, {170, 55}};

// A target and a source surface with pixman images over the same memory.
struct TFixture {
  // The surfaces own the pixels and the pixman images only point into them, so a write through
  // either side is seen by the other.
  TDIB Dst, Src, Src24;
  pixman_image_t* PDst;
  pixman_image_t* PSrc;
  pixman_image_t* PSrc24;
  TFixture(int w, int h) : Dst(w, h, 32, true), Src(w, h, 32, true), Src24(w, h, 24, true) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Premultiplied pixels of mixed alpha, including transparent and opaque runs.
        uint32_t a = static_cast<uint32_t>((x * 7 + y * 3) % 320);
        // The remainder runs from 0 to 319: 0 to 255 stay as they are, 256 to 290 become opaque
        // and 291 to 319 transparent. In row 0, x = 40 gives 280, so 255, and x = 42 gives 294, so
        // 0.
        a = a > 255 ? (a > 290 ? 0 : 255) : a;
        // Scaling by 200/255 keeps each colour at or below alpha, as premultiplied pixels need.
        // Alpha 128 gives red 100, green 50 and blue 33.
        uint32_t c = (a * 200) / 255;
        *Src.Pixel32(x, y) = (a << 24) | (c << 16) | ((c / 2) << 8) | (c / 3);
        *Dst.Pixel32(x, y) = 0xFF000000u | static_cast<uint32_t>(x * 0x010203 + y * 0x030201);
        // Takes the low three bytes (blue, green, red) of the Dst pixel, so it has to follow the
        // write to Dst.
        std::memcpy(Src24.PixelAddress(x, y), Dst.PixelAddress(x, y), 3);
      }
    // pixman takes this stride in bytes, and it must be a multiple of four.
    PDst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(Dst.Bits()),
                                    static_cast<int>(Dst.Stride()));
    PSrc = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(Src.Bits()),
                                    static_cast<int>(Src.Stride()));
    PSrc24 = pixman_image_create_bits(PIXMAN_r8g8b8, w, h, reinterpret_cast<uint32_t*>(Src24.Bits()),
                                      static_cast<int>(Src24.Stride()));
  }
  // The body runs before the members are destroyed, so the images are released while the pixels
  // they point to still exist.
  ~TFixture() {
    pixman_image_unref(PDst);
    pixman_image_unref(PSrc);
    pixman_image_unref(PSrc24);
  }
  // A copy would hold the same image pointers and release them a second time.
  TFixture(const TFixture&) = delete;
  TFixture& operator=(const TFixture&) = delete;
};

// Builds one fixture per size on first use and keeps it until the program ends. Dst is not reset
// between benchmarks, so each one starts from the pixels the last one left.
TFixture& FixtureFor(int w, int h) {
  static std::map<std::pair<int, int>, std::unique_ptr<TFixture>> all;
  auto& f = all[{w, h}];
  if (!f) f = std::make_unique<TFixture>(w, h);
  return *f;
}

// Takes alpha first, whereas pixman_color_t stores it last. Channels are 16-bit and premultiplied,
// with 0x8080 standing for 128/255. The caller must unref the image.
pixman_image_t* Solid(uint16_t a, uint16_t r, uint16_t g, uint16_t b) {
  pixman_color_t c{r, g, b, a};
  return pixman_image_create_solid_fill(&c);
}

// --- Plain per-pixel loops, the way one writes them first ---

void PlainFill(TDIB& d, uint32_t p) {
  for (int y = 0; y < d.Height(); ++y)
    for (int x = 0; x < d.Width(); ++x) *d.Pixel32(x, y) = p;
}

// The weight is out of 256, so 256 gives exactly p. The shift picks the byte of p that matches x:
// for 0xFF336699, byte 0 is 0x99 (153), and over 51 at weight 128 it gives (19584 + 6528) >> 8 =
// 102. Alpha is blended like the colours.
void PlainBlend(TDIB& d, uint32_t p, int a) {
  for (int y = 0; y < d.Height(); ++y) {
    uint8_t* t = d.ScanLine(y);
    for (int x = 0; x < d.Width() * 4; ++x) {
      int pv = (p >> (8 * (x & 3))) & 255;
      t[x] = static_cast<uint8_t>((pv * a + t[x] * (256 - a)) >> 8);
    }
  }
}

// Expects premultiplied pixels. The + 1 makes a transparent source leave the target exact: 100
// gives (101 * 255) >> 8 = 100. The cap matters only where a source colour exceeds its alpha.
void PlainOver(const TDIB& s, TDIB& d) {
  for (int y = 0; y < d.Height(); ++y) {
    const uint8_t* sp = s.ScanLine(y);
    uint8_t* t = d.ScanLine(y);
    for (int x = 0; x < d.Width(); ++x, sp += 4, t += 4) {
      int inv = 255 - sp[3];
      for (int k = 0; k < 4; ++k) t[k] = static_cast<uint8_t>(std::min(255, sp[k] + (((t[k] + 1) * inv) >> 8)));
    }
  }
}

// Moves every byte, alpha included, w/256 of the way to the source; source alpha is not used as a
// weight. The shift rounds negative differences down: from 200 towards 101 at 128 is -12672 >> 8 =
// -50, giving 150.
void PlainMix(const TDIB& s, TDIB& d, int w) {
  for (int y = 0; y < d.Height(); ++y) {
    const uint8_t* sp = s.ScanLine(y);
    uint8_t* t = d.ScanLine(y);
    for (int x = 0; x < d.Width() * 4; ++x) t[x] = static_cast<uint8_t>(std::clamp(t[x] + (((sp[x] - t[x]) * w) >> 8), 0, 255));
  }
}

void PlainGradient(TDIB& d, uint32_t p0, uint32_t p1) {
  for (int y = 0; y < d.Height(); ++y) {
    // The divisor makes the last row reach p1 exactly, and the max avoids dividing by zero on a
    // surface one row high.
    float t = static_cast<float>(y) / std::max(1, d.Height() - 1);
    for (int x = 0; x < d.Width(); ++x) {
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k) {
        float c0 = static_cast<float>((p0 >> (8 * k)) & 255), c1 = static_cast<float>((p1 >> (8 * k)) & 255);
        // A 4 x 4 ordered dither: a threshold from 0 to 15/16 is added before the cast truncates.
        // A value of 16.5 becomes 17 in 8 of the 16 cells and 16 in the others.
        float th = ((x & 3) * 4 + (y & 3)) / 16.0f;
        v |= static_cast<uint32_t>(std::clamp(static_cast<int>(c0 + (c1 - c0) * t + th), 0, 255)) << (8 * k);
      }
      *d.Pixel32(x, y) = v;
    }
  }
}

void PlainCopy(const TDIB& s, TDIB& d) {
  for (int y = 0; y < d.Height(); ++y)
    for (int x = 0; x < d.Width(); ++x) *d.Pixel32(x, y) = *s.Pixel32(x, y);
}

// The source has no alpha, so each pixel is made opaque; its bytes lie in the order blue, green,
// red.
void PlainCopy24(const TDIB& s, TDIB& d) {
  for (int y = 0; y < d.Height(); ++y)
    for (int x = 0; x < d.Width(); ++x) {
      const uint8_t* p = s.PixelAddress(x, y);
      *d.Pixel32(x, y) = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
}

// Here the weight is out of 255, unlike PlainBlend and PlainMix, and the division rounds. At 128,
// source 200 over target 100 gives (25600 + 12700 + 127) / 255 = 150.
void PlainBlendTo(const TDIB& s, TDIB& d, int a) {
  for (int y = 0; y < d.Height(); ++y) {
    const uint8_t* sp = s.ScanLine(y);
    uint8_t* t = d.ScanLine(y);
    for (int x = 0; x < d.Width() * 4; ++x) t[x] = static_cast<uint8_t>((sp[x] * a + t[x] * (255 - a) + 127) / 255);
  }
}

// The factor is w/256, so 320 means 1.25. The cap stops wrapping: 220 * 320 >> 8 is 275, stored as
// 255.
void PlainFade(TDIB& d, int w) {
  for (int y = 0; y < d.Height(); ++y) {
    uint8_t* t = d.ScanLine(y);
    for (int x = 0; x < d.Width() * 4; ++x) t[x] = static_cast<uint8_t>(std::min(255, (t[x] * w) >> 8));
  }
}

// Stops at three channels because alpha is the multiplier and must stay unchanged. Colour 200 with
// alpha 128 becomes 100.
void PlainPremultiply(TDIB& d) {
  for (int y = 0; y < d.Height(); ++y) {
    uint8_t* t = d.ScanLine(y);
    for (int x = 0; x < d.Width(); ++x, t += 4)
      for (int k = 0; k < 3; ++k) t[k] = static_cast<uint8_t>((t[k] * t[3] + 127) / 255);
  }
}

// --- Registration ---

enum class TImpl { Ours, Pixman, Plain };
// Indexed by the value of TImpl, so both must keep the same order.
const char* const ImplNames[] = {"ours", "pixman", "plain"};

using TBody = void (*)(TFixture&, TImpl);

// The fixture is fetched before the loop, so building it is not timed. ClobberMemory makes the
// compiler treat the pixels as read, so it cannot drop the writes of a pass.
void Run(benchmark::State& state, TBody body, TImpl impl, TSize2 size) {
  TFixture& f = FixtureFor(size.W, size.H);
  for (auto _ : state) {
    body(f, impl);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size.W * size.H);
}

void FillOpaque(TFixture& f, TImpl impl) {
  if (impl == TImpl::Ours) FillRectAlpha(f.Dst, f.Dst.BoundsRect(), 0xFF336699, 256);
  // pixman_fill takes its stride in 32-bit words, hence the division by 4; the image constructors
  // take bytes.
  if (impl == TImpl::Pixman)
    pixman_fill(reinterpret_cast<uint32_t*>(f.Dst.Bits()), static_cast<int>(f.Dst.Stride() / 4), 32, 0, 0,
                f.Dst.Width(), f.Dst.Height(), 0xFF336699);
  if (impl == TImpl::Plain) PlainFill(f.Dst, 0xFF336699);
}

void FillHalf(TFixture& f, TImpl impl) {
  if (impl == TImpl::Ours) FillRectAlpha(f.Dst, f.Dst.BoundsRect(), 0xFF336699, 128);
  if (impl == TImpl::Pixman) {
    // The colour is premultiplied by the half alpha, so green 0x66 becomes 0x33. Making and
    // releasing this image is part of the time measured for pixman.
    pixman_image_t* s = Solid(0x8080, 0x1A1A, 0x3333, 0x4C4C);
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, f.PDst, 0, 0, 0, 0, 0, 0, f.Dst.Width(), f.Dst.Height());
    pixman_image_unref(s);
  }
  if (impl == TImpl::Plain) PlainBlend(f.Dst, 0xFF336699, 128);
}

void DrawAlphaOver(TFixture& f, TImpl impl) {
  if (impl == TImpl::Ours) f.Src.DrawAlphaTo(f.Dst, 0, 0, f.Src.BoundsRect(), 256);
  if (impl == TImpl::Pixman)
    pixman_image_composite32(PIXMAN_OP_OVER, f.PSrc, nullptr, f.PDst, 0, 0, 0, 0, 0, 0, f.Dst.Width(), f.Dst.Height());
  if (impl == TImpl::Plain) PlainOver(f.Src, f.Dst);
}

void DrawAlphaMix(TFixture& f, TImpl impl) {
  if (impl == TImpl::Ours) f.Src.DrawAlphaTo(f.Dst, 0, 0, f.Src.BoundsRect(), -128);
  if (impl == TImpl::Pixman) {
    // OVER through a constant half mask: the nearest pixman has to a mix.
    pixman_image_t* m = Solid(0x8080, 0, 0, 0);
    // The mask scales source alpha too, so this matches a mix closely only where the source is
    // opaque. Under a transparent pixel a target of 200 stays 200 here, while PlainMix gives 100.
    pixman_image_composite32(PIXMAN_OP_OVER, f.PSrc, m, f.PDst, 0, 0, 0, 0, 0, 0, f.Dst.Width(), f.Dst.Height());
    pixman_image_unref(m);
  }
  if (impl == TImpl::Plain) PlainMix(f.Src, f.Dst, 128);
}

void Gradient(TFixture& f, TImpl impl) {
  if (impl == TImpl::Ours) FillGradientV(f.Dst, f.Dst.BoundsRect(), 0xFF102030, 0xFFF0E0D0, 256, 0);
  if (impl == TImpl::Pixman) {
    // Points are 16.16 fixed point and stop colours 16-bit, so 0x10 is written 0x1010. The line
    // ends at the bottom edge, not at the last row as in PlainGradient.
    pixman_point_fixed_t p1{0, 0}, p2{0, pixman_int_to_fixed(f.Dst.Height())};
    pixman_gradient_stop_t stops[2] = {{0, {0x1010, 0x2020, 0x3030, 0xFFFF}}, {pixman_fixed_1, {0xF0F0, 0xE0E0, 0xD0D0, 0xFFFF}}};
    pixman_image_t* g = pixman_image_create_linear_gradient(&p1, &p2, stops, 2);
    pixman_image_composite32(PIXMAN_OP_SRC, g, nullptr, f.PDst, 0, 0, 0, 0, 0, 0, f.Dst.Width(), f.Dst.Height());
    pixman_image_unref(g);
  }
  if (impl == TImpl::Plain) PlainGradient(f.Dst, 0xFF102030, 0xFFF0E0D0);
}

void Copy32(TFixture& f, TImpl impl) {
  if (impl == TImpl::Ours) f.Src.CopyTo(f.Dst, 0, 0, f.Src.BoundsRect());
  if (impl == TImpl::Pixman)
    pixman_image_composite32(PIXMAN_OP_SRC, f.PSrc, nullptr, f.PDst, 0, 0, 0, 0, 0, 0, f.Dst.Width(), f.Dst.Height());
  if (impl == TImpl::Plain) PlainCopy(f.Src, f.Dst);
}

void Copy24(TFixture& f, TImpl impl) {
  if (impl == TImpl::Ours) f.Src24.CopyTo(f.Dst, 0, 0, f.Src24.BoundsRect());
  if (impl == TImpl::Pixman)
    pixman_image_composite32(PIXMAN_OP_SRC, f.PSrc24, nullptr, f.PDst, 0, 0, 0, 0, 0, 0, f.Dst.Width(), f.Dst.Height());
  if (impl == TImpl::Plain) PlainCopy24(f.Src24, f.Dst);
}

void BlendTo(TFixture& f, TImpl impl) {
  if (impl == TImpl::Ours) f.Src.BlendTo(f.Dst, 0, 0, f.Src.BoundsRect(), 128);
  if (impl == TImpl::Pixman) {
    pixman_image_t* m = Solid(0x8080, 0, 0, 0);
    pixman_image_composite32(PIXMAN_OP_OVER, f.PSrc, m, f.PDst, 0, 0, 0, 0, 0, 0, f.Dst.Width(), f.Dst.Height());
    pixman_image_unref(m);
  }
  if (impl == TImpl::Plain) PlainBlendTo(f.Src, f.Dst, 128);
}

void Fade(TFixture& f, TImpl impl) {
  // Alternating factors keep the pixels from fading to black over the run.
  static bool up = false;
  // The flag is shared by all implementations and sizes, and the first call of the process takes
  // the 0.75 step.
  up = !up;
  float factor = up ? 0.75f : 1.25f;
  if (impl == TImpl::Ours) FadeRect(f.Dst, f.Dst.BoundsRect(), factor);
  if (impl == TImpl::Pixman) {
    // IN_REVERSE multiplies the target by the source alpha, 0xC0C0 being 192/255. Alpha cannot
    // exceed one, so the 1.25 step uses full alpha, which leaves the values unchanged.
    uint16_t a = up ? 0xC0C0 : 0xFFFF;
    pixman_image_t* s = Solid(a, 0, 0, 0);
    pixman_image_composite32(PIXMAN_OP_IN_REVERSE, s, nullptr, f.PDst, 0, 0, 0, 0, 0, 0, f.Dst.Width(), f.Dst.Height());
    pixman_image_unref(s);
  }
  if (impl == TImpl::Plain) PlainFade(f.Dst, up ? 192 : 320);
}

void PremultiplyPass(TFixture& f, TImpl impl) {
  if (impl == TImpl::Ours) Premultiply(f.Dst, f.Dst.BoundsRect());
  if (impl == TImpl::Pixman)  // pixman has no premultiply pass: its plain copy as the yardstick
    pixman_image_composite32(PIXMAN_OP_SRC, f.PSrc, nullptr, f.PDst, 0, 0, 0, 0, 0, 0, f.Dst.Width(), f.Dst.Height());
  if (impl == TImpl::Plain) PlainPremultiply(f.Dst);
}

// Name is both the table label and the start of the benchmark's key, so it must be unique among
// the cases.
struct TCase {
  const char* Name;
  TBody Body;
};
const TCase Cases[] = {
    {"FillRectAlpha opaque", FillOpaque},   {"FillRectAlpha 128", FillHalf},
    {"DrawAlphaTo 256", DrawAlphaOver},     {"DrawAlphaTo -128", DrawAlphaMix},
    {"FillGradientV", Gradient},            {"CopyTo 32->32", Copy32},
    {"CopyTo 24->32", Copy24},              {"BlendTo 128", BlendTo},
    {"FadeRect", Fade},                     {"Premultiply", PremultiplyPass},
};

// Registration and the table lookup both build names here, for example "CopyTo
// 32->32/ours/512x512", so a change of format keeps them in step.
std::string Key(const TCase& c, TImpl impl, TSize2 s) {
  return std::string(c.Name) + "/" + ImplNames[static_cast<int>(impl)] + "/" + std::to_string(s.W) + "x" +
         std::to_string(s.H);
}

}  // namespace

int main(int argc, char** argv) {
  for (const TCase& c : Cases)
    for (TSize2 s : Sizes)
      for (TImpl impl : {TImpl::Ours, TImpl::Pixman, TImpl::Plain})
        benchmark::RegisterBenchmark(Key(c, impl, s).c_str(), [&c, impl, s](benchmark::State& st) {
          // The case is captured by reference, which holds because Cases lives as long as the
          // program; impl and s are loop variables and are captured by value.
          Run(st, c.Body, impl, s);
        });
  benchmark::Initialize(&argc, argv);
  TBestTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  std::printf("\n%-22s %-8s %9s %9s %9s %11s %10s\n", "operation", "size", "ours ns", "pixman", "plain",
              "ours/pixman", "ours/plain");
  for (const TCase& c : Cases)
    for (TSize2 s : Sizes) {
      const double pixels = static_cast<double>(s.W) * s.H;
      const double o = times.Ns(Key(c, TImpl::Ours, s)) / pixels, p = times.Ns(Key(c, TImpl::Pixman, s)) / pixels,
                   q = times.Ns(Key(c, TImpl::Plain, s)) / pixels;
      // Drops a row unless all three times are positive, so no ratio divides by zero. The negated
      // form also rejects NaN, which a test for <= 0 would let through.
      if (!(o > 0 && p > 0 && q > 0)) continue;
      std::printf("%-22s %-8s %9.3f %9.3f %9.3f %11.2f %10.2f\n", c.Name,
                  (std::to_string(s.W) + "x" + std::to_string(s.H)).c_str(), o, p, q, o / p, o / q);
    }
  benchmark::Shutdown();
  return 0;
}
