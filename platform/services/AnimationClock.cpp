// Keeps the one reference to the helper module's clock and drives it on the thread that
// first asked for it: while callbacks are registered, a timer-queue timer posts a frame
// message to a message-only window of that thread, whose procedure pumps the clock. At most
// one frame message is queued at a time, so a busy thread never sees them pile up.
#include "platform/services/AnimationClock.h"

#include <atomic>
#include <cmath>
#include <optional>

#include "platform/services/HelperModule.h"
#include "platform/win/Timers.h"
#include "platform/win/Windows.h"

namespace {

constexpr win::UINT kFrameMessage = win::WM_APP + 0x41;
const char* const kWindowClass = "PoiseAnimationClock";

struct TClockState {
  std::optional<TAnimationClock> Clock;
  bool Hooked = false;
  win::HWND Window = nullptr;
  win::HANDLE Timer = nullptr;
  std::atomic<bool> FramePosted{false};
};

TClockState& State() {
  static TClockState* s = new TClockState;  // outlives static destructors that remove callbacks
  return *s;
}

// Timer thread.
void TimerFired(void* Parameter, bool) {
  auto* s = static_cast<TClockState*>(Parameter);
  if (!s->FramePosted.exchange(true)) win::PostMessage(s->Window, kFrameMessage, 0, 0);
}

void StopTicking() {
  TClockState& s = State();
  if (!s.Timer) return;
  win::DeleteTimerQueueTimer(nullptr, s.Timer, true);
  s.Timer = nullptr;
}

void StartTicking() {
  TClockState& s = State();
  if (s.Timer || !s.Window || !s.Clock) return;
  auto period = static_cast<uint32_t>(std::max(1.0, std::floor(s.Clock->FrameInterval())));
  if (!win::CreateTimerQueueTimer(s.Timer, nullptr, TimerFired, &s, period, period, win::WT_EXECUTEINTIMERTHREAD))
    s.Timer = nullptr;
}

win::LRESULT ClockWindowProc(win::HWND Wnd, win::UINT Msg, win::WPARAM W, win::LPARAM L) {
  if (Msg != kFrameMessage) return win::DefWindowProc(Wnd, Msg, W, L);
  TClockState& s = State();
  s.FramePosted = false;
  if (s.Clock && s.Clock->Pump() < 0) StopTicking();  // nothing left to animate, or stepped by hand
  return 0;
}

// The class belongs to this code, so it is registered under the procedure's address and
// goes with the window: a class left behind would outlive the code when the library that
// holds it is unloaded, and block the class of a later load at the same address.
win::HINSTANCE ClassInstance() { return reinterpret_cast<win::HINSTANCE>(&ClockWindowProc); }

win::HWND MakeClockWindow() {
  win::WNDCLASS c;
  if (!win::GetClassInfo(ClassInstance(), kWindowClass, c)) {
    c.lpfnWndProc = ClockWindowProc;
    c.hInstance = ClassInstance();
    c.lpszClassName = kWindowClass;
    if (!win::RegisterClass(c)) return nullptr;
  }
  return win::CreateWindowEx(0, kWindowClass, "", 0, 0, 0, 0, 0, win::HWND_MESSAGE, ClassInstance());
}

void Forget() {
  TClockState& s = State();
  StopTicking();
  if (s.Window) {
    win::DestroyWindow(s.Window);
    win::UnregisterClass(kWindowClass, ClassInstance());
  }
  s.Window = nullptr;
  s.Clock.reset();
  s.FramePosted = false;
}

}  // namespace

int TAnimationClock::AddCallback(TAnimCallback Code, void* Object, bool StepNow) {
  int answer = FTimer->Slots->AddCallback(FTimer, Code, Object, StepNow ? 1 : 0);
  StartTicking();
  return answer;
}

void TAnimationClock::Wake() {
  FTimer->Slots->Wake(FTimer);
  StartTicking();
}

win::HWND AnimationClockWindow() { return State().Window; }

TAnimationClock* AnimationClock() {
  TClockState& s = State();
  // Asked again while absent: the module may have been loaded since.
  if (!s.Clock) {
    if (!s.Hooked) AddHelperUnloadHook(Forget);
    s.Hooked = true;
    const THelperModule* module = HelperModule();
    if (TAnimTimer* timer = module ? module->AcquireSharedAnimTimer() : nullptr) {
      s.Clock.emplace(timer);
      s.Window = MakeClockWindow();
    }
  }
  return s.Clock ? &*s.Clock : nullptr;
}
