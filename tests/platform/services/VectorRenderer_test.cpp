// The AGG renderer on small surfaces: fills, strokes, clipping, gradients and hit tests.
#include "platform/services/VectorRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A tiny premultiplied BGRA picture the renderer draws into.
struct TPicture {
  int Width, Height;
  std::vector<uint32_t> Pixels;
  std::unique_ptr<TVectorRenderer> Renderer{AggCreateInstance()};

  TPicture(int W, int H, uint32_t Fill = 0) : Width(W), Height(H), Pixels(size_t(W) * H, Fill) {
    Renderer->Attach(reinterpret_cast<uint8_t*>(Pixels.data()), W, H, W * 4);
  }
  uint32_t At(int X, int Y) const { return Pixels[size_t(Y) * Width + X]; }
  void Rect(double L, double T, double R, double B) {
    Renderer->BeginPath();
    Renderer->MoveTo(L, T);
    Renderer->LineTo(R, T);
    Renderer->LineTo(R, B);
    Renderer->LineTo(L, B);
    Renderer->ClosePath();
  }
};

TEST(VectorRenderer, FillsWholePixelsExactly) {
  TPicture p(8, 8);
  p.Rect(2, 2, 6, 5);
  p.Renderer->SetFillColor(0xFF336699);
  p.Renderer->DrawPath(0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(p.At(x, y), (x >= 2 && x < 6 && y >= 2 && y < 5) ? 0xFF336699u : 0u) << x << "," << y;
}

TEST(VectorRenderer, TranslucentColoursArePremultiplied) {
  TPicture p(4, 4);
  p.Rect(0, 0, 4, 4);
  p.Renderer->SetFillColor(0x80FF0000);  // half-opaque red
  p.Renderer->DrawPath(0);
  uint32_t c = p.At(1, 1);
  EXPECT_EQ(c >> 24, 0x80u);
  EXPECT_EQ((c >> 16) & 0xFF, 0x80u);
  EXPECT_EQ(c & 0xFFFF, 0u);
}

TEST(VectorRenderer, HalfCoveredPixelsBlendHalfway) {
  TPicture p(4, 1);
  p.Rect(0.5, 0, 3.5, 1);
  p.Renderer->SetFillColor(0xFFFFFFFF);
  p.Renderer->DrawPath(0);
  EXPECT_NEAR(static_cast<int>(p.At(0, 0) >> 24), 128, 2);
  EXPECT_EQ(p.At(1, 0), 0xFFFFFFFFu);
  EXPECT_NEAR(static_cast<int>(p.At(3, 0) >> 24), 128, 2);
}

TEST(VectorRenderer, ClipBoxAndTranslationFollowTheSurface) {
  TPicture p(8, 8);
  p.Renderer->SetClipBox(0, 0, 4, 8);
  p.Renderer->Translate(2, 1);
  p.Rect(0, 0, 4, 2);  // covers (2..6, 1..3) in device pixels, clipped at x 4
  p.Renderer->SetFillColor(0xFF00FF00);
  p.Renderer->DrawPath(0);
  EXPECT_EQ(p.At(2, 1), 0xFF00FF00u);
  EXPECT_EQ(p.At(3, 2), 0xFF00FF00u);
  EXPECT_EQ(p.At(4, 1), 0u);
  EXPECT_EQ(p.At(1, 1), 0u);
  EXPECT_EQ(p.At(2, 3), 0u);
  p.Renderer->ResetTransform();
  EXPECT_TRUE(p.Renderer->PointInPath(0.5, 0.5));
  EXPECT_FALSE(p.Renderer->PointInPath(4.5, 0.5));
}

TEST(VectorRenderer, StrokeCoversTheLineWidth) {
  TPicture p(10, 5);
  p.Renderer->BeginPath();
  p.Renderer->MoveTo(1, 2.5);
  p.Renderer->LineTo(9, 2.5);
  p.Renderer->SetLineColor(0xFFFFFFFF);
  p.Renderer->SetLineWidth(1);
  p.Renderer->DrawPath(1);
  EXPECT_EQ(p.At(5, 2), 0xFFFFFFFFu);
  EXPECT_EQ(p.At(5, 1), 0u);
  EXPECT_EQ(p.At(5, 3), 0u);
}

TEST(VectorRenderer, LinearGradientReadsTheTable) {
  TPicture p(256, 1);
  p.Rect(0, 0, 256, 1);
  p.Renderer->SetLinearGradient(0, 0, 256, 0, 1);
  int16_t(*table)[4] = p.Renderer->GradientTable(1);
  for (int i = 0; i < 256; ++i) table[i][0] = table[i][1] = table[i][2] = table[i][3] = static_cast<int16_t>(i * 128);
  p.Renderer->DrawPath(0);
  for (int x : {0, 64, 128, 255}) EXPECT_NEAR(static_cast<int>(p.At(x, 0) & 0xFF), x, 1) << x;
  EXPECT_EQ(p.At(200, 0) >> 24, p.At(200, 0) & 0xFF);
}

TEST(VectorRenderer, RadialGradientIsRoundAboutItsCentre) {
  TPicture p(21, 21);
  p.Rect(0, 0, 21, 21);
  p.Renderer->SetRadialGradient(10.5, 10.5, 10, 1, 1);
  int16_t(*table)[4] = p.Renderer->GradientTable(1);
  for (int i = 0; i < 256; ++i)
    table[i][0] = table[i][1] = table[i][2] = table[i][3] = static_cast<int16_t>((255 - i) * 128);
  p.Renderer->DrawPath(0);
  EXPECT_GT(p.At(10, 10) & 0xFF, 240u);
  EXPECT_EQ(p.At(10, 0), p.At(0, 10));
  EXPECT_EQ(p.At(10, 0), p.At(20, 10));
  EXPECT_EQ(p.At(0, 0) & 0xFF, 0u);  // beyond the radius: the last entry
}

TEST(VectorRenderer, FillAndStrokeTogether) {
  TPicture p(10, 10);
  p.Rect(2, 2, 8, 8);
  p.Renderer->SetFillColor(0xFF0000FF);
  p.Renderer->SetLineColor(0xFFFF0000);
  p.Renderer->SetLineWidth(2);
  p.Renderer->DrawPath(5);
  EXPECT_EQ(p.At(5, 5), 0xFF0000FFu);
  EXPECT_EQ(p.At(2, 5), 0xFFFF0000u);
}

TEST(VectorRenderer, UnattachedOrEmptyClipDrawsNothing) {
  std::unique_ptr<TVectorRenderer> r(AggCreateInstance());
  r->BeginPath();
  r->MoveTo(0, 0);
  r->LineTo(5, 5);
  r->LineTo(0, 5);
  r->DrawPath(0);  // no pixels attached: nothing to touch
  TPicture p(4, 4);
  p.Renderer->SetClipBox(2, 2, 2, 4);
  p.Rect(0, 0, 4, 4);
  p.Renderer->SetFillColor(0xFFFFFFFF);
  p.Renderer->DrawPath(0);
  for (uint32_t px : p.Pixels) EXPECT_EQ(px, 0u);
}

TEST(VectorRenderer, FactoryCanBeTakenAway) {
  EXPECT_EQ(VectorRendererFactory(), &AggCreateInstance);
  SetVectorRendererFactory(nullptr);
  EXPECT_EQ(VectorRendererFactory(), nullptr);
  SetVectorRendererFactory(&AggCreateInstance);
}

}  // namespace
