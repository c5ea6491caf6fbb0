// The window system's calls on Windows: the system's own windows, classes, messages and
// message loop, invalidation and paint cycle. Our handles are its handles and our records
// have its layouts; text is UTF-8 here and wide for the system. What the stand-in adds for
// hosts and tests differs: the backing image is a copy of the window's pixels,
// and the idle handlers run when the thread's queue has run empty, as the stand-in runs them.
#include "platform/win/Windows.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/HostEdge.h"
#include "platform/win/IdleHandlers.h"
#include "platform/win/windows/SystemCursor.h"
#include "platform/win/windows/SystemRegion.h"
#include "platform/win/windows/WideText.h"
#include "platform/win/windows/System.h"

#undef CreateWindowEx
#undef DefWindowProc
#undef CallWindowProc
#undef GetWindowLongPtr
#undef SetWindowLongPtr
#undef SetWindowText
#undef GetWindowText
#undef GetClassName
#undef GetClassInfo
#undef RegisterClass
#undef UnregisterClass
#undef PostMessage
#undef SendMessage
#undef GetMessage
#undef PeekMessage
#undef DispatchMessage
#undef SetWindowsHookEx

namespace win {

// Pointers to our records are cast straight to the system's types below, so a differing size or
// field offset would make the system read or write the wrong bytes. These checks turn that into a
// build error.
static_assert(sizeof(MSG) == sizeof(::MSG) && offsetof(MSG, pt) == offsetof(::MSG, pt), "messages are the system's");
static_assert(sizeof(WINDOWPOS) == sizeof(::WINDOWPOS) && sizeof(MINMAXINFO) == sizeof(::MINMAXINFO));
static_assert(sizeof(NCCALCSIZE_PARAMS) == sizeof(::NCCALCSIZE_PARAMS));
static_assert(sizeof(CWPSTRUCT) == sizeof(::CWPSTRUCT));
static_assert(sizeof(CREATESTRUCT) == sizeof(::CREATESTRUCTW) && offsetof(CREATESTRUCT, dwExStyle) ==
                                                                     offsetof(::CREATESTRUCTW, dwExStyle));
static_assert(offsetof(MOUSEHOOKSTRUCT, hwnd) == offsetof(::MOUSEHOOKSTRUCT, hwnd));

namespace {

::HWND System(HWND Wnd) { return reinterpret_cast<::HWND>(Wnd); }
// The handle conversions change the type and nothing else: null stays null, and special values
// such as HWND_TOP pass through unchanged.
HWND Ours(::HWND Wnd) { return reinterpret_cast<HWND>(Wnd); }
::HDC System(HDC DC) { return reinterpret_cast<::HDC>(DC); }
HDC Ours(::HDC DC) { return reinterpret_cast<HDC>(DC); }
// The system writes rectangles through this cast in place, so TRect has to keep RECT's four 32-bit
// fields in the order left, top, right, bottom.
RECT* System(TRect* R) { return reinterpret_cast<RECT*>(R); }
const RECT* System(const TRect* R) { return reinterpret_cast<const RECT*>(R); }
::MSG* System(MSG* M) { return reinterpret_cast<::MSG*>(M); }
const ::MSG* System(const MSG* M) { return reinterpret_cast<const ::MSG*>(M); }

// The module holding an address, which is how our classes name their module.
::HMODULE ModuleOf(HINSTANCE Instance) {
  ::HMODULE module = nullptr;
  // The lookup leaves the module's reference count alone, so nobody has to free the result. A null
  // instance, or an address in no module, falls back to the program's own module.
  if (!Instance || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                       static_cast<LPCWSTR>(Instance), &module))
    module = GetModuleHandleW(nullptr);
  return module;
}

// Length gives room, Read gives the truth: the buffer holds one unit more for the terminator, then
// shrinks to what was really read. For "abc" it starts at 4 units and ends at 3. The reported
// length may exceed the real one, so the second step matters.
std::string WindowString(int (*Length)(::HWND), ::HWND Wnd, int (*Read)(::HWND, LPWSTR, int)) {
  std::wstring text(static_cast<size_t>(Length(Wnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(Read(Wnd, text.data(), static_cast<int>(text.size()))));
  return Utf8FromWide(text);
}

}  // namespace

uint32_t GetLastError() { return ::GetLastError(); }
void SetLastError(uint32_t Code) { ::SetLastError(Code); }

// ---- Classes ----------------------------------------------------------------------------

bool RegisterClass(const WNDCLASS& Class) {
  // The class record points into this string, so it has to live until the registration call has
  // returned.
  const std::wstring name = WideFromUtf8(Class.lpszClassName);
  // Fields not set below stay zero: no icon, no menu, no extra bytes and no background brush, so
  // erasing is left to the window procedure.
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.style = Class.style;
  // The system calls this procedure directly, so WNDPROC has to match its signature and calling
  // convention.
  c.lpfnWndProc = reinterpret_cast<::WNDPROC>(Class.lpfnWndProc);
  c.hInstance = ModuleOf(Class.hInstance);
  c.hCursor = SystemCursor(Class.hCursor);
  c.lpszClassName = name.c_str();
  // False also when the module has already registered a class of this name.
  return RegisterClassExW(&c) != 0;
}

// Fails while a window of the class still exists. The instance goes through the same module lookup
// as in RegisterClass, so the same value finds the same class.
bool UnregisterClass(const std::string& ClassName, HINSTANCE Instance) {
  return UnregisterClassW(WideFromUtf8(ClassName).c_str(), ModuleOf(Instance));
}

bool GetClassInfo(HINSTANCE Instance, const std::string& ClassName, WNDCLASS& Class) {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  // On failure the caller's record is left as it was.
  if (!GetClassInfoExW(ModuleOf(Instance), WideFromUtf8(ClassName).c_str(), &c)) return false;
  Class.style = c.style;
  Class.lpfnWndProc = reinterpret_cast<WNDPROC>(c.lpfnWndProc);
  // Instance and name are the caller's own values, not what the system stored. The cursor is the
  // system's handle, even where the class was registered with a resource number.
  Class.hInstance = Instance;
  Class.hCursor = reinterpret_cast<HCURSOR>(c.hCursor);
  Class.lpszClassName = ClassName;
  return true;
}

std::string GetClassName(HWND Wnd) {
  // A class name has at most 256 characters; one more holds the terminator.
  wchar_t name[257];
  const int length = GetClassNameW(System(Wnd), name, 257);
  return Utf8FromWide(name, static_cast<size_t>(length > 0 ? length : 0));
}

// ---- Windows ----------------------------------------------------------------------------

HWND CreateWindowEx(uint32_t ExStyle, const std::string& ClassName, const std::string& Title, uint32_t Style,
                    int32_t X, int32_t Y, int32_t Width, int32_t Height, HWND Parent, HINSTANCE Instance,
                    void* lpParam) {
  // The window procedure already receives its creation messages, with lpParam inside the
  // CREATESTRUCT, before this returns, so it must not rely on the caller having stored the handle.
  // The converted strings are temporaries that last until the whole call is done.
  return Ours(CreateWindowExW(ExStyle, WideFromUtf8(ClassName).c_str(), WideFromUtf8(Title).c_str(), Style, X, Y,
                              Width, Height, System(Parent), nullptr, ModuleOf(Instance), lpParam));
}
// The system accepts this only from the thread that created the window.
bool DestroyWindow(HWND Wnd) { return ::DestroyWindow(System(Wnd)); }
bool IsWindow(HWND Wnd) { return Wnd && ::IsWindow(System(Wnd)); }

// Message parameters are not converted: text behind lParam, as in WM_SETTEXT, is UTF-16 here,
// unlike the strings of the calls around it.
LRESULT DefWindowProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(System(Wnd), Msg, wParam, lParam);
}
// A procedure read with GetWindowLongPtr may be a special handle instead of an address, so a
// replaced procedure has to be called through here and not directly.
LRESULT CallWindowProc(WNDPROC Proc, HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(reinterpret_cast<::WNDPROC>(Proc), System(Wnd), Msg, wParam, lParam);
}

intptr_t GetWindowLongPtr(HWND Wnd, int Index) { return GetWindowLongPtrW(System(Wnd), Index); }
// Returns the previous value. Zero can mean failure or a previous zero; to tell them apart, clear
// the last error before the call and read it afterwards.
intptr_t SetWindowLongPtr(HWND Wnd, int Index, intptr_t Value) { return SetWindowLongPtrW(System(Wnd), Index, Value); }

// For a popup window this can be the owner. GetAncestor with GA_PARENT disregards owners, which is
// why GetBackingImage uses that one.
HWND GetParent(HWND Wnd) { return Ours(::GetParent(System(Wnd))); }
HWND SetParent(HWND Wnd, HWND NewParent) { return Ours(::SetParent(System(Wnd), System(NewParent))); }
HWND GetAncestor(HWND Wnd, int Kind) { return Ours(::GetAncestor(System(Wnd), static_cast<UINT>(Kind))); }
HWND GetWindow(HWND Wnd, int Relation) { return Ours(::GetWindow(System(Wnd), static_cast<UINT>(Relation))); }
bool IsChild(HWND Parent, HWND Wnd) { return ::IsChild(System(Parent), System(Wnd)); }
HWND GetTopWindow(HWND Parent) { return Ours(::GetTopWindow(System(Parent))); }

bool SetWindowText(HWND Wnd, const std::string& Text) { return SetWindowTextW(System(Wnd), WideFromUtf8(Text).c_str()); }
std::string GetWindowText(HWND Wnd) {
  // The lambdas capture nothing, so they convert to plain function pointers and hide the system's
  // own calling convention.
  return WindowString([](::HWND w) { return GetWindowTextLengthW(w); }, System(Wnd),
                      [](::HWND w, LPWSTR t, int n) { return GetWindowTextW(w, t, n); });
}

bool GetWindowRect(HWND Wnd, TRect& Rect) { return ::GetWindowRect(System(Wnd), System(&Rect)); }
bool GetClientRect(HWND Wnd, TRect& Rect) { return ::GetClientRect(System(Wnd), System(&Rect)); }
bool ClientToScreen(HWND Wnd, TPoint& Point) { return ::ClientToScreen(System(Wnd), reinterpret_cast<POINT*>(&Point)); }
bool ScreenToClient(HWND Wnd, TPoint& Point) { return ::ScreenToClient(System(Wnd), reinterpret_cast<POINT*>(&Point)); }
// A null window stands for the screen. The result packs the shift, horizontal in the low word and
// vertical in the high word, so zero may simply mean that nothing moved. Two points are taken as a
// rectangle when a mirrored window is involved.
int MapWindowPoints(HWND From, HWND To, TPoint* Points, int Count) {
  return ::MapWindowPoints(System(From), System(To), reinterpret_cast<POINT*>(Points), static_cast<UINT>(Count));
}
bool SetWindowPos(HWND Wnd, HWND InsertAfter, int32_t X, int32_t Y, int32_t Width, int32_t Height, uint32_t Flags) {
  return ::SetWindowPos(System(Wnd), System(InsertAfter), X, Y, Width, Height, Flags);
}
bool MoveWindow(HWND Wnd, int32_t X, int32_t Y, int32_t Width, int32_t Height, bool Repaint) {
  return ::MoveWindow(System(Wnd), X, Y, Width, Height, Repaint);
}

// Tells whether the window was visible before, not whether the call succeeded.
bool ShowWindow(HWND Wnd, int Command) { return ::ShowWindow(System(Wnd), Command); }
bool IsWindowVisible(HWND Wnd) { return ::IsWindowVisible(System(Wnd)); }
bool IsIconic(HWND Wnd) { return ::IsIconic(System(Wnd)); }
bool IsZoomed(HWND Wnd) { return ::IsZoomed(System(Wnd)); }
// Tells whether the window was disabled before, not whether the call succeeded.
bool EnableWindow(HWND Wnd, bool Enable) { return ::EnableWindow(System(Wnd), Enable); }
bool IsWindowEnabled(HWND Wnd) { return ::IsWindowEnabled(System(Wnd)); }

bool GetWindowPlacement(HWND Wnd, WINDOWPLACEMENT& Placement) {
  ::WINDOWPLACEMENT p{};
  // The system checks this length before it fills the record.
  p.length = sizeof p;
  if (!::GetWindowPlacement(System(Wnd), &p)) return false;
  Placement.flags = p.flags;
  Placement.showCmd = p.showCmd;
  // These fields are copied one by one, so our record need not share the system's layout. On
  // failure it stays untouched.
  Placement.ptMinPosition = {p.ptMinPosition.x, p.ptMinPosition.y};
  Placement.ptMaxPosition = {p.ptMaxPosition.x, p.ptMaxPosition.y};
  Placement.rcNormalPosition = {p.rcNormalPosition.left, p.rcNormalPosition.top, p.rcNormalPosition.right,
                                p.rcNormalPosition.bottom};
  return true;
}
bool SetWindowPlacement(HWND Wnd, const WINDOWPLACEMENT& Placement) {
  const TRect& r = Placement.rcNormalPosition;
  // The initializers follow the order of the system's fields, starting with the length that
  // SetWindowPlacement requires.
  const ::WINDOWPLACEMENT p{sizeof(::WINDOWPLACEMENT), Placement.flags, Placement.showCmd,
                            {Placement.ptMinPosition.X, Placement.ptMinPosition.Y},
                            {Placement.ptMaxPosition.X, Placement.ptMaxPosition.Y},
                            {r.Left, r.Top, r.Right, r.Bottom}};
  return ::SetWindowPlacement(System(Wnd), &p);
}

// ---- Messages -----------------------------------------------------------------------------

bool PostMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Returns before the message is handled, so anything its parameters point to has to outlive this
  // call.
  return PostMessageW(System(Wnd), Msg, wParam, lParam);
}
// On the window's own thread this is a direct call of its procedure; for a window of another
// thread it blocks until that thread has answered.
LRESULT SendMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(System(Wnd), Msg, wParam, lParam);
}
void PostQuitMessage(int ExitCode) { ::PostQuitMessage(ExitCode); }

bool GetMessage(MSG& Msg, HWND Filter, UINT First, UINT Last) {
  // The idle moment: nothing waits, so the idle handlers run once before the thread sleeps.
  if (!PeekMessageW(System(&Msg), System(Filter), First, Last, PM_NOREMOVE)) RunIdleHandlers();
  // The system answers 0 for WM_QUIT and -1 for an error; both become false, so a loop on this
  // call ends in either case. Messages the idle handlers have just posted are picked up here
  // without sleeping.
  return GetMessageW(System(&Msg), System(Filter), First, Last) > 0;
}
// ---- Idle moments of a host's loop ---------------------------------------------------------
// A hook sees every message the thread's loop takes out; each one arms a thread timer of the
// shortest period, and the system makes a timer message only when nothing else waits, so its
// tick is the moment the queue has run empty. The tick runs the handlers once and does not
// arm again: a queue that stays empty is idle once, as in the stand-in's loop.
namespace {

// State of the one watch. Hook and tick use it without a lock, so starting and stopping belong on
// the same thread; KillTimer without a window also finds just the calling thread's timers.
struct TIdleWatch {
  int Starts = 0;
  DWORD Thread = 0;
  ::HHOOK Hook = nullptr;
  UINT_PTR Timer = 0;
};
TIdleWatch gIdleWatch;

void CALLBACK IdleTick(::HWND, UINT, UINT_PTR Id, DWORD) {
  ::KillTimer(nullptr, Id);
  // Cleared before the handlers run, so that a message they take out of the queue can arm a new
  // tick. The comparison keeps a late tick from clearing a newer timer.
  if (gIdleWatch.Timer == Id) gIdleWatch.Timer = 0;
  DropOnThrow([] { RunIdleHandlers(); });
}

void ArmIdleTick() {
  // One pending tick serves a whole burst: of three messages taken out in a row, the first sets
  // the timer and the other two find it set. Without a window the system picks the id; if it
  // fails, the id is 0 and the next message tries again.
  if (gIdleWatch.Timer == 0) gIdleWatch.Timer = ::SetTimer(nullptr, 0, USER_TIMER_MINIMUM, IdleTick);
}

LRESULT CALLBACK IdleHook(int Code, WPARAM Removal, LPARAM Message) {
  // A message merely peeked at stays in the queue, so it is not counted until it is removed.
  if (Code == HC_ACTION && Removal == PM_REMOVE) {
    const auto* m = reinterpret_cast<const ::MSG*>(Message);
    // The tick's own message is no sign of work.
    if (!(m->message == WM_TIMER && m->hwnd == nullptr && m->wParam == gIdleWatch.Timer)) ArmIdleTick();
  }
  // Other hooks on the thread get the message in any case. The system ignores the first argument,
  // so null will do.
  return ::CallNextHookEx(nullptr, Code, Removal, Message);
}

}  // namespace

void StartIdleWatch() {
  // Starts nest: the first call sees 0 and installs the hook, a second sees 1 and just adds to the
  // count.
  if (gIdleWatch.Starts++ > 0) return;
  gIdleWatch.Thread = GetCurrentThreadId();
  // A null module is allowed because the hook is for a thread of this process and its procedure is
  // in this process.
  gIdleWatch.Hook = SetWindowsHookExW(WH_GETMESSAGE, IdleHook, nullptr, gIdleWatch.Thread);
  // The first idle moment comes without waiting for a message.
  ArmIdleTick();
}

void StopIdleWatch() {
  // After two starts, the first stop brings the count to 1 and returns; the second reaches 0 and
  // takes everything down. A stop without a start does nothing.
  if (gIdleWatch.Starts == 0 || --gIdleWatch.Starts > 0) return;
  // Neither may outlive the module that holds their procedures.
  if (gIdleWatch.Hook) ::UnhookWindowsHookEx(gIdleWatch.Hook);
  if (gIdleWatch.Timer) ::KillTimer(nullptr, gIdleWatch.Timer);
  // Back to the initial state, so the watch can be started again later, even on another thread.
  gIdleWatch = TIdleWatch{};
}

// Unlike GetMessage, this runs no idle handlers of its own.
bool PeekMessage(MSG& Msg, HWND Filter, UINT First, UINT Last, uint32_t RemoveFlags) {
  return PeekMessageW(System(&Msg), System(Filter), First, Last, RemoveFlags);
}
bool TranslateMessage(const MSG& Msg) { return ::TranslateMessage(System(&Msg)); }
LRESULT DispatchMessage(const MSG& Msg) { return DispatchMessageW(System(&Msg)); }
bool WaitMessage() { return ::WaitMessage(); }
uint32_t GetTickCount() { return ::GetTickCount(); }
// The high word holds the kinds of message in the queue now. The low word holds just those new
// since the last check, so using it would miss messages that were peeked at and left.
bool HasQueuedMessages() { return (GetQueueStatus(QS_ALLINPUT) >> 16) != 0; }

// The module and thread arguments are ignored: the hook is set for the calling thread.
HHOOK SetWindowsHookEx(int IdHook, HOOKPROC Proc, HINSTANCE, uint32_t) {
  return reinterpret_cast<HHOOK>(SetWindowsHookExW(IdHook, reinterpret_cast<::HOOKPROC>(Proc), nullptr, GetCurrentThreadId()));
}
bool UnhookWindowsHookEx(HHOOK Hook) { return ::UnhookWindowsHookEx(reinterpret_cast<::HHOOK>(Hook)); }
LRESULT CallNextHookEx(HHOOK Hook, int Code, WPARAM wParam, LPARAM lParam) {
  return ::CallNextHookEx(reinterpret_cast<::HHOOK>(Hook), Code, wParam, lParam);
}

// ---- Invalidation and painting -------------------------------------------------------------

bool InvalidateRect(HWND Wnd, const TRect* Rect, bool Erase) { return ::InvalidateRect(System(Wnd), System(Rect), Erase); }
// A null rectangle means the whole client area.
bool ValidateRect(HWND Wnd, const TRect* Rect) { return ::ValidateRect(System(Wnd), System(Rect)); }
bool RedrawWindow(HWND Wnd, const TRect* Rect, HRGN Region, uint32_t Flags) {
  // A region takes precedence over the rectangle. With both null, the whole client area is meant.
  return ::RedrawWindow(System(Wnd), System(Rect), SystemRegion(Region), Flags);
}
bool UpdateWindow(HWND Wnd) { return ::UpdateWindow(System(Wnd)); }
bool GetUpdateRect(HWND Wnd, TRect* Rect, bool Erase) { return ::GetUpdateRect(System(Wnd), System(Rect), Erase); }
bool LockWindowUpdate(HWND Wnd) { return ::LockWindowUpdate(System(Wnd)); }
bool InvalidateRgn(HWND Wnd, HRGN Region, bool Erase) { return ::InvalidateRgn(System(Wnd), SystemRegion(Region), Erase); }
bool ValidateRgn(HWND Wnd, HRGN Region) { return ::ValidateRgn(System(Wnd), SystemRegion(Region)); }
// The caller's region receives the result, so a null one is an error before the system is asked.
int GetUpdateRgn(HWND Wnd, HRGN Region, bool Erase) {
  return Region ? ::GetUpdateRgn(System(Wnd), SystemRegion(Region), Erase) : RGN_ERROR;
}

// Takes over the update region, so a window procedure handling WM_PAINT has to call this and later
// EndPaint, or the system keeps sending the message. The returned context is null on failure.
HDC BeginPaint(HWND Wnd, PAINTSTRUCT& Paint) {
  ::PAINTSTRUCT p{};
  ::HDC dc = ::BeginPaint(System(Wnd), &p);
  Paint.hdc = Ours(dc);
  Paint.fErase = p.fErase;
  Paint.rcPaint = {p.rcPaint.left, p.rcPaint.top, p.rcPaint.right, p.rcPaint.bottom};
  return Paint.hdc;
}
bool EndPaint(HWND Wnd, const PAINTSTRUCT& Paint) {
  // The system reads only the context back from its record.
  ::PAINTSTRUCT p{};
  p.hdc = System(Paint.hdc);
  p.fErase = Paint.fErase;
  p.rcPaint = {Paint.rcPaint.Left, Paint.rcPaint.Top, Paint.rcPaint.Right, Paint.rcPaint.Bottom};
  return ::EndPaint(System(Wnd), &p);
}

HDC GetDCEx(HWND Wnd, HRGN Clip, uint32_t Flags) {
  // The system owns a clip region handed to it here, so it gets a copy of ours.
  ::HRGN clip = nullptr;
  if (Clip) {
    // CombineRgn needs an existing region as its target, hence the empty one first.
    clip = ::CreateRectRgn(0, 0, 0, 0);
    ::CombineRgn(clip, SystemRegion(Clip), nullptr, RGN_COPY);
  }
  ::HDC dc = ::GetDCEx(System(Wnd), clip, Flags);
  // Once a context comes back, the copy belongs to the system and must not be deleted here.
  // Without one it is still ours.
  if (!dc && clip) ::DeleteObject(clip);
  return Ours(dc);
}
HDC GetDC(HWND Wnd) { return Ours(::GetDC(System(Wnd))); }
HDC GetWindowDC(HWND Wnd) { return Ours(::GetWindowDC(System(Wnd))); }
// Wants the window the context was obtained for. Contexts from BeginPaint go back through EndPaint
// instead.
int ReleaseDC(HWND Wnd, HDC DC) { return ::ReleaseDC(System(Wnd), System(DC)); }

int ScrollWindowEx(HWND Wnd, int32_t DX, int32_t DY, const TRect* Scroll, const TRect* Clip, HRGN Update,
                   TRect* UpdateRect, uint32_t Flags) {
  // Update and UpdateRect are optional and receive the area the scroll uncovered. The result is
  // the kind of that region, or ERROR.
  return ::ScrollWindowEx(System(Wnd), DX, DY, System(Scroll), System(Clip), SystemRegion(Update), System(UpdateRect),
                          Flags);
}

bool SetLayeredWindowAttributes(HWND Wnd, uint32_t Key, uint8_t Alpha, uint32_t Flags) {
  return ::SetLayeredWindowAttributes(System(Wnd), Key, Alpha, Flags) != FALSE;
}

bool GetLayeredWindowAttributes(HWND Wnd, uint32_t* Key, uint8_t* Alpha, uint32_t* Flags) {
  // The system writes into locals of its own types; the caller's pointers may be null one by one,
  // and none is written on failure.
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  if (!::GetLayeredWindowAttributes(System(Wnd), &key, &alpha, &flags)) return false;
  if (Key) *Key = key;
  if (Alpha) *Alpha = alpha;
  if (Flags) *Flags = flags;
  return true;
}

// The system keeps no image of ours, so the window's pixels are copied out of its own
// context: that reads the surface the window paints into (children included), not the
// screen, so another window over it or a desktop not yet updated changes nothing. The copy
// lives until the next call for the same window; copies of windows that are gone are dropped.
bool GetBackingImage(HWND TopLevel, BackingImage& Image) {
  const ::HWND wnd = System(TopLevel);
  if (!::IsWindow(wnd)) {
    ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // A top-level window's parent in this sense is the desktop, even when it has an owner; child
  // windows are turned away.
  if (::GetAncestor(wnd, GA_PARENT) != ::GetDesktopWindow()) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  RECT r;
  if (!::GetWindowRect(wnd, &r)) return false;
  // The size covers frame and caption, to match the window context used below, whose origin is the
  // window's corner. From (100, 50) to (500, 350) gives 400 by 300.
  const int width = r.right - r.left, height = r.bottom - r.top;
  // The lock guards the map and the copying. The caller reads the pixels after it is released, so
  // calls for one window must not overlap with use of its image.
  static std::mutex copiesLock;
  static std::map<::HWND, std::vector<uint32_t>> copies;
  const std::lock_guard<std::mutex> lock(copiesLock);
  for (auto i = copies.begin(); i != copies.end();) i = ::IsWindow(i->first) ? std::next(i) : copies.erase(i);
  // Map entries keep their place when others come and go, so images of other windows stay valid.
  std::vector<uint32_t>& pixels = copies[wnd];
  // A window without area yields an empty image and still succeeds.
  pixels.assign(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0), 0);
  if (width > 0 && height > 0) {
    ::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as our images are
    info.bmiHeader.biPlanes = 1;
    // Four bytes a pixel leave no padding between rows, so a single memcpy moves the image: 400 by
    // 300 is 480,000 bytes.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    ::HDC windowDC = ::GetWindowDC(wnd);
    ::HDC memoryDC = ::CreateCompatibleDC(windowDC);
    ::HBITMAP bitmap = ::CreateDIBSection(memoryDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (windowDC && memoryDC && bitmap) {
      ::HGDIOBJ old = ::SelectObject(memoryDC, bitmap);
      ::GdiFlush();
      copied = ::BitBlt(memoryDC, 0, 0, width, height, windowDC, 0, 0, SRCCOPY) != FALSE;
      ::GdiFlush();
      // The system may batch drawing calls, so the flush has to come before the bits are read
      // directly.
      if (copied) std::memcpy(pixels.data(), bits, pixels.size() * sizeof(uint32_t));
      ::SelectObject(memoryDC, old);
    }
    // The bitmap was deselected above, since one still selected into a context can't be deleted.
    // Each handle is tested by itself, so a partial failure releases what had been made.
    if (bitmap) ::DeleteObject(bitmap);
    if (memoryDC) ::DeleteDC(memoryDC);
    if (windowDC) ::ReleaseDC(wnd, windowDC);
    if (!copied) {
      // This ends the life of the pixels reference, so the function leaves at once. The caller's
      // Image is unchanged.
      copies.erase(wnd);
      return false;
    }
    // A window on the desktop is opaque: the copy's alpha bytes say nothing.
    for (uint32_t& p : pixels) p |= 0xFF000000u;
  }
  // The image borrows the memory; the caller must not free it.
  Image.Bits = pixels.data();
  Image.Width = width;
  Image.Height = height;
  return true;
}

uint32_t GetScreenPixel(TPoint Screen) {
  ::HDC screen = ::GetDC(nullptr);
  const COLORREF c = ::GetPixel(screen, Screen.X, Screen.Y);
  ::ReleaseDC(nullptr, screen);
  // Zero marks a point that can't be read, such as one off the screen. A real pixel differs
  // because its alpha is 255, even when black.
  if (c == CLR_INVALID) return 0;
  // The system keeps red in the lowest byte, our pixels keep blue there. Orange (255, 128, 0)
  // arrives as 0x000080FF and leaves as 0xFFFF8000.
  return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

}  // namespace win
