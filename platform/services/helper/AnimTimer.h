// The helper module's animation clock: one per process, a list of per-frame callbacks run
// in registration order, either in real time (pumped by the user-interface thread) or by
// hand with a fixed frame interval.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/services/HelperAbi.h"

class TAnimTimerImpl {
 public:
  TAnimTimerImpl();
  TAnimTimer* Abi() { return &FAbi; }
  static TAnimTimerImpl* From(TAnimTimer* Timer);

  double FrameInterval() const;
  int AddCallback(TAnimCallback Code, void* Object, bool StepNow);
  void RemoveCallback(TAnimCallback Code, void* Object);
  void RemoveObject(void* Object);
  void Wake();
  void SetSmoothing(int Factor) { FSmoothing = Factor; }
  int Smoothing() const { return FSmoothing; }
  double Pump();
  void SetFixedInterval(double Milliseconds);
  void Step();
  int CallbackCount() const { return static_cast<int>(FEntries.size()); }

 private:
  struct TEntry {
    TAnimCallback Code;
    void* Object;
    uint64_t Serial;  // tells a callback removed and added again during a frame from the old one
  };

  static double NowMs();
  bool Run(uint64_t Serial);

  TAnimTimer FAbi;  // first member: the ABI pointer is the object's address
  std::vector<TEntry> FEntries;
  uint64_t FNextSerial = 1;
  double FFixedInterval = 0;  // > 0: stepped by hand
  double FNextFrame = 0;      // monotonic milliseconds of the next real-time frame
  int FSmoothing = 128;
};
