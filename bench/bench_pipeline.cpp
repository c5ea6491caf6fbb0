// The composited paint pipeline: a root with 100 windowless 20 x 20 children (every third
// opaque, each overlapping half of its left neighbour) repainted in full through the window
// system, beside filling the same rectangles straight into a surface; and the repaint after
// invalidating one half-covered child, beside filling that child's visible part. After the
// runs a table gives the times and the ratios, and how many pixels the one-child repaint
// touched against the child's visible pixels. The child's direct fill leaves out the glass of
// the neighbour behind it, which shows through the child; a third row compares with the fills
// of the picture the screen really shows there. The children draw only into the surface, as
// the library's controls do; a second full repaint binds each child's canvas to the context
// too, which is what a control that also draws through the context costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchReport.h"
#include "controls/QuickControls.h"
#include "graphics/DIBPrimitives.h"
#include "platform/vcl/Forms.h"

namespace {

constexpr int kCount = 100, kSize = 20, kStepX = 10, kStepY = 24, kColumns = 10;
constexpr int kRootW = kStepX * (kColumns - 1) + kSize, kRootH = kStepY * (kCount / kColumns - 1) + kSize;
constexpr uint32_t kBack = 0xFF102040, kOpaque = 0xFFC03030, kGlass = 0x80206020;

TRect ChildRect(int i) { return Bounds((i % kColumns) * kStepX, (i / kColumns) * kStepY, kSize, kSize); }
constexpr bool Opaque(int i) { return i % 3 == 0; }

class TBox : public TQuickGraphicControl {
 public:
  TBox(TWinControl* AParent, int Index, bool SurfaceOnly) : TQuickGraphicControl(nullptr), FOpaque(Opaque(Index)) {
    SetBoundsRect(ChildRect(Index));
    SetTransparent(!FOpaque);
    if (SurfaceOnly) SetQuickFlags(QuickFlags() | qfDIBOnly);
    SetParent(AParent);
  }

 protected:
  void Paint() override {
    if (TDIB* d = QuickCanvas()->DIB())
      FillRectAlpha(*d, Bounds(0, 0, Width(), Height()), FOpaque ? kOpaque : kGlass, FOpaque ? 256 : 128);
  }

 private:
  bool FOpaque;
};

class TRoot : public TQuickCustomControl {
 public:
  TRoot() : TQuickCustomControl(nullptr) { SetControlStyle(ControlStyle() | csAcceptsControls); }

 protected:
  void Paint() override {
    if (TDIB* d = Canvas()->DIB()) FillRectAlpha(*d, d->ClipRect(), kBack, 256);
  }
};

win::LRESULT HostProc(win::HWND w, win::UINT m, win::WPARAM wp, win::LPARAM lp) { return win::DefWindowProc(w, m, wp, lp); }

const int kModule = 0;

struct TScene {
  win::HWND Host = nullptr;
  TRoot* Root = nullptr;
  TBox* Boxes[kCount] = {};
  explicit TScene(bool SurfaceOnly) {
    win::WNDCLASS c;
    c.lpszClassName = "BenchHost";
    c.lpfnWndProc = HostProc;
    c.hInstance = &kModule;
    win::RegisterClass(c);
    Host = win::CreateWindowEx(0, "BenchHost", "", win::WS_VISIBLE, 0, 0, kRootW, kRootH, nullptr, &kModule);
    Root = new TRoot;
    Root->SetBounds(0, 0, kRootW, kRootH);
    SetComposited(Root, true);
    Root->SetParentWindow(Host);
    for (int i = 0; i < kCount; ++i) Boxes[i] = new TBox(Root, i, SurfaceOnly);
    Application()->ProcessMessages();
  }
};

TScene& Scene(bool SurfaceOnly = true) {
  static TScene surfaceOnly(true);
  static TScene bound(false);
  return SurfaceOnly ? surfaceOnly : bound;
}

// The half-covered child: its right half lies under the opaque neighbour in front of it.
constexpr int kTarget = 53;
static_assert(Opaque(kTarget + 1) && !Opaque(kTarget));

void Full(benchmark::State& state, bool SurfaceOnly) {
  TScene& s = Scene(SurfaceOnly);
  win::HWND w = s.Root->Handle();
  for (auto _ : state) {
    win::InvalidateRect(w, nullptr, false);
    win::UpdateWindow(w);
  }
  state.SetItemsProcessed(state.iterations());
}

void PipelineFull(benchmark::State& state) { Full(state, true); }
void PipelineFullBound(benchmark::State& state) { Full(state, false); }

void DirectFull(benchmark::State& state) {
  TDIB surface(kRootW, kRootH, 32, true);
  for (auto _ : state) {
    FillRectAlpha(surface, surface.BoundsRect(), kBack, 256);
    for (int i = 0; i < kCount; ++i)
      FillRectAlpha(surface, ChildRect(i), Opaque(i) ? kOpaque : kGlass, Opaque(i) ? 256 : 128);
    benchmark::DoNotOptimize(surface.Bits());
  }
  state.SetItemsProcessed(state.iterations());
}

int gTouched = 0;

void PipelineOneChild(benchmark::State& state) {
  TScene& s = Scene();
  win::HWND w = s.Root->Handle();
  s.Boxes[kTarget]->Invalidate();
  TRect u;
  win::GetUpdateRect(w, &u, false);
  gTouched = u.Width() * u.Height();
  win::UpdateWindow(w);
  for (auto _ : state) {
    s.Boxes[kTarget]->Invalidate();
    win::UpdateWindow(w);
  }
  state.SetItemsProcessed(state.iterations());
}

void DirectOneChild(benchmark::State& state) {
  TDIB surface(kRootW, kRootH, 32, true);
  TRect visible = ChildRect(kTarget);
  visible.Right = ChildRect(kTarget + 1).Left;
  for (auto _ : state) {
    FillRectAlpha(surface, visible, kBack, 256);
    FillRectAlpha(surface, visible, kGlass, 128);
    benchmark::DoNotOptimize(surface.Bits());
  }
  state.SetItemsProcessed(state.iterations());
}

// What the screen shows there: the translucent neighbour behind the child shows through it,
// so the same picture takes the background and both glasses.
void DirectOneChildPicture(benchmark::State& state) {
  TDIB surface(kRootW, kRootH, 32, true);
  TRect visible = ChildRect(kTarget);
  visible.Right = ChildRect(kTarget + 1).Left;
  static_assert(!Opaque(kTarget - 1));
  for (auto _ : state) {
    FillRectAlpha(surface, visible, kBack, 256);
    FillRectAlpha(surface, visible, kGlass, 128);
    FillRectAlpha(surface, visible, kGlass, 128);
    benchmark::DoNotOptimize(surface.Bits());
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(PipelineFull);
BENCHMARK(PipelineFullBound);
BENCHMARK(DirectFull);
BENCHMARK(PipelineOneChild);
BENCHMARK(DirectOneChild);
BENCHMARK(DirectOneChildPicture);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TBestTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  std::map<std::string, double> ns;
  for (const char* name :
       {"PipelineFull", "PipelineFullBound", "DirectFull", "PipelineOneChild", "DirectOneChild", "DirectOneChildPicture"})
    ns[name] = times.Ns(name);
  TRect visible = ChildRect(kTarget);
  visible.Right = ChildRect(kTarget + 1).Left;
  std::printf("\n%-28s %10s %10s %8s\n", "repaint", "pipeline", "direct", "ratio");
  if (ns["PipelineFull"] > 0 && ns["DirectFull"] > 0)
    std::printf("%-28s %8.0fns %8.0fns %8.2f\n", "full (100 children)", ns["PipelineFull"], ns["DirectFull"],
                ns["PipelineFull"] / ns["DirectFull"]);
  if (ns["PipelineFullBound"] > 0 && ns["DirectFull"] > 0)
    std::printf("%-28s %8.0fns %8.0fns %8.2f\n", "full, canvases bound", ns["PipelineFullBound"], ns["DirectFull"],
                ns["PipelineFullBound"] / ns["DirectFull"]);
  if (ns["PipelineOneChild"] > 0 && ns["DirectOneChild"] > 0)
    std::printf("%-28s %8.0fns %8.0fns %8.2f\n", "one half-covered child", ns["PipelineOneChild"],
                ns["DirectOneChild"], ns["PipelineOneChild"] / ns["DirectOneChild"]);
  if (ns["PipelineOneChild"] > 0 && ns["DirectOneChildPicture"] > 0)
    std::printf("%-28s %8.0fns %8.0fns %8.2f\n", "  against the same picture", ns["PipelineOneChild"],
                ns["DirectOneChildPicture"], ns["PipelineOneChild"] / ns["DirectOneChildPicture"]);
  std::printf("one-child repaint touched %d pixels; the child shows %d\n", gTouched,
              visible.Width() * visible.Height());
  benchmark::Shutdown();
  return 0;
}
