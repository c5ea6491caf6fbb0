// Timers on Windows: the system's timer queue, its multimedia timer periods, performance
// counter and compositor timing. A timer of ours is a small record that the system's
// callback reaches, so callbacks keep the portable signature.
#include "platform/win/Timers.h"

#include "platform/win/windows/System.h"

#include <dwmapi.h>
#include <mmsystem.h>

#include <atomic>
#include <map>
#include <mutex>

namespace win {

struct TimerRecord {
  WAITORTIMERCALLBACK Callback = nullptr;
  void* Parameter = nullptr;
  ::HANDLE Timer = nullptr;
  std::atomic<DWORD> RunningOn{0};  // the thread running the callback, 0 when none
};

namespace {

void CALLBACK Fire(void* Parameter, BOOLEAN TimerOrWaitFired) {
  auto* timer = static_cast<TimerRecord*>(Parameter);
  timer->RunningOn = GetCurrentThreadId();
  timer->Callback(timer->Parameter, TimerOrWaitFired != 0);
  timer->RunningOn = 0;
}

// The periods requested through us and how often each; the system keeps only a count.
std::mutex gPeriodLock;
std::map<uint32_t, int> gPeriods;

}  // namespace

bool CreateTimerQueueTimer(HANDLE& Timer, void* Queue, WAITORTIMERCALLBACK Callback, void* Parameter, uint32_t Due,
                           uint32_t Period, uint32_t Flags) {
  Timer = nullptr;
  if (Queue || !Callback) return false;
  auto* timer = new TimerRecord;
  timer->Callback = Callback;
  timer->Parameter = Parameter;
  if (!::CreateTimerQueueTimer(&timer->Timer, nullptr, Fire, timer, Due, Period, Flags)) {
    delete timer;
    return false;
  }
  Timer = timer;
  return true;
}

bool ChangeTimerQueueTimer(void* Queue, HANDLE Timer, uint32_t Due, uint32_t Period) {
  return !Queue && Timer && ::ChangeTimerQueueTimer(nullptr, Timer->Timer, Due, Period);
}

bool DeleteTimerQueueTimer(void* Queue, HANDLE Timer, bool WaitForCallbacks) {
  if (Queue || !Timer) return false;
  // The system would wait for ever for a callback that deletes its own timer; that one
  // returns at once, and the record goes when the callback has returned.
  const bool fromCallback = Timer->RunningOn == GetCurrentThreadId();
  const bool wait = WaitForCallbacks && !fromCallback;
  if (!::DeleteTimerQueueTimer(nullptr, Timer->Timer, wait ? INVALID_HANDLE_VALUE : nullptr) &&
      GetLastError() != ERROR_IO_PENDING)
    return false;
  if (wait) {
    delete Timer;
  } else {
    // Nobody waited, so the callback may still be running: its record stays (a few bytes,
    // once per timer deleted that way).
  }
  return true;
}

uint32_t timeGetDevCaps(TIMECAPS& Caps) {
  ::TIMECAPS caps{};
  if (::timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR) return TIMERR_NOCANDO;
  Caps.wPeriodMin = caps.wPeriodMin;
  Caps.wPeriodMax = caps.wPeriodMax;
  return TIMERR_NOERROR;
}

uint32_t timeBeginPeriod(uint32_t Period) {
  if (Period == 0 || ::timeBeginPeriod(Period) != TIMERR_NOERROR) return TIMERR_NOCANDO;
  std::lock_guard g(gPeriodLock);
  ++gPeriods[Period];
  return TIMERR_NOERROR;
}

uint32_t timeEndPeriod(uint32_t Period) {
  std::lock_guard g(gPeriodLock);
  auto it = gPeriods.find(Period);
  // Only a period this process asked for can end; the system would count it down anyway.
  if (it == gPeriods.end()) return TIMERR_NOCANDO;
  if (--it->second == 0) gPeriods.erase(it);
  ::timeEndPeriod(Period);
  return TIMERR_NOERROR;
}

uint32_t CurrentTimerPeriod() {
  std::lock_guard g(gPeriodLock);
  return gPeriods.empty() ? 0 : gPeriods.begin()->first;
}

bool QueryPerformanceFrequency(int64_t& Frequency) {
  LARGE_INTEGER value;
  if (!::QueryPerformanceFrequency(&value)) return false;
  Frequency = value.QuadPart;
  return true;
}

bool QueryPerformanceCounter(int64_t& Counter) {
  LARGE_INTEGER value;
  if (!::QueryPerformanceCounter(&value)) return false;
  Counter = value.QuadPart;
  return true;
}

bool DwmGetCompositionTimingInfo(DWM_TIMING_INFO& Info) {
  ::DWM_TIMING_INFO timing{};
  timing.cbSize = sizeof timing;
  if (FAILED(::DwmGetCompositionTimingInfo(nullptr, &timing)) || timing.qpcRefreshPeriod == 0) return false;
  Info.qpcRefreshPeriod = timing.qpcRefreshPeriod;
  Info.qpcVBlank = timing.qpcVBlank;
  Info.rateRefreshNumerator = timing.rateRefresh.uiNumerator;
  Info.rateRefreshDenominator = timing.rateRefresh.uiDenominator;
  return true;
}

}  // namespace win
