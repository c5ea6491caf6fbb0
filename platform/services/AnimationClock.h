// The animation clock: the per-frame callback service every animation of the library runs
// on (fades, highlights, smoothing). It lives in the helper module; AnimationClock() is
// null without the module, and then nothing animates. Everything here runs on the
// user-interface thread, callbacks included.
//
//   if (TAnimationClock* clock = AnimationClock())
//     clock->Add<&TMyControl::FadeStep>(this, /*StepNow=*/true);
#pragma once

#include "platform/services/HelperAbi.h"
#include "platform/win/HostEdge.h"
#include "platform/win/WinTypes.h"

class TAnimationClock {
 public:
  explicit TAnimationClock(TAnimTimer* Timer) : FTimer(Timer) {}

  // Milliseconds between frames (the f of the easing factor e^(ln(0.01) * f / T)).
  double FrameInterval() const { return FTimer->Slots->FrameInterval(FTimer); }

  // Registers Code(Object) to run once per frame. Answers 1 when added (after running it
  // once at once when StepNow), 2 when the pair was registered already: then nothing runs.
  int AddCallback(TAnimCallback Code, void* Object, bool StepNow);
  void RemoveCallback(TAnimCallback Code, void* Object) { FTimer->Slots->RemoveCallback(FTimer, Code, Object); }
  // Every callback registered for Object; call it before Object goes.
  void RemoveObject(void* Object) { FTimer->Slots->RemoveObject(FTimer, Object); }

  // A member function as callback: the pair (Method, Object) identifies it.
  template <auto Method, class T>
  int Add(T* Object, bool StepNow) {
    return AddCallback(&Trampoline<Method, T>, Object, StepNow);
  }
  template <auto Method, class T>
  void Remove(T* Object) {
    RemoveCallback(&Trampoline<Method, T>, Object);
  }
  template <auto Method, class T>
  static constexpr TAnimCallback CallbackOf() {
    return &Trampoline<Method, T>;
  }

  void Wake();
  // The library's "Smoothing factor" setting (128 by default).
  void SetSmoothing(int Factor) { FTimer->Slots->SetSmoothing(FTimer, Factor); }
  int Smoothing() const { return FTimer->Slots->Smoothing(FTimer); }

  // Runs a frame when one is due; answers the milliseconds until the next one, or -1 when
  // nothing is registered. The clock pumps itself on the thread that first asked for it:
  // a timer posts it a message per frame while callbacks are registered.
  double Pump() { return FTimer->Slots->Pump(FTimer); }

  // Tests: a fixed frame interval stops real-time frames; Step runs one frame now.
  void SetFixedInterval(double Milliseconds) { FTimer->Slots->SetFixedInterval(FTimer, Milliseconds); }
  void Step() { FTimer->Slots->Step(FTimer); }
  int CallbackCount() const { return FTimer->Slots->CallbackCount(FTimer); }

 private:
  template <auto Method, class T>
  static void Trampoline(void* Object) {
    // Called from the helper module's frame loop: a failing frame is dropped there.
    win::DropOnThrow([&] { (static_cast<T*>(Object)->*Method)(); });
  }

  TAnimTimer* FTimer;
};

// The process's clock, or null without the helper module. Acquired on the first call
// that finds the module, which must come from the user-interface thread; unloading the
// module takes it away, and loading it again brings a new one.
TAnimationClock* AnimationClock();

// The message-only window the clock's frames arrive at, null without the clock. Its class is
// registered under the address of its window procedure.
win::HWND AnimationClockWindow();
