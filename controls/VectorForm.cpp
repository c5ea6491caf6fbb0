// The levels (highlight, active, appear) each run towards their target with the library's
// easing factor; the frame strips are all that changes while only the highlight moves, so
// only they are invalidated then.
#include "controls/VectorForm.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/DIBColors.h"
#include "graphics/DIBPrimitives.h"
#include "graphics/DIBShapes.h"
#include "platform/services/AnimationClock.h"
#include "platform/win/Touch.h"

namespace {

// Pixels the pointer must travel along either axis before a pending mouse move becomes a real one:
// (3, 3) still counts as a click, (4, 0) starts the move.
constexpr int kDragThreshold = 4;

// Read afresh at each test. From 1 on glass is possible, from 2 on the highlight and the
// activation sweep run, and above 2 the sweep also runs when the form is shown.
int AnimationLevel() { return DisplaySettings().FancyAnimations; }

// e^(ln(0.01) x frame / T): the share of the distance left after one frame.
float Ease(double Frame, double T) { return static_cast<float>(std::exp(std::log(0.01) * Frame / T)); }

// Moves Level towards Target by one frame; answers whether it moved.
bool StepLevel(float& Level, float Target, double Frame, double RiseMs, double FallMs) {
  // The exact comparison works because the two snaps below put the level precisely on 0 or 1 at
  // the end of its run.
  if (Level == Target) return false;
  const double t = Target > Level ? RiseMs : FallMs;
  // With a 16 ms frame and T = 300 the factor is about 0.78, so a level rising from 0 reaches
  // about 0.22 after one frame and 0.99 after 300 ms.
  Level = Target + (Level - Target) * Ease(Frame, t);
  // Easing only approaches its target, so the last 1/4096 is skipped. Without this the level would
  // linger beside its target and FocusStep would stay on the clock. Targets other than 0 and 1 get
  // no such snap.
  if (Target >= 1 && Level >= 0.999755859375f) Level = 1;
  if (Target <= 0 && Level <= 0.000244140625f) Level = 0;
  return true;
}

// The corner or edge a sizing zone grabs, as a point of the form's rectangle.
TPoint ZoneCentre(int Zone, int Width, int Height) {
  // The codes form a grid: 1 and 2 are the left and right edges, adding 3 gives the top row and
  // adding 6 the bottom row. Zone 5 of a 400 x 300 form is (400, 0); zone 0 yields the centre.
  const int x = (Zone == 1 || Zone == 4 || Zone == 7) ? 0 : (Zone == 2 || Zone == 5 || Zone == 8) ? Width : Width / 2;
  const int y = (Zone >= 3 && Zone <= 5) ? 0 : Zone >= 6 ? Height : Height / 2;
  return TPoint{x, y};
}

TCursor SizingCursor(int Zone) {
  // Indexed by sizing code. Opposite corners share a diagonal, so 4 and 8 have one cursor and 5
  // and 7 the other.
  static constexpr TCursor kCursors[] = {crDefault,  crSizeWE, crSizeWE,   crSizeNS,  crSizeNWSE,
                                         crSizeNESW, crSizeNS, crSizeNESW, crSizeNWSE};
  return Zone >= 0 && Zone <= 8 ? kCursors[Zone] : crDefault;
}

// Clockwise, or anticlockwise for a hole in what came before (the renderer fills non-zero).
void AddRect(TVectorRenderer& R, double L, double T, double Rt, double B, bool Hole) {
  R.MoveTo(L, T);
  // Running the other way round makes the windings cancel: +1 from the outer rectangle and -1 from
  // this one leave 0, which the non-zero rule does not fill.
  if (Hole) {
    R.LineTo(L, B);
    R.LineTo(Rt, B);
    R.LineTo(Rt, T);
  } else {
    R.LineTo(Rt, T);
    R.LineTo(Rt, B);
    R.LineTo(L, B);
  }
  R.ClosePath();
}

}  // namespace

// Callers write through the returned reference. A form picks up a new value the next time its
// SetBordered runs.
bool& VectorFormGlassAllowed() {
  static bool allowed = false;
  return allowed;
}

TVectorForm::TVectorForm(TComponent* AOwner) : TUnpaintedWPForm(AOwner) {
  FQuickFlags |= qfRegionRects;
  // The canvas has flags of its own, so they must be assigned again after FQuickFlags changes.
  QuickCanvas()->QuickFlags = FQuickFlags;
  SetPixelsPerInch(96);
  // The form reads pans and taps itself.
  Touch().SetParentTabletOptions(false);
  Touch().SetInteractiveGestures(0);
  SetColor(FColor);
}

TVectorForm::~TVectorForm() {
  // Marking comes first so that SetHighlight, if reached during teardown, does not put the form
  // back on the clock. The clock must then drop its callbacks, or it would call FocusStep on a
  // destroyed form.
  MarkDestroying();
  if (TAnimationClock* clock = AnimationClock()) clock->RemoveObject(this);
}

// The base runs first; glass margins, padding and child offset are then all derived from FNCBorder
// as it stands afterwards.
void TVectorForm::SetBordered(bool Value) {
  TUnpaintedWPForm::SetBordered(Value);
  const bool glass = !Maximized() && !FParent && !(FOptions & wpNoGlass) && AnimationLevel() >= 1 &&
                     (IsPopupGlass() || VectorFormGlassAllowed());
  FGlassFrame.Enabled = glass;
  if (glass && !FGlassFrame.SheetOfGlass) {
    FGlassFrame.Margins = FNCBorder;
    // With a caption control the glass reaches down to that control's bottom edge instead of
    // ending at the top border.
    if (FCaptionControl) FGlassFrame.Margins.Top = FCaptionControl->Top() + FCaptionControl->Height();
  }
  const uint8_t extended = glass ? 1 : 0;
  // Bit 0 is compared so that a repaint is asked for only on a real change. Turning glass on takes
  // FGlass from 0 to 3, Paint clears bit 1 and leaves 1, and turning it off gives 2.
  if ((FGlass & 1) != extended) {
    FGlass = static_cast<uint8_t>((FGlass & ~1) | extended | 2);
    Invalidate();
  }
  // Aligned children fill the inner rectangle; the others keep their place relative to it.
  DisableAlign();
  SetPadding(FNCBorder);
  EnableAlign();
  const TPoint origin{FNCBorder.Left, FNCBorder.Top};
  if (origin != FInnerOrigin) {
    const TPoint old = FInnerOrigin;
    // The new origin is stored before the children move, so a nested call during the scroll finds
    // no difference and does not shift them twice. Going from (0, 0) to (8, 30) moves them by 8
    // and 30.
    FInnerOrigin = origin;
    ScrollChildren(this, origin.X - old.X, origin.Y - old.Y);
  }
}

void TVectorForm::SetStyle(TVectorFormStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Invalidate();
}

void TVectorForm::CreateParams(TCreateParams& Params) {
  TUnpaintedWPForm::CreateParams(Params);
  // The ring and grip hang on the right and bottom edges, so a change of size has to repaint the
  // whole window, not just the uncovered part.
  Params.WindowClassStyle |= win::CS_HREDRAW | win::CS_VREDRAW;
  // With a class cursor the system would restore it on mouse moves and override the sizing cursors
  // set in WndProc.
  Params.ClassCursor = 0;
}

TColor TVectorForm::GetBackColor() {
  // With the default offset of 4, a fully inactive form gets +4, one halfway through the fade +2
  // and an active one its plain colour.
  return AddToColor(FColor, static_cast<int>(std::lround((1 - FActiveLevel) * FInactiveOffset)));
}

// A form inside a parent also counts as active while it merely has the focus.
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

// Advances the three levels by one frame, invalidates what they affect, and takes itself off the
// clock once all have arrived. StartFocusStep puts it back.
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
  // This level runs linearly, unlike the eased ones: 16 ms frames add about 0.018 each, so the
  // sweep ends after 57 of them.
  if (FAppearLevel < 1) FAppearLevel = std::min(1.0f, FAppearLevel + static_cast<float>(frame / 900));
  // The background colour depends on the active level, so here the whole form is repainted and the
  // children are told the new colour.
  if (FActiveLevel != oldActive) {
    Invalidate();
    const TColor back = GetBackColor();
    TLifeToken life = LifeToken();
    for (int i = 0; i < ControlCount() && life; ++i) Controls(i)->Perform(CM_PARENTCOLORCHANGED, 1, back);
    if (life && OnFocusFX) OnFocusFX(this);
    // A handler may have freed the form; its members must not be touched from here on.
    if (!life) return;
  } else if (highlightMoved || FAppearLevel < 1) {
    const int t = DefaultDispMetrics().ThinLineWidth();
    // On a sizable form the strips are widened to the border so that they take in the size grip.
    // With a line of 1 and borders of 8 they are 8 wide, while the top strip stays 1.
    const int side = FBordered && Resizable() ? std::max({t, FNCBorder.Right, FNCBorder.Bottom}) : t;
    const TRect strips[] = {{0, 0, FWidth, t},
                            {0, 0, side, FHeight},
                            {FWidth - side, 0, FWidth, FHeight},
                            {0, FHeight - side, FWidth, FHeight}};
    if (HandleAllocated())
      for (const TRect& r : strips) win::InvalidateRect(FHandle, &r, false);
  }
  // Exact comparison is enough here, since the levels end on exactly 0 or 1.
  const bool settled = FActiveLevel == (active ? 1.0f : 0.0f) && FHighlightLevel == (FHighlight ? 1.0f : 0.0f) &&
                       FAppearLevel >= 1;
  if (settled && clock) clock->Remove<&TVectorForm::FocusStep>(this);
}

void TVectorForm::DoShow() {
  // A level of 0 arms the sweep. Without a clock StartFocusStep sets it straight back to 1, so no
  // half-drawn frame remains.
  if (AnimationLevel() > 2 && !(FOptions & wpNoBorderAnimOnShow) && !Maximized() && FNCBorder.Top > 0)
    FAppearLevel = 0;
  if (TAnimationClock* clock = AnimationClock()) clock->Wake();
  TUnpaintedWPForm::DoShow();
  StartFocusStep();
}

void TVectorForm::DoHide() {
  // Off the clock first, so that no later step moves the levels just reset. The next show then
  // fades in from the inactive look.
  if (TAnimationClock* clock = AnimationClock()) clock->Remove<&TVectorForm::FocusStep>(this);
  FHighlightLevel = FActiveLevel = 0;
  FAppearLevel = 1;
  TUnpaintedWPForm::DoHide();
}

TRect TVectorForm::GetInnerRect() {
  return TRect{FNCBorder.Left, FNCBorder.Top, FWidth - FNCBorder.Right, FHeight - FNCBorder.Bottom};
}

bool TVectorForm::Resizable() {
  // The size is fixed only when both pairs of limits coincide; one free direction is enough to
  // allow sizing.
  return FBordered && FBorderStyle != TFormBorderStyle::bsNone &&
         (FMinMax.Left != FMinMax.Right || FMinMax.Top != FMinMax.Bottom);
}

int TVectorForm::HitCaption(int X, int Y) {
  const TRect outer{FWindowBorder.Left, FWindowBorder.Top, FWidth - FWindowBorder.Right,
                    FHeight - FWindowBorder.Bottom};
  // The answer for points outside the window border and for forms that cannot be sized: either
  // nothing at all or a move.
  const int nothing = (FOptions & wpNoMoveFromClient) ? -2 : 0;
  if (!outer.Contains(TPoint{X, Y}) || !Resizable()) return nothing;
  const TRect inner = GetInnerRect();
  const int scaled12 = DefaultDispMetrics().Scaled(12);
  // A quarter of the inner size caps the zones, so a small form keeps a middle to move it by: an
  // inner width of 40 gives zones of at most 10.
  const int zx = std::min(inner.Width() / 4, scaled12), zy = std::min(inner.Height() / 4, scaled12);
  int code = 0;
  if (X < outer.Left + zx) code = 1;
  else if (X >= outer.Right - zx) code = 2;
  // The row is added to the column code. On a 400 x 300 area with zones of 12, (395, 5) gives 2 +
  // 3 = 5, the top right, and (200, 295) gives 6, the bottom edge.
  if (Y < outer.Top + zy) code += 3;
  else if (Y >= outer.Bottom - zy) code += 6;
  return code;
}

void TVectorForm::DragStep(TControl*, TShiftState Shift, int X, int Y) {
  // The form moves under the pointer, so client coordinates shift with it; only screen coordinates
  // can be compared with the start of the drag.
  TPoint screen = ClientToScreen(TPoint{X, Y});
  const int dx = screen.X - FDragStart.X, dy = screen.Y - FDragStart.Y;
  if (FDragState == vdMovePending) {
    if (std::abs(dx) < kDragThreshold && std::abs(dy) < kDragThreshold) return;
    FDragState = vdMoving;
  }
  // Each step applies the whole distance to the bounds at the start, not to the current ones, so
  // snapping in one step does not add up over the next.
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
    // Shift makes the form square in the corner zones 4, 5, 7 and 8. The width decides, and the
    // edge opposite the grabbed one stays put: zone 8 at a width of 300 sets Bottom to Top + 300.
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
  if (FDragState >= 1 && (FOptions & wpNoFlickerSizing)) {
    // Let the windows that the new size uncovered paint now, not after the next step.
    const TLifeToken life = LifeToken();
    win::MSG m;
    // A window that does not validate itself gets WM_PAINT again and again, so the count bounds
    // the loop. A dispatched paint may also free the form, hence the life check on each round.
    for (int i = 0; i < 256 && life && win::PeekMessage(m, nullptr, win::WM_PAINT, win::WM_PAINT, win::PM_REMOVE); ++i)
      win::DispatchMessage(m);
  }
}

bool TVectorForm::BeginDrag(int Code, TPoint P, bool FromTouch) {
  FDragStart = ClientToScreen(P);
  FDragBounds = BoundsRect();
  if (Code > 0 && Resizable()) {
    // The drag state returns to idle at the end, but the zone is kept so that the fading glow
    // still spreads from where the form was grabbed.
    FDragState = FSizingZone = Code;
    win::SetCursor(CursorShape(SizingCursor(Code)));
    SetHighlight(true);
  } else if (Code == 0 && (FOptions & wpMovable) && WindowState() == TWindowState::wsNormal) {
    // A finger's movement has no threshold to pass here; a mouse press waits in the pending state
    // so that a plain click does not shift the form.
    FDragState = FromTouch ? vdMoving : vdMovePending;
  } else {
    return false;
  }
  // The capture keeps moves and the button release coming when the pointer leaves the form. The
  // failing path above returns before taking it.
  win::SetCapture(FHandle);
  return true;
}

void TVectorForm::Gesture(TMessage& Message) {
  const auto handle = static_cast<win::HGESTUREINFO>(Message.LParam);
  win::GESTUREINFO info{};
  if (!win::GetGestureInfo(handle, &info)) return TUnpaintedWPForm::WndProc(Message);
  const TPoint p = ScreenToClient(TPoint{info.ptsLocation.x, info.ptsLocation.y});
  const TDispMetrics& m = DefaultDispMetrics();
  Message.Result = 1;
  if (info.dwID == win::GID_PAN) {
    if (info.dwFlags & win::GF_BEGIN) {
      if (FDragState != vdIdle) return;
      // A pan near a side sizes by the top corner there, whatever its height on the form. At a
      // width of 240 the bands are at most 80 wide, so x = 50 gives 4, x = 200 gives 5 and x = 120
      // moves.
      const int edge = std::min(FWidth / 3, m.TrueScaled(96));
      const int code = !Resizable() ? 0 : p.X < edge ? 4 : p.X >= FWidth - edge ? 5 : 0;
      BeginDrag(code, p, true);
    } else if (FDragState != vdIdle) {
      // The form's resize handlers may free it.
      const TLifeToken life = LifeToken();
      DragStep(this, KeyboardShiftState(), p.X, p.Y);
      if (!life) return;
    }
    // Not an else branch: a pan message that carries both the begin and the end flag starts and
    // finishes the drag at once.
    if ((info.dwFlags & win::GF_END) && FDragState != vdIdle) EndDrag();
  } else if (info.dwID == win::GID_TWOFINGERTAP) {
    // The argument of this gesture is the distance between the fingers. Close together they toggle
    // maximizing, wide apart they close the form; a form with a maximum size below 8192 closes in
    // both cases.
    if (static_cast<double>(info.ullArguments) < m.TrueScaled(125) && FMinMax.Right < 8192 &&
        FMinMax.Bottom < 8192)
      SetMaximized(!Maximized());
    else
      Close();
  } else {
    TUnpaintedWPForm::WndProc(Message);
  }
}

void TVectorForm::EndDrag() {
  if (FDragState >= 1) {
    win::SetCursor(CursorShape(crDefault));
    SetHighlight(false);
    RememberNormalSize();
  }
  // The state must be idle before the release, because ReleaseCapture sends WM_CAPTURECHANGED,
  // whose case below would otherwise enter EndDrag again.
  FDragState = vdIdle;
  if (win::GetCapture() == FHandle) win::ReleaseCapture();
}

void TVectorForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case win::WM_NCCALCSIZE:
      // Answering 0 without the default handling makes the client area cover the whole window,
      // which is why the frame can be painted there.
      Message.Result = 0;
      return;
    case win::WM_NCHITTEST:
      // Calling every point client area keeps the system from starting its own moves and sizing,
      // so presses on the frame arrive as ordinary button messages.
      Message.Result = win::HTCLIENT;
      return;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK: {
      TUnpaintedWPForm::WndProc(Message);
      // The press handlers have run by now and may have started a drag or destroyed the window
      // handle.
      if (FDragState != vdIdle || !HandleAllocated()) return;
      const bool touch = win::MouseInputFromTouch();
      // A double tap is the finger's double click, not a grab.
      if (touch && Message.Msg == win::WM_LBUTTONDBLCLK) return;
      const TPoint p = win::PointFromLParam(Message.LParam);
      if (ControlAtPos(p, false)) return;
      const int code = HitCaption(p.X, p.Y);
      // On a captionized form a press on the grip ends that state instead of starting a size drag.
      if (code == vdSizeGrip && Captionized()) {
        SetCaptionized(false, false);
        return;
      }
      // The default handling of the press may have captured the mouse; when no drag begins, that
      // capture is given up.
      if (!BeginDrag(code, p, touch) && win::GetCapture() == FHandle) win::ReleaseCapture();
      return;
    }
    case win::WM_GESTURE:
      Gesture(Message);
      return;
    case win::WM_TABLET_QUERYSYSTEMGESTURESTATUS: {
      // Where a press grabs the form, the system's own gestures would get in the way.
      const TPoint p = ScreenToClient(win::PointFromLParam(Message.LParam));
      if (ControlAtPos(p, false, true) || HitCaption(p.X, p.Y) == -2) break;
      Message.Result = win::TABLET_DISABLE_PRESSANDHOLD | win::TABLET_DISABLE_PENTAPFEEDBACK |
                       win::TABLET_DISABLE_PENBARRELFEEDBACK | win::TABLET_DISABLE_FLICKS;
      return;
    }
    case win::WM_MOUSEMOVE: {
      const TPoint p = win::PointFromLParam(Message.LParam);
      if (FDragState != vdIdle) {
        DragStep(this, MouseShiftState(Message.WParam), p.X, p.Y);
        return;
      }
      if (HandleAllocated() && !ControlAtPos(p, false)) {
        const int code = HitCaption(p.X, p.Y);
        if (code > 0 && Resizable()) win::SetCursor(CursorShape(SizingCursor(code)));
      }
      break;
    }
    case win::WM_LBUTTONUP:
      if (FDragState != vdIdle) EndDrag();
      break;
    case win::WM_CAPTURECHANGED:
      // LParam is the window that gains the capture. Capture passing to the form itself leaves the
      // drag running; losing it to another window ends it.
      if (FDragState != vdIdle && reinterpret_cast<win::HWND>(Message.LParam) != FHandle) EndDrag();
      break;
    case CM_COLORCHANGED: {
      double h = 0, l = 0, s = 0;
      RGBToHLS(FColor, h, l, s);
      // Hue is kept while lightness is fixed and saturation gets a floor, so a dull form colour
      // still yields a vivid glow: a saturation of 0.3 becomes 0.9 here.
      FFrameColor1 = HLSToRGB(h, 0.7, std::max(s, 0.9));
      FFrameColor2 = HLSToRGB(h, 0.8, std::max(s, 0.8));
      break;
    }
    case win::WM_NCACTIVATE:
      if (AnimationLevel() > 1) {
        // Only activation restarts the sweep; deactivation lets the levels fade from where they
        // are.
        if (Message.WParam) FAppearLevel = 0;
        StartFocusStep();
      }
      break;
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      // The default handling goes first so that the focus change is in place when StartFocusStep,
      // lacking a clock, reads TargetActive at once.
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
  FGlass &= static_cast<uint8_t>(~2);
  const TDispMetrics& m = DefaultDispMetrics();
  const TRect r{0, 0, FWidth, FHeight};
  const bool topFrame = FNCBorder.Top > 0;
  const int t = (!topFrame && (FOptions & wpNoMaximizedBorder)) ? 0 : m.ThinLineWidth();
  const TRect inner{t, t, FWidth - t, FHeight - t};
  const TColor back = GetBackColor();
  // With glass the background lets a little of it through: more while inactive.
  const int opacity = GlassExtended() ? 250 + static_cast<int>(std::lround((FActiveLevel - 1) * 8)) : 256;
  // Under glass the opacity is 250 of 256 when active and 242 when inactive; without glass it is
  // the full 256.
  FillRectAlpha(*d, inner, ScaleColorAlpha(ColorToPixel(back), opacity), 256);
  // The width test also guards the division by inner.Width() in the glow below.
  if (FStyle == TVectorFormStyle::fsSober && t > 0 && (topFrame || FParent) && inner.Width() > 0) {
    // A faint light along the top edge, brightest in the middle.
    const TPixelOp saved = d->PixelOp();
    d->SetPixelOp(pxAdd);
    DrawGlow(*d, (inner.Left + inner.Right) / 2.0f, static_cast<float>(inner.Top), static_cast<float>(inner.Width()),
             static_cast<float>(m.LineWidth()) / inner.Width(), ColorToPixel(0x0C0C0C), 1, 1);
    d->SetPixelOp(saved);
  }
  const TRect clip = d->ClipRect();
  // When the area being repainted lies wholly within the inner rectangle, the ring is not touched
  // and its drawing is skipped.
  const bool clipOutside = clip.Left < inner.Left || clip.Top < inner.Top || clip.Right > inner.Right ||
                           clip.Bottom > inner.Bottom;
  if (t > 0 && clipOutside) {
    // The ring is darker than the background in proportion to its brightness: a luminance of 128
    // takes off 38, and black stays as it is.
    const TColor base = AddToColor(back, -76 * Luminance(back) / 256);
    const TColor ring = MixColors(FFrameColor1, base, static_cast<int>(std::lround(FHighlightLevel * 256)));
    const bool grip = FBordered && Resizable() && !Maximized();
    // The vector renderer is fetched only for a glow, a sweep or a grip. If there is none to be
    // had, the plain frame is drawn instead.
    TVectorRenderer* vr = (FHighlightLevel > 0 || FAppearLevel < 1 || grip) ? d->Renderer() : nullptr;
    if (!vr) {
      FrameRectAlpha(*d, r, ColorToPixel(ring), 256, t);
    } else {
      vr->BeginPath();
      AddRect(*vr, 0, 0, FWidth, FHeight, false);
      AddRect(*vr, inner.Left, inner.Top, inner.Right, inner.Bottom, true);
      if (grip) {
        double e = std::min(FNCBorder.Right, FNCBorder.Bottom) - t;
        // While the grip is dragged it grows with the glow, up to half as large again: a leg of 7
        // becomes 10.5.
        if (FDragState == vdSizeGrip) e *= 1 + FHighlightLevel / 2;
        if (e > 0) {
          // The triangle runs clockwise like the outer rectangle, so inside the hole its winding
          // is +1 and it is filled together with the ring.
          vr->MoveTo(inner.Right, inner.Bottom);
          vr->LineTo(inner.Right - e, inner.Bottom);
          vr->LineTo(inner.Right, inner.Bottom - e);
          vr->ClosePath();
        }
      }
      if (FHighlightLevel > 0) {
        // The glow spreads from the grabbed edge or corner.
        const TPoint c = ZoneCentre(FSizingZone, FWidth, FHeight);
        const bool corner = c.X != FWidth / 2 && c.Y != FHeight / 2;
        // For a form 600 wide and 300 high an edge gives 200 and a corner 350. The aspect of 2
        // then passes an edge radius of 400 with a factor of 0.5, fitting the glow to the form's
        // shape.
        const double radius = FHeight * (corner ? 7.0 / 6 : 2.0 / 3);
        const double aspect = FHeight > 0 ? static_cast<double>(FWidth) / FHeight : 1;
        vr->SetRadialGradient(c.X, c.Y, radius * aspect, 1 / aspect, 1);
        GradientTable2(*d, ColorToPixel(ring), ColorToPixel(base), 0, 0, 1);
      } else {
        vr->SetFillColor(ColorToPixel(ring));
      }
      vr->DrawPath(0);
      if (FAppearLevel < 1) {
        // The appear sweep: a bright band runs diagonally over the frame as the form comes up.
        const double c = 2.0 * FAppearLevel - 1;
        vr->SetLinearGradient(c * FWidth, c * FHeight, c * FWidth + FWidth, c * FHeight + FHeight, 1);
        const uint32_t band = ScaleColorAlpha(ColorToPixel(FFrameColor2),
                                              static_cast<int>(std::lround(256 * (1 - FAppearLevel / 2))));
        GradientTable3(*d, 0, band, 0, 128, 0, 0, 0, 1);
        vr->DrawPath(0);
      }
      // Fill colour and path are reset so that later drawing with this renderer does not inherit
      // the ring.
      vr->SetFillColor(0xFF000000u);
      vr->BeginPath();
    }
  }
  if (OnPaint) OnPaint(this);
}

TChildVectorForm::TChildVectorForm(TComponent* AOwner) : TVectorForm(AOwner) {
  // Activation hangs on WM_SETFOCUS, so the form has to be reachable by keyboard.
  SetTabStop(true);
  FOptions |= wpNoFlickerSizing;
}

void TChildVectorForm::Resize() {
  // Anchored to all four sides, a maximized child follows its parent's size; otherwise it keeps
  // its size and its place from the top left.
  if (FParent) SetAnchors(Maximized() ? akLeft | akTop | akRight | akBottom : akLeft | akTop);
  TVectorForm::Resize();
}

void TChildVectorForm::ActivateAsChild() {
  const TLifeToken life = LifeToken();
  // One active child form per parent, like the windows of a desktop.
  std::vector<std::pair<TCustomForm*, TLifeToken>> others;
  // The active siblings are gathered with life tokens before any message goes out, because their
  // handlers may free forms or change the parent's list during the walk.
  for (TWinControl* w : FParent->WindowedChildren())
    if (auto* f = dynamic_cast<TCustomForm*>(w); f && f != this && f->Active()) others.emplace_back(f, f->LifeToken());
  for (auto& [form, alive] : others) {
    if (alive) form->Perform(win::WM_NCACTIVATE, 0, 0);
    if (alive) form->Perform(CM_DEACTIVATE, 0, 0);
    if (alive) form->Perform(win::WM_ACTIVATE, win::WA_INACTIVE, 0);
    if (!life) return;
  }
  // Set before the event and before WM_NCACTIVATE, so that both find the form already active.
  FActive = true;
  CallEvent(OnActivate, this);
  if (!life) return;
  Perform(win::WM_NCACTIVATE, 1, 0);
  if (!life) return;
  if (HandleAllocated() && win::IsWindowVisible(FHandle)) BringToFront();
  if (TCustomForm* f = GetParentForm(FParent)) f->FocusChanged(this);
}

void TChildVectorForm::WndProc(TMessage& Message) {
  // ActivateAsChild walks the parent's children and so needs a parent. It comes before the
  // inherited handling, which then starts the focus effect with the form already active.
  if (Message.Msg == win::WM_SETFOCUS && FParent) {
    const TLifeToken life = LifeToken();
    ActivateAsChild();
    if (!life) return;
  }
  TVectorForm::WndProc(Message);
}
