// Pictures of the round shapes, glows and arrow heads of surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "graphics/DIBPrimitives.h"
#include "graphics/DIBShapes.h"
#include "tests/support/GoldenImage.h"

namespace {

// Draws discs, rings, rounded rectangles, glows and arrow heads and compares each result with a
// stored picture. Each test makes an opaque TSheet, draws on it at fixed places and passes
// Picture() with a golden's name to golden::Compare, where an empty string means a match. The
// sheet size and every coordinate are part of the golden, so moving one shape changes the whole
// picture.
constexpr uint32_t kBack = 0xFF202428;
constexpr uint32_t kInk = 0xFFE8E4DC;

struct TSheet : TDIB {
  // The constructor paints the background, so shapes with soft edges blend over known pixels in
  // every test.
  TSheet(int W, int H) : TDIB(W, H, 32, true) { FillRectAlpha(*this, BoundsRect(), kBack, 256); }
  golden::TPicture Picture() const { return golden::PictureOf(*this); }
};

TEST(ShapeGoldens, SmallDiscsAndRings) {
  TSheet s(120, 60);
  const float radii[] = {0.5f, 3.5f, 10};
  float x = 10;
  for (float r : radii) {
    FillDisc(s, x, 15, 0, r, kInk, 1);  // centred on a pixel
    FillDisc(s, x + 0.5f, 45.5f, r * 0.6f, r, kInk, 1);  // rings, centred between pixels
    // Steps by the diameter plus a gap of 14, which puts the columns at 10, 25 and 46, clear of
    // the two rings at 100.
    x += r * 2 + 14;
  }
  FillDisc(s, 100, 15, 8, 10, 0xFF40A0FF, 1);   // per-pixel ring
  FillDisc(s, 100, 45, 9, 10, 0xFFFF8040, 1);   // thin ring: spans
  EXPECT_EQ(golden::Compare("shapes_discs_small", s.Picture()), "");
}

TEST(ShapeGoldens, LargeDiscAndRing) {
  TSheet s(420, 210);
  FillDisc(s, 104, 104, 0, 100, kInk, 1);
  FillDisc(s, 314.5f, 104.5f, 80, 100, kInk, 0.75f);
  EXPECT_EQ(golden::Compare("shapes_discs_large", s.Picture()), "");
}

TEST(ShapeGoldens, RoundedRectangles) {
  TSheet s(250, 60);
  FillRoundRect(s, TRect{5, 5, 45, 25}, 6, kInk, 256);
  FillRoundRect(s, TRect{55, 5, 95, 25}, 10, kInk, 160, true, false, false, true);
  FrameRoundRect(s, TRect{105, 5, 145, 25}, 6, 1, kInk, 256);
  FrameRoundRect(s, TRect{155, 5, 195, 25}, 4, 3, kInk, 256);
  FrameRoundRect(s, TRect{205, 5, 245, 25}, 8, 2, kInk, 256, false, true, true, false);
  FillRoundRectGradient(s, TRect{5, 32, 45, 56}, 6, 0xFFF0F0F0, 0xFF606060, 256);
  FillRoundRectGradient(s, TRect{55, 32, 95, 56}, 8, 0xFF70B0FF, 0xFF103060, 256, false, false, true, true);
  // The rectangle is 40 by 24, and half the shorter side gives the 12.
  FillRoundRect(s, TRect{105, 32, 145, 56}, 50, 0xFF40A0FF, 256);  // radius limited to 12
  FillRoundRect(s, TRect{155, 32, 195, 56}, 0, kInk, 256);
  EXPECT_EQ(golden::Compare("shapes_roundrects", s.Picture()), "");
}

TEST(ShapeGoldens, Glows) {
  TSheet s(200, 60);
  DrawGlow(s, 25, 30, 22, 1, kInk, 1, 0);
  DrawGlow(s, 75, 30, 22, 1, kInk, 1, 1);
  DrawGlow(s, 125, 30, 22, 1, 0xFF40A0FF, 1, 6);
  // The pixel operation is state of the sheet: set any earlier, it would also change the three
  // glows above.
  s.SetPixelOp(pxAdd);
  DrawGlow(s, 175, 30, 22, 0.5f, 0x60606060, 1, 1);  // grey, added: the fast path
  s.SetPixelOp(pxCopy);
  EXPECT_EQ(golden::Compare("shapes_glows", s.Picture()), "");
}

TEST(ShapeGoldens, ArrowHeads) {
  TSheet s(200, 75);
  const double pi = std::numbers::pi;
  const double angles[] = {0, pi / 2, pi, 3 * pi / 2};
  for (int i = 0; i < 4; ++i) {
    float a = static_cast<float>(angles[i]);
    // One column for each quarter turn, at 20, 68, 116 and 164, with three variants below each
    // other at 12, 37 and 62.
    float x = 20.f + 48 * i;
    DrawArrowHead(s, x, 12, 14, 1, 0, a, kInk, 0);
    DrawArrowHead(s, x, 37, 14, 1, 1, a, kInk, 0);
    DrawArrowHead(s, x, 62, 14, 1, 1, a, 0xFF40A0FF, AH_Outline);
  }
  EXPECT_EQ(golden::Compare("shapes_arrows", s.Picture()), "");
}

}  // namespace
