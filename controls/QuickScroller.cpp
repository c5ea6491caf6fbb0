// Invariant of the value model: Min <= MoveMin <= MoveMax <= Max, SelMin <= SelLength <= the
// largest selection, and Position lies in [Min, Max - SelLength] (rounded with nbInteger).
// The shown value runs behind Position while smoothing and is NotAnimating otherwise.
#include "controls/QuickScroller.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "controls/QuickTimers.h"
#include "graphics/DIBColors.h"
#include "graphics/DIBPrimitives.h"
#include "graphics/DIBShapes.h"
#include "platform/services/AnimationClock.h"

namespace {

constexpr int kRepeatId = 0x5C;
constexpr double kFirstRepeatMs = 240, kRepeatMs = 30;

bool AnimationsOn() { return DisplaySettings().FancyAnimations >= 1 && AnimationClock() != nullptr; }
double FrameMs() { return AnimationClock() ? AnimationClock()->FrameInterval() : 16; }
double Ease(double T) { return std::exp(std::log(0.01) * FrameMs() / T); }

}  // namespace

TQuickScroller::TQuickScroller(TComponent* AOwner) : TQuickBorderedControl(AOwner) {
  SetTabStop(false);
  SetBounds(0, 0, 121, 17);
}

TQuickScroller::~TQuickScroller() {
  MarkDestroying();
  // A scroller freed in the middle of a locked drag must not leave the cursor hidden.
  if (FDragMode == 2) EndPointerLock();
  SetLinkedScroller(nullptr);
  StopRepeatsOf(this);
  if (TAnimationClock* clock = AnimationClock()) clock->RemoveObject(this);
}

double TQuickScroller::Now() const {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double TQuickScroller::RestThreshold() const { return (FOptions & nbInteger) ? 0.5 : 1.0 / 1048576; }

void TQuickScroller::SetPageSize(double Value) {
  FPageSize = Value;
  Layout();
}

void TQuickScroller::SetArrowsWidth(int Value) {
  FArrowsWidth = std::max(0, Value);
  Layout();
}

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

void TQuickScroller::SetText(const std::string& Value) {
  FText = Value;
  Invalidate();
}

void TQuickScroller::SetBtnStyle(TBtnFrameStyle Value) {
  FBtnStyle = Value == FS_Transparent ? FS_VectorTransparent : Value;
  Invalidate();
}

void TQuickScroller::SetStyle(TQuickScrollerStyle Value) {
  FStyle = Value;
  const bool opaque = Value == TQuickScrollerStyle::ssDefault || Value == TQuickScrollerStyle::ssSimpleOpaque ||
                      Value == TQuickScrollerStyle::ssSoberOpaque;
  SetTransparent(!opaque);
  Invalidate();
}

void TQuickScroller::SetOrientation(TTrackBarOrientation Value) {
  FOrientation = Value;
  Layout();
}

void TQuickScroller::SetOptions(TNumBarOptions Value) {
  FOptions = Value;
  if (Value & nbCanSelect) {
    FMaxSelection = 2147483647.0;
  } else {
    FSelMin = 0;
    FMaxSelection = 0;
  }
  FText.clear();
  Layout();
}

void TQuickScroller::Loaded() {
  TQuickBorderedControl::Loaded();
  SetOptions(FOptions | nbPaint_Arrows | nbPaint_Handle);
}

void TQuickScroller::ClampPosition(double& Value) const {
  if (FOptions & nbInteger) Value = std::nearbyint(Value);
  const double end = FMax - FSelLength;
  if (Value < FMin) Value = (FOptions & nbEndless) ? end : FMin;
  else if (Value > end) Value = (FOptions & nbEndless) ? FMin : end;
}

void TQuickScroller::SetRange(double AMin, double AMax, double ASelMin) {
  FSelMin = (FOptions & nbCanSelect) ? std::max(0.0, ASelMin) : 0;
  FMin = AMin;
  FMax = std::max(AMax, AMin + FSelMin);
  FMoveMin = FMin;
  FMoveMax = FMax;
  if ((FOptions & nbAutoElastic) && FMax > FMin && AnimationsOn()) {
    const double e = std::nearbyint(300 * DefaultDispMetrics().Scale());
    FMin -= e;
    FMax += e;
  }
  if (FShown != NotAnimating) FShown = std::clamp(FShown, FMin, FMax);
  MoveTo(FPosition, FSelLength, false, 0);
  UpdateKnobLength();
}

void TQuickScroller::SetMoveRange(double AMin, double AMax) {
  FMoveMin = std::clamp(AMin, FMin, FMax);
  FMoveMax = std::clamp(std::max(AMax, FMoveMin), FMin, FMax);
  UpdateKnobLength();
}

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
  a = std::clamp(a, FMin, std::max(FMin, FMax - length));
  MoveTo(a, length, Notify, Flags);
}

void TQuickScroller::MoveTo(double Value, double Length, bool Notify, int Flags) {
  if (!std::isfinite(Value) || !std::isfinite(Length)) return;
  if (Flags & mtKeepInMoveRange) {
    Value = std::clamp(Value, FMoveMin, FMoveMax);
    Length = std::clamp(Value + Length, FMoveMin, FMoveMax) - Value;
  }
  const double oldPosition = FPosition, oldLength = FSelLength;
  FSelLength = std::clamp(Length, FSelMin, std::max(FSelMin, FMaxSelection));
  double v = Value;
  ClampPosition(v);
  FPosition = v;
  const bool moved = FPosition != oldPosition, resized = FSelLength != oldLength;
  if (moved || resized) {
    if (FInertiaTime != 0 && !(Flags & mtNoInertia)) StopGlide();
    if (Flags & mtSampleVelocity) {
      const double now = Now();
      if (now - FSampleTime[1] >= 24) {
        FVelocity = (now > FSampleTime[1] && FSampleTime[1] > -1e8)
                        ? (FPosition - FSamplePos[1]) / (now - FSampleTime[1]) * FrameMs()
                        : 0;
        FSamplePos[0] = FSamplePos[1], FSampleTime[0] = FSampleTime[1];
        FSamplePos[1] = FPosition, FSampleTime[1] = now;
      }
    }
  }
  const int s = AnimationClock() ? AnimationClock()->Smoothing() : 0;
  bool notifyNow = Notify && (moved || resized);
  if ((FSmoothingTime >= 0 && resized) || !(Flags & mtSmooth)) {
    if (FSmoothing) {
      if (TAnimationClock* clock = AnimationClock()) clock->Remove<&TQuickScroller::SmoothStep>(this);
      FSmoothing = false;
    }
    FShown = FShownLength = NotAnimating;
  } else if (FSmoothingTime != 0 && s > 0 && (moved || FSmoothingTime < 0) && AnimationsOn()) {
    if (!FSmoothing) {
      FShown = oldPosition;
      FShownLength = FSmoothingTime < 0 ? oldLength : NotAnimating;
      for (int i = 0; i < 3; ++i) FFilter[0][i] = oldPosition, FFilter[1][i] = oldLength;
      FSmoothing = true;
      AnimationClock()->Add<&TQuickScroller::SmoothStep>(this, false);
    }
    // OnChange comes from the smoothing steps.
    notifyNow = false;
  }
  if (moved || resized) UpdateKnobLength();
  if (FOptions & nbUpdateOnChange) Repaint();
  TLifeToken life = LifeToken();
  if (notifyNow && OnChange) OnChange(this);
  if (!life) return;
  if (Flags & mtRelease) ReleaseDrag();
}

void TQuickScroller::SmoothStep() {
  const int s = AnimationClock() ? AnimationClock()->Smoothing() : 0;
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
    FShown = FShownLength = NotAnimating;
    FSmoothing = false;
    if (TAnimationClock* clock = AnimationClock()) clock->Remove<&TQuickScroller::SmoothStep>(this);
  }
  UpdateKnobLength();
  if ((FShown != oldShown || FShownLength != oldLength) && OnChange) OnChange(this);
}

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
  const double range = FMoveMax - FMoveMin - FSelLength;
  if (!(range > 0)) return FTrackStart;
  const double x = (FTrackLength - FKnobLength) / range * (Value - FMoveMin);
  return FTrackStart + static_cast<int>(std::nearbyint(std::clamp(x, -1e9, 1e9)));
}

double TQuickScroller::PixelToValue(int X) const {
  const int span = FTrackLength - FKnobLength;
  const double range = FMoveMax - FMoveMin - FSelLength;
  if (span <= 0 || !(range > 0)) return FMoveMin;
  return (X - FTrackStart) * range / span + FMoveMin;
}

double TQuickScroller::TrackValue(int At) const {
  if (FTrackLength <= 0) return FMoveMin;
  return (At - FTrackStart) * (FMoveMax - FMoveMin) / FTrackLength + FMoveMin;
}

void TQuickScroller::StopGlide() {
  if (!FGliding) return;
  FGliding = false;
  if (TAnimationClock* clock = AnimationClock()) clock->Remove<&TQuickScroller::GlideStep>(this);
}

void TQuickScroller::SpringBack() {
  if (!(FOptions & nbElastic)) return;
  if (FPosition < FMoveMin) MoveTo(FMoveMin, FSelLength, true, mtSmooth);
  else if (FPosition > FMoveMax) MoveTo(FMoveMax, FSelLength, true, mtSmooth);
}

void TQuickScroller::SnapToPage() {
  // A page of zero (or less) has no multiples to snap to.
  if (!(FOptions & (nbPages | nbSnapToPage)) || !(FPageSize > 0)) return;
  MoveTo(std::nearbyint(FPosition / FPageSize) * FPageSize, FSelLength, true, mtSmooth | mtNoInertia);
}

void TQuickScroller::ReleaseDrag() {
  TLifeToken life = LifeToken();
  // Cleared before OnRelease so that a capture or focus change it causes does not release twice.
  if (FDragMode == 2) EndPointerLock();
  if (FDragMode != 0) Invalidate();
  FDragMode = 0;
  if (OnRelease) OnRelease(this);
  if (!life) return;
  if (FInertiaTime > 0 && AnimationsOn()) {
    const double now = Now();
    double dt = now - FSampleTime[1] - 50;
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
  if (life && !FGliding) SnapToPage();
}

void TQuickScroller::GlideStep() {
  double t = FInertiaTime;
  if ((FOptions & nbElastic) && (FPosition < FMoveMin || FPosition > FMoveMax)) t = std::min(t, 250.0);
  FVelocity *= Ease(std::max(t, 1.0));
  TLifeToken life = LifeToken();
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

void TQuickScroller::Layout() {
  const int length = BarLength(), thickness = Thickness();
  int arrow = FArrowsWidth;
  int pages = 0;
  if ((FOptions & nbPages) && FPageSize > 0) {
    pages = static_cast<int>(std::nearbyint(FMax / FPageSize)) + 1;
    arrow = std::max(0, (length - pages * thickness) / 2);
  }
  if (FOptions & nbArrowsOnly) arrow = length / 2;
  FArrowsShown = Enabled() && !(FOptions & nbHideArrows) && ((FOptions & nbCanSelect) || length >= 2 * arrow);
  FArrowSize = FArrowsShown ? arrow : 0;
  FTrackStart = FArrowSize;
  FTrackLength = pages > 0 ? pages * thickness : std::max(0, length - 2 * FTrackStart);
  UpdateKnobLength();
}

void TQuickScroller::UpdateKnobLength() {
  const TDispMetrics& m = DefaultDispMetrics();
  const int w = m.ThinLineWidth(), t = FTrackLength;
  int l;
  if (FOptions & nbCanSelect) {
    const double length = FShownLength != NotAnimating ? FShownLength : FSelLength;
    const double range = FMoveMax - FMoveMin;
    l = range > 0 ? static_cast<int>(std::nearbyint(length / range * t)) : t;
  } else if ((FOptions & nbPages) && FPageSize > 0) {
    l = Thickness();
  } else if (FOptions & nb1To1KnobWidth) {
    l = 2 * w + t - static_cast<int>(std::nearbyint(FMoveMax - FMoveMin));
  } else {
    l = static_cast<int>(std::nearbyint((2 * w + t) / (FMoveMax - FMoveMin + 1)));
  }
  int minimum = 0;
  if (!(FOptions & nbReversed))
    minimum = std::max(m.Scaled(11), std::min(static_cast<int>(std::nearbyint((2 * w + t) * 2.0 / 3)), m.Scaled(22)));
  if (FOptions & nbShowNumber) {
    double tw = 0, th = 0;
    const long wider = std::max(std::lround(std::abs(FMin)), std::lround(std::abs(FMax)));
    QuickFont()->MeasureText(std::to_string(wider), tw, th, 0);
    l = std::max(l, m.Scaled(static_cast<float>(tw + 16)));
  } else {
    l = std::max(l, minimum);
  }
  TLifeToken life = LifeToken();
  if (OnSetKnobWidth) OnSetKnobWidth(this, l);
  if (!life) return;
  l = std::min(l, 2 * w + t);
  if ((FOptions & nbSnapKnobWidth) && FStyle == TQuickScrollerStyle::ssDefault) {
    const int three = std::max(1, m.Scaled(3));
    l = three * ((2 * w + l) / three) - 2 * w;
  }
  FKnobLength = std::max(0, l);
  FKnobShown = Enabled() && minimum < t;
  FKnobPos = ValueToPixel(DisplayedValue());
  if (FOptions & nbShowNumber) FText = std::to_string(std::lround(FPosition));
  Invalidate();
}

void TQuickScroller::ChangeScale(int M, int D) {
  TQuickBorderedControl::ChangeScale(M, D);
  if (D == 0) return;
  const int w = DefaultDispMetrics().ThinLineWidth();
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

void TQuickScroller::PressArrow(int Direction) {
  if (FOptions & nbReversed) Direction = -Direction;
  FRepeatDir = Direction;
  StopGlide();
  TLifeToken life = LifeToken();
  MoveTo(FPosition + std::abs(FLineSize) * Direction, FSelLength, true, mtSmooth);
  if (!life) return;
  StartRepeat(static_cast<int>(kFirstRepeatMs), this, kRepeatId, [this](TObject*) { ArrowRepeat(); });
}

void TQuickScroller::ArrowRepeat() {
  if (FRepeatDir == 0) return;
  RepeatTimer()->SetInterval(static_cast<int>(kRepeatMs));
  MoveTo(FPosition + std::abs(FLineSize) * FRepeatDir, FSelLength, true, mtSmooth);
}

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
  FAnchor = (FOptions & nbCanSelect) ? FPosition + FSelLength / 2 : FPosition;
  FZoom = 0;
  FZoomStart = FSelLength;
  if (FLinked) {
    FLinked->StopGlide();
    FLinked->FAnchor = FLinked->FPosition;
  }
  if (!(FOptions & nbNotPressed)) Invalidate();
  return true;
}

namespace {

// The anchor keeps the fractions rounding drops, but not what clamping or wrapping took away:
// pushing past an end must not need the same way back.
void FollowAnchor(double& Anchor, double Actual) {
  if (std::abs(Anchor - Actual) > 0.5) Anchor = Actual;
}

}  // namespace

void TQuickScroller::PointerLockDrag() {
  const TPoint step = PointerLockStep();
  if (step.X == 0 && step.Y == 0) return;
  TLifeToken life = LifeToken();
  // The movement that drives this scroller's own value: the vertical one, unless the linked
  // scroller takes that.
  double own = step.Y;
  if (TQuickScroller* linked = FLinked) {
    TLifeToken linkedLife = linked->LifeToken();
    linked->FAnchor -= step.Y * linked->FMoveSpeed;
    linked->MoveTo(linked->FAnchor, linked->FSelLength, true, mtSampleVelocity);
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
  double length = FZoomStart * std::exp2(std::clamp(FZoom * FMoveSpeed, -60.0, 60.0));
  if (!std::isfinite(length)) length = FMax - FMin;
  length = std::max(length, FSelMin);
  if (!FLinked) FAnchor -= step.Y * FMoveSpeed * std::min(length, (FMax - FMin) / 4);
  SetSelection(FAnchor - length / 2, FAnchor + length / 2, true, mtSampleVelocity);
  if (life) FollowAnchor(FAnchor, FPosition + FSelLength / 2);
}

void TQuickScroller::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TLifeToken life = LifeToken();
  TQuickBorderedControl::MouseDown(Button, Shift, X, Y);
  if (!life || Button != TMouseButton::mbLeft || !Enabled()) return;
  StopGlide();
  const int at = Horizontal() ? X : Y;
  if (FArrowsShown && at < FArrowSize) return PressArrow(-1);
  if (FArrowsShown && at >= BarLength() - FArrowSize) return PressArrow(1);
  FSampleTime[0] = FSampleTime[1] = -1e9;
  FVelocity = 0;
  if (const int edge = SelectionEdgeAt(at)) {
    FDragMode = edge;
    FGrab = (edge == 4 ? FKnobPos : FKnobPos + FKnobLength) - at;
    return;
  }
  const bool incremental = ((FOptions & nbIncrementalScroll) != 0) != ((Shift & ssShift) != 0);
  const bool onKnob = FKnobShown && at >= FKnobPos && at < FKnobPos + FKnobLength;
  if (!onKnob && incremental) return PressArrow(at < FKnobPos ? -1 : 1);
  if (onKnob && FMoveSpeed != 0 && !(FOptions & nbSlideKnob)) {
    if (StartPointerLock(X, Y, Shift) || !life) return;
  }
  if (!onKnob && (FOptions & nbCanSelect)) {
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
  FGrab = keepGrab ? FKnobPos - at : -FKnobLength / 2;
  if (!keepGrab && !(FOptions & nbReversed)) MoveTo(PixelToValue(at + FGrab), FSelLength, true, mtSampleVelocity);
}

void TQuickScroller::MouseMove(TShiftState Shift, int X, int Y) {
  TLifeToken life = LifeToken();
  TQuickBorderedControl::MouseMove(Shift, X, Y);
  if (!life) return;
  const int at = Horizontal() ? X : Y;
  switch (FDragMode) {
    case 1:
      if (FOptions & nbReversed) {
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
  if (!life) return;
  if (FRepeatDir != 0) {
    FRepeatDir = 0;
    StopRepeat(this, kRepeatId);
    return;
  }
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
  if (!lost) return;
  if (FRepeatDir != 0) {
    FRepeatDir = 0;
    StopRepeat(this, kRepeatId);
  }
  if (FDragMode != 0) ReleaseDrag();
}

void TQuickScroller::Paint() {
  TDIB* d = Canvas()->DIB();
  if (!d) return;
  const TRect client{0, 0, FWidth, FHeight};
  const int w = DefaultDispMetrics().ThinLineWidth();
  TShadeColors shades;
  MakeShades(shades, FColor, 86);
  const bool custom = OnPaintKnob != nullptr;
  if (custom && (FOptions & nbPaint_Background)) {
    OnPaintKnob(this, *d, client, TScrollerPart::spBackground, false);
  } else {
    switch (FStyle) {
      case TQuickScrollerStyle::ssDefault: {
        const TRect track = Span(FArrowSize, BarLength() - FArrowSize);
        FrameRectAlpha(*d, track, ColorToPixel(0), 256, w);
        const TRect inner{track.Left + w, track.Top + w, track.Right - w, track.Bottom - w};
        FillGradientV(*d, inner, ColorToPixel(shades.Dark), ColorToPixel(ScaleColor(FColor, 220)), 256, 0);
        break;
      }
      case TQuickScrollerStyle::ssSimpleTransparent:
        break;
      case TQuickScrollerStyle::ssSimple:
      case TQuickScrollerStyle::ssSimpleOpaque:
        FillRectAlpha(*d, client, ColorToPixel(shades.Base), FStyle == TQuickScrollerStyle::ssSimple ? 224 : 256);
        break;
      default:
        FrameRectAlpha(*d, client, ColorToPixel(Shade(shades, -1.2f)), 256, w);
        FillRectAlpha(*d, TRect{w, w, FWidth - w, FHeight - w}, ColorToPixel(shades.Base), 256);
        break;
    }
    if ((FOptions & nbPages) && FPageSize > 0) {
      const int pages = static_cast<int>(std::nearbyint(FMax / FPageSize)) + 1;
      for (int p = 0; p < pages; ++p) {
        const int c = FTrackStart + p * Thickness() + Thickness() / 2;
        const TRect mark = Span(c - 1, c + 1);
        FillRectAlpha(*d, TRect{mark.Left, Thickness() / 2 - 1, mark.Right, Thickness() / 2 + 1}, ColorToPixel(0), 56);
      }
    }
  }
  const TColor buttonColour = FStyle == TQuickScrollerStyle::ssDefault ? FColor : Shade(shades, 1.35f);
  if (FArrowsShown) {
    for (int i = 0; i < 2; ++i) {
      const TRect r = i == 0 ? Span(0, FArrowSize) : Span(BarLength() - FArrowSize, BarLength());
      const bool pressed = FRepeatDir == (i == 0 ? -1 : 1);
      if (custom && (FOptions & nbPaint_Arrows)) {
        OnPaintKnob(this, *d, r, i == 0 ? TScrollerPart::spFirstArrow : TScrollerPart::spSecondArrow, pressed);
        continue;
      }
      if (FBtnStyle != FS_VectorTransparent) FillRectAlpha(*d, r, ColorToPixel(buttonColour), 256);
      const float angle = Horizontal() ? (i == 0 ? 3.14159265f : 0.0f) : (i == 0 ? 1.5707963f : 4.712389f);
      const float size = std::min(r.Width(), r.Height()) * 0.5f;
      DrawArrowHead(*d, (r.Left + r.Right) / 2.0f, (r.Top + r.Bottom) / 2.0f, size, 0.8f, 0.2f, angle,
                    ColorToPixel(shades.Dark), 0);
    }
  }
  if (!FKnobShown) return;
  const TRect knob = Span(FKnobPos, FKnobPos + FKnobLength);
  const bool down = (FDragMode == 1 || FDragMode == 2) && !(FOptions & nbNotPressed);
  if (custom && (FOptions & nbPaint_Handle)) {
    OnPaintKnob(this, *d, knob, TScrollerPart::spKnob, down);
    return;
  }
  if (FBtnStyle == FS_VectorTransparent && FText.empty()) {
    const int inset = static_cast<int>(std::min(0.41f * Thickness(), std::max(2.0f, (Thickness() - 2.5f))));
    TRect r = knob;
    if (Horizontal()) r.Top += inset / 2, r.Bottom -= inset / 2;
    else r.Left += inset / 2, r.Right -= inset / 2;
    FillRoundRect(*d, r, std::min(r.Width(), r.Height()) / 2, ColorToPixel(Shade(shades, down ? 1.8f : 1.35f)), 256);
    return;
  }
  FillRectAlpha(*d, knob, ColorToPixel(buttonColour), 256);
  FrameRectAlpha(*d, knob, ColorToPixel(0), 256, w);
  if (!FText.empty()) {
    TRect box = knob;
    DrawTextInRect(*d, *QuickFont(), FText, box, textflags::AlignCentre | textflags::VertCentre, QuickFont()->ColorARGB(),
                   256);
  } else if (!(FOptions & nbNoGrip)) {
    // Grip: one-pixel lines every 3 pixels at the knob's centre.
    const int c = FKnobPos + FKnobLength / 2;
    for (int k = -3; k <= 3; k += 3) {
      const TRect line = Span(c + k, c + k + 1);
      const int inset = std::max(Thickness() / 3, 3);
      TRect g = Horizontal() ? TRect{line.Left, inset, line.Right, FHeight - inset}
                             : TRect{inset, line.Top, FWidth - inset, line.Bottom};
      FillRectAlpha(*d, g, ColorToPixel(shades.Dark), 256);
    }
  }
}
