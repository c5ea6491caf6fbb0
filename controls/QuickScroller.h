// The library's scroll bar and range slider, a bordered control. Its value model is in doubles: a position in a
// full range whose outer part (beyond the move range) is an elastic zone, an optional
// selection the knob spans, smoothing of the shown value, a glide after a fling, page
// snapping and endless wrapping, on the animation clock; the arrows repeat on the library's
// shared repeat timer. The arrows and the knob are quick buttons the scroller owns, places
// and styles.
// A knob press with a MoveSpeed takes the pointer lock unless nbSlideKnob asks for a plain
// slide; with a selection, its edges are dragged on their own and a track press draws a
// new one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "controls/MyTransBtn.h"
#include "controls/QuickBorderedControl.h"
#include "graphics/BtnFrames.h"

// TNumBarOptions bits.
using TNumBarOptions = uint32_t;
constexpr TNumBarOptions nbInteger = 0x000001;
constexpr TNumBarOptions nbCanSelect = 0x000002;
constexpr TNumBarOptions nbEndless = 0x000004;
constexpr TNumBarOptions nbPages = 0x000008;
constexpr TNumBarOptions nbSnapToPage = 0x000010;
constexpr TNumBarOptions nbElastic = 0x000020;
constexpr TNumBarOptions nbAutoElastic = 0x000040;
constexpr TNumBarOptions nbHideArrows = 0x000080;
constexpr TNumBarOptions nbArrowsOnly = 0x000100;
constexpr TNumBarOptions nbShowNumber = 0x000200;
constexpr TNumBarOptions nbNoGrip = 0x000400;
constexpr TNumBarOptions nbNotPressed = 0x000800;
constexpr TNumBarOptions nbSlideKnob = 0x001000;
constexpr TNumBarOptions nbSlideKnobOnly = 0x002000;
constexpr TNumBarOptions nbUpdateOnChange = 0x004000;
constexpr TNumBarOptions nbSnapKnobWidth = 0x008000;
constexpr TNumBarOptions nb1To1KnobWidth = 0x010000;
constexpr TNumBarOptions nbPaint_Arrows = 0x020000;
constexpr TNumBarOptions nbPaint_Handle = 0x040000;
constexpr TNumBarOptions nbPaint_Background = 0x080000;
constexpr TNumBarOptions nbIncrementalScroll = 0x100000;
constexpr TNumBarOptions nbReversed = 0x200000;

// MoveTo flags.
constexpr int mtSmooth = 1, mtSampleVelocity = 2, mtNoInertia = 4, mtRelease = 8, mtKeepInMoveRange = 16;

enum class TQuickScrollerStyle {
  ssDefault, ssSimple, ssSimpleOpaque, ssSimpleTransparent, ssSober, ssSoberOpaque, ssArrowEnds, ssRoundedEnds
};
enum class TTrackBarOrientation { trHorizontal, trVertical };

// The parts OnPaintKnob is asked to paint.
enum class TScrollerPart { spFirstArrow, spSecondArrow, spKnob, spBackground };

// Length arrives as the scroller computed it and may be changed.
using TSetKnobWidth = std::function<void(TObject* Sender, int& Length)>;
using TOnPaintEvent =
    std::function<void(TObject* Sender, TDIB& Surface, const TRect& Rect, TScrollerPart Part, bool Pressed)>;

// "No value" of the displayed value and selection while nothing animates.
constexpr double NotAnimating = 2147483647.0;

class TQuickScroller;

// An arrow of the scroller (owned by it): a press steps the value and holds it repeating.
class TQuickScrollerBtn : public TQuickBtn {
 public:
  // Direction -1 for the first arrow, +1 for the second.
  TQuickScrollerBtn(TQuickScroller* AScroller, int Direction);
  int Direction() const { return FDirection; }

 protected:
  void Paint() override;
  void PaintContent(const TRect& Rect) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  TQuickScroller* FScroller;
  int FDirection;
};

// The knob (owned by the scroller): its presses and moves are the scroller's drags.
class TQuickScrollerHandle : public TQuickBtn {
 public:
  explicit TQuickScrollerHandle(TQuickScroller* AScroller);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  void PaintGrip(TDIB& Surface);
  TQuickScroller* FScroller;
};

class TQuickScroller : public TQuickBorderedControl {
  friend class TQuickScrollerBtn;
  friend class TQuickScrollerHandle;

 public:
  explicit TQuickScroller(TComponent* AOwner);
  ~TQuickScroller() override;

  double Min() const { return FMin; }
  void SetMin(double Value) { SetRange(Value, FMax, FSelMin); }
  double Max() const { return FMax; }
  void SetMax(double Value) { SetRange(FMin, Value, FSelMin); }
  double MoveMin() const { return FMoveMin; }
  void SetMoveMin(double Value) { SetMoveRange(Value, FMoveMax); }
  double MoveMax() const { return FMoveMax; }
  void SetMoveMax(double Value) { SetMoveRange(FMoveMin, Value); }
  double Position() const { return FPosition; }
  void SetPosition(double Value) { MoveTo(Value, FSelLength, false, 0); }
  double SelMin() const { return FSelMin; }
  // Only with nbCanSelect; at most Max - Min. The selection is widened to it.
  void SetSelMin(double Value);
  double SelLength() const { return FSelLength; }
  void SetSelLength(double Value) { MoveTo(FPosition, Value, false, 0); }
  double LineSize() const { return FLineSize; }
  void SetLineSize(double Value) { FLineSize = Value; }
  double PageSize() const { return FPageSize; }
  void SetPageSize(double Value);
  float MoveSpeed() const { return FMoveSpeed; }
  void SetMoveSpeed(float Value) { FMoveSpeed = Value; }
  int SmoothingTime() const { return FSmoothingTime; }
  void SetSmoothingTime(int Value) { FSmoothingTime = Value; }
  int InertiaTime() const { return FInertiaTime; }
  void SetInertiaTime(int Value) { FInertiaTime = Value; }
  int ArrowsWidth() const { return FArrowsWidth; }
  void SetArrowsWidth(int Value);
  // Takes the vertical movement of pointer-locked drags (not owned; cleared when it goes).
  TQuickScroller* LinkedScroller() const { return FLinked; }
  void SetLinkedScroller(TQuickScroller* Value);
  const std::string& Text() const { return FText; }
  void SetText(const std::string& Value);
  TBtnFrameStyle BtnStyle() const { return FBtnStyle; }
  void SetBtnStyle(TBtnFrameStyle Value);
  TQuickScrollerStyle Style() const { return FStyle; }
  void SetStyle(TQuickScrollerStyle Value);
  TTrackBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TTrackBarOrientation Value);
  TNumBarOptions Options() const { return FOptions; }
  virtual void SetOptions(TNumBarOptions Value);

  // The value model.
  void ClampPosition(double& Value) const;
  void SetRange(double AMin, double AMax, double ASelMin);
  void SetMoveRange(double AMin, double AMax);
  void SetSelection(double From, double To, bool Notify, int Flags);
  void MoveTo(double Value, double Length, bool Notify, int Flags);
  double DisplayedValue() const;
  int ValueToPixel(double Value) const;
  double PixelToValue(int X) const;
  void StopGlide();
  void SpringBack();
  void SnapToPage();
  void ReleaseDrag();
  void UpdateKnobLength();
  // Places the arrows and the track from the size and the options.
  void Layout();
  // One frame of the smoothing and of the glide (the animation clock calls them).
  void SmoothStep();
  void GlideStep();

  // The geometry along the bar, in pixels.
  int TrackStart() const { return FTrackStart; }
  int TrackLength() const { return FTrackLength; }
  int KnobPos() const { return FKnobPos; }
  int KnobLength() const { return FKnobLength; }
  int ArrowSize() const { return FArrowSize; }
  bool ArrowsShown() const { return FArrowsShown; }
  bool KnobShown() const { return FKnobShown; }
  TQuickScrollerBtn* FirstArrow() const { return FArrows[0]; }
  TQuickScrollerBtn* SecondArrow() const { return FArrows[1]; }
  TQuickScrollerHandle* Knob() const { return FKnob; }
  double Velocity() const { return FVelocity; }
  bool Gliding() const { return FGliding; }
  // The value change per pixel of the arrow-repeat direction (±1 while an arrow is held).
  int RepeatDirection() const { return FRepeatDir; }
  // 0 none, 1 knob or track, 2 pointer lock, 3 new selection, 4 and 5 a selection edge.
  int DragMode() const { return FDragMode; }

  // Scales the arrows with the control (a divisor of 0 keeps them).
  void ChangeScale(int M, int D) override;
  // After loading, the options are applied again with the arrows and knob painted by OnPaintKnob.
  void Loaded() override;

  TNotifyEvent OnChange;
  TNotifyEvent OnRelease;
  TSetKnobWidth OnSetKnobWidth;
  TOnPaintEvent OnPaintKnob;

 protected:
  // Milliseconds of a steady clock; tests replace it.
  virtual double Now() const;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Resize() override;
  void WndProc(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  double RestThreshold() const;
  bool Horizontal() const { return FOrientation == TTrackBarOrientation::trHorizontal; }
  int BarLength() const { return Horizontal() ? FWidth : FHeight; }
  int Thickness() const { return Horizontal() ? FHeight : FWidth; }
  // The rectangle of a span along the bar, across the whole thickness.
  TRect Span(int From, int To) const;
  void PressArrow(int Direction);
  void ArrowRepeat();
  void StopArrowRepeat();
  // Colours, frames, effects and end corners of the knob and arrows from the styles.
  void StyleButtons();
  // The knob has a border (every button style but the transparent vector one).
  bool KnobFramed() const;
  // Pages of nbPages (0 without it or without a page size).
  int PageCount() const;
  // What shows where the opaque styles paint nothing: Color for ssSoberOpaque, else the
  // parent's background.
  TColor BackColor() const;
  // Paints Track in the parts before and after the knob (Part is called for each) and fills
  // the knob's span between them with Back.
  void PaintBesideKnob(TDIB& Surface, const TRect& Track, uint32_t Back,
                       const std::function<void(const TRect&)>& Part) const;
  // The outer corners of the arrows (and the bar's ends) for the style.
  TBtnCornerStyle EndCorner() const;
  // Puts the buttons where the layout and the knob geometry say.
  void PlaceButtons();
  // The value at a pixel of the track itself (selection edges follow the track, not the knob).
  double TrackValue(int At) const;
  // 4 or 5 when At is on the start or end edge of the selection's knob, else 0.
  int SelectionEdgeAt(int At) const;
  // Mode 2 from a press at (X, Y); false (nothing changed) when the lock cannot be taken.
  bool StartPointerLock(int X, int Y, TShiftState Shift);
  void PointerLockDrag();
  // The drags in the scroller's coordinates, from its own mouse events or the knob's.
  void DragStart(TShiftState Shift, int X, int Y);
  void DragMove(int X, int Y);
  void DragEnd();
  // A knob drag shows the knob down and hot (unless nbNotPressed).
  void ShowKnobHeld();

  double FMin = 0, FMax = 0, FMoveMin = 0, FMoveMax = 0, FPosition = 0;
  double FSelMin = 0, FSelLength = 0, FMaxSelection = 0;
  double FLineSize = 0, FPageSize = 0;
  float FMoveSpeed = 0;
  int FSmoothingTime = 0, FInertiaTime = 0, FArrowsWidth = 16;
  std::string FText;
  TBtnFrameStyle FBtnStyle = FS_GolFlat2;
  TQuickScrollerStyle FStyle = TQuickScrollerStyle::ssDefault;
  TTrackBarOrientation FOrientation = TTrackBarOrientation::trHorizontal;
  TNumBarOptions FOptions = 0;

  double FShown = NotAnimating, FShownLength = NotAnimating;
  double FFilter[2][3] = {};
  double FAnchor = 0;
  double FVelocity = 0;
  double FSamplePos[2] = {}, FSampleTime[2] = {-1e9, -1e9};
  int FRepeatDir = 0;
  int FTrackStart = 0, FTrackLength = 0, FKnobPos = 0, FKnobLength = 0, FArrowSize = 0;
  bool FArrowsShown = false, FKnobShown = false;
  int FDragMode = 0;
  int FGrab = 0;
  // Pointer-locked zoom: pixels moved to the right, and the selection length it started from.
  double FZoom = 0, FZoomStart = 0;
  TQuickScroller* FLinked = nullptr;
  TQuickScrollerBtn* FArrows[2] = {};
  TQuickScrollerHandle* FKnob = nullptr;
  bool FGliding = false, FSmoothing = false;
};
