// The bases of every control of the library and the composited paint pipeline.
//
// TQuickGraphicControl (windowless) and TQuickWinControl / TQuickCustomControl /
// TExtraQuickCustomControl (windowed) share one flag word (QuickFlags), a vector font that
// follows the parent's, an extended canvas that carries the drawing surface while painting,
// a fade of disabled controls on the animation clock, and the right-click and capture rules.
//
// A paint root (qfComposited) paints itself, its windowless children and its windowed quick
// descendants back to front into one borrowed surface and copies it to its window once. Its
// paint list records, front to back, what of each control is still visible after the opaque
// parts in front of it are taken away, so invalidating a control repaints only that part.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/DIBmp.h"
#include "graphics/QuickDispMetrics.h"
#include "platform/vcl/Controls.h"
#include "text/QuickFont.h"

// QuickFlags bits.
constexpr uint32_t qfNoFlicker = 0x1;
constexpr uint32_t qfRegionRects = 0x2;
constexpr uint32_t qfDIBOnly = 0x4;
constexpr uint32_t qfTransparent = 0x8;
constexpr uint32_t qfComposited = 0x10;
constexpr uint32_t qfNoPaintEntry = 0x20;
constexpr uint32_t qfOverlay = 0x40;
constexpr uint32_t qfEraseBackground = 0x80;
constexpr uint32_t qfDesignBottomHit = 0x100;
constexpr uint32_t qfSolid = 0x200;
constexpr uint32_t qfTouchTarget = 0x400;
constexpr uint32_t qfPreciseHitTest = 0x800;
constexpr uint32_t qfNoScroll = 0x1000;
constexpr uint32_t qfHotMargins = 0x2000;
constexpr uint32_t qfNoChildFocus = 0x4000;

// Paint entry kinds.
constexpr uint32_t pkWindowed = 1;
constexpr uint32_t pkFullOpacity = 2;
constexpr uint32_t pkOverlay = 4;
constexpr uint32_t pkNoOcclude = 8;

#pragma pack(push, 1)
struct PaintEntry {
  TControl* Control;
  int32_t OffsetX;
  int32_t OffsetY;
  TRect Box;           // bounding box of the visible part, in the list owner's coordinates
  win::HRGN Region;    // the visible part when it is not one rectangle; owned, else null
  uint32_t Kind;
};
#pragma pack(pop)
static_assert(sizeof(PaintEntry) == 44);

// The paint list of a control: entries front to back. State 0 means dirty (rebuilt before
// its next use), 1 valid; while LockCount is not 0 invalidation does not use the list.
class TQuickPaintList {
 public:
  TQuickPaintList() = default;
  ~TQuickPaintList() { Clear(); }
  TQuickPaintList(const TQuickPaintList&) = delete;
  TQuickPaintList& operator=(const TQuickPaintList&) = delete;

  int Count() const { return static_cast<int>(FEntries.size()); }
  PaintEntry& Items(int Index) { return FEntries[Index]; }
  const std::vector<PaintEntry>& Entries() const { return FEntries; }
  void Append(const PaintEntry& Entry) { FEntries.push_back(Entry); }
  // Deletes every entry's region and the base clip; empties the list.
  void Clear();

  int State = 0;
  int LockCount = 0;
  win::HRGN BaseClip = nullptr;  // owned

 private:
  std::vector<PaintEntry> FEntries;
};

// The canvas of every quick control: the surface being painted (only during a paint), the
// paint list (made on first request), a copy of the control's flags, the display metrics
// the control draws with, and the overlay-pass bit.
class TQuickControlCanvasEx : public TControlCanvas {
 public:
  explicit TQuickControlCanvasEx(TControl* AControl);

  TDIB* DIB() const { return FDIB; }
  void SetDIB(TDIB* Value) { FDIB = Value; }
  TQuickPaintList* PaintList();
  bool HasPaintList() const { return FPaintList != nullptr; }
  uint32_t QuickFlags = 0;
  TDispMetrics* DisplayMetrics = nullptr;  // not owned
  uint8_t OverlayPass = 0;
  // Where the control's entry stood in its parent's list when that was last built: a hint
  // that saves the search, used only while the entry there is still the control's.
  int EntryHint = -1;
  // The control as a windowed one, or null: painting asks per control, and the canvas learns
  // it once.
  TWinControl* WinControl() const { return FWinControl; }

 private:
  TDIB* FDIB = nullptr;
  TWinControl* FWinControl = nullptr;
  std::unique_ptr<TQuickPaintList> FPaintList;
};

// Forms of the library carry QuickFlags too; they offer them through this.
class TQuickFlagsHolder {
 public:
  virtual ~TQuickFlagsHolder() = default;
  virtual uint32_t QuickFlagsValue() const = 0;
  virtual void SetQuickFlagsValue(uint32_t Value) = 0;
};

// Dropped files: what WM_DROPFILES points at (wParam), owned by the sender.
struct TDropFiles {
  std::vector<std::string> Files;
  TPoint Point;  // client coordinates
};
using TOnDropFilesEvent = std::function<void(const std::vector<std::string>& Files, TPoint Point)>;

// ---- Windowless base ---------------------------------------------------------------------------

class TQuickGraphicControl : public TGraphicControl {
 public:
  explicit TQuickGraphicControl(TComponent* AOwner);
  ~TQuickGraphicControl() override;

  uint32_t QuickFlags() const { return FQuickFlags; }
  void SetQuickFlags(uint32_t Value);
  bool NoFlicker() const { return FQuickFlags & qfNoFlicker; }
  void SetNoFlicker(bool Value) { SetFlag(qfNoFlicker, Value); }
  bool Transparent() const { return FQuickFlags & qfTransparent; }
  void SetTransparent(bool Value) { SetFlag(qfTransparent, Value); }
  bool Solid() const { return FQuickFlags & qfSolid; }
  void SetSolid(bool Value);
  bool PreciseHitTest() const { return FQuickFlags & qfPreciseHitTest; }
  void SetPreciseHitTest(bool Value) { SetFlag(qfPreciseHitTest, Value); }
  bool NoScroll() const { return FQuickFlags & qfNoScroll; }
  void SetNoScroll(bool Value) { SetFlag(qfNoScroll, Value); }
  bool HotMargins() const { return FQuickFlags & qfHotMargins; }
  void SetHotMargins(bool Value);

  float FadeLevel() const { return FFadeLevel; }
  const TRect& HotRect() const { return FHotRect; }
  virtual void UpdateHotRect();
  // Made on first use; owned.
  TQuickFont* QuickFont();
  bool HasQuickFont() const { return FQuickFont != nullptr; }
  virtual void SetQuickFont(TQuickFont* Value);
  // The font's change notification: clears ParentFont unless reading, tells the control.
  void QuickFontChanged();
  // Whether the font is stored: not when it only repeats the parent's.
  bool StoreQuickFont();
  // One frame of the show-disabled fade (the animation clock calls it).
  virtual void FadeStep();
  // Fades towards the disabled look (true) or back; at once when not on screen.
  void StartFade(bool Disabled);

  TQuickControlCanvasEx* QuickCanvas() { return static_cast<TQuickControlCanvasEx*>(Canvas()); }
  // The touches the touch engine delivers to this control (read them with TouchEngine()->TouchAt).
  virtual void DoTouch() {}
  // A control that takes flicks as keys wants no interactive gestures, for itself or its parents.
  void DoGetGestureOptions(TInteractiveGestures& Gestures, TInteractiveGestureOptions& Options) override;

  void Loaded() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Invalidate() override;
  void SetZOrder(bool TopMost) override;
  void SetPaintAlpha(int Value) override;
  void ChangeScale(int M, int D) override;
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnGesture;

 protected:
  TRect GetClientRect() override { return FHotRect; }
  void BoundsChanged() override { UpdateHotRect(); }
  void InvalidateControl(bool IsVisible, bool IsOpaque) override;
  void Paint() override {}
  void SetFlag(uint32_t Flag, bool Value) { SetQuickFlags(Value ? FQuickFlags | Flag : FQuickFlags & ~Flag); }

  uint32_t FQuickFlags = qfSolid | qfTouchTarget;
  float FFadeLevel = 0;
  TRect FHotRect;
  std::unique_ptr<TQuickFont> FQuickFont;

 private:
  void PaintHandler(win::HDC DC, TDIB* Target);
};

// ---- Windowed bases ---------------------------------------------------------------------------

class TQuickWinControl : public TWinControl {
 public:
  explicit TQuickWinControl(TComponent* AOwner);
  ~TQuickWinControl() override;

  uint32_t QuickFlags() const { return FQuickFlags; }
  virtual void SetQuickFlags(uint32_t Value);
  bool NoFlicker() const { return FQuickFlags & qfNoFlicker; }
  void SetNoFlicker(bool Value) { SetFlag(qfNoFlicker, Value); }
  bool Transparent() const { return FQuickFlags & qfTransparent; }
  void SetTransparent(bool Value) { SetFlag(qfTransparent, Value); }
  bool Solid() const { return FQuickFlags & qfSolid; }
  void SetSolid(bool Value) { SetFlag(qfSolid, Value); }
  bool PreciseHitTest() const { return FQuickFlags & qfPreciseHitTest; }
  void SetPreciseHitTest(bool Value) { SetFlag(qfPreciseHitTest, Value); }
  bool NoScroll() const { return FQuickFlags & qfNoScroll; }
  void SetNoScroll(bool Value) { SetFlag(qfNoScroll, Value); }
  // Only with a window: clip-children follows qfComposited.
  virtual void UpdateWindowStyle();
  TQuickFont* QuickFont();
  bool HasQuickFont() const { return FQuickFont != nullptr; }
  virtual void SetQuickFont(TQuickFont* Value);
  void QuickFontChanged();
  bool StoreQuickFont();
  // The union of the bounds of the visible children that move with scrolling.
  virtual TRect ContentExtent();
  virtual void DoTouch() {}

  void Loaded() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Invalidate() override;
  void Update() override;
  void SetZOrder(bool TopMost) override;
  void SetPaintAlpha(int Value) override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void ChangeScale(int M, int D) override;
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnGesture;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void SetFlag(uint32_t Flag, bool Value) { SetQuickFlags(Value ? FQuickFlags | Flag : FQuickFlags & ~Flag); }

  uint32_t FQuickFlags = qfSolid;
  std::unique_ptr<TQuickFont> FQuickFont;
};

// A windowed quick control that paints: it owns an extended canvas.
class TQuickCustomControl : public TQuickWinControl {
 public:
  explicit TQuickCustomControl(TComponent* AOwner);
  ~TQuickCustomControl() override;

  TQuickControlCanvasEx* Canvas() { return FCanvas.get(); }
  TControlCanvas* ControlCanvas() override { return FCanvas.get(); }
  void PaintWithCanvas() override { Paint(); }
  void PaintWindow(win::HDC DC) override;
  void SetQuickFlags(uint32_t Value) override;
  float FadeLevel() const { return FFadeLevel; }
  virtual void FadeStep();
  void StartFade(bool Disabled);
  void WndProc(TMessage& Message) override;

 protected:
  virtual void Paint() {}
  std::unique_ptr<TQuickControlCanvasEx> FCanvas;
  float FFadeLevel = 0;
};

// Adds dropped files and the opacity of a plain colour fill.
class TExtraQuickCustomControl : public TQuickCustomControl {
 public:
  explicit TExtraQuickCustomControl(TComponent* AOwner) : TQuickCustomControl(AOwner) {}

  const TOnDropFilesEvent& OnDropFiles() const { return FOnDropFiles; }
  void SetOnDropFiles(TOnDropFilesEvent Value);
  int FillAlpha() const { return FFillAlpha; }
  void SetFillAlpha(int Value);
  void WndProc(TMessage& Message) override;

 protected:
  void CreateWnd() override;
  TOnDropFilesEvent FOnDropFiles;
  int FFillAlpha = 256;
};

// ---- Shared operations -------------------------------------------------------------------------

// The extended canvas of any control, or null.
TQuickControlCanvasEx* QuickCanvasOf(TControl* Control);
// The flags of any control of the library (0 for platform controls).
uint32_t GetQuickFlags(TControl* Control);
// The class-independent flag setter.
void SetQuickFlagsOf(TControl* Control, uint32_t Flags);
// Sets qfComposited with qfNoFlicker, or clears qfComposited only.
void SetComposited(TControl* Control, bool Value);

// The nearest ancestor-or-self that is a paint root; Offset (in Control's coordinates) grows
// by each skipped control's position and the frame of each skipped window it lies in. A
// control under no root answers itself (Offset unchanged).
TControl* FindPaintRoot(TControl* Control, TPoint& Offset);

// Capture on behalf of a control; releasing clears it only for the control that took it.
void CaptureMouse(TControl* Control);
void ReleaseMouse(TControl* Control);
TControl* CaptureOwner();
// The last windowless quick control that got a right-button press.
TControl* RightClickOwner();

void SetBoundsKeepAnchors(TControl* Control, int Left, int Top, int Width, int Height);
void SetDisplayMetrics(TControl* Control, TDispMetrics* Metrics);
void ApplyDisplayMetrics(TControl* Control);
bool MovesWithScrolling(TControl* Control);
bool IsTouchProximityTarget(TControl* Control);

// The paint opacity setter shared by the bases (marks the list dirty when the opacity class
// changes, then invalidates).
void SetControlOpacity(TControl* Control, int Value, int& Field);

// ---- Paint pipeline -------------------------------------------------------------------------------

void InvalidatePaintList(TControl* Control);
void LockPaintList(TControl* Control);
void UnlockPaintList(TControl* Control);
// The root's list exists and is not locked (rebuilt first when dirty).
bool PaintListUsable(TControl* Root);
// Rebuilds Control's own list when it exists and is dirty.
void EnsurePaintListValid(TControl* Control);
// Invalidates what the control may paint, in its root's window (child windows untouched).
void InvalidateOutside(TControl* Control);
// Invalidates the visible part of Rect (Parent's client coordinates) of Child.
void InvalidateChildRect(TWinControl* Parent, TControl* Child, TRect Rect);
// The paint handler of windowed quick controls and forms. DC null: the control paints its
// own window through the paint cycle (a composited child only validates its window).
void PaintWindowed(TWinControl* Control, win::HDC DC, TDIB* Target);
// Paints the entry's control into the surface in its canvas, blending translucent ones.
void PaintEntryContent(TControl* Control, uint32_t Kind);
// Paints what the control's root shows under the control into Surface at (X, Y).
void PaintRootInto(TControl* Control, TDIB* Surface, int X, int Y);
// Mode bits of ScrollControlArea.
constexpr int scUsePending = 1;
constexpr int scInvalidateOnly = 2;
constexpr int scNoVisibleClip = 4;
// Scrolls Rect (the control's coordinates) of the control's area by (DX, DY).
void ScrollControlArea(TWinControl* Control, TRect Rect, int DX, int DY, int Mode);
// Moves every child that moves with scrolling by (DX, DY).
void ScrollChildren(TWinControl* Control, int DX, int DY);
// Builds Control's list: see the file comment. Exposed for tests.
void RebuildPaintList(TControl* Control);
