// Speed of the round shapes, gradient paths and text of surfaces, each beside plain AGG
// (its own ellipse and rounded-rectangle paths) and cairo drawing into the same pixel
// memory in the same run. Prints, after the timings, each row's time as a ratio of the
// faster reference (below 1 is faster).
#include <agg_conv_stroke.h>
#include <agg_ellipse.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_interpolator_linear.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "graphics/DIBShapes.h"
#include "text/QuickFont.h"

namespace {

// Each benchmark function builds its own TTarget before its timed loop, so no pixels or drawing
// state pass from one row to the next. The shape functions come in sets of three that draw the
// same geometry through the library, AGG and cairo; text comes in pairs without AGG. RunAndReport
// receives PrintRatios from main, and PrintRatios looks the times up by the names the BENCHMARK
// macros registered. A renamed function, a changed argument or a new capture label therefore has
// to be carried into its table as well.
constexpr int kSide = 256;
constexpr uint32_t kColour = 0xFF3070B0;

// One picture, seen by the library as a surface, by AGG as a rendering buffer and by cairo
// as an image surface.
struct TTarget {
  // Must stay the first member: Dib, Buffer and Surface are initialised from its storage, PixFmt
  // from Buffer and Base from PixFmt, all in order of declaration. Resizing the vector would leave
  // those views pointing at freed memory.
  std::vector<uint32_t> Pixels = std::vector<uint32_t>(kSide * kSide, 0xFF202020);
  std::unique_ptr<TDIB> Dib = TDIB::CreateOnMemory(Pixels.data(), kSide, kSide, kSide * 4, 32);
  agg::rendering_buffer Buffer{reinterpret_cast<uint8_t*>(Pixels.data()), kSide, kSide, kSide * 4};
  agg::pixfmt_bgra32_pre PixFmt{Buffer};
  agg::renderer_base<agg::pixfmt_bgra32_pre> Base{PixFmt};
  agg::rasterizer_scanline_aa<> Rasterizer;
  agg::scanline_u8 Scanline;
  // CAIRO_FORMAT_ARGB32 is premultiplied and stored as a native 32-bit word, which on a
  // little-endian machine is the byte order of pixfmt_bgra32_pre above.
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Pixels.data()),
                                                                 CAIRO_FORMAT_ARGB32, kSide, kSide, kSide * 4);
  cairo_t* Cairo = cairo_create(Surface);
  // The body runs before the members are destroyed, so cairo lets go of the pixel memory while the
  // vector still owns it.
  ~TTarget() {
    cairo_destroy(Cairo);
    cairo_surface_destroy(Surface);
  }
  // The bytes of kColour written out by hand; CairoColour holds them a third time, so the three
  // must change together.
  agg::rgba8 AggColour() const { return agg::rgba8(0x30, 0x70, 0xB0, 0xFF); }
  // Fills Path in the colour with AGG's anti-aliasing rasterizer.
  template <class TPath>
  void AggFill(TPath& Path) {
    // Empties the rasterizer of the previous iteration's outline before the new path goes in.
    Rasterizer.reset();
    Rasterizer.add_path(Path);
    agg::render_scanlines_aa_solid(Rasterizer, Scanline, Base, AggColour());
  }
  void CairoColour() { cairo_set_source_rgba(Cairo, 0x30 / 255.0, 0x70 / 255.0, 0xB0 / 255.0, 1); }
};

// Cairo joins each arc to the end of the one before with a straight line, so the sides need no
// calls of their own, and closing the path adds the left one. Angles grow clockwise on screen
// because Y points down. For 30, 30, 40, 20 with radius 10 the first two arcs share the centre
// (60, 40), so the right side has no straight part.
void CairoRoundRect(cairo_t* C, double X, double Y, double W, double H, double R) {
  const double pi = std::numbers::pi;
  cairo_new_path(C);
  cairo_arc(C, X + W - R, Y + R, R, -pi / 2, 0);
  cairo_arc(C, X + W - R, Y + H - R, R, 0, pi / 2);
  cairo_arc(C, X + R, Y + H - R, R, pi / 2, pi);
  cairo_arc(C, X + R, Y + R, R, pi, 3 * pi / 2);
  cairo_close_path(C);
}

// ---- Discs ----

void Disc_Poise(benchmark::State& S) {
  TTarget t;
  float r = static_cast<float>(S.range(0));
  // The centre is half a pixel less than the 120.8 and 121.1 given to AGG and cairo, because whole
  // coordinates here mean pixel centres and there pixel corners. At radius 100 the disc still lies
  // inside the 256-pixel side, so clipping does not enter the timing.
  for (auto _ : S) FillDisc(*t.Dib, 120.3f, 120.6f, 0, r, kColour, 1);
}
void Disc_Agg(benchmark::State& S) {
  TTarget t;
  double r = static_cast<double>(S.range(0));
  for (auto _ : S) {
    agg::ellipse e(120.8, 121.1, r, r);  // the same pixel centres as the library's
    t.AggFill(e);
  }
}
void Disc_Cairo(benchmark::State& S) {
  TTarget t;
  double r = static_cast<double>(S.range(0));
  for (auto _ : S) {
    t.CairoColour();
    cairo_new_path(t.Cairo);
    cairo_arc(t.Cairo, 120.8, 121.1, r, 0, 2 * std::numbers::pi);
    cairo_fill(t.Cairo);
  }
}
// The argument reaches the function as range(0) and becomes part of the name, as in
// "Disc_Poise/10".
BENCHMARK(Disc_Poise)->Arg(10)->Arg(100);
BENCHMARK(Disc_Agg)->Arg(10)->Arg(100);
BENCHMARK(Disc_Cairo)->Arg(10)->Arg(100);

// ---- Rounded rectangles, 40 x 20, radius 10 ----

void RoundRect_Poise(benchmark::State& S) {
  TTarget t;
  for (auto _ : S) FillRoundRect(*t.Dib, TRect{30, 30, 70, 50}, 10, kColour, 256);
}
void RoundRect_Agg(benchmark::State& S) {
  TTarget t;
  for (auto _ : S) {
    agg::rounded_rect rr(30, 30, 70, 50, 10);
    // Scales radii down when they do not fit the sides; here 20 / (10 + 10) = 1, so the radius
    // stays 10.
    rr.normalize_radius();
    t.AggFill(rr);
  }
}
void RoundRect_Cairo(benchmark::State& S) {
  TTarget t;
  for (auto _ : S) {
    t.CairoColour();
    CairoRoundRect(t.Cairo, 30, 30, 40, 20, 10);
    cairo_fill(t.Cairo);
  }
}
BENCHMARK(RoundRect_Poise);
BENCHMARK(RoundRect_Agg);
BENCHMARK(RoundRect_Cairo);

void FrameRoundRect_Poise(benchmark::State& S) {
  TTarget t;
  for (auto _ : S) FrameRoundRect(*t.Dib, TRect{30, 30, 70, 50}, 10, 1, kColour, 256);
}
void FrameRoundRect_Agg(benchmark::State& S) {
  TTarget t;
  for (auto _ : S) {
    // The centre line of a stroke one pixel wide: inset by half a pixel, it makes the stroke cover
    // 30 to 70 and 30 to 50, with an outer radius of 10.
    agg::rounded_rect rr(30.5, 30.5, 69.5, 49.5, 9.5);
    // The stroke keeps a reference to rr, so rr must outlive it.
    agg::conv_stroke<agg::rounded_rect> stroke(rr);
    stroke.width(1);
    t.AggFill(stroke);
  }
}
void FrameRoundRect_Cairo(benchmark::State& S) {
  TTarget t;
  for (auto _ : S) {
    t.CairoColour();
    CairoRoundRect(t.Cairo, 30.5, 30.5, 39, 19, 9.5);
    cairo_set_line_width(t.Cairo, 1);
    cairo_stroke(t.Cairo);
  }
}
BENCHMARK(FrameRoundRect_Poise);
BENCHMARK(FrameRoundRect_Agg);
BENCHMARK(FrameRoundRect_Cairo);

// ---- A radial-gradient path of 40 x 20 ----

void RadialPath_Poise(benchmark::State& S) {
  TTarget t;
  TVectorRenderer* r = t.Dib->Renderer();
  // Path, gradient and colour table are set anew in each iteration, as the AGG and cairo versions
  // do with theirs, so the times include the setup.
  for (auto _ : S) {
    r->BeginPath();
    r->MoveTo(30, 30);
    r->LineTo(70, 30);
    r->LineTo(70, 50);
    r->LineTo(30, 50);
    r->ClosePath();
    r->SetRadialGradient(50, 40, 20, 0.5, 1);
    GradientTable2(*t.Dib, 0xFFFFFFFF, 0xFF000000, 0, 0, 1);
    r->DrawPath(0);
  }
}

// The colour source that span_gradient expects: a size and an index operator. The operator checks
// no bounds, since span_gradient clamps the index to 0..size() - 1 itself.
struct TAggTable {
  agg::rgba8 Colours[256];
  static unsigned size() { return 256; }
  const agg::rgba8& operator[](unsigned i) const { return Colours[i]; }
};

void RadialPath_Agg(benchmark::State& S) {
  TTarget t;
  TAggTable table;
  agg::span_allocator<agg::rgba8> allocator;
  for (auto _ : S) {
    for (int i = 0; i < 256; ++i) table.Colours[i] = agg::rgba8(255 - i, 255 - i, 255 - i, 255);
    // Scales first and moves second, turning a circle of radius 20 into an ellipse 20 wide and 10
    // high to each side of (50, 40). The interpolator goes from pixels to gradient space, hence
    // the inversion: pixel (50, 50) becomes (0, 20), the last distance of the gradient.
    agg::trans_affine m = agg::trans_affine_scaling(1, 0.5) * agg::trans_affine_translation(50, 40);
    m.invert();
    agg::span_interpolator_linear<> interpolator(m);
    agg::gradient_circle shape;
    agg::span_gradient<agg::rgba8, agg::span_interpolator_linear<>, agg::gradient_circle, TAggTable> span(
        interpolator, shape, table, 0, 20);
    t.Rasterizer.reset();
    // Only three lines follow, because the rasterizer closes the polygon itself.
    t.Rasterizer.move_to_d(30, 30);
    t.Rasterizer.line_to_d(70, 30);
    t.Rasterizer.line_to_d(70, 50);
    t.Rasterizer.line_to_d(30, 50);
    agg::render_scanlines_aa(t.Rasterizer, t.Scanline, t.Base, allocator, span);
  }
}
void RadialPath_Cairo(benchmark::State& S) {
  TTarget t;
  for (auto _ : S) {
    // The pattern matrix maps user space to pattern space and doubles Y, so the centre (50, 40) is
    // given here as (50, 80), and user point (50, 50) lands at (50, 100), exactly one radius away.
    cairo_pattern_t* p = cairo_pattern_create_radial(50, 80, 0, 50, 80, 20);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 0);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, 1, 2);  // the same ellipse: half as high
    cairo_pattern_set_matrix(p, &m);
    // The context takes its own reference to the pattern, so the one created here can be dropped
    // in the same iteration.
    cairo_set_source(t.Cairo, p);
    cairo_rectangle(t.Cairo, 30, 30, 40, 20);
    cairo_fill(t.Cairo);
    cairo_pattern_destroy(p);
  }
}
BENCHMARK(RadialPath_Poise);
BENCHMARK(RadialPath_Agg);
BENCHMARK(RadialPath_Cairo);

// ---- Text after the first draw ----

const char* const kLine60 = "Sixty characters of text drawn in one call, all on one line.";

void Text_Poise(benchmark::State& S, const char* Text) {
  TTarget t;
  TQuickFont font;
  font.SetName("P_Normal");
  DrawTextAt(*t.Dib, font, Text, 4, 100, 0, 0xFFFFFFFF, 256);  // the first draw fills the glyph cache
  for (auto _ : S) DrawTextAt(*t.Dib, font, Text, 4, 100, 0, 0xFFFFFFFF, 256);
  // strlen counts bytes, which equals the number of characters because both texts are plain ASCII;
  // spaces count too. kIsRate divides the total by the running time.
  S.counters["glyphs/s"] =
      benchmark::Counter(static_cast<double>(S.iterations() * std::strlen(Text)), benchmark::Counter::kIsRate);
}
void Text_Cairo(benchmark::State& S, const char* Text) {
  TTarget t;
  cairo_select_font_face(t.Cairo, "Open Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(t.Cairo, 11);
  cairo_set_source_rgb(t.Cairo, 1, 1, 1);
  for (auto _ : S) {
    // cairo_show_text leaves the current point after the text, so each iteration has to go back to
    // the start of the baseline.
    cairo_move_to(t.Cairo, 4, 110);
    cairo_show_text(t.Cairo, Text);
  }
  S.counters["glyphs/s"] =
      benchmark::Counter(static_cast<double>(S.iterations() * std::strlen(Text)), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(Text_Poise, StatusOn, "Status: On");
BENCHMARK_CAPTURE(Text_Cairo, StatusOn, "Status: On");
BENCHMARK_CAPTURE(Text_Poise, Line60, kLine60);
BENCHMARK_CAPTURE(Text_Cairo, Line60, kLine60);

void PrintRatios(const TBestTimes& T) {
  struct Row {
    const char* Label;
    std::string Poise, Agg, Cairo;
  } rows[] = {
      {"FillDisc r10", "Disc_Poise/10", "Disc_Agg/10", "Disc_Cairo/10"},
      {"FillDisc r100", "Disc_Poise/100", "Disc_Agg/100", "Disc_Cairo/100"},
      {"FillRoundRect 40x20 r10", "RoundRect_Poise", "RoundRect_Agg", "RoundRect_Cairo"},
      {"FrameRoundRect 40x20 r10", "FrameRoundRect_Poise", "FrameRoundRect_Agg", "FrameRoundRect_Cairo"},
      {"radial path 40x20", "RadialPath_Poise", "RadialPath_Agg", "RadialPath_Cairo"},
      {"DrawTextAt \"Status: On\"", "Text_Poise/StatusOn", "", "Text_Cairo/StatusOn"},
      {"DrawTextAt 60 characters", "Text_Poise/Line60", "", "Text_Cairo/Line60"},
  };
  std::printf("\n%-28s %10s %10s %10s %12s %12s\n", "row", "poise", "agg", "cairo", "poise/agg", "poise/cairo");
  for (const Row& r : rows) {
    // A name without a time gives NaN, which is shown as 0; a ratio whose reference is 0 is
    // printed as 0 too, so the text rows, which have no AGG name, never divide by zero.
    auto at = [&](const std::string& k) {
      const double ns = T.Ns(k);
      return std::isnan(ns) ? 0.0 : ns;
    };
    double p = at(r.Poise), a = r.Agg.empty() ? 0 : at(r.Agg), c = at(r.Cairo);
    std::printf("%-28s %8.0fns %8.0fns %8.0fns %12.2f %12.2f\n", r.Label, p, a, c, a > 0 ? p / a : 0,
                c > 0 ? p / c : 0);
  }
}

}  // namespace

int main(int argc, char** argv) { return RunAndReport(argc, argv, PrintRatios); }
