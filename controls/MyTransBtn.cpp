// The quick button. Press state: 2 while no press is running; a left press sets it to the
// down state the press found (0 or 1), so that moving in and out shows the button toggled
// or as it was, and a release inside clicks. Every event and menu the button calls out to
// may free it: the life token is taken first and checked before the button is touched again.
#include "controls/MyTransBtn.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphics/DIBPrimitives.h"
#include "graphics/DIBShapes.h"
#include "platform/services/AnimationClock.h"
#include "platform/services/HelperAbi.h"
#include "platform/vcl/Menus.h"
#include "touch/TouchTools.h"

namespace {

// Multiplied by FEffectLevel in PaintContent, so half of EffectFull turns the arrow by 45 degrees.
constexpr double kArrowTurn = 0.00012783173232380342;  // radians per effect unit: pi / 2 in all

// Clamping before the cast keeps the conversion to int defined for huge values; NaN and infinities
// give 0.
int Round(double V) { return std::isfinite(V) ? static_cast<int>(std::nearbyint(std::clamp(V, -1e9, 1e9))) : 0; }

// Corner styles that give the whole button its shape stay when the corners facing a popup
// are squared off.
bool KeptOnPopup(TBtnCornerStyle C) {
  // The range test depends on the declaration order of the enumerators between BC_Skew_H and
  // BC_SharpSkew_V; inserting a style there also makes it kept.
  return (C >= BC_Skew_H && C <= BC_SharpSkew_V) || C == BC_Drop_In_H || C == BC_Arrow_In_H || C == BC_Arrow_In_V;
}

// The letter after a single "&" of a caption, upper case; 0 without one.
uint32_t CaptionAccelerator(const std::string& Caption) {
  // Stopping one short of the end means a trailing "&" has no letter to read and is ignored. "&&"
  // is a literal ampersand and is stepped over whole: "R&&D &Go" gives 'G'.
  for (size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&') continue;
    if (Caption[i + 1] == '&') {
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(Caption[i + 1]);
    // Folding covers a to z, so 'o' (111) becomes 79, 'O'. Any other byte is returned as it
    // stands.
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
  }
  return 0;
}

// Nothing stops the edges from crossing: a rectangle 6 wide shrunk by 4 comes out with a width of
// -2, so the result has to be tested before it is used as an area.
TRect Shrunk(const TRect& R, int D) { return TRect{R.Left + D, R.Top + D, R.Right - D, R.Bottom - D}; }

}  // namespace

TCustomQuickBtn::TCustomQuickBtn(TComponent* AOwner) : TCustomSelector(AOwner) {
  SetBounds(0, 0, 32, 32);
  // The selector range 0..1 stands for up and down. With 0 as the default value, ResetToDefault
  // has a state to go back to.
  SetMax(1);
  SetDefaultValue(0);
  SetQuickFlags(FQuickFlags | qfNoFlicker);
  // The button clicks by its own rules, not the platform's.
  SetControlStyle(ControlStyle() & ~csClickEvents);
  // FShades caches what is derived from the face colour; CM_COLORCHANGED rebuilds it with the same
  // arguments.
  MakeShades(FShades, ColorToRGB(Color()), 86);
}

TCustomQuickBtn::~TCustomQuickBtn() {
  MarkDestroying();
  // A running effect has registered EffectStep with the clock, which would otherwise go on calling
  // a destroyed button. The clock itself may already be gone.
  if (TAnimationClock* clock = AnimationClock()) clock->RemoveObject(this);
}

// ---- Properties ---------------------------------------------------------------------------

void TCustomQuickBtn::SetStyle(TBtnFrameStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Invalidate();
}

void TCustomQuickBtn::SetOptions(TTransBtnOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  Invalidate();
}

void TCustomQuickBtn::SetOptions2(TTransBtnOptions2 Value) {
  FOptions2 = Value;
  Invalidate();
}

void TCustomQuickBtn::SetSpacing(int Value) {
  FSpacing = std::clamp(Value, 0, 1024);
  Invalidate();
}

void TCustomQuickBtn::SetTextAlign(TTextAlign Value) {
  FTextAlign = Value;
  Invalidate();
}

TQuickBorderStyle TCustomQuickBtn::BorderStyle() const {
  // The set may hold several styles; the one with the lowest number wins, and an empty set gives
  // bsNone.
  for (int s = 0; s < BorderStyleCount; ++s)
    if (FBorderStyleEx & BorderStyleBit(static_cast<TQuickBorderStyle>(s))) return static_cast<TQuickBorderStyle>(s);
  return bsNone;
}

void TCustomQuickBtn::SetBorderStyle(TQuickBorderStyle Value) {
  // Values without a bit of their own are ignored and the old set stays. An accepted one replaces
  // the whole set, not just one member.
  if (Value == bsUnknown || Value >= BorderStyleCount) return;
  SetBorderStyleEx(BorderStyleBit(Value));
}

void TCustomQuickBtn::SetBorderStyleEx(TQuickBorderStyleEx Value) {
  FBorderStyleEx = Value;
  Invalidate();
}

void TCustomQuickBtn::SetFXType(TFXType Value) {
  FFXType = Value;
  // The level jumps to the end that fits the current state, so a new effect type does not start
  // from a level left halfway by the old one.
  FEffectLevel = FDown ? EffectFull : 0;
  Invalidate();
}

void TCustomQuickBtn::SetCorner(int Index, TBtnCornerStyle Value) {
  if (Value >= CornerStyleCount) Value = BC_Square;
  // The mask wraps the index into the four corners: 5 addresses corner 1. Unknown styles have
  // already become BC_Square above.
  FCorners[Index & 3] = Value;
  Invalidate();
}

void TCustomQuickBtn::SetAllCorners(TBtnCornerStyle Value) {
  for (int i = 0; i < 4; ++i) SetCorner(i, Value);
}

namespace {

// A bitmap button takes the size of one glyph cell.
void AutoSizeTo(TCustomQuickBtn& B, TDIBmp* Glyph, const TRect& Cell) {
  // The null test comes first because GlyphSource leaves Cell unset when it finds no glyph.
  // Position is kept; just width and height follow the cell.
  if (!Glyph || !(B.Options() & tbAutoSize) || B.Style() != FS_Bitmap || Cell.IsEmpty()) return;
  B.SetBounds(B.Left(), B.Top(), Cell.Width(), Cell.Height());
}

}  // namespace

void TCustomQuickBtn::SetGlyph(TDIBmp* Value) {
  if (Value)
    FGlyph.Assign(Value);
  else
    FGlyph.Clear();
  // The cell count is set again after the glyph changes, before GlyphSource cuts out a cell to
  // measure.
  FGlyph.SetCVCount(FNumGlyphs);
  TRect cell;
  // The rectangle goes to AutoSizeTo by reference, so it is read after GlyphSource has filled it,
  // whichever argument is evaluated first.
  AutoSizeTo(*this, GlyphSource(cell), cell);
  Invalidate();
}

void TCustomQuickBtn::SetBmpList(TDIBmpList* Value) {
  if (Value == FBmpList) return;
  // The free notification moves along with the pointer: the old list is unsubscribed, the new one
  // subscribed, and Notification clears FBmpList when that list is freed.
  if (FBmpList) FBmpList->RemoveFreeNotification(this);
  FBmpList = Value;
  if (FBmpList) FBmpList->FreeNotification(this);
  TRect cell;
  AutoSizeTo(*this, GlyphSource(cell), cell);
  Invalidate();
}

void TCustomQuickBtn::SetCVIndex(int Value) {
  // Just the lower end is bounded here, since the list can change later; GlyphSource caps the
  // index at the last cell when it is used.
  FCVIndex = std::max(0, Value);
  Invalidate();
}

void TCustomQuickBtn::SetNumGlyphs(int Value) {
  // Four is the number of states a strip can show: up, down, disabled and hovered.
  FNumGlyphs = std::clamp(Value, 1, 4);
  FGlyph.SetCVCount(FNumGlyphs);
  TRect cell;
  AutoSizeTo(*this, GlyphSource(cell), cell);
  Invalidate();
}

void TCustomQuickBtn::SetSourceButton(TCustomQuickBtn* Value) {
  if (Value == this || Value == FSourceButton) return;
  if (FSourceButton) FSourceButton->RemoveFreeNotification(this);
  FSourceButton = Value;
  if (FSourceButton) FSourceButton->FreeNotification(this);
  Invalidate();
}

void TCustomQuickBtn::SetExtraColor(TColor Value) {
  FExtraColor = Value;
  Invalidate();
}

void TCustomQuickBtn::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomSelector::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FBmpList) FBmpList = nullptr;
  if (AComponent == FSourceButton) FSourceButton = nullptr;
}

// ---- State ----------------------------------------------------------------------------------

void TCustomQuickBtn::SetValueEx(int32_t Value, bool Notify) {
  // Any positive value means down, zero and negatives mean up. A value of 7 presses the button,
  // and SetDown then stores 1 in FValue.
  const bool down = Value > 0;
  if (down == FDown) return;
  const TLifeToken life = LifeToken();
  SetDown(down);
  if (Notify && OnChange && life.Alive()) OnChange(this);
}

// Keeps FDown, FValue and FSavedDown in step and starts the effect. It raises no OnChange, which
// lets the mouse code toggle the look freely during a press.
void TCustomQuickBtn::SetDown(bool Value) {
  if (Value == FDown) return;
  FDown = Value;
  FValue = Value ? 1 : 0;
  FSavedDown = Value;
  if (Value && (FOptions & tbDownArrow) && DisplaySettings().FancyAnimations >= 2) {
    FFlash = FFlash2 = 1;
    // Passing the present target leaves the effect's direction alone and merely gets the clock
    // running for the flashes. Where animation is not possible, StartEffect sets both flashes back
    // to 0.
    StartEffect(FEffectTarget);
  }
  if (FFXType == FX_None) return Invalidate();
  // A release fades from the full level even if the press was too short for the attack to get
  // there; otherwise a quick click would hardly show.
  if (!Value) FEffectLevel = EffectFull;
  StartEffect(Value);
}

void TCustomQuickBtn::SetHot(bool On) {
  TControl* capture = GetCaptureControl();
  win::HWND held = win::GetCapture();
  const bool parentHolds = FParent && FParent->HandleAllocated() && held == FParent->Handle();
  // A windowless button gets its captured mouse through the parent's window, so a capture held
  // there does not block hovering. A capture held elsewhere does. Turning hot off passes in any
  // case.
  On = On && Enabled() && ((!held && !capture) || parentHolds);
  if (On == FHot) return;
  FHot = On;
  if (FFXType != FX_None && FFXWhen == FX_OnOver) StartEffect(On);
  if (FOptions & tbOnOver) Invalidate();
}

void TCustomQuickBtn::StartEffect(bool On) {
  FEffectTarget = On;
  TAnimationClock* clock = AnimationClock();
  // Without a clock, while hidden or with animations off, the level goes straight to its end, so
  // the painted state is right without a single step.
  if (!clock || !IsShowing() || !AnimationsOn()) {
    FEffectLevel = On ? EffectFull : 0;
    FFlash = FFlash2 = 0;
    Invalidate();
    return;
  }
  // The callback is registered once. A call during a running effect just changes the target, and
  // the level turns round from where it is.
  if (!FEffectRunning) {
    FEffectRunning = true;
    clock->Add<&TCustomQuickBtn::EffectStep>(this, false);
  }
}

void TCustomQuickBtn::EffectStep() {
  TAnimationClock* clock = AnimationClock();
  if (!clock) return;
  // The steps scale with the frame time, so the effect takes as long at a low frame rate as at a
  // high one: at a rate of 20, a 16 ms frame moves the level by 320.
  const double f = clock->FrameInterval();
  if (FFXType == FX_None)
    FEffectLevel = FEffectTarget ? EffectFull : 0;
  else if (FEffectTarget)
    FEffectLevel = static_cast<int32_t>(std::min<double>(EffectFull, FEffectLevel + f * FFXAttack));
  else
    FEffectLevel = static_cast<int32_t>(std::max<double>(0, FEffectLevel - f * FFXRelease));
  auto decay = [f](float& Level, double T) {
    Level *= EasingFactor(f, T);
    // Exponential decay would take very long to reach 0, and the stop test below compares with
    // exactly 0. With the cut at 1/4096, a flash of 650 ms per 99 % ends after about 1.2 seconds.
    if (Level < 1.0f / 4096) Level = 0;
  };
  decay(FFlash, 650);
  decay(FFlash2, 450);
  Invalidate();
  // The clock is released once the level and both flashes have settled; stopping on the level
  // alone would freeze a half-faded arrow.
  if (FEffectLevel == (FEffectTarget ? EffectFull : 0) && FFlash == 0 && FFlash2 == 0) {
    FEffectRunning = false;
    clock->Remove<&TCustomQuickBtn::EffectStep>(this);
  }
}

// ---- Input -----------------------------------------------------------------------------------

bool TCustomQuickBtn::Inside(int X, int Y) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return false;
  // Styles up to FS_VectorTransparent count as full rectangles. The comparison depends on the
  // order of the style enumerators, as do those in Paint and PaintContent.
  if (!PreciseHitTest() || FStyle <= FS_VectorTransparent) return true;
  // The face's own path decides; a one-pixel surface is enough for the renderer's test.
  static TDIB probe(1, 1, 32, true);
  TVectorShape v;
  v.Right = static_cast<float>(FWidth), v.Bottom = static_cast<float>(FHeight);
  std::copy(std::begin(FCorners), std::end(FCorners), v.Corners);
  v.Metrics = &MetricsOf(*this);
  // Half a pixel moves the test to the pixel's centre: X = 3 is tested at 3.5.
  return ShapeHitTest(probe, v, X + 0.5f, Y + 0.5f);
}

void TCustomQuickBtn::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TLifeToken life = LifeToken();
  TCustomSelector::MouseDown(Button, Shift, X, Y);
  if (!life.Alive() || !FMouseEnabled || !Enabled()) return;
  // Where the left button opens the popup, the middle one does so too.
  const bool extra = Button == TMouseButton::mbMiddle && FPopupButton == TMouseButton::mbLeft;
  // The popup takes the whole press: FPressState stays untouched, so no click follows from it.
  // FBeforePopup alone is enough, without a menu. Popup_Normal is left to WMContextMenu.
  if ((Button == FPopupButton || extra) && (PopupMenu() || FBeforePopup) && FPopupAlign != Popup_Normal) {
    ShowPopup(PopupMenu(), FPopupAlign, 0);
    return;
  }
  if (Button != TMouseButton::mbLeft) return;
  if ((FOptions & tbFocusParent) && FParent && FParent->CanFocus()) {
    FParent->SetFocus();
    if (!life.Alive()) return;
  }
  // The state found is recorded just when no press is running, so a second press before the
  // release does not overwrite it with the toggled look.
  if (FPressState == 2) FPressState = FDown ? 1 : 0;
  if ((FOptions & tbNoRelease) && FDown) {
    // A button that is down and may not be released ends the press at once; MouseMove then leaves
    // it alone and MouseUp does not click.
    FPressState = 2;
    SetMouseCapture(false);
    return;
  }
  SetDown(!FDown);
  // MouseUp clicks if FHot is set, so the press has to make the button hot; a touch may arrive
  // without a CM_MOUSEENTER before it.
  SetHot(true);
  if (!(FOptions & tbDirectClick)) return;
  // With the press marked as over, moving out no longer reverts a toggle whose click has already
  // been sent.
  if (FOptions2 & tbStayDown) FPressState = 2;
  if ((Shift & ssTouch) && FFXType != FX_None) {
    // A touch shows as a flash: the level starts full and fades at once, while FDown stays as it
    // is.
    FEffectLevel = EffectFull;
    StartEffect(false);
  }
  // Clicking comes last because a handler may free the button, and nothing is touched afterwards.
  Click();
}

void TCustomQuickBtn::MouseMove(TShiftState Shift, int X, int Y) {
  const TLifeToken life = LifeToken();
  TCustomSelector::MouseMove(Shift, X, Y);
  if (!life.Alive() || (FOptions & tbNoLostFocus) || FPressState == 2) return;
  const bool inside = Inside(X, Y);
  // Found up (0): inside gives down, outside gives up. Found down (1): inside gives up, outside
  // gives down. Moving out thus restores the state from before the press.
  SetDown((FPressState == 1) != inside);
  SetHot(inside);
}

void TCustomQuickBtn::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TLifeToken life = LifeToken();
  const bool left = Button == TMouseButton::mbLeft;
  const bool pressed = FPressState != 2;
  // FHot stands for "released inside", as MouseMove keeps it current during the press. With
  // tbDirectClick the click was already sent by MouseDown.
  if (left && pressed && !(FOptions & tbDirectClick) && FHot) {
    if ((Shift & ssTouch) && !(FOptions2 & tbStayDown) && FFXType != FX_None) {
      FEffectLevel = EffectFull;
      StartEffect(false);
    }
    // The click runs before the state is reset below, so a handler still sees the button as
    // pressed or toggled.
    Click();
    if (!life.Alive()) return;
  }
  TCustomSelector::MouseUp(Button, Shift, X, Y);
  if (!life.Alive() || !Enabled()) return;
  // Releasing another button while a left press runs also ends that press, without a click. With
  // no press running such a release changes nothing.
  if (!left && !pressed) return;
  FPressState = 2;
  if (!(FOptions2 & tbStayDown) && !(FOptions & tbOnOver)) SetDown(false);
  // A lifted finger leaves no pointer over the button, so hovering ends here instead of waiting
  // for a leave message.
  if (Shift & ssTouch) SetHot(false);
  SetMouseCapture(false);
}

void TCustomQuickBtn::Click() { TCustomSelector::Click(); }

void TCustomQuickBtn::DoTouch() {
  TTouchEngine* engine = TouchEngine();
  if (engine->TouchCount() < 1) return;
  const TTouchRecord t = engine->TouchAt(0);
  if (t.Flags & tfUnchanged) return;
  // Floor keeps points just outside the left or top edge outside: -0.5 becomes -1, where a plain
  // cast would give 0 and count as a hit.
  const int x = static_cast<int>(std::floor(t.X)), y = static_cast<int>(std::floor(t.Y));
  if (t.IsDown())
    MouseDown(TMouseButton::mbLeft, ssLeft | ssTouch, x, y);
  else if (t.IsUp())
    MouseUp(TMouseButton::mbLeft, ssTouch, x, y);
  else
    MouseMove(ssLeft | ssTouch, x, y);
}

void TCustomQuickBtn::WMContextMenu(TMessage& Message) {
  // Only a normally placed popup is the platform's context menu; the others open on the
  // press itself.
  if (FPopupAlign == Popup_Normal) return TCustomSelector::WMContextMenu(Message);
  Message.Result = 1;
}

void TCustomQuickBtn::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEENTER:
      TCustomSelector::WndProc(Message);
      SetHot(true);
      return;
    case CM_MOUSELEAVE:
      TCustomSelector::WndProc(Message);
      SetHot(false);
      return;
    case CM_ENABLEDCHANGED:
      TCustomSelector::WndProc(Message);
      if (!Enabled()) {
        // Disabling the button in mid-press cancels it; with FHot cleared and the state back at 2,
        // the later release cannot click.
        SetHot(false);
        FPressState = 2;
      }
      Invalidate();
      return;
    case CM_COLORCHANGED:
      TCustomSelector::WndProc(Message);
      MakeShades(FShades, ColorToRGB(Color()), 86);
      Invalidate();
      return;
    case CM_DIALOGKEY: {
      const uint32_t key = static_cast<uint32_t>(Message.WParam);
      // A key of 255 switches the shortcut off altogether, caption letter included. While the
      // mouse is captured, keys pass on to the inherited handling.
      if (FAccelKey == 255 || GetCaptureControl() || win::GetCapture()) break;
      if (key != FAccelKey && key != CaptionAccelerator(Caption())) break;
      // The key counts as used even when the button is disabled, so it is marked before the
      // Enabled test.
      Message.Result = 1;
      if (!Enabled()) return;
      if (FOptions2 & tbStayDown)
        SetDown(!FDown);
      else
        Click();
      return;
    }
    default:
      break;
  }
  TCustomSelector::WndProc(Message);
}

// ---- Popup ------------------------------------------------------------------------------------

int TCustomQuickBtn::BorderInset() {
  if (!(FOptions & tbBorder)) return 0;
  const int w = QuickBorderWidth(BorderStyle());
  // Vector borders are counted in thin lines, which depend on the display metrics; the older
  // styles count in plain pixels.
  return FStyle >= FS_VectorTransparent ? w * MetricsOf(*this).ThinLineWidth() : w;
}

// FContent is written by Paint, so before the first paint the whole client area stands in for it.
TRect TCustomQuickBtn::FaceContent() { return FContent.IsEmpty() ? TRect{0, 0, FWidth, FHeight} : FContent; }

namespace {
TQuickBtnPopupHook gPopupHook = nullptr;
}

void SetQuickBtnPopupHook(TQuickBtnPopupHook Hook) { gPopupHook = Hook; }

void TCustomQuickBtn::PopupMenuAt(TPopupMenu* Menu, TPoint Screen, TPopupAlign Align, int Flags) {
  // A hook that returns true has shown the menu itself. It gets the face's width as the minimum
  // width when bit 0 of Flags is set, otherwise 0.
  if (gPopupHook && gPopupHook(this, Menu, Screen, Align, (Flags & 1) ? FaceContent().Width() : 0)) return;
  // The platform's menus have no alignment or minimum width.
  Menu->SetPopupComponent(this);
  // Handlers run by the menu may free it, so its own token decides whether the popup component can
  // still be cleared.
  const TLifeToken menu = Menu->LifeToken();
  Menu->Popup(Screen.X, Screen.Y);
  if (menu.Alive()) Menu->SetPopupComponent(nullptr);
}

void TCustomQuickBtn::ShowPopup(TPopupMenu* Menu, TPopupAlign Align, int Flags) {
  if (!Menu && !FBeforePopup) return;
  const TLifeToken life = LifeToken();
  TBtnCornerStyle corners[4];
  // FCorners is changed for the time of the popup and copied back at the end. The early returns
  // skip that because the button no longer exists there.
  std::copy(std::begin(FCorners), std::end(FCorners), corners);
  if (FOptions & tbFlatCornersOnPopup) {
    auto flatten = [&](int A, int B) {
      for (int i : {A, B})
        if (!KeptOnPopup(FCorners[i])) FCorners[i] = BC_Square;
    };
    // Each pair is the side the popup touches: corners 1 and 2 on the right, 2 and 3 at the
    // bottom, 0 and 1 at the top.
    if (Align == Popup_Right) flatten(1, 2);
    if (Align == Popup_Bottom) flatten(2, 3);
    if (Align == Popup_Top) flatten(0, 1);
    Invalidate();
  }
  const bool wasDown = FDown;
  if (!(FOptions2 & tbKeepStateOnPopup)) SetDown(true);
  const int inset = BorderInset();
  const TRect content = FaceContent();
  // For a button of 100 by 30 with an inset of 1, a right popup starts at X = 99, a bottom one at
  // Y = 29 and a top one at Y = 1.
  TPoint anchor = Align == Popup_Right ? TPoint{FWidth - inset, content.Top} : TPoint{content.Left, FHeight - inset};
  if (Align == Popup_Top) anchor.Y = inset;
  // The effect holds its level while the menu shows.
  const bool running = FEffectRunning;
  if (running)
    if (TAnimationClock* clock = AnimationClock()) clock->Remove<&TCustomQuickBtn::EffectStep>(this);
  FEffectRunning = false;
  if (FBeforePopup) {
    FBeforePopup(this, anchor);
    if (!life.Alive()) return;
  }
  if (Menu) {
    PopupMenuAt(Menu, ClientToScreen(anchor), Align, Flags);
    if (!life.Alive()) return;
  }
  if (running) StartEffect(FEffectTarget);
  std::copy(std::begin(corners), std::end(corners), FCorners);
  Invalidate();
  // Undoes the press made for the menu. It comes after the effect has been resumed, so a release
  // fade set off here has the last word on level and target.
  SetDown(wasDown);
}

// ---- Painting --------------------------------------------------------------------------------

TDIBmp* TCustomQuickBtn::GlyphSource(TRect& Cell) {
  const bool disabled = !Enabled();
  // The image list comes first, then the button's own glyph, then that of the source button.
  if (FBmpList && !FBmpList->Glyph()->Empty()) {
    TDIBmp* g = FBmpList->Glyph();
    int index = FCVIndex;
    if (FDown && (FOptions & tbHasDownGlyph) && FNumGlyphs > 1) ++index;
    // An index past the end shows the last cell: 9 in a strip of 4 gives cell 3.
    Cell = g->CellRect(std::min(index, g->CellCount() - 1));
    return g;
  }
  if (FGlyph.Empty()) {
    // The source button picks the cell by its own options and state, so its being down or hovered
    // shows here, not this button's.
    if (FSourceButton && FSourceButton != this) return FSourceButton->GlyphSource(Cell);
    return nullptr;
  }
  // Cells in strip order: up, then down, disabled and hovered where the options have them.
  int next = 1, down = -1, off = -1, over = -1;
  // Absent states take no place in the strip: with down and hovered glyphs but no disabled one,
  // down is cell 1 and hovered cell 2.
  if (FOptions & tbHasDownGlyph) down = next++;
  if (FOptions & tbHasDisabledGlyph) off = next++;
  if (FOptions & tbHasOnOverGlyph) over = next++;
  // An option may promise more cells than FNumGlyphs allows; such a state falls through to the
  // next match or to cell 0.
  auto has = [&](int I) { return I >= 0 && I < FNumGlyphs; };
  int index = 0;
  if (disabled && has(off))
    index = off;
  else if (FDown && has(down))
    index = down;
  else if (FHot && has(over))
    index = over;
  Cell = FGlyph.CellRect(index);
  return &FGlyph;
}

namespace {

// The face colour of vector styles while the effect runs.
float FaceLevel(const TCustomQuickBtn& B) {
  float level = B.Down() ? 1.0f : 0.0f;
  if ((B.Options() & tbOnOver) && B.Hot() && !B.Down()) level = 0.5f;
  if (B.FXType() == FX_None) return level;
  const float effect = static_cast<float>(B.EffectLevel()) / EffectFull;
  // A hover effect reaches at most 0.5, so it cannot hide a pressed face at 1. For other effects
  // the level alone sets the colour, and hovering adds nothing.
  return B.FXWhen() == FX_OnOver ? std::max(level, effect * 0.5f) : effect;
}

}  // namespace

void TCustomQuickBtn::Paint() {
  TDIB* s = SurfaceOf(*this);
  if (!s) return;
  const TDispMetrics& m = MetricsOf(*this);
  const TLifeToken life = LifeToken();
  TRect r{0, 0, FWidth, FHeight};
  TRect content = r;
  if (FStyle < FS_VectorTransparent) {
    if (FOptions & tbBorder) {
      TShadeColors parent;
      MakeShades(parent, FParent ? ColorToRGB(FParent->Color()) : ColorToRGB(Color()), 86);
      PaintQuickBorder(BorderStyle(), *s, r, parent);
      r = Shrunk(r, QuickBorderWidth(BorderStyle()));
    }
    TShadeColors shades = FShades;
    if (FFXType == FX_Color) MakeShades(shades, AddToColor(ColorToRGB(Color()), FEffectLevel * 32 / EffectFull), 86);
    // Effects that do not blend get one of the two end values here, so they take the single-face
    // branch below.
    const int effect = FFXType == FX_Blend || FFXType == FX_HRasterBlend ? FEffectLevel : (FDown ? EffectFull : 0);
    if (effect <= 0 || effect >= EffectFull || r.IsEmpty()) {
      PaintBtnFrame(FStyle, *s, r, shades, (FFXType == FX_Blend || FFXType == FX_HRasterBlend) ? effect > 0 : FDown);
    } else {
      // The pressed face fades in over the one at rest.
      PaintBtnFrame(FStyle, *s, r, shades, 0);
      TDIB* t = AcquireScratch(r.Width(), r.Height(), false);
      PaintBtnFrame(FStyle, *t, TRect{0, 0, r.Width(), r.Height()}, shades, 1);
      // The effect lies strictly between its ends here, so the strength runs from 1 to 255; half
      // of EffectFull gives 128. The lower bound keeps small levels from rounding to 0.
      const int alpha = -std::max(1, effect * 256 / EffectFull);
      if (FFXType == FX_HRasterBlend) {
        // Even rows show the pressed face at once, while odd rows follow the effect level.
        for (int y = 0; y < r.Height(); y += 2) t->DrawAlphaTo(*s, r.Left, r.Top + y, Bounds(0, y, r.Width(), 1), -256);
        for (int y = 1; y < r.Height(); y += 2) t->DrawAlphaTo(*s, r.Left, r.Top + y, Bounds(0, y, r.Width(), 1), alpha);
      } else {
        t->DrawAlphaTo(*s, r.Left, r.Top, Bounds(0, 0, r.Width(), r.Height()), alpha);
      }
      ReleaseScratch(t);
    }
    content = FStyle <= FS_Transparent ? r : Shrunk(r, m.Scaled(2));
    // Moving glyph and caption along with the pressed face gives the impression of depth.
    if (FDown && FStyle > FS_Transparent) content.Offset(m.LineWidth(), m.LineWidth());
  } else if (FStyle != FS_VectorTransparent) {
    const TRect inner = PaintVectorFace(*s);
    if (!(FOptions & tbNoAutoMargins)) content = inner;
  }
  // Stored before the content is painted because ShowPopup places the menu by it between paints.
  FContent = content;
  PaintContent(content);
  if (!life.Alive()) return;
  if (OnPaint) OnPaint(this);
}

bool TCustomQuickBtn::TFaceKey::operator==(const TFaceKey& O) const {
  const TVectorShape &a = Shape, &b = O.Shape;
  // The metrics pointer and the shape's edges are left out: PPI and size stand for them. Anything
  // new that influences the face has to be compared here, or an outdated face stays on screen.
  return Width == O.Width && Height == O.Height && PPI == O.PPI && TruePPI == O.TruePPI && a.Color == b.Color &&
         a.Color2 == b.Color2 && a.Color3 == b.Color3 && a.Level == b.Level && a.Level2 == b.Level2 &&
         a.Lift == b.Lift && std::equal(std::begin(a.Corners), std::end(a.Corners), std::begin(b.Corners)) &&
         a.Style == b.Style && a.Options == b.Options;
}

TRect TCustomQuickBtn::PaintVectorFace(TDIB& Surface) {
  const TDispMetrics& m = MetricsOf(*this);
  TFaceKey key;
  key.Width = FWidth, key.Height = FHeight, key.PPI = m.PPI(), key.TruePPI = m.TruePPI();
  TVectorShape& v = key.Shape;
  v.Color = ColorToRGB(Color());
  v.Color2 = v.Color3 = ColorToRGB(FExtraColor);
  // The level is part of the key, so a running effect renders the face anew as it changes, while
  // repaints at rest reuse the cached one.
  v.Level = FaceLevel(*this);
  v.Level2 = v.Level;
  v.Right = static_cast<float>(FWidth), v.Bottom = static_cast<float>(FHeight);
  std::copy(std::begin(FCorners), std::end(FCorners), v.Corners);
  v.Style = FStyle;
  v.Options = (FOptions & tbBorder) ? 1 : 0;
  v.Metrics = &m;
  if (FWidth <= 0 || FHeight <= 0) return TRect{};
  if (!FFace || !(key == FFaceKey)) {
    if (!FFace || FFace->Width() != FWidth || FFace->Height() != FHeight)
      FFace = std::make_unique<TDIB>(FWidth, FHeight, 32, true);
    // The surface is reused at an unchanged size, so the previous face has to be wiped before the
    // new one is drawn over it.
    FillRectAlpha(*FFace, FFace->BoundsRect(), 0, 256);
    // PaintShape works on a copy because the inner edges are read back from it afterwards, while
    // the key has to keep the inputs.
    TVectorShape shape = v;
    PaintShape(shape, *FFace);
    // Rounding inwards keeps the content within the face: edges at 2.3 and 97.6 give 3 and 97.
    FFaceContent = TRect{Round(std::ceil(shape.Left)), Round(std::ceil(shape.Top)), Round(std::floor(shape.Right)),
                         Round(std::floor(shape.Bottom))};
    FFaceKey = key;
  }
  FFace->DrawAlphaTo(Surface, 0, 0, FFace->BoundsRect(), 256);
  return FFaceContent;
}

void TCustomQuickBtn::PaintContent(const TRect& Rect) {
  TDIB* s = SurfaceOf(*this);
  if (!s || Rect.IsEmpty()) return;
  const TDispMetrics& m = MetricsOf(*this);
  const TLifeToken life = LifeToken();
  const bool enabled = Enabled();
  TRect content = Rect;
  TQuickFont* font = QuickFont();
  const uint32_t ink = ColorToPixel(ColorToRGB(
      FStyle == FS_SoberOutlineSwitch && FDown ? Color()
                                               : ((FOptions & tbLightenCaption) && FHot ? AddToColor(font->Color(), 32)
                                                                                         : font->Color())));
  // The drop-down arrow takes the right end of the content.
  if (FOptions & tbDownArrow) {
    const bool vector = FStyle >= FS_VectorTransparent;
    const float size = vector ? std::min(font->LineHeight() + 1, static_cast<float>(m.Scaled(9)))
                              : static_cast<float>(content.Height() > m.Scaled(16) ? m.Scaled(8) : m.Scaled(6));
    double angle = 3 * std::numbers::pi / 2;
    if (vector && AnimationsOn() && FTextAlign != ttaBitmapRight) {
      const double turn = FEffectLevel * kArrowTurn;
      angle += (FPopupAlign == Popup_Right || FPopupAlign == Popup_Top) ? turn : -turn;
    }
    const float cx = content.Right - size, cy = (content.Top + content.Bottom) / 2.0f - 0.5f;
    // The flashes light the arrow up after the button went down.
    const int lift = Round(std::max(FFlash, FFlash2) * 96);
    const uint32_t arrow = lift ? ColorToPixel(AddToColor(ColorToRGB(font->Color()), lift)) : ink;
    DrawArrowHead(*s, cx, cy, size, 1, 0.2f, static_cast<float>(angle),
                  enabled ? arrow : (arrow & 0xFFFFFF) | 0x80000000u, 0);
    // Taken off before the layout below, so glyph and caption are aligned in what is left; an
    // arrow of size 8 costs 12 pixels.
    content.Right -= static_cast<int>(size * 1.5f);
  }
  TRect cell;
  TDIBmp* glyph = GlyphSource(cell);
  std::string text = (FOptions & tbNoText) ? std::string() : Caption();
  if (OnGetText) {
    OnGetText(this, FValue, text);
    if (!life.Alive()) return;
  }
  int tw = 0, th = 0;
  if (!text.empty()) font->MeasureTextInt(text, tw, th, 0);
  const int gw = glyph ? cell.Width() : 0, gh = glyph ? cell.Height() : 0;
  const int gap = glyph && !text.empty() ? m.Scaled(static_cast<float>(FSpacing)) : 0;
  const bool stacked = FTextAlign == ttaBitmapTop || FTextAlign == ttaBitmapBottom;
  // Glyph and caption are placed as one block. A 16 x 16 glyph, a gap of 4 and a 40 x 12 caption
  // make 60 x 16 side by side, or 40 x 32 stacked.
  const int bw = stacked ? std::max(gw, tw) : gw + gap + tw;
  const int bh = stacked ? gh + gap + th : std::max(gh, th);
  // Where the block of glyph and caption goes.
  int hx = 1, vy = 1;  // 0 start, 1 centre, 2 end
  switch (FTextAlign) {
    case ttaTopLeft: hx = 0, vy = 0; break;
    case ttaTop: vy = 0; break;
    case ttaTopRight: hx = 2, vy = 0; break;
    case ttaRight: hx = 2; break;
    case ttaBottomRight: hx = 2, vy = 2; break;
    case ttaBottom: vy = 2; break;
    case ttaBottomLeft: hx = 0, vy = 2; break;
    case ttaLeft: hx = 0; break;
    default: break;
  }
  const int margin = hx == 1 && vy == 1 ? 0 : m.Scaled(2);
  auto place = [&](int From, int To, int Size, int Where) {
    // Centring ignores the margin, and a block larger than the space sticks out on both sides
    // about equally.
    return Where == 0 ? From + margin : Where == 2 ? To - margin - Size : From + (To - From - Size) / 2;
  };
  const int bx = place(content.Left, content.Right, bw, hx), by = place(content.Top, content.Bottom, bh, vy);
  // The 60 x 16 block centred in 100 x 30 starts at (20, 7): glyph at (20, 7), caption at (40, 9).
  // With ttaBitmapRight the caption starts at 20 and the glyph at 64.
  int gx = bx, gy = by + (bh - gh) / 2, tx = bx + gw + gap, ty = by + (bh - th) / 2;
  if (FTextAlign == ttaBitmapRight) gx = bx + tw + gap, tx = bx;
  if (stacked) {
    gx = bx + (bw - gw) / 2, tx = bx + (bw - tw) / 2;
    gy = FTextAlign == ttaBitmapTop ? by : by + th + gap;
    ty = FTextAlign == ttaBitmapTop ? by + gh + gap : by;
  }
  if (glyph) {
    // Without a disabled picture of its own, a 32-bit glyph is dimmed to 102 of 256, about 40 %.
    // Other depths are drawn at full strength.
    if (!enabled && !(FOptions & tbHasDisabledGlyph) && glyph->BitCount() == 32)
      glyph->DrawAlphaTo(*s, gx, gy, cell, 102);
    else
      glyph->DrawTo(*s, gx, gy, cell);
  }
  if (text.empty()) return;
  TRect box{tx, ty, tx + tw, ty + th};
  bool handled = false;
  if (OnPaintCaption) {
    OnPaintCaption(this, *s, box, handled);
    // A handler that sets handled has drawn the caption itself. The life token comes first because
    // the button may be gone.
    if (!life.Alive() || handled) return;
  }
  DrawTextInRect(*s, *font, text, box, textflags::VertCentre, ink, enabled ? 256 : 112);
}
