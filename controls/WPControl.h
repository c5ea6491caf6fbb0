// The composited panel and the form bases of the library.
//
// TWPControl paints a tiled wallpaper (or its colour), may draw a frame in its non-client
// area, and can make child forms that touch its edges follow its resizing. TWPControlForm is
// the same panel made a paint root, with key and wheel routing for a panel that lives in a
// foreign window (the plug-in editor's client panel, which a host parents into its window).
// TCustomWPForm makes a form a composited root with its own frame, minimum and maximum
// sizes on a grid, edge snapping and a collapsed (captionized) state; TPluginSupportForm is
// the borderless, unscaled base of plug-in editor forms.
#pragma once

#include <cstdint>

#include "controls/QuickControls.h"
#include "platform/vcl/Forms.h"

// TWPControlOptions bits.
using TWPControlOptions = uint16_t;
constexpr TWPControlOptions wpPlainBackground = 1 << 0;
constexpr TWPControlOptions wpNoFlickerSizing = 1 << 1;
constexpr TWPControlOptions wpWheelOnCapture = 1 << 2;
constexpr TWPControlOptions wpSnapChildren = 1 << 3;
constexpr TWPControlOptions wpNoBorderAnimOnShow = 1 << 4;
constexpr TWPControlOptions wpNoFocusAnim = 1 << 5;
constexpr TWPControlOptions wpNoGlass = 1 << 6;
constexpr TWPControlOptions wpNoBlur = 1 << 7;
constexpr TWPControlOptions wpNoMaximizedBorder = 1 << 8;
constexpr TWPControlOptions wpSnapHResize = 1 << 9;
constexpr TWPControlOptions wpSnapVResize = 1 << 10;
constexpr TWPControlOptions wpMovable = 1 << 11;
constexpr TWPControlOptions wpNoMoveFromClient = 1 << 12;

// The message a form posts itself to end the locked redraw of its parent after sizing.
constexpr win::UINT WM_UNLOCKPARENT = 1388;

// WM_SIZING edges.
constexpr int WMSZ_LEFT = 1, WMSZ_RIGHT = 2, WMSZ_TOP = 3, WMSZ_TOPLEFT = 4, WMSZ_TOPRIGHT = 5, WMSZ_BOTTOM = 6,
              WMSZ_BOTTOMLEFT = 7, WMSZ_BOTTOMRIGHT = 8;

// Tiles a wallpaper over (0, 0, Width, Height): the top-left part (shifted by the tile
// origin) and the right and bottom bands are drawn once, the band between the fixed parts
// repeats. An empty wallpaper fills with the colour instead (at FillAlpha on a surface).
struct TWallpaperTiling {
  TDIBmp* WallPaper = nullptr;
  TRect Border;          // widths of the fixed left, top, right and bottom bands
  TPoint Origin;         // minus the frame's left and top widths
  TColor Color = 0;
  int FillAlpha = 256;
  void TileOnto(TDIB& Surface, int Width, int Height) const;
  void TileOnto(win::HDC DC, int Width, int Height) const;
};

class TWPControl : public TExtraQuickCustomControl {
 public:
  explicit TWPControl(TComponent* AOwner);
  ~TWPControl() override;

  TWPControlOptions Options() const { return FOptions; }
  void SetOptions(TWPControlOptions Value) { FOptions = Value; }
  const TRect& Border() const { return FTiling.Border; }
  void SetBorder(const TRect& Value);
  const TRect& WindowBorder() const { return FWindowBorder; }
  void SetWindowBorder(const TRect& Value);
  TDIBmp* WallPaper() { return &FWallPaper; }
  // Copies Value into the owned wallpaper.
  void SetWallPaper(TDIBmp* Value);
  const TPoint& TileOrigin() const { return FTiling.Origin; }

  void ChangeScale(int M, int D) override;
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnMove;
  TNotifyEvent OnPaint;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  TWallpaperTiling Tiling();
  void PaintFrame();
  void FollowChildForms(const win::WINDOWPOS& Pos);

  TDIBmp FWallPaper;
  TWPControlOptions FOptions = 0;
  TRect FWindowBorder;
  TWallpaperTiling FTiling;
};

class TWPControlForm : public TWPControl {
 public:
  explicit TWPControlForm(TComponent* AOwner);
  void WndProc(TMessage& Message) override;
  void MouseWheelHandler(TMessage& Message) override;

 private:
  bool FRouting = false;
};

// Reparenting for a panel that a host shows in its own window.
// Hides the control when Window is null, detaches it from its platform parent, gives it the
// native parent window, and shows it when a window was given.
void ParentToWindow(TWinControl* Control, win::HWND Window);
// Sets the platform parent (null detaches); the native parent window becomes Window only
// without a platform parent.
void ReparentTo(TWinControl* Control, win::HWND Window, TWinControl* Parent);

// The wheel routing of panels and editor forms inside foreign windows: the wheel goes to the
// control under the mouse, not to the focused one.
void RouteWheelBroadcast(TWinControl* Self, TMessage& Message, bool& Routing);
// Answers true when the raw wheel message was taken.
bool RouteRawWheel(TWinControl* Self, TMessage& Message);
// Reflected key messages not handled are offered to the control's key dispatch.
void OfferReflectedKey(TWinControl* Self, TMessage& Message);

// ---- Forms -----------------------------------------------------------------------------------

// Library-wide switch: while true, forms neither snap nor keep themselves on screen.
bool& SnappingSuspended();

class TCustomWPForm : public TForm, public TQuickFlagsHolder {
 public:
  explicit TCustomWPForm(TComponent* AOwner);
  ~TCustomWPForm() override;

  TQuickControlCanvasEx* QuickCanvas() { return static_cast<TQuickControlCanvasEx*>(Canvas()); }
  uint32_t QuickFlags() const { return FQuickFlags; }
  void SetQuickFlags(uint32_t Value);
  uint32_t QuickFlagsValue() const override { return FQuickFlags; }
  void SetQuickFlagsValue(uint32_t Value) override { SetQuickFlags(Value); }

  TWPControlOptions Options() const { return FOptions; }
  void SetOptions(TWPControlOptions Value) { FOptions = Value; }
  const TRect& WindowBorder() const { return FWindowBorder; }
  virtual void SetWindowBorder(const TRect& Value);
  const TRect& MaximizedBorder() const { return FMaxBorder; }
  void SetMaximizedBorder(const TRect& Value);
  const TRect& NCBorder() const { return FNCBorder; }
  bool Bordered() const { return FBordered; }
  // (minimum width, minimum height, maximum width, maximum height) of the client area.
  const TRect& MinMax() const { return FMinMax; }
  void SetMinMax(const TRect& Value);
  void SetDirectMinMax(const TRect& Value) { FMinMax = Value; }
  // The size grid; a step below 1 counts as 1.
  TPoint SizingSnap() const { return FSizingSnap; }
  void SetSizingSnap(TPoint Value) { FSizingSnap = Value; }
  TPoint CaptionSize() const { return FCaptionSize; }
  void SetCaptionSize(TPoint Value) { FCaptionSize = Value; }
  bool Captionized();
  void SetCaptionizedValue(bool Value) { SetCaptionized(Value, false); }
  bool Maximized();
  bool BorderAnimationPending() const { return FBorderAnimPending; }

  virtual void RefreshFrame();
  virtual void SetBordered(bool Value);
  virtual TRect GetInnerRect();
  virtual void UpdateWindowStyle();
  virtual bool IsSolid() { return FQuickFlags & qfSolid; }
  virtual bool IsShown() { return Visible(); }
  virtual void RememberNormalSize();
  virtual void SetCaptionized(bool Value, bool KeepRight);
  virtual void SetMaximized(bool Value);
  virtual void KeepOnScreen(int& Left, int& Top, int Width, int Height);
  virtual void MarkActive() {}
  virtual void FocusAsChild();
  // Makes the form visible without activating it.
  void ShowNoActivate();

  // The non-client hit test at a point in window coordinates.
  win::LRESULT HitTest(int X, int Y);
  // Edge snapping and the size grid: Mode 0 moves, otherwise the WMSZ_ edge being dragged.
  void SnapRect(int Mode, TRect& Rect);
  // The size constraint: clamps a proposed window size unless the size is fixed.
  void ConstrainSize(int& Width, int& Height);
  // Placement: the normal bounds (answers 2 when maximised, else 0) and their setters.
  int GetNormalBounds(TRect& Bounds);
  void SetClientBounds(int X, int Y, int Width, int Height);
  void SetNormalBounds(const TRect& Bounds);

  void SetZOrder(bool TopMost) override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void ChangeScale(int M, int D) override;
  void MouseWheelHandler(TMessage& Message) override;
  void WndProc(TMessage& Message) override;

 protected:
  bool CanResize(int& NewWidth, int& NewHeight) override;
  void CreateWnd() override;
  void WindowPosChanging(win::WINDOWPOS& Pos);
  int ShowCommand() override;
  int SnapStepX() const { return FSizingSnap.X < 1 ? 1 : FSizingSnap.X; }
  int SnapStepY() const { return FSizingSnap.Y < 1 ? 1 : FSizingSnap.Y; }

  TRect FWindowBorder;
  TRect FMaxBorder;
  TRect FNCBorder;
  bool FBordered = true;
  bool FBorderAnimPending = false;
  TRect FMinMax{0, 0, 8192, 8192};
  TPoint FSizingSnap{1, 1};
  TPoint FCaptionSize;
  TWPControlOptions FOptions = wpPlainBackground | wpMovable;
  uint32_t FQuickFlags = qfSolid;
  TPoint FSavedNormalSize;
  bool FNoActivate = false;
};

class TPluginSupportForm : public TCustomWPForm {
 public:
  explicit TPluginSupportForm(TComponent* AOwner);

  void SetFocus() override;
  void KeepOnScreen(int& Left, int& Top, int Width, int Height) override;
  void MouseWheelHandler(TMessage& Message) override;
  void WndProc(TMessage& Message) override;

 protected:
  void Paint() override;

 private:
  bool FRouting = false;
};

// A form with the child-form rules: shown or clicked, a child form takes the focus (unless
// qfNoChildFocus) and becomes its parent form's active control; hidden, it hands the focus to
// the topmost other visible windowed sibling. Its caption control follows its text.
class TUnpaintedWPForm : public TCustomWPForm {
 public:
  explicit TUnpaintedWPForm(TComponent* AOwner) : TCustomWPForm(AOwner) {}
  ~TUnpaintedWPForm() override;

  TControl* CaptionControl() const { return FCaptionControl; }
  void SetCaptionControl(TControl* Value);
  uint32_t FormOptions() const { return FFormOptions; }
  void SetFormOptions(uint32_t Value) { FFormOptions = Value; }
  // A stay-on-top form shows modally as a normal one.
  int ShowModal() override;
  void WndProc(TMessage& Message) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DoShow() override;
  void DoHide() override;
  void BecomeActiveChild();
  void Unhook();

  TControl* FCaptionControl = nullptr;
  uint32_t FFormOptions = 1;
};

// The form shown last that is still visible (null when none).
TCustomForm* CurrentWPForm();
// Library-wide switch: the application is active as the only instance. While it is on, an
// active child-rule form hooks the mouse so that a non-client right press marks its form.
bool& SingleInstanceActive();

// A form with a tiled bitmap background and frame (or a plain colour and a drawn frame).
class TWPForm : public TUnpaintedWPForm {
 public:
  explicit TWPForm(TComponent* AOwner) : TUnpaintedWPForm(AOwner) {}

  const TRect& Border() const { return FBorder; }
  void SetBorder(const TRect& Value);
  // Referenced, not owned.
  TDIBmp* Bmp() const { return FBmp; }
  void SetBmp(TDIBmp* Value);
  void WndProc(TMessage& Message) override;

 protected:
  void Paint() override;
  void PaintFrame();

  TRect FBorder;
  TDIBmp* FBmp = nullptr;
};
