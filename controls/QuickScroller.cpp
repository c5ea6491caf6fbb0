// Invariant of the value model: Min <= MoveMin <= MoveMax <= Max, SelMin <= SelLength <= the
// largest selection, and Position lies in [Min, Max - SelLength] (rounded with nbInteger).
// The shown value runs behind Position while smoothing and is NotAnimating otherwise.
#include "controls/QuickScroller.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "controls/PaintGuards.h"
#include "controls/QuickTimers.h"
#include "graphics/DIBColors.h"
#include "graphics/DIBPrimitives.h"
#include "graphics/DIBShapes.h"
#include "graphics/VectorShapes.h"
#include "platform/services/AnimationClock.h"

namespace {

// The id pairs StartRepeat in PressArrow with StopRepeat in StopArrowRepeat, so both have to use
// the same one.
constexpr int kRepeatId = 0x5C;
constexpr double kFirstRepeatMs = 240, kRepeatMs = 30;

// The library's animations are wanted and there is a clock to run them.
bool Animated() { return AnimationsOn() && AnimationClock() != nullptr; }
// Without a clock 16 ms stands in for the frame, so the divisions by FrameMs() and the velocities
// per frame stay defined.
double FrameMs() { return AnimationClock() ? AnimationClock()->FrameInterval() : 16; }
// The factor for one frame that leaves 1 % of a value after T ms. With T = 250 and frames of 16 ms
// it is exp(-4.605 * 0.064), about 0.745.
double Ease(double T) { return std::exp(std::log(0.01) * FrameMs() / T); }

}  // namespace

// The three buttons exist and have their parent before StyleButtons and SetBounds, since styling
// and placing both work on them.
TQuickScroller::TQuickScroller(TComponent* AOwner) : TQuickBorderedControl(AOwner) {
  SetTabStop(false);
  FArrows[0] = new TQuickScrollerBtn(this, -1);
  FArrows[1] = new TQuickScrollerBtn(this, 1);
  FKnob = new TQuickScrollerHandle(this);
  for (TQuickBtn* b : {static_cast<TQuickBtn*>(FArrows[0]), static_cast<TQuickBtn*>(FArrows[1]),
                       static_cast<TQuickBtn*>(FKnob)})
    b->SetParent(this);
  StyleButtons();
  SetBounds(0, 0, 121, 17);
}

TQuickScroller::~TQuickScroller() {
  MarkDestroying();
  // A scroller freed in the middle of a locked drag must not leave the cursor hidden.
  if (FDragMode == 2) EndPointerLock();
  // Takes back the free notification held with the linked scroller, which would otherwise keep a
  // pointer to this one.
  SetLinkedScroller(nullptr);
  // The repeat started by PressArrow captures this, so it has to end before the object does.
  StopRepeatsOf(this);
  // The buttons call back into the scroller: they go while it is still whole.
  for (TQuickScrollerBtn*& a : FArrows) {
    delete a;
    // The pointers are cleared one by one because code reached while the rest is torn down, such
    // as StopArrowRepeat, tests them for null.
    a = nullptr;
  }
  delete FKnob;
  FKnob = nullptr;
  // SmoothStep and GlideStep may still be registered with the clock, which would go on calling
  // them on a freed scroller.
  if (TAnimationClock* clock = AnimationClock()) clock->RemoveObject(this);
}

// Milliseconds on the steady clock: the velocity samples need differences that a change of the
// system time cannot disturb.
double TQuickScroller::Now() const {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The distance, or the speed per frame, below which an animation counts as finished. In integer
// mode half a unit is enough, because rounding hides anything smaller.
double TQuickScroller::RestThreshold() const { return (FOptions & nbInteger) ? 0.5 : 1.0 / 1048576; }

void TQuickScroller::SetPageSize(double Value) {
  FPageSize = Value;
  Layout();
}

void TQuickScroller::SetArrowsWidth(int Value) {
  FArrowsWidth = std::max(0, Value);
  Layout();
}

// The linked scroller is not owned. The free notification lets Notification clear the pointer when
// the other one dies first. A link to itself is refused, as PointerLockDrag would then move the
// same value twice.
void TQuickScroller::SetLinkedScroller(TQuickScroller* Value) {
  if (Value == this || Value == FLinked) return;
  if (FLinked) FLinked->RemoveFreeNotification(this);
  FLinked = Value;
  if (FLinked) FLinked->FreeNotification(this);
}

void TQuickScroller::Notification(TComponent* AComponent, TOperation Operation) {
  TQuickBorderedControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FLinked) FLinked = nullptr;
}

// The knob paints the text, so it is invalidated as well as the bar. With nbShowNumber the next
// UpdateKnobLength replaces this text by the position.
void TQuickScroller::SetText(const std::string& Value) {
  FText = Value;
  if (FKnob) FKnob->Invalidate();
  Invalidate();
}

void TQuickScroller::SetBtnStyle(TBtnFrameStyle Value) {
  // FS_Transparent is replaced here, so the styling and painting code has just
  // FS_VectorTransparent to deal with for a frameless knob.
  FBtnStyle = Value == FS_Transparent ? FS_VectorTransparent : Value;
  StyleButtons();
  // The knob's frame moves the track.
  Layout();
}

void TQuickScroller::SetStyle(TQuickScrollerStyle Value) {
  FStyle = Value;
  const bool opaque = Value == TQuickScrollerStyle::ssDefault || Value == TQuickScrollerStyle::ssSimpleOpaque ||
                      Value == TQuickScrollerStyle::ssSoberOpaque;
  // Has to come before StyleButtons, which picks the buttons' border from Transparent().
  SetTransparent(!opaque);
  StyleButtons();
  Invalidate();
}

void TQuickScroller::SetOrientation(TTrackBarOrientation Value) {
  FOrientation = Value;
  StyleButtons();
  Layout();
}

void TQuickScroller::SetOptions(TNumBarOptions Value) {
  FOptions = Value;
  // Selecting is switched through the limit on the length: with a maximum of 0 the clamp in MoveTo
  // brings FSelLength down to 0, and the scroller then handles a plain position.
  if (Value & nbCanSelect) {
    FMaxSelection = 2147483647.0;
  } else {
    FSelMin = 0;
    FMaxSelection = 0;
  }
  // Drops a number left from nbShowNumber. If that option is still set, the Layout below reaches
  // UpdateKnobLength, which writes it again.
  SetText(std::string());
  if (Value & nbHideArrows) StopArrowRepeat();
  Layout();
}

void TQuickScroller::Loaded() {
  TQuickBorderedControl::Loaded();
  // A loaded scroller hands its arrows and knob to OnPaintKnob. Without a handler the two options
  // change nothing, as PaintedByEvent tests for one first.
  SetOptions(FOptions | nbPaint_Arrows | nbPaint_Handle);
}

// Rounds first, then limits to the range less the selection, so FSelLength must already hold its
// new value. With 0 to 100 and a selection of 20 the end is 80: 85 becomes 80, or 0 with
// nbEndless, which jumps to the opposite end and drops the excess.
void TQuickScroller::ClampPosition(double& Value) const {
  if (FOptions & nbInteger) Value = std::nearbyint(Value);
  const double end = FMax - FSelLength;
  if (Value < FMin) Value = (FOptions & nbEndless) ? end : FMin;
  else if (Value > end) Value = (FOptions & nbEndless) ? FMin : end;
}

void TQuickScroller::SetRange(double AMin, double AMax, double ASelMin) {
  FSelMin = (FOptions & nbCanSelect) ? std::max(0.0, ASelMin) : 0;
  FMin = AMin;
  // The range is never shorter than the smallest selection; a maximum below the minimum is raised
  // as well.
  FMax = std::max(AMax, AMin + FSelMin);
  FMoveMin = FMin;
  FMoveMax = FMax;
  // Elastic scrolling widens the outer range and leaves the move range as requested, so the value
  // can overshoot and spring back. At scale 1 a range of 0 to 1000 becomes -300 to 1300 with a
  // move range of 0 to 1000.
  if ((FOptions & nbAutoElastic) && FMax > FMin && Animated()) {
    const double e = std::nearbyint(300 * DefaultDispMetrics().Scale());
    FMin -= e;
    FMax += e;
  }
  if (FShown != NotAnimating) FShown = std::clamp(FShown, FMin, FMax);
  // Puts the old position and selection through the new limits without telling OnChange.
  MoveTo(FPosition, FSelLength, false, 0);
  // MoveTo updates the knob just when the position or length changed, but a new range changes the
  // knob even if both stayed the same.
  UpdateKnobLength();
}

void TQuickScroller::SetSelMin(double Value) {
  if (!std::isfinite(Value)) return;
  // Bounded by the range, since a minimum longer than it could not be placed. MoveTo then
  // lengthens a selection that has become too short.
  FSelMin = (FOptions & nbCanSelect) ? std::clamp(Value, 0.0, std::max(0.0, FMax - FMin)) : 0;
  MoveTo(FPosition, FSelLength, false, 0);
}

// Both ends are forced into the outer range and into order. The position stays where it is, even
// outside the new move range; only the knob is computed again.
void TQuickScroller::SetMoveRange(double AMin, double AMax) {
  FMoveMin = std::clamp(AMin, FMin, FMax);
  FMoveMax = std::clamp(std::max(AMax, FMoveMin), FMin, FMax);
  UpdateKnobLength();
}

// Takes the ends in either order. A selection below the minimum grows evenly about its centre:
// with FSelMin = 10, 44 and 40 give a centre of 42 and the selection 37 to 47.
void TQuickScroller::SetSelection(double From, double To, bool Notify, int Flags) {
  auto clamp = [this](double v) {
    if (FOptions & nbInteger) v = std::nearbyint(v);
    return std::clamp(v, FMin, FMax);
  };
  double a = clamp(From), b = clamp(To);
  if (a > b) std::swap(a, b);
  double length = b - a;
  if (length < FSelMin) {
    const double centre = (a + b) / 2;
    length = FSelMin;
    a = centre - length / 2;
  }
  // Moves the selection back inside the range at full length. The inner max keeps the bounds of
  // std::clamp in order when the length exceeds the range.
  a = std::clamp(a, FMin, std::max(FMin, FMax - length));
  MoveTo(a, length, Notify, Flags);
}

// The way through which the position and selection change: it limits both, samples the velocity,
// starts or ends smoothing, updates the knob and then notifies. OnChange or OnRelease may free the
// scroller, so callers that go on afterwards hold a life token.
void TQuickScroller::MoveTo(double Value, double Length, bool Notify, int Flags) {
  // A NaN would pass through the comparisons of the clamps and stay in the position, so such
  // values are refused before anything changes.
  if (!std::isfinite(Value) || !std::isfinite(Length)) return;
  if (Flags & mtKeepInMoveRange) {
    Value = std::clamp(Value, FMoveMin, FMoveMax);
    // The end is limited as a point and the length taken from it. In a move range of 0 to 100,
    // position 90 with length 20 keeps its start and gets length 10.
    Length = std::clamp(Value + Length, FMoveMin, FMoveMax) - Value;
  }
  const double oldPosition = FPosition, oldLength = FSelLength;
  // The length comes before the position, because ClampPosition computes the last allowed position
  // from FSelLength.
  FSelLength = std::clamp(Length, FSelMin, std::max(FSelMin, FMaxSelection));
  double v = Value;
  ClampPosition(v);
  FPosition = v;
  // Compared after limiting, so pushing further against an end counts as no change and sends no
  // OnChange.
  const bool moved = FPosition != oldPosition, resized = FSelLength != oldLength;
  if (moved || resized) {
    // A move from elsewhere ends a running glide. The glide's own steps pass mtNoInertia so that
    // they do not stop themselves.
    if (FInertiaTime != 0 && !(Flags & mtNoInertia)) StopGlide();
    if (Flags & mtSampleVelocity) {
      const double now = Now();
      // Samples lie at least 24 ms apart, so the jitter between two quick mouse messages does not
      // turn into speed. The velocity is in units per frame: 30 units in 30 ms with frames of 16
      // ms give 16. The start mark set by DragStart gives 0.
      if (now - FSampleTime[1] >= 24) {
        FVelocity = (now > FSampleTime[1] && FSampleTime[1] > -1e8)
                        ? (FPosition - FSamplePos[1]) / (now - FSampleTime[1]) * FrameMs()
                        : 0;
        // The older sample is kept as well: ReleaseDrag measures from it when the pointer has
        // rested before the release.
        FSamplePos[0] = FSamplePos[1], FSampleTime[0] = FSampleTime[1];
        FSamplePos[1] = FPosition, FSampleTime[1] = now;
      }
    }
  }
  const int s = AnimationClock() ? AnimationClock()->Smoothing() : 0;
  bool notifyNow = Notify && (moved || resized);
  // A move without mtSmooth ends smoothing at once. So does a changed length, unless
  // FSmoothingTime is negative, which stands for smoothing the length together with the position.
  if ((FSmoothingTime >= 0 && resized) || !(Flags & mtSmooth)) {
    if (FSmoothing) {
      if (TAnimationClock* clock = AnimationClock()) clock->Remove<&TQuickScroller::SmoothStep>(this);
      FSmoothing = false;
    }
    FShown = FShownLength = NotAnimating;
  } else if (FSmoothingTime != 0 && s > 0 && (moved || FSmoothingTime < 0) && Animated()) {
    // While smoothing already runs only its target, FPosition, has changed. The filters keep their
    // state, so a series of moves flows on without a jump or a restart.
    if (!FSmoothing) {
      FShown = oldPosition;
      FShownLength = FSmoothingTime < 0 ? oldLength : NotAnimating;
      // All three stages start at the old value, as if it had been at rest there, so the shown
      // value sets out from where it was.
      for (int i = 0; i < 3; ++i) FFilter[0][i] = oldPosition, FFilter[1][i] = oldLength;
      FSmoothing = true;
      AnimationClock()->Add<&TQuickScroller::SmoothStep>(this, false);
    }
    // OnChange comes from the smoothing steps.
    notifyNow = false;
  }
  // Before OnChange, so a handler finds the knob's position and number up to date.
  if (moved || resized) UpdateKnobLength();
  if (FOptions & nbUpdateOnChange) Repaint();
  // OnChange may free the scroller; the token tells whether the members can still be used for the
  // release.
  TLifeToken life = LifeToken();
  if (notifyNow && OnChange) OnChange(this);
  if (!life) return;
  if (Flags & mtRelease) ReleaseDrag();
}

// One frame of smoothing: three low-pass stages in a row, each following the one before, pull the
// shown value towards FPosition. The movement thus starts gently and needs no known end time, and
// the target may change on the way.
void TQuickScroller::SmoothStep() {
  const int s = AnimationClock() ? AnimationClock()->Smoothing() : 0;
  // The smoothing setting scales the time, with 256 as factor 1. A time of 160 with frames of 16
  // ms gives 10 frames and k = exp(-0.3), about 0.74. The lower bound avoids a division by zero
  // when the setting drops to 0; k is then practically 0 and the value lands on its target.
  const double frames = std::max(1e-3, std::abs(FSmoothingTime) * s / (FrameMs() * 256));
  const double k = std::exp(-3 / frames);
  auto filter = [k](double* State, double Target) {
    State[0] = Target + (State[0] - Target) * k;
    State[1] = State[0] + (State[1] - State[0]) * k;
    State[2] = State[1] + (State[2] - State[1]) * k;
    return State[2];
  };
  const double oldShown = FShown, oldLength = FShownLength;
  FShown = filter(FFilter[0], FPosition);
  if (FShownLength != NotAnimating) FShownLength = filter(FFilter[1], FSelLength);
  const double rest = RestThreshold();
  const bool settled = std::abs(FShown - FPosition) <= rest &&
                       (FShownLength == NotAnimating || std::abs(FShownLength - FSelLength) <= rest);
  if (settled) {
    // With NotAnimating, DisplayedValue and UpdateKnobLength go back to the exact position and
    // length instead of a value close to them.
    FShown = FShownLength = NotAnimating;
    FSmoothing = false;
    if (TAnimationClock* clock = AnimationClock()) clock->Remove<&TQuickScroller::SmoothStep>(this);
  }
  UpdateKnobLength();
  // The settling step reports too, as FShown changes to NotAnimating. The call stands last because
  // a handler may free the scroller.
  if ((FShown != oldShown || FShownLength != oldLength) && OnChange) OnChange(this);
}

// The value the knob is drawn at. Outside the move range an elastic scroller follows at half speed
// at first and then ever less, towards about 0.196 of the margin. With a margin of 300, a value 75
// beyond the end shows as atan(1) * 0.125 * 300, about 29 beyond it.
double TQuickScroller::DisplayedValue() const {
  double v = FShown != NotAnimating ? std::clamp(FShown, FMin, FMax) : FPosition;
  if (!(FOptions & nbElastic)) return v;
  const double below = FMoveMin - FMin, above = FMax - FMoveMax;
  if (v < FMoveMin && below > 0) return FMoveMin - std::atan((FMoveMin - v) / below * 4) * 0.125 * below;
  if (v > FMoveMax && above > 0) return FMoveMax - std::atan((FMoveMax - v) / above * 4) * 0.125 * above;
  return v;
}

// The knob's start runs over the track less the knob while the value runs over the move range
// less the selection: a knob that spans the selection then ends where the selection does.
int TQuickScroller::ValueToPixel(double Value) const {
  // With a track of 87 from 17, a knob of 27 and values 0 to 100 without selection, 50 lies at 60
  // / 100 * 50 = 30 and so at pixel 47.
  const double range = FMoveMax - FMoveMin - FSelLength;
  if (!(range > 0)) return FTrackStart;
  const double x = (FTrackLength - FKnobLength) / range * (Value - FMoveMin);
  // Limited before the cast, since converting a double outside the range of int is undefined.
  return FTrackStart + static_cast<int>(std::nearbyint(std::clamp(x, -1e9, 1e9)));
}

// The inverse of ValueToPixel, so X is the start of the knob and not the pointer: callers add
// FGrab first. A knob that fills the track leaves no travel, and the answer is then the start of
// the move range.
double TQuickScroller::PixelToValue(int X) const {
  const int span = FTrackLength - FKnobLength;
  const double range = FMoveMax - FMoveMin - FSelLength;
  if (span <= 0 || !(range > 0)) return FMoveMin;
  return (X - FTrackStart) * range / span + FMoveMin;
}

// Maps the whole track to the whole move range, without taking off the knob. Selection edges use
// it, because there the knob spans the selection and each of its ends is a value of its own.
double TQuickScroller::TrackValue(int At) const {
  if (FTrackLength <= 0) return FMoveMin;
  return (At - FTrackStart) * (FMoveMax - FMoveMin) / FTrackLength + FMoveMin;
}

void TQuickScroller::StopGlide() {
  if (!FGliding) return;
  FGliding = false;
  if (TAnimationClock* clock = AnimationClock()) clock->Remove<&TQuickScroller::GlideStep>(this);
}

// Brings an elastic scroller back to the nearer end of the move range after an overshoot. Inside
// the range nothing moves.
void TQuickScroller::SpringBack() {
  if (!(FOptions & nbElastic)) return;
  if (FPosition < FMoveMin) MoveTo(FMoveMin, FSelLength, true, mtSmooth);
  else if (FPosition > FMoveMax) MoveTo(FMoveMax, FSelLength, true, mtSmooth);
}

void TQuickScroller::SnapToPage() {
  // A page of zero (or less) has no multiples to snap to.
  if (!(FOptions & (nbPages | nbSnapToPage)) || !(FPageSize > 0)) return;
  // With a page size of 25, position 40 is 1.6 pages and goes to 2 * 25 = 50. MoveTo still limits
  // the result to the range.
  MoveTo(std::nearbyint(FPosition / FPageSize) * FPageSize, FSelLength, true, mtSmooth | mtNoInertia);
}

// Ends a drag and decides what follows: a glide if the pointer was fast enough, otherwise
// springing back and snapping to a page.
void TQuickScroller::ReleaseDrag() {
  TLifeToken life = LifeToken();
  // Cleared before OnRelease so that a capture or focus change it causes does not release twice.
  if (FDragMode == 2) EndPointerLock();
  if (FKnob) FKnob->SetDown(false);
  FDragMode = 0;
  if (OnRelease) OnRelease(this);
  if (!life) return;
  if (FInertiaTime > 0 && Animated()) {
    const double now = Now();
    double dt = now - FSampleTime[1] - 50;
    // Resting before the release costs speed more than in proportion. After 150 ms dt is 100,
    // which becomes (11 * 11 - 1) * 10 = 1200; a move of 20 units then counts over 1250 ms and
    // gives about 0.26 per frame, too slow to glide in integer mode.
    if (dt > 0) dt = ((dt * 0.1 + 1) * (dt * 0.1 + 1) - 1) * 10;
    if (now - FSampleTime[1] > 23) FVelocity = (FPosition - FSamplePos[0]) / (std::max(dt, 0.0) + 50) * FrameMs();
    if (std::abs(FVelocity) > RestThreshold()) {
      FGliding = true;
      AnimationClock()->Add<&TQuickScroller::GlideStep>(this, true);
      if (!life) return;
    } else {
      SpringBack();
    }
  } else {
    SpringBack();
  }
  // A glide snaps when it comes to rest, in GlideStep, so snapping here as well would cut it
  // short.
  if (life && !FGliding) SnapToPage();
}

void TQuickScroller::GlideStep() {
  double t = FInertiaTime;
  // Outside the move range the speed fades within 250 ms at most, so an elastic overshoot stays
  // short even with long inertia.
  if ((FOptions & nbElastic) && (FPosition < FMoveMin || FPosition > FMoveMax)) t = std::min(t, 250.0);
  FVelocity *= Ease(std::max(t, 1.0));
  TLifeToken life = LifeToken();
  // The position is kept to notice a glide pressed against an end, where MoveTo limits the value
  // and the velocity alone would run on for a while.
  const double before = FPosition;
  MoveTo(FPosition + FVelocity, FSelLength, true, mtSmooth | mtNoInertia);
  if (!life) return;
  // A glide that cannot move any further (against an end) stops too.
  if (std::abs(FVelocity) < RestThreshold() || FPosition == before) {
    StopGlide();
    SpringBack();
    SnapToPage();
  }
}

// Divides the bar into arrows and track, then hands over to UpdateKnobLength, which sizes and
// places the buttons. Whatever changes the bar's length, style, orientation, options or page size
// has to end here.
void TQuickScroller::Layout() {
  const int length = BarLength(), thickness = Thickness();
  int arrow = FArrowsWidth;
  const int pages = PageCount();
  // In page mode the pages are squares as wide as the bar is thick, and the arrows share the rest.
  // A length of 200, a thickness of 20 and 8 pages leave (200 - 160) / 2 = 20 for each.
  if (pages > 0) arrow = std::max(0, (length - pages * thickness) / 2);
  if (FOptions & nbArrowsOnly) arrow = length / 2;
  // A bar too short for both arrows drops them, except when it can select. FArrowSize then becomes
  // 0, which gives their place to the track.
  FArrowsShown = Enabled() && !(FOptions & nbHideArrows) && ((FOptions & nbCanSelect) || length >= 2 * arrow);
  FArrowSize = FArrowsShown ? arrow : 0;
  // A knob without a frame keeps a border's width off the arrows.
  const int edge = KnobFramed() ? 0 : DefaultDispMetrics().ThinLineWidth();
  FTrackStart = FArrowSize + edge;
  FTrackLength = pages > 0 ? std::max(0, pages * thickness - 2 * edge) : std::max(0, length - 2 * FTrackStart);
  UpdateKnobLength();
}

bool TQuickScroller::KnobFramed() const { return FKnob && (FKnob->Options() & tbBorder); }

// The number of page positions, with 0 meaning no page mode. Both ends count, so a maximum of 100
// with pages of 25 gives 5.
int TQuickScroller::PageCount() const {
  if (!(FOptions & nbPages) || !(FPageSize > 0)) return 0;
  // Bounded: a page far smaller than the range must not overflow the count.
  return static_cast<int>(std::nearbyint(std::clamp(FMax / FPageSize, 0.0, 65536.0))) + 1;
}

// Works out the knob's length, position and number and places the buttons. The length comes from
// the first mode that applies: selection, pages, one pixel per unit, or a share of the track.
// Minimum, event and maximum then correct it in that order.
void TQuickScroller::UpdateKnobLength() {
  if (!FKnob) return;
  const TDispMetrics& m = DefaultDispMetrics();
  const int w = m.ThinLineWidth(), t = FTrackLength;
  int l;
  if (FOptions & nbCanSelect) {
    // The smoothed length is used while there is one, so the knob grows along with the animation.
    const double length = FShownLength != NotAnimating ? FShownLength : FSelLength;
    const double range = FMoveMax - FMoveMin;
    l = range > 0 ? static_cast<int>(std::nearbyint(length / range * t)) : t;
  } else if (PageCount() > 0) {
    l = Thickness();
  } else if (FOptions & nb1To1KnobWidth) {
    // Leaves about as many pixels of travel as the range has units. The result can be negative for
    // a long range; the minimum and the final max take care of that.
    l = 2 * w + t - static_cast<int>(std::nearbyint(FMoveMax - FMoveMin));
  } else {
    // The knob takes one part in range + 1: with w = 1, a track of 87 and values 0 to 9 it is 89 /
    // 10, rounded to 9, before the minimum applies.
    l = static_cast<int>(std::nearbyint((2 * w + t) / (FMoveMax - FMoveMin + 1)));
  }
  int minimum = 0;
  // At scale 1 the minimum is two thirds of the track, held between 11 and 22. A track of 87 gives
  // 59 and so 22. With nbReversed there is no minimum.
  if (!(FOptions & nbReversed))
    minimum = std::max(m.Scaled(11), std::min(static_cast<int>(std::nearbyint((2 * w + t) * 2.0 / 3)), m.Scaled(22)));
  if (FOptions & nbShowNumber) {
    double tw = 0, th = 0;
    // Measured on the ends of the range and not on the current value, so the knob does not change
    // its width while the number runs.
    const long wider = std::max(std::lround(std::abs(FMin)), std::lround(std::abs(FMax)));
    QuickFont()->MeasureText(std::to_string(wider), tw, th, 0);
    l = std::max(l, m.Scaled(static_cast<float>(tw + 16)));
  } else {
    l = std::max(l, minimum);
  }
  TLifeToken life = LifeToken();
  if (OnSetKnobWidth) OnSetKnobWidth(this, l);
  if (!life) return;
  // Follows the event, so the knob fits the track whatever length the handler leaves.
  l = std::min(l, 2 * w + t);
  if ((FOptions & nbSnapKnobWidth) && FStyle == TQuickScrollerStyle::ssDefault) {
    const int three = std::max(1, m.Scaled(3));
    // Rounds down so that the length plus two border widths is a multiple of three. With w = 1 and
    // a step of 3, a length of 23 gives 3 * (25 / 3) - 2 = 22.
    l = three * ((2 * w + l) / three) - 2 * w;
  }
  FKnobLength = std::max(0, l);
  // A track no longer than the minimum has no room to slide the knob, so it is hidden; the arrows
  // go on working.
  FKnobShown = Enabled() && minimum < t;
  // Comes after FKnobLength, which ValueToPixel subtracts from the track.
  FKnobPos = ValueToPixel(DisplayedValue());
  if (FOptions & nbShowNumber) {
    FText = std::to_string(std::lround(FPosition));
    FKnob->Invalidate();
  }
  PlaceButtons();
  Invalidate();
}

void TQuickScroller::ChangeScale(int M, int D) {
  TQuickBorderedControl::ChangeScale(M, D);
  if (D == 0) return;
  const int w = DefaultDispMetrics().ThinLineWidth();
  // The border line is taken off before scaling and added again, as it has its own scaled width.
  // The 64-bit product keeps M times the width from overflowing. With 17, a line of 1 and 3 / 2
  // the result is 25.
  FArrowsWidth = static_cast<int>(int64_t(M) * (FArrowsWidth - w) / D + w);
  if (FOptions & nbArrowsOnly) {
    const int length = 2 * FArrowsWidth - w;
    if (Horizontal()) SetWidth(length);
    else SetHeight(length);
  }
  Layout();
}

void TQuickScroller::Resize() {
  TQuickBorderedControl::Resize();
  Layout();
}

TRect TQuickScroller::Span(int From, int To) const {
  return Horizontal() ? TRect{From, 0, To, FHeight} : TRect{0, From, FWidth, To};
}

void TQuickScroller::StyleButtons() {
  if (!FKnob) return;
  TShadeColors shades;
  MakeShades(shades, ColorToRGB(FColor), 86);
  // Outside the default style the buttons are lighter than the bar, so that they stand out from
  // it.
  const TColor colour = FStyle == TQuickScrollerStyle::ssDefault ? FColor : Shade(shades, 1.35f);
  TQuickBorderStyle border = bsBlack;
  if (FBtnStyle != FS_GolFlat2) {
    if (FBtnStyle == FS_VectorTransparent) border = bsNone;
    else if (FBtnStyle == FS_SoberGlass) border = bsRoomSingle;
    else border = Transparent() ? bsMiterSingle : bsRoomSingle;
  }
  const bool pressed = FBtnStyle != FS_SoberLight && FBtnStyle != FS_SoberLightFill;
  const TBtnCornerStyle end = EndCorner();
  for (TQuickBtn* b : {static_cast<TQuickBtn*>(FArrows[0]), static_cast<TQuickBtn*>(FArrows[1]),
                       static_cast<TQuickBtn*>(FKnob)}) {
    // Clears the options decided here and keeps the others, so that calling this again does not
    // pile up settings of an earlier style.
    TTransBtnOptions o = b->Options() & ~(tbShowPressed | tbAutoSize | tbBorder);
    if (border != bsNone) o |= tbBorder;
    if (FBtnStyle == FS_GolFlat2) {
      o |= tbShowPressed;
      b->SetFXType(FX_None);
    } else {
      if (pressed) o |= tbShowPressed;
      b->SetFXType(FX_Color);
      b->SetFXAttack(96);
      b->SetFXRelease(48);
    }
    // The knob lights up under the pointer.
    if (b == FKnob) o |= tbOnOver;
    b->SetOptions(o);
    b->SetOptions2(0);
    b->SetStyle(FBtnStyle);
    // Without a border tbBorder is off; bsBlack is passed in that case as a plain value in place
    // of bsNone.
    b->SetBorderStyle(border == bsNone ? bsBlack : border);
    b->SetColor(colour);
    // Depends on the order of the style constants: those from FS_VectorTransparent on count as
    // vector styles, which do not fill their rectangle.
    b->SetTransparent(FBtnStyle >= FS_VectorTransparent);
  }
  // The outer corners of the arrows end the bar.
  const int first[2] = {0, Horizontal() ? 3 : 1}, second[2] = {Horizontal() ? 1 : 2, Horizontal() ? 2 : 3};
  // Corners run clockwise from the top left, so a horizontal bar ends in corners 0 and 3 on the
  // left and 1 and 2 on the right. The corners facing the track stay square.
  for (int i = 0; i < 4; ++i) {
    const bool outerFirst = i == first[0] || i == first[1], outerSecond = i == second[0] || i == second[1];
    FArrows[0]->SetCorner(i, outerFirst ? end : BC_Square);
    FArrows[1]->SetCorner(i, outerSecond ? end : BC_Square);
  }
}

void TQuickScroller::PlaceButtons() {
  if (!FKnob) return;
  auto place = [](TControl* C, const TRect& R, bool Shown) {
    // Unchanged bounds are skipped, since this runs on every smoothing step and the arrows seldom
    // move then.
    if (C->BoundsRect() != R) C->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    C->SetVisible(Shown && !R.IsEmpty());
  };
  const int length = BarLength();
  place(FArrows[0], Span(0, FArrowSize), FArrowsShown);
  place(FArrows[1], Span(length - FArrowSize, length), FArrowsShown);
  place(FKnob, Span(FKnobPos, FKnobPos + FKnobLength), FKnobShown);
}

void TQuickScroller::StopArrowRepeat() {
  // A direction of 0 means that no repeat runs, so repeated calls from DragEnd and the arrows'
  // MouseUp do nothing.
  if (FRepeatDir == 0) return;
  FRepeatDir = 0;
  StopRepeat(this, kRepeatId);
  for (TQuickScrollerBtn* a : FArrows)
    if (a) a->SetDown(false);
}

void TQuickScroller::PressArrow(int Direction) {
  // A press beside the knob shows the arrow it stands for held.
  TQuickScrollerBtn* arrow = FArrows[Direction < 0 ? 0 : 1];
  if (arrow && !arrow->Down()) arrow->SetDown(true);
  // Turned round after the arrow was chosen: the pressed arrow stays the one under the pointer
  // while the value moves the other way.
  if (FOptions & nbReversed) Direction = -Direction;
  FRepeatDir = Direction;
  StopGlide();
  TLifeToken life = LifeToken();
  MoveTo(FPosition + std::abs(FLineSize) * Direction, FSelLength, true, mtSmooth);
  if (!life) return;
  // The first repeat waits 240 ms, so a short click makes one step. ArrowRepeat then changes the
  // timer to 30 ms.
  StartRepeat(static_cast<int>(kFirstRepeatMs), this, kRepeatId, [this](TObject*) { ArrowRepeat(); });
}

void TQuickScroller::ArrowRepeat() {
  if (FRepeatDir == 0) return;
  RepeatTimer()->SetInterval(static_cast<int>(kRepeatMs));
  // While the pointer is off the held arrow, the repeat waits.
  const int shown = (FOptions & nbReversed) ? -FRepeatDir : FRepeatDir;
  // FRepeatDir holds the direction of the value; shown turns it back into the side of the arrow,
  // which has to be still down.
  if (TQuickScrollerBtn* arrow = FArrows[shown < 0 ? 0 : 1]; arrow && !arrow->Down()) return;
  MoveTo(FPosition + std::abs(FLineSize) * FRepeatDir, FSelLength, true, mtSmooth);
}

// Returns the drag mode for the edge under the pointer, 4 for the start and 5 for the end, or 0
// for neither. At scale 1 a knob of 30 has zones of 4 pixels, while one of 6 has zones of 2 and
// its middle, 3 from both ends, stays free.
int TQuickScroller::SelectionEdgeAt(int At) const {
  if (!(FOptions & nbCanSelect) || !FKnobShown) return 0;
  // The grab zone shrinks on a short knob so that its middle can still be taken.
  const int zone = std::max(1, std::min(DefaultDispMetrics().Scaled(4), FKnobLength / 3));
  const int toStart = std::abs(At - FKnobPos), toEnd = std::abs(At - (FKnobPos + FKnobLength));
  if (std::min(toStart, toEnd) >= zone) return 0;
  return toStart <= toEnd ? 4 : 5;
}

bool TQuickScroller::StartPointerLock(int X, int Y, TShiftState Shift) {
  TLifeToken life = LifeToken();
  if (!BeginPointerLock(this, ClientToScreen(TPoint{X, Y}), Shift) || !life) return false;
  FDragMode = 2;
  // With a selection the anchor is its centre, so zooming leaves the middle in place.
  FAnchor = (FOptions & nbCanSelect) ? FPosition + FSelLength / 2 : FPosition;
  FZoom = 0;
  FZoomStart = FSelLength;
  if (FLinked) {
    FLinked->StopGlide();
    FLinked->FAnchor = FLinked->FPosition;
  }
  return true;
}

namespace {

// The anchor keeps the fractions rounding drops, but not what clamping or wrapping took away:
// pushing past an end must not need the same way back.
void FollowAnchor(double& Anchor, double Actual) {
  // Half a unit is the most that rounding can take away. An anchor of 10.3 at position 10 is kept,
  // while 105 at an end of 100 is set back to 100.
  if (std::abs(Anchor - Actual) > 0.5) Anchor = Actual;
}

}  // namespace

// Handles one movement of a locked pointer. Without selection it changes the value; with selection
// the horizontal part changes the length and the vertical part the position, which a linked
// scroller takes over if there is one.
void TQuickScroller::PointerLockDrag() {
  const TPoint step = PointerLockStep();
  if (step.X == 0 && step.Y == 0) return;
  TLifeToken life = LifeToken();
  // The movement that drives this scroller's own value: the vertical one, unless the linked
  // scroller takes that.
  double own = step.Y;
  if (TQuickScroller* linked = FLinked) {
    TLifeToken linkedLife = linked->LifeToken();
    // Screen rows count downwards, so moving the pointer up raises the value.
    linked->FAnchor -= step.Y * linked->FMoveSpeed;
    linked->MoveTo(linked->FAnchor, linked->FSelLength, true, mtSampleVelocity);
    // The OnChange of the linked scroller may free this one or the linked one, hence a token for
    // each.
    if (!life) return;
    if (linkedLife) FollowAnchor(linked->FAnchor, linked->FPosition);
    own = step.X;
  }
  if (!(FOptions & nbCanSelect)) {
    FAnchor -= own * FMoveSpeed;
    MoveTo(FAnchor, FSelLength, true, mtSampleVelocity);
    if (life) FollowAnchor(FAnchor, FPosition);
    return;
  }
  FZoom -= step.X;
  // The length changes by powers of two of the distance from the start of the drag, so going back
  // restores it. At a speed of 0.01, moving 100 pixels to the left doubles it. The bounds on the
  // exponent keep the factor finite.
  double length = FZoomStart * std::exp2(std::clamp(FZoom * FMoveSpeed, -60.0, 60.0));
  if (!std::isfinite(length)) length = FMax - FMin;
  length = std::max(length, FSelMin);
  // Panning goes with the length, so a short selection moves finely and a long one quickly, up to
  // a quarter of the range per step.
  if (!FLinked) FAnchor -= step.Y * FMoveSpeed * std::min(length, (FMax - FMin) / 4);
  SetSelection(FAnchor - length / 2, FAnchor + length / 2, true, mtSampleVelocity);
  if (life) FollowAnchor(FAnchor, FPosition + FSelLength / 2);
}

void TQuickScroller::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TLifeToken life = LifeToken();
  TQuickBorderedControl::MouseDown(Button, Shift, X, Y);
  if (!life || Button != TMouseButton::mbLeft || !Enabled()) return;
  DragStart(Shift, X, Y);
}

// Decides what a press at this place does, with the first match winning: arrows, selection edges,
// stepping beside the knob, locked drag, a new selection, and last sliding the knob. The knob's
// own presses arrive here too, already in the scroller's coordinates.
void TQuickScroller::DragStart(TShiftState Shift, int X, int Y) {
  TLifeToken life = LifeToken();
  StopGlide();
  const int at = Horizontal() ? X : Y;
  if (FArrowsShown && at < FArrowSize) return PressArrow(-1);
  if (FArrowsShown && at >= BarLength() - FArrowSize) return PressArrow(1);
  // Marks both samples as missing, so movement from an earlier drag does not count as speed in
  // this one.
  FSampleTime[0] = FSampleTime[1] = -1e9;
  FVelocity = 0;
  if (const int edge = SelectionEdgeAt(at)) {
    FDragMode = edge;
    // The distance from the pointer to the edge is kept, so the edge does not jump to the pointer
    // with the first movement.
    FGrab = (edge == 4 ? FKnobPos : FKnobPos + FKnobLength) - at;
    return;
  }
  // Shift turns the option round: with nbIncrementalScroll it jumps, without it it steps.
  const bool incremental = ((FOptions & nbIncrementalScroll) != 0) != ((Shift & ssShift) != 0);
  const bool onKnob = FKnobShown && at >= FKnobPos && at < FKnobPos + FKnobLength;
  if (!onKnob && incremental) return PressArrow(at < FKnobPos ? -1 : 1);
  if (onKnob && FMoveSpeed != 0 && !(FOptions & nbSlideKnob)) {
    // If the pointer cannot be locked, the press goes on as an ordinary slide, provided the
    // scroller still exists.
    if (StartPointerLock(X, Y, Shift)) return ShowKnobHeld();
    if (!life) return;
  }
  if (!onKnob && (FOptions & nbCanSelect)) {
    // A press beside the knob starts an empty selection at that value; DragMove then stretches it
    // from this anchor in either direction.
    FDragMode = 3;
    FAnchor = TrackValue(at);
    SetSelection(FAnchor, FAnchor, true, 0);
    return;
  }
  FDragMode = 1;
  FAnchor = at;
  // A grabbed knob keeps its grab point under the pointer (Ctrl inverts); otherwise the knob
  // centres on the pointer at once.
  const bool keepGrab = onKnob && (((FOptions & nbSlideKnobOnly) != 0) != ((Shift & ssCtrl) != 0));
  // FGrab is the way from the pointer to the knob's start. Pressed at 45 on a knob at 40 it is -5,
  // so a pointer at 60 puts the knob at 55.
  FGrab = keepGrab ? FKnobPos - at : -FKnobLength / 2;
  ShowKnobHeld();
  // A reversed scroller moves by the pointer's steps and not by its place, so the press itself
  // must not move it.
  if (!keepGrab && !(FOptions & nbReversed)) MoveTo(PixelToValue(at + FGrab), FSelLength, true, mtSampleVelocity);
}

void TQuickScroller::ShowKnobHeld() {
  if (!FKnob || (FOptions & nbNotPressed)) return;
  FKnob->SetDown(true);
  FKnob->SetHot(true);
}

void TQuickScroller::MouseMove(TShiftState Shift, int X, int Y) {
  TLifeToken life = LifeToken();
  TQuickBorderedControl::MouseMove(Shift, X, Y);
  if (life) DragMove(X, Y);
}

// Continues what DragStart chose in FDragMode. With mode 0 the movement is ignored, so plain
// hovering changes nothing.
void TQuickScroller::DragMove(int X, int Y) {
  TLifeToken life = LifeToken();
  const int at = Horizontal() ? X : Y;
  switch (FDragMode) {
    case 1:
      if (FOptions & nbReversed) {
        // Reversed dragging moves the value by one unit per pixel against the pointer. The anchor
        // follows every time, so each call adds just the latest step.
        MoveTo(FPosition - (at - FAnchor), FSelLength, true, mtSampleVelocity);
        if (life) FAnchor = at;
      } else {
        MoveTo(PixelToValue(at + FGrab), FSelLength, true, mtSampleVelocity);
      }
      return;
    case 2:
      return PointerLockDrag();
    case 3:
      return SetSelection(FAnchor, TrackValue(at), true, 0);
    case 4: {
      const double end = FPosition + FSelLength;
      // The end stays fixed and the start stops FSelMin before it. Without this limit SetSelection
      // would swap the two ends or grow the selection about its centre.
      return SetSelection(std::min(TrackValue(at + FGrab), end - FSelMin), end, true, 0);
    }
    case 5:
      return SetSelection(FPosition, std::max(TrackValue(at + FGrab), FPosition + FSelMin), true, 0);
    default:
      return;
  }
}

void TQuickScroller::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TLifeToken life = LifeToken();
  TQuickBorderedControl::MouseUp(Button, Shift, X, Y);
  if (life) DragEnd();
}

// Reached from button releases and from lost capture or focus, sometimes several for one drag.
// Both parts test their own state, so later calls find nothing left to end.
void TQuickScroller::DragEnd() {
  StopArrowRepeat();
  if (FDragMode != 0) ReleaseDrag();
}

void TQuickScroller::WndProc(TMessage& Message) {
  TLifeToken life = LifeToken();
  TQuickBorderedControl::WndProc(Message);
  if (!life) return;
  // Losing the pointer or the focus ends a drag as a release would.
  const bool lost = (Message.Msg == win::WM_CAPTURECHANGED &&
                     !(HandleAllocated() && reinterpret_cast<win::HWND>(Message.LParam) == Handle())) ||
                    Message.Msg == win::WM_KILLFOCUS;
  // The track is painted in other shades while focused, so both focus messages need a repaint.
  if (Message.Msg == win::WM_SETFOCUS || Message.Msg == win::WM_KILLFOCUS) Invalidate();
  if (lost) return DragEnd();
  if (Message.Msg == CM_COLORCHANGED) StyleButtons();
  if (Message.Msg == CM_ENABLEDCHANGED) Layout();
}

void TQuickScroller::Paint() {
  TDIB* d = Canvas()->DIB();
  if (!d) return;
  const TRect client{0, 0, FWidth, FHeight};
  const int w = DefaultDispMetrics().ThinLineWidth();
  // With a handler and nbPaint_Background the event paints the whole background, and none of the
  // styles below is drawn.
  if (OnPaintKnob && (FOptions & nbPaint_Background)) {
    OnPaintKnob(this, *d, client, TScrollerPart::spBackground, false);
    return;
  }
  TShadeColors shades;
  MakeShades(shades, ColorToRGB(FColor), 86);
  const bool focused = Focused();
  const TColor track = focused ? Shade(shades, 0.5f) : shades.Base;
  const TRect inside{w, w, FWidth - w, FHeight - w};
  const uint32_t back = ColorToPixel(BackColor());
  switch (FStyle) {
    case TQuickScrollerStyle::ssDefault: {
      const int length = BarLength();
      const TRect frame = Span(FArrowSize, length - FArrowSize);
      // Arrows of a vector style do not cover their place.
      FillRectAlpha(*d, Span(0, FArrowSize), back, 256);
      FillRectAlpha(*d, Span(length - FArrowSize, length), back, 256);
      FrameRectAlpha(*d, frame, ColorToPixel(0), 256, w);
      const TRect inner{frame.Left + w, frame.Top + w, frame.Right - w, frame.Bottom - w};
      const TColor dark = focused ? Shade(shades, -0.5f) : shades.Dark;
      const uint32_t top = ColorToPixel(dark), bottom = ColorToPixel(ScaleColor(ColorToRGB(FColor), 220));
      // One gradient over the track, laid only beside the knob.
      PaintBesideKnob(*d, inner, back, [&](const TRect& Part) {
        // The guard restores the clipping after each part. The gradient is laid over the full
        // inner rectangle both times, so its colours match on the two sides of the knob.
        TPaintStateGuard keep(nullptr, d);
        if (d->IntersectClipRect(Part)) FillGradientV(*d, inner, top, bottom, 256, 0);
      });
      return;
    }
    case TQuickScrollerStyle::ssSimple:
    case TQuickScrollerStyle::ssSimpleOpaque:
    case TQuickScrollerStyle::ssSimpleTransparent: {
      const int alpha = FStyle == TQuickScrollerStyle::ssSimple ? 224 : 256;
      if (FStyle != TQuickScrollerStyle::ssSimpleTransparent) {
        if (FBorderStyle == bsBlack)
          FillGradientV(*d, client, ColorToPixel(0), ColorToPixel(shades.Base), alpha, 0);
        else
          FillRectAlpha(*d, client, ColorToPixel(shades.Base), alpha);
      }
      // A mark in the middle of every page.
      const int pages = PageCount();
      const int t = Thickness();
      for (int p = 0; p < pages; ++p) {
        // The centre of page p: with arrows of 20 and a thickness of 20, page 2 has its mark at 20
        // + 40 + 10 = 70.
        const int c = FArrowSize + p * t + t / 2;
        const TRect mark =
            Horizontal() ? TRect{c - 1, t / 2 - 1, c + 1, t / 2 + 1} : TRect{t / 2 - 1, c - 1, t / 2 + 1, c + 1};
        FillRectAlpha(*d, mark, ColorToPixel(0), 56);
      }
      return;
    }
    case TQuickScrollerStyle::ssSoberOpaque:
      FrameRectAlpha(*d, client, ColorToPixel(FBorderStyle == bsBlack ? 0 : Shade(shades, -1.2f)), 256, w);
      PaintBesideKnob(*d, inside, back, [&](const TRect& Part) { FillRectAlpha(*d, Part, ColorToPixel(track), 256); });
      return;
    default: {
      // One vector shape over the bar, its ends shaped like the arrows' (rounded without arrows).
      if (FWidth <= 2 * w || FHeight <= 2 * w) return;
      TBtnCornerStyle end = EndCorner();
      if ((FOptions & nbHideArrows) && end == BC_Square) end = Horizontal() ? BC_Rounded_Full_H : BC_Rounded_Full_V;
      TVectorShape v;
      v.Color = track;
      v.Color2 = ColorToRGB(FColor);
      v.Right = static_cast<float>(FWidth), v.Bottom = static_cast<float>(FHeight);
      for (uint8_t& c : v.Corners) c = end;
      // Button styles that are not vector styles cannot shape the bar, so FS_Sober takes their
      // place.
      v.Style = FBtnStyle > FS_VectorTransparent ? FBtnStyle : FS_Sober;
      v.Metrics = &DefaultDispMetrics();
      PaintShape(v, *d);
      return;
    }
  }
}

TColor TQuickScroller::BackColor() const {
  return ColorToRGB(FStyle == TQuickScrollerStyle::ssSoberOpaque ? FColor : FShades.Base);
}

void TQuickScroller::PaintBesideKnob(TDIB& Surface, const TRect& Track, uint32_t Back,
                                     const std::function<void(const TRect&)>& Part) const {
  const int from = Horizontal() ? Track.Left : Track.Top, to = Horizontal() ? Track.Right : Track.Bottom;
  // Without a knob both limits lie at the end of the track: the first part then covers all of it
  // and the other two are empty.
  int knobFrom = to, knobTo = to;
  if (FKnobShown && FKnobLength > 0) {
    // The second clamp starts at knobFrom, so a knob partly or wholly outside the track cannot
    // give a part with its ends reversed.
    knobFrom = std::clamp(FKnobPos, from, to);
    knobTo = std::clamp(FKnobPos + FKnobLength, knobFrom, to);
  }
  auto across = [&](int A, int B) {
    return Horizontal() ? TRect{A, Track.Top, B, Track.Bottom} : TRect{Track.Left, A, Track.Right, B};
  };
  if (knobFrom > from) Part(across(from, knobFrom));
  // A knob that is not a plain block shows the background round its shape.
  if (knobTo > knobFrom) FillRectAlpha(Surface, across(knobFrom, knobTo), Back, 256);
  if (to > knobTo) Part(across(knobTo, to));
}

TBtnCornerStyle TQuickScroller::EndCorner() const {
  if (FStyle == TQuickScrollerStyle::ssArrowEnds) return Horizontal() ? BC_Arrow_Out_H : BC_Arrow_Out_V;
  if (FStyle == TQuickScrollerStyle::ssRoundedEnds) return Horizontal() ? BC_Rounded_Full_H : BC_Rounded_Full_V;
  return BC_Square;
}

// ---- Arrows and knob --------------------------------------------------------------------------

namespace {

// What the scroller's own OnPaintKnob paints instead of a button; true when it did.
bool PaintedByEvent(TQuickScroller& Scroller, TQuickBtn& Button, TNumBarOptions Option, TScrollerPart Part) {
  if (!Scroller.OnPaintKnob || !(Scroller.Options() & Option)) return false;
  // Without a surface nothing is painted, but the result is still true: the button must not draw
  // its own face where the event is in charge.
  if (TDIB* s = SurfaceOf(Button))
    Scroller.OnPaintKnob(&Scroller, *s, TRect{0, 0, Button.Width(), Button.Height()}, Part, Button.Down());
  return true;
}

}  // namespace

TQuickScrollerBtn::TQuickScrollerBtn(TQuickScroller* AScroller, int Direction)
    : TQuickBtn(AScroller), FScroller(AScroller), FDirection(Direction < 0 ? -1 : 1) {}

void TQuickScrollerBtn::Paint() {
  // The paint event is foreign code and may free the button, so the inherited painting depends on
  // the token.
  const TLifeToken life = LifeToken();
  if (PaintedByEvent(*FScroller, *this, nbPaint_Arrows, FDirection < 0 ? TScrollerPart::spFirstArrow
                                                                        : TScrollerPart::spSecondArrow))
    return;
  if (life) TQuickBtn::Paint();
}

void TQuickScrollerBtn::PaintContent(const TRect& Rect) {
  TDIB* s = SurfaceOf(*this);
  if (!s || Rect.IsEmpty()) return;
  const bool horizontal = FScroller->Horizontal();
  const float angle = horizontal ? (FDirection < 0 ? 3.14159265f : 0.0f) : (FDirection < 0 ? 1.5707963f : 4.712389f);
  // Sized by the whole button, placed in its (pressed) content.
  const float size = std::min(FWidth, FHeight) * 0.5f;
  TShadeColors shades;
  MakeShades(shades, ColorToRGB(FScroller->Color()), 86);
  const uint32_t ink = ColorToPixel(shades.Dark);
  // A disabled arrow keeps its colour and gets 0x80 as the top byte, which makes it about half
  // transparent.
  DrawArrowHead(*s, (Rect.Left + Rect.Right) / 2.0f, (Rect.Top + Rect.Bottom) / 2.0f, size, 0.8f, 0.2f, angle,
                Enabled() ? ink : (ink & 0xFFFFFF) | 0x80000000u, 0);
}

void TQuickScrollerBtn::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TLifeToken life = LifeToken();
  TQuickBtn::MouseDown(Button, Shift, X, Y);
  if (!life.Alive() || Button != TMouseButton::mbLeft || !Enabled() || !FScroller->Enabled()) return;
  FScroller->StopGlide();
  FScroller->PressArrow(FDirection);
}

void TQuickScrollerBtn::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TLifeToken life = LifeToken();
  TQuickBtn::MouseUp(Button, Shift, X, Y);
  // Ends the repeat that MouseDown started through PressArrow; StopArrowRepeat also releases the
  // arrow.
  if (life.Alive() && Button == TMouseButton::mbLeft) FScroller->StopArrowRepeat();
}

TQuickScrollerHandle::TQuickScrollerHandle(TQuickScroller* AScroller) : TQuickBtn(AScroller), FScroller(AScroller) {}

void TQuickScrollerHandle::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Not the button's own press: the knob is held while the scroller drags it, never toggled.
  const TLifeToken life = LifeToken();
  TQuickGraphicControl::MouseDown(Button, Shift, X, Y);
  if (!life.Alive() || Button != TMouseButton::mbLeft || !FScroller->Enabled()) return;
  // The knob's coordinates are turned into the scroller's by adding its place. As the knob moves
  // during a drag, its current place has to be added each time.
  FScroller->DragStart(Shift, X + FLeft, Y + FTop);
}

void TQuickScrollerHandle::MouseMove(TShiftState Shift, int X, int Y) {
  const TLifeToken life = LifeToken();
  TQuickGraphicControl::MouseMove(Shift, X, Y);
  if (life.Alive()) FScroller->DragMove(X + FLeft, Y + FTop);
}

void TQuickScrollerHandle::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TLifeToken life = LifeToken();
  TQuickGraphicControl::MouseUp(Button, Shift, X, Y);
  if (life.Alive() && Button == TMouseButton::mbLeft) FScroller->DragEnd();
}

void TQuickScrollerHandle::Paint() {
  TDIB* s = SurfaceOf(*this);
  if (!s) return;
  const TLifeToken life = LifeToken();
  if (PaintedByEvent(*FScroller, *this, nbPaint_Handle, TScrollerPart::spKnob) || !life.Alive()) return;
  TQuickScroller& bar = *FScroller;
  const bool pages = (bar.Options() & nbPages) && bar.PageSize() > 0;
  const std::string& text = bar.Text();
  if (FStyle == FS_VectorTransparent && text.empty()) {
    const TDispMetrics& m = MetricsOf(*this);
    const int thickness = bar.Thickness();
    const float thin = static_cast<float>(m.ThinLineWidth());
    const float room = std::max(static_cast<float>(m.Scaled(2)), (thickness - m.Scaled(2.5f)) * thin);
    // The bar is drawn thinner than the control. At scale 1 with a thickness of 17 the first
    // limit, 6.97, is the smaller one; the inset becomes 6, which takes 3 pixels off each side.
    const int inset = static_cast<int>(std::min(0.41f * thickness, room));
    TRect r{0, 0, FWidth, FHeight};
    // A page knob shrinks in both directions and becomes a block within its page. Other knobs
    // shrink across the bar and keep their full length.
    if (pages || bar.Horizontal()) r.Top += inset / 2, r.Bottom -= inset / 2;
    if (pages || !bar.Horizontal()) r.Left += inset / 2, r.Right -= inset / 2;
    TShadeColors shades;
    MakeShades(shades, ColorToRGB(bar.Color()), 86);
    // The stronger of hover, press and running effect wins, so the shade goes from 1.35 at rest
    // through 1.575 when hot to 1.8 when pressed.
    const float level = std::max(FHot ? 0.5f : 0.0f, FDown ? 1.0f : static_cast<float>(FEffectLevel) / EffectFull);
    const uint32_t colour = ColorToPixel(Shade(shades, 1.35f + 0.45f * level));
    if (pages)
      FillRectAlpha(*s, r, colour, 256);
    else
      FillRoundRect(*s, r, std::min(r.Width(), r.Height()) / 2, colour, 256);
    return;
  }
  TQuickBtn::Paint();
  if (!life.Alive()) return;
  // A text takes the place of the grip, so a knob with a number has no marks behind it.
  if (text.empty()) {
    if (!(bar.Options() & nbNoGrip)) PaintGrip(*s);
    return;
  }
  // The text is the scroller's, in the scroller's font.
  TQuickFont& font = *bar.QuickFont();
  TRect box = FaceContent();
  DrawTextInRect(*s, font, text, box, textflags::AlignCentre | textflags::VertCentre, font.ColorARGB(), 256);
}

void TQuickScrollerHandle::PaintGrip(TDIB& Surface) {
  TQuickScroller& bar = *FScroller;
  const TDispMetrics& m = MetricsOf(*this);
  const bool horizontal = bar.Horizontal();
  const int length = horizontal ? FWidth : FHeight, thickness = horizontal ? FHeight : FWidth;
  // A mark across the knob from Along to Along + Size.
  auto mark = [&](int Along, int Size, int Inset, uint32_t Colour, int Alpha) {
    const TRect r = horizontal ? TRect{Along, Inset, Along + Size, thickness - Inset}
                               : TRect{Inset, Along, thickness - Inset, Along + Size};
    FillRectAlpha(Surface, r, Colour, Alpha);
  };
  if (FStyle == FS_GolFlat2) {
    TShadeColors shades;
    MakeShades(shades, ColorToRGB(bar.Color()), 86);
    // While pressed the marks shift by a line width along the knob.
    const int c = length / 2 + (FDown ? m.LineWidth() : 0), inset = std::max(thickness / 3, 3);
    // Three grooves at -3, 0 and 3 from the centre, each a dark line with a light one next to it.
    for (int k = -3; k <= 3; k += 3) {
      mark(c + k, 1, inset, ColorToPixel(shades.Dark), 256);
      mark(c + k + 1, 1, inset, ColorToPixel(shades.Light), 256);
    }
    return;
  }
  if (FStyle == FS_VectorTransparent) return;
  // Two bars that light up with the hover level, on knobs long enough to hold them.
  const float level = std::max(FHot ? 1.0f : 0.0f, static_cast<float>(FEffectLevel) / EffectFull);
  // Fades the bars in with the knob's length: at scale 1 a knob of 14 gives 0, one of 16 gives
  // 0.5, and from 18 on they have full strength. Shorter knobs give a negative alpha and stop at
  // the test below.
  const float room = std::min(static_cast<float>(length - m.Scaled(14)) / m.Scaled(4), 1.0f);
  const int alpha = static_cast<int>(std::nearbyint(level * room * 256));
  if (alpha <= 0) return;
  const int down = FDown ? 1 : 0;
  // The change goes with the luminance of the knob. At 200, FS_SoberLight brightens by about 46,
  // or 97 when pressed; other styles brighten by about 42 and darken by about 62 when pressed.
  const int amount = FStyle == FS_SoberLight ? Luminance(ColorToRGB(Color())) * (60 + 65 * down) / 256
                                             : Luminance(ColorToRGB(Color())) * (55 - 135 * down) / 256;
  const uint32_t colour = ColorToPixel(AddToColor(ColorToRGB(Color()), amount));
  const int bar2 = m.Scaled(2), gap = m.Scaled(3);
  const int inset = std::max(static_cast<int>(std::nearbyint(thickness / 3.0)), m.Scaled(3));
  // A knob that spans a selection has its bars near both ends, where SelectionEdgeAt lets the
  // edges be dragged. Otherwise they stand side by side in the middle: with a length of 40 and
  // bars of 2 they start at 17 and 21.
  if (bar.Options() & nbCanSelect) {
    mark(gap, bar2, inset, colour, alpha);
    mark(length - gap - bar2, bar2, inset, colour, alpha);
  } else {
    mark(length / 2 - bar2 - bar2 / 2, bar2, inset, colour, alpha);
    mark(length / 2 + bar2 / 2, bar2, inset, colour, alpha);
  }
}
