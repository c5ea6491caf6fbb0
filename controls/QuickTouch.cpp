// Touch hooks. Without a digitizer no window takes touch input, so touches arrive as the
// mouse; touch hit testing works either way.
#include "controls/QuickTouch.h"

#include "controls/QuickControls.h"
#include "touch/TouchTools.h"

namespace {

// The best proximity of the control's own box and of its children's that take touches.
win::LRESULT TouchProximity(TWinControl* Control, const win::TOUCH_HIT_TESTING_INPUT& Input) {
  bool found = false;
  win::TOUCH_HIT_TESTING_PROXIMITY_EVALUATION best{};
  auto consider = [&](TControl* C) {
    if (!IsTouchProximityTarget(C)) return;
    const TPoint origin = C->ClientToScreen(TPoint{0, 0});
    const TRect box = Bounds(origin.X, origin.Y, C->Width(), C->Height());
    win::TOUCH_HIT_TESTING_PROXIMITY_EVALUATION e{};
    if (!win::EvaluateProximityToRect(&box, &Input, &e) || (found && e.score >= best.score)) return;
    best = e;
    found = true;
  };
  consider(Control);
  for (TControl* c : Control->GraphicChildren()) consider(c);
  for (TWinControl* c : Control->WindowedChildren()) consider(c);
  return found ? win::PackTouchHitTestingProximityEvaluation(&Input, &best) : win::TOUCH_HIT_TESTING_DEFAULT;
}

}  // namespace

bool HandleTouchMessage(TControl* Control, TMessage& Message, const std::function<void()>& DoTouch) {
  if (Message.Msg == CM_TOUCH) {
    if (Message.WParam == TouchQuery) {
      Message.Result = IsTouchProximityTarget(Control) ? 1 : 0;
    } else {
      DoTouch();
      Message.Result = 1;
    }
    return true;
  }
  if (Message.Msg == win::WM_TOUCHHITTESTING) {
    auto* w = dynamic_cast<TWinControl*>(Control);
    const auto* input = reinterpret_cast<const win::TOUCH_HIT_TESTING_INPUT*>(Message.LParam);
    if (!w || !input) return false;
    Message.Result = TouchProximity(w, *input);
    return true;
  }
  if (Message.Msg == win::WM_GESTURENOTIFY) {
    auto* w = dynamic_cast<TWinControl*>(Control);
    if (w && w->HandleAllocated() && WantsGestures(w)) {
      const win::GESTURECONFIG all{0, win::GC_ALLGESTURES, 0};
      win::SetGestureConfig(w->Handle(), 0, 1, &all, sizeof all);
    }
    Message.Result = 0;
    return true;
  }
  if (Message.Msg == win::WM_TOUCH)
    if (auto* w = dynamic_cast<TWinControl*>(Control)) {
      const TLifeToken life = w->LifeToken();
      TouchEngine()->ProcessTouchMessage(w, Message);
      // A control freed by its touches is left alone; the engine closed the handle.
      if (!life.Alive()) return true;
    }
  return false;
}

void RegisterForTouch(TWinControl* Control, bool Wanted) {
  if (!Wanted || !Control->HandleAllocated() || !TouchSupport().Available) return;
  win::RegisterTouchHitTestingWindow(Control->Handle(), win::TOUCH_HIT_TESTING_CLIENT);
  if (TouchSupport().Mode != 0) win::RegisterTouchWindow(Control->Handle(), 0);
}
