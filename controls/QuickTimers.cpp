// Tick callbacks run on the timer thread and touch only the pending flag, the counts, the
// follower list (under the lock) and the message queue. Stopping deletes the system timer
// and waits for a running callback, so no callback touches the timer afterwards, then
// removes the timer's queued ticks.
#include "controls/QuickTimers.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "platform/win/HostEdge.h"

namespace {

// Only its address matters: it serves as the instance handle under which the window class is
// registered, looked up and unregistered.
const int gModuleTag = 0;
const char kClassName[] = "TTimerWindow";
win::HWND gTimerWindow = nullptr;

win::LRESULT TimerWindowProc(win::HWND Wnd, win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam);

// Reuses the window while it exists. The class is registered again when the name is missing or
// bound to another window procedure, since ticks would then never reach Deliver.
win::HWND EnsureTimerWindow() {
  if (gTimerWindow && win::IsWindow(gTimerWindow)) return gTimerWindow;
  win::WNDCLASS cls;
  bool ours = win::GetClassInfo(&gModuleTag, kClassName, cls) && cls.lpfnWndProc == &TimerWindowProc;
  if (!ours) {
    win::UnregisterClass(kClassName, &gModuleTag);
    cls = win::WNDCLASS{};
    cls.lpszClassName = kClassName;
    cls.lpfnWndProc = &TimerWindowProc;
    cls.hInstance = &gModuleTag;
    win::RegisterClass(cls);
  }
  gTimerWindow = win::CreateWindowEx(0, kClassName, "", 0, 0, 0, 0, 0, win::HWND_MESSAGE, &gModuleTag);
  return gTimerWindow;
}

struct TTimerUnit {
  ~TTimerUnit() { DestroyTimerWindow(); }
} gTimerUnit;

// Timers alive on the user-interface thread, by serial: a tick is delivered only to one of them.
std::unordered_map<win::WPARAM, TQuickBaseTimer*> gLiveTimers;
win::WPARAM gLastSerial = 0;

// Declared after gTimerUnit and gLiveTimers, so at exit it is destroyed before them and its
// destructor still finds the map and the window.
std::unique_ptr<TQuickTimer> gRepeat;
const void* gRepeatObject = nullptr;
int gRepeatId = 0;

}  // namespace

struct TTimerWindowAccess {
  // Looks the timer up by serial rather than by pointer, so a tick still queued for a destroyed
  // timer finds no entry and is dropped.
  static void Deliver(win::WPARAM Serial, int Coalesced) {
    auto it = gLiveTimers.find(Serial);
    if (it == gLiveTimers.end()) return;
    TQuickBaseTimer* t = it->second;
    if (!t->FRunning) {
      t->FPending = false;
      return;
    }
    TLifeToken life = t->LifeToken();
    t->FDelivered = Coalesced;
    // FPending stays set while the handler runs, so coalesced ticks arriving meanwhile are counted
    // instead of queued.
    win::DropOnThrow([&] { CallEvent(t->OnTimer, t); });
    if (!life) return;  // OnTimer freed it
    t->FPending = false;
    t->FDelivered = 0;
  }
};

namespace {

win::LRESULT TimerWindowProc(win::HWND Wnd, win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam) {
  if (Msg == WM_QUICKTIMER) {
    TTimerWindowAccess::Deliver(WParam, static_cast<int>(LParam));
    return 0;
  }
  return win::DefWindowProc(Wnd, Msg, WParam, LParam);
}

}  // namespace

win::HINSTANCE TimerModuleInstance() { return &gModuleTag; }

void DestroyTimerWindow() {
  // The window goes first because Windows does not unregister a class that still has windows.
  if (gTimerWindow && win::IsWindow(gTimerWindow)) win::DestroyWindow(gTimerWindow);
  gTimerWindow = nullptr;
  win::UnregisterClass(kClassName, &gModuleTag);
}

// ---- TQuickCustomTimer ------------------------------------------------------------------------

TQuickCustomTimer::TQuickCustomTimer(TComponent* AOwner) : TQuickBaseTimer(AOwner) {
  FSerial = ++gLastSerial;
  gLiveTimers.emplace(FSerial, this);
}

TQuickCustomTimer::~TQuickCustomTimer() {
  MarkDestroying();
  // Leaving the map first stops deliveries and keeps the loop below from visiting this timer.
  gLiveTimers.erase(FSerial);
  // A leader ticks its followers from the timer thread: none may still reach this one,
  // and only then are its queued ticks purged.
  for (const auto& e : gLiveTimers) static_cast<TQuickCustomTimer*>(e.second)->RemoveFollower(this);
  StopTimer();
  SetResolution(-1);
}

void TQuickCustomTimer::SetInterval(int Value) {
  if (Value == FInterval) return;
  StopTimer();
  FInterval = Value;
  // A failed start clears FEnabled: setting 0 on an enabled timer turns it off, and a later 100
  // does not turn it on again.
  if (FEnabled) FEnabled = StartTimer();
}

void TQuickCustomTimer::SetResolution(int Value) {
  if (Value == FResolution) return;
  // timeEndPeriod must get the same value as the matching timeBeginPeriod, so FRequested keeps the
  // clamped request, or -1 for none. With a device minimum of 1, a Value of 0 is requested and
  // later ended as 1.
  if (FRequested >= 0) win::timeEndPeriod(static_cast<uint32_t>(FRequested));
  FRequested = -1;
  FResolution = Value;
  if (Value < 0) return;
  int request = Value;
  win::TIMECAPS caps;
  if (win::timeGetDevCaps(caps) == win::TIMERR_NOERROR)
    request = std::clamp(request, static_cast<int>(caps.wPeriodMin), static_cast<int>(caps.wPeriodMax));
  if (win::timeBeginPeriod(static_cast<uint32_t>(request)) == win::TIMERR_NOERROR) FRequested = request;
}

void TQuickCustomTimer::AddFollower(TQuickCustomTimer* Timer) {
  std::lock_guard<std::mutex> g(FLock);
  // A timer listed twice, or following itself, would be coalesced twice per tick and count misses
  // that never happened.
  if (Timer && Timer != this && std::find(FFollowers.begin(), FFollowers.end(), Timer) == FFollowers.end())
    FFollowers.push_back(Timer);
}

void TQuickCustomTimer::RemoveFollower(TQuickCustomTimer* Timer) {
  std::lock_guard<std::mutex> g(FLock);
  std::erase(FFollowers, Timer);
}

bool TQuickCustomTimer::StartTimer() {
  // At design time the timer counts as enabled but never ticks.
  if (ComponentState() & csDesigning) return true;
  StopTimer();
  if (FInterval < 1) return false;
  FWindow = EnsureTimerWindow();
  if (!FWindow) return false;
  FMissed = 0;
  win::WAITORTIMERCALLBACK tick = FNoOverflow ? &CoalescingTick : &PlainTick;
  if (FMode == TQuickTimerMode::QT_Video) {
    int64_t freq = 0;
    win::DWM_TIMING_INFO info;
    if (win::QueryPerformanceFrequency(freq) && freq > 0 && win::DwmGetCompositionTimingInfo(info) &&
        info.rateRefreshNumerator) {
      // The interval in performance counter units: 33 ms at 10,000,000 per second gives 330,000.
      // Without composition timing, the tick chosen above stays.
      FIntervalTicks = int64_t{FInterval} * freq / 1000;
      tick = &VideoTick;
    }
  }
  uint32_t ms = static_cast<uint32_t>(FInterval);
  // Set before the timer exists, because the first callback may run before the call returns and
  // Coalesce ignores ticks while this is false.
  FRunning = true;
  if (!win::CreateTimerQueueTimer(FTimer, nullptr, tick, this, ms, ms, win::WT_EXECUTEINTIMERTHREAD)) FRunning = false;
  return FRunning;
}

void TQuickCustomTimer::StopTimer() {
  FRunning = false;
  if (FTimer) {
    win::DeleteTimerQueueTimer(nullptr, FTimer, true);
    FTimer = nullptr;
    PurgeTicks();
  }
  // A purged tick is never delivered, so the flag must be cleared here or later ticks would only
  // be counted.
  FPending = false;
  FMissed = 0;
}

// The timers share one window, so this takes out their queued ticks too and posts them back in
// order, after the loop, which would otherwise fetch them again without end.
void TQuickCustomTimer::PurgeTicks() {
  if (!FWindow || !win::IsWindow(FWindow)) return;
  std::vector<win::MSG> others;
  bool quit = false;
  int quitCode = 0;
  win::MSG m;
  while (win::PeekMessage(m, FWindow, WM_QUICKTIMER, WM_QUICKTIMER, win::PM_REMOVE)) {
    // PeekMessage returns WM_QUIT whatever the filter, so it is posted again with its exit code to
    // keep the application closing.
    if (m.message == win::WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(m.wParam);
    } else if (m.wParam != FSerial) {
      others.push_back(m);
    }
  }
  for (const win::MSG& o : others) win::PostMessage(o.hwnd, o.message, o.wParam, o.lParam);
  if (quit) win::PostQuitMessage(quitCode);
}

// Queues a message for each tick, even if the previous one is still waiting, and leaves followers
// alone.
void TQuickCustomTimer::PlainTick(void* Timer, bool) {
  auto* t = static_cast<TQuickCustomTimer*>(Timer);
  win::DropOnThrow([&] { win::PostMessage(t->FWindow, WM_QUICKTIMER, t->FSerial, 0); });
}

// Keeps at most one tick outstanding. If three ticks come while one is pending, FMissed reaches 3
// and the next posted tick carries that 3 to FDelivered.
void TQuickCustomTimer::Coalesce() {
  if (!FRunning) return;
  if (FPending) {
    FMissed++;
    return;
  }
  int taken = FMissed.exchange(0);
  // Set before posting: the other thread could otherwise deliver the tick and clear the flag
  // first, leaving it set with nothing queued.
  FPending = true;
  win::PostMessage(FWindow, WM_QUICKTIMER, FSerial, taken);
}

void TQuickCustomTimer::CoalescingTick(void* Timer, bool) {
  auto* t = static_cast<TQuickCustomTimer*>(Timer);
  win::DropOnThrow([&] {
    t->Coalesce();
    // Held for the whole walk, so RemoveFollower returns only when no follower is in use here.
    // Followers of followers are not ticked.
    std::lock_guard<std::mutex> g(t->FLock);
    for (auto it = t->FFollowers.rbegin(); it != t->FFollowers.rend(); ++it)
      if ((*it)->FWindow) (*it)->Coalesce();
  });
}

void TQuickCustomTimer::VideoTick(void* Timer, bool) {
  auto* t = static_cast<TQuickCustomTimer*>(Timer);
  CoalescingTick(Timer, true);
  win::DWM_TIMING_INFO info;
  int64_t now = 0, freq = 0;
  if (!win::DwmGetCompositionTimingInfo(info) || !win::QueryPerformanceCounter(now) ||
      !win::QueryPerformanceFrequency(freq) || info.qpcRefreshPeriod == 0 || freq <= 0)
    return;  // the due time stays Interval
  int64_t period = static_cast<int64_t>(info.qpcRefreshPeriod);
  int64_t d = static_cast<int64_t>(info.qpcVBlank) - now;
  // Adds whole refresh periods to reach the vertical blank nearest the interval. With a period of
  // 166,667, an interval of 330,000 and a blank 50,000 ahead, two periods are added: 383,334, or
  // 38 ms, and 40 after the next line.
  d += period * ((t->FIntervalTicks + period / 2 - d) / period);
  int64_t ms = d * 1000 / freq + 2;
  if (ms < 1) ms = 1;
  // Caps the wait at one and a half intervals, 49 ms for 33.
  ms = std::min<int64_t>(ms, t->FInterval * 3 / 2);
  win::ChangeTimerQueueTimer(nullptr, t->FTimer, static_cast<uint32_t>(ms), static_cast<uint32_t>(ms));
}

// ---- TQuickTimer -------------------------------------------------------------------------------

void TQuickTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  if (Value) {
    FPending = false;
    FEnabled = StartTimer();
  } else {
    StopTimer();
    FEnabled = false;
  }
}

// ---- Shared repeat timer ------------------------------------------------------------------------

TQuickTimer* RepeatTimer() {
  if (!gRepeat) {
    gRepeat = std::make_unique<TQuickTimer>(nullptr);
    // With coalescing, a slow handler finds one waiting tick instead of a backlog.
    gRepeat->SetNoOverflow(true);
  }
  return gRepeat.get();
}

// Takes the timer over from any previous holder without telling it. If it already runs at this
// interval it is not restarted, so the first call may come sooner than a full interval.
void StartRepeat(int Interval, const void* Object, int Id, TNotifyEvent Callback) {
  TQuickTimer* t = RepeatTimer();
  t->SetInterval(Interval);
  t->OnTimer = std::move(Callback);
  gRepeatObject = Object;
  gRepeatId = Id;
  t->SetEnabled(true);
}

void StopRepeat(const void* Object, int Id) {
  // Object and Id must both match, so a late stop from a former holder does not end the current
  // repeat.
  if (!gRepeat || gRepeatObject != Object || gRepeatId != Id) return;
  gRepeat->SetEnabled(false);
  gRepeatObject = nullptr;
}

// Stops whichever Id the object holds, for callers that do not know it.
void StopRepeatsOf(const void* Object) {
  if (!gRepeat || gRepeatObject != Object) return;
  gRepeat->SetEnabled(false);
  gRepeatObject = nullptr;
}
