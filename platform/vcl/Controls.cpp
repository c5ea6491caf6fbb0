// Windowless controls borrow their parent's window: the parent forwards mouse messages to
// the child under the mouse (or to the one holding the mouse) and paints its children after
// itself. Before any callback that may free a control (events, menus) the code takes the
// control's life token and checks it afterwards before touching the control again.
#include "platform/vcl/Controls.h"

#include <algorithm>
#include <unordered_map>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/win/HostEdge.h"
#include "platform/win/PlatformError.h"
#include "platform/win/Touch.h"

namespace {

// Turns window messages and property changes into virtual calls and events on a tree of controls.
// Messages enter at WindowProcedure, which finds the control in gWindowControls and calls its
// WndProc; what TWinControl neither settles nor hands to a windowless child goes on to TControl. A
// setter such as SetColor stores the value, then sends a CM_ message through Perform so that
// derived classes can react; parents pass colour and font changes down the same way. Capture and
// hover are shared through gCaptureControl and gMouseControl. A window's size change runs through
// anchors, then alignment, then Resize.
const int gInstanceTag = 0;
TWeakRef<TControl> gCaptureControl;
TWeakRef<TControl> gMouseControl;
// The control behind each of our windows, by handle (handles are never reused): an entry
// goes when the window does or when its control is freed, whichever comes first.
std::unordered_map<win::HWND, TWinControl*> gWindowControls;

// Scales a by m / d in 64 bits, so the product cannot overflow, and rounds halves away from zero:
// 5 * 3 / 2 gives (15 + 1) / 2 = 8, and -5 gives -8. A zero divisor returns a unchanged; the
// rounding expects a positive d.
int MulDiv(int a, int m, int d) {
  if (d == 0) return a;
  int64_t p = static_cast<int64_t>(a) * m;
  int64_t q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
  return static_cast<int>(q);
}

// The moves and button presses a control receives in its client coordinates.
constexpr bool IsClientMouseMessage(win::UINT Msg) { return Msg >= win::WM_MOUSEMOVE && Msg <= win::WM_MBUTTONDBLCLK; }

}  // namespace

// Only the address matters, not the value behind it: it is one distinct, non-null handle for the
// life of the process, and the window classes are registered and looked up under it.
win::HINSTANCE PlatformInstance() { return &gInstanceTag; }

TShiftState MouseShiftState(win::WPARAM Keys) {
  TShiftState s = 0;
  if (Keys & win::MK_SHIFT) s |= ssShift;
  if (Keys & win::MK_CONTROL) s |= ssCtrl;
  if (Keys & win::MK_LBUTTON) s |= ssLeft;
  if (Keys & win::MK_RBUTTON) s |= ssRight;
  if (Keys & win::MK_MBUTTON) s |= ssMiddle;
  // The key flags of a mouse message carry no Alt, so it is read from the keyboard state; a
  // negative result means the high bit is set and the key is down.
  if (win::GetKeyState(win::VK_MENU) < 0) s |= ssAlt;
  return s;
}

TShiftState KeyboardShiftState() {
  TShiftState s = 0;
  if (win::GetKeyState(win::VK_SHIFT) < 0) s |= ssShift;
  if (win::GetKeyState(win::VK_CONTROL) < 0) s |= ssCtrl;
  if (win::GetKeyState(win::VK_MENU) < 0) s |= ssAlt;
  if (win::GetKeyState(win::VK_LBUTTON) < 0) s |= ssLeft;
  if (win::GetKeyState(win::VK_RBUTTON) < 0) s |= ssRight;
  if (win::GetKeyState(win::VK_MBUTTON) < 0) s |= ssMiddle;
  return s;
}

win::HCURSOR CursorShape(TCursor Cursor) {
  switch (Cursor) {
    case crCross: return win::IDC_CROSS;
    case crIBeam: return win::IDC_IBEAM;
    case crSizeNESW: return win::IDC_SIZENESW;
    case crSizeNS: return win::IDC_SIZENS;
    case crSizeNWSE: return win::IDC_SIZENWSE;
    case crSizeWE: return win::IDC_SIZEWE;
    case crHourGlass: return win::IDC_WAIT;
    case crNo: return win::IDC_NO;
    case crHandPoint: return win::IDC_HAND;
    case crSizeAll: return win::IDC_SIZEALL;
    case crNone: return 0;
    default: return win::IDC_ARROW;
  }
}

TControl* GetCaptureControl() {
  return gCaptureControl.Get();
}

// Gives the mouse to Control, or releases it on null. Capture belongs to a window, so for a
// windowless control the parent's window captures and gCaptureControl remembers which child is
// meant; for a TWinControl that reference stays empty. Nothing is captured while the needed window
// does not exist.
void SetCaptureControl(TControl* Control) {
  // Cleared before the capture calls, since they can send WM_CAPTURECHANGED and its handler should
  // no longer find the old child.
  gCaptureControl = {};
  if (!Control) {
    win::ReleaseCapture();
    return;
  }
  if (auto* w = dynamic_cast<TWinControl*>(Control)) {
    if (w->HandleAllocated()) win::SetCapture(w->Handle());
    return;
  }
  TWinControl* p = Control->Parent();
  if (!p || !p->HandleAllocated()) return;
  win::SetCapture(p->Handle());
  gCaptureControl = Control;
}

// ---- TControl -------------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // A direct change to the font makes it the control's own and ends the inheritance from the
  // parent. Code that only copies the parent's font must take this handler out for the time.
  FFont.OnChange = [this](TObject*) {
    FParentFont = false;
    Perform(CM_FONTCHANGED, 0, 0);
  };
}

// Asks the parent while the options are inherited, so the answer comes from the nearest ancestor
// that has its own; a control without a parent falls back to its own field. SetTabletOptions ends
// the inheritance.
TTabletOptions TTouchManager::TabletOptions() const {
  if (FParentTabletOptions && FControl && FControl->Parent()) return FControl->Parent()->Touch().TabletOptions();
  return FTabletOptions;
}

void TTouchManager::SetTabletOptions(TTabletOptions Value) {
  FTabletOptions = Value;
  FParentTabletOptions = false;
}

void TControl::DoGetGestureOptions(TInteractiveGestures& Gestures, TInteractiveGestureOptions& Options) {
  Gestures = FTouch.InteractiveGestures();
  Options = FTouch.InteractiveGestureOptions();
}

TControl::~TControl() {
  MarkDestroying();
  if (gCaptureControl.Refers(this)) SetCaptureControl(nullptr);
  // RemoveControl sets FParent to null, so nothing is removed twice when a derived destructor has
  // already left the parent.
  if (FParent) FParent->RemoveControl(this);
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

// Leaves the old parent before entering the new one: InsertControl only overwrites FParent, and
// the control would stay listed in both. Setting the current parent does nothing; null just
// detaches.
void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

void TControl::StoreBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = std::max(0, AWidth);
  FHeight = std::max(0, AHeight);
}

bool TControl::CanResize(int& NewWidth, int& NewHeight) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, NewWidth, NewHeight, resize);
  return resize;
}

// OnCanResize may change the wanted size through its references or refuse it; on refusal the old
// size stays, but a new position still counts. The parent's area is invalidated twice, at the old
// rectangle before StoreBounds and at the new one after it; otherwise the old picture would stay
// behind on the parent.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if ((AWidth != FWidth || AHeight != FHeight) && !CanResize(AWidth, AHeight)) {
    AWidth = FWidth;
    AHeight = FHeight;
  }
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  InvalidateControl(FVisible, false);
  StoreBounds(ALeft, ATop, AWidth, AHeight);
  Invalidate();
  Perform(win::WM_WINDOWPOSCHANGED, 0, 0);
  BoundsChanged();
  if (FParent && FAlign != TAlign::alNone) FParent->Realign();
  if (!(ComponentState() & csLoading)) Resize();
}

// The difference between outer and client width is the frame, and it is kept: with a width of 200,
// a client width of 184 and Value 300 the control becomes 316 wide.
void TControl::SetClientWidth(int Value) { SetWidth(FWidth - GetClientRect().Width() + Value); }
void TControl::SetClientHeight(int Value) { SetHeight(FHeight - GetClientRect().Height() + Value); }

TRect TControl::GetClientRect() { return Bounds(0, 0, FWidth, FHeight); }

TPoint TControl::ClientOrigin() {
  if (!FParent) return TPoint{FLeft, FTop};
  TPoint p = FParent->ClientOrigin();
  return TPoint{p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ClientToScreen(TPoint P) {
  TPoint o = ClientOrigin();
  return TPoint{P.X + o.X, P.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint P) {
  TPoint o = ClientOrigin();
  return TPoint{P.X - o.X, P.Y - o.Y};
}

TPoint TControl::ClientToParent(TPoint P, TWinControl* AParent) {
  if (!AParent) AParent = FParent;
  TPoint s = ClientToScreen(P);
  return AParent ? AParent->ScreenToClient(s) : s;
}

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  if (FParent) FParent->Realign();
}

void TControl::SetAnchors(TAnchors Value) { FAnchors = Value; }

void TControl::SetAlignWithMargins(bool Value) {
  if (Value == FAlignWithMargins) return;
  FAlignWithMargins = Value;
  if (FParent) FParent->Realign();
}

// VisibleChanging runs while FVisible still holds the old value. Handlers of CM_VISIBLECHANGED may
// free the control, hence the token before the parent aligns again. That realignment is needed
// because AlignControls gives hidden controls no space.
void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  VisibleChanging();
  FVisible = Value;
  TLifeToken life = LifeToken();
  Perform(CM_VISIBLECHANGED, Value ? 1 : 0, 0);
  if (life && FParent && FAlign != TAlign::alNone) FParent->Realign();
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

bool TControl::IsShowing() { return FVisible && FParent && FParent->IsShowing(); }

void TControl::SetColor(TColor Value) {
  // Setting the inherited colour explicitly still counts as a change, since it ends FParentColor;
  // only an own colour set again to the same value returns early.
  if (Value == FColor && !FParentColor) return;
  FColor = Value;
  FParentColor = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool Value) {
  if (Value == FParentColor) return;
  FParentColor = Value;
  if (Value && FParent) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::SetParentFont(bool Value) {
  if (Value == FParentFont) return;
  FParentFont = Value;
  if (Value && FParent) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  FParentShowHint = false;
}

void TControl::SetParentShowHint(bool Value) {
  FParentShowHint = Value;
  if (Value && FParent) FShowHint = FParent->ShowHint();
}

void TControl::SetCursor(TCursor Value) {
  if (Value == FCursor) return;
  FCursor = Value;
  Perform(CM_CURSORCHANGED, 0, 0);
}

void TControl::SetCaption(const std::string& Value) {
  if (Value == FText) return;
  FText = Value;
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

TRect TControl::GetRect_Opacity() {
  if ((FControlStyle & csOpaque) && FPaintAlpha >= 256) return Bounds(0, 0, FWidth, FHeight);
  return TRect{};
}

TRect TControl::GetRect_Outside() { return Bounds(0, 0, FWidth, FHeight); }

win::HRGN TControl::GetRgn_BaseClip() { return win::CreateRectRgnIndirect(GetRect_Outside()); }

// Sends a message straight to WndProc, without the system's queue, and returns what the handlers
// left in Result, 0 when none set it. When it returns, event handlers may have run and freed the
// control.
win::LRESULT TControl::Perform(win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  WndProc(m);
  return m.Result;
}

void TControl::DefaultHandler(TMessage& Message) { (void)Message; }

void TControl::MouseMessage(TMessage& Message) {
  TLifeToken life = LifeToken();
  TPoint p = win::PointFromLParam(Message.LParam);
  TShiftState shift = MouseShiftState(Message.WParam);
  switch (Message.Msg) {
    case win::WM_MOUSEMOVE:
      MouseMove(shift, p.X, p.Y);
      break;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
      // Capture comes first, so that the release reaches this control even when the mouse has left
      // it by then. csClicked remembers that a click has begun, csLButtonDown that the button is
      // held.
      if (FControlStyle & csCaptureMouse) SetMouseCapture(true);
      if (FControlStyle & csClickEvents) FControlState |= csClicked;
      FControlState |= csLButtonDown;
      // The second press of a double click raises DblClick and then MouseDown with ssDouble. Where
      // csClicked was set above, the release still raises Click as well.
      if (Message.Msg == win::WM_LBUTTONDBLCLK) {
        if (FControlStyle & csDoubleClicks) DblClick();
        if (!life) return;
        shift |= ssDouble;
      }
      MouseDown(TMouseButton::mbLeft, shift, p.X, p.Y);
      break;
    case win::WM_LBUTTONUP: {
      FControlState &= ~csLButtonDown;
      // The mouse is given back and csClicked cleared before Click, so a handler that opens a
      // dialog or frees the control leaves no capture or pending click behind. Click comes before
      // MouseUp, and only when the button is released inside the client area.
      if (FControlStyle & csCaptureMouse) SetMouseCapture(false);
      if (FControlState & csClicked) {
        FControlState &= ~csClicked;
        if (GetClientRect().Contains(p)) Click();
        if (!life) return;
      }
      MouseUp(TMouseButton::mbLeft, shift, p.X, p.Y);
      break;
    }
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONDBLCLK:
    case win::WM_MBUTTONDOWN:
    case win::WM_MBUTTONDBLCLK: {
      // The right-button messages are numbered below the middle-button ones, so one comparison
      // tells them apart.
      TMouseButton button = Message.Msg <= win::WM_RBUTTONDBLCLK ? TMouseButton::mbRight : TMouseButton::mbMiddle;
      bool dbl = Message.Msg == win::WM_RBUTTONDBLCLK || Message.Msg == win::WM_MBUTTONDBLCLK;
      MouseDown(button, dbl ? shift | ssDouble : shift, p.X, p.Y);
      break;
    }
    case win::WM_RBUTTONUP:
    case win::WM_MBUTTONUP:
      MouseUp(Message.Msg == win::WM_RBUTTONUP ? TMouseButton::mbRight : TMouseButton::mbMiddle, shift, p.X, p.Y);
      break;
    default:
      break;
  }
}

void TControl::WndProc(TMessage& Message) {
  if (IsClientMouseMessage(Message.Msg)) {
    TLifeToken life = LifeToken();
    MouseMessage(Message);
    // Default handling follows the events, and only if they have not freed the control.
    if (life) DefaultHandler(Message);
    return;
  }
  switch (Message.Msg) {
    case CM_HITTEST:
      Message.Result = win::HTCLIENT;
      return;
    case CM_MOUSEENTER:
      CallEvent(OnMouseEnter, this);
      return;
    case CM_MOUSELEAVE:
      CallEvent(OnMouseLeave, this);
      return;
    case CM_VISIBLECHANGED:
      // IsVisible is passed as true because the place must be repainted on hiding too, when
      // FVisible is already false. The background is erased unless the control is visible and
      // opaque.
      InvalidateControl(true, FVisible && (FControlStyle & csOpaque));
      return;
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
      Invalidate();
      return;
    case CM_PARENTCOLORCHANGED:
      if (FParentColor && FParent) {
        FColor = FParent->Color();
        Perform(CM_COLORCHANGED, 0, 0);
      }
      return;
    case CM_PARENTFONTCHANGED:
      if (FParentFont && FParent) {
        // With the handler in place Assign would clear FParentFont and cut the inheritance at the
        // first update. The CM_FONTCHANGED that the handler would have sent is sent by hand below.
        auto keep = FFont.OnChange;
        FFont.OnChange = nullptr;
        FFont.Assign(FParent->Font());
        FFont.OnChange = keep;
        Perform(CM_FONTCHANGED, 0, 0);
      }
      return;
    case CM_PARENTSHOWHINTCHANGED:
      if (FParentShowHint && FParent) FShowHint = FParent->ShowHint();
      return;
    case CM_CURSORCHANGED:
      // The shape changes at once only while the mouse is over this control and no window holds
      // it; otherwise a later WM_SETCURSOR picks the new cursor up.
      if (gMouseControl.Get() == this && !win::GetCapture()) win::SetCursor(CursorShape(FCursor));
      return;
    // The wheel bubbles: the control's own event comes first, then each parent in turn until one
    // returns a nonzero Result. The token guards the step to FParent, which must not be read if
    // the handler freed the control.
    case CM_MOUSEWHEEL: {
      TShiftState shift = win::LoWord(static_cast<intptr_t>(Message.WParam));
      int delta = win::HiWordSigned(static_cast<intptr_t>(Message.WParam));
      Message.Result = 0;
      TLifeToken life = LifeToken();
      if (DoMouseWheel(shift, delta, win::PointFromLParam(Message.LParam)))
        Message.Result = 1;
      else if (life && FParent)
        Message.Result = FParent->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
      return;
    }
    case win::WM_CONTEXTMENU:
      WMContextMenu(Message);
      return;
    default:
      DefaultHandler(Message);
  }
}

// Opens the control's menu unless the request was already handled. The position (-1, -1) marks a
// request without a mouse position, as from the keyboard: OnContextPopup gets it as it stands, and
// the menu then opens at the top left corner of the client area. A point outside the client area
// goes to default handling.
void TControl::WMContextMenu(TMessage& Message) {
  if (Message.Result != 0) return;
  TPoint screen = win::PointFromLParam(Message.LParam);
  bool invalid = screen.X == -1 && screen.Y == -1;
  TPoint local{-1, -1};
  if (!invalid) {
    local = ScreenToClient(screen);
    if (!GetClientRect().Contains(local)) {
      DefaultHandler(Message);
      return;
    }
  }
  bool handled = false;
  TLifeToken life = LifeToken();
  DoContextPopup(local, handled);
  if (!life) return;
  Message.Result = handled ? 1 : 0;
  if (handled) return;
  if (FPopupMenu && FPopupMenu->AutoPopup()) {
    // A windowless control may still hold the mouse; it is released first so that the menu can
    // have it.
    SendCancelMode(nullptr);
    FPopupMenu->SetPopupComponent(this);
    if (invalid) screen = ClientToScreen(TPoint{0, 0});
    FPopupMenu->Popup(screen.X, screen.Y);
    Message.Result = 1;
  }
  if (Message.Result == 0 && life) DefaultHandler(Message);
}

void TControl::SendCancelMode(TControl* Sender) {
  (void)Sender;
  if (GetCaptureControl()) SetCaptureControl(nullptr);
}

void TControl::DoContextPopup(TPoint MousePos, bool& Handled) {
  CallEvent(OnContextPopup, this, MousePos, Handled);
}

void TControl::Click() {
  CallEvent(OnClick, this);
}

void TControl::DblClick() {
  CallEvent(OnDblClick, this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!(FControlStyle & csNoStdEvents)) CallEvent(OnMouseDown, this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (!(FControlStyle & csNoStdEvents)) CallEvent(OnMouseMove, this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!(FControlStyle & csNoStdEvents)) CallEvent(OnMouseUp, this, Button, Shift, X, Y);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

// A windowless control has no window to invalidate, so its rectangle in the parent's window is
// marked instead. For an opaque control the background is not erased, which saves a flicker.
void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
  if (!IsVisible || !FParent || !FParent->HandleAllocated()) return;
  TRect r = BoundsRect();
  win::InvalidateRect(FParent->Handle(), &r, !IsOpaque);
}

void TControl::Invalidate() { InvalidateControl(FVisible, FControlStyle & csOpaque); }

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

// Paint order is list order: the last in FControls lies on top, and ControlAtPos, which searches
// from the back, finds it first. Siblings with windows are in another list and are not affected.
void TControl::SetZOrder(bool TopMost) {
  if (!FParent) return;
  auto& list = FParent->FControls;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  if (TopMost)
    list.push_back(this);
  else
    list.insert(list.begin(), this);
  Invalidate();
}

// Scales both edges and takes the size as their difference, so neighbours that touch still touch.
// At 3/2 a control at 3 with width 3 gets left edge 5 and right edge 9, so width 4, and its
// neighbour at 6 starts at 9; scaling the width alone would give 5 and an overlap.
void TControl::ChangeScale(int M, int D) {
  if (M == D) return;
  int x = MulDiv(FLeft, M, D), y = MulDiv(FTop, M, D);
  int w = MulDiv(FLeft + FWidth, M, D) - x, h = MulDiv(FTop + FHeight, M, D) - y;
  SetBounds(x, y, w, h);
  // An inherited font is left alone here: the parent's scaled font arrives through
  // CM_PARENTFONTCHANGED, and scaling it as well would count twice.
  if (!FParentFont) {
    auto keep = FFont.OnChange;
    FFont.OnChange = nullptr;
    FFont.SetHeight(MulDiv(FFont.Height(), M, D));
    FFont.OnChange = keep;
    Perform(CM_FONTCHANGED, 0, 0);
  }
}

bool TControl::MouseCapture() {
  if (GetCaptureControl() == this) return true;
  auto* w = dynamic_cast<TWinControl*>(this);
  return w && w->HandleAllocated() && win::GetCapture() == w->Handle();
}

void TControl::SetMouseCapture(bool Value) {
  if (MouseCapture() == Value) return;
  SetCaptureControl(Value ? this : nullptr);
}

// Hands the wheel to the outermost form first. Only a control that is that form itself, or has
// none, starts the bubbling of CM_MOUSEWHEEL at itself.
void TControl::MouseWheelHandler(TMessage& Message) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != static_cast<TControl*>(this))
    form->MouseWheelHandler(Message);
  else
    Message.Result = Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}

bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  bool handled = false;
  CallEvent(OnMouseWheel, this, Shift, WheelDelta, MousePos, handled);
  return handled;
}

void TControl::Changed() { Invalidate(); }

// ---- TGraphicControl ------------------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {
  auto* c = new TControlCanvas;
  c->SetControl(this);
  FCanvas.reset(c);
}

// Leaves the parent before FCanvas is destroyed with the members, so the parent can no longer ask
// this control to paint with a canvas that is gone.
TGraphicControl::~TGraphicControl() {
  MarkDestroying();
  if (FParent) FParent->RemoveControl(this);
}

void TGraphicControl::ReplaceCanvas(TControlCanvas* ACanvas) { FCanvas.reset(ACanvas); }

void TGraphicControl::WndProc(TMessage& Message) {
  // WParam carries the DC, already shifted and clipped to this control by PaintControls. The
  // canvas borrows it for the length of Paint only, since the caller restores and reuses it
  // afterwards.
  if (Message.Msg == win::WM_PAINT) {
    auto dc = reinterpret_cast<win::HDC>(Message.WParam);
    if (!dc || Destroying()) return;
    FCanvas->SetHandle(dc);
    Paint();
    FCanvas->SetHandle(nullptr);
    return;
  }
  TControl::WndProc(Message);
}

// ---- TWinControl ----------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
  FBrush.SetColor(FColor);
}

// Leaves the parent while the object still is a TWinControl: in ~TControl the dynamic_cast in
// RemoveControl would fail and the entry in FWinControls would stay behind. Each child is detached
// before it is deleted, so its own destructor finds no parent, and the loops end because
// RemoveControl shortens the lists.
TWinControl::~TWinControl() {
  MarkDestroying();
  if (FParent) FParent->RemoveControl(this);
  // A parent frees its children, as the platform does; each leaves its owner on the way.
  while (!FControls.empty()) {
    TControl* c = FControls.back();
    RemoveControl(c);
    delete c;
  }
  while (!FWinControls.empty()) {
    TControl* c = FWinControls.back();
    RemoveControl(c);
    delete c;
  }
  DestroyHandle();
  // A window that outlives its control (its destruction failed) must not reach it.
  std::erase_if(gWindowControls, [this](const auto& e) { return e.second == this; });
}

// Windowless children come first, then those with windows: with two of the former, index 2 is
// FWinControls[0]. Index must lie between 0 and ControlCount() - 1.
TControl* TWinControl::Controls(int Index) const {
  int n = static_cast<int>(FControls.size());
  return Index < n ? FControls[Index] : FWinControls[Index - n];
}

// Expects a control without a parent, which SetParent sees to. The walk up the ancestors refuses a
// cycle, in which ClientOrigin or IsShowing would recurse without end.
void TWinControl::InsertControl(TControl* AControl) {
  if (!AControl || AControl->FParent == this) return;
  for (TWinControl* a = this; a; a = a->FParent)
    if (a == AControl) throw EInvalidOperation("A control cannot be its own ancestor");
  AControl->FParent = this;
  auto* win = dynamic_cast<TWinControl*>(AControl);
  if (win)
    FWinControls.push_back(win);
  else
    FControls.push_back(AControl);
  // Inherited colour, font and hint setting are taken over before the child's window is made. The
  // window is made at once only if this control has one; otherwise CreateHandle makes it later
  // together with the other children.
  AControl->Perform(CM_PARENTCOLORCHANGED, 0, 0);
  AControl->Perform(CM_PARENTFONTCHANGED, 0, 0);
  AControl->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
  if (win && HandleAllocated() && !(ComponentState() & csDestroying)) win->CreateHandle();
  Perform(CM_CONTROLCHANGE, reinterpret_cast<win::WPARAM>(AControl), 1);
  if (!win) AControl->Invalidate();
  if (AControl->FAlign != TAlign::alNone) Realign();
}

// Undoes InsertControl without deleting the control. CM_CONTROLCHANGE goes out while the control
// is still listed, with LParam 0 for leaving against 1 for entering. Capture and hover are dropped
// too, so that no mouse message is still routed to a control that has left. A parent under
// destruction does not realign.
void TWinControl::RemoveControl(TControl* AControl) {
  if (!AControl || AControl->FParent != this) return;
  Perform(CM_CONTROLCHANGE, reinterpret_cast<win::WPARAM>(AControl), 0);
  auto* win = dynamic_cast<TWinControl*>(AControl);
  if (win) {
    // The window goes with its control's parent; it is made again when needed.
    win->DestroyHandle();
    std::erase(FWinControls, win);
  } else {
    AControl->InvalidateControl(AControl->FVisible, false);
    std::erase(FControls, AControl);
  }
  if (gCaptureControl.Refers(AControl)) SetCaptureControl(nullptr);
  if (gMouseControl.Refers(AControl)) gMouseControl = {};
  AControl->FParent = nullptr;
  if (AControl->FAlign != TAlign::alNone && !(ComponentState() & csDestroying)) Realign();
}

// A control counts as containing itself; null gives false.
bool TWinControl::ContainsControl(TControl* Control) {
  for (; Control; Control = Control->FParent)
    if (Control == this) return true;
  return false;
}

// P is in this control's client coordinates. Both lists are searched from the back, topmost first,
// and windows come before windowless children, since child windows lie above what their parent
// paints. A child counts when it is visible, holds the point and answers CM_HITTEST, asked in its
// own coordinates, with nonzero; a shaped control can thus let the mouse through.
TControl* TWinControl::ControlAtPos(TPoint P, bool AllowDisabled, bool AllowWinControls) {
  auto hits = [&](TControl* c) {
    if (!c->FVisible || (!c->FEnabled && !AllowDisabled)) return false;
    if (!c->BoundsRect().Contains(P)) return false;
    return c->Perform(CM_HITTEST, 0, win::MakeLParam(P.X - c->FLeft, P.Y - c->FTop)) != 0;
  };
  if (AllowWinControls)
    for (auto it = FWinControls.rbegin(); it != FWinControls.rend(); ++it)
      if (hits(*it)) return *it;
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it)
    if (hits(*it)) return *it;
  return nullptr;
}

void TWinControl::SetParentWindow(win::HWND Value) {
  if (Value == FParentWindow) return;
  // With a parent control the value is only kept, because CreateParams prefers the window of
  // FParent.
  if (FParent) {
    FParentWindow = Value;
    return;
  }
  FParentWindow = Value;
  if (HandleAllocated()) {
    if (Value) {
      // The style is changed before the call to SetParent, since the system does not exchange
      // WS_POPUP for WS_CHILD itself.
      win::SetWindowLongPtr(FHandle, win::GWL_STYLE,
                            (win::GetWindowLongPtr(FHandle, win::GWL_STYLE) | win::WS_CHILD) & ~win::WS_POPUP);
      win::SetParent(FHandle, Value);
      win::SetWindowPos(FHandle, nullptr, FLeft, FTop, FWidth, FHeight, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    } else {
      DestroyHandle();
    }
  }
  if (Value && FVisible && !FHandle)
    CreateHandle();
  else
    UpdateShowing();
}

// Every ancestor must be visible, and the topmost one asks the system, either about the window it
// was placed in or about its own.
bool TWinControl::IsShowing() {
  if (!FVisible) return false;
  if (FParent) return FParent->IsShowing();
  if (FParentWindow) return win::IsWindowVisible(FParentWindow);
  return HandleAllocated() && win::IsWindowVisible(FHandle);
}

win::HWND TWinControl::Handle() {
  if (!FHandle) CreateHandle();
  return FHandle;
}

void TWinControl::CreateParams(TCreateParams& Params) {
  Params.Caption = FText;
  Params.Style = win::WS_CHILD | win::WS_CLIPSIBLINGS;
  if (FControlStyle & csAcceptsControls) Params.Style |= win::WS_CLIPCHILDREN;
  if (!FEnabled) Params.Style |= win::WS_DISABLED;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  Params.WndParent = FParent ? FParent->Handle() : FParentWindow;
  Params.WindowClassStyle = win::CS_VREDRAW | win::CS_HREDRAW | ((FControlStyle & csDoubleClicks) ? win::CS_DBLCLKS : 0);
  Params.ClassCursor = win::IDC_ARROW;
  Params.WinClassName = "TWinControl";
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  win::CreateWindowEx(Params.ExStyle, Params.WinClassName, Params.Caption, Params.Style, Params.X, Params.Y,
                      Params.Width, Params.Height, Params.WndParent, PlatformInstance(), this);
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  if ((params.Style & win::WS_CHILD) && !params.WndParent)
    throw EInvalidOperation(std::string("Control '").append(Name()).append("' has no parent window"));
  // One window class per distinct class style and cursor: the system keeps them per class.
  params.WinClassName.append(".").append(std::to_string(params.WindowClassStyle));
  params.WinClassName.append(".").append(std::to_string(params.ClassCursor));
  win::WNDCLASS cls;
  if (!win::GetClassInfo(PlatformInstance(), params.WinClassName, cls)) {
    cls.lpszClassName = params.WinClassName;
    cls.hInstance = PlatformInstance();
    cls.lpfnWndProc = &TWinControl::WindowProcedure;
    cls.style = params.WindowClassStyle;
    cls.hCursor = params.ClassCursor;
    win::RegisterClass(cls);
  }
  FControlState |= csCreating;
  // CreateWindowEx sends WM_NCCREATE before it returns, and WindowProcedure stores the handle in
  // FHandle at that moment. That is why no result is taken here and FHandle is tested afterwards.
  CreateWindowHandle(params);
  FControlState &= ~csCreating;
  if (!FHandle) throw EOutOfResources(std::string("Window of '").append(Name()).append("' cannot be made"));
}

// The control's own window comes first because the children's windows need it as their parent, and
// showing comes last so that it appears with its children in place. The loop runs over a copy, as
// making a window calls handlers that may change FWinControls.
void TWinControl::CreateHandle() {
  if (FHandle) return;
  CreateWnd();
  if (FParent) UpdateControlOrder(this);
  std::vector<TWinControl*> kids = FWinControls;
  for (TWinControl* c : kids) c->CreateHandle();
  UpdateShowing();
}

void TWinControl::UpdateControlOrder(TWinControl* Child) {
  if (!Child->FHandle) return;
  TWinControl* p = Child->FParent;
  if (!p) return;
  auto& list = p->FWinControls;
  auto it = std::find(list.begin(), list.end(), Child);
  if (it == list.end()) return;
  // Later in the list is higher: put the window just below the next sibling that has one.
  win::HWND above = nullptr;
  for (auto n = it + 1; n != list.end(); ++n)
    if ((*n)->FHandle) {
      above = (*n)->FHandle;
      break;
    }
  win::HWND after = above ? above : win::HWND_TOP;
  win::SetWindowPos(Child->FHandle, after, 0, 0, 0, 0,
                    win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE | win::SWP_NOREDRAW);
}

void TWinControl::UpdateShowing() {
  if (!FHandle) return;
  bool show = FVisible && (FParent ? FParent->HandleAllocated() : true);
  // The style bit tells the window's own state, while IsWindowVisible would also depend on its
  // ancestors. SW_SHOWNA below shows the window without activating it.
  bool shown = win::GetWindowLongPtr(FHandle, win::GWL_STYLE) & win::WS_VISIBLE;
  if (show != shown) win::ShowWindow(FHandle, show ? win::SW_SHOWNA : win::SW_HIDE);
}

void TWinControl::DestroyWnd() {
  if (FHandle) win::DestroyWindow(FHandle);
  FHandle = nullptr;
}

// Destroys the windows but keeps the controls, so Handle() can make new windows later. Children go
// first, because the system would otherwise destroy their windows along with this one.
// csDestroyingHandle is set for the whole time.
void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  FControlState |= csDestroyingHandle;
  for (TWinControl* c : FWinControls) c->DestroyHandle();
  DestroyWnd();
  FControlState &= ~csDestroyingHandle;
}

void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  DestroyHandle();
  CreateHandle();
}

TRect TWinControl::GetClientRect() {
  if (FHandle) {
    TRect r;
    win::GetClientRect(FHandle, r);
    return r;
  }
  return Bounds(0, 0, FWidth, FHeight);
}

TPoint TWinControl::ClientOrigin() {
  if (FHandle) {
    TPoint p{0, 0};
    win::ClientToScreen(FHandle, p);
    return p;
  }
  return TControl::ClientOrigin();
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if ((AWidth != FWidth || AHeight != FHeight) && !CanResize(AWidth, AHeight)) {
    AWidth = FWidth;
    AHeight = FHeight;
  }
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // Measured before StoreBounds, because without a window the client area is computed from the
  // very fields that change there. Only a change of the client size moves anchored and aligned
  // children.
  TRect oldClient = GetClientRect();
  StoreBounds(ALeft, ATop, AWidth, AHeight);
  // The bounds are stored by now, so the WM_WINDOWPOSCHANGED that this call sends finds nothing
  // different and does not arrange the children a second time. A minimized window is left where it
  // is; only the fields change.
  if (FHandle && !win::IsIconic(FHandle))
    win::SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  BoundsChanged();
  TRect newClient = GetClientRect();
  if (newClient.Width() != oldClient.Width() || newClient.Height() != oldClient.Height()) {
    ArrangeAnchors(oldClient.Width(), oldClient.Height());
    Realign();
  }
  if (FParent && FAlign != TAlign::alNone) FParent->Realign();
  if (!(ComponentState() & csLoading)) Resize();
}

// Passes the growth of the client area on to the unaligned children. From 200 to 260 wide, dx is
// 60: with left and right anchors a child grows by 60, with right only it moves by 60, with left
// only it stays, and with neither it moves by 30. Height works the same way.
void TWinControl::ArrangeAnchors(int OldWidth, int OldHeight) {
  TRect c = GetClientRect();
  int dx = c.Width() - OldWidth, dy = c.Height() - OldHeight;
  if (!dx && !dy) return;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* k = Controls(i);
    if (k->FAlign != TAlign::alNone) continue;
    int l = k->FLeft, t = k->FTop, w = k->FWidth, h = k->FHeight;
    if (k->FAnchors & akRight) {
      if (k->FAnchors & akLeft) w += dx; else l += dx;
    } else if (!(k->FAnchors & akLeft)) {
      l += dx / 2;
    }
    if (k->FAnchors & akBottom) {
      if (k->FAnchors & akTop) h += dy; else t += dy;
    } else if (!(k->FAnchors & akTop)) {
      t += dy / 2;
    }
    k->SetBounds(l, t, w, h);
  }
}

// Ends one level of nested disabling. Requests made meanwhile were only noted by Realign in
// csAlignmentNeeded, and the last level makes them good with a single pass.
void TWinControl::EnableAlign() {
  if (FAlignLevel > 0) --FAlignLevel;
  if (FAlignLevel == 0 && (FControlState & csAlignmentNeeded)) Realign();
}

void TWinControl::SetPadding(const TRect& Value) {
  if (Value == FPadding) return;
  FPadding = Value;
  Realign();
}

void TWinControl::Realign() {
  if (AlignDisabled()) {
    FControlState |= csAlignmentNeeded;
    return;
  }
  FControlState &= ~csAlignmentNeeded;
  TRect r = GetClientRect();
  r = TRect{r.Left + FPadding.Left, r.Top + FPadding.Top, r.Right - FPadding.Right, r.Bottom - FPadding.Bottom};
  FControlState |= csAligning;
  AlignControls(nullptr, r);
  FControlState &= ~csAligning;
}

// Each aligned child cuts its strip from Rect and leaves the rest to later ones. In a Rect of 100
// by 80 a top child of height 20 takes the full width, a left child of width 30 then gets height
// 60 at y 20, and a client child gets the remaining 70 by 60. Top and bottom go first and so own
// the corners. Client children do not shrink Rect, so several cover each other.
void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  (void)AControl;
  const TAlign order[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient};
  for (TAlign a : order) {
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (c->FAlign != a || !c->FVisible) continue;
      TMargins m = c->FAlignWithMargins ? c->FMargins : TMargins{0, 0, 0, 0};
      int w = c->FWidth, h = c->FHeight;
      TRect b;
      switch (a) {
        case TAlign::alTop:
          b = Bounds(Rect.Left + m.Left, Rect.Top + m.Top, Rect.Width() - m.Left - m.Right, h);
          Rect.Top += h + m.Top + m.Bottom;
          break;
        case TAlign::alBottom:
          b = Bounds(Rect.Left + m.Left, Rect.Bottom - h - m.Bottom, Rect.Width() - m.Left - m.Right, h);
          Rect.Bottom -= h + m.Top + m.Bottom;
          break;
        case TAlign::alLeft:
          b = Bounds(Rect.Left + m.Left, Rect.Top + m.Top, w, Rect.Height() - m.Top - m.Bottom);
          Rect.Left += w + m.Left + m.Right;
          break;
        case TAlign::alRight:
          b = Bounds(Rect.Right - w - m.Right, Rect.Top + m.Top, w, Rect.Height() - m.Top - m.Bottom);
          Rect.Right -= w + m.Left + m.Right;
          break;
        default:
          b = Rect;
          b = TRect{b.Left + m.Left, b.Top + m.Top, b.Right - m.Right, b.Bottom - m.Bottom};
          break;
      }
      // Aligned children keep their alignment while this moves them.
      TAlign keep = c->FAlign;
      // With alNone in place SetBounds does not ask the parent to realign, which would start this
      // method again from within.
      c->FAlign = TAlign::alNone;
      c->SetBounds(b.Left, b.Top, std::max(0, b.Width()), std::max(0, b.Height()));
      c->FAlign = keep;
    }
  }
}

bool TWinControl::CanFocus() {
  for (TControl* c = this; c; c = c->FParent)
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

bool TWinControl::Focused() { return FHandle && win::GetFocus() == FHandle; }

void TWinControl::SetFocus() {
  if (!CanFocus()) return;
  win::SetFocus(Handle());
}

namespace {

// Form key preview first, then the control's own handler: true when the key was taken.
template <class K, class FormStep, class OwnStep>
bool DispatchKey(TWinControl* Self, K& Key, FormStep Form, OwnStep Own) {
  // With KeyPreview the outermost form sees the key before the control does; Self being that form
  // is excluded, or it would dispatch to itself without end. Key is a reference, and a handler
  // takes the key by setting it to 0.
  TCustomForm* form = GetParentForm(Self);
  if (form && form != static_cast<TControl*>(Self) && form->KeyPreview() && Form(form)) return true;
  if (Self->ControlStyle() & csNoStdEvents) return false;
  Own();
  return Key == 0;
}

}  // namespace

bool TWinControl::DoKeyDown(uint16_t& Key, TShiftState Shift) {
  return DispatchKey(this, Key, [&](TCustomForm* f) { return f->DoKeyDown(Key, Shift); }, [&] { KeyDown(Key, Shift); });
}

bool TWinControl::DoKeyUp(uint16_t& Key, TShiftState Shift) {
  return DispatchKey(this, Key, [&](TCustomForm* f) { return f->DoKeyUp(Key, Shift); }, [&] { KeyUp(Key, Shift); });
}

bool TWinControl::DoKeyPress(char& Key) {
  return DispatchKey(this, Key, [&](TCustomForm* f) { return f->DoKeyPress(Key); }, [&] { KeyPress(Key); });
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) {
  CallEvent(OnKeyDown, this, Key, Shift);
}

void TWinControl::KeyUp(uint16_t& Key, TShiftState Shift) {
  CallEvent(OnKeyUp, this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  CallEvent(OnKeyPress, this, Key);
}

void TWinControl::DoEnter() {
  CallEvent(OnEnter, this);
}

void TWinControl::DoExit() {
  CallEvent(OnExit, this);
}

void TWinControl::Invalidate() {
  if (FHandle) win::InvalidateRect(FHandle, nullptr, !(FControlStyle & csOpaque));
}

void TWinControl::Update() {
  if (FHandle) win::UpdateWindow(FHandle);
}

// List and window are moved together: ControlAtPos and UpdateControlOrder go by the list, while
// the screen goes by the window.
void TWinControl::SetZOrder(bool TopMost) {
  if (FParent) {
    auto& list = FParent->FWinControls;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
      list.erase(it);
      if (TopMost)
        list.push_back(this);
      else
        list.insert(list.begin(), this);
    }
  }
  if (FHandle)
    win::SetWindowPos(FHandle, TopMost ? win::HWND_TOP : win::HWND_BOTTOM, 0, 0, 0, 0,
                      win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
}

// Alignment is held back until the children and the control itself have their new sizes; otherwise
// it would run again and again over half-scaled bounds. The copy keeps the walk independent of
// changes in the child lists' order.
void TWinControl::ChangeScale(int M, int D) {
  if (M == D) return;
  DisableAlign();
  std::vector<TControl*> kids;
  for (int i = 0; i < ControlCount(); ++i) kids.push_back(Controls(i));
  for (TControl* c : kids) c->ChangeScale(M, D);
  TControl::ChangeScale(M, D);
  EnableAlign();
}

// A null First paints all visible windowless children, another value only from that child upward;
// one that is not in the list paints nothing. Children wholly outside the clip box are skipped.
void TWinControl::PaintControls(win::HDC DC, TControl* First) {
  auto it = FControls.begin();
  if (First) it = std::find(FControls.begin(), FControls.end(), First);
  for (; it != FControls.end(); ++it) {
    TControl* c = *it;
    if (!c->FVisible) continue;
    TRect box;
    win::GetClipBox(DC, &box);
    if (IntersectRect(box, c->BoundsRect()).IsEmpty()) continue;
    const win::TSavedDC saved(DC);
    TPoint org;
    win::GetWindowOrgEx(DC, &org);
    // Shifts the origin so that the child paints from (0, 0): with an origin of 0 and a child at
    // 40 the window origin becomes -40, and logical 0 lands on 40. The old origin is counted in
    // because the DC may arrive shifted. TSavedDC undoes shift and clipping after each child.
    win::SetWindowOrgEx(DC, org.X - c->FLeft, org.Y - c->FTop, nullptr);
    win::IntersectClipRect(DC, 0, 0, c->FWidth, c->FHeight);
    c->Perform(win::WM_PAINT, reinterpret_cast<win::WPARAM>(DC), 0);
  }
}

void TWinControl::PaintHandler(win::HDC DC) {
  if (FControls.empty()) {
    PaintWindow(DC);
    return;
  }
  {
    // Opaque children are cut out of the clip region while the control paints itself, so their
    // area is not painted twice. The block must end before PaintControls, which otherwise could
    // not paint those very children.
    const win::TSavedDC saved(DC);
    for (TControl* c : FControls)
      if (c->FVisible && (c->FControlStyle & csOpaque)) {
        TRect b = c->BoundsRect();
        win::ExcludeClipRect(DC, b.Left, b.Top, b.Right, b.Bottom);
      }
    PaintWindow(DC);
  }
  PaintControls(DC, nullptr);
}

void TWinControl::WMPaint(TMessage& Message) {
  (void)Message;
  win::PAINTSTRUCT ps;
  // BeginPaint also validates the update region; without it the system would keep sending
  // WM_PAINT.
  win::HDC dc = win::BeginPaint(FHandle, ps);
  if (dc) PaintHandler(dc);
  win::EndPaint(FHandle, ps);
}

void TWinControl::ScrollBy(int DeltaX, int DeltaY) {
  if (FHandle) win::ScrollWindowEx(FHandle, DeltaX, DeltaY, nullptr, nullptr, nullptr, nullptr, win::SW_INVALIDATE);
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    c->SetBounds(c->FLeft + DeltaX, c->FTop + DeltaY, c->FWidth, c->FHeight);
  }
}

// Decides whether a mouse message belongs to a windowless child. A captured child gets what its
// parent's window receives; if the captured child has another parent, this control keeps the
// message. While this control's window has the capture and its left button is down, moves stay
// with it instead of going to the children passed over.
void TWinControl::MouseForChildren(TMessage& Message, bool& Handled) {
  Handled = false;
  TPoint p = win::PointFromLParam(Message.LParam);
  TControl* target = nullptr;
  TControl* cap = GetCaptureControl();
  if (cap) {
    if (cap->FParent != this) return;
    target = cap;
  } else if (win::GetCapture() != FHandle || Message.Msg != win::WM_MOUSEMOVE || !(FControlState & csLButtonDown)) {
    target = ControlAtPos(p, false);
  }
  TWeakRef<TControl> targetRef(target);
  if (Message.Msg == win::WM_MOUSEMOVE) {
    TControl* hover = target ? target : this;
    if (hover != gMouseControl.Get()) {
      TLifeToken life = LifeToken();
      TWeakRef<TControl> old = gMouseControl;
      TWeakRef<TControl> now(hover);
      // The new hover control is recorded before the leave event runs, since a handler may cause
      // further mouse messages or free controls. The enter event follows only if hover is still
      // alive and still current.
      gMouseControl = now;
      if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
      if (now && gMouseControl.Get() == hover) hover->Perform(CM_MOUSEENTER, 0, 0);
      if (!life) return;
      // The system reports that the mouse has left a window only on request, and once per request,
      // so it is asked again at each change of hover.
      if (FHandle) win::TrackMouseEvent(win::TRACKMOUSEEVENT{win::TME_LEAVE, FHandle});
    }
  }
  if (!targetRef) return;
  Handled = true;
  TMessage m = Message;
  // The child expects its own client coordinates: (50, 30) here is (10, 10) for a child at (40,
  // 20). A copy is changed, so the caller can still pass the original message to DefWindowProc.
  m.LParam = win::MakeLParam(p.X - target->FLeft, p.Y - target->FTop);
  target->WndProc(m);
  Message.Result = m.Result;
}

namespace {

// The control a contact at a screen point means: the deepest child under it, else Window.
TControl* GestureTarget(TWinControl* Window, TPoint Screen) {
  TControl* c = Window;
  for (;;) {
    auto* w = dynamic_cast<TWinControl*>(c);
    TControl* child = w ? w->ControlAtPos(w->ScreenToClient(Screen), false, true) : nullptr;
    if (!child) return c;
    c = child;
  }
}

}  // namespace

// Tells the system which gestures to recognise for a contact that is about to begin. They are set
// on this window, but the deepest control under the contact chooses them. A control that wants
// none and has igoParentPassthrough leaves the choice to its parent, and so on upward.
void TWinControl::GestureNotify(TMessage& Message) {
  Message.Result = 0;
  const auto* n = reinterpret_cast<const win::GESTURENOTIFYSTRUCT*>(Message.LParam);
  if (!n || !FHandle) return;
  TControl* target = GestureTarget(this, TPoint{n->ptsLocation.x, n->ptsLocation.y});
  TInteractiveGestures gestures = 0;
  TInteractiveGestureOptions options = 0;
  target->DoGetGestureOptions(gestures, options);
  // A control that wants none lets its parents choose when it passes them through.
  while ((options & igoParentPassthrough) && !gestures && target->Parent()) {
    target = target->Parent();
    target->DoGetGestureOptions(gestures, options);
  }
  auto want = [&](TInteractiveGestures G) { return (gestures & G) != 0; };
  const uint32_t panOptions = ((options & igoPanSingleFingerVertical) ? 0x2u : 0) |
                              ((options & igoPanSingleFingerHorizontal) ? 0x4u : 0) |
                              ((options & igoPanGutter) ? 0x8u : 0) | ((options & igoPanInertia) ? 0x10u : 0);
  // Each gesture goes either into the wanted or into the blocked flags, so none is left to a
  // default. Pan carries its options along: wanted with a single vertical finger and inertia it
  // becomes 1 | 0x2 | 0x10 = 0x13.
  const win::GESTURECONFIG configs[] = {
      {win::GID_ZOOM, want(igZoom) ? 1u : 0u, want(igZoom) ? 0u : 1u},
      {win::GID_PAN, want(igPan) ? 1u | panOptions : 0u, want(igPan) ? 0u : 1u | panOptions},
      {win::GID_ROTATE, want(igRotate) ? 1u : 0u, want(igRotate) ? 0u : 1u},
      {win::GID_TWOFINGERTAP, want(igTwoFingerTap) ? 1u : 0u, want(igTwoFingerTap) ? 0u : 1u},
      {win::GID_PRESSANDTAP, want(igPressAndTap) ? 1u : 0u, want(igPressAndTap) ? 0u : 1u},
  };
  win::SetGestureConfig(FHandle, 0, 5, configs, sizeof(win::GESTURECONFIG));
}

void TWinControl::QuerySystemGestureStatus(TMessage& Message) {
  const TControl* target = GestureTarget(this, win::PointFromLParam(Message.LParam));
  const TTabletOptions o = target->Touch().TabletOptions();
  // The options name what is allowed while the answer names what is disabled, hence the inversion:
  // with only toFlicks set, the three other disable flags are returned.
  Message.Result = (o & toPressAndHold ? 0 : win::TABLET_DISABLE_PRESSANDHOLD) |
                   (o & toPenTapFeedback ? 0 : win::TABLET_DISABLE_PENTAPFEEDBACK) |
                   (o & toPenBarrelFeedback ? 0 : win::TABLET_DISABLE_PENBARRELFEEDBACK) |
                   (o & toFlicks ? 0 : win::TABLET_DISABLE_FLICKS);
}

void TWinControl::WndProc(TMessage& Message) {
  // Windowless children are offered the message first. What none of them takes falls through the
  // switch to TControl::WndProc and becomes this control's own mouse events.
  if (IsClientMouseMessage(Message.Msg)) {
    bool handled;
    TLifeToken life = LifeToken();
    MouseForChildren(Message, handled);
    if (!life) return;
    if (handled) {
      // The child's parent may have gone with the child's handlers.
      if (FHandle && Message.Result == 0)
        win::DefWindowProc(FHandle, Message.Msg, Message.WParam, Message.LParam);
      return;
    }
  }
  switch (Message.Msg) {
    case win::WM_GESTURENOTIFY:
      GestureNotify(Message);
      return;
    case win::WM_TABLET_QUERYSYSTEMGESTURESTATUS:
      QuerySystemGestureStatus(Message);
      return;
    case win::WM_PAINT:
      if (Message.WParam) {
        PaintHandler(reinterpret_cast<win::HDC>(Message.WParam));
        return;
      }
      WMPaint(Message);
      return;
    case win::WM_ERASEBKGND: {
      auto dc = reinterpret_cast<win::HDC>(Message.WParam);
      if (dc && !(FControlStyle & csOpaque)) FillOpaque(dc, GetClientRect(), ColorToRGB(FColor));
      // Reports the background as done for an opaque control too, since that one paints its whole
      // area itself.
      Message.Result = 1;
      return;
    }
    case win::WM_MOUSELEAVE:
      // Also covers a windowless child, because the system only knows that the mouse left the
      // window they share. The reference is cleared before the event, whose handler may free
      // controls.
      if (TControl* old = gMouseControl.Get(); old && (old == this || old->FParent == this)) {
        gMouseControl = {};
        old->Perform(CM_MOUSELEAVE, 0, 0);
      }
      return;
    case win::WM_MOUSEWHEEL:
    case win::WM_MOUSEHWHEEL: {
      // The low word holds the system's key flags; they become TShiftState before they are packed
      // with the delta, because the CM_MOUSEWHEEL handler reads them as such.
      TShiftState shift = MouseShiftState(win::LoWord(static_cast<intptr_t>(Message.WParam)));
      int delta = win::HiWordSigned(static_cast<intptr_t>(Message.WParam));
      TMessage m{CM_MOUSEWHEEL, win::MakeWParam(shift, delta), Message.LParam, 0};
      TLifeToken life = LifeToken();
      MouseWheelHandler(m);
      Message.Result = m.Result;
      if (Message.Result == 0 && life) DefaultHandler(Message);
      return;
    }
    case win::WM_CAPTURECHANGED:
      // LParam names the window that gains the mouse. The child loses its capture only when that
      // is another window or none, not when this window captures again.
      if (TControl* cap = gCaptureControl.Get(); cap && cap->FParent == this &&
          reinterpret_cast<win::HWND>(Message.LParam) != FHandle)
        gCaptureControl = {};
      DefaultHandler(Message);
      return;
    case win::WM_SETCURSOR:
      // Acts only in the client area of this very window; the rest goes to default handling. The
      // screen's cursor wins, then that of the child under the mouse or, with no child there, the
      // control's own. If the result is crDefault, the window class's cursor is left to the
      // system.
      if (win::LoWordSigned(Message.LParam) == win::HTCLIENT && reinterpret_cast<win::HWND>(Message.WParam) == FHandle) {
        TCursor c = Screen()->Cursor();
        if (c == crDefault) {
          TPoint p;
          win::GetCursorPos(p);
          TControl* under = ControlAtPos(ScreenToClient(p), false);
          c = under ? under->FCursor : FCursor;
        }
        if (c != crDefault) {
          win::SetCursor(CursorShape(c));
          Message.Result = 1;
          return;
        }
      }
      DefaultHandler(Message);
      return;
    case win::WM_SETFOCUS: {
      TLifeToken life = LifeToken();
      // The form learns of the new focus before OnEnter is raised, and what it does then may free
      // this control.
      if (TCustomForm* form = GetParentForm(this)) form->FocusChanged(this);
      if (life) DoEnter();
      return;
    }
      return;
    case win::WM_KILLFOCUS:
      DoExit();
      return;
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN: {
      uint16_t key = static_cast<uint16_t>(Message.WParam);
      TLifeToken life = LifeToken();
      if (DoKeyDown(key, KeyboardShiftState()) || !life) return;
      // A handler may have replaced the key, so default handling gets the changed one. A key that
      // was taken never gets this far.
      Message.WParam = key;
      break;
    }
    case win::WM_KEYUP:
    case win::WM_SYSKEYUP: {
      uint16_t key = static_cast<uint16_t>(Message.WParam);
      TLifeToken life = LifeToken();
      if (DoKeyUp(key, KeyboardShiftState()) || !life) return;
      Message.WParam = key;
      break;
    }
    case win::WM_CHAR: {
      char c = static_cast<char>(Message.WParam);
      TLifeToken life = LifeToken();
      if (DoKeyPress(c) || !life) return;
      // The step through unsigned char keeps the value small: where char is signed, 0xE9 would be
      // widened as -23 and become a huge WParam.
      Message.WParam = static_cast<unsigned char>(c);
      break;
    }
    case win::WM_WINDOWPOSCHANGED:
      // Takes over moves and sizes that did not come from SetBounds; after SetBounds the fields
      // already match and nothing happens. GetWindowRect gives screen coordinates, so the corner
      // is converted to the parent window's client area before it is compared with FLeft and FTop.
      if (Message.LParam && FHandle) {
        DefaultHandler(Message);
        TRect r;
        win::GetWindowRect(FHandle, r);
        TPoint lt{r.Left, r.Top};
        if (win::HWND p = win::GetAncestor(FHandle, win::GA_PARENT)) win::ScreenToClient(p, lt);
        if (lt.X != FLeft || lt.Y != FTop || r.Width() != FWidth || r.Height() != FHeight) {
          TRect oldClient = Bounds(0, 0, FWidth, FHeight);
          StoreBounds(lt.X, lt.Y, r.Width(), r.Height());
          BoundsChanged();
          ArrangeAnchors(oldClient.Width(), oldClient.Height());
          Realign();
          Resize();
        }
        return;
      }
      break;
    case win::WM_NCDESTROY:
      DefaultHandler(Message);
      // This message also comes when the system destroys the window along with its parent. With
      // FHandle null the next Handle() makes a new window instead of using the dead one.
      FHandle = nullptr;
      return;
    case CM_VISIBLECHANGED:
      UpdateShowing();
      return;
    case CM_ENABLEDCHANGED:
      if (FHandle) win::EnableWindow(FHandle, FEnabled);
      Invalidate();
      return;
    case CM_COLORCHANGED:
      FBrush.SetColor(FColor);
      Invalidate();
      // Each child is told and decides by its own FParentColor; one that takes the colour sends
      // CM_COLORCHANGED itself and so passes it further down.
      for (int i = 0; i < ControlCount(); ++i) Controls(i)->Perform(CM_PARENTCOLORCHANGED, 0, 0);
      return;
    case CM_FONTCHANGED:
      Invalidate();
      for (int i = 0; i < ControlCount(); ++i) Controls(i)->Perform(CM_PARENTFONTCHANGED, 0, 0);
      return;
    case win::WM_CONTEXTMENU: {
      if (Message.Result != 0) return;
      TPoint s = win::PointFromLParam(Message.LParam);
      // Without a position no child can be looked up, so this control answers itself. Otherwise
      // the child under the point is asked first, and a nonzero Result from it ends the request.
      if (!(s.X == -1 && s.Y == -1)) {
        TControl* c = ControlAtPos(ScreenToClient(s), false);
        TLifeToken life = LifeToken();
        if (c) Message.Result = c->Perform(win::WM_CONTEXTMENU, Message.WParam, Message.LParam);
        if (Message.Result != 0 || !life) return;
      }
      TControl::WMContextMenu(Message);
      return;
    }
    default:
      break;
  }
  TControl::WndProc(Message);
}

void TWinControl::DefaultHandler(TMessage& Message) {
  // CM_ messages are the controls' own and mean nothing to the system, so they stop here, as does
  // everything sent while there is no window.
  if (!FHandle || Message.Msg >= CM_BASE) return;
  Message.Result = win::DefWindowProc(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

win::LRESULT TWinControl::WindowProcedure(win::HWND Wnd, win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam) {
  // The host's message loop called us: a handler that throws gets the default answer.
  return win::CatchAtEdge(
      [&]() -> win::LRESULT {
        // The this pointer given to CreateWindowEx comes back in lpCreateParams with WM_NCCREATE.
        // From then on window and control know each other, so later messages of the creation
        // already reach WndProc. Messages that arrive earlier find no entry and get the default
        // answer.
        auto* created = Msg == win::WM_NCCREATE && LParam
                            ? static_cast<TWinControl*>(reinterpret_cast<const win::CREATESTRUCT*>(LParam)->lpCreateParams)
                            : nullptr;
        if (created) {
          win::SetWindowLongPtr(Wnd, win::GWLP_USERDATA, reinterpret_cast<intptr_t>(created));
          created->FHandle = Wnd;
          gWindowControls[Wnd] = created;
        }
        auto it = gWindowControls.find(Wnd);
        TWinControl* c = it != gWindowControls.end() ? it->second : nullptr;
        // The entry goes before the window's last message is handled; c was looked up above and
        // still receives that message.
        if (Msg == win::WM_NCDESTROY) gWindowControls.erase(Wnd);
        // A window without a living control, or whose control has another window by now, gets
        // default handling only.
        if (!c || c->FHandle != Wnd) return win::DefWindowProc(Wnd, Msg, WParam, LParam);
        TMessage m{Msg, WParam, LParam, 0};
        c->WndProc(m);
        return m.Result;
      },
      [&] { return win::DefWindowProc(Wnd, Msg, WParam, LParam); });
}

// Gives null for a null handle, for windows that belong to no control here and for windows that no
// longer exist.
TWinControl* FindControl(win::HWND Wnd) {
  auto it = Wnd ? gWindowControls.find(Wnd) : gWindowControls.end();
  if (it == gWindowControls.end() || !win::IsWindow(Wnd)) return nullptr;
  return it->second->Handle() == Wnd ? it->second : nullptr;
}

// Climbs from the window under Pos until one belongs to a control, then descends to the deepest
// child at that point. Without AllowDisabled the descent tries only enabled windowless children;
// with it, child windows and disabled children count too.
TControl* FindDragTarget(TPoint Pos, bool AllowDisabled) {
  win::HWND w = win::WindowFromPoint(Pos);
  TWinControl* c = nullptr;
  for (; w && !(c = FindControl(w)); w = win::GetAncestor(w, win::GA_PARENT)) {
  }
  if (!c) return nullptr;
  TControl* result = c;
  for (;;) {
    auto* wc = dynamic_cast<TWinControl*>(result);
    if (!wc) break;
    TControl* k = wc->ControlAtPos(wc->ScreenToClient(Pos), AllowDisabled, AllowDisabled);
    if (!k) break;
    result = k;
  }
  return result;
}

// The loop goes on after a match, so a form placed inside another form yields the outer one.
// Control itself counts; the result is null when there is no form on the way up.
TCustomForm* GetParentForm(TControl* Control) {
  TCustomForm* form = nullptr;
  for (TControl* c = Control; c; c = c->Parent())
    if (auto* f = dynamic_cast<TCustomForm*>(c)) form = f;
  return form;
}

// ---- TCustomControl ---------------------------------------------------------------------------

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {
  auto* c = new TControlCanvas;
  c->SetControl(this);
  FCanvas.reset(c);
}

// The window is destroyed here and not left to ~TWinControl, so that messages sent while it goes
// still find the canvas and the overrides of this class.
TCustomControl::~TCustomControl() {
  MarkDestroying();
  if (FParent) FParent->RemoveControl(this);
  DestroyHandle();
}

void TCustomControl::ReplaceCanvas(TControlCanvas* ACanvas) { FCanvas.reset(ACanvas); }

// PaintHandler calls this with the opaque windowless children already clipped out. The canvas
// holds the DC only during Paint, because the DC belongs to the caller and ends with the paint
// message.
void TCustomControl::PaintWindow(win::HDC DC) {
  FCanvas->SetHandle(DC);
  Paint();
  FCanvas->SetHandle(nullptr);
}
