// The library's timer: a system timer-queue timer on a worker thread whose ticks reach the
// user-interface thread as private messages to a hidden message-only window, so OnTimer
// always runs on the thread that made that window. Ticks can be coalesced while one is
// still waiting (NoOverflow), the system timer resolution can be raised (Resolution), and
// in video mode ticks are re-timed to just after the display's vertical blank (without a
// compositor, as here, video mode runs at the plain interval).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/win/Timers.h"
#include "platform/win/Windows.h"

enum class TQuickTimerMode : uint8_t { QT_Normal, QT_Video };

// The tick message: wParam the timer's serial number (never its address, so a tick can
// reach no other timer), lParam the ticks coalesced into this one.
constexpr win::UINT WM_QUICKTIMER = 36860;

class TQuickBaseTimer : public TComponent {
 public:
  explicit TQuickBaseTimer(TComponent* AOwner) : TComponent(AOwner) {}

  int Interval() const { return FInterval; }
  // Ticks swallowed into the tick being delivered; valid during OnTimer.
  int CoalescedTicks() const { return FDelivered; }
  // Ticks counted since the last delivered one (coalescing timers).
  int MissedTicks() const { return FMissed.load(); }
  // What this timer's tick messages carry as wParam.
  win::WPARAM TickId() const { return FSerial; }
  int32_t UserValue() const { return FUserValue; }
  virtual void SetUserValue(int32_t Value) { FUserValue = Value; }

  TNotifyEvent OnTimer;

 protected:
  friend struct TTimerWindowAccess;
  int32_t FInterval = 100;
  std::atomic<int32_t> FMissed{0};
  std::atomic<bool> FPending{false};
  // Atomic: a leader's timer thread reads a follower's while the follower starts.
  std::atomic<win::HWND> FWindow{nullptr};
  int32_t FUserValue = 0;
  int32_t FDelivered = 0;
  // Set while the timer runs; a tick that finds it clear (from a leader, or queued before
  // the stop) is dropped, so disabling ends the calls.
  std::atomic<bool> FRunning{false};
  win::WPARAM FSerial = 0;
};

class TQuickCustomTimer : public TQuickBaseTimer {
 public:
  explicit TQuickCustomTimer(TComponent* AOwner);
  ~TQuickCustomTimer() override;

  void SetInterval(int Value);
  int Resolution() const { return FResolution; }
  void SetResolution(int Value);
  bool NoOverflow() const { return FNoOverflow; }
  void SetNoOverflow(bool Value) { FNoOverflow = Value; }
  TQuickTimerMode Mode() const { return FMode; }
  void SetMode(TQuickTimerMode Value) { FMode = Value; }
  // Followers tick together with this timer (coalescing each on its own). Not owned; a
  // follower leaves the lists it is in when it is destroyed.
  void AddFollower(TQuickCustomTimer* Timer);
  void RemoveFollower(TQuickCustomTimer* Timer);
  win::HANDLE TimerHandle() const { return FTimer; }

  // Answers whether the system timer was made; an Interval below 1 makes none.
  virtual bool StartTimer();
  virtual void StopTimer();

 protected:
  static void PlainTick(void* Timer, bool);
  static void CoalescingTick(void* Timer, bool);
  static void VideoTick(void* Timer, bool);
  void Coalesce();
  void PurgeTicks();

  win::HANDLE FTimer = nullptr;
  TQuickTimerMode FMode = TQuickTimerMode::QT_Normal;
  int FResolution = -1;
  int FRequested = -1;
  int64_t FIntervalTicks = 0;
  bool FEnabled = false;
  bool FNoOverflow = false;
  std::mutex FLock;
  std::vector<TQuickCustomTimer*> FFollowers;
};

class TQuickTimer : public TQuickCustomTimer {
 public:
  explicit TQuickTimer(TComponent* AOwner) : TQuickCustomTimer(AOwner) {}
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
};

// The hidden window's module and its teardown (the unit's finalisation; tests call it).
win::HINSTANCE TimerModuleInstance();
void DestroyTimerWindow();

// The shared auto-repeat timer of scroll controls: one coalescing timer for the module.
// A repeat is identified by its object and an id; stopping only stops the installed one.
void StartRepeat(int Interval, const void* Object, int Id, TNotifyEvent Callback);
void StopRepeat(const void* Object, int Id);
// Stops the repeat when any callback of Object is installed.
void StopRepeatsOf(const void* Object);
TQuickTimer* RepeatTimer();
