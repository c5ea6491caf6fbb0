// Windows of the window-system stand-in: window classes, the window tree, window state,
// the per-thread message queue, invalidation and the paint cycle over the backing image
// of each top-level window (the virtual screen that tests read back).
//
// Every call taking a window handle first checks that the handle names a live window; a
// bad handle does nothing, sets ERROR_INVALID_WINDOW_HANDLE and answers 0 / false.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/Messages.h"

namespace win {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
// Identifies the module a window class belongs to (any address inside that module).
using HINSTANCE = const void*;
using HCURSOR = intptr_t;

struct WNDCLASS {
  uint32_t style = 0;
  WNDPROC lpfnWndProc = nullptr;
  HINSTANCE hInstance = nullptr;
  HCURSOR hCursor = 0;
  std::string lpszClassName;
};

uint32_t GetLastError();
void SetLastError(uint32_t Code);

// Classes are looked up by module and name; a class cannot be unregistered while windows
// of it exist.
bool RegisterClass(const WNDCLASS& Class);
bool UnregisterClass(const std::string& ClassName, HINSTANCE Instance);
bool GetClassInfo(HINSTANCE Instance, const std::string& ClassName, WNDCLASS& Class);
std::string GetClassName(HWND Wnd);

// Creates a window; Parent HWND_MESSAGE makes a message-only window (never shown, never hit,
// never painted). With WS_CHILD, X and Y are in the parent's client coordinates, otherwise
// in screen coordinates. Sends WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE; lpParam reaches
// WM_CREATE's lParam. Answers nullptr when the class is unknown or WM_NCCREATE/WM_CREATE fails.
HWND CreateWindowEx(uint32_t ExStyle, const std::string& ClassName, const std::string& Title,
                    uint32_t Style, int32_t X, int32_t Y, int32_t Width, int32_t Height, HWND Parent,
                    HINSTANCE Instance, void* lpParam = nullptr);
bool DestroyWindow(HWND Wnd);
bool IsWindow(HWND Wnd);

LRESULT DefWindowProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC Proc, HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);

intptr_t GetWindowLongPtr(HWND Wnd, int Index);
// Answers the previous value. GWL_STYLE changes take effect at once; the frame is
// re-evaluated only by SetWindowPos with SWP_FRAMECHANGED, as on the real system.
intptr_t SetWindowLongPtr(HWND Wnd, int Index, intptr_t Value);

// Tree. Children are kept in z-order, topmost first.
HWND GetParent(HWND Wnd);
HWND SetParent(HWND Wnd, HWND NewParent);
HWND GetAncestor(HWND Wnd, int Kind);
HWND GetWindow(HWND Wnd, int Relation);
bool IsChild(HWND Parent, HWND Wnd);
// Topmost-first list of the top-level windows of the desktop (message-only windows excluded).
HWND GetTopWindow(HWND Parent);

bool SetWindowText(HWND Wnd, const std::string& Text);
std::string GetWindowText(HWND Wnd);

// Geometry. Window rectangles are in screen coordinates; the client rectangle starts at 0.
bool GetWindowRect(HWND Wnd, TRect& Rect);
bool GetClientRect(HWND Wnd, TRect& Rect);
bool ClientToScreen(HWND Wnd, TPoint& Point);
bool ScreenToClient(HWND Wnd, TPoint& Point);
// Maps Count points from From's client coordinates to To's (nullptr = screen).
int MapWindowPoints(HWND From, HWND To, TPoint* Points, int Count);
bool SetWindowPos(HWND Wnd, HWND InsertAfter, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                  uint32_t Flags);
bool MoveWindow(HWND Wnd, int32_t X, int32_t Y, int32_t Width, int32_t Height, bool Repaint);

bool ShowWindow(HWND Wnd, int Command);
bool IsWindowVisible(HWND Wnd);
bool IsIconic(HWND Wnd);
bool IsZoomed(HWND Wnd);
bool EnableWindow(HWND Wnd, bool Enable);
bool IsWindowEnabled(HWND Wnd);

struct WINDOWPLACEMENT {
  uint32_t flags = 0;
  uint32_t showCmd = SW_SHOWNORMAL;
  TPoint ptMinPosition, ptMaxPosition;
  TRect rcNormalPosition;
};
bool GetWindowPlacement(HWND Wnd, WINDOWPLACEMENT& Placement);
bool SetWindowPlacement(HWND Wnd, const WINDOWPLACEMENT& Placement);

// Messages. Posting is thread-safe and goes to the queue of the thread that created the
// window; sending to a window of another thread waits until that thread has handled it.
bool PostMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int ExitCode);
// Takes the next message of the calling thread: sent messages from other threads are handled
// first, then posted ones, then WM_PAINT for a visible window with a pending update region.
// When nothing is queued the thread's idle handlers run once, then the call waits. WM_QUIT
// is taken whatever the filter is. Answers false for WM_QUIT.
bool GetMessage(MSG& Msg, HWND Filter, UINT First, UINT Last);
bool PeekMessage(MSG& Msg, HWND Filter, UINT First, UINT Last, uint32_t RemoveFlags);
bool TranslateMessage(const MSG& Msg);
LRESULT DispatchMessage(const MSG& Msg);
// Wakes a thread blocked in GetMessage when something other than a message arrives.
bool WaitMessage();
uint32_t GetTickCount();
// True when the calling thread has posted input or timer messages waiting.
bool HasQueuedMessages();

// Invalidation (client coordinates; nullptr = whole client area).
bool InvalidateRect(HWND Wnd, const TRect* Rect, bool Erase);
bool ValidateRect(HWND Wnd, const TRect* Rect);
bool RedrawWindow(HWND Wnd, const TRect* Rect, HRGN Region, uint32_t Flags);
bool UpdateWindow(HWND Wnd);
// The bounding box of the pending update region; answers whether it is non-empty.
bool GetUpdateRect(HWND Wnd, TRect* Rect, bool Erase);
bool LockWindowUpdate(HWND Wnd);

// The top-level window's backing image: whole window, 32-bit pixels, row by row.
struct BackingImage {
  uint32_t* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
};
// Fails for child and message-only windows.
bool GetBackingImage(HWND TopLevel, BackingImage& Image);
// The pixel the desktop shows at a screen position: the topmost visible top-level window's
// backing image there, or 0 where no window is.
uint32_t GetScreenPixel(TPoint Screen);

}  // namespace win
