// The quick timer: ticks by message on this thread, coalescing, purging on stop, resolution,
// the hidden window's class, the mended interval below 1 and the shared repeat timer.
#include <gtest/gtest.h>

#include <thread>

#include "controls/QuickTimers.h"
#include "platform/win/PlatformError.h"

namespace {

// Dispatches messages until Done answers true.
template <class F>
void PumpUntil(F Done) {
  win::MSG m;
  while (!Done() && win::GetMessage(m, nullptr, 0, 0)) win::DispatchMessage(m);
}

// Waits for the timer thread without dispatching anything.
template <class F>
void WaitFor(F Done) {
  while (!Done()) std::this_thread::yield();
}

int QueuedTicks(win::WPARAM id) {
  // Takes the queued ticks out and puts them back in order. A quit request comes out of
  // any filtered peek and is no tick, whatever its code.
  std::vector<win::MSG> got;
  win::MSG m;
  bool quit = false;
  int quitCode = 0;
  while (win::PeekMessage(m, nullptr, WM_QUICKTIMER, WM_QUICKTIMER, win::PM_REMOVE)) {
    if (m.message == win::WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(m.wParam);
    } else {
      got.push_back(m);
    }
  }
  int n = 0;
  for (const win::MSG& x : got) {
    if (x.wParam == id) ++n;
    win::PostMessage(x.hwnd, x.message, x.wParam, x.lParam);
  }
  if (quit) win::PostQuitMessage(quitCode);
  return n;
}

TEST(QuickTimer, TicksArriveAsMessagesOnThisThread) {
  TQuickTimer t(nullptr);
  t.SetInterval(1);
  int ticks = 0;
  std::thread::id where;
  t.OnTimer = [&](TObject* s) {
    ++ticks;
    where = std::this_thread::get_id();
    EXPECT_EQ(s, &t);
  };
  t.SetEnabled(true);
  ASSERT_TRUE(t.Enabled());
  PumpUntil([&] { return ticks >= 3; });
  EXPECT_EQ(where, std::this_thread::get_id());
  win::HANDLE h = t.TimerHandle();
  t.SetInterval(1);  // the same value does not restart it
  EXPECT_EQ(t.TimerHandle(), h);
}

TEST(QuickTimer, ATickWhoseEventThrowsIsDroppedAndTheNextOnesCome) {
  for (bool noOverflow : {false, true}) {
    TQuickTimer t(nullptr);
    t.SetNoOverflow(noOverflow);
    t.SetInterval(1);
    int ticks = 0;
    t.OnTimer = [&](TObject*) {
      if (++ticks == 1) throw EPlatformError("event fails");
    };
    t.SetEnabled(true);
    EXPECT_NO_THROW(PumpUntil([&] { return ticks >= 3; })) << noOverflow;
  }
}

TEST(QuickTimer, DisablingPurgesQueuedTicksAndKeepsOthers) {
  TQuickTimer a(nullptr), b(nullptr);
  int aTicks = 0, bTicks = 0;
  a.OnTimer = [&](TObject*) { ++aTicks; };
  b.OnTimer = [&](TObject*) { ++bTicks; };
  a.SetInterval(1);
  b.SetInterval(1);
  a.SetEnabled(true);
  b.SetEnabled(true);
  WaitFor([&] { return QueuedTicks(a.TickId()) >= 2 && QueuedTicks(b.TickId()) >= 1; });
  win::PostQuitMessage(7);
  a.SetEnabled(false);
  EXPECT_EQ(QueuedTicks(a.TickId()), 0);
  // b's ticks and the quit request survive the purge of a's.
  EXPECT_GE(QueuedTicks(b.TickId()), 1);
  win::MSG m;
  bool quit = false;
  while (win::PeekMessage(m, nullptr, 0, 0, win::PM_REMOVE)) {
    if (m.message == win::WM_QUIT) {
      quit = true;
      EXPECT_EQ(m.wParam, 7u);
    } else {
      win::DispatchMessage(m);
    }
  }
  EXPECT_TRUE(quit);
  EXPECT_EQ(aTicks, 0);
  EXPECT_GE(bTicks, 1);
  b.SetEnabled(false);
}

TEST(QuickTimer, CoalescingKeepsOneTickQueuedAndCountsTheMissedOnes) {
  TQuickTimer t(nullptr);
  t.SetInterval(1);
  t.SetNoOverflow(true);
  std::vector<int> coalesced;
  t.OnTimer = [&](TObject*) { coalesced.push_back(t.CoalescedTicks()); };
  t.SetEnabled(true);
  WaitFor([&] { return t.MissedTicks() >= 3; });
  EXPECT_EQ(QueuedTicks(t.TickId()), 1);
  int missed = t.MissedTicks();
  PumpUntil([&] { return coalesced.size() >= 2; });
  EXPECT_EQ(coalesced[0], 0);
  EXPECT_GE(coalesced[1], missed);
  t.SetEnabled(false);
}

TEST(QuickTimer, AFollowerThatIsDestroyedIsTickedNoMore) {
  TQuickTimer leader(nullptr);
  leader.SetNoOverflow(true);
  leader.SetInterval(1);
  int ticks = 0;
  leader.OnTimer = [&](TObject*) { ++ticks; };
  auto* follower = new TQuickTimer(nullptr);
  follower->SetInterval(1000);
  follower->SetEnabled(true);  // gives it the hidden window, so the leader ticks it
  leader.AddFollower(follower);
  leader.SetEnabled(true);
  PumpUntil([&] { return ticks >= 2; });
  win::WPARAM followerId = follower->TickId();
  delete follower;
  // Left undispatched, the leader's next ticks become missed ones; none is posted for the
  // follower, and none touches its freed record.
  WaitFor([&] { return leader.MissedTicks() >= 2; });
  EXPECT_EQ(QueuedTicks(followerId), 0);
  leader.SetEnabled(false);
}

TEST(QuickTimer, AFollowerIsTickedByItsLeaderWhileItIsEnabled) {
  TQuickTimer leader(nullptr);
  leader.SetNoOverflow(true);
  leader.SetInterval(1);
  int leaderTicks = 0, followerTicks = 0;
  leader.OnTimer = [&](TObject*) { ++leaderTicks; };
  TQuickTimer follower(nullptr);
  follower.SetInterval(100000);
  follower.OnTimer = [&](TObject*) { ++followerTicks; };
  leader.AddFollower(&follower);
  leader.SetEnabled(true);
  PumpUntil([&] { return leaderTicks >= 2; });
  EXPECT_EQ(followerTicks, 0);  // without its hidden window it is passed over
  // The leader's timer thread reads the follower's window while this thread sets it.
  follower.SetEnabled(true);
  PumpUntil([&] { return followerTicks >= 2; });
  // Disabled, it is ticked no more, though its leader still runs.
  follower.SetEnabled(false);
  int before = followerTicks;
  PumpUntil([&] { return leaderTicks >= 10; });
  EXPECT_EQ(followerTicks, before);
  leader.SetEnabled(false);
}

// A tick whose timer is gone, or that names no timer at all, reaches nobody.
TEST(QuickTimer, ATickForAFreedTimerReachesNoNewOne) {
  auto* old = new TQuickTimer(nullptr);
  old->SetInterval(1);
  old->SetEnabled(true);
  win::WPARAM oldId = old->TickId();
  win::HWND window = nullptr;
  WaitFor([&] {
    win::MSG m;
    if (!win::PeekMessage(m, nullptr, WM_QUICKTIMER, WM_QUICKTIMER, win::PM_NOREMOVE)) return false;
    window = m.hwnd;
    return true;
  });
  delete old;
  TQuickTimer fresh(nullptr);
  fresh.SetInterval(100000);
  fresh.SetEnabled(true);
  int ticks = 0;
  fresh.OnTimer = [&](TObject*) { ++ticks; };
  win::PostMessage(window, WM_QUICKTIMER, oldId, 0);
  win::PostMessage(window, WM_QUICKTIMER, reinterpret_cast<win::WPARAM>(&fresh), 0);
  win::MSG m;
  while (win::PeekMessage(m, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessage(m);
  EXPECT_EQ(ticks, 0);
  fresh.SetEnabled(false);
}

TEST(QuickTimer, AnIntervalBelowOneDoesNotStart) {
  TQuickTimer t(nullptr);
  t.SetInterval(0);
  t.SetEnabled(true);
  EXPECT_FALSE(t.Enabled());
  EXPECT_EQ(t.TimerHandle(), nullptr);
}

TEST(QuickTimer, ResolutionRequestsAndEndsASystemPeriod) {
  uint32_t before = win::CurrentTimerPeriod();
  {
    TQuickTimer t(nullptr);
    EXPECT_EQ(t.Resolution(), -1);
    EXPECT_EQ(win::CurrentTimerPeriod(), before);
    t.SetResolution(1);
    EXPECT_EQ(win::CurrentTimerPeriod(), 1u);
    t.SetResolution(0);  // clamped to the smallest period
    EXPECT_EQ(win::CurrentTimerPeriod(), 1u);
  }
  EXPECT_EQ(win::CurrentTimerPeriod(), before);
}

win::LRESULT ForeignProc(win::HWND w, win::UINT m, win::WPARAM wp, win::LPARAM lp) { return win::DefWindowProc(w, m, wp, lp); }

TEST(QuickTimer, AForeignTimerWindowClassIsReplaced) {
  DestroyTimerWindow();
  win::WNDCLASS c;
  c.lpszClassName = "TTimerWindow";
  c.lpfnWndProc = ForeignProc;
  c.hInstance = TimerModuleInstance();
  ASSERT_TRUE(win::RegisterClass(c));
  TQuickTimer t(nullptr);
  t.SetInterval(1);
  int ticks = 0;
  t.OnTimer = [&](TObject*) { ++ticks; };
  t.SetEnabled(true);
  PumpUntil([&] { return ticks >= 1; });
  win::WNDCLASS now;
  ASSERT_TRUE(win::GetClassInfo(TimerModuleInstance(), "TTimerWindow", now));
  EXPECT_NE(now.lpfnWndProc, &ForeignProc);
}

TEST(QuickTimer, TheRepeatTimerStopsOnlyForItsOwner) {
  int ticks = 0;
  int owner = 0, other = 0;
  StartRepeat(1, &owner, 1, [&](TObject*) { ++ticks; });
  EXPECT_TRUE(RepeatTimer()->NoOverflow());
  StopRepeat(&other, 1);
  StopRepeat(&owner, 2);
  EXPECT_TRUE(RepeatTimer()->Enabled());
  PumpUntil([&] { return ticks >= 1; });
  StopRepeatsOf(&owner);
  EXPECT_FALSE(RepeatTimer()->Enabled());
}

}  // namespace
