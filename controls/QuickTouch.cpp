// Touch hooks. Without a digitizer no window is registered, so touch arrives as the mouse.
#include "controls/QuickTouch.h"

#include "controls/QuickControls.h"
#include "touch/TouchTools.h"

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
  if (Wanted && Control->HandleAllocated() && TouchSupport().Available && TouchSupport().Mode != 0)
    win::RegisterTouchWindow(Control->Handle(), 0);
}
