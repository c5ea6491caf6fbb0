// Temporary: the stand-in panel and form of the editor.
#include "controls/QuickControlStandIn.h"

#include "graphics/DIBColors.h"
#include "graphics/DIBPrimitives.h"

namespace standin {

// The panel is set up as an opaque paint root that takes child controls. qfComposited makes it the
// control whose paint list its quick children are drawn from, and qfNoFlicker has it painted
// through an off-screen surface.
TWPControlForm::TWPControlForm(TComponent* AOwner) : TExtraQuickCustomControl(AOwner) {
  SetControlStyle(ControlStyle() | csAcceptsControls | csOpaque);
  SetParentShowHint(false);
  SetShowHint(true);
  SetQuickFlags(QuickFlags() | qfComposited | qfNoFlicker);
}

void TWPControlForm::Paint() {
  TDIB* dib = Canvas()->DIB();
  // Without a surface, or with a fill alpha of 0 or less, nothing is filled and the surface keeps
  // what it holds.
  if (dib != nullptr && FillAlpha() >= 1)
    FillRectAlpha(*dib, dib->ClipRect(), ColorToPixel(ColorToRGB(Color())), FillAlpha());
}

void TWPControlForm::WndProc(TMessage& Message) {
  if (Message.Msg == CM_MOUSEWHEEL && !FRoutingWheel) {
    // While a window holds the mouse capture the wheel is answered as handled and dropped, so a
    // drag is not disturbed by scrolling.
    if (win::GetCapture() != nullptr) {
      Message.Result = 1;
      return;
    }
    TControl* target = ControlAtPos(ScreenToClient(win::PointFromLParam(Message.LParam)), false);
    if (target != nullptr && target != this) {
      // If the target's handling leads back to this panel, the flag sends the message to the
      // inherited handler instead of routing it again without end.
      FRoutingWheel = true;
      Message.Result = target->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
      FRoutingWheel = false;
      if (Message.Result != 0) return;
    }
  }
  TExtraQuickCustomControl::WndProc(Message);
}

TPluginSupportForm::TPluginSupportForm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(TFormBorderStyle::bsNone);
  SetScaled(false);
  SetScreenSnap(false);
  SetPixelsPerInch(96);
}

void ParentToWindow(TWinControl* Control, win::HWND Window) {
  // With a null window the control is hidden before it loses its parent, and it stays hidden.
  if (Window == nullptr) Control->Hide();
  Control->SetParent(nullptr);
  Control->SetParentWindow(Window);
  if (Window != nullptr) Control->Show();
}

void ReparentTo(TWinControl* Control, win::HWND Window, TWinControl* Parent) {
  Control->SetParent(Parent);
  if (Parent == nullptr) Control->SetParentWindow(Window);
}

}  // namespace standin
