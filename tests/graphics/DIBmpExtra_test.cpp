// The renderer slot, drawing onto contexts, draw modes and the glyph-strip component.
#include <gtest/gtest.h>

#include "graphics/BmpLists.h"
#include "graphics/DIBPrimitives.h"
#include "tests/support/NullRenderer.h"

namespace {

// Records what a surface tells its renderer.
struct TFakeRenderer : TNullRenderer {
  static inline TFakeRenderer* Last = nullptr;
  uint8_t* Bits = nullptr;
  int W = 0, H = 0, Stride = 0;
  int Clip[4] = {};
  double TX = 0, TY = 0;
  TFakeRenderer() { Last = this; }
  ~TFakeRenderer() override { Last = nullptr; }
  void Attach(uint8_t* b, int w, int h, int s) override { Bits = b, W = w, H = h, Stride = s; }
  void SetClipBox(int l, int t, int r, int b) override { Clip[0] = l, Clip[1] = t, Clip[2] = r, Clip[3] = b; }
  void ResetTransform() override { TX = TY = 0; }
  void Translate(double x, double y) override { TX += x, TY += y; }
};

TVectorRenderer* MakeFake() { return new TFakeRenderer; }

using FactoryGuard = TRendererFactoryGuard;

}  // namespace

TEST(DIBRenderer, NullFactoryMeansNoRenderer) {
  FactoryGuard g;
  SetVectorRendererFactory(nullptr);
  TDIB d(4, 4, 32, true);
  EXPECT_EQ(d.Renderer(), nullptr);
}

TEST(DIBRenderer, FollowsImageOriginAndClip) {
  FactoryGuard g;
  SetVectorRendererFactory(MakeFake);
  TDIB d(8, 6, 32, true);
  d.MoveOrigin(2, 1);
  ASSERT_NE(d.Renderer(), nullptr);
  TFakeRenderer* r = TFakeRenderer::Last;
  EXPECT_EQ(r->Bits, d.SharedImage()->Pixels());
  EXPECT_EQ(r->W, 8);
  EXPECT_EQ(r->Stride, 32);
  EXPECT_EQ(r->TX, 2);
  EXPECT_EQ(r->TY, 1);
  d.SetClipRect(Rect(0, 0, 3, 3));
  EXPECT_EQ(r->Clip[0], 2);
  EXPECT_EQ(r->Clip[3], 4);
  d.MoveOrigin(1, 1);
  EXPECT_EQ(r->TX, 3);
  d.SetFormat(10, 10, 32);  // a new image: attached again, whole surface clipped in
  EXPECT_EQ(r->W, 10);
  EXPECT_EQ(r->Bits, d.SharedImage()->Pixels());
  EXPECT_EQ(r->Clip[2], 10);
}

TEST(DIBmpDraw, MemoryOnlyOntoContextAndAlphaBlend) {
  TDIB pic(2, 1, 32, true), screen(3, 1, 32);
  *pic.Pixel32(0, 0) = 0x80400000;  // half-transparent premultiplied red
  *pic.Pixel32(1, 0) = 0xFF00FF00;
  FillRectAlpha(screen, screen.BoundsRect(), 0xFF0000FF, 256);
  pic.CopyToDC(screen.DC(), 1, 0, pic.BoundsRect());
  EXPECT_EQ(*screen.Pixel32(1, 0), 0x80400000u);
  EXPECT_EQ(*screen.Pixel32(0, 0), 0xFF0000FFu);
  FillRectAlpha(screen, screen.BoundsRect(), 0xFF0000FF, 256);
  pic.AlphaBlendToDC(screen.DC(), 0, 0, pic.BoundsRect(), 255);
  EXPECT_EQ(*screen.Pixel32(0, 0), 0xFF40007Fu);  // red 64 + blue 255 x 127/255
  EXPECT_EQ(*screen.Pixel32(1, 0), 0xFF00FF00u);
  FillRectAlpha(screen, screen.BoundsRect(), 0xFF000000, 256);
  pic.AlphaBlendToDC(screen.DC(), 0, 0, pic.BoundsRect(), -128);  // negative: per-pixel alpha ignored
  EXPECT_EQ(*screen.Pixel32(0, 0), 0xBF200000u);  // every channel (s x 128 + t x 127) / 255
}

// The system's copies leave the fourth byte 0 from pictures without one: a 24-bit picture
// copied or drawn into a transparent 32-bit surface comes out opaque where it lands, and only
// there (the picture's 2 x 1 pixels, whatever the rectangle asks).
TEST(DIBmpDraw, PicturesWithoutAlphaLandOpaque) {
  for (bool drawn : {false, true}) {
    TDIB pic(2, 1, 24, true), surface(4, 2, 32);
    FillRectAlpha(pic, pic.BoundsRect(), 0xFF0000FF, 256);
    FillRectAlpha(surface, surface.BoundsRect(), 0, 256);
    if (drawn)
      pic.Draw(surface.Canvas(), Rect(1, 0, 4, 2));
    else
      pic.CopyToDC(surface.DC(), 1, 0, Rect(0, 0, 3, 2));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(*surface.Pixel32(x, y), y == 0 && x >= 1 && x < 3 ? 0xFF0000FFu : 0u)
            << (drawn ? "drawn" : "copied") << " at " << x << "," << y;
  }
}

// Part of a picture without a context lands where it is asked, whichever way its rows run.
TEST(DIBmpDraw, RowsOfAPictureWithoutAContextLandInPlace) {
  TDIB pic(1, 3, 24, true), surface(1, 3, 32);
  ASSERT_EQ(pic.DC(), nullptr);
  for (int y = 0; y < 3; ++y) FillRectAlpha(pic, Rect(0, y, 1, y + 1), 0xFF000010u * (y + 1), 256);
  FillRectAlpha(surface, surface.BoundsRect(), 0, 256);
  pic.CopyToDC(surface.DC(), 0, 0, Rect(0, 1, 1, 3));
  EXPECT_EQ(*surface.Pixel32(0, 0), 0xFF000020u);
  EXPECT_EQ(*surface.Pixel32(0, 1), 0xFF000030u);
  EXPECT_EQ(*surface.Pixel32(0, 2), 0u);
  // Drawn into a smaller rectangle: the picture's top rows.
  FillRectAlpha(surface, surface.BoundsRect(), 0, 256);
  pic.Draw(surface.Canvas(), Rect(0, 1, 1, 3));
  EXPECT_EQ(*surface.Pixel32(0, 0), 0u);
  EXPECT_EQ(*surface.Pixel32(0, 1), 0xFF000010u);
  EXPECT_EQ(*surface.Pixel32(0, 2), 0xFF000020u);
}

TEST(DIBmpDraw, DrawModeAlphaBlend) {
  TDIBmp glyph(1, 1, 32, true);
  *glyph.Pixel32(0, 0) = 0x80800000;
  TDIB target(1, 1, 32, true);
  *target.Pixel32(0, 0) = 0xFF0000FF;
  glyph.DrawTo(target, 0, 0, glyph.BoundsRect());  // dmNormal: a copy
  EXPECT_EQ(*target.Pixel32(0, 0), 0x80800000u);
  *target.Pixel32(0, 0) = 0xFF0000FF;
  glyph.SetDrawMode(TDIBmpDrawMode::dmAlphaBlend);
  glyph.DrawTo(target, 0, 0, glyph.BoundsRect());
  EXPECT_EQ(*target.Pixel32(0, 0), 0xFF80007Fu);
  TDIB t24(1, 1, 24);
  FillRectAlpha(t24, t24.BoundsRect(), 0x0000FF, 256);
  glyph.DrawTo(t24, 0, 0, glyph.BoundsRect());
  EXPECT_EQ(t24.ReadPixel(0, 0), 0x80007Fu);
}

TEST(DIBmpList, DefaultSizeFollowsTheGlyph) {
  TDIBmpList list(nullptr);
  TDIBmp strip(60, 20, 32, true);
  strip.SetCVCount(3);
  list.SetGlyph(&strip);
  EXPECT_EQ(list.Glyph()->SharedImage(), strip.SharedImage());
  EXPECT_EQ(list.DefaultWidth(), 20);
  EXPECT_EQ(list.DefaultHeight(), 20);
  list.Scale(192, 0);
  EXPECT_EQ(list.Glyph()->Width(), 120);
  EXPECT_EQ(list.DefaultWidth(), 40);
  EXPECT_EQ(list.DefaultHeight(), 40);
}
