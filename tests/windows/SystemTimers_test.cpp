// Timers on Windows are the system's timer queue: callbacks on its threads, deletion that
// waits for them, a callback that deletes its own timer, and the period requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win/Timers.h"

namespace {

using namespace std::chrono_literals;

// Counts a timer's callbacks on the timer's thread while the test's thread polls and sleeps. The
// first two tests hand a TTicks on their own stack to the callback, so the timer has to be gone
// before they return. The last test uses no timer: it checks that period requests nest and that
// the performance counter advances.
struct TTicks {
  std::atomic<int> Count{0};
  win::HANDLE Timer = nullptr;
};

TEST(SystemTimers, DeletionWaitsForTheCallbackAndEndsTheTicks) {
  TTicks ticks;
  ASSERT_TRUE(win::CreateTimerQueueTimer(
      ticks.Timer, nullptr, [](void* p, bool) { ++static_cast<TTicks*>(p)->Count; }, &ticks, 1, 1,
      win::WT_EXECUTEINTIMERTHREAD));
  // Waits about a second at the least before giving up, but stops at the third tick.
  for (int i = 0; i < 500 && ticks.Count < 3; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_GE(ticks.Count, 3);
  // The last argument asks to wait for a running callback, so the count read next is final. A
  // timer still alive would tick again within the 20 ms.
  EXPECT_TRUE(win::DeleteTimerQueueTimer(nullptr, ticks.Timer, true));
  const int after = ticks.Count;
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ticks.Count, after);
  win::HANDLE bad = nullptr;
  EXPECT_FALSE(win::CreateTimerQueueTimer(bad, nullptr, nullptr, nullptr, 1, 1, 0));
  EXPECT_EQ(bad, nullptr);
  EXPECT_FALSE(win::DeleteTimerQueueTimer(nullptr, nullptr, true));
}

TEST(SystemTimers, ACallbackMayDeleteItsOwnTimer) {
  TTicks ticks;
  ASSERT_TRUE(win::CreateTimerQueueTimer(
      ticks.Timer, nullptr,
      [](void* p, bool) {
        auto* t = static_cast<TTicks*>(p);
        // Count++ yields the old value, so only the first tick deletes. Waiting here would mean
        // the callback waiting for its own end, so the call must return without that.
        if (t->Count++ == 0) win::DeleteTimerQueueTimer(nullptr, t->Timer, true);
      },
      &ticks, 1, 1, win::WT_EXECUTEINTIMERTHREAD));
  for (int i = 0; i < 500 && ticks.Count == 0; ++i) std::this_thread::sleep_for(2ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ticks.Count, 1);
}

TEST(SystemTimers, PeriodRequestsPairUp) {
  const uint32_t before = win::CurrentTimerPeriod();
  EXPECT_EQ(win::timeBeginPeriod(4), win::TIMERR_NOERROR);
  EXPECT_EQ(win::timeBeginPeriod(2), win::TIMERR_NOERROR);
  // The smallest open request wins: 2 while both 4 and 2 are open, and 4 again once 2 has ended.
  EXPECT_EQ(win::CurrentTimerPeriod(), 2u);
  EXPECT_EQ(win::timeEndPeriod(2), win::TIMERR_NOERROR);
  EXPECT_EQ(win::CurrentTimerPeriod(), 4u);
  // The request for 2 has already ended, so a second end has nothing to match.
  EXPECT_EQ(win::timeEndPeriod(2), win::TIMERR_NOCANDO);
  EXPECT_EQ(win::timeEndPeriod(4), win::TIMERR_NOERROR);
  EXPECT_EQ(win::CurrentTimerPeriod(), before);
  EXPECT_EQ(win::timeBeginPeriod(0), win::TIMERR_NOCANDO);
  win::TIMECAPS caps;
  ASSERT_EQ(win::timeGetDevCaps(caps), win::TIMERR_NOERROR);
  EXPECT_GE(caps.wPeriodMin, 1u);
  int64_t frequency = 0, first = 0, second = 0;
  ASSERT_TRUE(win::QueryPerformanceFrequency(frequency));
  EXPECT_GT(frequency, 0);
  ASSERT_TRUE(win::QueryPerformanceCounter(first));
  std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(win::QueryPerformanceCounter(second));
  EXPECT_GT(second, first);
}

}  // namespace
