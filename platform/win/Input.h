// Input of the window-system stand-in: the cursor, mouse capture, keyboard focus, window
// activation, the cursor shape, and input injected by a test or a host. Injected input is
// hit-tested when it is injected (WM_NCHITTEST, honouring HTTRANSPARENT, the transparent
// window style and capture) and posted to the queue of the window's thread as the real
// system would post it.
#pragma once

#include "platform/win/Windows.h"

namespace win {

// Standard cursor shapes.
constexpr HCURSOR IDC_ARROW = 32512;
constexpr HCURSOR IDC_IBEAM = 32513;
constexpr HCURSOR IDC_WAIT = 32514;
constexpr HCURSOR IDC_CROSS = 32515;
constexpr HCURSOR IDC_UPARROW = 32516;
constexpr HCURSOR IDC_SIZENWSE = 32642;
constexpr HCURSOR IDC_SIZENESW = 32643;
constexpr HCURSOR IDC_SIZEWE = 32644;
constexpr HCURSOR IDC_SIZENS = 32645;
constexpr HCURSOR IDC_SIZEALL = 32646;
constexpr HCURSOR IDC_NO = 32648;
constexpr HCURSOR IDC_HAND = 32649;
constexpr HCURSOR IDC_APPSTARTING = 32650;
constexpr HCURSOR IDC_HELP = 32651;

HCURSOR LoadCursor(HINSTANCE Instance, HCURSOR Id);
HCURSOR SetCursor(HCURSOR Cursor);
HCURSOR GetCursor();

bool GetCursorPos(TPoint& Point);
// Moves the cursor and delivers the mouse move the real system would.
bool SetCursorPos(int32_t X, int32_t Y);
// The deepest visible, enabled window under a screen point that does not answer
// HTTRANSPARENT; nullptr over the bare desktop.
HWND WindowFromPoint(TPoint Screen);
// The direct child of Parent under a client point (Parent itself when none).
HWND ChildWindowFromPoint(HWND Parent, TPoint Client);

HWND SetCapture(HWND Wnd);
bool ReleaseCapture();
HWND GetCapture();

HWND SetFocus(HWND Wnd);
HWND GetFocus();
HWND SetActiveWindow(HWND Wnd);
HWND GetActiveWindow();
bool SetForegroundWindow(HWND Wnd);
HWND GetForegroundWindow();

// Key state: the high bit (negative answer) while down.
int16_t GetKeyState(uint32_t VirtualKey);
int16_t GetAsyncKeyState(uint32_t VirtualKey);

struct TRACKMOUSEEVENT {
  uint32_t dwFlags = 0;
  HWND hwndTrack = nullptr;
};
constexpr uint32_t TME_LEAVE = 0x0002;
constexpr uint32_t TME_CANCEL = 0x80000000;
// WM_MOUSELEAVE is posted once when the cursor leaves the tracked window.
bool TrackMouseEvent(const TRACKMOUSEEVENT& Track);

enum class MouseButton { Left, Right, Middle };

// Injection. Positions are in screen coordinates.
void InjectMouseMove(TPoint Screen);
// A Double press is the second one of a double click (WM_xBUTTONDBLCLK for CS_DBLCLKS).
void InjectMouseButton(MouseButton Button, bool Down, TPoint Screen, bool Double = false);
// Press, release, then the double-click press (WM_xBUTTONDBLCLK for classes with CS_DBLCLKS,
// a plain press otherwise) and its release.
void InjectDoubleClick(MouseButton Button, TPoint Screen);
void InjectClick(MouseButton Button, TPoint Screen);
// Delta in WHEEL_DELTA steps; the wheel goes to the focus window as on the real system.
void InjectMouseWheel(int32_t Delta, TPoint Screen, bool Horizontal = false);
// Key press or release for the focus window (the active window when nothing has the focus);
// with Alt held it arrives as WM_SYSKEYDOWN / WM_SYSKEYUP.
void InjectKey(uint32_t VirtualKey, bool Down);
// Forgets all pressed buttons and keys, the capture, the focus and the cursor position.
void ResetInputState();

}  // namespace win
