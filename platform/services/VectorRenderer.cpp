// The vector renderer over AGG: paths in doubles flattened by conv_curve, moved by the
// surface origin, rasterised with non-zero winding into premultiplied BGRA inside the clip
// box. Gradients read the caller's 256-entry table (premultiplied B, G, R, A x 128).
// The scale hint refines curve flattening on dense displays.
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
#include <agg_trans_affine.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using TPixFmt = agg::pixfmt_bgra32_pre;
using TRendererBase = agg::renderer_base<TPixFmt>;

agg::rgba8 Premultiplied(uint32_t c) {
  agg::rgba8 colour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24);
  return colour.premultiply();
}

// The 256 colours a gradient span reads, converted once per draw from the caller's table.
class TColourTable {
 public:
  static unsigned size() { return 256; }
  const agg::rgba8& operator[](unsigned i) const { return FColours[i]; }
  // Converts only when the table differs from the one converted last.
  void Load(const int16_t (*Table)[4]) {
    if (FLoaded && std::memcmp(FSource, Table, sizeof FSource) == 0) return;
    std::memcpy(FSource, Table, sizeof FSource);
    FLoaded = true;
    for (int i = 0; i < 256; ++i) {
      auto channel = [&](int k) { return static_cast<agg::int8u>(std::clamp((Table[i][k] + 64) >> 7, 0, 255)); };
      agg::int8u a = channel(3);
      // Premultiplied colours never exceed their alpha.
      FColours[i] = agg::rgba8(std::min(channel(2), a), std::min(channel(1), a), std::min(channel(0), a), a);
    }
  }

 private:
  agg::rgba8 FColours[256];
  int16_t FSource[256][4] = {};
  bool FLoaded = false;
};

struct TPaint {
  agg::rgba8 Colour{0, 0, 0, 255};
  int Gradient = 0;            // 0 solid, 1 linear, 2 radial
  agg::trans_affine Geometry;  // gradient space to user space
  double Length = 1;
  int16_t Table[256][4] = {};
};

class TAggRenderer final : public TVectorRenderer {
 public:
  TAggRenderer() { FPath.remove_all(); }

  void Attach(uint8_t* Bits, int Width, int Height, int Stride) override {
    FAttached = Bits && Width > 0 && Height > 0;
    FBuffer.attach(Bits, FAttached ? Width : 0, FAttached ? Height : 0, Stride);
    FPixFmt.attach(FBuffer);
    FBase.attach(FPixFmt);
    FClip = {0, 0, FAttached ? Width : 0, FAttached ? Height : 0};
    ApplyClip();
  }
  void SetClipBox(int Left, int Top, int Right, int Bottom) override {
    FClip = {Left, Top, Right, Bottom};
    ApplyClip();
  }
  void ResetTransform() override { FTransform.reset(); }
  void Translate(double X, double Y) override { FTransform *= agg::trans_affine_translation(X, Y); }
  void SetScaleHint(double Factor) override { FApproximation = Factor > 0 && Factor < 1 ? 1 / Factor : 1; }

  void BeginPath() override { FPath.remove_all(); }
  void MoveTo(double X, double Y) override { FPath.move_to(X, Y); }
  void LineTo(double X, double Y) override { FPath.line_to(X, Y); }
  void QuadTo(double CX, double CY, double X, double Y) override { FPath.curve3(CX, CY, X, Y); }
  void CurveTo(double C1X, double C1Y, double C2X, double C2Y, double X, double Y) override {
    FPath.curve4(C1X, C1Y, C2X, C2Y, X, Y);
  }
  void ClosePath() override { FPath.close_polygon(); }

  void SetFillColor(uint32_t Colour) override { SetSolid(FFill, Colour); }
  void SetLineColor(uint32_t Colour) override { SetSolid(FLine, Colour); }
  void SetLineWidth(double Width) override { FLineWidth = Width; }
  // AGG computes the stroke's edge coverage itself; the extent has nothing to tune here.
  void SetStroke(double Width, double /*Extent*/) override { FLineWidth = Width; }

  void SetLinearGradient(double X1, double Y1, double X2, double Y2, int Which) override {
    TPaint& p = Paint(Which);
    double dx = X2 - X1, dy = Y2 - Y1;
    p.Length = std::max(std::sqrt(dx * dx + dy * dy), 1e-9);
    p.Geometry = agg::trans_affine_rotation(std::atan2(dy, dx)) * agg::trans_affine_translation(X1, Y1);
    p.Gradient = 1;
  }
  void SetRadialGradient(double CX, double CY, double R, double Ratio, int Which) override {
    TPaint& p = Paint(Which);
    p.Length = std::max(std::abs(R), 1e-9);
    double ratio = Ratio > 0 && std::isfinite(Ratio) ? Ratio : 1;
    p.Geometry = agg::trans_affine_scaling(1, ratio) * agg::trans_affine_translation(CX, CY);
    p.Gradient = 2;
  }
  auto GradientTable(int Which) -> int16_t (*)[4] override { return Paint(Which).Table; }

  void DrawPath(int Mode) override {
    if (!FAttached || FClip.Right <= FClip.Left || FClip.Bottom <= FClip.Top) return;
    if (Mode == 0 || Mode == 5) {
      RasteriseFill();
      Render(FFill);
    }
    if (Mode == 1 || Mode == 5) {
      RasteriseStroke();
      Render(FLine);
    }
  }

  bool PointInPath(double X, double Y) override {
    RasteriseFill(/*clipped=*/false);
    double x = X, y = Y;
    FTransform.transform(&x, &y);
    return FRasterizer.hit_test(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  }

 private:
  struct TBox {
    int Left, Top, Right, Bottom;
  };

  TPaint& Paint(int Which) { return Which == 0 ? FLine : FFill; }
  static void SetSolid(TPaint& p, uint32_t Colour) {
    p.Colour = Premultiplied(Colour);
    p.Gradient = 0;
  }

  void ApplyClip() {
    if (!FAttached) return;
    TBox c{std::max(FClip.Left, 0), std::max(FClip.Top, 0), std::min(FClip.Right, static_cast<int>(FBuffer.width())),
           std::min(FClip.Bottom, static_cast<int>(FBuffer.height()))};
    if (c.Right <= c.Left || c.Bottom <= c.Top) {
      FBase.clip_box(1, 1, 0, 0);  // nothing visible
    } else {
      FBase.clip_box(c.Left, c.Top, c.Right - 1, c.Bottom - 1);
    }
  }

  void RasteriseFill(bool Clipped = true) {
    FRasterizer.reset();
    FRasterizer.filling_rule(agg::fill_non_zero);
    if (Clipped)
      SetRasterClip();
    else
      FRasterizer.reset_clipping();
    agg::conv_curve<agg::path_storage> curves(FPath);
    curves.approximation_scale(FApproximation);
    agg::conv_transform<agg::conv_curve<agg::path_storage>> moved(curves, FTransform);
    FRasterizer.add_path(moved);
  }

  void RasteriseStroke() {
    FRasterizer.reset();
    FRasterizer.filling_rule(agg::fill_non_zero);
    SetRasterClip();
    agg::conv_curve<agg::path_storage> curves(FPath);
    curves.approximation_scale(FApproximation);
    agg::conv_stroke<agg::conv_curve<agg::path_storage>> stroke(curves);
    stroke.width(FLineWidth);
    stroke.approximation_scale(FApproximation);
    agg::conv_transform<agg::conv_stroke<agg::conv_curve<agg::path_storage>>> moved(stroke, FTransform);
    FRasterizer.add_path(moved);
  }

  void SetRasterClip() { FRasterizer.clip_box(FBase.xmin(), FBase.ymin(), FBase.xmax() + 1, FBase.ymax() + 1); }

  void Render(const TPaint& p) {
    if (p.Gradient == 0) {
      agg::render_scanlines_aa_solid(FRasterizer, FScanline, FBase, p.Colour);
      return;
    }
    FColours.Load(p.Table);
    agg::trans_affine inverse = p.Geometry * FTransform;
    inverse.invert();
    using TInterpolator = agg::span_interpolator_linear<>;
    TInterpolator interpolator(inverse);
    agg::span_allocator<agg::rgba8>& allocator = FSpans;
    if (p.Gradient == 1) {
      agg::gradient_x shape;
      agg::span_gradient<agg::rgba8, TInterpolator, agg::gradient_x, TColourTable> span(interpolator, shape, FColours,
                                                                                        0, p.Length);
      agg::render_scanlines_aa(FRasterizer, FScanline, FBase, allocator, span);
    } else {
      agg::gradient_circle shape;
      agg::span_gradient<agg::rgba8, TInterpolator, agg::gradient_circle, TColourTable> span(interpolator, shape,
                                                                                             FColours, 0, p.Length);
      agg::render_scanlines_aa(FRasterizer, FScanline, FBase, allocator, span);
    }
  }

  bool FAttached = false;
  agg::rendering_buffer FBuffer;
  TPixFmt FPixFmt{FBuffer};
  TRendererBase FBase{FPixFmt};
  TBox FClip{0, 0, 0, 0};
  agg::trans_affine FTransform;
  agg::path_storage FPath;
  agg::rasterizer_scanline_aa<> FRasterizer;
  agg::scanline_u8 FScanline;
  TPaint FFill, FLine;
  TColourTable FColours;
  agg::span_allocator<agg::rgba8> FSpans;
  double FLineWidth = 1;
  double FApproximation = 1;
};

TVectorRendererFactory gFactory = &AggCreateInstance;

}  // namespace

TVectorRenderer* AggCreateInstance() { return new TAggRenderer; }

TVectorRendererFactory VectorRendererFactory() { return gFactory; }
void SetVectorRendererFactory(TVectorRendererFactory Factory) { gFactory = Factory; }
