// The live editor on a display: how long from a click injected at the X server (XTest) until
// the server holds an image of the window that shows the change, at 96 PPI, beside the round
// trip of the image request that watches for it (the resolution of the measurement); and how
// much processor time the process takes while the editor sits idle on the display.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/resource.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/BenchReport.h"
#include "platform/win/ScreenMetrics.h"
#include "platform/win/Windows.h"
#include "platform/win/X11Presenter.h"
#include "tests/support/XvfbDisplay.h"
#include "tools/poise-host/HostWindow.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/RecordingHost.h"

namespace {

using TClock = std::chrono::steady_clock;

// The editor in a host window shown through the presenter, all on a thread of its own that
// runs the window system's message loop, as a host's user-interface thread does.
class TLiveEditor {
 public:
  explicit TLiveEditor(const std::string& Display) {
    FThread = std::thread([this, Display] { Run(Display); });
    while (!FReady) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TLiveEditor() {
    FStop = true;
    win::PostMessage(FWindow, win::WM_NULL, 0, 0);
    FThread.join();
  }
  xcb_window_t Window() const { return FXWindow; }
  clockid_t CpuClock() {
    clockid_t c;
    pthread_getcpuclockid(FThread.native_handle(), &c);
    return c;
  }

 private:
  void Run(const std::string& Display) {
    std::string why;
    if (!win::StartX11Presenter(Display.c_str(), why)) {
      std::fprintf(stderr, "bench_x11: %s\n", why.c_str());
      std::exit(1);
    }
    win::SetScreenPPI(96);
    {
      TPlugModule module(TPlugModule::BesideProgram());
      TRecordingHost host;
      FWindow = CreateHostWindow(0, 0, 100, 100);
      TKelvoPlugObject* plug = module.CreateInstance(host.Host(), 1);
      plug->Slots->HostMessage(plug, pmEditor, 0, reinterpret_cast<intptr_t>(FWindow));
      TRect r;
      win::GetClientRect(static_cast<win::HWND>(plug->EditorHandle), r);
      win::SetWindowPos(FWindow, nullptr, 0, 0, r.Width(), r.Height(), win::SWP_NOZORDER | win::SWP_NOACTIVATE);
      PumpHostMessages();
      win::SyncX11Presenter();
      FXWindow = win::X11WindowOf(FWindow);
      FReady = true;
      win::MSG msg;
      while (!FStop && win::GetMessage(msg, nullptr, 0, 0)) {
        win::TranslateMessage(msg);
        win::DispatchMessage(msg);
        host.Calls.clear();
      }
      plug->Slots->HostMessage(plug, pmEditor, 0, 0);
      plug->Slots->Dispose(plug);
      win::DestroyWindow(FWindow);
    }
    win::StopX11Presenter();
  }

  std::thread FThread;
  std::atomic<bool> FReady{false}, FStop{false};
  win::HWND FWindow = nullptr;
  xcb_window_t FXWindow = 0;
};

TXvfbDisplay& Display() {
  static TXvfbDisplay d(1024, 768);
  return d;
}

TLiveEditor& Editor() {
  static TLiveEditor e(Display().Name());
  return e;
}

// The switch's pixels as the server holds them.
std::vector<uint32_t> SwitchPixels() {
  xcb_connection_t* c = Display().Connection();
  xcb_get_image_reply_t* r = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, Editor().Window(), 11, 14, 41, 28, ~0u), nullptr);
  std::vector<uint32_t> out;
  if (r) {
    const auto* p = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
    out.assign(p, p + xcb_get_image_data_length(r) / 4);
  }
  free(r);
  return out;
}

void FakeButton(uint8_t Type) {
  xcb_test_fake_input(Display().Connection(), Type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

double gWorstClickUs = 0;

// Alternate clicks on "Off" and "On"; each sample runs from sending the press until an image
// of the switch differs from the one before it. The animation runs out between samples.
void BM_ClickToScreen(benchmark::State& State) {
  xcb_connection_t* c = Display().Connection();
  bool off = true;
  for (auto _ : State) {
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, Display().Root(), 20, off ? 18 : 36, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<uint32_t> before = SwitchPixels();
    const auto start = TClock::now();
    FakeButton(XCB_BUTTON_PRESS);
    FakeButton(XCB_BUTTON_RELEASE);
    xcb_flush(c);
    while (SwitchPixels() == before) {
    }
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    State.SetIterationTime(seconds);
    gWorstClickUs = std::max(gWorstClickUs, seconds * 1e6);
    off = !off;
  }
}

void BM_ImageRoundTrip(benchmark::State& State) {
  Editor();
  for (auto _ : State) benchmark::DoNotOptimize(SwitchPixels());
}

BENCHMARK(BM_ClickToScreen)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImageRoundTrip)->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds(clockid_t Clock) {
  timespec t{};
  clock_gettime(Clock, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (Display().Name().empty()) {
    std::fprintf(stderr, "bench_x11: Xvfb did not start (scripts/common.sh installs xvfb)\n");
    return 1;
  }
  TBestTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  const double click = times.Ns("BM_ClickToScreen/iterations:20/manual_time") / 1e3;
  const double trip = times.Ns("BM_ImageRoundTrip") / 1e3;
  std::printf("\nClick to screen at 96 PPI: %.0f us, the slowest of all clicks %.0f us (the goal is 2000 us);\n"
              "one image request takes %.0f us, so the figures are late by at most that much\n",
              click, gWorstClickUs, trip);
  // Idle: nothing moves on the display for two seconds.
  const clockid_t ui = Editor().CpuClock();
  const double process = ProcessCpuSeconds(), thread = ThreadCpuSeconds(ui);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::printf("Idle editor on the display: the process takes %.2f%% of a core, its user-interface thread %.2f%%\n",
              (ProcessCpuSeconds() - process) / 2 * 100, (ThreadCpuSeconds(ui) - thread) / 2 * 100);
  benchmark::Shutdown();
  return 0;
}
