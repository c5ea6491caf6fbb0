// Desktop-wide input state and the injection of mouse and keyboard input. Hit testing runs
// at injection time on the injecting thread, which is the user-interface thread in every
// host and test of this system.
#include "platform/win/Input.h"

#include <algorithm>
#include <array>

#include "platform/win/Touch.h"
#include "platform/win/WindowRecord.h"

namespace win {

using namespace detail;

namespace {

// One instance serves the whole desktop. Handles stored here can outlive their windows, so they
// are tested with IsLive before a message goes out, and ForgetWindowInput clears those that point
// into a window's tree.
struct InputState {
  // Outside the usual desktop, so that a first press at (0, 0) still differs from the cursor and
  // produces a mouse move first.
  TPoint Cursor{-1, -1};
  HWND Capture = nullptr;
  HWND Focus = nullptr;
  HWND Active = nullptr;
  // The window waiting for WM_MOUSELEAVE; cleared when the message is posted, so one request
  // yields one message.
  HWND Tracked = nullptr;
  HCURSOR Shape = IDC_ARROW;
  // Indexed by virtual-key code, mouse buttons included; a code from outside must be checked
  // against 256 first.
  std::array<bool, 256> Down{};
};

InputState gInput;

// The frame being dragged: the window, what is dragged, where the drag began.
struct SizeMove {
  HWND Wnd = nullptr;
  LRESULT Hit = HTNOWHERE;
  TPoint Start;
  TRect StartRect;  // parent client coordinates (screen for top-level windows)
};
SizeMove gDrag;

// One step of the drag: the rectangle the cursor asks for, offered to the window, then applied.
void DragTo(TPoint screen) {
  HWND w = gDrag.Wnd;
  // Measured from where the drag began, not from the previous step, so a step held back by the
  // size limits loses nothing: with a start at x 100 and the cursor at 130, dx is 30 whatever came
  // between.
  int dx = screen.X - gDrag.Start.X, dy = screen.Y - gDrag.Start.Y;
  TRect r = gDrag.StartRect;
  LRESULT h = gDrag.Hit;
  if (h == HTCAPTION) {
    r.Offset(dx, dy);
    SendMessage(w, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
  } else {
    // A corner code appears in one horizontal and one vertical test, so it moves two edges.
    if (h == HTLEFT || h == HTTOPLEFT || h == HTBOTTOMLEFT) r.Left += dx;
    if (h == HTRIGHT || h == HTTOPRIGHT || h == HTBOTTOMRIGHT) r.Right += dx;
    if (h == HTTOP || h == HTTOPLEFT || h == HTTOPRIGHT) r.Top += dy;
    if (h == HTBOTTOM || h == HTBOTTOMLEFT || h == HTBOTTOMRIGHT) r.Bottom += dy;
    MINMAXINFO mm;
    // Limits for a window that leaves the message unanswered: practically none.
    mm.ptMinTrackSize = TPoint{0, 0};
    mm.ptMaxTrackSize = TPoint{1 << 30, 1 << 30};
    SendMessage(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    // std::clamp needs its lower bound not above the upper one, so a maximum below the minimum is
    // raised to it and the minimum wins.
    int width = std::clamp(r.Width(), mm.ptMinTrackSize.X, std::max(mm.ptMinTrackSize.X, mm.ptMaxTrackSize.X));
    int height = std::clamp(r.Height(), mm.ptMinTrackSize.Y, std::max(mm.ptMinTrackSize.Y, mm.ptMaxTrackSize.Y));
    // The dragged edge takes up the correction while the opposite one stays put. With a start of
    // 100 to 300 and the left edge dragged to 250, a minimum width of 80 puts Left at 300 - 80 =
    // 220.
    if (r.Left != gDrag.StartRect.Left) r.Left = r.Right - width; else r.Right = r.Left + width;
    if (r.Top != gDrag.StartRect.Top) r.Top = r.Bottom - height; else r.Bottom = r.Top + height;
    // The edge numbers of WM_SIZING follow the hit-test codes.
    SendMessage(w, WM_SIZING, static_cast<WPARAM>(h - HTLEFT + 1), reinterpret_cast<LPARAM>(&r));
  }
  // The handlers got a pointer to r, so what they wrote there is what is applied; they may also
  // have destroyed the window.
  if (IsLive(w))
    SetWindowPos(w, nullptr, r.Left, r.Top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void EndDrag() {
  HWND w = gDrag.Wnd;
  // Cleared before the messages go out, so a handler that injects input or starts a new drag does
  // not meet the old one.
  gDrag = SizeMove{};
  if (w && IsLive(w)) {
    if (gInput.Capture == w) ReleaseCapture();
    SendMessage(w, WM_EXITSIZEMOVE, 0, 0);
  }
}

// True for root itself as well as its descendants; a handle that Lookup does not find is in no
// tree.
bool InTree(HWND w, const WindowRecord* root) {
  for (const WindowRecord* a = Lookup(w); a; a = a->Parent)
    if (a == root) return true;
  return false;
}

// A null W means that nothing was hit. W set with HTERROR is a disabled top-level window: it keeps
// the point but gets no mouse message.
struct Hit {
  HWND W = nullptr;
  LRESULT Code = HTNOWHERE;
};

TRect ScreenRect(WindowRecord* w) {
  TRect r;
  GetWindowRect(w->Handle, r);
  return r;
}

// Depth first: children are asked before the window itself, and the first one with a hit wins. The
// caller has already checked that the point lies in w's rectangle. Children count only inside the
// client area, so a part sticking out of it is not hit.
Hit HitWithin(WindowRecord* w, TPoint screen) {
  TRect wr = ScreenRect(w);
  TRect cr = w->Client;
  // Client is relative to the window's corner: a window at (100, 50) with its client area at (8,
  // 30) has it at (108, 80) on the screen.
  cr.Offset(wr.Left, wr.Top);
  if (cr.Contains(screen)) {
    // Handles are copied because WM_NCHITTEST runs window code that may destroy or reorder
    // children during the walk; each is looked up again before use.
    std::vector<HWND> kids;
    for (WindowRecord* c : w->Children) kids.push_back(c->Handle);
    for (HWND k : kids) {
      WindowRecord* c = Lookup(k);
      if (!c || !(c->Style & WS_VISIBLE) || c->State == ShowState::Minimized) continue;
      if (!ScreenRect(c).Contains(screen)) continue;
      Hit h = HitWithin(c, screen);
      if (h.W) return h;
    }
  }
  HWND self = w->Handle;
  // A disabled child yields the point to what lies below it, at the latest its parent. A disabled
  // top-level window holds on to it, so that no window behind receives the click.
  if (w->Style & WS_DISABLED) return w->Parent ? Hit{} : Hit{self, HTERROR};
  // A transparent window lets the mouse through to what lies below; its children still count.
  if (w->ExStyle & WS_EX_TRANSPARENT) return {};
  LRESULT code = SendMessage(self, WM_NCHITTEST, 0, MakeLParam(screen.X, screen.Y));
  if (!IsLive(self) || code == HTTRANSPARENT) return {};
  return Hit{self, code};
}

// Takes the first hit in the order of TopLevelWindows. An empty answer from one window, such as a
// transparent one, lets the search go on to the next.
Hit HitTest(TPoint screen) {
  std::vector<HWND> tops;
  for (WindowRecord* t : TopLevelWindows()) tops.push_back(t->Handle);
  for (HWND top : tops) {
    WindowRecord* t = Lookup(top);
    if (!t || !IsVisibleChain(t) || !t->Rect.Contains(screen)) continue;
    Hit h = HitWithin(t, screen);
    if (h.W) return h;
  }
  return {};
}

// Reads the state at the time of posting, so Down must be updated first: a left press then carries
// MK_LBUTTON and its release does not.
WPARAM MouseKeys() {
  WPARAM k = 0;
  if (gInput.Down[VK_LBUTTON]) k |= MK_LBUTTON;
  if (gInput.Down[VK_RBUTTON]) k |= MK_RBUTTON;
  if (gInput.Down[VK_MBUTTON]) k |= MK_MBUTTON;
  if (gInput.Down[VK_SHIFT]) k |= MK_SHIFT;
  if (gInput.Down[VK_CONTROL]) k |= MK_CONTROL;
  return k;
}

// Where a mouse message goes: the capture window (always client messages) or the window hit.
Hit MouseTarget(TPoint screen) {
  // No WM_NCHITTEST is sent while a live window holds the capture; a dead holder is passed over.
  if (gInput.Capture && IsLive(gInput.Capture)) return Hit{gInput.Capture, HTCLIENT};
  return HitTest(screen);
}

// Client messages carry client coordinates and the key flags, non-client ones screen coordinates
// and the hit code. With the client origin at (108, 80), screen point (150, 100) is posted as (42,
// 20). HTERROR and HTNOWHERE post nothing.
void PostMouse(const Hit& h, UINT clientMsg, UINT ncMsg, TPoint screen, WPARAM extra = 0) {
  if (h.Code == HTCLIENT) {
    TPoint p = screen;
    ScreenToClient(h.W, p);
    PostMessage(h.W, clientMsg, MouseKeys() | extra, MakeLParam(p.X, p.Y));
  } else if (h.Code != HTERROR && h.Code != HTNOWHERE) {
    PostMessage(h.W, ncMsg, static_cast<WPARAM>(h.Code), MakeLParam(screen.X, screen.Y));
  }
}

// Sent, not posted: the handler runs at once and may destroy the window, so callers test IsLive
// afterwards.
void SendSetCursor(const Hit& h, UINT mouseMsg) {
  if (gInput.Capture || !h.W) return;
  SendMessage(h.W, WM_SETCURSOR, reinterpret_cast<WPARAM>(h.W), MakeLParam(static_cast<int32_t>(h.Code), mouseMsg));
}

// Moving from the client area onto the same window's frame counts as leaving too.
void LeaveTracked(HWND now, LRESULT code) {
  if (gInput.Tracked && (gInput.Tracked != now || code != HTCLIENT)) {
    if (IsLive(gInput.Tracked)) PostMessage(gInput.Tracked, WM_MOUSELEAVE, 0, 0);
    gInput.Tracked = nullptr;
  }
}

struct ButtonMessages {
  uint32_t Key;
  UINT Down, Up, Dbl, NCDown, NCUp, NCDbl;
};

ButtonMessages MessagesOf(MouseButton b) {
  switch (b) {
    case MouseButton::Right:
      return {VK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_NCRBUTTONDOWN, WM_NCRBUTTONUP,
              WM_NCRBUTTONDBLCLK};
    case MouseButton::Middle:
      return {VK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_NCMBUTTONDOWN, WM_NCMBUTTONUP,
              WM_NCMBUTTONDBLCLK};
    default:
      return {VK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP,
              WM_NCLBUTTONDBLCLK};
  }
}

// The order matters: the move comes first, then the button state, the cursor shape, activation and
// at last the posted press. Window code runs at several of these steps, hence the repeated IsLive
// tests.
void Press(MouseButton Button, TPoint Screen, bool Double) {
  detail::ForgetPromotedMouse();
  if (Screen != gInput.Cursor) InjectMouseMove(Screen);
  ButtonMessages m = MessagesOf(Button);
  // Recorded even when no window takes the press, so GetKeyState and the flags of later moves
  // agree with the button.
  gInput.Down[m.Key] = true;
  Hit h = MouseTarget(Screen);
  if (!h.W) return;
  SendSetCursor(h, m.Down);
  if (!IsLive(h.W)) return;
  // A press under capture, or on a disabled window, activates nothing.
  if (!gInput.Capture && h.Code != HTERROR) {
    WindowRecord* topRecord = TopLevelOf(Lookup(h.W));
    HWND top = topRecord->Handle;
    if (top != gInput.Active && !topRecord->MessageOnly) {
      LRESULT r = SendMessage(h.W, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                              MakeLParam(static_cast<int32_t>(h.Code), m.Down));
      if ((r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) && IsLive(top)) SetActiveWindow(top);
      // The two "eat" answers swallow the press; after any other answer it is still posted,
      // whether or not the window was activated.
      if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
      if (!IsLive(h.W)) return;
    }
  }
  // The class style decides for client presses only; a non-client double press is posted as a
  // double click regardless.
  bool dbl = Double && (Lookup(h.W)->Class->Class.style & CS_DBLCLKS);
  PostMouse(h, dbl ? m.Dbl : m.Down, Double ? m.NCDbl : m.NCDown, Screen);
}

}  // namespace

namespace detail {

void BeginSizeMove(WindowRecord* W, LRESULT Hit, TPoint Start) {
  // Presses are posted, so the button may be up again by the time the window handles one; a drag
  // begun then would have missed the release that ends it.
  if (gDrag.Wnd || !gInput.Down[VK_LBUTTON]) return;
  gDrag.Wnd = W->Handle;
  gDrag.Hit = Hit;
  gDrag.Start = Start;
  gDrag.StartRect = W->Rect;
  SetCapture(W->Handle);
  SendMessage(W->Handle, WM_ENTERSIZEMOVE, 0, 0);
}

// Each handle is cleared before its window is told, so a handler that asks for the capture or
// focus no longer finds itself. A drag is dropped without WM_EXITSIZEMOVE, unlike in EndDrag.
void ForgetWindowInput(WindowRecord* W) {
  if (gDrag.Wnd && InTree(gDrag.Wnd, W)) gDrag = SizeMove{};
  if (gInput.Capture && InTree(gInput.Capture, W)) {
    HWND was = gInput.Capture;
    gInput.Capture = nullptr;
    SendMessage(was, WM_CAPTURECHANGED, 0, 0);
  }
  if (gInput.Focus && InTree(gInput.Focus, W)) {
    HWND was = gInput.Focus;
    gInput.Focus = nullptr;
    SendMessage(was, WM_KILLFOCUS, 0, 0);
  }
  // Active holds top-level windows only, so comparing with W itself is enough.
  if (gInput.Active == W->Handle) gInput.Active = nullptr;
  if (gInput.Tracked && InTree(gInput.Tracked, W)) gInput.Tracked = nullptr;
}

}  // namespace detail

// A cursor handle is the shape's number itself, so there is nothing to load or release.
HCURSOR LoadCursor(HINSTANCE, HCURSOR Id) { return Id; }

HCURSOR SetCursor(HCURSOR Cursor) {
  HCURSOR old = gInput.Shape;
  gInput.Shape = Cursor;
  return old;
}

HCURSOR GetCursor() { return gInput.Shape; }

bool GetCursorPos(TPoint& Point) {
  Point = gInput.Cursor;
  return true;
}

bool SetCursorPos(int32_t X, int32_t Y) {
  // Takes the whole path of a move, so during a size or move drag it also drags the window.
  InjectMouseMove(TPoint{X, Y});
  return true;
}

// Ignores the capture, but does send WM_NCHITTEST to the windows it tries.
HWND WindowFromPoint(TPoint Screen) { return HitTest(Screen).W; }

HWND ChildWindowFromPoint(HWND Parent, TPoint Client) {
  WindowRecord* p = Check(Parent);
  if (!p) return nullptr;
  // Outside the client area the answer is null, not Parent. Below, only rectangles count: hidden
  // and disabled children are found too, and no message is sent.
  if (!Bounds(0, 0, p->Client.Width(), p->Client.Height()).Contains(Client)) return nullptr;
  for (WindowRecord* c : p->Children)
    if (c->Rect.Contains(Client)) return c->Handle;
  return Parent;
}

HWND SetCapture(HWND Wnd) {
  WindowRecord* w = Check(Wnd);
  if (!w) return nullptr;
  HWND old = gInput.Capture;
  // Stored before the old holder is told, so GetCapture in its handler names the new one.
  // Capturing the same window again sends nothing.
  gInput.Capture = Wnd;
  if (old && old != Wnd && IsLive(old)) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(Wnd));
  return old;
}

bool ReleaseCapture() {
  HWND old = gInput.Capture;
  gInput.Capture = nullptr;
  if (old && IsLive(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return true;
}

HWND GetCapture() { return gInput.Capture; }

HWND SetFocus(HWND Wnd) {
  HWND old = gInput.Focus;
  if (Wnd) {
    WindowRecord* w = Check(Wnd);
    if (!w) return nullptr;
    // One disabled or minimized ancestor is enough to refuse the focus.
    for (WindowRecord* a = w; a; a = a->Parent)
      if ((a->Style & WS_DISABLED) || a->State == ShowState::Minimized) return nullptr;
    if (Wnd == old) return old;
    WindowRecord* top = TopLevelOf(w);
    if (top->Handle != gInput.Active && !top->MessageOnly) {
      // Activation runs window code that may move the focus or destroy Wnd, so both are examined
      // again afterwards.
      SetActiveWindow(top->Handle);
      if (!IsLive(Wnd)) return nullptr;
      old = gInput.Focus;
      if (old == Wnd) return old;
    }
  }
  gInput.Focus = Wnd;
  if (old && IsLive(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(Wnd), 0);
  // Skipped when the WM_KILLFOCUS handler has already moved the focus elsewhere.
  if (Wnd && IsLive(Wnd) && gInput.Focus == Wnd) SendMessage(Wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return gInput.Focus; }

HWND SetActiveWindow(HWND Wnd) {
  HWND old = gInput.Active;
  HWND top = nullptr;
  if (Wnd) {
    WindowRecord* w = Check(Wnd);
    if (!w) return nullptr;
    // A child stands for its top-level window. Null is accepted and leaves no window active.
    top = TopLevelOf(w)->Handle;
    if (top == old) return old;
  }
  gInput.Active = top;
  if (old && IsLive(old)) {
    SendMessage(old, WM_NCACTIVATE, 0, 0);
    SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
  }
  // The old window's handlers may have activated another one; then this activation is no longer
  // announced.
  if (top && IsLive(top) && gInput.Active == top) {
    SendMessage(top, WM_NCACTIVATE, 1, 0);
    SendMessage(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  return old;
}

HWND GetActiveWindow() { return gInput.Active; }

bool SetForegroundWindow(HWND Wnd) {
  if (!Check(Wnd)) return false;
  SetActiveWindow(Wnd);
  return true;
}

HWND GetForegroundWindow() { return gInput.Active; }

int16_t GetKeyState(uint32_t VirtualKey) {
  // As a signed 16-bit number 0x8000 is -32768, hence the negative answer. The low toggle bit is
  // never set.
  return VirtualKey < 256 && gInput.Down[VirtualKey] ? static_cast<int16_t>(0x8000) : 0;
}

int16_t GetAsyncKeyState(uint32_t VirtualKey) { return GetKeyState(VirtualKey); }

bool TrackMouseEvent(const TRACKMOUSEEVENT& Track) {
  if (Track.dwFlags & TME_CANCEL) {
    if (gInput.Tracked == Track.hwndTrack) gInput.Tracked = nullptr;
    return true;
  }
  if (!Check(Track.hwndTrack)) return false;
  if (Track.dwFlags & TME_LEAVE) {
    // If the cursor is already elsewhere, the leave message is posted at once and nothing is
    // tracked. Otherwise the request replaces any earlier one, as a single window is tracked at a
    // time.
    Hit h = HitTest(gInput.Cursor);
    if (h.W != Track.hwndTrack || h.Code != HTCLIENT) {
      PostMessage(Track.hwndTrack, WM_MOUSELEAVE, 0, 0);
      return true;
    }
    gInput.Tracked = Track.hwndTrack;
  }
  return true;
}

void InjectMouseMove(TPoint Screen) {
  detail::ForgetPromotedMouse();
  // Stored before any handler runs, so GetCursorPos called from one gives the new position.
  gInput.Cursor = Screen;
  // During a drag the move only resizes or moves the window; no mouse message is posted.
  if (gDrag.Wnd) {
    if (IsLive(gDrag.Wnd)) DragTo(Screen);
    return;
  }
  Hit h = MouseTarget(Screen);
  LeaveTracked(h.W, h.Code);
  if (!h.W) return;
  SendSetCursor(h, WM_MOUSEMOVE);
  if (IsLive(h.W)) PostMouse(h, WM_MOUSEMOVE, WM_NCMOUSEMOVE, Screen);
}

void InjectMouseButton(MouseButton Button, bool Down, TPoint Screen, bool Double) {
  if (Down) {
    Press(Button, Screen, Double);
    return;
  }
  detail::ForgetPromotedMouse();
  if (Screen != gInput.Cursor) InjectMouseMove(Screen);
  ButtonMessages m = MessagesOf(Button);
  gInput.Down[m.Key] = false;
  // The release that ends a drag is not posted as a button message; other buttons go on to the
  // target as usual.
  if (gDrag.Wnd && Button == MouseButton::Left) {
    EndDrag();
    return;
  }
  Hit h = MouseTarget(Screen);
  if (h.W) PostMouse(h, m.Up, m.NCUp, Screen);
}

void InjectClick(MouseButton Button, TPoint Screen) {
  InjectMouseButton(Button, true, Screen);
  InjectMouseButton(Button, false, Screen);
}

void InjectDoubleClick(MouseButton Button, TPoint Screen) {
  InjectClick(Button, Screen);
  Press(Button, Screen, true);
  InjectMouseButton(Button, false, Screen);
}

void InjectMouseWheel(int32_t Delta, TPoint Screen, bool Horizontal) {
  if (Screen != gInput.Cursor) InjectMouseMove(Screen);
  // The position moves the cursor but does not choose the target. The message carries it in screen
  // coordinates.
  HWND target = gInput.Focus ? gInput.Focus : gInput.Active;
  if (!target || !IsLive(target)) return;
  PostMessage(target, Horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
              MakeWParam(static_cast<int32_t>(MouseKeys()), Delta), MakeLParam(Screen.X, Screen.Y));
}

void InjectKey(uint32_t VirtualKey, bool Down) {
  if (VirtualKey >= 256) return;
  // Must be read before the new state is stored, or every press would look like a repeat.
  bool repeat = gInput.Down[VirtualKey] && Down;
  gInput.Down[VirtualKey] = Down;
  HWND target = gInput.Focus ? gInput.Focus : gInput.Active;
  if (!target || !IsLive(target)) return;
  // When Alt itself is released its state is already up, so the test of VirtualKey is what makes
  // that a WM_SYSKEYUP.
  bool sys = gInput.Down[VK_MENU] || (VirtualKey == VK_MENU) || !gInput.Focus;
  UINT msg = Down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Bit 0 is a repeat count of one, bit 30 says the key was down before, bit 31 marks a release. A
  // first press gives 1, a repeat 0x40000001, a release 0xC0000001; Alt adds bit 29.
  LPARAM l = 1 | (repeat ? (1 << 30) : 0) | (Down ? 0 : static_cast<LPARAM>(0xC0000000u));
  if (gInput.Down[VK_MENU]) l |= 1 << 29;
  PostMessage(target, msg, VirtualKey, l);
}

void ResetInputState() {
  ResetTouchState();
  // Plain assignments: a window that held the capture or focus is not told by them.
  gInput = InputState{};
  gDrag = SizeMove{};
}

}  // namespace win
