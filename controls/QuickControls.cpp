// The quick control bases and the composited paint pipeline. Every step that moves a
// surface's origin or clip, or a device context's origin or clip, does it under a paint
// state guard, so a control painting in between never sees another control's coordinates.
#include "controls/QuickControls.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "controls/PaintGuards.h"
#include "controls/QuickTouch.h"
#include "graphics/DIBPrimitives.h"
#include "platform/services/AnimationClock.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Regions.h"

namespace {

// Weak: they read as null once their control starts going away.
TWeakRef<TControl> gRightClickOwner;
// CaptureMouse sets this and ReleaseMouse clears it. TQuickWinControl's WM_CAPTURECHANGED handler
// compares it with itself to decide whether to send itself a button-up, so the order in which it
// changes relative to the real capture matters.
TWeakRef<TControl> gCaptureOwner;

using win::TRegion;

// A null handle gives an empty region. Callers shift the result, so they work on a copy and leave
// the source region as it was.
TRegion CopyOf(win::HRGN Region) { return Region ? *Region : TRegion(); }

TRect Moved(TRect R, int DX, int DY) {
  R.Offset(DX, DY);
  return R;
}

// A quick canvas already holds its control's windowed form, found once when the canvas was made,
// so the dynamic_cast is needed just for controls without one. Null means the control has no
// window of its own.
TWinControl* AsWin(TControl* C) {
  if (TQuickControlCanvasEx* q = QuickCanvasOf(C)) return q->WinControl();
  return dynamic_cast<TWinControl*>(C);
}

bool IsRoot(TControl* C) {
  TQuickControlCanvasEx* q = QuickCanvasOf(C);
  return q && (q->QuickFlags & qfComposited);
}

// Where C's client area lies in the coordinates of C's paint list. A root paints a composited
// window from its outer corner, frame and all, while the window's children sit in its client
// coordinates; a root's own list is in client coordinates.
TPoint ClientInList(TControl* C) {
  TWinControl* w = AsWin(C);
  if (!w || !w->HandleAllocated() || IsRoot(C)) return TPoint{};
  TRect wr;
  TPoint p{0, 0};
  win::GetWindowRect(w->Handle(), wr);
  win::ClientToScreen(w->Handle(), p);
  return TPoint{p.X - wr.Left, p.Y - wr.Top};
}

// A child's origin in its parent's list coordinates.
TPoint PositionInList(TControl* Child, TPoint ParentClient) {
  return TPoint{Child->Left() + ParentClient.X, Child->Top() + ParentClient.Y};
}

bool RootWindowShowing(TControl* Root) {
  TWinControl* w = AsWin(Root);
  return w && w->HandleAllocated() && win::IsWindowVisible(w->Handle());
}

// Intersects DC's clip with a region given in the DC's logical coordinates.
void ClipToLogicalRegion(win::HDC DC, TRegion Region) {
  TPoint wo, vo;
  win::GetWindowOrgEx(DC, &wo);
  win::GetViewportOrgEx(DC, &vo);
  // Clip regions are kept in device coordinates, where device = logical - window origin + viewport
  // origin. With a window origin of 30 and a viewport origin of 0, logical x 40 becomes device x
  // 10.
  Region.Offset(vo.X - wo.X, vo.Y - wo.Y);
  win::ExtSelectClipRgn(DC, Region.Handle(), win::RGN_AND);
}

// The part of a region that lies in Box: small when Box is, so cheap to clip with. A box
// wholly inside is its own part, found without building a region.
TRegion PartIn(const TRegion& Region, const TRect& Box) {
  TRegion part(Box);
  if (!Region.Covers(Box)) part.Intersect(Region);
  return part;
}

// The DC's effective clip as rectangles in its logical coordinates.
std::vector<TRect> LogicalClipRects(win::HDC DC) {
  TRegion r;
  std::vector<TRect> out;
  TRect box;
  // GetClipRgn answers 1 when a clip region has been selected. With none selected, the clip box is
  // the whole answer as one rectangle, or the result is empty when nothing can be drawn.
  if (win::GetClipRgn(DC, r.Handle()) != 1) {
    if (win::GetClipBox(DC, &box) != win::NULLREGION) out.push_back(box);
    return out;
  }
  TPoint wo, vo;
  win::GetWindowOrgEx(DC, &wo);
  win::GetViewportOrgEx(DC, &vo);
  win::GetClipBox(DC, &box);
  r.Offset(wo.X - vo.X, wo.Y - vo.Y);
  // The selected region may reach past what the context can show, so it is cut to the clip box.
  // The shift on the line before brings it from device to logical coordinates, as GetClipBox
  // answers in logical ones.
  r.Intersect(box);
  for (const TRect& x : win::GetRegionRects(r.Handle())) out.push_back(x);
  return out;
}

void MoveWindowOrg(win::HDC DC, int DX, int DY) {
  TPoint o;
  win::GetWindowOrgEx(DC, &o);
  // Lowering the window origin moves later drawing right and down. From an origin of 0, DX = 5
  // sets it to -5, so logical x 0 lands on device x 5.
  win::SetWindowOrgEx(DC, o.X - DX, o.Y - DY, nullptr);
}

// The context state of one paint-list entry: the level saved, the clip narrowed to the
// entry's visible part and the window origin moved to the entry's corner. It is set up only
// when the entry's control first draws through the context (most draw only into the
// surface), and undone when the guard ends if it was.
class TEntryContextState final : public TCanvasSetup {
 public:
  // The entry is held by reference, so the paint list it belongs to must not be cleared or rebuilt
  // while this guard lives.
  TEntryContextState(const PaintEntry& Entry, const TRect& Clip) : FEntry(Entry), FClip(Clip) {}
  ~TEntryContextState() {
    // A canvas that still waits for this setup would be left pointing at a dead object. Binding
    // the same context again without a setup drops that pointer.
    if (FCanvas && FCanvas->PendingSetup() == this) FCanvas->SetHandle(FCanvas->BoundHandle());
    if (FDC) win::RestoreDC(FDC, FLevel);
  }
  TEntryContextState(const TEntryContextState&) = delete;
  TEntryContextState& operator=(const TEntryContextState&) = delete;

  // Binds Canvas to DC with the state still to be set up.
  void Bind(TCanvas* Canvas, win::HDC DC) {
    FCanvas = Canvas;
    // Once Prepare has run, the context is already clipped and moved, so the canvas is bound with
    // nothing left to do. Otherwise this object is handed over and Prepare runs at the first use
    // of the context.
    Canvas->SetHandle(DC, FDC ? nullptr : this);
  }

  void Prepare(win::HDC DC) override {
    // A second call must not save, clip and shift again, as the destructor restores a single
    // level.
    if (FDC) return;
    FDC = DC;
    FLevel = win::SaveDC(DC);
    // The clip is narrowed before the origin moves, because the entry's box and region are in the
    // list owner's coordinates and not in those of the entry's control.
    if (FEntry.Region)
      ClipToLogicalRegion(DC, PartIn(*FEntry.Region, IntersectRect(FEntry.Box, FClip)));
    else
      win::IntersectClipRect(DC, FEntry.Box.Left, FEntry.Box.Top, FEntry.Box.Right, FEntry.Box.Bottom);
    MoveWindowOrg(DC, FEntry.OffsetX, FEntry.OffsetY);
  }

 private:
  const PaintEntry& FEntry;
  TRect FClip;
  TCanvas* FCanvas = nullptr;
  win::HDC FDC = nullptr;
  int FLevel = 0;
};

bool Composited(TControl* C) {
  // A windowed quick control with an extended canvas that is not a root itself.
  TQuickControlCanvasEx* q = QuickCanvasOf(C);
  return q && AsWin(C) && !(q->QuickFlags & qfComposited);
}

// The fade's easing and the opacity it gives.
constexpr float kFadeEnd = 1.0f / 156.0f;

// Level runs from 0 (normal) to 1 (faded) and its sign gives the direction, so its size alone sets
// the opacity: 0 gives 256, 0.5 gives 178 and 1 or -1 gives 100.
int FadeOpacity(float Level) {
  return 256 - static_cast<int>(std::nearbyint(std::fabs(Level) * 156.0f));
}

// True when the control is not showing on screen, so a fade would be invisible.
bool OffScreen(TControl* C) {
  if (C->ComponentState() & csDesigning) return true;
  TWinControl* p = C->Parent();
  if (!p || !C->Visible() || !p->HandleAllocated()) return true;
  return !win::IsWindowVisible(p->Handle());
}

// One fade frame for a control; answers false when the fade has ended.
bool FadeFrame(float& Level) {
  TAnimationClock* clock = AnimationClock();
  double f = clock ? clock->FrameInterval() : 16.0;
  const double ln001 = std::log(0.01);
  // A level of 0 or more heads for 1 and a negative one for 0, each closing 99 percent of the gap
  // in 600 and 300 units of frame time. With an interval of 16, a fade from 0 reaches about 0.116
  // (opacity 238) after one frame, and one from -1 reaches about -0.782 (opacity 134).
  if (Level >= 0) {
    Level = static_cast<float>((Level - 1) * std::exp(ln001 * f / 600.0) + 1);
    // An exponential approach does not arrive by itself, so the level snaps to its end once it is
    // within 1/156, which is one step of opacity.
    if (Level >= 1 - kFadeEnd) {
      Level = 1;
      return false;
    }
  } else {
    Level = static_cast<float>(Level * std::exp(ln001 * f / 300.0));
    if (Level >= -kFadeEnd) {
      Level = 0;
      return false;
    }
  }
  return true;
}

template <class T>
void StartFadeOf(T* C, float& Level, bool Disabled) {
  TAnimationClock* clock = AnimationClock();
  // With nothing on screen to animate, or no clock to drive it, the level jumps to its end and the
  // opacity follows at once. A step left over from an earlier fade is removed so it cannot undo
  // this.
  if (OffScreen(C) || !clock) {
    Level = Disabled ? 1.0f : 0.0f;
    C->SetPaintAlpha(FadeOpacity(Level));
    if (clock) clock->template Remove<&T::FadeStep>(C);
    return;
  }
  float m = std::fabs(Level);
  // Turning the sign round while keeping the size lets a fade reverse halfway without a jump: 0.5
  // becomes -0.5 and both give an opacity of 178.
  Level = Disabled ? m : -m;
  if (!Disabled && Level == 0) Level = -0.0f;
  if (!Disabled && m == 0) {
    // Already normal: nothing to fade back from.
    C->SetPaintAlpha(256);
    clock->template Remove<&T::FadeStep>(C);
    return;
  }
  clock->template Add<&T::FadeStep>(C, true);
}

template <class T>
void FadeStepOf(T* C, float& Level) {
  bool going = FadeFrame(Level);
  // The opacity is set on the last frame too, so the control ends at exactly 100 or 256 before its
  // step is taken off the clock.
  C->SetPaintAlpha(FadeOpacity(Level));
  if (!going)
    if (TAnimationClock* clock = AnimationClock()) clock->template Remove<&T::FadeStep>(C);
}

// The font plumbing shared by the bases.
template <class T>
void ParentFontChanged(T* C) {
  if (!C->ParentFont() || (C->ComponentState() & csLoading) || !C->HasQuickFont()) return;
  auto* p = dynamic_cast<TQuickWinControl*>(C->Parent());
  if (!p || !p->HasQuickFont()) return;
  C->QuickFont()->Assign(p->QuickFont());
  // Assigning the font raises its change event, and outside of reading that ends in
  // OwnFontChanged, which clears the parent font flag. The flag is therefore set again after the
  // copy.
  C->SetParentFont(true);
}

template <class T>
void LoadedFont(T* C) {
  // A control that follows its parent fetches the parent's quick font once loading is over, since
  // ParentFontChanged does nothing while csLoading is set. A control with its own quick font
  // brings it in line with the plain font instead.
  if (C->ParentFont())
    C->Perform(CM_PARENTFONTCHANGED, 0, 0);
  else if (C->HasQuickFont())
    C->QuickFont()->SyncWithFont(C->Font());
}

template <class T>
bool StoreFontOf(T* C) {
  auto* p = dynamic_cast<TQuickWinControl*>(C->Parent());
  // The font need not be stored just when the control follows a parent that has a quick font,
  // because ParentFontChanged can copy it from there again.
  return !(C->ParentFont() && p && p->HasQuickFont());
}

template <class T>
void ScaleFontOf(T* C, int M, int D) {
  if (!C->HasQuickFont() || C->ParentFont() || D == 0) return;
  TQuickFont* f = C->QuickFont();
  // The scaled height loses its sign and is held between 1 and 1000. A height of 12 scaled by
  // 144/96 becomes 18. An unchanged height is not set again, which avoids a needless change event.
  float h = std::clamp(std::fabs(f->Height() * static_cast<float>(M) / static_cast<float>(D)), 1.0f, 1000.0f);
  if (h != f->Height()) f->SetHeight(h);
}

// A transparent control hides nothing behind it and has its parent paint its background.
uint32_t OpacityStyle(uint32_t Style, uint32_t QuickFlags) {
  if (QuickFlags & qfTransparent) return (Style & ~csOpaque) | csParentBackground;
  return (Style | csOpaque) & ~csParentBackground;
}

// An own font set outside of reading stops the control following its parent's font.
template <class T>
void OwnFontChanged(T* C, bool& ParentFont) {
  if (!(C->ComponentState() & csReading)) ParentFont = false;
  C->Perform(CM_FONTCHANGED, 0, 0);
}

template <class T>
void AssignQuickFont(T* C, TQuickFont* Value) {
  // A null value keeps the present font and still repaints. A first real value makes the control's
  // font object and copies into it, so the caller's object is not kept here.
  if (Value) C->QuickFont()->Assign(Value);
  C->Invalidate();
}

// The font is made on first use; its changes reach the control.
template <class T>
TQuickFont* EnsureQuickFont(T* C, std::unique_ptr<TQuickFont>& Font) {
  if (!Font) {
    Font = std::make_unique<TQuickFont>();
    // The handler holds a plain pointer to the control. That works because the control owns the
    // font through the unique_ptr passed in, so the font must not be handed on to something that
    // outlives the control.
    Font->OnChange = [C](TObject*) { C->QuickFontChanged(); };
  }
  return Font.get();
}

void DeleteEntryRegions(std::vector<PaintEntry>& Entries) {
  for (PaintEntry& e : Entries)
    if (e.Region) win::DeleteRgn(e.Region);
}

}  // namespace

// ---- Paint list and canvas ------------------------------------------------------------------

void TQuickPaintList::Clear() {
  // The list owns the regions of its entries and its base clip, and this is where they are freed.
  // State is left alone: the caller decides whether the empty list counts as built.
  DeleteEntryRegions(FEntries);
  FEntries.clear();
  if (BaseClip) win::DeleteRgn(BaseClip);
  BaseClip = nullptr;
}

TQuickControlCanvasEx::TQuickControlCanvasEx(TControl* AControl) {
  FExtended = true;
  SetControl(AControl);
  FWinControl = dynamic_cast<TWinControl*>(AControl);
  // Controls are laid out at 96 pixels per inch until ApplyDisplayMetrics adopts the
  // current metrics and scales them; starting with the current ones would skip that.
  DisplayMetrics = &DefaultDispMetrics();
}

TQuickPaintList* TQuickControlCanvasEx::PaintList() {
  // Asking for the list creates it, and painting takes a different path for a control that has
  // one. Code that just wants to look tests HasPaintList first.
  if (!FPaintList) FPaintList = std::make_unique<TQuickPaintList>();
  return FPaintList.get();
}

TQuickControlCanvasEx* QuickCanvasOf(TControl* Control) {
  if (!Control) return nullptr;
  TControlCanvas* c = Control->ControlCanvas();
  // The extended mark is set in TQuickControlCanvasEx's constructor and stands in for a
  // dynamic_cast. Setting it on a canvas of another class would make this cast invalid.
  return c && c->IsExtended() ? static_cast<TQuickControlCanvasEx*>(c) : nullptr;
}

uint32_t GetQuickFlags(TControl* Control) {
  TQuickControlCanvasEx* q = QuickCanvasOf(Control);
  // The canvas copy is asked first. A quick windowed control without an extended canvas answers
  // from its own field, and anything else counts as having no flags.
  if (q) return q->QuickFlags;
  if (auto* w = dynamic_cast<TQuickWinControl*>(Control)) return w->QuickFlags();
  return 0;
}

void SetQuickFlagsOf(TControl* Control, uint32_t Flags) {
  if (auto* g = dynamic_cast<TQuickGraphicControl*>(Control))
    g->SetQuickFlags(Flags);
  else if (auto* w = dynamic_cast<TQuickWinControl*>(Control))
    w->SetQuickFlags(Flags);
  else if (auto* h = dynamic_cast<TQuickFlagsHolder*>(Control))
    h->SetQuickFlagsValue(Flags);
}

void SetComposited(TControl* Control, bool Value) {
  // The list is marked stale on both sides of the change because the root differs. When
  // compositing is turned on, the first call reaches the outer root that listed this control and
  // the second its own new list; when turned off, it is the other way round. qfNoFlicker stays on
  // afterwards.
  InvalidatePaintList(Control);
  uint32_t f = GetQuickFlags(Control);
  SetQuickFlagsOf(Control, Value ? f | qfComposited | qfNoFlicker : f & ~qfComposited);
  InvalidatePaintList(Control);
}

TControl* FindPaintRoot(TControl* Control, TPoint& Offset) {
  TPoint start = Offset;
  for (TControl* c = Control; c; c = c->Parent()) {
    if (IsRoot(c)) return c;
    // The incoming Offset is already in the coordinates of Control's own list, so its client
    // offset is not added. For the ancestors it is. A control at (10, 20) in a frameless panel at
    // (5, 5) of the root gives (15, 25).
    TPoint client = c == Control ? TPoint{} : ClientInList(c);
    Offset.X += c->Left() + client.X;
    Offset.Y += c->Top() + client.Y;
  }
  // With no root among the ancestors the control stands as its own root, so the sums gathered on
  // the way up are thrown away and the caller's offset is returned as it came.
  Offset = start;
  return Control;
}

void CaptureMouse(TControl* Control) {
  if (!Control) return;
  if (!Control->MouseCapture()) Control->SetMouseCapture(true);
  gCaptureOwner = Control;
}

void ReleaseMouse(TControl* Control) {
  if (!gCaptureOwner.Refers(Control)) return;
  // The owner is cleared before the capture is let go. The window then finds itself no longer the
  // owner in WM_CAPTURECHANGED and sends itself the closing button-up; in the other order a
  // windowed owner would skip it.
  gCaptureOwner = {};
  Control->SetMouseCapture(false);
}

TControl* CaptureOwner() { return gCaptureOwner.Get(); }
TControl* RightClickOwner() { return gRightClickOwner.Get(); }

void TQuickGraphicControl::DoGetGestureOptions(TInteractiveGestures& Gestures, TInteractiveGestureOptions& Options) {
  TGraphicControl::DoGetGestureOptions(Gestures, Options);
  if (Touch().TabletOptions() & toFlickFallbackKeys) {
    Gestures = 0;
    Options &= static_cast<TInteractiveGestureOptions>(~igoParentPassthrough);
  }
}

void SetBoundsKeepAnchors(TControl* Control, int Left, int Top, int Width, int Height) {
  TWinControl* p = Control->Parent();
  if (!p || !p->AlignDisabled()) {
    Control->SetBounds(Left, Top, Width, Height);
    return;
  }
  uint32_t state = Control->ControlState();
  // While the parent's aligning is disabled, csAligning keeps the quick controls' SetBounds from
  // asking the parent to realign. The saved state word is put back whole afterwards.
  Control->SetControlState(state | csAligning);
  Control->SetBounds(Left, Top, Width, Height);
  Control->SetControlState(state);
}

void SetDisplayMetrics(TControl* Control, TDispMetrics* Metrics) {
  if (TQuickControlCanvasEx* q = QuickCanvasOf(Control)) q->DisplayMetrics = Metrics;
  if (auto* w = AsWin(Control))
    for (int i = 0; i < w->ControlCount(); ++i) SetDisplayMetrics(w->Controls(i), Metrics);
}

void ApplyDisplayMetrics(TControl* Control) {
  TQuickControlCanvasEx* q = QuickCanvasOf(Control);
  TDispMetrics* current = &MainDispMetrics();
  // Comparing the pointers makes a repeated call harmless: once the control has the current
  // metrics it is not scaled again. The metrics are handed down the whole tree before the single
  // ScaleBy.
  if (q && q->DisplayMetrics == current) return;
  SetDisplayMetrics(Control, current);
  if (current->PPI() == 96) return;
  // The lock keeps the list from being rebuilt for each child that moves, and the disabled
  // aligning keeps the parent from rearranging half-scaled children. At 144 pixels per inch
  // ScaleBy(144, 96) turns a width of 100 into 150.
  LockPaintList(Control);
  TWinControl* w = AsWin(Control);
  if (w) w->DisableAlign();
  Control->ScaleBy(current->PPI(), 96);
  if (w) w->EnableAlign();
  UnlockPaintList(Control);
}

bool MovesWithScrolling(TControl* Control) {
  return !(GetQuickFlags(Control) & qfNoScroll) && Control->Align() == TAlign::alNone;
}

bool IsTouchProximityTarget(TControl* Control) {
  uint32_t f = GetQuickFlags(Control);
  return (f & qfSolid) && (f & qfTouchTarget) && Control->Visible() && Control->Enabled();
}

void SetControlOpacity(TControl* Control, int Value, int& Field) {
  int old = Field;
  // Opacity falls into three classes: 0 or less, 1 to 255, and 256 or more. Going from 200 to 100
  // just repaints. Going from 256 to 100 can uncover what the control was hiding, so the list is
  // rebuilt as well.
  bool classChanged = ((old < 256) != (Value < 256)) || ((old <= 0) != (Value <= 0));
  bool matters = Control->ControlStyle() & (csOpaque | csAcceptsControls);
  Field = Value;
  if (old == Value) return;
  if (classChanged && matters) InvalidatePaintList(Control);
  InvalidateOutside(Control);
}

// ---- TQuickGraphicControl ------------------------------------------------------------------------

TQuickGraphicControl::TQuickGraphicControl(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetControlStyle(ControlStyle() | csOpaque);
  auto* c = new TQuickControlCanvasEx(this);
  c->QuickFlags = FQuickFlags;
  ReplaceCanvas(c);
}

TQuickGraphicControl::~TQuickGraphicControl() {
  // Marking comes first because painting and list building skip a control that is being destroyed,
  // and leaving the parent can lead to both. The clock is told to forget the object, so no later
  // frame calls FadeStep on it.
  MarkDestroying();
  if (TAnimationClock* clock = AnimationClock()) clock->RemoveObject(this);
  if (FParent) FParent->RemoveControl(this);
}

void TQuickGraphicControl::SetQuickFlags(uint32_t Value) {
  FQuickFlags = Value;
  // IsRoot and Composited read the canvas's copy of the flags, so it must change together with the
  // field and before the list is marked stale.
  QuickCanvas()->QuickFlags = Value;
  SetControlStyle(OpacityStyle(ControlStyle(), Value));
  InvalidatePaintList(this);
}

void TQuickGraphicControl::SetSolid(bool Value) {
  SetFlag(qfSolid, Value);
  SetControlStyle(Value ? ControlStyle() & ~csNoStdEvents : ControlStyle() | csNoStdEvents);
}

void TQuickGraphicControl::SetHotMargins(bool Value) {
  SetFlag(qfHotMargins, Value);
  UpdateHotRect();
}

void TQuickGraphicControl::UpdateHotRect() {
  // With margins of 4 around a 100 by 20 control the hot rectangle is (-4, -4, 104, 24), in the
  // control's own coordinates. Without the flag it is just the control.
  if (FQuickFlags & qfHotMargins)
    FHotRect = TRect{-FMargins.Left, -FMargins.Top, FWidth + FMargins.Right, FHeight + FMargins.Bottom};
  else
    FHotRect = Bounds(0, 0, FWidth, FHeight);
}

TQuickFont* TQuickGraphicControl::QuickFont() { return EnsureQuickFont(this, FQuickFont); }

void TQuickGraphicControl::QuickFontChanged() { OwnFontChanged(this, FParentFont); }

void TQuickGraphicControl::SetQuickFont(TQuickFont* Value) { AssignQuickFont(this, Value); }

bool TQuickGraphicControl::StoreQuickFont() { return StoreFontOf(this); }

void TQuickGraphicControl::FadeStep() { FadeStepOf(this, FFadeLevel); }
void TQuickGraphicControl::StartFade(bool Disabled) { StartFadeOf(this, FFadeLevel, Disabled); }

void TQuickGraphicControl::Loaded() {
  TGraphicControl::Loaded();
  LoadedFont(this);
}

void TQuickGraphicControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // The old place is invalidated before the new bounds are stored, as InvalidateOutside works from
  // the current ones. The same call after the move covers the new place.
  if (FVisible) InvalidateOutside(this);
  StoreBounds(ALeft, ATop, AWidth, AHeight);
  // A graphic control has no window to send this message, so it is performed by hand. WndProc
  // answers it by refreshing the hot rectangle for the new size.
  Perform(win::WM_WINDOWPOSCHANGED, 0, 0);
  BoundsChanged();
  InvalidatePaintList(FParent);
  if (FVisible) InvalidateOutside(this);
  if (FParent && FAlign != TAlign::alNone && !(FControlState & csAligning)) FParent->Realign();
  if (!(ComponentState() & csLoading)) Resize();
}

void TQuickGraphicControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
  (void)IsVisible;
  (void)IsOpaque;
  InvalidateOutside(this);
}

void TQuickGraphicControl::Invalidate() {
  if (!FParent) return;
  TRect r = IntersectRect(TRect{-2147483647, -2147483647, 2147483647, 2147483647}, GetRect_Outside());
  r.Offset(FLeft, FTop);
  // This goes through the parent's paint list, so parts hidden behind opaque siblings are not
  // repainted. InvalidateOutside, used for moves, takes the whole outer rectangle instead.
  InvalidateChildRect(FParent, this, r);
}

void TQuickGraphicControl::SetZOrder(bool TopMost) {
  TGraphicControl::SetZOrder(TopMost);
  InvalidatePaintList(FParent);
}

void TQuickGraphicControl::SetPaintAlpha(int Value) { SetControlOpacity(this, Value, FPaintAlpha); }

void TQuickGraphicControl::ChangeScale(int M, int D) {
  ScaleFontOf(this, M, D);
  // The hot rectangle is kept from before the inherited call, because the resize inside it can
  // reset the rectangle through UpdateHotRect.
  TRect old = FHotRect;
  int oldW = FWidth, oldH = FHeight;
  TGraphicControl::ChangeScale(M, D);
  if (M == D || D == 0) return;
  FHotRect.Left = old.Left * M / D;
  FHotRect.Top = old.Top * M / D;
  // The right margin is scaled apart from the width, so rounding of the two does not mix. With a
  // width of 100 and a hot edge at 104, scaling by 144/96 gives a margin of 6 and, on the new
  // width of 150, an edge at 156.
  FHotRect.Right = (old.Right - oldW) * M / D + FWidth;
  FHotRect.Bottom = (old.Bottom - oldH) * M / D + FHeight;
}

void TQuickGraphicControl::PaintHandler(win::HDC DC, TDIB* Target) {
  if (!DC || Destroying()) return;
  TQuickControlCanvasEx* canvas = QuickCanvas();
  if (!(FQuickFlags & qfNoFlicker)) {
    canvas->SetHandle(DC);
    Paint();
    canvas->SetHandle(nullptr);
    return;
  }
  TRect work = Bounds(0, 0, FWidth, FHeight);
  std::optional<TScratchSurface> scratch;
  TDIB* s = Target;
  if (!s) {
    TRect box;
    win::GetClipBox(DC, &box);
    // Without a given surface the control buffers just the part the context can show. With a
    // surface, work stays the whole control and its corner stays at (0, 0), so the shifts below
    // change nothing.
    work = IntersectRect(box, work);
    if (work.IsEmpty()) return;
    scratch.emplace(work.Width(), work.Height(), false);
    s = scratch->Get();
  }
  win::HDC sdc = s->DC();
  {
    TPaintStateGuard state(sdc, s);
    TPoint origin;
    win::GetWindowOrgEx(sdc, &origin);
    if ((FQuickFlags & qfTransparent) && !Target && FParent) {
      // A transparent control painted alone first has its parent draw the background into the
      // scratch surface. The origin is set so the right part of the parent lands there: with the
      // control at x 30 and work starting at 5, the parent's x 35 falls on pixel 0.
      win::SetWindowOrgEx(sdc, origin.X + work.Left + FLeft, origin.Y + work.Top + FTop, nullptr);
      FParent->PaintWindow(sdc);
    }
    win::SetWindowOrgEx(sdc, origin.X + work.Left, origin.Y + work.Top, nullptr);
    // The surface keeps its own origin beside that of its context, so both are moved by the same
    // amount. Moving one alone would set surface drawing and context drawing apart.
    s->MoveOrigin(-work.Left, -work.Top);
    if (s->IntersectClipRect(work)) {
      canvas->SetDIB(s);
      if (!(FQuickFlags & qfDIBOnly)) canvas->SetHandle(sdc);
      if (FQuickFlags & qfRegionRects) {
        TRect clip = s->ClipRect();
        // With qfRegionRects, Paint runs once for each visible rectangle of the clip region, with
        // the surface clip set to it. Such a control must bear being painted several times in one
        // pass.
        for (TRect r : LogicalClipRects(DC)) {
          r = IntersectRect(r, clip);
          if (r.IsEmpty()) continue;
          s->SetClipRect(r);
          Paint();
        }
      } else {
        Paint();
      }
      // The canvas is unbound before the scratch surface goes away, so it does not keep pointing
      // at it.
      canvas->SetHandle(nullptr);
      canvas->SetDIB(nullptr);
    }
  }
  // The copy stands outside the guarded block, where the scratch surface's origin has been
  // restored, so (0, 0) means its first pixel again.
  if (scratch) s->CopyToDC(DC, work.Left, work.Top, Bounds(0, 0, work.Width(), work.Height()));
}

void TQuickGraphicControl::WndProc(TMessage& Message) {
  if (IsTouchMessage(Message.Msg) && HandleTouchMessage(this, Message, [this] { DoTouch(); })) return;
  switch (Message.Msg) {
    case win::WM_PAINT:
      PaintHandler(reinterpret_cast<win::HDC>(Message.WParam), reinterpret_cast<TDIB*>(Message.LParam));
      return;
    case CM_HITTEST:
      Message.Result = (FQuickFlags & qfSolid) ? win::HTCLIENT : win::HTNOWHERE;
      return;
    case CM_DESIGNHITTEST:
      // In the designer a control with this flag is hit in its lower three quarters: at a height
      // of 40 the answer is true for y above 10.
      Message.Result = (FQuickFlags & qfDesignBottomHit) && win::HiWordSigned(Message.LParam) > FHeight / 4;
      return;
    case win::WM_WINDOWPOSCHANGED:
      TGraphicControl::WndProc(Message);
      UpdateHotRect();
      return;
    case CM_CURSORCHANGED: {
      TControl* cap = GetCaptureControl();
      // The new cursor shows at once, unless another control holds the mouse, in which case that
      // control's cursor stays.
      if (!cap || cap == this) win::SetCursor(CursorShape(FCursor));
      return;
    }
    case win::WM_RBUTTONDOWN:
      // A touch-aware control handles a finger's press-and-hold itself.
      if (!((FControlStyle & csGestures) && win::MouseInputFromTouch())) gRightClickOwner = this;
      TGraphicControl::WndProc(Message);
      return;
    case win::WM_CONTEXTMENU:
      // The menu belongs to the control on which the right button went down. A request reaching
      // another control is answered as handled, so no menu opens and the message goes no further.
      if (gRightClickOwner.Get() != this) {
        Message.Result = 1;
        return;
      }
      TGraphicControl::WndProc(Message);
      return;
    case CM_PARENTFONTCHANGED:
      ParentFontChanged(this);
      return;
    default:
      TGraphicControl::WndProc(Message);
  }
}

// ---- TQuickWinControl ------------------------------------------------------------------------

TQuickWinControl::TQuickWinControl(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle(ControlStyle() | csOpaque);
}

TQuickWinControl::~TQuickWinControl() {
  MarkDestroying();
  if (FParent) FParent->RemoveControl(this);
}

void TQuickWinControl::SetQuickFlags(uint32_t Value) {
  FQuickFlags = Value;
  SetControlStyle(OpacityStyle(ControlStyle(), Value));
  UpdateWindowStyle();
  InvalidatePaintList(this);
}

void TQuickWinControl::UpdateWindowStyle() {
  // Before the window exists there is no style to change. CreateWnd calls this again once there is
  // one, so flags set earlier are not lost.
  if (!HandleAllocated()) return;
  intptr_t style = win::GetWindowLongPtr(FHandle, win::GWL_STYLE);
  // A root paints its composited children itself, inside their window areas, so WS_CLIPCHILDREN
  // must be off or that drawing would be cut away. Other controls keep it on.
  intptr_t next = (FQuickFlags & qfComposited) ? style & ~intptr_t{win::WS_CLIPCHILDREN} : style | win::WS_CLIPCHILDREN;
  if (next != style) win::SetWindowLongPtr(FHandle, win::GWL_STYLE, next);
  RegisterForTouch(this, (ControlStyle() & csAcceptsControls) || (FQuickFlags & qfTouchTarget));
}

TQuickFont* TQuickWinControl::QuickFont() { return EnsureQuickFont(this, FQuickFont); }

void TQuickWinControl::QuickFontChanged() { OwnFontChanged(this, FParentFont); }

void TQuickWinControl::SetQuickFont(TQuickFont* Value) { AssignQuickFont(this, Value); }

bool TQuickWinControl::StoreQuickFont() { return StoreFontOf(this); }

TRect TQuickWinControl::ContentExtent() {
  // The start value has its left and top beyond its right and bottom. With no visible, scrolling
  // child it is returned unchanged, so callers must be ready for such a rectangle.
  TRect r{2147483647, 2147483647, 0, 0};
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible() || (GetQuickFlags(c) & qfNoScroll)) continue;
    r = BoundingRect(r, c->BoundsRect());
  }
  return r;
}

void TQuickWinControl::Loaded() {
  TWinControl::Loaded();
  LoadedFont(this);
}

void TQuickWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // Without a window, or while it is minimised, the inherited method stores the bounds and there
  // are no pixels to look after. The paint list still has to be rebuilt.
  if (!HandleAllocated() || win::IsIconic(FHandle)) {
    TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    InvalidatePaintList(this);
    return;
  }
  bool visible = FVisible;
  if (visible) InvalidateOutside(this);
  uint32_t flags = win::SWP_NOZORDER | win::SWP_NOACTIVATE;
  // The old pixels of a transparent control include the background of its former place, so the
  // window system is told not to carry them along.
  if (FQuickFlags & qfTransparent) flags |= win::SWP_NOCOPYBITS;
  if (AWidth == FWidth && AHeight == FHeight) flags |= win::SWP_NOSIZE;
  TRect oldClient = GetClientRect();
  // The bounds are stored before SetWindowPos, so messages sent during that call already find the
  // new values. The old client size was read beforehand, as the anchors are worked out from it.
  StoreBounds(ALeft, ATop, AWidth, AHeight);
  win::SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, flags);
  BoundsChanged();
  TRect newClient = GetClientRect();
  if (newClient.Width() != oldClient.Width() || newClient.Height() != oldClient.Height()) {
    ArrangeAnchors(oldClient.Width(), oldClient.Height());
    Realign();
  }
  InvalidatePaintList(this);
  if (visible) {
    // The root paints a composited child, so its window's pixels are not the picture: the
    // new place is painted afresh instead of relying on the window system to copy them.
    TRect outside = GetRect_Outside();
    // This is true when the control draws nothing beyond its client area. If it does, the surplus
    // lies on the parent's surface, which moving the window does not repaint.
    bool inside = IntersectRect(outside, newClient) == outside;
    if ((FQuickFlags & qfTransparent) || !inside || (FParent && Composited(this))) InvalidateOutside(this);
  }
  if (FParent && FAlign != TAlign::alNone && !(FControlState & csAligning)) FParent->Realign();
  if (!(ComponentState() & csLoading)) Resize();
}

void TQuickWinControl::Invalidate() {
  TQuickControlCanvasEx* q = QuickCanvasOf(this);
  // A root or parentless control owns its pixels and invalidates its own window within the client
  // area. Any other one goes through the parent, so the request ends up at the root's window.
  if (!q || !FParent || (q->QuickFlags & qfComposited)) {
    if (!HandleAllocated()) return;
    TRect r = IntersectRect(GetClientRect(), GetRect_Outside());
    win::InvalidateRect(FHandle, &r, false);
    return;
  }
  TRect r = IntersectRect(TRect{-2147483647, -2147483647, 2147483647, 2147483647}, GetRect_Outside());
  r.Offset(FLeft, FTop);
  InvalidateChildRect(FParent, this, r);
}

void TQuickWinControl::Update() {
  TPoint off;
  TControl* root = FindPaintRoot(this, off);
  // The pending area of a composited child belongs to the root's window, so the root is the one
  // that must repaint now.
  if (root == this)
    TWinControl::Update();
  else
    root->Update();
}

void TQuickWinControl::SetZOrder(bool TopMost) {
  TWinControl::SetZOrder(TopMost);
  InvalidatePaintList(this);
}

void TQuickWinControl::SetPaintAlpha(int Value) { SetControlOpacity(this, Value, FPaintAlpha); }

void TQuickWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  // While locked, the list is not rebuilt to narrow an invalidation and the full rectangle is used
  // instead. One rebuild after the lock is gone then covers all children that moved.
  LockPaintList(this);
  TWinControl::AlignControls(AControl, Rect);
  UnlockPaintList(this);
  InvalidatePaintList(this);
}

void TQuickWinControl::ChangeScale(int M, int D) {
  ScaleFontOf(this, M, D);
  TWinControl::ChangeScale(M, D);
}

void TQuickWinControl::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // With a class cursor set, the window system would put it back on mouse moves and override the
  // cursor chosen by the control.
  Params.ClassCursor = 0;
}

void TQuickWinControl::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateWindowStyle();
}

void TQuickWinControl::WndProc(TMessage& Message) {
  if (IsTouchMessage(Message.Msg) && HandleTouchMessage(this, Message, [this] { DoTouch(); })) return;
  switch (Message.Msg) {
    case win::WM_PAINT:
      PaintWindowed(this, reinterpret_cast<win::HDC>(Message.WParam), nullptr);
      return;
    case win::WM_ERASEBKGND:
      if (FQuickFlags & qfEraseBackground) break;
      // Answering 1 tells the window system the background is done, so it is not filled before the
      // real painting and does not flicker.
      Message.Result = 1;
      return;
    case win::WM_CAPTURECHANGED:
      TWinControl::WndProc(Message);
      // When this window is not the recorded owner, a button-up at (-1, -1), outside the control,
      // ends a press that would otherwise wait for a release that does not come.
      if (gCaptureOwner.Get() != this) Perform(win::WM_LBUTTONUP, 0, win::MakeLParam(-1, -1));
      return;
    case CM_VISIBLECHANGED:
      TWinControl::WndProc(Message);
      InvalidatePaintList(this);
      InvalidateOutside(this);
      return;
    case CM_CONTROLCHANGE: {
      auto* child = reinterpret_cast<TControl*>(Message.WParam);
      // A newly added child takes over the parent's metrics pointer, with no scaling here. Forms
      // are left out and keep their own. LParam is nonzero for adding and zero for removal.
      if (Message.LParam && child && !dynamic_cast<TCustomForm*>(child))
        if (TQuickControlCanvasEx* q = QuickCanvasOf(this)) SetDisplayMetrics(child, q->DisplayMetrics);
      if (child) InvalidateOutside(child);
      InvalidatePaintList(this);
      return;
    }
    case CM_PARENTFONTCHANGED:
      ParentFontChanged(this);
      return;
    default:
      break;
  }
  TWinControl::WndProc(Message);
}

// ---- TQuickCustomControl -----------------------------------------------------------------------

TQuickCustomControl::TQuickCustomControl(TComponent* AOwner) : TQuickWinControl(AOwner) {
  FCanvas = std::make_unique<TQuickControlCanvasEx>(this);
  FCanvas->QuickFlags = FQuickFlags;
}

TQuickCustomControl::~TQuickCustomControl() {
  MarkDestroying();
  if (TAnimationClock* clock = AnimationClock()) clock->RemoveObject(this);
  if (FParent) FParent->RemoveControl(this);
  // The window is destroyed while the canvas still exists, because messages sent during its
  // destruction can reach code that uses the canvas.
  DestroyHandle();
  FCanvas.reset();
}

void TQuickCustomControl::PaintWindow(win::HDC DC) {
  if (FQuickFlags & qfNoPaintEntry) return;
  FCanvas->SetHandle(DC);
  Paint();
  FCanvas->SetHandle(nullptr);
}

void TQuickCustomControl::SetQuickFlags(uint32_t Value) {
  // The inherited call marks the list stale while the canvas still has the old flags, so it
  // reaches the root as it was before the change. SetComposited marks once more for the root that
  // holds afterwards.
  TQuickWinControl::SetQuickFlags(Value);
  FCanvas->QuickFlags = Value;
}

void TQuickCustomControl::FadeStep() { FadeStepOf(this, FFadeLevel); }
void TQuickCustomControl::StartFade(bool Disabled) { StartFadeOf(this, FFadeLevel, Disabled); }

void TQuickCustomControl::WndProc(TMessage& Message) {
  if (Message.Msg == win::WM_NCHITTEST) {
    // HTTRANSPARENT passes the mouse on to the window beneath in the same thread, which lets a
    // control that is not solid be clicked through.
    Message.Result = (FQuickFlags & qfSolid) ? win::HTCLIENT : win::HTTRANSPARENT;
    return;
  }
  TQuickWinControl::WndProc(Message);
}

// ---- TExtraQuickCustomControl --------------------------------------------------------------------

void TExtraQuickCustomControl::SetOnDropFiles(TOnDropFilesEvent Value) {
  FOnDropFiles = std::move(Value);
  if (!HandleAllocated()) return;
  intptr_t ex = win::GetWindowLongPtr(FHandle, win::GWL_EXSTYLE);
  // The window style follows the handler: dropping files is accepted while one is set. A handler
  // set before the window exists is taken into account by CreateWnd.
  ex = FOnDropFiles ? ex | win::WS_EX_ACCEPTFILES : ex & ~intptr_t{win::WS_EX_ACCEPTFILES};
  win::SetWindowLongPtr(FHandle, win::GWL_EXSTYLE, ex);
}

void TExtraQuickCustomControl::SetFillAlpha(int Value) {
  if (Value == FFillAlpha) return;
  FFillAlpha = Value;
  Invalidate();
}

void TExtraQuickCustomControl::CreateWnd() {
  TQuickCustomControl::CreateWnd();
  if (FOnDropFiles)
    win::SetWindowLongPtr(FHandle, win::GWL_EXSTYLE,
                          win::GetWindowLongPtr(FHandle, win::GWL_EXSTYLE) | win::WS_EX_ACCEPTFILES);
}

void TExtraQuickCustomControl::WndProc(TMessage& Message) {
  if (Message.Msg == win::WM_DROPFILES) {
    if (const auto* drop = reinterpret_cast<const TDropFiles*>(Message.WParam)) {
      std::vector<std::string> files;
      // Names longer than 260 bytes are cut to that length. The handler gets its own list and can
      // keep or change it without touching the message data.
      for (const std::string& f : drop->Files) files.push_back(f.substr(0, 260));
      if (FOnDropFiles) FOnDropFiles(files, drop->Point);
    }
    if (HandleAllocated()) win::DefWindowProc(FHandle, Message.Msg, Message.WParam, Message.LParam);
    Message.Result = 0;
    return;
  }
  TQuickCustomControl::WndProc(Message);
}

// ---- Paint list ---------------------------------------------------------------------------------

void InvalidatePaintList(TControl* Control) {
  if (!Control) return;
  TPoint off;
  TControl* root = FindPaintRoot(Control, off);
  // State 0 means stale and 1 means built. Nothing is rebuilt here, so many changes in a row cost
  // one rebuild at the next paint or narrowed invalidation. The root's list is created if it has
  // none.
  if (TQuickControlCanvasEx* q = QuickCanvasOf(root)) q->PaintList()->State = 0;
}

void LockPaintList(TControl* Control) {
  TPoint off;
  if (TQuickControlCanvasEx* q = QuickCanvasOf(FindPaintRoot(Control, off))) q->PaintList()->LockCount++;
}

// Locks are counted, so they may nest, and a surplus unlock stops at zero. The root is looked up
// again, so it must still be the same one as at the matching lock.
void UnlockPaintList(TControl* Control) {
  TPoint off;
  if (TQuickControlCanvasEx* q = QuickCanvasOf(FindPaintRoot(Control, off)))
    if (q->PaintList()->LockCount > 0) q->PaintList()->LockCount--;
}

namespace {

// Lists Control's part of Rect that Visible still shows, and takes its opaque part out of
// Visible unless the kind hides nothing.
void AddEntry(TQuickPaintList* List, TControl* Control, TPoint Offset, const TRect& Rect, TRegion& Visible,
              uint32_t Kind) {
  if (Rect.IsEmpty() || !Visible.Touches(Rect)) return;
  TRegion part(Visible);
  part.Intersect(Rect);
  if (part.IsEmpty()) return;
  PaintEntry e{Control, Offset.X, Offset.Y, part.Bounds(), nullptr, Kind};
  // A visible part made of one rectangle is fully described by its box. Just a part in several
  // pieces gets a region, which the entry owns until the list is cleared.
  if (part.RectCount() > 1) e.Region = new TRegion(std::move(part));
  // A child's entry, not one of the list owner's own.
  if (!(Kind & pkFullOpacity))
    if (TQuickControlCanvasEx* q = QuickCanvasOf(Control)) q->EntryHint = List->Count();
  // The hint was taken from the count before appending, so it is this entry's index.
  // InvalidateChildRect starts its search there.
  List->Append(e);
  // A windowed child takes its opaque parts out of Visible in its own Rebuild, which runs right
  // after its entry is added. Doing it here first would leave that walk with nothing to show.
  if (Kind & (pkWindowed | pkNoOcclude)) return;
  // The opaque area is cut to the rectangle the control may paint in, so a child reaching past its
  // parent does not hide things it does not cover.
  TRect opaque = IntersectRect(Moved(Control->GetRect_Opacity(), Offset.X, Offset.Y), Rect);
  if (!opaque.IsEmpty()) Visible.Subtract(opaque);
}

void ClearChildLists(TWinControl* C) {
  for (TWinControl* k : C->WindowedChildren())
    if (Composited(k)) {
      TQuickPaintList* l = QuickCanvasOf(k)->PaintList();
      l->Clear();
      // An empty list marked as built means nothing to paint, which is right for the children of a
      // hidden control.
      l->State = 1;
    }
}

// Builds Control's paint list, front to back, and those of its composited windowed
// descendants. All arguments are in Control's coordinates and are translated along when the
// walk descends into a child.
// - Visible: on entry what is still visible of the root (nothing in front has hidden it);
//   on exit the opaque parts of what was listed here are gone from it.
// - Clip: the rectangle Control may paint in (its part of its parent's visible box).
// - BaseClip: the root's base clip region or null. A root that finds it null makes its own
//   from GetRgn_BaseClip and owns it for the walk; ordinary child windows are cut out of it.
//   On exit it is null again at the root, and the list holds the region (or none, when it
//   equals Clip); below the root it is the caller's, only translated and cut.
void Rebuild(TControl* Control, TRegion*& BaseClip, TRegion& Visible, const TRect& Clip) {
  if (Control->Destroying()) return;
  TQuickControlCanvasEx* q = QuickCanvasOf(Control);
  if (!q) return;
  TQuickPaintList* list = q->PaintList();
  list->Clear();
  list->State = 1;
  auto* w = AsWin(Control);
  if (!Control->Visible()) {
    if (w) ClearChildLists(w);
    return;
  }
  TRegion* ownBase = nullptr;
  if (!BaseClip && (q->QuickFlags & qfComposited)) {
    ownBase = Control->GetRgn_BaseClip();
    if (!ownBase) ownBase = new TRegion;
    BaseClip = ownBase;
  }
  // Children are held to the control's own bounds, while the control itself may paint out to its
  // outer rectangle, which can be larger.
  TRect box = IntersectRect(Bounds(0, 0, Control->Width(), Control->Height()), Clip);
  // The overlay entry comes first because the list runs front to back, so it is painted last, over
  // the children. It takes nothing out of Visible, so what lies beneath is still listed.
  if (q->QuickFlags & qfOverlay)
    AddEntry(list, Control, TPoint{}, IntersectRect(Control->GetRect_Outside(), Clip), Visible,
             pkFullOpacity | pkOverlay | pkNoOcclude);
  if (w) {
    const TPoint client = ClientInList(w);
    const auto& wins = w->WindowedChildren();
    // The last child is the topmost, so the walk runs backwards. Windowed children come before
    // graphic ones because windows lie over graphic controls.
    for (auto it = wins.rbegin(); it != wins.rend(); ++it) {
      TWinControl* k = *it;
      TPoint pos = PositionInList(k, client);
      TRect part = IntersectRect(Moved(k->GetRect_Outside(), pos.X, pos.Y), box);
      if (Composited(k)) {
        if (k->HandleAllocated() && k->Visible()) AddEntry(list, k, pos, part, Visible, pkWindowed);
        // A translucent child hides nothing of its siblings: it works on a copy.
        bool opaque = k->PaintAlpha() > 255;
        TRegion copy;
        if (!opaque) copy = Visible;
        TRegion& childVisible = opaque ? Visible : copy;
        // The regions are shared with the parent, so they are moved into the child's coordinates
        // and moved back after the walk. For a child at (30, 10), the parent's point (35, 12)
        // becomes (5, 2). A missing shift back would misplace all later siblings.
        childVisible.Offset(-pos.X, -pos.Y);
        if (BaseClip) BaseClip->Offset(-pos.X, -pos.Y);
        Rebuild(k, BaseClip, childVisible, Moved(part, -pos.X, -pos.Y));
        childVisible.Offset(pos.X, pos.Y);
        if (BaseClip) BaseClip->Offset(pos.X, pos.Y);
      } else if (k->Visible() && BaseClip) {
        TRect cut = IntersectRect(Moved(k->BoundsRect(), client.X, client.Y), part);
        // A window that is not composited paints itself. Its area leaves Visible, so nothing
        // behind it is listed, and leaves the base clip, so the root does not draw over it.
        Visible.Subtract(cut);
        BaseClip->Subtract(cut);
      }
    }
    const auto& gfx = w->GraphicChildren();
    for (auto it = gfx.rbegin(); it != gfx.rend(); ++it) {
      TControl* k = *it;
      if (!k->Visible() || (GetQuickFlags(k) & qfNoPaintEntry)) continue;
      TPoint pos = PositionInList(k, client);
      AddEntry(list, k, pos, IntersectRect(Moved(k->GetRect_Outside(), pos.X, pos.Y), box), Visible, 0);
    }
  }
  // The control's own entry comes last because it lies behind its children. What is left of
  // Visible by then is what they do not cover.
  if (!(q->QuickFlags & qfNoPaintEntry))
    AddEntry(list, Control, TPoint{}, IntersectRect(Control->GetRect_Outside(), Clip), Visible, pkFullOpacity);
  if (ownBase) {
    BaseClip = nullptr;
    // A base clip equal to the full rectangle would cut nothing, so it is dropped and painting is
    // spared a region clip. Otherwise the list takes it over and frees it in Clear.
    if (ownBase->Equals(Clip))
      win::DeleteRgn(ownBase);
    else
      list->BaseClip = ownBase;
  }
}

}  // namespace

void RebuildPaintList(TControl* Control) {
  TRect outside = Control->GetRect_Outside();
  TRegion visible(outside);
  TRegion* baseClip = nullptr;
  Rebuild(Control, baseClip, visible, outside);
}

bool PaintListUsable(TControl* Root) {
  TQuickControlCanvasEx* q = QuickCanvasOf(Root);
  if (!q || !q->HasPaintList()) return false;
  TQuickPaintList* l = q->PaintList();
  // While locked, or stale without a window, the list cannot be relied on. The caller then falls
  // back to the plain rectangle, which repaints more but misses nothing.
  if (l->LockCount) return false;
  if (l->State == 0) {
    TWinControl* w = AsWin(Root);
    if (!w || !w->HandleAllocated()) return false;
    RebuildPaintList(Root);
  }
  return true;
}

void EnsurePaintListValid(TControl* Control) {
  TQuickControlCanvasEx* q = QuickCanvasOf(Control);
  // Unlike PaintListUsable this does not look at the lock: a paint under way needs a list now and
  // rebuilds a stale one.
  if (q && q->HasPaintList() && q->PaintList()->State == 0) RebuildPaintList(Control);
}

void InvalidateOutside(TControl* Control) {
  if (!Control || !Control->Parent()) {
    if (auto* w = AsWin(Control); w && w->HandleAllocated()) {
      TRect r = Control->GetRect_Outside();
      win::RedrawWindow(w->Handle(), &r, nullptr, win::RDW_INVALIDATE | win::RDW_NOCHILDREN);
    }
    return;
  }
  // The parent's client offset is added here because FindPaintRoot leaves it out for the control
  // it starts from.
  TPoint off = PositionInList(Control, ClientInList(Control->Parent()));
  TControl* root = FindPaintRoot(Control->Parent(), off);
  if (!RootWindowShowing(root)) return;
  TRect r = Moved(Control->GetRect_Outside(), off.X, off.Y);
  win::RedrawWindow(AsWin(root)->Handle(), &r, nullptr, win::RDW_INVALIDATE | win::RDW_NOCHILDREN);
}

void InvalidateChildRect(TWinControl* Parent, TControl* Child, TRect Rect) {
  if (!Parent) return;
  TPoint client = ClientInList(Parent);
  Rect.Offset(client.X, client.Y);
  TPoint off;
  TControl* root = FindPaintRoot(Parent, off);
  if (!RootWindowShowing(root)) return;
  win::HWND wnd = AsWin(root)->Handle();
  TQuickControlCanvasEx* pq = QuickCanvasOf(Parent);
  if (!(root->ControlState() & csPaintCopy) && pq && pq->HasPaintList() && PaintListUsable(root)) {
    const std::vector<PaintEntry>& entries = pq->PaintList()->Entries();
    TQuickControlCanvasEx* cq = QuickCanvasOf(Child);
    size_t first = 0;
    // The hint may date from an earlier build of the list, so the entry it names is checked to be
    // the child's. If it is not, the search runs from the front.
    if (cq && cq->EntryHint >= 0 && static_cast<size_t>(cq->EntryHint) < entries.size() &&
        entries[static_cast<size_t>(cq->EntryHint)].Control == Child)
      first = static_cast<size_t>(cq->EntryHint);
    for (size_t i = first; i < entries.size(); ++i) {
      const PaintEntry& e = entries[i];
      if (e.Control != Child) continue;
      if (e.Region) {
        TRegion v = PartIn(*e.Region, Rect);
        if (v.IsEmpty()) return;
        // The region is cut to the visible part in the parent's coordinates first and then moved
        // into the root's, where the window is invalidated.
        v.Offset(off.X, off.Y);
        win::RedrawWindow(wnd, nullptr, v.Handle(), win::RDW_INVALIDATE | win::RDW_NOCHILDREN);
      } else {
        TRect r = IntersectRect(Rect, e.Box);
        if (r.IsEmpty()) return;
        r.Offset(off.X, off.Y);
        win::RedrawWindow(wnd, &r, nullptr, win::RDW_INVALIDATE | win::RDW_NOCHILDREN);
      }
      return;
    }
    return;  // not in the list: nothing of it shows
  }
  // Without a usable list the whole rectangle is invalidated, hidden parts included.
  Rect.Offset(off.X, off.Y);
  win::RedrawWindow(wnd, &Rect, nullptr, win::RDW_INVALIDATE | win::RDW_NOCHILDREN);
}

// ---- Painting -----------------------------------------------------------------------------------

namespace {

// Q is X's extended canvas, which the paint loop has already looked up.
void PaintEntryContentWith(TControl* X, TQuickControlCanvasEx* q, uint32_t Kind) {
  TDIB* s = q->DIB();
  int alpha = X->PaintAlpha();
  auto paint = [&](bool overlay) {
    // The surface is read from the canvas at the moment of the call, because the translucent path
    // below swaps in a scratch surface before it calls this.
    if (Kind & pkWindowed) {
      if (auto* w = AsWin(X)) PaintWindowed(w, q->DIB()->DC(), q->DIB());
    } else if (overlay) {
      // The bit tells the control that this call is for its overlay and not its normal content. It
      // is cleared after the call, so the next ordinary Paint is not mistaken for one.
      q->OverlayPass |= 1;
      X->PaintWithCanvas();
      q->OverlayPass &= ~1;
    } else {
      X->PaintWithCanvas();
    }
  };
  if (alpha > 255 || (Kind & pkFullOpacity)) {
    paint(Kind & pkOverlay);
    return;
  }
  if (alpha < 1 || !s) return;
  TRect clip = s->ClipRect();
  if (clip.IsEmpty()) return;
  TScratchSurface t(clip.Width(), clip.Height(), false);
  // The scratch surface starts as a copy of what lies behind, the control paints over that, and
  // the result is blended back. Pixels the control does not touch are thus blended with themselves
  // and stay as they were.
  s->CopyTo(*t.Get(), 0, 0, clip);
  win::HDC bound = q->BoundHandle();
  TCanvasSetup* pending = q->PendingSetup();
  q->SetDIB(t.Get());
  if (bound) q->SetHandle(t->DC());
  {
    win::HDC tdc = t->DC();
    TPaintStateGuard state(tdc, t.Get());
    TPoint org;
    win::GetWindowOrgEx(tdc, &org);
    t->MoveOrigin(-clip.Left, -clip.Top);
    // The scratch surface is just as large as the clip, so both origins move by its corner. With a
    // clip starting at (20, 10), the control's point (20, 10) falls on pixel (0, 0).
    win::SetWindowOrgEx(tdc, org.X + clip.Left, org.Y + clip.Top, nullptr);
    paint(false);
  }
  q->SetDIB(s);
  // The pending setup goes back together with the context. Without it a later draw through the
  // context would miss the entry's clip and origin.
  if (bound) q->SetHandle(bound, pending);
  t->DrawAlphaTo(*s, clip.Left, clip.Top, Bounds(0, 0, clip.Width(), clip.Height()), -alpha);
}

}  // namespace

void PaintEntryContent(TControl* X, uint32_t Kind) {
  if (TQuickControlCanvasEx* q = QuickCanvasOf(X)) PaintEntryContentWith(X, q, Kind);
}

namespace {

// The pending update region a paint captured and the paint cycle it began, ended with it.
struct TPaintCycle {
  win::HWND Wnd = nullptr;
  win::PAINTSTRUCT Paint;
  TRegion UpdateRegion;
  win::HRGN Update = nullptr;  // UpdateRegion once captured
  TPaintCycle() = default;
  TPaintCycle(const TPaintCycle&) = delete;
  TPaintCycle& operator=(const TPaintCycle&) = delete;
  ~TPaintCycle() {
    // EndPaint must follow a BeginPaint on every way out of PaintWindowed. Wnd is set just after
    // BeginPaint, so a paint into a given context ends nothing.
    if (Wnd) win::EndPaint(Wnd, Paint);
  }
  void CaptureUpdate(win::HWND From) {
    Update = UpdateRegion.Handle();
    win::GetUpdateRgn(From, Update, false);
  }
};

}  // namespace

void PaintWindowed(TWinControl* W, win::HDC DC, TDIB* Target) {
  TQuickControlCanvasEx* q = QuickCanvasOf(W);
  uint32_t flags = GetQuickFlags(W);
  bool buffered = (flags & qfNoFlicker) || (q && q->HasPaintList());
  TPaintCycle cycle;
  TRect clip;
  if (DC) {
    if (Target) {
      clip = Target->ClipRect();
    } else {
      if (buffered && W->HandleAllocated()) cycle.CaptureUpdate(W->Handle());
      win::GetClipBox(DC, &clip);
    }
  } else {
    if (!W->HandleAllocated()) return;
    TPoint off;
    if (FindPaintRoot(W, off) != W) {
      // The root paints this control, so its own paint request is dropped. The window must be
      // validated, or the system would keep sending WM_PAINT.
      win::ValidateRect(W->Handle(), nullptr);
      return;
    }
    // The update region is read before BeginPaint because that call empties it.
    if (buffered) cycle.CaptureUpdate(W->Handle());
    DC = win::BeginPaint(W->Handle(), cycle.Paint);
    cycle.Wnd = W->Handle();
    win::GetClipBox(DC, &clip);
  }
  if (clip.IsEmpty() || W->Destroying() || !DC) return;
  TDIB* s = nullptr;
  std::optional<TScratchSurface> scratch;
  std::optional<TPaintStateGuard> scratchState;
  win::HDC ddc = DC;
  if (Target) {
    s = Target;
    ddc = Target->DC();
    if (q) q->SetDIB(s);
  } else if (buffered) {
    EnsurePaintListValid(W);
    // The base clip leaves out ordinary child windows, so the finished picture is not copied over
    // them. This can shrink the drawable area, so the clip box is read again before the scratch
    // surface is sized.
    if (q && q->HasPaintList() && q->PaintList()->BaseClip) ClipToLogicalRegion(DC, PartIn(*q->PaintList()->BaseClip, clip));
    win::GetClipBox(DC, &clip);
    if (clip.IsEmpty()) return;
    scratch.emplace(clip.Width(), clip.Height(), false);
    s = scratch->Get();
    ddc = s->DC();
    scratchState.emplace(ddc, s);
    if (cycle.Update) {
      TRegion du = CopyOf(cycle.Update);
      // Clip regions are in device coordinates, and on the scratch surface pixel (0, 0) stands for
      // the corner of the clip. An update area at x 120 under a clip starting at 100 becomes x 20.
      du.Offset(-clip.Left, -clip.Top);
      win::SelectClipRgn(ddc, du.Handle());
    }
    MoveWindowOrg(ddc, -clip.Left, -clip.Top);
    s->MoveOrigin(-clip.Left, -clip.Top);
    if (q) q->SetDIB(s);
  }
  // A control without a paint list, or one with csPaintCopy set, is painted the plain way: itself
  // first, then its graphic children in order.
  bool listed = q && q->HasPaintList() && !(W->ControlState() & csPaintCopy);
  if (!listed) {
    std::vector<TControl*> kids;
    {
      TPaintStateGuard own(ddc, nullptr);
      for (TControl* k : W->GraphicChildren()) {
        if (!k->Visible() || IntersectRect(k->BoundsRect(), clip).IsEmpty()) continue;
        kids.push_back(k);
        TRect o = Moved(k->GetRect_Opacity(), k->Left(), k->Top());
        // With no surface, a child that has its parent paint its background would have that area
        // painted twice. Its full bounds are therefore left out here, not just its opaque part.
        bool paintsParent = !s && (k->ControlStyle() & csParentBackground);
        if (!o.IsEmpty() || paintsParent) {
          TRect x = paintsParent ? k->BoundsRect() : o;
          win::ExcludeClipRect(ddc, x.Left, x.Top, x.Right, x.Bottom);
        }
      }
      TRect box;
      if (win::GetClipBox(ddc, &box) != win::NULLREGION) {
        if (q && s) q->SetDIB(s);
        W->PaintWindow(ddc);
      }
    }
    for (TControl* k : kids) {
      TPaintStateGuard kid(ddc, s);
      MoveWindowOrg(ddc, k->Left(), k->Top());
      win::IntersectClipRect(ddc, 0, 0, k->Width(), k->Height());
      TRect kb;
      if (win::GetClipBox(ddc, &kb) != win::NULLREGION) {
        if (s) s->MoveOrigin(k->Left(), k->Top());
        // The context and the surface travel in the message, and TQuickGraphicControl's WM_PAINT
        // handler takes them from there. The surface may be null.
        k->Perform(win::WM_PAINT, reinterpret_cast<win::WPARAM>(ddc), reinterpret_cast<win::LPARAM>(s));
      }
    }
  } else {
    const std::vector<PaintEntry>& entries = q->PaintList()->Entries();
    // The entries restore the context's clip after each, so it stays what it is now; while it
    // is one rectangle an entry's visible box follows from the entry alone.
    TRect base;
    bool baseSimple = win::GetClipBox(ddc, &base) != win::COMPLEXREGION;
    // The list runs front to back, so painting walks it from the end to put the rearmost entry
    // down first.
    for (size_t i = entries.size(); i-- > 0;) {
      const PaintEntry& e = entries[i];
      // Most entries lie outside a small repaint: four compares tell.
      if (e.Box.Left >= clip.Right || clip.Left >= e.Box.Right || e.Box.Top >= clip.Bottom ||
          clip.Top >= e.Box.Bottom)
        continue;
      TQuickControlCanvasEx* eq = QuickCanvasOf(e.Control);
      if (!eq) continue;
      // A control that draws only into the surface never sees the context: its clip and
      // origin are left alone and the visible rectangles come from the entry itself. One that
      // may draw through it gets them when it does.
      bool surfaceOnly = (eq->QuickFlags & qfDIBOnly) && !(e.Kind & pkWindowed);
      bool bind = !(eq->QuickFlags & qfDIBOnly);
      bool regionRects = (eq->QuickFlags & qfRegionRects) && !(e.Kind & pkWindowed);
      TEntryContextState context(e, clip);
      TPaintStateGuard entry(nullptr, s);
      TRect box;
      if (surfaceOnly) {
        box = Moved(IntersectRect(e.Box, clip), -e.OffsetX, -e.OffsetY);
      } else if (baseSimple && !(e.Kind & pkWindowed) && !regionRects) {
        // The visible box is worked out by plain rectangle arithmetic, without touching the
        // context. An entry from x 50 to 150 at offset 50, under a clip starting at 100, gives 50
        // to 100 in the control's coordinates.
        TRect part = IntersectRect(IntersectRect(e.Box, clip), base);
        if (e.Region) part = e.Region->BoundsIn(part);
        box = Moved(part, -e.OffsetX, -e.OffsetY);
      } else {
        // Child windows, controls painted by region rectangles and a context with a complex clip
        // need the real clip, so the context is set up now and asked for its box.
        context.Prepare(ddc);
        if (win::GetClipBox(ddc, &box) == win::NULLREGION) box = TRect{};
      }
      if (box.IsEmpty()) continue;
      TRect sclip = s->ClipRect();  // the clip as it reads after the move
      if (!sclip.IsEmpty()) sclip.Offset(-e.OffsetX, -e.OffsetY);
      s->MoveOriginAndClip(e.OffsetX, e.OffsetY, box);
      eq->SetDIB(s);
      if (bind) context.Bind(eq, ddc);
      if (!s->ClipIsEmpty()) {
        if (regionRects) {
          std::vector<TRect> rects;
          if (!surfaceOnly) {
            rects = LogicalClipRects(ddc);
          } else if (e.Region) {
            // A control that draws just into the surface leaves the context unclipped, so its
            // rectangles come from the entry's region. The box is moved to the list's coordinates
            // for the cut, and the result is moved back.
            TRegion r = PartIn(*e.Region, Moved(box, e.OffsetX, e.OffsetY));
            r.Offset(-e.OffsetX, -e.OffsetY);
            rects = win::GetRegionRects(r.Handle());
          } else {
            rects.push_back(box);
          }
          for (TRect r : rects) {
            r = IntersectRect(r, sclip);
            if (r.IsEmpty()) continue;
            s->SetClipRect(r);
            PaintEntryContentWith(e.Control, eq, 0);
          }
        } else {
          PaintEntryContentWith(e.Control, eq, e.Kind);
        }
      }
      if (bind) eq->SetHandle(nullptr);
      // The control that owns the list keeps its surface until the loop is over, while the
      // canvases of the others are released after their entry.
      eq->SetDIB(e.Control == W ? s : nullptr);
    }
  }
  if (q) q->SetDIB(nullptr);
  if (scratch) {
    // The guard is ended first so the scratch surface has its original origin and clip again.
    // Copying with them still moved would take the pixels from the wrong place.
    scratchState.reset();
    s->CopyToDC(DC, clip.Left, clip.Top, Bounds(0, 0, clip.Width(), clip.Height()));
  }
}

void PaintRootInto(TControl* Control, TDIB* Surface, int X, int Y) {
  // X and Y name the point of Control that lands on the surface's corner. With the control at x 40
  // in the root and X = 5, the root's x 45 falls on pixel 0. The whole root is painted, so
  // controls in front show too.
  TPoint off{X, Y};
  TControl* root = FindPaintRoot(Control, off);
  auto* w = AsWin(root);
  if (!w || !Surface || Surface->Empty()) return;
  if (!Surface->DC()) Surface->MakeDeviceBacked();  // the controls may draw through its context
  EnsurePaintListValid(root);
  win::HDC dc = Surface->DC();
  TPaintStateGuard state(dc, Surface);
  TPoint org;
  win::GetWindowOrgEx(dc, &org);
  Surface->MoveOrigin(-off.X, -off.Y);
  win::SetWindowOrgEx(dc, org.X + off.X, org.Y + off.Y, nullptr);
  PaintWindowed(w, dc, Surface);
}

// ---- Scrolling ----------------------------------------------------------------------------------

void ScrollControlArea(TWinControl* Control, TRect Rect, int DX, int DY, int Mode) {
  if (!Control || !Control->HandleAllocated() || (DX == 0 && DY == 0)) return;
  if (!Control->Visible() || !win::IsWindowVisible(Control->Handle())) return;
  if (!(Mode & scNoVisibleClip) && Control->Parent()) {
    if (TQuickControlCanvasEx* pq = QuickCanvasOf(Control->Parent()); pq && pq->HasPaintList()) {
      for (const PaintEntry& e : pq->PaintList()->Entries())
        if (e.Control == Control) {
          // Only the part listed as visible is scrolled, so pixels of whatever covers the control
          // are not dragged along. Without an entry for the control the rectangle stays as given.
          Rect = IntersectRect(Rect, Moved(e.Box, -e.OffsetX, -e.OffsetY));
          break;
        }
    }
  }
  TPoint off;
  TControl* root = FindPaintRoot(Control, off);
  auto* rw = AsWin(root);
  if (!rw || !rw->HandleAllocated()) return;
  Rect.Offset(off.X, off.Y);
  if (Rect.IsEmpty()) return;
  win::HWND wnd = rw->Handle();
  TRegion pending;
  bool usePending = (Mode & 3) == scUsePending;
  if (usePending) {
    win::GetUpdateRgn(wnd, pending.Handle(), false);
    TRegion inside(pending);
    inside.Intersect(Rect);
    if (inside.Equals(Rect)) return;  // all of it is repainted anyway
    // Stale pixels move along with the scroll, so the area still to be repainted moves too. With
    // DY = -10, a pending strip from y 40 to 50 is found at 30 to 40 afterwards.
    pending.Offset(DX, DY);
    pending.Intersect(Rect);
    // The old pending area is cleared here because its shifted copy is invalidated again after the
    // scroll, together with the strip the scroll uncovers.
    win::ValidateRect(wnd, &Rect);
  }
  if (Mode & scInvalidateOnly) {
    if (dynamic_cast<TQuickWinControl*>(Control)) {
      Control->Invalidate();
    } else {
      win::RedrawWindow(wnd, &Rect, nullptr, win::RDW_INVALIDATE | win::RDW_NOCHILDREN);
    }
    return;
  }
  if (usePending) {
    TRegion uncovered;
    win::ScrollWindowEx(wnd, DX, DY, &Rect, &Rect, uncovered.Handle(), nullptr, 0);
    win::RedrawWindow(wnd, nullptr, uncovered.Handle(), win::RDW_INVALIDATE | win::RDW_NOCHILDREN);
    if (!pending.IsEmpty()) win::RedrawWindow(wnd, nullptr, pending.Handle(), win::RDW_INVALIDATE | win::RDW_NOCHILDREN);
  } else {
    win::ScrollWindowEx(wnd, DX, DY, &Rect, &Rect, nullptr, nullptr, win::SW_INVALIDATE);
  }
}

void ScrollChildren(TWinControl* Control, int DX, int DY) {
  if (!Control || (DX == 0 && DY == 0)) return;
  bool moved = false;
  // Aligning is off while the children move, so one moved child does not rearrange the rest.
  // Aligned children and those with qfNoScroll stay in place, and the realign and list rebuild are
  // asked for once, if something moved.
  Control->DisableAlign();
  for (int i = 0; i < Control->ControlCount(); ++i) {
    TControl* c = Control->Controls(i);
    if (!MovesWithScrolling(c)) continue;
    c->SetBounds(c->Left() + DX, c->Top() + DY, c->Width(), c->Height());
    moved = true;
  }
  Control->EnableAlign();
  if (moved) {
    Control->Realign();
    InvalidatePaintList(Control);
  }
}
