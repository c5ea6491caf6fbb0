// The AGG renderer on small surfaces: fills, strokes, clipping, gradients and hit tests.
#include "platform/services/VectorRenderer.h"

#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_interpolator_linear.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A tiny premultiplied BGRA picture the renderer draws into.
struct TPicture {
  int Width, Height;
  std::vector<uint32_t> Pixels;
  std::unique_ptr<TVectorRenderer> Renderer{AggCreateInstance()};

  TPicture(int W, int H, uint32_t Fill = 0) : Width(W), Height(H), Pixels(size_t(W) * H, Fill) {
    // The renderer draws straight into the vector's storage, with a stride of four bytes per
    // pixel, so whoever replaces Pixels must attach again.
    Renderer->Attach(reinterpret_cast<uint8_t*>(Pixels.data()), W, H, W * 4);
  }
  uint32_t At(int X, int Y) const { return Pixels[size_t(Y) * Width + X]; }
  // Only leaves a closed path in the renderer; nothing is painted until DrawPath.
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
  // Red 0xFF scaled by alpha 0x80 gives 0x80, and the clear background adds nothing to it.
  EXPECT_EQ((c >> 16) & 0xFF, 0x80u);
  EXPECT_EQ(c & 0xFFFF, 0u);
}

TEST(VectorRenderer, HalfCoveredPixelsBlendHalfway) {
  TPicture p(4, 1);
  p.Rect(0.5, 0, 3.5, 1);
  p.Renderer->SetFillColor(0xFFFFFFFF);
  p.Renderer->DrawPath(0);
  // The edge at 0.5 covers half of the first pixel, about 128 of 255; the tolerance allows for
  // rounding of the coverage.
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
  // The clip box excludes its right edge: column 3 is painted and column 4 is not, though the path
  // reaches to 6.
  EXPECT_EQ(p.At(4, 1), 0u);
  EXPECT_EQ(p.At(1, 1), 0u);
  EXPECT_EQ(p.At(2, 3), 0u);
  p.Renderer->ResetTransform();
  // The path keeps the coordinates it was given, and the translation applies only when it is used.
  // After the reset it spans 0 to 4 again, so 0.5 is inside and 4.5 outside; still moved by 2,
  // both answers would be reversed.
  EXPECT_TRUE(p.Renderer->PointInPath(0.5, 0.5));
  EXPECT_FALSE(p.Renderer->PointInPath(4.5, 0.5));
}

TEST(VectorRenderer, StrokeCoversTheLineWidth) {
  TPicture p(10, 5);
  p.Renderer->BeginPath();
  // A line of width 1 centred on y 2.5 covers exactly 2 to 3, so row 2 is full and its neighbours
  // stay untouched.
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
  // Gradient 1 is the one the fill uses; gradient 0 belongs to the stroke. Over 256 pixels, column
  // x reads about entry x.
  p.Renderer->SetLinearGradient(0, 0, 256, 0, 1);
  int16_t(*table)[4] = p.Renderer->GradientTable(1);
  // Table entries hold an 8-bit level times 128, so the largest, 255 * 128 = 32640, still fits
  // into int16_t.
  for (int i = 0; i < 256; ++i) table[i][0] = table[i][1] = table[i][2] = table[i][3] = static_cast<int16_t>(i * 128);
  p.Renderer->DrawPath(0);
  for (int x : {0, 64, 128, 255}) EXPECT_NEAR(static_cast<int>(p.At(x, 0) & 0xFF), x, 1) << x;
  EXPECT_EQ(p.At(200, 0) >> 24, p.At(200, 0) & 0xFF);
}

TEST(VectorRenderer, RadialGradientIsRoundAboutItsCentre) {
  TPicture p(21, 21);
  p.Rect(0, 0, 21, 21);
  // The centre 10.5 is the middle of pixel 10 on a surface of 21, so the pixels at the middle of
  // each side are equally far from it and must match.
  p.Renderer->SetRadialGradient(10.5, 10.5, 10, 1, 1);
  int16_t(*table)[4] = p.Renderer->GradientTable(1);
  for (int i = 0; i < 256; ++i)
    table[i][0] = table[i][1] = table[i][2] = table[i][3] = static_cast<int16_t>((255 - i) * 128);
  p.Renderer->DrawPath(0);
  EXPECT_GT(p.At(10, 10) & 0xFF, 240u);
  EXPECT_EQ(p.At(10, 0), p.At(0, 10));
  EXPECT_EQ(p.At(10, 0), p.At(20, 10));
  // The corner pixel lies about 14.1 from the centre, past the radius of 10.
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
  // A stroke of width 2 on the edge at x 2 covers 1 to 3. Pixel 2 is inside the fill as well, so
  // finding the line colour there shows that the stroke is drawn over the fill.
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
  // Left equals right, and the right edge is exclusive, so the box holds no column.
  p.Renderer->SetClipBox(2, 2, 2, 4);
  p.Rect(0, 0, 4, 4);
  p.Renderer->SetFillColor(0xFFFFFFFF);
  p.Renderer->DrawPath(0);
  for (uint32_t px : p.Pixels) EXPECT_EQ(px, 0u);
}

// What the renderer must give, pixel for pixel: the plain AGG pipeline, every path
// rasterised and shaded by AGG's own scanline renderers.
struct TScene {
  double DX, DY;                   // translation
  int Clip[4];                     // clip box
  int Mode;                        // 0 fill, 1 stroke, 5 both
  double Width;                    // stroke
  int Gradient;                    // 0 solid, 1 linear, 2 radial
  double G[4];                     // linear: x1 y1 x2 y2; radial: cx cy r ratio
  uint32_t Fill, Line;             // solid colours
  double Scale;                    // size of the rounded rectangle
};

// Sends one outline to AGG's path and to the renderer together, so both sides of the comparison
// get identical coordinates. A caller that needs only one of them passes a throwaway object for
// the other. The factor 0.4477 is 1 - 0.5523, the usual control point distance for a quarter
// circle: at scale 1 the radius is 3.5 and k about 1.57.
void AddRoundRect(agg::path_storage& P, TVectorRenderer& R, double S) {
  const double L = 1.3 * S, T = 1.6 * S, Rt = 70.7 * S, B = 21.2 * S, r = 3.5 * S, k = r * 0.4477;
  auto move = [&](double x, double y) { P.move_to(x, y), R.MoveTo(x, y); };
  auto line = [&](double x, double y) { P.line_to(x, y), R.LineTo(x, y); };
  auto curve = [&](double a, double b, double c, double d, double x, double y) {
    P.curve4(a, b, c, d, x, y), R.CurveTo(a, b, c, d, x, y);
  };
  R.BeginPath();
  move(L, T + r);
  curve(L, T + k, L + k, T, L + r, T);
  line(Rt - r, T);
  curve(Rt - k, T, Rt, T + k, Rt, T + r);
  line(Rt, B - r);
  curve(Rt, B - k, Rt - k, B, Rt - r, B);
  line(L + r, B);
  curve(L + k, B, L, B - k, L, B - r);
  P.close_polygon(), R.ClosePath();
}

void FillTable(int16_t (*T)[4], int Seed) {
  // Before the cast the values run from -600 to 33399, and those above 32767 wrap to negative
  // ones. The tables thus hold entries below 0 and slightly above 255 * 128, as well as colours
  // greater than their alpha, all of which the shading has to clamp.
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 4; ++k) T[i][k] = static_cast<int16_t>(((i * (37 + k * 11) + Seed * 977) % 34000) - 600);
}

// Draws the reference picture and also serves as the colour table of AGG's gradient spans, which
// ask it for size() and an indexed colour.
class TPlainAgg {
 public:
  static unsigned size() { return 256; }
  const agg::rgba8& operator[](unsigned i) const { return FColours[i]; }

  TPlainAgg(const int16_t (*T)[4]) {
    for (int i = 0; i < 256; ++i) {
      // Undoes the factor of 128 with rounding, then clamps: 12800 gives (12800 + 64) >> 7 = 100,
      // and 32767 gives 256 and so 255.
      auto ch = [&](int k) { return static_cast<agg::int8u>(std::clamp((T[i][k] + 64) >> 7, 0, 255)); };
      const agg::int8u a = ch(3);
      // Entries are stored blue, green, red, alpha. Capping each colour at alpha keeps the pixel
      // validly premultiplied.
      FColours[i] = agg::rgba8(std::min(ch(2), a), std::min(ch(1), a), std::min(ch(0), a), a);
    }
  }

  template <class Ras>
  static void Shade(Ras& Rasterizer, agg::renderer_base<agg::pixfmt_bgra32_pre>& Base, const TScene& S,
                    uint32_t Colour, const int16_t (*T)[4]) {
    agg::scanline_u8 sl;
    if (S.Gradient == 0) {
      agg::rgba8 c((Colour >> 16) & 0xFF, (Colour >> 8) & 0xFF, Colour & 0xFF, Colour >> 24);
      // The scene's colours are not premultiplied, but this pixel format expects them to be.
      agg::render_scanlines_aa_solid(Rasterizer, sl, Base, c.premultiply());
      return;
    }
    TPlainAgg colours(T);
    agg::trans_affine g;
    double length;
    if (S.Gradient == 1) {
      const double dx = S.G[2] - S.G[0], dy = S.G[3] - S.G[1];
      // The lower bound keeps a gradient whose two points coincide from having zero length.
      length = std::max(std::sqrt(dx * dx + dy * dy), 1e-9);
      // Lays the x axis along the gradient's line. From (0, 2) to (0, 22) the length is 20 and the
      // axis turns by 90 degrees.
      g = agg::trans_affine_rotation(std::atan2(dy, dx)) * agg::trans_affine_translation(S.G[0], S.G[1]);
    } else {
      length = S.G[2];
      // The ratio squeezes the circle vertically: radius 40 with ratio 0.3 reaches 40 sideways but
      // only 12 up and down.
      g = agg::trans_affine_scaling(1, S.G[3]) * agg::trans_affine_translation(S.G[0], S.G[1]);
    }
    // This maps gradient space to device pixels, scene translation included, so that the colours
    // move with the path. The interpolator goes the other way, from pixel to gradient, hence the
    // inversion.
    agg::trans_affine inverse = g * agg::trans_affine_translation(S.DX, S.DY);
    inverse.invert();
    agg::span_interpolator_linear<> interpolator(inverse);
    agg::span_allocator<agg::rgba8> spans;
    if (S.Gradient == 1) {
      agg::gradient_x shape;
      agg::span_gradient<agg::rgba8, agg::span_interpolator_linear<>, agg::gradient_x, TPlainAgg> span(
          interpolator, shape, colours, 0, length);
      agg::render_scanlines_aa(Rasterizer, sl, Base, spans, span);
    } else {
      agg::gradient_circle shape;
      agg::span_gradient<agg::rgba8, agg::span_interpolator_linear<>, agg::gradient_circle, TPlainAgg> span(
          interpolator, shape, colours, 0, length);
      agg::render_scanlines_aa(Rasterizer, sl, Base, spans, span);
    }
  }

  // The scene drawn into Pixels (Width x Height) by plain AGG.
  static void Draw(std::vector<uint32_t>& Pixels, int Width, int Height, const TScene& S) {
    agg::rendering_buffer buffer(reinterpret_cast<agg::int8u*>(Pixels.data()), Width, Height, Width * 4);
    agg::pixfmt_bgra32_pre pixfmt(buffer);
    agg::renderer_base<agg::pixfmt_bgra32_pre> base(pixfmt);
    // AGG's clip box includes its last column and row, while the scene's excludes them.
    base.clip_box(S.Clip[0], S.Clip[1], S.Clip[2] - 1, S.Clip[3] - 1);
    agg::path_storage path;
    std::unique_ptr<TVectorRenderer> unused(AggCreateInstance());
    AddRoundRect(path, *unused, S.Scale);
    agg::trans_affine moved = agg::trans_affine_translation(S.DX, S.DY);
    agg::conv_curve<agg::path_storage> curves(path);
    agg::rasterizer_scanline_aa<> ras;
    // The rasteriser clips at coordinates rather than pixels, so 1 is added back to keep the far
    // edge of the last pixel.
    ras.clip_box(base.xmin(), base.ymin(), base.xmax() + 1, base.ymax() + 1);
    int16_t fill[256][4], line[256][4];
    // The seeds must match those the test gives the renderer's tables: 1 for the fill, 2 for the
    // line.
    FillTable(fill, 1), FillTable(line, 2);
    // Mode 5 passes both conditions, fill first, so the stroke ends up on top.
    if (S.Mode != 1) {
      agg::conv_transform<agg::conv_curve<agg::path_storage>> t(curves, moved);
      ras.add_path(t);
      Shade(ras, base, S, S.Fill, fill);
    }
    if (S.Mode != 0) {
      agg::conv_stroke<agg::conv_curve<agg::path_storage>> stroke(curves);
      stroke.width(S.Width);
      // The stroke is built in the path's own coordinates and moved afterwards, like the fill.
      agg::conv_transform<agg::conv_stroke<agg::conv_curve<agg::path_storage>>> t(stroke, moved);
      // Drops the fill's outline so that the stroke is rasterised by itself.
      ras.reset();
      ras.add_path(t);
      Shade(ras, base, S, S.Line, line);
    }
  }

 private:
  agg::rgba8 FColours[256];
};

// A premultiplied background of every kind of pixel.
std::vector<uint32_t> Background(int Width, int Height) {
  std::vector<uint32_t> px(size_t(Width) * Height);
  uint32_t seed = 12345;
  for (uint32_t& p : px) {
    seed = seed * 1664525 + 1013904223;
    const uint32_t a = seed >> 24;
    // The remainder keeps every channel at or below alpha, as premultiplied pixels require: with
    // alpha 64 a channel is at most 64, and with alpha 0 it is 0. The fixed seed makes each call
    // return the same picture.
    auto ch = [&](int shift) { return a ? ((seed >> shift) & 0xFF) % (a + 1) : 0; };
    p = (a << 24) | (ch(4) << 16) | (ch(9) << 8) | ch(14);
  }
  return px;
}

TEST(VectorRenderer, GivesWhatPlainAggGivesEveryTimeAPathIsDrawn) {
  const TScene scenes[] = {
      {0, 0, {0, 0, 300, 80}, 0, 1, 0, {}, 0xFF94A8B8, 0, 1},                       // opaque fill
      {0.5, 0.25, {0, 0, 300, 80}, 1, 3.457, 0, {}, 0, 0x60102030, 1},              // translucent stroke
      {0, 0.25, {0, 0, 300, 80}, 5, 1.707, 1, {0, 2, 0, 22}, 0, 0, 1},              // vertical gradients
      {3, 1, {10, 3, 50, 19}, 5, 2.5, 1, {0, 2, 0, 22}, 0, 0, 1},                   // clipped
      {0, 0, {0, 0, 300, 80}, 5, 1.2, 1, {0, 0, 60, 20}, 0, 0, 1},                  // slanted gradient
      {0.3, 0.7, {0, 0, 300, 80}, 5, 2, 2, {36, 12, 40, 0.3}, 0, 0, 1},             // radial
      {0.5, 0.5, {0, 0, 300, 80}, 5, 1.7, 1, {0, 2, 0, 70}, 0, 0, 3.5},             // too large to keep
  };
  constexpr int w = 300, h = 80;
  TPicture pictures[2] = {TPicture(w, h), TPicture(w, h)};
  int index = 0;
  for (const TScene& s : scenes) {
    std::vector<uint32_t> expected = Background(w, h);
    TPlainAgg::Draw(expected, w, h, s);
    // Drawn again, and by a second renderer, the path is shaded from its kept coverage.
    for (int repeat = 0; repeat < 3; ++repeat) {
      // Drawings 0 and 1 use the first renderer and drawing 2 the second.
      TPicture& p = pictures[repeat / 2];
      p.Pixels = Background(w, h);
      // The assignment above gave Pixels new storage, so the renderer has to be pointed at it
      // again.
      p.Renderer->Attach(reinterpret_cast<uint8_t*>(p.Pixels.data()), w, h, w * 4);
      TVectorRenderer& r = *p.Renderer;
      r.SetClipBox(s.Clip[0], s.Clip[1], s.Clip[2], s.Clip[3]);
      // The renderers live on through all scenes, so each drawing sets up clip, transform, width
      // and colours anew instead of inheriting them.
      r.ResetTransform();
      r.Translate(s.DX, s.DY);
      agg::path_storage unused;
      AddRoundRect(unused, r, s.Scale);
      r.SetLineWidth(s.Width);
      r.SetFillColor(s.Fill);
      r.SetLineColor(s.Line);
      // Gradients are set after the solid colours, and the reference shades these scenes from the
      // tables, so the later call has to win. Solid scenes skip the loop.
      for (int which = 0; which < 2 && s.Gradient; ++which) {
        if (s.Gradient == 1)
          r.SetLinearGradient(s.G[0], s.G[1], s.G[2], s.G[3], which);
        else
          r.SetRadialGradient(s.G[0], s.G[1], s.G[2], s.G[3], which);
        FillTable(r.GradientTable(which), which ? 1 : 2);
      }
      r.DrawPath(s.Mode);
      int wrong = 0;
      // Counting the differences gives one message per drawing instead of up to 300 * 80 = 24000.
      for (size_t i = 0; i < expected.size(); ++i) wrong += p.Pixels[i] != expected[i];
      EXPECT_EQ(wrong, 0) << "scene " << index << ", drawing " << repeat;
    }
    ++index;
  }
}

TEST(VectorRenderer, FactoryCanBeTakenAway) {
  EXPECT_EQ(VectorRendererFactory(), &AggCreateInstance);
  SetVectorRendererFactory(nullptr);
  EXPECT_EQ(VectorRendererFactory(), nullptr);
  // The factory is a global setting, so it is put back for whatever runs next.
  SetVectorRendererFactory(&AggCreateInstance);
}

}  // namespace
