// Round shapes, glows, gradient tables and arrow heads: coverage against the disc model,
// clipping to corner squares, and arguments that must draw nothing.
#include "graphics/DIBShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "graphics/DIBPrimitives.h"
#include "platform/services/VectorRenderer.h"

namespace {

// All four bytes are 255, so over a cleared surface the alpha byte alone tells the weight with
// which a pixel was written.
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A cleared 32-bit surface of the given size.
struct TSurface : TDIB {
  TSurface(int W, int H) : TDIB(W, H, 32, true) { FillRectAlpha(*this, BoundsRect(), 0, 256); }
  uint32_t At(int X, int Y) const { return *Pixel32(X, Y); }
  int Alpha(int X, int Y) const { return static_cast<int>(At(X, Y) >> 24); }
  // Counts pixels with any non-zero byte, so even the faintest write shows up in the tests that
  // expect nothing.
  int Inked() const {
    int n = 0;
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) n += At(x, y) != 0;
    return n;
  }
};

// White written with weight w over transparent black, as the weighted write does it.
int Written(int W) { return (255 * W) >> 8; }

// Coverage from the squared distance, without a square root: (R² - d²) / 2R is close to R - d near
// the edge and reaches 0 at the radius itself. For R = 10 and d = 9 it gives 19 / 20 = 0.95. Outer
// must not be 0, as it is the divisor.
double Coverage(double Rho2, double Outer) { return std::clamp((Outer * Outer - Rho2) / (2 * Outer), 0.0, 1.0); }

TEST(FillDisc, SmallDiscsFollowTheCoverageModel) {
  struct Case {
    // Centres are given in pixel centres, so (4, 4) is the middle of a pixel and (4.5, 4.5) the
    // point between four. With radius 0.5 the first gives one pixel at coverage 0.25, the second
    // none, since all four lie 0.71 away.
    float CX, CY, Outer;
  } cases[] = {{4, 4, 0.5f}, {4.5f, 4.5f, 0.5f}, {4, 4, 1.5f}, {4.25f, 3.5f, 2}, {4, 4, 3.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.CX << "," << c.CY << " r " << c.Outer);
    TSurface spans(9, 9), pixels(9, 9);
    FillDiscSpans(spans, c.CX, c.CY, 0, c.Outer, kWhite, 1);
    FillDiscPixels(pixels, c.CX, c.CY, 0, c.Outer, kWhite, 1);
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 9; ++x) {
        double cov = Coverage((x - c.CX) * (x - c.CX) + (y - c.CY) * (y - c.CY), c.Outer);
        // The span method rounds the weight on the edges and fills the inside whole (its
        // inner half-width errs towards the edge); the per-pixel method truncates.
        int span = spans.Alpha(x, y);
        // A pixel written whole is excused only where the model gives at least 0.9; a whole pixel
        // further out is still compared and fails. All other pixels must match the rounded weight
        // exactly.
        if (span != 255 || cov < 0.9) {
          EXPECT_EQ(span, Written(static_cast<int>(std::nearbyint(cov * 256)))) << x << "," << y;
        }
        EXPECT_EQ(pixels.Alpha(x, y), Written(static_cast<int>(cov * 256))) << x << "," << y;
      }
    }
  }
}

TEST(FillDisc, HalfPixelDiscCoversAtMostOnePixel) {
  // At 3.5 both neighbours are exactly one radius away and get no coverage; at 3.25 only the pixel
  // at 3 is near enough.
  for (float cx : {3.f, 3.5f, 3.25f}) {
    TSurface s(7, 7);
    FillDisc(s, cx, 3, 0, 0.5f, kWhite, 1);
    EXPECT_LE(s.Inked(), 1) << cx;
  }
}

TEST(FillDisc, RadiusTenIsSymmetricAboutItsCentre) {
  TSurface s(21, 21);
  FillDisc(s, 10, 10, 0, 10, kWhite, 1);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) {
      // Column x mirrors to 20 - x because the centre is 10 on a surface of 21. The third
      // comparison swaps the axes, so rows and columns must be treated alike.
      ASSERT_EQ(s.At(x, y), s.At(20 - x, y)) << x << "," << y;
      ASSERT_EQ(s.At(x, y), s.At(x, 20 - y)) << x << "," << y;
      ASSERT_EQ(s.At(x, y), s.At(y, x)) << x << "," << y;
    }
  EXPECT_EQ(s.At(10, 10), kWhite);
  EXPECT_EQ(s.At(10, 0), 0u);               // at the radius: no coverage
  EXPECT_EQ(s.Alpha(10, 1), Written(243));  // (100 - 81) / 20 = 0.95
}

TEST(FillDisc, RingsLeaveTheirHoleAndBothMethodsAgree) {
  struct Case {
    float Inner, Outer;
  } cases[] = {{5, 10}, {9, 10}, {2.5f, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Inner << ".." << c.Outer);
    TSurface a(23, 23), b(23, 23), chosen(23, 23);
    FillDiscSpans(a, 11, 11, c.Inner, c.Outer, kWhite, 1);
    FillDiscPixels(b, 11, 11, c.Inner, c.Outer, kWhite, 1);
    FillDisc(chosen, 11, 11, c.Inner, c.Outer, kWhite, 1);
    EXPECT_EQ(a.At(11, 11), 0u);
    EXPECT_EQ(b.At(11, 11), 0u);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 23; ++x) {
        ASSERT_NEAR(a.Alpha(x, y), b.Alpha(x, y), 1) << x << "," << y;
        // FillDisc must give the picture of one of the two methods, bit for bit: spans where the
        // inner radius times 1.25 exceeds the outer, pixels otherwise. 9..10 gives 11.25 and takes
        // spans; 5..10 gives 6.25 and takes pixels.
        ASSERT_EQ(chosen.At(x, y), (c.Inner * 1.25f > c.Outer ? a : b).At(x, y));
      }
    // The cast takes the sample to a whole pixel towards the centre: for 2.5..4 it lies at
    // distance 3, where the coverage is (16 - 9) / 8 = 0.875.
    EXPECT_GT(a.Alpha(11, 11 - static_cast<int>((c.Inner + c.Outer) / 2)), 200);
  }
}

TEST(FillDisc, OpacityAndNothingCases) {
  TSurface s(11, 11);
  FillDisc(s, 5, 5, 0, 4, kWhite, 0.5f);
  EXPECT_EQ(s.Alpha(5, 5), Written(128));
  TSurface none(11, 11);
  // A radius of 0 would be a divisor in the coverage formula, so it has to be turned away before
  // any pixel is computed, as must a negative one.
  FillDisc(none, 5, 5, 0, 0, kWhite, 1);
  FillDisc(none, 5, 5, 0, -3, kWhite, 1);
  FillDisc(none, 5, 5, 0, 4, kWhite, 0);
  FillDisc(none, 50, 50, 0, 4, kWhite, 1);  // outside the surface
  EXPECT_EQ(none.Inked(), 0);
}

TEST(FillDisc, OpacityAboveOneSaturates) {
  // Pixel (5, 2) is at distance 3 with coverage 0.875, so an opacity of 2 asks for 1.75 and must
  // stop at full. 3e12 would not even fit an int weight. In the hole the coverage is 0 and stays 0
  // at any opacity.
  for (float f : {2.f, 3e12f}) {
    TSurface s(11, 11);
    FillDisc(s, 5, 5, 2, 4, kWhite, f);  // a thin ring: the per-pixel path
    EXPECT_EQ(s.Alpha(5, 2), 255) << f;
    EXPECT_EQ(s.Alpha(5, 5), 0) << f;
  }
}

TEST(FillDisc, ClipsToTheClipRectAndHonoursTheOrigin) {
  TSurface s(21, 21);
  s.MoveOrigin(5, 5);
  // Relative to the moved origin this is device columns 5 to 9. The right edge is exclusive, so
  // the centre column 10 is already outside.
  s.SetClipRect(TRect{0, 0, 5, 21});
  FillDisc(s, 5, 5, 0, 5, kWhite, 1);  // centred at device (10, 10), left half only
  EXPECT_EQ(s.At(-1, 0), 0u);          // origin-relative reads: device (4, 5)
  s.MoveOrigin(-5, -5);
  EXPECT_EQ(s.At(9, 10), kWhite);
  EXPECT_EQ(s.At(10, 10), 0u);
  EXPECT_EQ(s.At(11, 10), 0u);
}

TEST(FillDisc, AddModeAddsTheWeightedColour) {
  TSurface s(11, 11);
  FillRectAlpha(s, s.BoundsRect(), 0xFF404040, 256);
  s.SetPixelOp(pxAdd);
  FillDisc(s, 5, 5, 0, 4, 0x40404040, 1);
  // Each colour byte goes from 0x40 to 0x80, while alpha, 0xFF + 0x40, saturates.
  EXPECT_EQ(s.At(5, 5), 0xFF808080u);
}

TEST(FillRoundRect, RadiusIsLimitedAndZeroIsARectangle) {
  TSurface a(30, 20), b(30, 20);
  // The rectangle is 20 x 10, so a radius of 50 is cut to 5, half of the shorter side.
  FillRoundRect(a, TRect{2, 2, 22, 12}, 50, kWhite, 256);
  FillRoundRect(b, TRect{2, 2, 22, 12}, 5, kWhite, 256);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(a.At(x, y), b.At(x, y)) << x << "," << y;
  TSurface c(30, 20), d(30, 20);
  // Opacity 200 rather than 256 makes a pixel written twice visible, as the second blend would
  // change it again.
  FillRoundRect(c, TRect{2, 2, 22, 12}, 0, kWhite, 200);
  FillRectAlpha(d, TRect{2, 2, 22, 12}, kWhite, 200);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(c.At(x, y), d.At(x, y)) << x << "," << y;
}

TEST(FillRoundRect, CornersStayInTheirSquaresAndSquareOnesAreFilled) {
  TSurface s(24, 14);
  const TRect r{2, 2, 22, 12};
  FillRoundRect(s, r, 4, kWhite, 256, true, false, true, false);
  EXPECT_EQ(s.At(2, 2), 0u);        // rounded top-left: its corner pixel is outside
  EXPECT_EQ(s.At(21, 2), kWhite);   // square top-right
  EXPECT_EQ(s.At(21, 11), kWhite);  // square bottom-right
  EXPECT_EQ(s.At(6, 6), kWhite);
  for (int x = 0; x < 24; ++x) {
    EXPECT_EQ(s.At(x, 1), 0u);
    EXPECT_EQ(s.At(x, 12), 0u);
  }
  // Left-right mirror of a fully rounded one.
  TSurface m(24, 14);
  // The rectangle covers columns 2 to 21 of 24 and rows 2 to 11 of 14, so the mirrors are 23 - x
  // and 13 - y.
  FillRoundRect(m, r, 4, kWhite, 256);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(m.At(x, y), m.At(23 - x, y)) << x << "," << y;
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(m.At(x, y), m.At(x, 13 - y)) << x << "," << y;
}

TEST(FrameRoundRect, FramesWithoutTouchingTheInside) {
  TSurface s(30, 20);
  FrameRoundRect(s, TRect{0, 0, 30, 20}, 5, 2, kWhite, 256);
  EXPECT_EQ(s.At(15, 0), kWhite);
  EXPECT_EQ(s.At(15, 1), kWhite);
  EXPECT_EQ(s.At(15, 2), 0u);
  EXPECT_EQ(s.At(0, 10), kWhite);
  EXPECT_EQ(s.At(1, 10), kWhite);
  EXPECT_EQ(s.At(2, 10), 0u);
  EXPECT_EQ(s.At(0, 0), 0u);
  // The check starts at 3 and not at 2, because the corner arcs bend inwards and still touch pixel
  // (2, 2).
  for (int y = 3; y < 17; ++y)
    for (int x = 3; x < 27; ++x) ASSERT_EQ(s.At(x, y), 0u) << x << "," << y;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(s.At(x, y), s.At(29 - x, 19 - y)) << x << "," << y;
}

TEST(FrameRoundRect, ThickerThanTheRadiusAndDegenerateSizes) {
  TSurface s(20, 20);
  // The straight edges are 6 thick although the radius is only 2: column 5 is inked and column 6
  // is clear.
  FrameRoundRect(s, TRect{0, 0, 20, 20}, 2, 6, kWhite, 256);
  EXPECT_EQ(s.At(5, 10), kWhite);
  EXPECT_EQ(s.At(6, 10), 0u);
  EXPECT_EQ(s.At(10, 5), kWhite);
  EXPECT_EQ(s.At(5, 5), kWhite);  // the corner is a full disc piece: inner radius 2 + 1 - 6 < 0
  TSurface line(10, 3);
  // Two edges of 2 do not fit into a height of 1, so no inside is left and each pixel must be
  // written at full weight. The rectangle of zero width below must draw nothing.
  FrameRoundRect(line, TRect{1, 1, 9, 2}, 3, 2, kWhite, 256);  // one pixel high: filled
  for (int x = 1; x < 9; ++x) EXPECT_EQ(line.At(x, 1), kWhite);
  TSurface empty(10, 3);
  FrameRoundRect(empty, TRect{1, 1, 1, 2}, 3, 2, kWhite, 256);
  EXPECT_EQ(empty.Inked(), 0);
}

TEST(FrameRoundRect, SquareCornersAreLs) {
  TSurface s(12, 12);
  // With all corners square the radius of 4 has no effect, and the four edges must meet in the
  // corner pixels without a gap.
  FrameRoundRect(s, TRect{0, 0, 12, 12}, 4, 1, kWhite, 256, false, false, false, false);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(s.At(i, 0), kWhite) << i;
    EXPECT_EQ(s.At(0, i), kWhite) << i;
    EXPECT_EQ(s.At(11, i), kWhite) << i;
    EXPECT_EQ(s.At(i, 11), kWhite) << i;
  }
  EXPECT_EQ(s.At(1, 1), 0u);
}

TEST(FillRoundRectGradient, RunsFromTopToBottomColour) {
  TSurface s(20, 40);
  const TRect r{0, 0, 20, 40};
  FillRoundRectGradient(s, r, 6, 0xFF000000, 0xFFFFFFFF, 256);
  auto grey = [&](int X, int Y) { return static_cast<int>(s.At(X, Y) & 0xFF); };
  auto at = [&](int Y) { return static_cast<int>(GradientPixelAt(r, 0xFF000000, 0xFFFFFFFF, Y) & 0xFF); };
  for (int y : {0, 1, 5, 34, 38, 39}) EXPECT_NEAR(grey(10, y), at(y), 1) << y;  // the column's own rows
  // The band between the corners runs from the colour of row 6 to that of row 34.
  const int upper = at(6), lower = at(34);
  // The band has 28 rows, 6 to 33, and its end colours lie just outside it, hence the 29 steps:
  // row 6 stands at 1/29 and row 33 at 28/29 of the way. The tolerance of 1 leaves room for
  // rounding.
  for (int y = 6; y < 34; ++y) EXPECT_NEAR(grey(10, y), upper + (lower - upper) * (y - 5) / 29.0, 1) << y;
  // Allows a drop of one level from row to row, but no visible step back where the corner rows
  // meet the band.
  for (int y = 1; y < 40; ++y) EXPECT_GE(grey(10, y), grey(10, y - 1) - 1) << y;
  EXPECT_EQ(s.At(0, 0), 0u);  // rounded corner
  EXPECT_NEAR(static_cast<int>(s.At(0, 20) & 0xFF), static_cast<int>(s.At(10, 20) & 0xFF), 1);
  EXPECT_LT(s.At(10, 2) & 0xFF, s.At(10, 37) & 0xFF);
}

TEST(DrawGlow, IntensityFallsAsGiven) {
  struct Case {
    // At pixel (15, 10) the distance is half the radius. Falloff 0 is a straight line to the edge;
    // a positive one bends the intensity below that line.
    float Falloff;
    int Expected;
  } cases[] = {{0, 128}, {1, 106}};  // 0.5 and (2^0.5 - 1) / 1 = 0.414 of 256
  for (const Case& c : cases) {
    TSurface s(21, 21);
    DrawGlow(s, 10, 10, 10, 1, kWhite, 1, c.Falloff);
    EXPECT_EQ(s.Alpha(15, 10), Written(c.Expected)) << c.Falloff;
    EXPECT_EQ(s.At(10, 10), kWhite);
    EXPECT_EQ(s.At(0, 10), 0u);
    EXPECT_EQ(s.At(15, 10), s.At(10, 5));
  }
  TSurface flat(21, 21);
  // At half the height a vertical step counts double: 3 pixels up is 6 of 10, leaving 0.4 x 256,
  // rounded to 102. 6 pixels up counts as 12, beyond the radius, and stays empty.
  DrawGlow(flat, 10, 10, 10, 0.5f, kWhite, 1, 0);  // half as high
  EXPECT_EQ(flat.Alpha(10, 7), Written(std::lround(256 * (1 - 6.0 / 10))));
  EXPECT_EQ(flat.At(10, 4), 0u);
}

TEST(DrawGlow, GreyAddsDirectlyInAddMode) {
  TSurface s(21, 21);
  FillRectAlpha(s, s.BoundsRect(), 0xFF101010, 256);
  s.SetPixelOp(pxAdd);
  // All four bytes of the colour are equal, so one value serves every channel: at half intensity
  // 0x20 is added to 0x10. Alpha is already full and saturates.
  DrawGlow(s, 10, 10, 10, 1, 0x40404040, 1, 0);
  EXPECT_EQ(s.At(15, 10), 0xFF303030u);  // + round(0.5 x 64)
  EXPECT_EQ(s.At(10, 10), 0xFF505050u);
  TSurface other(21, 21);
  other.SetPixelOp(pxAdd);
  DrawGlow(other, 10, 10, 10, 1, 0xFF402010, 1, 0);  // not grey: the weighted add
  EXPECT_EQ(other.At(15, 10), 0x7F201008u);          // (p x 128) >> 8 per channel
}

TEST(GradientTable, TwoColourRampsWithCurves) {
  TGradientEntries t;
  BuildGradientTable2(t, 0xFF000000, 0xFFFFFFFF, 0, 0);
  // A table entry holds a channel times 128, lowest byte of the pixel first and alpha last. 255 x
  // 128 = 32640 still fits an int16_t. Entry 128 is 32640 x 128 / 255 = 16384.
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(t[0][c], c == 3 ? 32640 : 0);
    EXPECT_EQ(t[255][c], 32640);
    EXPECT_EQ(t[128][c], c == 3 ? 32640 : 16384);
  }
  // Red x 128 at entries 0, 37, 128, 200 and 255 of a black-to-red ramp: a positive curve
  // bends below the straight line, a negative one above it, flag 1 eases both ends, flag 2
  // makes the curve exponential.
  const int at[] = {0, 37, 128, 200, 255};
  struct Case {
    float Curve;
    int Flags;
    // Expected values at the entries listed in at. With curve 1 and flag 2 the last one is 32123,
    // not 32640: an exponential ramp need not reach its end colour.
    int16_t Red[5];
  } cases[] = {{0.5f, 0, {0, 2418, 10256, 20674, 32640}},
               {-0.5f, 0, {0, 8491, 22496, 28956, 32640}},
               {0, 1, {0, 2364, 18456, 29674, 32640}},
               {1, 2, {0, 472, 3864, 13209, 32123}},
               {-1, 3, {0, 15800, 31732, 32596, 32640}}};
  for (const Case& c : cases) {
    BuildGradientTable2(t, 0, 0x00FF0000, c.Curve, c.Flags);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(t[at[i]][2], c.Red[i]) << c.Curve << "/" << c.Flags << " @" << at[i];
      EXPECT_EQ(t[at[i]][0], 0);
    }
  }
}

TEST(GradientTable, ThreeColoursSplitAndSingleEntryRampsTakeTheirStart) {
  TGradientEntries t;
  // The split is the first entry of the second ramp: A to B fills 0 to 127 and B to C fills 128 to
  // 255, so B stands on both sides of the seam.
  BuildGradientTable3(t, 0x000000FF, 0x0000FF00, 0x00FF0000, 128, 0, 0, 0);
  EXPECT_EQ(t[0][0], 32640);
  EXPECT_EQ(t[127][1], 32640);
  EXPECT_EQ(t[128][1], 32640);
  EXPECT_EQ(t[255][2], 32640);
  // A split of 1 leaves one entry for the first ramp. It has no steps to divide by and takes the
  // ramp's start colour.
  BuildGradientTable3(t, 0x000000FF, 0x0000FF00, 0x00FF0000, 1, 0, 0, 0);
  EXPECT_EQ(t[0][0], 32640);  // one entry from A to B: A
  EXPECT_EQ(t[1][1], 32640);
  BuildGradientTable3(t, 0x000000FF, 0x0000FF00, 0x00FF0000, 255, 0, 0, 0);
  EXPECT_EQ(t[254][1], 32640);
  EXPECT_EQ(t[255][1], 32640);  // one entry from B to C: B
  EXPECT_EQ(t[255][2], 0);
  // Starting at 255, the shade holds its first offset over the whole table: (64 + 10) x 128 for
  // the colours. The second offset, 50, does not appear.
  BuildGradientTableShadeFrom(t, 0x80404040, 10, 50, 255, 0);
  for (int j : {0, 100, 255}) {
    EXPECT_EQ(t[j][0], (64 + 10) * 128) << j;
    EXPECT_EQ(t[j][3], 128 * 128) << j;
  }
}

TEST(GradientTable, RampsReachingPastTheTableWriteOnlyItsEntries) {
  struct {
    TGradientEntries Table;
    // Lies directly behind the table in memory, so a ramp that runs past entry 255 would change
    // it.
    int16_t After[4];
  } t{};
  const float s[4] = {0, 0, 0, 0}, d[4] = {3000, 3000, 3000, 3000};
  FillGradientRamp(t.Table, 250, 301, s, d, 0, 0);  // entries 250..550 of a 301-step ramp
  EXPECT_EQ(t.Table[255][0], 50);                    // step 5 of 300 keeps its place
  EXPECT_EQ(t.After[0], 0);
  // The ramp starts 100 entries before the table: entry 0 is step 100 of 200, so 1500, and entry
  // 100 is the last step. Entries with a negative index must be skipped without shifting the
  // others.
  FillGradientRamp(t.Table, -100, 201, s, d, 0, 0);
  EXPECT_EQ(t.Table[0][0], 1500);                    // the ramp's middle entry lands at 0
  EXPECT_EQ(t.Table[100][3], 3000);
}

// Whole tables are kept for the arguments they were built from; a table asked for again,
// after others have come and gone, is the one a first build gives.
TEST(GradientTable, KeptTablesAnswerOnlyTheirOwnArguments) {
  struct TArgs {
    float S[4], D[4], Curve;
    int Flags;
  };
  // The next four sets differ from the first in a single value: the curve, the flags, one end
  // channel, one start channel. A lookup that ignored one of them would return the wrong table.
  const TArgs args[] = {{{100, 200, 300, 32640}, {5000, 4000, 3000, 0}, 0.1f, 0},
                        {{100, 200, 300, 32640}, {5000, 4000, 3000, 0}, -0.2f, 0},
                        {{100, 200, 300, 32640}, {5000, 4000, 3000, 0}, 0.1f, 1},
                        {{100, 200, 300, 32640}, {5000, 4000, 3001, 0}, 0.1f, 0},
                        {{101, 200, 300, 32640}, {5000, 4000, 3000, 0}, 0.1f, 0},
                        {{100, 200, 300, 32640}, {5000, 4000, 3000, 0}, 0.3f, 2}};
  constexpr int n = sizeof args / sizeof args[0];
  // Asked for the first time, every table is built; each differs from the others, so one
  // taken for another's arguments would show.
  TGradientEntries first[n];
  for (int i = 0; i < n; ++i) FillGradientRamp(first[i], 0, 256, args[i].S, args[i].D, args[i].Curve, args[i].Flags);
  // The later comparison proves something only if no two tables are equal, so that is checked
  // first. 1024 is 256 entries of 4 channels.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) EXPECT_FALSE(std::equal(&first[i][0][0], &first[i][0][0] + 1024, &first[j][0][0]));
  // The sets are asked for in turn, so five others come between two requests for the same one.
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < n; ++i) {
      TGradientEntries t;
      FillGradientRamp(t, 0, 256, args[i].S, args[i].D, args[i].Curve, args[i].Flags);
      EXPECT_TRUE(std::equal(&t[0][0], &t[0][0] + 1024, &first[i][0][0])) << "round " << round << ", table " << i;
    }
}

TEST(GradientTable, ShadesKeepAlpha) {
  TGradientEntries t;
  BuildGradientTableShade(t, 0xC0102030, -16, 32, 0, 0);
  // The offsets go to the colour bytes only: blue starts at 0x30 - 16 = 32 and red ends at 0x10 +
  // 32 = 48, both times 128. Alpha stays 0xC0 in all entries.
  EXPECT_EQ(t[0][0], (0x30 - 16) * 128);
  EXPECT_EQ(t[255][2], (0x10 + 32) * 128);
  EXPECT_EQ(t[0][3], 0xC0 * 128);
  EXPECT_EQ(t[255][3], 0xC0 * 128);
  BuildGradientTableShadeFrom(t, 0xFF000000, 0, 255, 100, 1);
  for (int j = 0; j < 100; ++j) ASSERT_EQ(t[j][1], t[100][1]);
  EXPECT_EQ(t[100][1], 0);
  EXPECT_GT(t[200][1], 0);
}

TEST(GradientTable, GoesIntoTheRendererTable) {
  TSurface s(4, 4);
  GradientTable2(s, 0xFF000000, 0xFFFFFFFF, 0, 0, 1);
  // An ASSERT, because the next lines dereference the renderer. The last argument above selects
  // table 1, and table 0 must stay zero.
  ASSERT_NE(s.Renderer(), nullptr);
  EXPECT_EQ(s.Renderer()->GradientTable(1)[255][0], 32640);
  EXPECT_EQ(s.Renderer()->GradientTable(0)[255][0], 0);
}

// How far the ink reaches from pixel (CX, CY) towards (DX, DY) and away from it, and the
// centre of the ink across that direction.
struct TReach {
  // The start values lie far beyond any pixel distance, so the first inked pixel replaces both.
  double Ahead = -1e9, Behind = 1e9, Across = 0;
};
TReach Reach(const TSurface& s, int CX, int CY, int DX, int DY) {
  TReach r;
  double sum = 0, n = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      double a = s.Alpha(x, y);
      if (a == 0) continue;
      double along = (x - CX) * DX + (y - CY) * DY;
      // Only pixels with alpha above 64 count for the reach, so a faint smoothed edge does not
      // lengthen the arrow. The centre across uses every inked pixel, weighted by its alpha.
      if (a > 64) r.Ahead = std::max(r.Ahead, along), r.Behind = std::min(r.Behind, along);
      sum += a * ((x - CX) * DY - (y - CY) * DX);
      n += a;
    }
  // Needs at least one inked pixel; otherwise this is 0 / 0 and the result is NaN.
  r.Across = sum / n;
  return r;
}

TEST(DrawArrowHead, PointsWhereTheAngleSays) {
  const double pi = std::numbers::pi;
  struct Case {
    double Angle;
    int DX, DY;
  } cases[] = {{0, 1, 0}, {pi / 2, 0, -1}, {pi, -1, 0}, {3 * pi / 2, 0, 1}};
  // Angles turn counterclockwise as seen on screen. As y grows downwards, pi / 2 points to (0, -1)
  // and 3 pi / 2 to (0, 1).
  for (const Case& c : cases) {
    TSurface s(31, 31);
    DrawArrowHead(s, 15, 15, 12, 1, 0, static_cast<float>(c.Angle), kWhite, 0);
    TReach r = Reach(s, 15, 15, c.DX, c.DY);
    EXPECT_EQ(r.Ahead, 3) << c.Angle;  // tip 3.5 ahead of the centre, base 2.5 behind it
    EXPECT_EQ(r.Behind, -2) << c.Angle;
    EXPECT_NEAR(r.Across, 0, 0.01) << c.Angle;  // symmetric about its axis
  }
  TSurface down(31, 31);
  DrawArrowHead(down, 10, 10, 10, 1, 0, static_cast<float>(3 * pi / 2), kWhite, 0);
  for (int x = 0; x < 31; ++x) {
    EXPECT_EQ(down.At(x, 6), 0u);  // base at y 8, tip at y 13
    EXPECT_EQ(down.At(x, 14), 0u);
  }
  EXPECT_EQ(down.At(10, 10), kWhite);
}

TEST(DrawArrowHead, BendCutsIntoTheBaseAndOutlineStrokes) {
  const float down = static_cast<float>(3 * std::numbers::pi / 2);
  TSurface straight(31, 31), bent(31, 31), outline(31, 31);
  DrawArrowHead(straight, 15, 15, 16, 1, 0, down, kWhite, 0);
  DrawArrowHead(bent, 15, 15, 16, 1, 1, down, kWhite, 0);
  DrawArrowHead(outline, 15, 15, 16, 1, 1, down, kWhite, AH_Outline);
  // The sum of alpha measures the inked area, partly covered edge pixels included, which a plain
  // pixel count would overrate.
  auto sum = [](const TSurface& s) {
    long n = 0;
    for (int y = 0; y < 31; ++y)
      for (int x = 0; x < 31; ++x) n += s.Alpha(x, y);
    return n;
  };
  EXPECT_LT(sum(bent), sum(straight) * 0.8);
  EXPECT_GT(sum(bent), 0);
  EXPECT_GT(sum(outline), 0);
  EXPECT_EQ(outline.At(15, 15), 0u);  // an outline is open inside
}

TEST(DrawArrowHead, WithoutARendererNothingHappens) {
  // The factory is shared by the whole process, so it is removed before the surface is made and
  // put back below. The check in between is an EXPECT, which lets the test run on to that line
  // when it fails.
  SetVectorRendererFactory(nullptr);
  TSurface s(21, 21);
  DrawArrowHead(s, 10, 10, 10, 1, 0, 0, kWhite, 0);
  GradientTable2(s, 0, kWhite, 0, 0, 1);
  EXPECT_EQ(s.Renderer(), nullptr);
  SetVectorRendererFactory(&AggCreateInstance);
  EXPECT_EQ(s.Inked(), 0);
}

}  // namespace

namespace {

TEST(Shapes, NonFiniteAndHugeArgumentsDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  using TDraw = std::function<void(TDIB&, float)>;
  // For positions huge finite numbers must draw nothing too, since they put the shape far off the
  // surface. They also exceed the int range, so they must not reach a plain conversion.
  const std::pair<const char*, TDraw> positions[] = {
      {"disc x", [](TDIB& d, float v) { FillDisc(d, v, 5, 0, 4, kWhite, 1); }},
      {"ring y", [](TDIB& d, float v) { FillDisc(d, 5, v, 2, 4, kWhite, 1); }},
      {"glow x", [](TDIB& d, float v) { DrawGlow(d, v, 5, 4, 1, kWhite, 1, 0); }},
      {"arrow y", [](TDIB& d, float v) { DrawArrowHead(d, 5, v, 6, 1, 0, 0, kWhite, 0); }},
  };
  // These are tried with NaN and the infinities only. A huge finite value can be valid here: an
  // opacity of 3e12 simply saturates.
  const std::pair<const char*, TDraw> values[] = {
      {"disc inner", [](TDIB& d, float v) { FillDisc(d, 5, 5, v, 4, kWhite, 1); }},
      {"disc outer", [](TDIB& d, float v) { FillDisc(d, 5, 5, 0, v, kWhite, 1); }},
      {"disc opacity", [](TDIB& d, float v) { FillDisc(d, 5, 5, 0, 4, kWhite, v); }},
      {"glow aspect", [](TDIB& d, float v) { DrawGlow(d, 5, 5, 4, v, kWhite, 1, 0); }},
      {"glow falloff", [](TDIB& d, float v) { DrawGlow(d, 5, 5, 4, 1, kWhite, 1, v); }},
      {"arrow angle", [](TDIB& d, float v) { DrawArrowHead(d, 5, 5, 6, 1, 0, v, kWhite, 0); }},
      {"arrow size", [](TDIB& d, float v) { DrawArrowHead(d, 5, 5, v, 1, 0, 0, kWhite, 0); }},
  };
  for (const auto& [name, draw] : positions)
    for (float v : {nan, inf, -inf, 3e12f, -3e12f}) {
      TSurface s(16, 16);
      draw(s, v);
      EXPECT_EQ(s.Inked(), 0) << name << " " << v;
    }
  for (const auto& [name, draw] : values)
    for (float v : {nan, inf, -inf}) {
      TSurface s(16, 16);
      draw(s, v);
      EXPECT_EQ(s.Inked(), 0) << name << " " << v;
    }
}

}  // namespace
