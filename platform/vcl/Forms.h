// The application object: the one per module that stands for the running program. It
// knows the application window, answers which window is the main form, carries the
// current hint text and hint control and runs the idle notification of the user-interface
// thread. Also the forms (TCustomForm, TForm), the data module and the screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Controls.h"
#include "platform/win/WinTypes.h"

// Handle arrives as the platform's own answer and may be replaced.
using TGetHandleEvent = std::function<void(TObject* Sender, win::HWND& Handle)>;
// Done arrives true; a handler that wants to be called again at once sets it false.
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
// Asked to show help on a topic; answers whether it did.
using THelpEvent = std::function<bool(TObject* Sender, int Context)>;

class TApplication : public TComponent {
 public:
  // Hooks the idle notification of the calling thread, which must be the user-interface
  // thread; the application is freed on that thread too.
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  // The application window (a host's window when the application lives in a plug-in).
  win::HWND Handle() const { return FHandle; }
  void SetHandle(win::HWND Value) { FHandle = Value; }

  bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool Value) { FMainFormOnTaskBar = Value; }

  // The window that stands for the main form: 0 unless OnGetMainFormHandle names one.
  win::HWND MainFormHandle();

  // Setting a different text raises OnHint.
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value);

  // Whether the idle notification updates Hint from the control under the mouse; a
  // plug-in that tracks the mouse itself switches it off.
  bool UpdateHintAtIdle() const { return FUpdateHintAtIdle; }
  void SetUpdateHintAtIdle(bool Value) { FUpdateHintAtIdle = Value; }

  // Runs when the thread's message queue has run empty.
  void Idle();

  // Help on a topic, through OnHelp (the stand-in has no help viewer of its own): true when
  // a handler showed it. Topic 0 is no topic.
  bool HelpContext(int Context);

  // The control the current hint belongs to (null when none); cleared when it goes away.
  TControl* HintControl() const { return FHintControl; }
  void SetHintControl(TControl* Value);

  // Dispatches everything queued for the calling thread (paint included); key messages are
  // offered to their control as CN_ messages first, as the platform's loop does. Answers
  // false when a quit request was taken (it is posted again for the outer loop).
  bool ProcessMessages();
  // Offers a key message to the control of its window as a CN_ message; true when taken.
  bool IsKeyMsg(const win::MSG& Msg);

  TGetHandleEvent OnGetMainFormHandle;
  TNotifyEvent OnHint;
  TIdleEvent OnIdle;
  THelpEvent OnHelp;

 private:
  void Notification(TComponent* AComponent, TOperation Operation) override;

  TControl* FHintControl = nullptr;
  int FIdleHandler = 0;
  win::HWND FHandle = nullptr;
  bool FMainFormOnTaskBar = false;
  bool FUpdateHintAtIdle = true;
  std::string FHint;
};

// The module's application object, made on first use and freed when the module unloads.
TApplication* Application();

// The parts of a control's hint "short|long": the text before the first "|" (all of it
// without one) and the text after it (all of it without one).
std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);

// ---- Forms ----------------------------------------------------------------------------------

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
  poMainFormCenter, poOwnerFormCenter
};
enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
using TBorderIcons = uint8_t;
constexpr TBorderIcons biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8;
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A form: a top-level window (or, with a parent, a child window) that keeps the active
// control, previews keys, and raises the form events. Forms start hidden.
// The result a modal form answers when it is closed without one.
constexpr int mrCancel = 2;

class TCustomForm : public TWinControl {
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  // Runs OnCreate; the code that builds a form calls it once the form's parts exist.
  virtual void AfterConstruction();

  TControlCanvas* Canvas() { return FCanvas.get(); }
  TControlCanvas* ControlCanvas() override { return FCanvas.get(); }
  void PaintWithCanvas() override { Paint(); }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value) { FBorderIcons = Value; }
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value) { FFormStyle = Value; }
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState Value);
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Value);
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }
  bool Scaled() const { return FScaled; }
  void SetScaled(bool Value) { FScaled = Value; }
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
  bool OldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool Value) { FOldCreateOrder = Value; }
  int SnapBuffer() const { return FSnapBuffer; }
  void SetSnapBuffer(int Value) { FSnapBuffer = Value; }
  bool ScreenSnap() const { return FScreenSnap; }
  void SetScreenSnap(bool Value) { FScreenSnap = Value; }
  bool Active() const { return FActive; }

  void Show();
  void Close();
  // Shows the form and runs the thread's messages until ModalResult is set (or a quit
  // request comes, which stays queued); answers ModalResult and hides the form. Closing
  // the form ends the loop with mrCancel unless a result is set; a form that frees itself
  // on closing is freed once the loop has ended.
  virtual int ShowModal();
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int Value) { FModalResult = Value; }
  void SetFocus() override;
  // Called by a control of the form that got the focus.
  virtual void FocusChanged(TWinControl* Control);
  void MouseWheelHandler(TMessage& Message) override;
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void PaintWindow(win::HDC DC) override;
  virtual void Paint();
  virtual void DoShow();
  virtual void DoHide();
  // Takes ownership of ACanvas.
  void ReplaceCanvas(TControlCanvas* ACanvas) { FCanvas.reset(ACanvas); }
  bool IsTopLevel() const { return !FParent && !FParentWindow; }
  // The show command the window is shown with.
  virtual int ShowCommand();
  void UpdateShowing() override;

  std::unique_ptr<TControlCanvas> FCanvas;
  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormStyle FFormStyle = TFormStyle::fsNormal;
  TPosition FPosition = TPosition::poDefaultPosOnly;
  TWindowState FWindowState = TWindowState::wsNormal;
  TWinControl* FActiveControl = nullptr;
  bool FKeyPreview = false;
  bool FScaled = true;
  int FPixelsPerInch = 96;
  bool FOldCreateOrder = false;
  int FSnapBuffer = 10;
  bool FScreenSnap = false;
  bool FActive = false;
  int FModalResult = 0;
  bool FModal = false;
  bool FFreeAfterModal = false;

  void Notification(TComponent* AComponent, TOperation Operation) override;
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

// A non-visual container of components, with creation and destruction events.
class TDataModule : public TComponent {
 public:
  explicit TDataModule(TComponent* AOwner) : TComponent(AOwner) {}
  ~TDataModule() override;
  // Runs OnCreate once the module's parts exist.
  virtual void AfterConstruction();

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
};

struct TMonitor {
  int MonitorNum = 0;
  TRect BoundsRect;
  TRect WorkareaRect;
  int PixelsPerInch = 96;
  bool Primary = false;
};

// The screen: the cursor that overrides every control's (crDefault = none), the forms and
// the active one, the monitors and the desktop.
class TScreen : public TComponent {
 public:
  explicit TScreen(TComponent* AOwner) : TComponent(AOwner) {}

  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  TCustomForm* ActiveForm() const { return FActiveForm; }
  int FormCount() const { return static_cast<int>(FForms.size()); }
  TCustomForm* Forms(int Index) const { return FForms[Index]; }
  int MonitorCount() const;
  TMonitor Monitors(int Index) const;
  TMonitor MonitorFromPoint(TPoint P) const;
  TMonitor MonitorFromRect(const TRect& R) const;
  int PixelsPerInch() const;
  int Width() const;
  int Height() const;
  TRect DesktopRect() const;
  TRect WorkAreaRect() const;

 private:
  friend class TCustomForm;
  TCursor FCursor = crDefault;
  TCustomForm* FActiveForm = nullptr;
  std::vector<TCustomForm*> FForms;
};

TScreen* Screen();
