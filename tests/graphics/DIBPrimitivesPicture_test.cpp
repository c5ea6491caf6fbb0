// One picture of the primitives together, checked against a golden a person has looked at:
// a dithered gradient panel with a bevel, framed fills, the five patterns, fractional
// rectangles on every coverage curve, and light added and taken away.
#include <gtest/gtest.h>

#include "graphics/DIBColors.h"
#include "graphics/DIBPrimitives.h"
#include "tests/support/GoldenImage.h"

TEST(DIBPrimitivesPicture, Sampler) {
  TDIB d(120, 64, 32, true);
  FillRectAlpha(d, d.BoundsRect(), ColorToPixel(0xF0F0F0), 256);
  // Panel: gradient, bevel, a translucent framed fill over it.
  FillGradientV(d, Rect(4, 4, 56, 40), ColorToPixel(0xE0C8A0), ColorToPixel(0x604020), 256, 0);
  BevelRectAlpha(d, Rect(4, 4, 56, 40), ColorToPixel(0xFFFFFF), ColorToPixel(0x302010), 256);
  FramedFillRect(d, Rect(12, 12, 48, 32), ColorToPixel(0x202020), ColorToPixel(0xFFFFFF), 140, 2);
  // The five patterns.
  for (int k = 0; k < 5; ++k)
    FillPattern(d, Rect(60 + k * 12, 4, 70 + k * 12, 20), ColorToPixel(0x0000C0), ColorToPixel(0xFFFFFF),
                ColorToPixel(0xC08000), k);
  // Fractional rectangles, one per coverage curve.
  for (int c = 0; c < 4; ++c)
    FillRectF(d, 60.3f + c * 15, 24.6f, 70.8f + c * 15, 38.4f, ColorToPixel(0x204080), 256, c);
  // Light added (a glow on a dark strip) and taken away (a shadow), and a half fade; the
  // light carries no alpha, so the pixels stay opaque.
  FillRectAlpha(d, Rect(4, 44, 56, 60), ColorToPixel(0x402010), 256);
  d.SetPixelOp(pxAdd);
  FillGradientV(d, Rect(4, 44, 56, 60), ColorToPixel(0x000000, 0), ColorToPixel(0x60A0FF, 0), 256, GF_Square);
  d.SetPixelOp(pxSubtract);
  FillRectAlpha(d, Rect(64, 44, 112, 60), ColorToPixel(0x806040, 0), 192);
  d.SetPixelOp(pxCopy);
  FadeRect(d, Rect(88, 44, 112, 60), 0.5f);
  MakeOpaque(d, Rect(88, 44, 112, 60));

  std::string diff = golden::Compare("primitives_sampler", golden::PictureOf(d), 0);
  EXPECT_TRUE(diff.empty()) << diff;
}
