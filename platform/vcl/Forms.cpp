// The idle hook lives in the user-interface thread's handler list, which may be asked
// for removal at any time (it ignores removals once the thread's list is gone).
#include "platform/vcl/Forms.h"

#include <vector>

#include "platform/win/IdleHandlers.h"
#include "platform/win/ScreenMetrics.h"

// Ties the application object, its forms, data modules and the screen to the window system. Idle
// work refreshes the hint from the control under the mouse, while ProcessMessages and ShowModal
// pump messages, offering each key to its control before normal dispatch. Forms enter themselves
// in the Screen() list on construction and leave it on destruction; WM_ACTIVATE moves the shared
// active form. Borrowed control pointers (hint control, active control) are kept valid by free
// notifications, which clear them when the control goes away.
TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  FIdleHandler = win::AddIdleHandler([this] { Idle(); });
}

// The hook's lambda captures this, so it has to be gone before the object is.
TApplication::~TApplication() { win::RemoveIdleHandler(FIdleHandler); }

win::HWND TApplication::MainFormHandle() {
  win::HWND handle = nullptr;
  if (OnGetMainFormHandle) OnGetMainFormHandle(this, handle);
  return handle;
}

void TApplication::SetHint(const std::string& Value) {
  if (Value == FHint) return;
  // Stored before OnHint runs: the handler reads the new text, and setting the same text from
  // inside it returns at once instead of recursing.
  FHint = Value;
  if (OnHint) OnHint(this);
}

bool TApplication::HelpContext(int Context) {
  if (Context == 0 || !OnHelp) return false;
  THelpEvent handler = OnHelp;  // a handler may replace or clear OnHelp
  return handler(this, Context);
}

void TApplication::Idle() {
  // While some window holds the mouse capture, as during a drag, the hint stays as it was.
  if (FUpdateHintAtIdle && !win::GetCapture()) {
    TPoint p;
    win::GetCursorPos(p);
    TControl* c = FindDragTarget(p, true);
    // The control is set before the text, so an OnHint handler already sees the control the text
    // belongs to.
    SetHintControl(c);
    SetHint(c ? GetLongHint(c->Hint()) : std::string());
  }
  bool done = true;
  if (OnIdle) OnIdle(this, done);
}

void TApplication::SetHintControl(TControl* Value) {
  if (Value == FHintControl) return;
  // The pointer is borrowed. The old control's registration is dropped and the new one's made, so
  // that Notification hears of the current control's end.
  if (FHintControl) FHintControl->RemoveFreeNotification(this);
  FHintControl = Value;
  if (Value) Value->FreeNotification(this);
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FHintControl) FHintControl = nullptr;
}

bool TApplication::IsKeyMsg(const win::MSG& Msg) {
  if (Msg.message < win::WM_KEYDOWN || Msg.message > win::WM_KEYLAST) return false;
  win::HWND w = Msg.hwnd;
  TWinControl* c = nullptr;
  // Climbs from the message's window to the nearest ancestor that has a control, so a key sent to
  // a plain inner window still reaches the control around it.
  for (; w && !(c = FindControl(w)); w = win::GetAncestor(w, win::GA_PARENT)) {
  }
  // A nonzero result means the control took the key; the loops then skip translation and dispatch,
  // so no character message follows from it.
  return c && c->Perform(CN_BASE + Msg.message, Msg.wParam, Msg.lParam) != 0;
}

bool TApplication::ProcessMessages() {
  win::MSG m;
  // The guard ends the call after 100000 messages, so handlers that keep posting new ones cannot
  // hold the caller here for ever.
  for (int guard = 0; guard < 100000 && win::PeekMessage(m, nullptr, 0, 0, win::PM_REMOVE); ++guard) {
    if (m.message == win::WM_QUIT) {
      win::PostQuitMessage(static_cast<int>(m.wParam));
      return false;
    }
    if (IsKeyMsg(m)) continue;
    win::TranslateMessage(m);
    win::DispatchMessage(m);
  }
  return true;
}

TApplication* Application() {
  // The first call constructs the object and so decides which thread's idle list gets the hook.
  static TApplication application(nullptr);
  return &application;
}

std::string GetShortHint(const std::string& Hint) {
  // Without a bar, find answers npos and substr takes everything: "Open|Opens a file" gives
  // "Open", "Open" stays "Open", and "|Opens a file" gives an empty text.
  return Hint.substr(0, Hint.find('|'));
}

std::string GetLongHint(const std::string& Hint) {
  size_t bar = Hint.find('|');
  return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

// ---- TCustomForm ------------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  FVisible = false;
  FControlStyle |= csAcceptsControls;
  FColor = clBtnFace;
  FParentColor = false;
  FParentFont = false;
  auto* c = new TControlCanvas;
  c->SetControl(this);
  FCanvas.reset(c);
  Screen()->FForms.push_back(this);
}

TCustomForm::~TCustomForm() {
  MarkDestroying();
  // Runs while the form is still listed in Screen() and its members are intact.
  if (OnDestroy) OnDestroy(this);
  std::erase(Screen()->FForms, this);
  if (Screen()->FActiveForm == this) Screen()->FActiveForm = nullptr;
  if (FParent) FParent->RemoveControl(this);
  DestroyHandle();
}

void TCustomForm::AfterConstruction() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FActiveControl) FActiveControl = nullptr;
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  // The border is turned into window style bits in CreateParams, which only a new window picks up.
  RecreateWnd();
}

TWindowState TCustomForm::WindowState() const {
  // A live window is asked directly, because the user can minimise or maximise it without
  // SetWindowState; the stored state answers only before a window exists.
  if (FHandle) {
    if (win::IsIconic(FHandle)) return TWindowState::wsMinimized;
    if (win::IsZoomed(FHandle)) return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
  }
  return FWindowState;
}

void TCustomForm::SetWindowState(TWindowState Value) {
  FWindowState = Value;
  // A hidden form only records the state; UpdateShowing applies it through ShowCommand when the
  // form appears.
  if (FHandle && FVisible) win::ShowWindow(FHandle, ShowCommand());
}

int TCustomForm::ShowCommand() {
  switch (FWindowState) {
    case TWindowState::wsMinimized: return win::SW_SHOWMINIMIZED;
    case TWindowState::wsMaximized: return win::SW_SHOWMAXIMIZED;
    default: return IsTopLevel() ? win::SW_SHOWNORMAL : win::SW_SHOWNA;
  }
}

void TCustomForm::SetActiveControl(TWinControl* Value) {
  if (Value == FActiveControl) return;
  if (FActiveControl) FActiveControl->RemoveFreeNotification(this);
  // Stored before SetFocus below: the focus change may come back through FocusChanged, and the
  // equality test then ends it.
  FActiveControl = Value;
  if (Value) {
    Value->FreeNotification(this);
    // An inactive form only remembers the control; WM_ACTIVATE focuses it later.
    if (FActive && Value->CanFocus()) Value->SetFocus();
  }
}

void TCustomForm::FocusChanged(TWinControl* Control) {
  // Focus on the form's own window does not replace the remembered control.
  if (Control != this && ContainsControl(Control)) SetActiveControl(Control);
}

void TCustomForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.WinClassName = "TForm";
  if (IsTopLevel()) {
    // Assigned, not ored, so the style bits of the base class are dropped for a top-level form.
    Params.Style = win::WS_CLIPCHILDREN | (FBorderStyle == TFormBorderStyle::bsNone ? win::WS_POPUP : win::WS_CAPTION);
    if (FFormStyle == TFormStyle::fsStayOnTop) Params.ExStyle |= win::WS_EX_TOPMOST;
    Params.WndParent = Application()->Handle();
  }
}

void TCustomForm::Show() {
  SetVisible(true);
  if (FHandle && IsTopLevel()) win::SetWindowPos(FHandle, win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
}

void TCustomForm::Close() {
  bool can = true;
  // A handler can veto the close here. After that OnClose picks the action, starting from caHide;
  // caNone leaves the form open, and in a modal form leaves the loop running.
  CallEvent(OnCloseQuery, this, can);
  if (!can) return;
  TCloseAction action = TCloseAction::caHide;
  CallEvent(OnClose, this, action);
  if (FModal && action != TCloseAction::caNone) {
    // The modal loop hides (or frees) the form once it has ended.
    if (FModalResult == 0) FModalResult = mrCancel;
    FFreeAfterModal = action == TCloseAction::caFree;
    return;
  }
  // Freeing the form has to stay the last thing done here, since no member may be touched
  // afterwards.
  if (action == TCloseAction::caHide) Hide();
  else if (action == TCloseAction::caMinimize) SetWindowState(TWindowState::wsMinimized);
  else if (action == TCloseAction::caFree) delete this;
}

int TCustomForm::ShowModal() {
  FModalResult = 0;
  // Set before Show, so that a Close called from OnShow already takes the modal path.
  FModal = true;
  FFreeAfterModal = false;
  // Taken before Show, since any handler from there on may free the form; it then tests false, and
  // no member may be used.
  TLifeToken life = LifeToken();
  Show();
  win::MSG m;
  // A handler of the loop may free the form.
  while (life && FModalResult == 0) {
    if (!win::GetMessage(m, nullptr, 0, 0)) {
      win::PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (Application()->IsKeyMsg(m)) continue;
    win::TranslateMessage(m);
    win::DispatchMessage(m);
  }
  if (!life) return mrCancel;
  FModal = false;
  Hide();
  // Copied out because the form may be deleted on the next line.
  int result = FModalResult;
  if (FFreeAfterModal) delete this;
  return result;
}

void TCustomForm::SetFocus() {
  if (!CanFocus()) return;
  if (FActiveControl && FActiveControl->CanFocus())
    FActiveControl->SetFocus();
  else
    TWinControl::SetFocus();
}

void TCustomForm::MouseWheelHandler(TMessage& Message) {
  if (FActiveControl && FActiveControl != static_cast<TWinControl*>(this))
    Message.Result = FActiveControl->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
  else
    TWinControl::MouseWheelHandler(Message);
}

void TCustomForm::UpdateShowing() {
  if (FVisible) {
    // A child form waits until its parent has a window; a later call then creates its own.
    if (!FHandle && (!FParent || FParent->HandleAllocated())) HandleNeeded();
    if (!FHandle) return;
    // The window's own visible bit tells whether it is shown, so repeated calls do not raise
    // OnShow or OnHide again.
    if (!(win::GetWindowLongPtr(FHandle, win::GWL_STYLE) & win::WS_VISIBLE)) {
      // OnShow runs before the window appears and may destroy it, hence the second test of the
      // handle.
      DoShow();
      if (FHandle) win::ShowWindow(FHandle, ShowCommand());
    }
  } else if (FHandle && (win::GetWindowLongPtr(FHandle, win::GWL_STYLE) & win::WS_VISIBLE)) {
    win::ShowWindow(FHandle, win::SW_HIDE);
    DoHide();
  }
}

void TCustomForm::DoShow() {
  CallEvent(OnShow, this);
}

void TCustomForm::DoHide() {
  CallEvent(OnHide, this);
}

void TCustomForm::PaintWindow(win::HDC DC) {
  FCanvas->SetHandle(DC);
  Paint();
  // The context is only lent: clearing it puts the original pen and brush back before the caller
  // goes on using it.
  FCanvas->SetHandle(nullptr);
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case win::WM_ACTIVATE: {
      // The low word holds the activation state; the high word tells whether the window is
      // minimised.
      bool active = win::LoWord(static_cast<intptr_t>(Message.WParam)) != win::WA_INACTIVE;
      FActive = active;
      if (active) {
        Screen()->FActiveForm = this;
        if (FActiveControl && FActiveControl->CanFocus())
          FActiveControl->SetFocus();
        else if (FHandle && !win::IsChild(FHandle, win::GetFocus()))
          win::SetFocus(FHandle);
        CallEvent(OnActivate, this);
      } else {
        // Another form may already have made itself the active one, and its entry must stay.
        if (Screen()->FActiveForm == this) Screen()->FActiveForm = nullptr;
        CallEvent(OnDeactivate, this);
      }
      return;
    }
    case win::WM_CLOSE:
      // Not passed on to the base class, whose default handling could destroy the window despite a
      // veto. Close may free the form, so nothing follows it but the return.
      Close();
      return;
    default:
      TWinControl::WndProc(Message);
  }
}

// ---- TDataModule ----------------------------------------------------------------------------

TDataModule::~TDataModule() {
  MarkDestroying();
  if (OnDestroy) OnDestroy(this);
}

void TDataModule::AfterConstruction() {
  if (OnCreate) OnCreate(this);
}

// ---- TScreen --------------------------------------------------------------------------------

void TScreen::SetCursor(TCursor Value) {
  FCursor = Value;
  if (Value != crDefault) {
    win::SetCursor(CursorShape(Value));
  } else {
    TPoint p;
    win::GetCursorPos(p);
    win::SetCursorPos(p.X, p.Y);  // lets the window under the mouse choose again
  }
}

int TScreen::MonitorCount() const { return win::MonitorCount(); }

TMonitor TScreen::Monitors(int Index) const {
  win::TMonitorInfo i = win::GetMonitorInfo(Index);
  return TMonitor{Index, i.Bounds, i.WorkArea, i.EffectiveDpiX, Index == 0};
}

TMonitor TScreen::MonitorFromPoint(TPoint P) const { return Monitors(win::MonitorFromPoint(P, true)); }
TMonitor TScreen::MonitorFromRect(const TRect& R) const { return Monitors(win::MonitorFromRect(R)); }
int TScreen::PixelsPerInch() const { return win::ScreenPPI(); }
// Width and Height measure monitor 0 alone, the one Monitors marks as primary.
int TScreen::Width() const { return win::GetMonitorInfo(0).Bounds.Width(); }
int TScreen::Height() const { return win::GetMonitorInfo(0).Bounds.Height(); }
TRect TScreen::DesktopRect() const { return win::DesktopRect(); }
TRect TScreen::WorkAreaRect() const { return win::WorkAreaRect(); }

TScreen* Screen() {
  static TScreen screen(nullptr);
  return &screen;
}
