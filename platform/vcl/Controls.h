// The platform's control classes: windowless controls (TControl, TGraphicControl) that
// live inside a windowed parent and get their input and paint from it, and windowed
// controls (TWinControl, TCustomControl) behind a window of the window system. Bounds,
// visibility, enabled state, colour and font with parent inheritance, z-order, alignment,
// scaling, mouse and key dispatch with the platform events, context menus, paint opacity.
//
// Messages reach a control through WndProc: a windowed control's window procedure calls
// it, a windowless control gets its parent's mouse and paint messages through Perform.
// Derived classes override WndProc, handle what they handle and pass the rest to their base.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/Input.h"
#include "platform/win/Windows.h"

class TWinControl;
class TPopupMenu;
class TCustomForm;

// Control messages of the platform (CM_) and messages reflected to controls (CN_).
constexpr win::UINT CM_BASE = 0xB000;
constexpr win::UINT CM_ACTIVATE = CM_BASE + 0;
constexpr win::UINT CM_DEACTIVATE = CM_BASE + 1;
constexpr win::UINT CM_DIALOGKEY = CM_BASE + 5;
constexpr win::UINT CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr win::UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr win::UINT CM_HITTEST = CM_BASE + 10;
constexpr win::UINT CM_VISIBLECHANGED = CM_BASE + 11;
constexpr win::UINT CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr win::UINT CM_COLORCHANGED = CM_BASE + 13;
constexpr win::UINT CM_FONTCHANGED = CM_BASE + 14;
constexpr win::UINT CM_CURSORCHANGED = CM_BASE + 15;
constexpr win::UINT CM_TEXTCHANGED = CM_BASE + 18;
constexpr win::UINT CM_MOUSEENTER = CM_BASE + 19;
constexpr win::UINT CM_MOUSELEAVE = CM_BASE + 20;
constexpr win::UINT CM_PARENTSHOWHINTCHANGED = CM_BASE + 23;
constexpr win::UINT CM_SHOWINGCHANGED = CM_BASE + 33;
constexpr win::UINT CM_CONTROLLISTCHANGE = CM_BASE + 44;
constexpr win::UINT CM_CONTROLCHANGE = CM_BASE + 54;
constexpr win::UINT CM_MOUSEWHEEL = CM_BASE + 67;
constexpr win::UINT CM_DESIGNHITTEST = CM_BASE + 28;
constexpr win::UINT CM_GESTURE = CM_BASE + 84;
constexpr win::UINT CN_BASE = 0xBC00;
constexpr win::UINT CN_KEYDOWN = CN_BASE + win::WM_KEYDOWN;
constexpr win::UINT CN_KEYUP = CN_BASE + win::WM_KEYUP;
constexpr win::UINT CN_CHAR = CN_BASE + win::WM_CHAR;
constexpr win::UINT CN_SYSKEYDOWN = CN_BASE + win::WM_SYSKEYDOWN;
constexpr win::UINT CN_SYSKEYUP = CN_BASE + win::WM_SYSKEYUP;
constexpr win::UINT CN_KEYLAST = CN_BASE + win::WM_KEYLAST;

struct TMessage {
  win::UINT Msg = 0;
  win::WPARAM WParam = 0;
  win::LPARAM LParam = 0;
  win::LRESULT Result = 0;
};

// Shift state bits (a set in declaration order).
using TShiftState = uint16_t;
constexpr TShiftState ssShift = 0x001;
constexpr TShiftState ssAlt = 0x002;
constexpr TShiftState ssCtrl = 0x004;
constexpr TShiftState ssLeft = 0x008;
constexpr TShiftState ssRight = 0x010;
constexpr TShiftState ssMiddle = 0x020;
constexpr TShiftState ssDouble = 0x040;
constexpr TShiftState ssTouch = 0x080;
constexpr TShiftState ssPen = 0x100;

// The shift state of a mouse message's key flags, plus Alt from the keyboard.
TShiftState MouseShiftState(win::WPARAM Keys);
// The shift state of the keyboard now.
TShiftState KeyboardShiftState();

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

using TAnchors = uint8_t;
constexpr TAnchors akLeft = 1, akTop = 2, akRight = 4, akBottom = 8;

// Cursors are the platform's numbers: 0 default, negative standard shapes.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crNo = -18;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
// The window system's cursor shape for a cursor number (arrow for unknown ones).
win::HCURSOR CursorShape(TCursor Cursor);

// ControlStyle bits.
constexpr uint32_t csAcceptsControls = 0x0001;
constexpr uint32_t csCaptureMouse = 0x0002;
constexpr uint32_t csClickEvents = 0x0008;
constexpr uint32_t csSetCaption = 0x0020;
constexpr uint32_t csOpaque = 0x0040;
constexpr uint32_t csDoubleClicks = 0x0080;
constexpr uint32_t csNoStdEvents = 0x0800;
constexpr uint32_t csParentBackground = 0x20000;
constexpr uint32_t csGestures = 0x100000;

// ControlState bits.
constexpr uint32_t csLButtonDown = 0x0001;
constexpr uint32_t csClicked = 0x0002;
constexpr uint32_t csAlignmentNeeded = 0x0010;
constexpr uint32_t csFocusing = 0x0020;
constexpr uint32_t csCreating = 0x0040;
constexpr uint32_t csPaintCopy = 0x0080;
constexpr uint32_t csDestroyingHandle = 0x0200;
constexpr uint32_t csAligning = 0x4000;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;
using TCanResizeEvent = std::function<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;

// Widths around a control used by alignment with margins and by hot margins.
struct TMargins {
  int Left = 3, Top = 3, Right = 3, Bottom = 3;
  friend bool operator==(const TMargins&, const TMargins&) = default;
};

class TControl;

// Gestures the platform turns into actions of a control itself (a set in declaration order).
using TInteractiveGestures = uint8_t;
constexpr TInteractiveGestures igZoom = 0x01, igPan = 0x02, igRotate = 0x04, igTwoFingerTap = 0x08,
                               igPressAndTap = 0x10;
using TInteractiveGestureOptions = uint8_t;
constexpr TInteractiveGestureOptions igoPanSingleFingerHorizontal = 0x01, igoPanSingleFingerVertical = 0x02,
                                     igoPanInertia = 0x04, igoPanGutter = 0x08, igoParentPassthrough = 0x10;
// The system's pen and touch behaviour over a control.
using TTabletOptions = uint16_t;
constexpr TTabletOptions toPressAndHold = 0x001, toPenTapFeedback = 0x002, toPenBarrelFeedback = 0x004,
                         toTouchUIForceOn = 0x008, toTouchUIForceOff = 0x010, toTouchSwitch = 0x020,
                         toFlicks = 0x040, toSmoothScrolling = 0x080, toFlickFallbackKeys = 0x100;

// A control's touch settings (the Touch property). With ParentTabletOptions the tablet
// options in force are the parent's.
class TTouchManager {
 public:
  explicit TTouchManager(TControl* AControl) : FControl(AControl) {}

  TInteractiveGestures InteractiveGestures() const { return FInteractiveGestures; }
  void SetInteractiveGestures(TInteractiveGestures Value) { FInteractiveGestures = Value; }
  TInteractiveGestureOptions InteractiveGestureOptions() const { return FInteractiveGestureOptions; }
  void SetInteractiveGestureOptions(TInteractiveGestureOptions Value) { FInteractiveGestureOptions = Value; }
  // The options in force: the parent's while ParentTabletOptions is on.
  TTabletOptions TabletOptions() const;
  void SetTabletOptions(TTabletOptions Value);
  bool ParentTabletOptions() const { return FParentTabletOptions; }
  void SetParentTabletOptions(bool Value) { FParentTabletOptions = Value; }

 private:
  TControl* FControl;
  TInteractiveGestures FInteractiveGestures = igPan | igPressAndTap;
  TInteractiveGestureOptions FInteractiveGestureOptions =
      igoPanSingleFingerHorizontal | igoPanSingleFingerVertical | igoPanInertia | igoPanGutter | igoParentPassthrough;
  TTabletOptions FTabletOptions = toPressAndHold | toPenTapFeedback | toPenBarrelFeedback | toFlicks;
  bool FParentTabletOptions = true;
};

// A canvas that draws for a control; it never makes a context of its own, the paint code
// binds it to the context it paints with (SetHandle) and unbinds it afterwards.
class TControlCanvas : public TCanvas {
 public:
  TControl* Control() const { return FControl; }
  void SetControl(TControl* Value) { FControl = Value; }
  // True for the library's extended canvas (which carries a drawing surface); lets the
  // paint code find it without a type query per control.
  bool IsExtended() const { return FExtended; }

 protected:
  bool FExtended = false;

 private:
  TControl* FControl = nullptr;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  // --- Tree ---
  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);
  bool HasParent() const { return FParent != nullptr; }

  // --- Geometry (parent client coordinates) ---
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect ClientRect() { return GetClientRect(); }
  int ClientWidth() { return GetClientRect().Width(); }
  int ClientHeight() { return GetClientRect().Height(); }
  void SetClientWidth(int Value);
  void SetClientHeight(int Value);
  // The screen position of the client area's (0, 0).
  virtual TPoint ClientOrigin();
  TPoint ClientToScreen(TPoint P);
  TPoint ScreenToClient(TPoint P);
  // P in this control's client coordinates, answered in Parent's.
  TPoint ClientToParent(TPoint P, TWinControl* AParent = nullptr);

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value);
  TMargins& Margins() { return FMargins; }
  const TMargins& Margins() const { return FMargins; }
  bool AlignWithMargins() const { return FAlignWithMargins; }
  void SetAlignWithMargins(bool Value);

  // --- State ---
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);
  // Visible up to a shown window.
  virtual bool IsShowing();
  uint32_t ControlStyle() const { return FControlStyle; }
  void SetControlStyle(uint32_t Value) { FControlStyle = Value; }
  uint32_t ControlState() const { return FControlState; }
  void SetControlState(uint32_t Value) { FControlState = Value; }

  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  TFont* Font() { return &FFont; }
  void SetFont(TFont* Value) { FFont.Assign(Value); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  const std::string& Caption() const { return FText; }
  void SetCaption(const std::string& Value);
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);

  // Paint opacity: above 255 opaque, 1..255 translucent, below 1 invisible.
  int PaintAlpha() const { return FPaintAlpha; }
  virtual void SetPaintAlpha(int Value) { FPaintAlpha = Value; }
  // What the control paints fully opaque (hiding what lies behind), everything it may
  // paint (possibly beyond its bounds), and the region a paint root clips to (owned by the
  // caller); all in the control's coordinates.
  virtual TRect GetRect_Opacity();
  virtual TRect GetRect_Outside();
  virtual win::HRGN GetRgn_BaseClip();

  // The canvas the control paints with (null for controls that do not paint themselves).
  virtual TControlCanvas* ControlCanvas() { return nullptr; }
  // Runs the control's own painting on its canvas, which the caller has bound already.
  virtual void PaintWithCanvas() {}

  // --- Messages ---
  win::LRESULT Perform(win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam);
  virtual void WndProc(TMessage& Message);
  // What happens to a message nobody handled.
  virtual void DefaultHandler(TMessage& Message);

  // --- Painting ---
  virtual void Invalidate();
  virtual void Update();
  void Repaint();
  virtual void BringToFront() { SetZOrder(true); }
  virtual void SendToBack() { SetZOrder(false); }
  virtual void SetZOrder(bool TopMost);

  // --- Touch ---
  TTouchManager& Touch() { return FTouch; }
  const TTouchManager& Touch() const { return FTouch; }
  // The gestures the control wants the platform to turn into its actions.
  virtual void DoGetGestureOptions(TInteractiveGestures& Gestures, TInteractiveGestureOptions& Options);

  // --- Scaling ---
  void ScaleBy(int M, int D) { ChangeScale(M, D); }
  virtual void ChangeScale(int M, int D);

  // --- Mouse ---
  bool MouseCapture();
  void SetMouseCapture(bool Value);
  // The mouse-wheel route: the form's handler first, then CM_MOUSEWHEEL to this control.
  virtual void MouseWheelHandler(TMessage& Message);
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseWheelEvent OnMouseWheel;
  TContextPopupEvent OnContextPopup;
  TNotifyEvent OnResize;
  TCanResizeEvent OnCanResize;

 protected:
  virtual TRect GetClientRect();
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void DoContextPopup(TPoint MousePos, bool& Handled);
  virtual void Resize();
  virtual bool CanResize(int& NewWidth, int& NewHeight);
  // Runs after the bounds changed (the windowed base first updates its window).
  virtual void BoundsChanged() {}
  // The parent's invalidation of this control's area (windowless controls only).
  virtual void InvalidateControl(bool IsVisible, bool IsOpaque);
  // The context-menu request at a screen position (-1, -1: from the keyboard).
  virtual void WMContextMenu(TMessage& Message);
  virtual void VisibleChanging() {}
  void Changed();
  void SendCancelMode(TControl* Sender);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Sets the fields without side effects (for the windowed base and alignment).
  void StoreBounds(int ALeft, int ATop, int AWidth, int AHeight);

  friend class TWinControl;

  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = TAlign::alNone;
  TAnchors FAnchors = akLeft | akTop;
  TMargins FMargins;
  bool FAlignWithMargins = false;
  bool FVisible = true;
  bool FEnabled = true;
  uint32_t FControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  uint32_t FControlState = 0;
  TColor FColor = clWindow;
  bool FParentColor = true;
  TFont FFont;
  bool FParentFont = true;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TCursor FCursor = crDefault;
  std::string FText;
  TPopupMenu* FPopupMenu = nullptr;
  int FPaintAlpha = 256;
  TTouchManager FTouch{this};

 private:
  void MouseMessage(TMessage& Message);
};

class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;

  TControlCanvas* Canvas() { return FCanvas.get(); }
  TControlCanvas* ControlCanvas() override { return FCanvas.get(); }
  void PaintWithCanvas() override { Paint(); }
  void WndProc(TMessage& Message) override;

 protected:
  virtual void Paint() {}
  // Takes ownership of ACanvas (the quick bases put their own canvas in).
  void ReplaceCanvas(TControlCanvas* ACanvas);

 private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// Window creation parameters.
struct TCreateParams {
  std::string Caption;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  win::HWND WndParent = nullptr;
  uint32_t WindowClassStyle = 0;
  win::HCURSOR ClassCursor = 0;
  std::string WinClassName;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // --- Window ---
  // Made on first request (needs a parent with a window, or a native parent window).
  win::HWND Handle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded() { Handle(); }
  void DestroyHandle();
  void RecreateWnd();
  // A window of the window system to live in when there is no platform parent.
  win::HWND ParentWindow() const { return FParentWindow; }
  void SetParentWindow(win::HWND Value);
  bool IsShowing() override;
  bool Showing() { return IsShowing(); }

  // --- Children: windowless ones first, then windowed ones, each in z-order bottom first ---
  int ControlCount() const { return static_cast<int>(FControls.size() + FWinControls.size()); }
  TControl* Controls(int Index) const;
  const std::vector<TControl*>& GraphicChildren() const { return FControls; }
  const std::vector<TWinControl*>& WindowedChildren() const { return FWinControls; }
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  bool ContainsControl(TControl* Control);
  // The topmost child under P (client coordinates) that answers CM_HITTEST, or null.
  TControl* ControlAtPos(TPoint P, bool AllowDisabled, bool AllowWinControls = false);

  // --- Alignment ---
  // Widths (left, top, right, bottom) kept free inside the client area for aligned children.
  const TRect& Padding() const { return FPadding; }
  void SetPadding(const TRect& Value);
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  bool AlignDisabled() const { return FAlignLevel > 0; }
  void Realign();
  virtual void AlignControls(TControl* AControl, TRect& Rect);

  // --- Focus and keys ---
  virtual bool CanFocus();
  bool Focused();
  virtual void SetFocus();
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value) { FTabStop = Value; }
  // Form key preview, then KeyDown and OnKeyDown; answers true when the key was taken.
  bool DoKeyDown(uint16_t& Key, TShiftState Shift);
  bool DoKeyUp(uint16_t& Key, TShiftState Shift);
  bool DoKeyPress(char& Key);

  TBrush* Brush() { return &FBrush; }

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void WndProc(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;
  void Invalidate() override;
  void Update() override;
  void SetZOrder(bool TopMost) override;
  void ChangeScale(int M, int D) override;
  TPoint ClientOrigin() override;
  // Paints the window content onto DC (the background of the windowed control itself).
  virtual void PaintWindow(win::HDC DC) { (void)DC; }
  // Paints the visible windowless children onto DC, each clipped to its bounds.
  void PaintControls(win::HDC DC, TControl* First);
  // The whole paint: window content, then the windowless children.
  void PaintHandler(win::HDC DC);
  void ScrollBy(int DeltaX, int DeltaY);

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

 protected:
  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& Params);
  virtual void DestroyWnd();
  void CreateHandle();
  TRect GetClientRect() override;
  virtual void KeyDown(uint16_t& Key, TShiftState Shift);
  virtual void KeyUp(uint16_t& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  virtual void DoEnter();
  virtual void DoExit();
  // Puts Child's window in the z-order its place in the parent's list gives.
  void UpdateControlOrder(TWinControl* Child);
  // Shows or hides the window to match Visible.
  virtual void UpdateShowing();
  // The paint cycle of a plain windowed control: window content, then windowless children.
  void WMPaint(TMessage& Message);
  void ArrangeAnchors(int OldWidth, int OldHeight);

  friend class TControl;
  win::HWND FHandle = nullptr;
  win::HWND FParentWindow = nullptr;
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FWinControls;
  int FAlignLevel = 0;
  TRect FPadding;
  bool FTabStop = false;
  TBrush FBrush;

 private:
  static win::LRESULT WindowProcedure(win::HWND Wnd, win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam);
  void MouseForChildren(TMessage& Message, bool& Handled);
  // The desktop's defaults: gestures configured from the options of the control under the
  // contact, system gestures from its tablet options.
  void GestureNotify(TMessage& Message);
  void QuerySystemGestureStatus(TMessage& Message);
};

class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;

  TControlCanvas* Canvas() { return FCanvas.get(); }
  TControlCanvas* ControlCanvas() override { return FCanvas.get(); }
  void PaintWithCanvas() override { Paint(); }
  void PaintWindow(win::HDC DC) override;

 protected:
  virtual void Paint() {}
  // Takes ownership of ACanvas.
  void ReplaceCanvas(TControlCanvas* ACanvas);
  std::unique_ptr<TControlCanvas> FCanvas;
};

// The control whose window is Wnd (null when the window is not a control's).
TWinControl* FindControl(win::HWND Wnd);
// The control under a screen position: the window's control, then its deepest windowless
// child that answers CM_HITTEST. Disabled controls count only with AllowDisabled.
TControl* FindDragTarget(TPoint Pos, bool AllowDisabled);
// The form a control sits on (null when none).
TCustomForm* GetParentForm(TControl* Control);
// The windowless control that holds the mouse on behalf of its parent's window.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* Control);
// The module instance windows of the platform classes are registered for.
win::HINSTANCE PlatformInstance();
