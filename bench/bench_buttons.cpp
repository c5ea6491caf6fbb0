// Speed of button faces: a full paint of an 80 x 24 vector-face button at rest, hovered and
// pressed, the same face drawn afresh (with the geometry of the last paint, and with a new
// one), and a classic face, beside plain AGG filling the same rounded path once and a solid
// fill of the same rectangle, in the same run. Prints each row's time as a ratio of the AGG
// fill and of the solid fill.
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "controls/MyTransBtn.h"
#include "graphics/DIBPrimitives.h"
#include "tools/poise-host/Gallery.h"

namespace {

constexpr int kW = 80, kH = 24;

// One device-backed picture the button, AGG and the solid fill all draw into.
struct TTarget {
  TDIB Dib{kW, kH, 32, false};
  agg::rendering_buffer Buffer{Dib.Bits(), kW, kH, static_cast<int>(Dib.Stride())};
  agg::pixfmt_bgra32_pre PixFmt{Buffer};
  agg::renderer_base<agg::pixfmt_bgra32_pre> Base{PixFmt};
  agg::rasterizer_scanline_aa<> Rasterizer;
  agg::scanline_u8 Scanline;
  TTarget() { FillRectAlpha(Dib, Dib.BoundsRect(), 0xFF808080, 256); }
};

std::unique_ptr<TQuickBtn> Button(TBtnFrameStyle Style) {
  auto b = std::make_unique<TQuickBtn>(nullptr);
  b->SetBounds(0, 0, kW, kH);
  b->SetStyle(Style);
  b->SetColor(0xB8A894);
  b->SetExtraColor(0x2A2218);
  b->SetOptions((b->Options() & ~tbAutoSize) | tbBorder);
  b->SetStayDown(true);
  return b;
}

// State 0 at rest, 1 hovered, 2 pressed.
void VectorButton(benchmark::State& State) {
  TTarget t;
  auto b = Button(FS_Sober);
  b->SetOptions(b->Options() | tbOnOver);
  if (State.range(0) == 1) b->SetHot(true);
  if (State.range(0) == 2) b->SetDown(true);
  for (auto _ : State) {
    PaintControlOnto(*b, t.Dib);
    benchmark::DoNotOptimize(t.Dib.Bits());
  }
}
BENCHMARK(VectorButton)->Arg(0)->Arg(1)->Arg(2);

// A face drawn afresh, as on the first paint and on every frame of an effect (the button
// keeps its last face and repaints an unchanged one with one blend). Shift moves it by a
// fraction of a pixel.
void PaintFace(TDIB& Dib, int State, float Shift) {
  TVectorShape v;
  v.Color = 0xB8A894;
  v.Color2 = 0x2A2218;
  v.Left = v.Top = Shift;
  v.Right = kW + Shift, v.Bottom = kH + Shift;
  for (uint8_t& c : v.Corners) c = BC_Rounded_Medium;
  v.Options = 1;
  v.Level = static_cast<float>(State) / 2;
  PaintShape(v, Dib);
}

// The same geometry each time, as on the frames of a fade: the renderer shades the
// coverage it kept from the last frame.
void VectorFaceAfresh(benchmark::State& State) {
  TTarget t;
  for (auto _ : State) {
    PaintFace(t.Dib, static_cast<int>(State.range(0)), 0);
    benchmark::DoNotOptimize(t.Dib.Bits());
  }
}
BENCHMARK(VectorFaceAfresh)->Arg(0)->Arg(1)->Arg(2);

// A new geometry each time (64 sub-pixel positions in turn), as on first paints: every
// layer is rasterised.
void VectorFaceFirst(benchmark::State& State) {
  TTarget t;
  int i = 0;
  for (auto _ : State) {
    PaintFace(t.Dib, static_cast<int>(State.range(0)), static_cast<float>(i++ % 64) / 256);
    benchmark::DoNotOptimize(t.Dib.Bits());
  }
}
BENCHMARK(VectorFaceFirst)->Arg(0)->Arg(1)->Arg(2);

void ClassicButton(benchmark::State& State) {
  TTarget t;
  auto b = Button(FS_Gol3D);
  for (auto _ : State) {
    PaintControlOnto(*b, t.Dib);
    benchmark::DoNotOptimize(t.Dib.Bits());
  }
}
BENCHMARK(ClassicButton);

// The same rounded rectangle the vector face's path makes, filled once in one colour.
void AggPathFill(benchmark::State& State) {
  TTarget t;
  for (auto _ : State) {
    agg::rounded_rect path(2, 2, kW - 2, kH - 2, 3.5);
    path.normalize_radius();
    t.Rasterizer.reset();
    t.Rasterizer.add_path(path);
    agg::render_scanlines_aa_solid(t.Rasterizer, t.Scanline, t.Base, agg::rgba8(0x94, 0xA8, 0xB8, 0xFF));
    benchmark::DoNotOptimize(t.Dib.Bits());
  }
}
BENCHMARK(AggPathFill);

void SolidFill(benchmark::State& State) {
  TTarget t;
  for (auto _ : State) {
    FillRectAlpha(t.Dib, TRect{0, 0, kW, kH}, 0xFF94A8B8, 256);
    benchmark::DoNotOptimize(t.Dib.Bits());
  }
}
BENCHMARK(SolidFill);

void PrintRatios(const TBestTimes& T) {
  const double agg = T.Ns("AggPathFill"), solid = T.Ns("SolidFill");
  struct Row {
    const char* Label;
    const char* Name;
  } rows[] = {{"vector face at rest", "VectorButton/0"},
              {"vector face hovered", "VectorButton/1"},
              {"vector face pressed", "VectorButton/2"},
              {"face afresh, at rest", "VectorFaceAfresh/0"},
              {"face afresh, hovered", "VectorFaceAfresh/1"},
              {"face afresh, pressed", "VectorFaceAfresh/2"},
              {"first paint, at rest", "VectorFaceFirst/0"},
              {"first paint, hovered", "VectorFaceFirst/1"},
              {"first paint, pressed", "VectorFaceFirst/2"},
              {"classic face (Gol3D)", "ClassicButton"},
              {"plain AGG path fill", "AggPathFill"},
              {"solid fill", "SolidFill"}};
  std::printf("\n%-24s %10s %10s %10s\n", "80 x 24", "time", "/ agg", "/ solid");
  for (const Row& r : rows) {
    const double ns = T.Ns(r.Name);
    std::printf("%-24s %8.0fns %10.2f %10.2f\n", r.Label, ns, ns / agg, ns / solid);
  }
}

}  // namespace

int main(int argc, char** argv) { return RunAndReport(argc, argv, PrintRatios); }
