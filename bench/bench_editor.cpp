// The editor's costs: a full repaint of its panel into a surface and host message 35 end to
// end, at 96 and 192 pixels per inch, each beside a plain copy of the same pixels; and making
// and freeing an instance with its editor. After the runs a table gives the ratios (how many
// plain copies of the editor's pixels one repaint costs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "controls/QuickControls.h"
#include "graphics/QuickDispMetrics.h"
#include "platform/vcl/Forms.h"
#include "plugin/TestPlug.h"
#include "tools/poise-host/HostWindow.h"
#include "tools/poise-host/RecordingHost.h"

namespace {

win::HWND HostWindow() {
  static win::HWND window = CreateHostWindow(0, 0, 800, 400);
  return window;
}

struct TPlugDeleter {
  void operator()(TTestPlug* Plug) const { Plug->Object()->Slots->Dispose(Plug->Object()); }
};

// An instance with its editor shown in the host window, at PPI pixels per inch for as long
// as it lives.
struct TShownEditor {
  explicit TShownEditor(int PPI) {
    MainDispMetrics();
    ConfigureDisplayMetrics(PPI, PPI, PPI, PPI, PPI);
    Plug.reset(new TTestPlug(Host.Host(), 1));
    Plug->HostMessage(pmEditor, 0, reinterpret_cast<intptr_t>(HostWindow()));
    Application()->ProcessMessages();
    Panel = Plug->Editor()->SynthPanel;
  }
  ~TShownEditor() {
    Plug.reset();
    ConfigureDisplayMetrics(96, 96, 96, 96, 96);
  }
  int Pixels() const { return Panel->Width() * Panel->Height(); }

  TRecordingHost Host;
  std::unique_ptr<TTestPlug, TPlugDeleter> Plug;
  TWinControl* Panel = nullptr;
};

void BM_Repaint(benchmark::State& State) {
  TShownEditor e(static_cast<int>(State.range(0)));
  const int w = e.Panel->Width(), h = e.Panel->Height();
  for (auto _ : State) {
    TDIB* s = AcquireScratch(w, h, false);
    s->SetClipRect(TRect{0, 0, w, h});
    PaintWindowed(e.Panel, s->DC(), s);
    benchmark::DoNotOptimize(s->Bits());
    ReleaseScratch(s);
  }
  State.counters["pixels"] = e.Pixels();
}

void BM_EditorImage(benchmark::State& State) {
  TShownEditor e(static_cast<int>(State.range(0)));
  std::vector<uint8_t> pixels(static_cast<size_t>(e.Pixels()) * 3);
  for (auto _ : State) {
    TKelvoEditorImage image{pixels.data(), e.Panel->Width(), e.Panel->Height(), 0, 0, 0};
    e.Plug->HostMessage(pmEditorImage, 0, reinterpret_cast<intptr_t>(&image));
    benchmark::DoNotOptimize(pixels.data());
  }
  State.counters["pixels"] = e.Pixels();
}

// The plain copy the editor's pixels are measured against: Bytes per pixel, the editor's
// pixel count at the given PPI.
void BM_PlainCopy(benchmark::State& State) {
  const int scale = static_cast<int>(State.range(0)) / 96;
  const size_t bytes = static_cast<size_t>(170 * scale) * (55 * scale) * State.range(1);
  std::vector<uint8_t> from(bytes, 7), to(bytes);
  for (auto _ : State) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

void MakeAndFree(TRecordingHost& Host) {
  auto* plug = new TTestPlug(Host.Host(), 1);
  plug->Object()->Slots->Dispose(plug->Object());
  Host.Calls.clear();
}

void BM_CreateDispose(benchmark::State& State) {
  TRecordingHost host;
  MakeAndFree(host);  // the first instance sets up fonts and presets
  for (auto _ : State) MakeAndFree(host);
}

void BM_CreateShowDispose(benchmark::State& State) {
  TRecordingHost host;
  MakeAndFree(host);
  for (auto _ : State) {
    auto* plug = new TTestPlug(host.Host(), 1);
    plug->HostMessage(pmEditor, 0, reinterpret_cast<intptr_t>(HostWindow()));
    plug->HostMessage(pmEditor, 0, 0);
    plug->Object()->Slots->Dispose(plug->Object());
    host.Calls.clear();
  }
}

BENCHMARK(BM_Repaint)->Arg(96)->Arg(192);
BENCHMARK(BM_EditorImage)->Arg(96)->Arg(192);
BENCHMARK(BM_PlainCopy)->Args({96, 4})->Args({192, 4})->Args({96, 3})->Args({192, 3});
BENCHMARK(BM_CreateDispose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateShowDispose)->Unit(benchmark::kMicrosecond);

void PrintRatios(const TBestTimes& T, double FirstUs) {
  auto at = [&](const std::string& k) { return T.Ns(k); };
  std::printf("\nEditor: ns per call, and as a multiple of a plain copy of the same pixels\n");
  std::printf("%5s %12s %10s %12s %10s\n", "PPI", "repaint ns", "x copy32", "message 35", "x copy24");
  for (int ppi : {96, 192}) {
    const std::string p = std::to_string(ppi);
    double repaint = at("BM_Repaint/" + p), image = at("BM_EditorImage/" + p);
    std::printf("%5d %12.0f %9.1fx %12.0f %9.1fx\n", ppi, repaint, repaint / at("BM_PlainCopy/" + p + "/4"), image,
                image / at("BM_PlainCopy/" + p + "/3"));
  }
  std::printf("Instance with its editor: the first %.0f us to make and free; after it %.1f us, %.1f us with showing\n",
              FirstUs, at("BM_CreateDispose") / 1e3, at("BM_CreateShowDispose") / 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The first instance of the process, before any benchmark has warmed fonts and caches.
  TRecordingHost host;
  const auto start = std::chrono::steady_clock::now();
  MakeAndFree(host);
  const double firstUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  TBestTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  PrintRatios(times, firstUs);
  benchmark::Shutdown();
  return 0;
}
