// Vector faces: the paths the corner styles make (recorded from the renderer), hit tests on
// the real renderer, the content rectangle and what the painter draws or leaves alone.
#include "graphics/VectorShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/DIBPrimitives.h"
#include "tests/support/NullRenderer.h"

namespace {

// Runs vector faces through the shape code in two ways: with a recording renderer, to compare the
// exact path commands, and with the real one, to check hit tests and pixels. PathOf installs the
// recorder through a factory guard, draws on a small surface and returns the steps left in the
// recorder's static list. Painted supplies a surface filled with a known grey, so a test can count
// or locate the pixels that PaintShape altered.
struct TStep {
  char Kind;  // 'M', 'L', 'C', 'Z'
  double P[6];
};

// Records the path a surface's renderer is given.
struct TPathRecorder : TNullRenderer {
  // Static, so PathOf can read the steps without a pointer to the renderer that the factory made.
  // BeginPath empties the list, so a new path replaces the one before it.
  static inline std::vector<TStep> Steps;
  void BeginPath() override { Steps.clear(); }
  void MoveTo(double X, double Y) override { Steps.push_back({'M', {X, Y}}); }
  void LineTo(double X, double Y) override { Steps.push_back({'L', {X, Y}}); }
  void QuadTo(double, double, double, double) override { Steps.push_back({'Q', {}}); }
  void CurveTo(double A, double B, double C, double D, double X, double Y) override {
    Steps.push_back({'C', {A, B, C, D, X, Y}});
  }
  void ClosePath() override { Steps.push_back({'Z', {}}); }
};

using FactoryGuard = TRendererFactoryGuard;

TVectorShape Face(float L, float T, float R, float B, uint8_t Corner) {
  TVectorShape s;
  s.Left = L, s.Top = T, s.Right = R, s.Bottom = B;
  for (uint8_t& c : s.Corners) c = Corner;
  return s;
}

std::vector<TStep> PathOf(const TVectorShape& S) {
  // The guard stands before the surface so that the surface's renderer comes from this factory; it
  // is also destroyed after the surface.
  FactoryGuard g([]() -> TVectorRenderer* { return new TPathRecorder; });
  TDIB d(4, 4, 32, true);
  DrawShapePath(d, S);
  return TPathRecorder::Steps;
}

// One coordinate of a cubic Bezier curve at T from 0 to 1. At T = 0.5 the four points weigh 1/8,
// 3/8, 3/8 and 1/8.
double At(double P0, double P1, double P2, double P3, double T) {
  const double u = 1 - T;
  return u * u * u * P0 + 3 * u * u * T * P1 + 3 * u * T * T * P2 + T * T * T * P3;
}

TEST(VectorShapes, SquareCornersMakeAPlainRectangle) {
  const std::vector<TStep> p = PathOf(Face(2, 3, 42, 23, BC_Square));
  // Corners that would not move the pen add nothing; closing draws the left side.
  ASSERT_EQ(p.size(), 5u);
  const double expected[4][2] = {{2, 3}, {42, 3}, {42, 23}, {2, 23}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p[i].Kind, i == 0 ? 'M' : 'L') << i;
    EXPECT_DOUBLE_EQ(p[i].P[0], expected[i][0]) << i;
    EXPECT_DOUBLE_EQ(p[i].P[1], expected[i][1]) << i;
  }
  EXPECT_EQ(p[4].Kind, 'Z');
}

TEST(VectorShapes, FullRoundedCornersMakeAStadium) {
  const std::vector<TStep> p = PathOf(Face(0, 0, 40, 20, BC_Rounded_Full));
  int curves = 0;
  double x = 0, y = 0;
  // Half the height of 20 gives a radius of 10, so both left corners share the centre (10, 10) and
  // both right corners share (30, 10). The order is clockwise from the top left, matching the
  // order of the curves.
  const double centres[4][2] = {{10, 10}, {30, 10}, {30, 10}, {10, 10}};
  for (const TStep& s : p) {
    if (s.Kind == 'C') {
      // Every point of each quarter lies on a circle of radius 10 around its end's centre.
      const double* c = centres[curves];
      for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const double px = At(x, s.P[0], s.P[2], s.P[4], t), py = At(y, s.P[1], s.P[3], s.P[5], t);
        // A cubic only approximates a circle, hence the tolerance.
        EXPECT_NEAR(std::hypot(px - c[0], py - c[1]), 10, 0.03) << curves << " " << t;
      }
      ++curves;
    }
    // Keeps the pen position, which is where the next curve starts. A curve ends at its third
    // point, P[4] and P[5]; a move or a line ends at its first.
    if (s.Kind != 'Z') x = s.Kind == 'C' ? s.P[4] : s.P[0], y = s.Kind == 'C' ? s.P[5] : s.P[1];
  }
  EXPECT_EQ(curves, 4);
  EXPECT_DOUBLE_EQ(p[0].P[0], 0);
  EXPECT_DOUBLE_EQ(p[0].P[1], 10);
}

TEST(VectorShapes, SharpSkewMakesOneStraightSlant) {
  TVectorShape s = Face(0, 0, 30, 20, BC_Square);
  // Only the top-left corner is skewed. The slant climbs from the bottom-left (0, 20) to (10, 0),
  // shifting the top by half the height.
  s.Corners[0] = BC_SharpSkew_H;
  const std::vector<TStep> p = PathOf(s);
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(p[0].Kind, 'M');
  EXPECT_DOUBLE_EQ(p[0].P[0], 0);
  EXPECT_DOUBLE_EQ(p[0].P[1], 20);
  EXPECT_EQ(p[1].Kind, 'L');
  EXPECT_DOUBLE_EQ(p[1].P[0], 10);
  EXPECT_DOUBLE_EQ(p[1].P[1], 0);
  // Nothing else runs down the left side: the bottom-left corner adds no point.
  for (const TStep& step : p) EXPECT_NE(step.Kind, 'C');
  EXPECT_EQ(p.size(), 6u);
}

TEST(VectorShapes, NoCornersMeansNoPath) {
  EXPECT_TRUE(PathOf(Face(0, 0, 10, 10, NoCorner)).empty());
}

// Corner paths on the real renderer: inside, outside and on the slant of a skewed corner
// (a pixel the edge crosses counts as inside).
TEST(VectorShapes, HitTests) {
  // On the 40 x 20 face, (0.5, 0.5) is about 13.4 from the rounded end's centre (10, 10), beyond
  // the radius of 10. The skew runs from (0, 20) to (10, 0), so at y = 2.5 its edge is at x =
  // 8.75: 2.5 is outside, 12.5 is inside, and 8.5 counts as inside because the edge crosses its
  // pixel.
  struct Case {
    uint8_t Corner;
    bool TopLeftOnly;
    float X, Y;
    bool Inside;
  } cases[] = {
      {BC_Rounded_Full, false, 20, 10, true},   {BC_Rounded_Full, false, 0.5f, 0.5f, false},
      {BC_Rounded_Full, false, 1.5f, 10, true}, {BC_Rounded_Full, false, 40.5f, 10, false},
      {BC_Square, false, 0.5f, 0.5f, true},     {BC_Square, false, 39.5f, 19.5f, true},
      {BC_Square, false, 20, 20.5f, false},     {BC_SharpSkew_H, true, 2.5f, 2.5f, false},
      {BC_SharpSkew_H, true, 12.5f, 2.5f, true}, {BC_SharpSkew_H, true, 8.5f, 2.5f, true},
      {BC_SharpSkew_H, true, 2.5f, 17.5f, true}, {BC_Arrow_Out_H, false, 0.5f, 0.5f, false},
      {BC_Arrow_Out_H, false, 1.5f, 10, true},  {BC_Drop_In_H, false, 1.5f, 10, false},
  };
  TDIB d(48, 24, 32, true);
  for (const Case& c : cases) {
    // With TopLeftOnly the other three corners stay square; the line below then sets the top-left
    // one in either case.
    TVectorShape s = Face(0, 0, 40, 20, c.TopLeftOnly ? uint8_t{BC_Square} : c.Corner);
    s.Corners[0] = c.Corner;
    EXPECT_EQ(ShapeHitTest(d, s, c.X, c.Y), c.Inside) << int(c.Corner) << " at " << c.X << "," << c.Y;
  }
  // Without corners there is no path, so even the middle of the face is a miss. A NaN edge must
  // give a miss too.
  TVectorShape none = Face(0, 0, 40, 20, NoCorner);
  EXPECT_FALSE(ShapeHitTest(d, none, 20, 10));
  TVectorShape bad = Face(0, 0, NAN, 20, BC_Square);
  EXPECT_FALSE(ShapeHitTest(d, bad, 20, 10));
}

TEST(VectorShapes, HitTestsFollowTheSurfaceOrigin) {
  TDIB d(80, 40, 32, true);
  // The point and the face are both given relative to the moved origin, so the answers match those
  // for an unmoved surface.
  d.MoveOrigin(30, 10);
  TVectorShape s = Face(0, 0, 40, 20, BC_Rounded_Full);
  EXPECT_TRUE(ShapeHitTest(d, s, 20, 10));
  EXPECT_FALSE(ShapeHitTest(d, s, 0.5f, 0.5f));
}

TEST(VectorShapes, ContentRectangles) {
  // Each side moves in by this sliver on top of the corner's own inset. For full rounding that
  // inset is a quarter of the radius, 10 / 4 = 2.5; the _H styles inset only the left and right
  // sides.
  const float n = 1.0f / 65536;
  struct Case {
    uint8_t Corner;
    float L, T, R, B;
  } cases[] = {
      {BC_Square, n, n, 40 - n, 20 - n},
      {BC_Rounded_Full, 2.5f + n, 2.5f + n, 37.5f - n, 17.5f - n},
      {BC_Rounded_Full_H, 2.5f + n, n, 37.5f - n, 20 - n},
      {BC_Arrow_In_H, 4 + n, n, 36 - n, 20 - n},
      {BC_SharpSkew_H, 6 + n, n, 34 - n, 20 - n},
  };
  for (const Case& c : cases) {
    TVectorShape s = Face(0, 0, 40, 20, c.Corner);
    // Overwrites the edges of the shape it is given, so each case builds a fresh face.
    ShapeContentRect(s);
    EXPECT_FLOAT_EQ(s.Left, c.L) << int(c.Corner);
    EXPECT_FLOAT_EQ(s.Top, c.T) << int(c.Corner);
    EXPECT_FLOAT_EQ(s.Right, c.R) << int(c.Corner);
    EXPECT_FLOAT_EQ(s.Bottom, c.B) << int(c.Corner);
  }
}

TEST(VectorShapes, TextLimits) {
  TVectorShape s = Face(0, 0, 40, 20, BC_Rounded_Full);
  // Text keeps clear of the rounded ends by the radius of 10. Across the width that leaves 10 to
  // 30; down the height of 20 both limits meet at 10.
  EXPECT_EQ(ShapeTextLimits(s, false), (std::pair{10.0f, 30.0f}));
  EXPECT_EQ(ShapeTextLimits(s, true), (std::pair{10.0f, 10.0f}));
  s = Face(0, 0, 40, 20, BC_Bean);
  EXPECT_EQ(ShapeTextLimits(s, false), (std::pair{0.0f, 40.0f}));
  s = Face(0, 0, 40, 20, BC_Arrow_Out_H);  // rx = round(0.824 x 10) = 8, counted at 0.85
  EXPECT_FLOAT_EQ(ShapeTextLimits(s, false).second, 40 - 8 * 0.85f);
}

struct Painted {
  explicit Painted(int W = 48, int H = 28) : Dib(W, H, 32, true) { FillRectAlpha(Dib, Dib.BoundsRect(), kBack, 256); }
  // Compares whole 32-bit pixels, so a change in alpha alone counts as well.
  int Changed() const {
    int n = 0;
    for (int y = 0; y < Dib.Height(); ++y)
      for (int x = 0; x < Dib.Width(); ++x) n += *Dib.Pixel32(x, y) != kBack;
    return n;
  }
  static constexpr uint32_t kBack = 0xFF808080;
  TDIB Dib;
};

TEST(VectorShapes, BlackFacesHaveNoShading) {
  Painted p;
  TVectorShape s = Face(2, 2, 46, 26, BC_Rounded_Medium);
  s.Color = 0;
  PaintShape(s, p.Dib);
  // Stays well inside the face, so neither the outline nor the rounded corners enter the
  // comparison.
  for (int y = 8; y < 20; ++y)
    for (int x = 10; x < 38; ++x) ASSERT_EQ(*p.Dib.Pixel32(x, y), 0xFF000000u) << x << "," << y;
}

TEST(VectorShapes, WhiteFacesAreShadedTopToBottom) {
  Painted p;
  TVectorShape s = Face(2, 2, 46, 26, BC_Square);
  s.Color = 0xFFFFFF;
  PaintShape(s, p.Dib);
  // At rest the fill runs from (I + 9)F to (I - 9)F with I = -5 and F = 3.835: lighter on top.
  const uint32_t top = *p.Dib.Pixel32(24, 6) & 0xFF, bottom = *p.Dib.Pixel32(24, 22) & 0xFF;
  // That is about +15 at the top and -54 at the bottom. White cannot get lighter, so the
  // difference comes from the darkening below.
  EXPECT_GT(top, bottom + 20);
}

TEST(VectorShapes, WhatIsLeftAlone) {
  {
    Painted p;
    TVectorShape s = Face(2, 2, 46, 26, BC_Rounded_Medium);
    s.Style = FS_SoberOutline;
    PaintShape(s, p.Dib);
    EXPECT_EQ(p.Changed(), 0);
    EXPECT_EQ(s.Left, 2);  // nothing at all, not even the content rectangle
  }
  for (uint8_t style : {uint8_t{FS_SoberPlainFadeIn}, uint8_t{FS_SoberOutlineTransparent}}) {
    Painted p;
    TVectorShape s = Face(2, 2, 46, 26, BC_Rounded_Medium);
    s.Style = style;
    s.Options = 1;
    PaintShape(s, p.Dib);
    EXPECT_EQ(p.Changed(), 0) << int(style);  // at rest only the content rectangle
    EXPECT_GT(s.Left, 2) << int(style);
  }
  // 1e30 is finite but far beyond any surface, so a test for NaN and infinity alone would let it
  // through.
  for (float bad : {NAN, INFINITY, 1e30f}) {
    Painted p;
    TVectorShape s = Face(2, 2, bad, 26, BC_Rounded_Medium);
    PaintShape(s, p.Dib);
    EXPECT_EQ(p.Changed(), 0);
  }
  {
    Painted p;
    TVectorShape s = Face(20, 10, 21, 11, BC_Rounded_Full);  // collapses under its outline
    PaintShape(s, p.Dib);
    EXPECT_EQ(p.Changed(), 0);
  }
}

TEST(VectorShapes, WithoutARendererOnlyTheContentRectangleIsComputed) {
  // Set before Painted creates its surface, which then has no renderer. The grey background is
  // still filled, or Changed would not be 0.
  FactoryGuard g(nullptr);
  Painted p;
  TVectorShape s = Face(2, 2, 46, 26, BC_Rounded_Full);
  PaintShape(s, p.Dib);
  EXPECT_EQ(p.Changed(), 0);
  // Shrunk by stroke and line width, by a quarter of m = 10, grown by the stroke width.
  EXPECT_NEAR(s.Left, 2 + 2 + 2.5 - 1, 1e-4);
  // The height of 24 less 2 on both sides is 20, and half of that is m = 10. The bottom edge lands
  // at 22.5 and the left at 5.5.
  EXPECT_NEAR(s.Bottom, 26 - 2 - 2.5 + 1, 1e-4);
}

TEST(VectorShapes, PaintsInsideItsBounds) {
  // Relies on the style values being consecutive; a style placed after FS_Pad2Color would not be
  // covered.
  for (int style = FS_Sober; style <= FS_Pad2Color; ++style)
    for (float level : {0.0f, 1.0f}) {
      Painted p(60, 40);
      TVectorShape s = Face(10, 8, 50, 32, BC_Rounded_Medium);
      s.Style = static_cast<uint8_t>(style);
      s.Level = level;
      s.Options = 1;
      s.Color = 0x8C7A66;
      s.Color3 = 0x3C64B4;
      PaintShape(s, p.Dib);
      // Antialiasing and outline may spill a little: one pixel past the left, top and right edges,
      // two past the bottom.
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
          if (x < 9 || x > 50 || y < 7 || y > 33) {
            ASSERT_EQ(*p.Dib.Pixel32(x, y), Painted::kBack) << style << " " << x << "," << y;
          }
    }
}

}  // namespace
