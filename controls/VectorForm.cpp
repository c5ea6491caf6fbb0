// The levels (highlight, active, appear) each run towards their target with the library's
// easing factor; the frame strips are all that changes while only the highlight moves, so
// only they are invalidated then.
#include "controls/VectorForm.h"

#include <algorithm>
#include <cmath>

#include "graphics/DIBColors.h"
#include "graphics/DIBPrimitives.h"
#include "graphics/DIBShapes.h"
#include "platform/services/AnimationClock.h"

namespace {

constexpr int kDragThreshold = 4;

int AnimationLevel() { return DisplaySettings().FancyAnimations; }

// e^(ln(0.01) x frame / T): the share of the distance left after one frame.
float Ease(double Frame, double T) { return static_cast<float>(std::exp(std::log(0.01) * Frame / T)); }

// Moves Level towards Target by one frame; answers whether it moved.
bool StepLevel(float& Level, float Target, double Frame, double RiseMs, double FallMs) {
  if (Level == Target) return false;
  const double t = Target > Level ? RiseMs : FallMs;
  Level = Target + (Level - Target) * Ease(Frame, t);
  if (Target >= 1 && Level >= 0.999755859375f) Level = 1;
  if (Target <= 0 && Level <= 0.000244140625f) Level = 0;
  return true;
}

}  // namespace

TVectorForm::TVectorForm(TComponent* AOwner) : TUnpaintedWPForm(AOwner) {
  FQuickFlags |= qfRegionRects;
  QuickCanvas()->QuickFlags = FQuickFlags;
  SetPixelsPerInch(96);
  SetColor(FColor);
}

TVectorForm::~TVectorForm() {
  MarkDestroying();
  if (TAnimationClock* clock = AnimationClock()) clock->RemoveObject(this);
}

void TVectorForm::SetStyle(TVectorFormStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Invalidate();
}

void TVectorForm::CreateParams(TCreateParams& Params) {
  TUnpaintedWPForm::CreateParams(Params);
  Params.WindowClassStyle |= win::CS_HREDRAW | win::CS_VREDRAW;
  Params.ClassCursor = 0;
}

TColor TVectorForm::GetBackColor() {
  return AddToColor(FColor, static_cast<int>(std::lround((1 - FActiveLevel) * FInactiveOffset)));
}

bool TVectorForm::TargetActive() { return Active() || (FParent && Focused()); }

void TVectorForm::SetHighlight(bool Value) {
  if (AnimationLevel() < 2 || Destroying()) return;
  FHighlight = Value;
  StartFocusStep();
}

void TVectorForm::StartFocusStep() {
  if (TAnimationClock* clock = AnimationClock()) {
    clock->Add<&TVectorForm::FocusStep>(this, false);
    return;
  }
  // Without the clock every level takes its target at once.
  FHighlightLevel = FHighlight ? 1.0f : 0.0f;
  FActiveLevel = TargetActive() ? 1.0f : 0.0f;
  FAppearLevel = 1;
  Invalidate();
}

void TVectorForm::FocusStep() {
  TAnimationClock* clock = AnimationClock();
  const double frame = clock ? clock->FrameInterval() : 16;
  const bool active = TargetActive();
  const float oldActive = FActiveLevel;
  if (FOptions & wpNoFocusAnim)
    FActiveLevel = active ? 1.0f : 0.0f;
  else
    StepLevel(FActiveLevel, active ? 1.0f : 0.0f, frame, 300, 600);
  const bool highlightMoved = StepLevel(FHighlightLevel, FHighlight ? 1.0f : 0.0f, frame, 200, 300);
  if (FAppearLevel < 1) FAppearLevel = std::min(1.0f, FAppearLevel + static_cast<float>(frame / 900));
  if (FActiveLevel != oldActive) {
    Invalidate();
    const TColor back = GetBackColor();
    TLifeToken life = LifeToken();
    for (int i = 0; i < ControlCount() && life; ++i) Controls(i)->Perform(CM_PARENTCOLORCHANGED, 1, back);
    if (life && OnFocusFX) OnFocusFX(this);
    if (!life) return;
  } else if (highlightMoved || FAppearLevel < 1) {
    const int t = DefaultDispMetrics().ThinLineWidth();
    const int side = std::max({t, FNCBorder.Right, FNCBorder.Bottom});
    const TRect strips[] = {{0, 0, FWidth, t},
                            {0, 0, side, FHeight},
                            {FWidth - side, 0, FWidth, FHeight},
                            {0, FHeight - side, FWidth, FHeight}};
    if (HandleAllocated())
      for (const TRect& r : strips) win::InvalidateRect(FHandle, &r, false);
  }
  const bool settled = FActiveLevel == (active ? 1.0f : 0.0f) && FHighlightLevel == (FHighlight ? 1.0f : 0.0f) &&
                       FAppearLevel >= 1;
  if (settled && clock) clock->Remove<&TVectorForm::FocusStep>(this);
}

void TVectorForm::DoShow() {
  if (AnimationLevel() > 2 && !(FOptions & wpNoBorderAnimOnShow) && !Maximized()) FAppearLevel = 0;
  TUnpaintedWPForm::DoShow();
  StartFocusStep();
}

void TVectorForm::DoHide() {
  if (TAnimationClock* clock = AnimationClock()) clock->Remove<&TVectorForm::FocusStep>(this);
  FHighlightLevel = FActiveLevel = 0;
  FAppearLevel = 1;
  TUnpaintedWPForm::DoHide();
}

int TVectorForm::HitCaption(int X, int Y) {
  const TRect outer{FWindowBorder.Left, FWindowBorder.Top, FWidth - FWindowBorder.Right,
                    FHeight - FWindowBorder.Bottom};
  const int nothing = (FOptions & wpNoMoveFromClient) ? -2 : 0;
  if (!outer.Contains(TPoint{X, Y})) return nothing;
  const bool resizable = FBordered && FBorderStyle != TFormBorderStyle::bsNone && FMinMax.Left != FMinMax.Right;
  if (!resizable) return 0;
  const TRect inner = GetInnerRect();
  const int scaled12 = DefaultDispMetrics().Scaled(12);
  const int zx = std::min(inner.Width() / 4, scaled12), zy = std::min(inner.Height() / 4, scaled12);
  int code = 0;
  if (X < outer.Left + zx) code = 1;
  else if (X >= outer.Right - zx) code = 2;
  if (Y < outer.Top + zy) code += 3;
  else if (Y >= outer.Bottom - zy) code += 6;
  return code;
}

void TVectorForm::DragStep(TControl*, TShiftState Shift, int X, int Y) {
  TPoint screen = ClientToScreen(TPoint{X, Y});
  const int dx = screen.X - FDragStart.X, dy = screen.Y - FDragStart.Y;
  if (FDragState == vdMovePending) {
    if (std::abs(dx) < kDragThreshold && std::abs(dy) < kDragThreshold) return;
    FDragState = vdMoving;
  }
  TRect r = FDragBounds;
  if (FDragState == vdMoving) {
    r = TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
    SnapRect(0, r);
  } else {
    const int z = FDragState;
    if (z == 1 || z == 4 || z == 7) r.Left += dx;
    if (z == 2 || z == 5 || z == 8) r.Right += dx;
    if (z >= 3 && z <= 5) r.Top += dy;
    if (z >= 6) r.Bottom += dy;
    if ((Shift & ssShift) && z >= 4 && z != 6) {
      if (z >= 7) r.Bottom = r.Top + r.Width();
      else r.Top = r.Bottom - r.Width();
    }
    SnapRect(z, r);
    int left = r.Left, top = r.Top;
    KeepOnScreen(left, top, r.Width(), r.Height());
    r = TRect{left, top, left + r.Width(), top + r.Height()};
  }
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TVectorForm::EndDrag() {
  if (FDragState >= 1) {
    win::SetCursor(CursorShape(crDefault));
    SetHighlight(false);
    RememberNormalSize();
  }
  FDragState = vdIdle;
  if (win::GetCapture() == FHandle) win::ReleaseCapture();
}

void TVectorForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case win::WM_NCCALCSIZE:
      Message.Result = 0;
      return;
    case win::WM_NCHITTEST:
      Message.Result = win::HTCLIENT;
      return;
    case win::WM_LBUTTONDOWN: {
      TUnpaintedWPForm::WndProc(Message);
      if (FDragState != vdIdle || !HandleAllocated()) return;
      const TPoint p = win::PointFromLParam(Message.LParam);
      if (ControlAtPos(p, false)) return;
      const int code = HitCaption(p.X, p.Y);
      FDragStart = ClientToScreen(p);
      FDragBounds = BoundsRect();
      if (code > 0) {
        FDragState = FSizingZone = code;
        SetHighlight(true);
      } else if (code == 0 && (FOptions & wpMovable) && WindowState() == TWindowState::wsNormal) {
        FDragState = vdMovePending;
      }
      if (FDragState != vdIdle) win::SetCapture(FHandle);
      return;
    }
    case win::WM_MOUSEMOVE:
      if (FDragState != vdIdle) {
        const TPoint p = win::PointFromLParam(Message.LParam);
        DragStep(this, MouseShiftState(Message.WParam), p.X, p.Y);
        return;
      }
      break;
    case win::WM_LBUTTONUP:
      if (FDragState != vdIdle) EndDrag();
      break;
    case win::WM_CAPTURECHANGED:
      if (FDragState != vdIdle && reinterpret_cast<win::HWND>(Message.LParam) != FHandle) EndDrag();
      break;
    case CM_COLORCHANGED: {
      double h = 0, l = 0, s = 0;
      RGBToHLS(FColor, h, l, s);
      FFrameColor1 = HLSToRGB(h, 0.7, std::max(s, 0.9));
      FFrameColor2 = HLSToRGB(h, 0.8, std::max(s, 0.8));
      break;
    }
    case win::WM_NCACTIVATE:
      if (AnimationLevel() > 1) StartFocusStep();
      break;
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      TUnpaintedWPForm::WndProc(Message);
      StartFocusStep();
      return;
    default:
      break;
  }
  TUnpaintedWPForm::WndProc(Message);
}

void TVectorForm::Paint() {
  TDIB* d = QuickCanvas()->DIB();
  if (!d) return;
  const TDispMetrics& m = DefaultDispMetrics();
  const TRect r{0, 0, FWidth, FHeight};
  const int t = m.ThinLineWidth();
  const TRect inner{t, t, FWidth - t, FHeight - t};
  const TColor back = GetBackColor();
  FillRectAlpha(*d, inner, ColorToPixel(back), 256);
  if (FStyle == TVectorFormStyle::fsSober && inner.Width() > 0) {
    // A faint light along the top edge, brightest in the middle.
    const TPixelOp saved = d->PixelOp();
    d->SetPixelOp(pxAdd);
    DrawGlow(*d, (inner.Left + inner.Right) / 2.0f, static_cast<float>(inner.Top), static_cast<float>(inner.Width()),
             static_cast<float>(m.LineWidth()) / inner.Width(), ColorToPixel(0x0C0C0C), 1, 1);
    d->SetPixelOp(saved);
  }
  const TColor base = AddToColor(back, -76 * Luminance(back) / 256);
  const TColor ring = MixColors(FFrameColor1, base, static_cast<int>(std::lround(FHighlightLevel * 256)));
  FrameRectAlpha(*d, r, ColorToPixel(ring), 256, t);
  if (FAppearLevel < 1) {
    // The appear sweep: a bright band runs diagonally over the frame as the form comes up.
    const float c = 2 * FAppearLevel - 1;
    const int alpha = static_cast<int>(std::lround(256 * (1 - FAppearLevel / 2) * (1 - std::fabs(c))));
    FrameRectAlpha(*d, r, ColorToPixel(FFrameColor2), alpha, t);
  }
  if (OnPaint) OnPaint(this);
}

TChildVectorForm::TChildVectorForm(TComponent* AOwner) : TVectorForm(AOwner) {
  SetTabStop(true);
  FOptions |= wpNoFlickerSizing;
}
