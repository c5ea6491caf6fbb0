// Temporary: the stand-in panel, form and painting of the control framework.
#include "controls/QuickControlStandIn.h"

#include "graphics/DIBColors.h"
#include "graphics/DIBPrimitives.h"

namespace standin {

void PaintControlTree(TWinControl& Root, TDIB& Dib) {
  if (auto* panel = dynamic_cast<TWPControlForm*>(&Root)) {
    panel->SetDIB(&Dib);
    panel->Paint();
    panel->SetDIB(nullptr);
  }
  for (TControl* c : Root.GraphicChildren()) {
    auto* q = dynamic_cast<TQuickGraphicControl*>(c);
    if (q == nullptr || !q->Visible()) continue;
    Dib.MoveOrigin(q->Left(), q->Top());
    TRect saved = Dib.ClipRect();
    if (Dib.IntersectClipRect(TRect{0, 0, q->Width(), q->Height()})) {
      q->SetDIB(&Dib);
      q->DoPaint();
      q->SetDIB(nullptr);
    }
    Dib.SetClipRect(saved);
    Dib.MoveOrigin(-q->Left(), -q->Top());
  }
}

TWPControlForm::TWPControlForm(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle(ControlStyle() | csAcceptsControls | csOpaque);
}

void TWPControlForm::Paint() {
  if (FDIB != nullptr) FillRectAlpha(*FDIB, FDIB->ClipRect(), ColorToPixel(ColorToRGB(Color())), 256);
}

void TWPControlForm::PaintWindow(win::HDC DC) {
  if (Width() <= 0 || Height() <= 0) return;
  TDIB* dib = AcquireScratch(Width(), Height(), false);
  dib->SetClipRect(TRect{0, 0, Width(), Height()});
  PaintControlTree(*this, *dib);
  dib->CopyToDC(DC, 0, 0, TRect{0, 0, Width(), Height()});
  ReleaseScratch(dib);
}

void TWPControlForm::WndProc(TMessage& Message) {
  if (Message.Msg == CM_MOUSEWHEEL && !FRoutingWheel) {
    if (win::GetCapture() != nullptr) {
      Message.Result = 1;
      return;
    }
    TControl* target = ControlAtPos(ScreenToClient(win::PointFromLParam(Message.LParam)), false);
    if (target != nullptr && target != this) {
      FRoutingWheel = true;
      Message.Result = target->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
      FRoutingWheel = false;
      if (Message.Result != 0) return;
    }
  }
  TCustomControl::WndProc(Message);
}

TPluginSupportForm::TPluginSupportForm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(TFormBorderStyle::bsNone);
  SetScaled(false);
  SetScreenSnap(false);
  SetPixelsPerInch(96);
}

void ParentToWindow(TWinControl* Control, win::HWND Window) {
  if (Window == nullptr) Control->Hide();
  Control->SetParent(nullptr);
  Control->SetParentWindow(Window);
  if (Window != nullptr) Control->Show();
}

void ReparentTo(TWinControl* Control, win::HWND Window, TWinControl* Parent) {
  Control->SetParent(Parent);
  if (Parent == nullptr) Control->SetParentWindow(Window);
}

void ApplyDisplayMetrics(TWinControl* Control) {
  const TDispMetrics& metrics = MainDispMetrics();
  for (TControl* c : Control->GraphicChildren())
    if (auto* q = dynamic_cast<TQuickGraphicControl*>(c)) q->SetDispMetrics(&metrics);
  for (TWinControl* w : Control->WindowedChildren()) ApplyDisplayMetrics(w);
  if (metrics.PPI() != 96 && Control->Parent() == nullptr) Control->ScaleBy(metrics.PPI(), 96);
}

}  // namespace standin
