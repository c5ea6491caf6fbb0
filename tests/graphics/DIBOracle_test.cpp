// The vectorised row loops against the formulas written out pixel by pixel, on seeded
// random pixels and widths that exercise the wide steps, the narrow steps and the tails.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "graphics/DIBPrimitives.h"

namespace {

// The odd width leaves a remainder behind steps of 16, 8 or 4 pixels: 37 = 2 x 16 + 5. Three rows
// let row 1 carry the special runs while rows 0 and 2 stay random.
constexpr int W = 37, H = 3;

// Random premultiplied pixels, with runs of transparent and opaque ones for the fast paths.
void Randomise(TDIB& d, std::mt19937& rng) {
  for (int y = 0; y < d.Height(); ++y)
    for (int x = 0; x < d.Width(); ++x) {
      uint32_t a = rng() % 256;
      // Row 1 gets transparent pixels at x 0 to 7, opaque ones at 16 to 23 and 32 to 36, and keeps
      // random alpha in between, so a row loop has to switch cases within one row.
      if (x % 16 < 8 && y == 1) a = (x < 8) ? 0 : 255;
      uint32_t p = a << 24;
      // Each colour byte is drawn from 0 to a, which keeps the pixel premultiplied; the
      // source-over sum relies on that.
      for (int k = 0; k < 3; ++k) p |= (a ? rng() % (a + 1) : 0) << (8 * k);
      *d.Pixel32(x, y) = p;
    }
}

inline int B(uint32_t p, int k) { return (p >> (8 * k)) & 255; }

template <typename F>
uint32_t PerChannel(F f) {
  uint32_t r = 0;
  for (int k = 0; k < 4; ++k) r |= static_cast<uint32_t>(std::clamp(f(k), 0, 255)) << (8 * k);
  return r;
}

// Runs op on random surfaces and compares each target pixel with ref, which gets the source pixel,
// the target pixel from before and the raw param. Both sides must therefore map param to an
// opacity in the same way. The fixed seed gives each call the same pixels, and a failed ASSERT
// leaves only this call, not the test.
template <typename Op, typename Ref>
void Check(const char* what, Op op, Ref ref) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 20; ++round) {
    TDIB s(W, H, 32, true), t(W, H, 32, true);
    Randomise(s, rng);
    Randomise(t, rng);
    std::vector<uint32_t> before;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) before.push_back(*t.Pixel32(x, y));
    int param = static_cast<int>(rng() % 300);
    op(s, t, param);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        ASSERT_EQ(*t.Pixel32(x, y), ref(*s.Pixel32(x, y), before[size_t(y * W + x)], param))
            << what << " param " << param << " at " << x << "," << y;
  }
}

}  // namespace

TEST(DIBOracle, DrawAlphaOverScaledAndMix) {
  Check("over", [](TDIB& s, TDIB& t, int) { s.DrawAlphaTo(t, 0, 0, s.BoundsRect(), 256); },
        [](uint32_t sp, uint32_t tp, int) {
          // The + 1 makes a transparent source exact: for a target byte of 200, (201 x 255) >> 8 =
          // 200. With source alpha 255 the term is 0 and the source remains.
          return PerChannel([&](int k) { return B(sp, k) + (((B(tp, k) + 1) * (255 - B(sp, 3))) >> 8); });
        });
  Check("scaled over", [](TDIB& s, TDIB& t, int a) { s.DrawAlphaTo(t, 0, 0, s.BoundsRect(), 1 + a % 255); },
        [](uint32_t sp, uint32_t tp, int a) {
          a = 1 + a % 255;
          int sa = (B(sp, 3) * a) >> 8;
          return PerChannel([&](int k) { return ((B(sp, k) * a) >> 8) + (((B(tp, k) + 1) * (255 - sa)) >> 8); });
        });
  Check("mix", [](TDIB& s, TDIB& t, int w) { s.DrawAlphaTo(t, 0, 0, s.BoundsRect(), -(1 + w % 256)); },
        [](uint32_t sp, uint32_t tp, int w) {
          w = 1 + w % 256;
          // The difference can be negative and the shift rounds down: at w 128, going from 11 to
          // 10 gives 11 - 1 = 10, while going from 10 to 11 stays at 10.
          return PerChannel([&](int k) { return B(tp, k) + (((B(sp, k) - B(tp, k)) * w) >> 8); });
        });
}

TEST(DIBOracle, FillsBlendsAndFades) {
  constexpr uint32_t P = 0x9A5C3E7F;
  auto round255 = [](int x) { return (2 * x + 255) / 510; };  // x / 255 to nearest
  Check("fill", [](TDIB&, TDIB& t, int a) { FillRectAlpha(t, t.BoundsRect(), P, 1 + a % 255); },
        [](uint32_t, uint32_t tp, int a) {
          a = 1 + a % 255;
          return PerChannel([&](int k) { return (B(P, k) * a + B(tp, k) * (256 - a)) >> 8; });
        });
  Check("blend", [](TDIB& s, TDIB& t, int a) { s.BlendTo(t, 0, 0, s.BoundsRect(), a); },
        [&](uint32_t sp, uint32_t tp, int a) {
          // Here param goes in as it is, 0 to 299: 0 must leave the target alone and anything
          // above 255 must act as 255.
          if (a == 0) return tp;
          a = std::min(a, 255);
          return PerChannel([&](int k) { return round255(B(sp, k) * a + B(tp, k) * (255 - a)); });
        });
  Check("fade", [](TDIB&, TDIB& t, int w) { FadeRect(t, t.BoundsRect(), static_cast<float>(w) / 128.0f); },
        [](uint32_t, uint32_t tp, int w) { return PerChannel([&](int k) { return (B(tp, k) * w * 2) >> 8; }); });
  Check("premultiply", [](TDIB&, TDIB& t, int) { Premultiply(t, t.BoundsRect()); },
        [&](uint32_t, uint32_t tp, int) {
          return PerChannel([&](int k) { return k == 3 ? B(tp, 3) : round255(B(tp, k) * B(tp, 3)); });
        });
}

// Each shortcut of the blends on its own: nothing at opacity 0 or from transparent pixels,
// a plain store at full opacity or from opaque pixels, over wide rows and a tail.
TEST(DIBBlendFastPaths, NothingAtZeroAndStoreAtFull) {
  constexpr int N = 29;
  std::mt19937 rng(9);
  auto fresh = [&](TDIB& d) {
    for (int x = 0; x < N; ++x) *d.Pixel32(x, 0) = rng() | 0xFF000000u;
  };
  auto same = [](const TDIB& a, const TDIB& b) {
    for (int x = 0; x < N; ++x)
      if (*a.Pixel32(x, 0) != *b.Pixel32(x, 0)) return false;
    return true;
  };
  TDIB t(N, 1, 32, true), keep(N, 1, 32, true), s(N, 1, 32, true);
  fresh(t);
  keep.Assign(&t);
  keep.MakeUnique(true);

  FillRectAlpha(t, t.BoundsRect(), 0xFFFFFFFF, 0);
  EXPECT_TRUE(same(t, keep)) << "fill at opacity 0";
  fresh(s);
  s.DrawAlphaTo(t, 0, 0, s.BoundsRect(), 0);
  s.BlendTo(t, 0, 0, s.BoundsRect(), 0);
  EXPECT_TRUE(same(t, keep)) << "draw and blend at opacity 0";
  // Alpha and colour must both be zero, since a source-over draw adds the colour bytes even where
  // alpha is 0.
  for (int x = 0; x < N; ++x) *s.Pixel32(x, 0) = 0;
  s.DrawAlphaTo(t, 0, 0, s.BoundsRect(), 256);
  EXPECT_TRUE(same(t, keep)) << "over from transparent pixels";

  FillRectAlpha(t, t.BoundsRect(), 0x12345678, 256);
  for (int x = 0; x < N; ++x) ASSERT_EQ(*t.Pixel32(x, 0), 0x12345678u) << "fill at full opacity";
  fresh(s);  // opaque
  s.DrawAlphaTo(t, 0, 0, s.BoundsRect(), 256);
  EXPECT_TRUE(same(t, s)) << "over from opaque pixels";
  // New pixels are needed before each store case: t already equals the old s, so a draw that did
  // nothing would pass.
  fresh(s);
  s.BlendTo(t, 0, 0, s.BoundsRect(), 255);
  EXPECT_TRUE(same(t, s)) << "blend at full opacity";
  fresh(s);
  s.DrawAlphaTo(t, 0, 0, s.BoundsRect(), -256);
  EXPECT_TRUE(same(t, s)) << "full mix";
}
