// Drives a quick popup menu's modal loop from a test: queued steps run from the window
// system's idle notification, one each time the loop finds its queue empty; when they run
// out the running menu is closed, so no test can hang inside the loop.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "menus/QuickPopup.h"
#include "platform/services/AnimationClock.h"
#include "platform/vcl/Forms.h"
#include "platform/win/IdleHandlers.h"
#include "platform/win/Windows.h"

// The menu windows on the desktop, shown or not.
inline std::vector<win::HWND> MenuWindows() {
  std::vector<win::HWND> out;
  for (win::HWND w = win::GetTopWindow(nullptr); w; w = win::GetWindow(w, win::GW_HWNDNEXT))
    if (win::GetClassName(w).rfind("TQuickPopupMenuWindow", 0) == 0) out.push_back(w);
  return out;
}

// A chosen item's window outlives its menu until its fade ends on the clock: a test that
// chose one runs the fades out, so that the next test does not find it on the desktop.
inline void FinishMenuFades(TAnimationClock* Clock) {
  for (int i = 0; Clock && i < 1000 && !MenuWindows().empty(); ++i) {
    Clock->Step();
    Application()->ProcessMessages();
  }
}

class TMenuDriver {
 public:
  // Wake is a window the driver posts a null message to after each step, so that the loop
  // comes back for the next one even when a step queued nothing.
  explicit TMenuDriver(win::HWND Wake) : FWake(Wake), FIdle(win::AddIdleHandler([this] { Drive(); })) {}
  ~TMenuDriver() { win::RemoveIdleHandler(FIdle); }
  TMenuDriver(const TMenuDriver&) = delete;
  TMenuDriver& operator=(const TMenuDriver&) = delete;

  void Queue(std::vector<std::function<void()>> Steps) {
    FSteps.assign(Steps.begin(), Steps.end());
    FPlayed = 0;
  }
  // Steps played so far since the last Queue.
  int Played() const { return FPlayed; }

 private:
  void Drive() {
    TQuickPopupMenu* running = RunningQuickMenu();
    if (!running) return;
    if (FSteps.empty()) {
      running->CloseMenu();
      return;
    }
    auto step = FSteps.front();
    FSteps.pop_front();
    ++FPlayed;
    step();
    win::PostMessage(FWake, win::WM_NULL, 0, 0);
  }

  win::HWND FWake;
  int FIdle;
  std::deque<std::function<void()>> FSteps;
  int FPlayed = 0;
};
