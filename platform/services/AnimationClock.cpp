// Keeps the one reference to the helper module's clock and pumps it from the idle
// handlers of the user-interface thread, so frames run where the controls live.
#include "platform/services/AnimationClock.h"

#include <optional>

#include "platform/services/HelperModule.h"
#include "platform/win/IdleHandlers.h"

namespace {

struct TClockState {
  std::optional<TAnimationClock> Clock;
  bool Acquired = false;
  int IdleId = 0;
};

TClockState& State() {
  static TClockState* s = new TClockState;  // outlives static destructors that remove callbacks
  return *s;
}

void Forget() {
  TClockState& s = State();
  if (s.IdleId) win::RemoveIdleHandler(s.IdleId);
  s = TClockState{};
}

}  // namespace

TAnimationClock* AnimationClock() {
  TClockState& s = State();
  if (!s.Acquired) {
    s.Acquired = true;
    static const bool hooked = (AddHelperUnloadHook(Forget), true);
    (void)hooked;
    const THelperModule* module = HelperModule();
    TAnimTimer* timer = module ? module->AcquireSharedAnimTimer() : nullptr;
    if (timer) {
      s.Clock.emplace(timer);
      s.IdleId = win::AddIdleHandler([] {
        if (State().Clock) State().Clock->Pump();
      });
    }
  }
  return s.Clock ? &*s.Clock : nullptr;
}
