// Text drawn on surfaces: placement, clipping, measuring and the fast exits.
#include <gtest/gtest.h>

#include <limits>

#include "graphics/DIBPrimitives.h"
#include "graphics/DIBShapes.h"
#include "platform/services/HelperModule.h"
#include "text/QuickFont.h"

namespace {

// Ink steps four bytes a pixel, so it holds for the default depth of 32 only. It also counts on
// the fill in the constructor: any pixel left non-zero before the text is drawn would be taken for
// ink.
struct TSurface : TDIB {
  TSurface(int W, int H, int Bits = 32) : TDIB(W, H, Bits, true) { FillRectAlpha(*this, BoundsRect(), 0, 256); }
  // The box of every pixel that is not transparent black, in device pixels.
  TRect Ink() const {
    // The box starts inside out, so the first inked pixel sets all four sides. On a blank 120 x 40
    // surface it stays {120, 40, 0, 0}, which IsEmpty() must report as empty.
    TRect r{Width(), Height(), 0, 0};
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x)
        if (*reinterpret_cast<const uint32_t*>(SharedImage()->Pixels() + y * Stride() + x * 4)) {
          r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
          // Right and Bottom are exclusive: a single pixel at (5, 7) gives {5, 7, 6, 8}.
          r.Right = std::max(r.Right, x + 1), r.Bottom = std::max(r.Bottom, y + 1);
        }
    return r;
  }
};

struct DrawText : ::testing::Test {
  TQuickFont Font;
  void SetUp() override { Font.SetName("P_Large"); }
};

constexpr uint32_t kCentred = textflags::AlignCentre | textflags::VertCentre;

TEST_F(DrawText, CentredOnThePoint) {
  TSurface s(120, 40);
  DrawTextAt(s, Font, "STATUS", 60, 20, kCentred, 0xFFFFFFFF, 256);
  TRect ink = s.Ink();
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 60, 1.5);
  EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, 20, 3);
}

TEST_F(DrawText, AnchorsAtTheOpenSides) {
  TSurface right(120, 40), bottom(120, 40);
  DrawTextAt(right, Font, "STATUS", 100, 5, textflags::AlignRight, 0xFFFFFFFF, 256);
  // The anchor is the right edge of the text. The range allows one pixel of overhang and a gap of
  // up to three before x = 100.
  EXPECT_LE(right.Ink().Right, 101);
  EXPECT_GE(right.Ink().Right, 97);
  DrawTextAt(bottom, Font, "STATUS", 5, 30, textflags::VertBottom, 0xFFFFFFFF, 256);
  EXPECT_LE(bottom.Ink().Bottom, 30);
}

TEST_F(DrawText, MeasuresInSurfaceCoordinatesEvenWithoutOpacity) {
  TSurface s(120, 40);
  s.MoveOrigin(10, 5);
  TRect r{0, 0, 100, 30};
  // The rectangle goes in as the layout box and comes back as the ink box, even at opacity 0 where
  // no pixel may change.
  DrawTextInRect(s, Font, "STATUS", r, textflags::ReturnInk, 0xFFFFFFFF, 0);
  EXPECT_TRUE(s.Ink().IsEmpty());
  EXPECT_GE(r.Left, 0);
  EXPECT_GT(r.Right, r.Left + 30);
  EXPECT_GE(r.Top, 0);
  // A fresh rectangle is needed, since r now holds the measured ink and would lay the text out
  // elsewhere.
  TRect drawn{0, 0, 100, 30};
  DrawTextInRect(s, Font, "STATUS", drawn, 0, 0xFFFFFFFF, 256);
  TRect ink = s.Ink();  // device pixels: the origin is at (10, 5)
  EXPECT_NEAR(ink.Left - 10, r.Left, 1);
  EXPECT_NEAR(ink.Right - 10, r.Right, 1);
  EXPECT_NEAR(ink.Top - 5, r.Top, 1);
  EXPECT_NEAR(ink.Bottom - 5, r.Bottom, 1);
}

TEST_F(DrawText, ClipsToTheSurfaceClipAndToTheRectOnRequest) {
  TSurface s(120, 40);
  s.SetClipRect(TRect{0, 0, 30, 40});
  DrawTextAt(s, Font, "STATUS STATUS", 2, 2, 0, 0xFFFFFFFF, 256);
  EXPECT_LE(s.Ink().Right, 30);
  TSurface t(120, 40);
  TRect box{0, 0, 20, 40};
  DrawTextInRect(t, Font, "STATUS STATUS", box, textflags::ClipToRect, 0xFFFFFFFF, 256);
  EXPECT_LE(t.Ink().Right, 20);
  EXPECT_EQ(t.ClipRect(), t.BoundsRect());  // restored
  // Left equals Right, so the box has no width. ReturnLayout must then write back an all-zero
  // rectangle and not leave 50, 10, 50, 30 standing.
  TRect empty{50, 10, 50, 30};
  DrawTextInRect(t, Font, "STATUS", empty, textflags::ClipToRect | textflags::ReturnLayout, 0xFFFFFFFF, 256);
  EXPECT_EQ(empty, TRect{});
}

TEST_F(DrawText, YOffsetMovesTheTextDown) {
  TSurface a(120, 40), b(120, 40);
  DrawTextAt(a, Font, "STATUS", 2, 2, 0, 0xFFFFFFFF, 256);
  Font.SetYOffset(3);
  DrawTextAt(b, Font, "STATUS", 2, 2, 0, 0xFFFFFFFF, 256);
  // Exact equality works because the offset is a whole 3 pixels; a fraction could change which
  // edge rows get ink.
  EXPECT_EQ(b.Ink().Top, a.Ink().Top + 3);
  EXPECT_EQ(b.Ink().Left, a.Ink().Left);
}

TEST_F(DrawText, NothingWithoutOpacityOnOtherDepthsOrWithoutTheModule) {
  TSurface s(120, 40);
  DrawTextAt(s, Font, "STATUS", 2, 2, 0, 0xFFFFFFFF, 0);
  EXPECT_TRUE(s.Ink().IsEmpty());
  TDIB rgb(120, 40, 24, true);
  DrawTextAt(rgb, Font, "STATUS", 2, 2, 0, 0xFFFFFFFF, 256);  // the engine writes 32-bit pixels only
  // The failed load leaves the process with no module at all, which is the state the next two
  // draws need.
  ASSERT_FALSE(LoadHelperModule("/no/such/PoiseHelper.so"));
  DrawTextAt(s, Font, "STATUS", 2, 2, 0, 0xFFFFFFFF, 256);
  TRect r{0, 0, 100, 30};
  DrawTextInRect(s, Font, "STATUS", r, textflags::ReturnLayout, 0xFFFFFFFF, 256);
  EXPECT_TRUE(s.Ink().IsEmpty());
  EXPECT_EQ(r, TRect{});  // nothing measured
  // The module is shared by the whole process, so it has to be back before another test draws.
  ASSERT_TRUE(LoadHelperModule(DefaultHelperModulePath()));
}

}  // namespace

namespace {

TEST_F(DrawText, NonFinitePositionsDrawNothing) {
  TSurface s(60, 20);
  // 1e300 is finite but far beyond the range of int, so a check for NaN and infinity alone would
  // let it through.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300})
    DrawTextAt(s, Font, "STATUS", bad, 5, 0, 0xFFFFFFFF, 256);
  Font.SetYOffset(std::numeric_limits<double>::quiet_NaN());
  DrawTextAt(s, Font, "STATUS", 2, 2, 0, 0xFFFFFFFF, 256);
  EXPECT_TRUE(s.Ink().IsEmpty());
}

}  // namespace
