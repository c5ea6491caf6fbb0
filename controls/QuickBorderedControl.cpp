// Bordered control and pointer lock. The lock is one module-wide state: Start.X at NoLock
// means unlocked; while locked the cursor stays hidden and Previous is where the pointer was
// read last (after a wrap, where it was put).
#include "controls/QuickBorderedControl.h"

#include "platform/win/CursorState.h"
#include "platform/win/Input.h"
#include "platform/win/Registry.h"
#include "platform/win/ScreenMetrics.h"

namespace {

// Draws a control's border in its window's non-client area, and runs a relative drag with the
// cursor hidden. For the border, WM_NCCALCSIZE reserves the width and WM_NCPAINT fills that ring;
// neither does so when the control is composited into a paint root. A drag runs from
// BeginPointerLock through repeated PointerLockStep calls to EndPointerLock, all on one
// TLockState, and a second begin while locked is refused. The high-visibility flag comes from the
// registry at the first query.
constexpr int32_t NoLock = 2147483647;
constexpr int kWrapMargin = 32;

TRect Inset(const TRect& R, int D) { return TRect{R.Left + D, R.Top + D, R.Right - D, R.Bottom - D}; }

}  // namespace

TQuickBorderedControl::TQuickBorderedControl(TComponent* AOwner) : TExtraQuickCustomControl(AOwner) {
  SetBevelDepth(FBevelDepth);
}

// Worked out afresh at each call, since the answer depends on the current parent; without a parent
// it is false.
bool TQuickBorderedControl::CompositedIntoRoot() {
  if (!FParent) return false;
  TPoint offset;
  return GetQuickFlags(FindPaintRoot(FParent, offset)) & qfComposited;
}

int TQuickBorderedControl::BorderWidth() { return CompositedIntoRoot() ? 0 : QuickBorderWidth(FBorderStyle); }

void TQuickBorderedControl::SetBorderStyle(TQuickBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  // The frame width is the window's: a new window asks for it again.
  if (!CompositedIntoRoot()) RecreateWnd();
}

// Has no early return for an equal value: the shades also depend on the parent's colour, so the
// constructor and CM_PARENTCOLORCHANGED pass the current depth again just to rebuild them.
void TQuickBorderedControl::SetBevelDepth(int32_t Value) {
  FBevelDepth = Value;
  const TColor back = FParent ? ColorToRGB(FParent->Color()) : static_cast<TColor>(0xFF000000);
  MakeShades(FShades, back, static_cast<float>(Value));
  Invalidate();
}

void TQuickBorderedControl::PaintBorder() {
  if (FBorderStyle == bsNone || CompositedIntoRoot() || !HandleAllocated()) return;
  win::HDC dc = win::GetWindowDC(FHandle);
  if (!dc) return;
  const int w = QuickBorderWidth(FBorderStyle);
  // Cuts out the interior so that only the ring can be painted: with w = 2 in a 100 x 50 window,
  // 2,2 to 98,48 is excluded.
  win::ExcludeClipRect(dc, w, w, FWidth - w, FHeight - w);
  TRect box;
  if (win::GetClipBox(dc, &box) != win::NULLREGION) {
    // The canvas only borrows the window's context; its own handle must be back before ReleaseDC,
    // or it would keep a released one.
    win::HDC bound = FCanvas->Handle();
    FCanvas->SetHandle(dc);
    PaintQuickBorder(FBorderStyle, *FCanvas, TRect{0, 0, FWidth, FHeight}, FShades);
    FCanvas->SetHandle(bound);
  }
  win::ReleaseDC(FHandle, dc);
}

void TQuickBorderedControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case win::WM_NCCALCSIZE:
      if (CompositedIntoRoot()) break;
      {
        // A reference into the message's own data, so assigning to it is what shrinks the client
        // area.
        TRect& r = win::NCCalcSizeRect(Message.WParam, Message.LParam);
        r = Inset(r, QuickBorderWidth(FBorderStyle));
      }
      Message.Result = 0;
      return;
    case win::WM_NCHITTEST: {
      TRect r;
      win::GetWindowRect(FHandle, r);
      // The whole window rectangle, border included, answers as client, so the mouse over the
      // border sends client messages.
      Message.Result = r.Contains(win::PointFromLParam(Message.LParam)) ? win::HTCLIENT : win::HTNOWHERE;
      return;
    }
    case win::WM_NCPAINT:
      PaintBorder();
      Message.Result = 0;
      return;
    case CM_PARENTCOLORCHANGED:
      TExtraQuickCustomControl::WndProc(Message);
      SetBevelDepth(FBevelDepth);
      return;
    default:
      break;
  }
  TExtraQuickCustomControl::WndProc(Message);
}

// ---- Pointer lock ---------------------------------------------------------------------------

namespace {

struct TLockState {
  TPoint Start{NoLock, 0};
  TPoint Previous;
  TShiftState Shift = 0;
  int Speed = 1;
  TRect Bounds;
  TPoint Step;
  TPointerLockHook LockHook;
  TGetCursorPosHook GetHook;
  TSetCursorPosHook SetHook;

  TLockState() {
    TRect clip;
    win::GetClipCursor(clip);
    Bounds = Inset(clip, kWrapMargin);
  }
  TLockState(const TLockState&) = delete;
  TLockState& operator=(const TLockState&) = delete;
  // The module's end ends a lock still held.
  ~TLockState() { End(); }

  bool Locked() const { return Start.X != NoLock; }
  bool FromTouchOrPen() const { return Shift & (ssTouch | ssPen); }
  bool ReadCursor(TPoint& P) const { return GetHook ? GetHook(P) : win::GetCursorPos(P); }
  bool MoveCursor(TPoint P) const { return SetHook ? SetHook(P) : win::SetCursorPos(P.X, P.Y); }

  bool End() {
    if (!Locked()) return false;
    const TPoint start = Start;
    // Unlocked before the cursor moves, so a hook that calls back in finds no lock and cannot end
    // it twice. The ShowCursor below balances the one in BeginPointerLock, as Windows keeps a
    // display count.
    Start.X = NoLock;
    try {
      if (!FromTouchOrPen()) MoveCursor(start);
    } catch (...) {
      // The cursor stays where it is; it is shown all the same.
    }
    win::ShowCursor(true);
    return true;
  }
};

TLockState& Lock() {
  static TLockState state;
  return state;
}

win::HWND TopLevelWindowOf(TControl* Control) {
  TControl* top = Control;
  while (top->Parent()) top = top->Parent();
  auto* w = dynamic_cast<TWinControl*>(top);
  if (!w) return nullptr;
  return w->ParentWindow() ? w->ParentWindow() : w->Handle();
}

}  // namespace

void SetPointerLockHooks(TPointerLockHook LockHook, TGetCursorPosHook Get, TSetCursorPosHook Set) {
  TLockState& s = Lock();
  s.LockHook = std::move(LockHook);
  s.GetHook = std::move(Get);
  s.SetHook = std::move(Set);
}

bool PointerLocked() { return Lock().Locked(); }

TRect PointerLockBounds() { return Lock().Bounds; }

bool BeginPointerLock(TControl* Control, TPoint Screen, TShiftState Shift) {
  TLockState& s = Lock();
  if (PointerLocked() || !Control) return false;
  try {
    if (s.LockHook) {
      // The hook may free the control or begin a lock itself; either way this begin gives up
      // before touching the state.
      const TLifeToken life = Control->LifeToken();
      s.LockHook(TopLevelWindowOf(Control), Screen);
      if (!life.Alive() || PointerLocked()) return false;
    }
    TRect clip;
    win::GetClipCursor(clip);
    const int monitor = win::MonitorFromPoint(Screen, false);
    TRect bounds = monitor < 0 ? clip : win::GetMonitorInfo(monitor).Bounds;
    if (monitor >= 0 && win::CursorClipped()) bounds = IntersectRect(bounds, clip);
    win::ShowCursor(false);
    s.Start = s.Previous = Screen;
    s.Shift = Shift;
    s.Speed = (Shift & (ssTouch | ssPen)) ? 3 : 1;
    s.Bounds = Inset(bounds, kWrapMargin);
    s.Step = TPoint{};
    return true;
  } catch (...) {
    s.Start.X = NoLock;
    return false;
  }
}

TPoint PointerLockStep() {
  TLockState& s = Lock();
  s.Step = TPoint{};
  if (!PointerLocked()) return s.Step;
  try {
    TPoint current;
    if (!s.ReadCursor(current)) return s.Step;
    // Previous minus current, so moving right or down gives negative steps: from X 500 to 510 is
    // -10, or -30 for touch or pen.
    s.Step = TPoint{(s.Previous.X - current.X) * s.Speed, (s.Previous.Y - current.Y) * s.Speed};
    s.Previous = current;
    if (s.FromTouchOrPen()) return s.Step;
    const TRect& b = s.Bounds;
    // Leaving one edge re-enters at the opposite one, keeping the overshoot: with bounds 32 to
    // 1888, X 1890 becomes 34. Previous takes the new place, so the jump is not counted as
    // movement in the next step.
    if (current.X < b.Left) s.Previous.X = b.Right + current.X - b.Left;
    if (current.X > b.Right) s.Previous.X = current.X + b.Left - b.Right;
    if (current.Y < b.Top) s.Previous.Y = b.Bottom + current.Y - b.Top;
    if (current.Y > b.Bottom) s.Previous.Y = current.Y + b.Top - b.Bottom;
    // If the cursor could not be moved, measuring goes on from where it really is; otherwise the
    // next step would contain the whole wrap.
    if (s.Previous != current && !s.MoveCursor(s.Previous)) s.Previous = current;
  } catch (...) {
    s.Step = TPoint{};
  }
  return s.Step;
}

bool EndPointerLock() { return Lock().End(); }

// ---- High visibility ----------------------------------------------------------------------

namespace {

bool gHighVisibility = false;

}  // namespace

void ReadHighVisibilitySetting() {
  if (auto v = win::RegReadInteger(win::TRegRoot::CurrentUser, "Software\\Corvina\\Shared\\General", "High Visibility"))
    gHighVisibility = *v != 0;
}

bool HighVisibilityDefault() {
  // The static's initialiser reads the registry once; later calls return the flag, which a direct
  // ReadHighVisibilitySetting call can still refresh.
  static const bool read = (ReadHighVisibilitySetting(), true);
  (void)read;
  return gHighVisibility;
}
