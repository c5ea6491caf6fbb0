// One worker thread serves all timers in due order. A timer being deleted is first marked
// dead under the lock; deletion then waits while its callback runs, so after the call
// returns no callback can touch the timer's parameter any more.
#include "platform/win/Timers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace win {

using Clock = std::chrono::steady_clock;

struct TimerRecord {
  WAITORTIMERCALLBACK Callback = nullptr;
  void* Parameter = nullptr;
  Clock::time_point Due;
  uint32_t Period = 0;
  bool Armed = true;
};

namespace {

// Set once the timer thread is gone at process exit. Static destructors of the program or
// of modules that run after ours may still delete their timers; they are told the timer
// is not there instead of touching freed records.
bool gTimersGone = false;

class TimerThread {
 public:
  ~TimerThread() {
    {
      std::lock_guard<std::mutex> g(FLock);
      FStop = true;
      FWake.notify_all();
    }
    if (FThread.joinable()) FThread.join();
    for (TimerRecord* t : FTimers) delete t;
    gTimersGone = true;
  }

  TimerRecord* Add(WAITORTIMERCALLBACK cb, void* param, uint32_t due, uint32_t period) {
    auto* t = new TimerRecord{cb, param, Clock::now() + std::chrono::milliseconds(due), period, true};
    std::lock_guard<std::mutex> g(FLock);
    if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
    FTimers.insert(t);
    FWake.notify_all();
    return t;
  }

  bool Change(TimerRecord* t, uint32_t due, uint32_t period) {
    std::lock_guard<std::mutex> g(FLock);
    if (!FTimers.count(t)) return false;
    t->Due = Clock::now() + std::chrono::milliseconds(due);
    t->Period = period;
    t->Armed = true;
    FWake.notify_all();
    return true;
  }

  bool Remove(TimerRecord* t, bool wait) {
    std::unique_lock<std::mutex> g(FLock);
    if (!FTimers.count(t)) return false;
    FTimers.erase(t);
    if (wait && std::this_thread::get_id() != FThread.get_id())
      FIdle.wait(g, [&] { return FRunning != t; });
    if (FRunning == t)
      FDeleteAfterRun = true;  // deleted from inside its own callback
    else
      delete t;
    return true;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> g(FLock);
    while (!FStop) {
      TimerRecord* next = nullptr;
      for (TimerRecord* t : FTimers)
        if (t->Armed && (!next || t->Due < next->Due)) next = t;
      if (!next) {
        FWake.wait(g);
        continue;
      }
      if (Clock::now() < next->Due) {
        // By value: the timer may be deleted while we wait.
        const Clock::time_point due = next->Due;
        FWake.wait_until(g, due);
        continue;
      }
      if (next->Period)
        next->Due += std::chrono::milliseconds(next->Period);
      else
        next->Armed = false;
      // A timer that fell far behind skips the ticks it missed instead of bursting.
      if (next->Period && next->Due < Clock::now()) next->Due = Clock::now() + std::chrono::milliseconds(next->Period);
      FRunning = next;
      WAITORTIMERCALLBACK cb = next->Callback;
      void* param = next->Parameter;
      g.unlock();
      cb(param, true);
      g.lock();
      FRunning = nullptr;
      if (FDeleteAfterRun) {
        delete next;
        FDeleteAfterRun = false;
      }
      FIdle.notify_all();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake, FIdle;
  std::set<TimerRecord*> FTimers;
  TimerRecord* FRunning = nullptr;
  bool FDeleteAfterRun = false;
  bool FStop = false;
  std::thread FThread;
};

TimerThread& Timers() {
  static TimerThread t;
  return t;
}

std::mutex gPeriodLock;
std::multiset<uint32_t> gPeriods;

}  // namespace

bool CreateTimerQueueTimer(HANDLE& Timer, void* Queue, WAITORTIMERCALLBACK Callback, void* Parameter,
                           uint32_t Due, uint32_t Period, uint32_t) {
  Timer = nullptr;
  if (Queue || !Callback || gTimersGone) return false;
  Timer = Timers().Add(Callback, Parameter, Due, Period);
  return true;
}

bool ChangeTimerQueueTimer(void* Queue, HANDLE Timer, uint32_t Due, uint32_t Period) {
  if (Queue || !Timer || gTimersGone) return false;
  return Timers().Change(Timer, Due, Period);
}

bool DeleteTimerQueueTimer(void* Queue, HANDLE Timer, bool WaitForCallbacks) {
  if (Queue || !Timer || gTimersGone) return false;
  return Timers().Remove(Timer, WaitForCallbacks);
}

uint32_t timeGetDevCaps(TIMECAPS& Caps) {
  Caps.wPeriodMin = 1;
  Caps.wPeriodMax = 1000000;
  return TIMERR_NOERROR;
}

uint32_t timeBeginPeriod(uint32_t Period) {
  if (Period < 1 || Period > 1000000) return TIMERR_NOCANDO;
  std::lock_guard<std::mutex> g(gPeriodLock);
  gPeriods.insert(Period);
  return TIMERR_NOERROR;
}

uint32_t timeEndPeriod(uint32_t Period) {
  std::lock_guard<std::mutex> g(gPeriodLock);
  auto it = gPeriods.find(Period);
  if (it == gPeriods.end()) return TIMERR_NOCANDO;
  gPeriods.erase(it);
  return TIMERR_NOERROR;
}

uint32_t CurrentTimerPeriod() {
  std::lock_guard<std::mutex> g(gPeriodLock);
  return gPeriods.empty() ? 0 : *gPeriods.begin();
}

bool QueryPerformanceFrequency(int64_t& Frequency) {
  Frequency = 1000000000;
  return true;
}

bool QueryPerformanceCounter(int64_t& Counter) {
  Counter = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  return true;
}

bool DwmGetCompositionTimingInfo(DWM_TIMING_INFO&) { return false; }

}  // namespace win
