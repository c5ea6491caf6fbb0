// Input on Windows is the system's: the cursor, capture, focus and activation of real
// windows, key states, mouse-leave tracking. Injected input, which the stand-in adds for
// hosts and tests, is real input here: it goes through the system's input queue as a
// device's would.
#include "platform/win/Input.h"

#include "platform/win/windows/SystemCursor.h"
#include "platform/win/windows/System.h"

namespace win {

namespace {

::HWND System(HWND Wnd) { return reinterpret_cast<::HWND>(Wnd); }
HWND Ours(::HWND Wnd) { return reinterpret_cast<HWND>(Wnd); }

void Send(INPUT Input) { SendInput(1, &Input, sizeof Input); }

INPUT Mouse(DWORD Flags, DWORD Data = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = Flags;
  input.mi.mouseData = Data;
  return input;
}

DWORD ButtonFlag(MouseButton Button, bool Down) {
  switch (Button) {
    case MouseButton::Left: return Down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    case MouseButton::Right: return Down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    case MouseButton::Middle: return Down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
  }
  return 0;
}

}  // namespace

HCURSOR LoadCursor(HINSTANCE, HCURSOR Id) {
  return reinterpret_cast<HCURSOR>(::LoadCursorW(nullptr, MAKEINTRESOURCEW(Id)));
}
// A resource number (1..65535) names one of the system's shared cursors, which are never freed.
::HCURSOR SystemCursor(HCURSOR Cursor) {
  if (Cursor > 0 && Cursor <= 0xFFFF) return ::LoadCursorW(nullptr, MAKEINTRESOURCEW(Cursor));
  return reinterpret_cast<::HCURSOR>(Cursor);
}

HCURSOR SetCursor(HCURSOR Cursor) { return reinterpret_cast<HCURSOR>(::SetCursor(SystemCursor(Cursor))); }
HCURSOR GetCursor() { return reinterpret_cast<HCURSOR>(::GetCursor()); }

bool GetCursorPos(TPoint& Point) { return ::GetCursorPos(reinterpret_cast<POINT*>(&Point)); }
bool SetCursorPos(int32_t X, int32_t Y) { return ::SetCursorPos(X, Y); }
HWND WindowFromPoint(TPoint Screen) { return Ours(::WindowFromPoint(POINT{Screen.X, Screen.Y})); }
HWND ChildWindowFromPoint(HWND Parent, TPoint Client) {
  return Ours(::ChildWindowFromPoint(System(Parent), POINT{Client.X, Client.Y}));
}

HWND SetCapture(HWND Wnd) { return Ours(::SetCapture(System(Wnd))); }
bool ReleaseCapture() { return ::ReleaseCapture(); }
HWND GetCapture() { return Ours(::GetCapture()); }

HWND SetFocus(HWND Wnd) { return Ours(::SetFocus(System(Wnd))); }
HWND GetFocus() { return Ours(::GetFocus()); }
HWND SetActiveWindow(HWND Wnd) { return Ours(::SetActiveWindow(System(Wnd))); }
HWND GetActiveWindow() { return Ours(::GetActiveWindow()); }
bool SetForegroundWindow(HWND Wnd) { return ::SetForegroundWindow(System(Wnd)); }
HWND GetForegroundWindow() { return Ours(::GetForegroundWindow()); }

int16_t GetKeyState(uint32_t VirtualKey) { return ::GetKeyState(static_cast<int>(VirtualKey)); }
int16_t GetAsyncKeyState(uint32_t VirtualKey) { return ::GetAsyncKeyState(static_cast<int>(VirtualKey)); }

bool TrackMouseEvent(const TRACKMOUSEEVENT& Track) {
  ::TRACKMOUSEEVENT track{sizeof(::TRACKMOUSEEVENT), Track.dwFlags, System(Track.hwndTrack), HOVER_DEFAULT};
  return ::TrackMouseEvent(&track);
}

// The pointer is put where it goes first, so that every injected event lands at exactly
// that pixel (an absolute move would be rounded to the system's 0..65535 scale).
void InjectMouseMove(TPoint Screen) {
  ::SetCursorPos(Screen.X, Screen.Y);
  Send(Mouse(MOUSEEVENTF_MOVE));
}

// The system tells a double click by time and distance; a second press soon after the
// first at the same place is one, so Double needs nothing more.
void InjectMouseButton(MouseButton Button, bool Down, TPoint Screen, bool) {
  ::SetCursorPos(Screen.X, Screen.Y);
  Send(Mouse(ButtonFlag(Button, Down)));
}

void InjectClick(MouseButton Button, TPoint Screen) {
  InjectMouseButton(Button, true, Screen);
  InjectMouseButton(Button, false, Screen);
}

void InjectDoubleClick(MouseButton Button, TPoint Screen) {
  InjectClick(Button, Screen);
  InjectClick(Button, Screen);
}

void InjectMouseWheel(int32_t Delta, TPoint Screen, bool Horizontal) {
  ::SetCursorPos(Screen.X, Screen.Y);
  Send(Mouse(Horizontal ? MOUSEEVENTF_HWHEEL : MOUSEEVENTF_WHEEL, static_cast<DWORD>(Delta)));
}

void InjectKey(uint32_t VirtualKey, bool Down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = static_cast<WORD>(VirtualKey);
  input.ki.dwFlags = Down ? 0 : KEYEVENTF_KEYUP;
  Send(input);
}

// Lets go of every button and modifier the system still holds down, the capture and the
// focus; the cursor stays where it is, as the desktop has only one.
void ResetInputState() {
  for (MouseButton button : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
    const int key = button == MouseButton::Left ? VK_LBUTTON : button == MouseButton::Right ? VK_RBUTTON : VK_MBUTTON;
    if (::GetAsyncKeyState(key) & 0x8000) Send(Mouse(ButtonFlag(button, false)));
  }
  for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU})
    if (::GetAsyncKeyState(key) & 0x8000) InjectKey(static_cast<uint32_t>(key), false);
  ::ReleaseCapture();
  ::SetFocus(nullptr);
}

}  // namespace win
