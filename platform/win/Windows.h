// Windows of the window-system stand-in: window classes, the window tree, window state,
// the per-thread message queue, invalidation and the paint cycle over the backing image
// of each top-level window (the virtual screen that tests read back).
//
// Every call taking a window handle first checks that the handle names a live window; a
// bad handle does nothing, sets ERROR_INVALID_WINDOW_HANDLE and answers 0 / false.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/DeviceContext.h"
#include "platform/win/Messages.h"
#include "platform/win/Regions.h"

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
// in screen coordinates. Sends WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE, whose lParam points
// to a CREATESTRUCT holding lpParam. Answers nullptr when the class is unknown or WM_NCCREATE/WM_CREATE fails.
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
// The topmost child of Parent; with nullptr the topmost top-level window of the desktop.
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
// Waits until a message (or something that may make one, like an invalidation) arrives.
bool WaitMessage();
uint32_t GetTickCount();
// True when posted or sent messages wait for the calling thread.
bool HasQueuedMessages();

// Hooks of the calling thread, the last installed called first. A mouse hook sees every
// mouse message (client and non-client) as it is taken from the queue and may swallow it
// by answering non-zero; a get-message hook sees (and may change) every message taken; a
// call-window-procedure hook sees every message sent before the window does.
struct HookRecord;
using HHOOK = HookRecord*;
using HOOKPROC = LRESULT (*)(int Code, WPARAM wParam, LPARAM lParam);
constexpr int WH_GETMESSAGE = 3;
constexpr int WH_CALLWNDPROC = 4;
constexpr int WH_MOUSE = 7;
constexpr int HC_ACTION = 0;
struct MOUSEHOOKSTRUCT {
  TPoint pt;
  HWND hwnd = nullptr;
  LRESULT wHitTestCode = 0;
  uintptr_t dwExtraInfo = 0;
};
struct CWPSTRUCT {
  LPARAM lParam = 0;
  WPARAM wParam = 0;
  UINT message = 0;
  HWND hwnd = nullptr;
};
// ThreadId is not used: a hook always belongs to the thread that installs it.
HHOOK SetWindowsHookEx(int IdHook, HOOKPROC Proc, HINSTANCE Instance, uint32_t ThreadId);
bool UnhookWindowsHookEx(HHOOK Hook);
// Calls the next hook of the same kind after Hook; 0 when there is none.
LRESULT CallNextHookEx(HHOOK Hook, int Code, WPARAM wParam, LPARAM lParam);

// Invalidation (client coordinates; nullptr = whole client area).
bool InvalidateRect(HWND Wnd, const TRect* Rect, bool Erase);
bool ValidateRect(HWND Wnd, const TRect* Rect);
bool RedrawWindow(HWND Wnd, const TRect* Rect, HRGN Region, uint32_t Flags);
bool UpdateWindow(HWND Wnd);
// The bounding box of the pending update region; answers whether it is non-empty.
bool GetUpdateRect(HWND Wnd, TRect* Rect, bool Erase);
bool LockWindowUpdate(HWND Wnd);

bool InvalidateRgn(HWND Wnd, HRGN Region, bool Erase);
bool ValidateRgn(HWND Wnd, HRGN Region);
// Copies the pending update region (client coordinates) into Region; answers its kind.
int GetUpdateRgn(HWND Wnd, HRGN Region, bool Erase);

// The paint cycle. BeginPaint sends WM_NCPAINT when the frame is pending and WM_ERASEBKGND
// when erasing was asked for, validates the update region and answers a context over the
// top-level window's backing image, with the client origin and clipped to the update region
// and to what of the window shows (children removed with WS_CLIPCHILDREN). The context
// points into the backing image: end the paint before the top-level window is resized.
struct PAINTSTRUCT {
  HDC hdc = nullptr;
  bool fErase = false;
  TRect rcPaint;
};
HDC BeginPaint(HWND Wnd, PAINTSTRUCT& Paint);
bool EndPaint(HWND Wnd, const PAINTSTRUCT& Paint);

constexpr uint32_t DCX_WINDOW = 0x0001;
constexpr uint32_t DCX_CACHE = 0x0002;
constexpr uint32_t DCX_CLIPCHILDREN = 0x0008;
constexpr uint32_t DCX_CLIPSIBLINGS = 0x0010;
constexpr uint32_t DCX_PARENTCLIP = 0x0020;
constexpr uint32_t DCX_EXCLUDERGN = 0x0040;
constexpr uint32_t DCX_INTERSECTRGN = 0x0080;
// A context for drawing outside the paint cycle: the client area (DCX_WINDOW: the whole
// window, origin at its top-left), clipped to what shows; Clip (window coordinates for
// DCX_WINDOW, client ones otherwise) is intersected or excluded. Free it with ReleaseDC.
HDC GetDCEx(HWND Wnd, HRGN Clip, uint32_t Flags);
HDC GetDC(HWND Wnd);
HDC GetWindowDC(HWND Wnd);
int ReleaseDC(HWND Wnd, HDC DC);

// Moves the pixels of Scroll (whole client area when null) by (DX, DY), limited to Clip;
// what is uncovered is answered in Update / UpdateRect and, with SW_INVALIDATE, invalidated.
// Answers the kind of the uncovered region.
int ScrollWindowEx(HWND Wnd, int32_t DX, int32_t DY, const TRect* Scroll, const TRect* Clip, HRGN Update,
                   TRect* UpdateRect, uint32_t Flags);

// The top-level window's backing image: whole window, 32-bit pixels, row by row.
struct BackingImage {
  uint32_t* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
};
// Fails for child and message-only windows.
bool GetBackingImage(HWND TopLevel, BackingImage& Image);
// The opacity (0..255) at which the desktop shows a top-level WS_EX_LAYERED window over what
// lies below it; Flags must hold LWA_ALPHA (the colour key is not supported).
bool SetLayeredWindowAttributes(HWND Wnd, uint32_t Key, uint8_t Alpha, uint32_t Flags);
// What SetLayeredWindowAttributes gave the window (Flags LWA_ALPHA); false before that.
// Any of the three may be null.
bool GetLayeredWindowAttributes(HWND Wnd, uint32_t* Key, uint8_t* Alpha, uint32_t* Flags);
// The pixel the desktop shows at a screen position: the topmost visible top-level window's
// backing image there (a layered window's blended at its opacity over the windows below
// it; one without an opacity yet shows nothing), or 0 where no window is.
uint32_t GetScreenPixel(TPoint Screen);

}  // namespace win
