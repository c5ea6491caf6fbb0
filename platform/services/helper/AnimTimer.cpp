// Callbacks may add and remove callbacks (their own included) and destroy objects whose
// callbacks come later in the same frame, so a frame walks a snapshot of serials and runs
// only those still registered when their turn comes.
#include "platform/services/helper/AnimTimer.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "platform/services/helper/HelperEdge.h"

namespace {

// Runs registered animation callbacks about 60 times a second, or by hand at a fixed interval.
// Calls through the slot table reach the implementation object behind the handle. Pump runs Step
// once the next frame is due and answers the milliseconds left to wait; a fixed interval above
// zero turns Pump off, so frames then come from calling Step.
constexpr double kRealTimeInterval = 1000.0 / 60.0;
constexpr double kEarlyTolerance = 2.0;

TAnimTimerImpl* Impl(TAnimTimer* t) { return TAnimTimerImpl::From(t); }

const TAnimTimerSlots kSlots = {
    .FrameInterval = [](TAnimTimer* t) { return Impl(t)->FrameInterval(); },
    .AddCallback = [](TAnimTimer* t, TAnimCallback c, void* o,
                      int now) { return CatchAtHelperEdge(0, [&] { return Impl(t)->AddCallback(c, o, now != 0); }); },
    .RemoveCallback = [](TAnimTimer* t, TAnimCallback c, void* o) { Impl(t)->RemoveCallback(c, o); },
    .RemoveObject = [](TAnimTimer* t, void* o) { Impl(t)->RemoveObject(o); },
    .Wake = [](TAnimTimer* t) { Impl(t)->Wake(); },
    .SetSmoothing = [](TAnimTimer* t, int f) { Impl(t)->SetSmoothing(f); },
    .Smoothing = [](TAnimTimer* t) { return Impl(t)->Smoothing(); },
    .Pump = [](TAnimTimer* t) { return Impl(t)->Pump(); },
    .SetFixedInterval = [](TAnimTimer* t, double ms) { Impl(t)->SetFixedInterval(ms); },
    .Step = [](TAnimTimer* t) { Impl(t)->Step(); },
    .CallbackCount = [](TAnimTimer* t) { return Impl(t)->CallbackCount(); },
};

}  // namespace

TAnimTimerImpl::TAnimTimerImpl() : FAbi{&kSlots} {}

TAnimTimerImpl* TAnimTimerImpl::From(TAnimTimer* Timer) {
  // The cast treats the handle's address as the whole object's, which holds while FAbi sits at
  // offset 0.
  static_assert(offsetof(TAnimTimerImpl, FAbi) == 0);
  return reinterpret_cast<TAnimTimerImpl*>(Timer);
}

double TAnimTimerImpl::NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double TAnimTimerImpl::FrameInterval() const { return FFixedInterval > 0 ? FFixedInterval : kRealTimeInterval; }

// Answers 0 for a null callback, 2 for a pair already registered (StepNow is then ignored) and 1
// when added.
int TAnimTimerImpl::AddCallback(TAnimCallback Code, void* Object, bool StepNow) {
  if (!Code) return 0;
  for (const TEntry& e : FEntries)
    if (e.Code == Code && e.Object == Object) return 2;
  // An empty list leaves FNextFrame stale, so the first callback starts the schedule afresh.
  if (FEntries.empty()) FNextFrame = NowMs() + FrameInterval();
  uint64_t serial = FNextSerial++;
  FEntries.push_back({Code, Object, serial});
  if (StepNow) Run(serial);
  return 1;
}

void TAnimTimerImpl::RemoveCallback(TAnimCallback Code, void* Object) {
  std::erase_if(FEntries, [&](const TEntry& e) { return e.Code == Code && e.Object == Object; });
}

void TAnimTimerImpl::RemoveObject(void* Object) {
  std::erase_if(FEntries, [&](const TEntry& e) { return e.Object == Object; });
}

void TAnimTimerImpl::Wake() { FNextFrame = NowMs(); }

// A callback removed and added again gets a new serial, so an older snapshot no longer finds it.
bool TAnimTimerImpl::Run(uint64_t Serial) {
  auto it = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Serial == Serial; });
  if (it == FEntries.end()) return false;
  // Copied out first, because the call may erase or reallocate the entry.
  TAnimCallback code = it->Code;
  void* object = it->Object;
  code(object);  // may change FEntries
  return true;
}

void TAnimTimerImpl::Step() {
  std::vector<uint64_t> serials;
  serials.reserve(FEntries.size());
  for (const TEntry& e : FEntries) serials.push_back(e.Serial);
  for (uint64_t s : serials) Run(s);
}

// Answers -1 when there is nothing to wait for. With a frame due at 100, a call at 98 runs it and
// plans 116.7; a call at 200 plans 208.3.
double TAnimTimerImpl::Pump() {
  if (FEntries.empty() || FFixedInterval > 0) return -1;
  double now = NowMs();
  // Timers tick in whole milliseconds: a frame a little early is on time.
  if (now + kEarlyTolerance >= FNextFrame) {
    // A late frame does not bunch the next ones together.
    FNextFrame = std::max(FNextFrame + kRealTimeInterval, now + kRealTimeInterval / 2);
    Step();
    if (FEntries.empty()) return -1;
    // The callbacks took time, so the wait is measured from after them.
    now = NowMs();
  }
  return std::max(0.0, FNextFrame - now);
}

// Zero or less returns to real-time frames.
void TAnimTimerImpl::SetFixedInterval(double Milliseconds) {
  FFixedInterval = Milliseconds > 0 ? Milliseconds : 0;
  FNextFrame = NowMs() + FrameInterval();
}
