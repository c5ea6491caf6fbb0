// The editor's popup menu: a right click's menu opened to its first painted frame and closed
// again, and one hover step (the highlight moves to the next item and the window repaints
// what changed), each beside a full repaint of the editor in the same run. The table after
// the runs gives both as multiples of one editor repaint.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchReport.h"
#include "controls/QuickControls.h"
#include "graphics/QuickDispMetrics.h"
#include "menus/GlassForm.h"
#include "menus/QuickPopup.h"
#include "platform/vcl/Forms.h"
#include "platform/win/IdleHandlers.h"
#include "plugin/SynthRes.h"
#include "plugin/TestPlug.h"
#include "tools/poise-host/HostWindow.h"
#include "tools/poise-host/RecordingHost.h"

namespace {

struct TPlugDeleter {
  void operator()(TTestPlug* Plug) const { Plug->Object()->Slots->Dispose(Plug->Object()); }
};

// An instance with its editor shown in a host window, and two host items for its menu.
struct TShownEditor {
  TShownEditor() {
    Window = CreateHostWindow(0, 0, 400, 300);
    Host.ParamMenuItems = {{"Learn", 0}, {"Clear automation", 2}};
    Plug.reset(new TTestPlug(Host.Host(), 1));
    Plug->HostMessage(pmEditor, 0, reinterpret_cast<intptr_t>(Window));
    Application()->ProcessMessages();
    Switch = Plug->Editor()->StatusCheckBox;
    Menu = SynthResModule()->WheelMenu;
  }
  ~TShownEditor() {
    Plug.reset();
    win::DestroyWindow(Window);
  }

  win::HWND Window = nullptr;
  TRecordingHost Host;
  std::unique_ptr<TTestPlug, TPlugDeleter> Plug;
  TControl* Switch = nullptr;
  TQuickPopupMenu* Menu = nullptr;
};

TShownEditor& Editor() {
  static TShownEditor editor;
  return editor;
}

void BM_EditorRepaint(benchmark::State& State) {
  TWinControl* panel = Editor().Plug->Editor()->SynthPanel;
  const int w = panel->Width(), h = panel->Height();
  for (auto _ : State) {
    TDIB* s = AcquireScratch(w, h, false);
    s->SetClipRect(TRect{0, 0, w, h});
    PaintWindowed(panel, s->DC(), s);
    benchmark::DoNotOptimize(s->Bits());
    ReleaseScratch(s);
  }
}

// The menu's loop reaches its first idle moment once its window has painted: the handler
// closes it there.
void BM_MenuOpenFirstFrameClose(benchmark::State& State) {
  TShownEditor& e = Editor();
  const int idle = win::AddIdleHandler([] {
    if (TQuickPopupMenu* m = RunningQuickMenu()) m->CloseMenu();
  });
  for (auto _ : State) {
    e.Menu->SetPopupComponent(e.Switch);
    e.Menu->Popup(40, 40);
    e.Host.Calls.clear();
  }
  win::RemoveIdleHandler(idle);
  Application()->ProcessMessages();
}

void BM_HoverStep(benchmark::State& State) {
  TShownEditor& e = Editor();
  e.Menu->SetPopupComponent(e.Switch);
  TQuickPopupMenuWindow* w = e.Menu->OpenWindow(e.Menu->Items(), 40, 40, 0);
  Application()->ProcessMessages();
  int next = 0;
  for (auto _ : State) {
    w->Highlight(next, false, false);
    win::UpdateWindow(w->Handle());
    next = (next + 1) % 3;  // "&Reset" and the two host items (the separator is hidden)
    if (next == 1) next = 2;
  }
  e.Menu->CloseMenu();
  Application()->ProcessMessages();
}

BENCHMARK(BM_EditorRepaint);
BENCHMARK(BM_MenuOpenFirstFrameClose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverStep);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TBestTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  const double repaint = times.Ns("BM_EditorRepaint");
  std::printf("\nEditor menu, as multiples of one full editor repaint (%.0f ns)\n", repaint);
  std::printf("  open to first frame and close: %8.0f ns = %5.1fx (goal: within 5x)\n",
              times.Ns("BM_MenuOpenFirstFrameClose"), times.Ns("BM_MenuOpenFirstFrameClose") / repaint);
  std::printf("  one hover step:                %8.0f ns = %5.1fx\n", times.Ns("BM_HoverStep"),
              times.Ns("BM_HoverStep") / repaint);
  benchmark::Shutdown();
  return 0;
}
