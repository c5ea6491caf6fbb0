// Window classes, the window tree, window state, the message queue and invalidation.
// Window-tree calls belong on the thread that created the window; posting is the only call
// made from other threads, so only the live set, the class table and the queues are locked.
#include "platform/win/Windows.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/win/IdleHandlers.h"
#include "platform/win/Input.h"
#include "platform/win/ScreenBackend.h"
#include "platform/win/ScreenMetrics.h"
#include "platform/win/Touch.h"
#include "platform/win/WindowRecord.h"

namespace win {
namespace detail {
namespace {

// Guards gLive, gLastHandle and gClasses with its window counts. The mutex is not recursive and
// window procedures call back into this code, so it is held only for the table access and let go
// before a message is sent.
std::mutex gLiveLock;
// A handle works exactly as long as it has an entry here. DestroyTree removes the entry before it
// deletes the record, so a stale handle finds nothing instead of reaching freed memory.
std::unordered_map<HWND, WindowRecord*> gLive;
// Handles are serials, spaced like aligned addresses and far above the HWND_* markers; 64
// bits do not run out.
uintptr_t gLastHandle = 0x10000;
// The key is instance plus name, so two instances may each register the same class name. Windows
// hold the record by shared pointer as well and do not go back to this table once created.
std::map<std::pair<HINSTANCE, std::string>, std::shared_ptr<ClassRecord>> gClasses;
// Topmost first, like the Children lists, and without message-only windows. No lock covers it, so
// it may be walked or changed only on the thread that owns the windows.
std::vector<WindowRecord*> gTopLevel;
// Kept per thread, so a failure on one thread does not overwrite another's code. Check sets it on
// failure and leaves it alone on success, so a caller should read it only after a call has failed.
thread_local uint32_t tLastError = 0;

// Owns the thread's queue; at thread exit it ends the queue and fails the sends still
// waiting in it, so their senders return instead of waiting for ever.
struct QueueOwner {
  std::shared_ptr<ThreadQueue> Queue;
  ~QueueOwner() {
    if (!Queue) return;
    std::deque<std::shared_ptr<SentMessage>> unanswered;
    {
      std::lock_guard<std::mutex> g(Queue->Lock);
      // Set under the same lock that SendMessage holds when it tests Ended and appends. A send is
      // therefore either in the queue already and failed below, or it sees the flag and returns;
      // it cannot slip in between and wait for ever.
      Queue->Ended = true;
      unanswered.swap(Queue->Sent);
    }
    for (const auto& s : unanswered) {
      // Written before set_value on purpose: the sender reads the flag only after its future is
      // ready, and the promise makes this write visible to it by then.
      s->Undelivered = true;
      s->Result.set_value(0);
    }
  }
};
// Window records share ownership of the queue, so the queue object can outlive the thread. That is
// why comparing its address with tOwnQueue still works after this owner has been destroyed.
thread_local QueueOwner tQueue;
// The same queue, by address only: unlike tQueue it outlives the thread's exit handlers, so
// windows destroyed by static destructors still get their messages on the main thread.
thread_local const ThreadQueue* tOwnQueue = nullptr;

}  // namespace

// The lock covers only the search. The record found may be used afterwards on the window's own
// thread alone, and must be looked up again after any message or hook that could have destroyed
// the window.
WindowRecord* Lookup(HWND Wnd) {
  std::lock_guard<std::mutex> g(gLiveLock);
  auto it = Wnd ? gLive.find(Wnd) : gLive.end();
  return it != gLive.end() ? it->second : nullptr;
}

WindowRecord* Check(HWND Wnd) {
  if (WindowRecord* w = Lookup(Wnd)) return w;
  tLastError = ERROR_INVALID_WINDOW_HANDLE;
  return nullptr;
}

bool IsLive(HWND Wnd) { return Lookup(Wnd) != nullptr; }

// Makes the queue on a thread's first use of it. The thread id stored here is what PostMessage
// compares to decide whether the cursor position may be read.
std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!tQueue.Queue) {
    tQueue.Queue = std::make_shared<ThreadQueue>();
    tQueue.Queue->Thread = std::this_thread::get_id();
    tOwnQueue = tQueue.Queue.get();
  }
  return tQueue.Queue;
}

// Waiters remember WakeCount and sleep until it differs, so the count has to change under the
// lock. A notification alone would be lost if it came just before the wait began.
void WakeQueue(ThreadQueue& Queue) {
  std::lock_guard<std::mutex> g(Queue.Lock);
  ++Queue.WakeCount;
  Queue.Wake.notify_all();
}

std::vector<WindowRecord*>& TopLevelWindows() { return gTopLevel; }

// One hidden, minimised or message-only ancestor is enough to make W count as not shown. This is
// stricter than IsWindowVisible, which looks at the WS_VISIBLE bits alone. A null W answers true.
bool IsVisibleChain(const WindowRecord* W) {
  for (; W; W = W->Parent) {
    if (!(W->Style & WS_VISIBLE) || W->MessageOnly || W->State == ShowState::Minimized) return false;
  }
  return true;
}

WindowRecord* TopLevelOf(WindowRecord* W) {
  while (W && W->Parent) W = W->Parent;
  return W;
}

// Sums the offsets up to, but not including, the top-level window, whose own Rect is a screen
// position. For a child at 10 in a parent with client left 4, itself at 20 in a top-level window
// with client left 3, X is 10 + 4 + 20 + 3 = 37. A top-level window gives 0, 0.
TPoint WindowOriginInTop(const WindowRecord* W) {
  TPoint p;
  for (; W && W->Parent; W = W->Parent) {
    p.X += W->Rect.Left + W->Parent->Client.Left;
    p.Y += W->Rect.Top + W->Parent->Client.Top;
  }
  return p;
}

TPoint ClientOriginInTop(const WindowRecord* W) {
  TPoint p = WindowOriginInTop(W);
  return TPoint{p.X + W->Client.Left, p.Y + W->Client.Top};
}

namespace {

TRect RectAt(TPoint origin, int32_t w, int32_t h) { return Bounds(origin.X, origin.Y, w, h); }
TRect ClientInTop(const WindowRecord* W) {
  return RectAt(ClientOriginInTop(W), W->Client.Width(), W->Client.Height());
}
TRect WindowInTop(const WindowRecord* W) {
  return RectAt(WindowOriginInTop(W), W->Rect.Width(), W->Rect.Height());
}

}  // namespace

// Starts from W's full rectangle and only takes away from it. Other top-level windows are not
// subtracted, because each top-level window has its own backing image and cannot cover the pixels
// of another.
TRegion VisibleRegion(const WindowRecord* W, bool Client, bool ClipChildren) {
  TRegion r(Client ? ClientInTop(W) : WindowInTop(W));
  // A child shows only inside the client area of each ancestor, so one that sticks out of its
  // grandparent is cut there too.
  for (const WindowRecord* a = W->Parent; a; a = a->Parent) r.Intersect(ClientInTop(a));
  // The walk goes up through the ancestors since a window lying above W's parent hides W as well.
  // Whether siblings are cut out is decided at each level by the WS_CLIPSIBLINGS style of the
  // window on that level.
  for (const WindowRecord* cur = W; cur->Parent; cur = cur->Parent) {
    if (!(cur->Style & WS_CLIPSIBLINGS)) continue;
    for (const WindowRecord* s : cur->Parent->Children) {
      // Children are topmost first, so the windows before cur lie above it. Those from cur on lie
      // below it and hide nothing.
      if (s == cur) break;
      if (s->Style & WS_VISIBLE) r.Subtract(WindowInTop(s));
    }
  }
  if (ClipChildren) {
    for (const WindowRecord* c : W->Children)
      if (c->Style & WS_VISIBLE) r.Subtract(WindowInTop(c));
  }
  return r;
}

// Works on W and then recurses into its children with the region shifted to their coordinates.
// Region may reach beyond the client area; it is trimmed for W, while the children receive the
// untrimmed part and trim it themselves.
void ChangeUpdate(WindowRecord* W, const TRegion& Region, uint32_t Flags) {
  // Nothing is recorded for a window that is not shown. That loses no painting, because ShowWindow
  // invalidates the whole window when it comes into view.
  if (!IsVisibleChain(W)) return;
  TRegion part(Region);
  part.Intersect(Bounds(0, 0, W->Client.Width(), W->Client.Height()));
  bool validate = Flags & RDW_VALIDATE;
  if (validate) {
    W->Update.Subtract(part);
    if (Flags & RDW_NOFRAME) W->FramePending = false;
    // A pending erase belongs to the update region, so it lapses once that region has been
    // validated completely.
    if (W->Update.IsEmpty()) W->Erase = false;
  } else {
    W->Update.Union(part);
    if ((Flags & RDW_ERASE) && !part.IsEmpty()) W->Erase = true;
    // The frame needs painting only when the client rectangle differs from the full window. A
    // window of 100 by 80 whose Client is 0, 0, 100, 80 has no frame, and RDW_FRAME leaves it
    // unmarked.
    if ((Flags & RDW_FRAME) && W->Client != Bounds(0, 0, W->Rect.Width(), W->Rect.Height()))
      W->FramePending = true;
  }
  // RDW_ALLCHILDREN wins over everything, then RDW_NOCHILDREN excludes the children. With neither
  // flag they are included unless W has WS_CLIPCHILDREN, in which case W's painting does not touch
  // them.
  bool children = (Flags & RDW_ALLCHILDREN) || (!(Flags & RDW_NOCHILDREN) && !(W->Style & WS_CLIPCHILDREN));
  if (children) {
    for (WindowRecord* c : W->Children) {
      TRegion sub(Region);
      // Moves from W's client coordinates to the child's. With the child at 10 and its client area
      // 2 further in, x = 15 in the parent becomes 15 - 12 = 3 in the child.
      sub.Offset(-(c->Rect.Left + c->Client.Left), -(c->Rect.Top + c->Client.Top));
      // RDW_FRAME is taken out so that repainting a parent's frame does not mark the frames of all
      // its descendants.
      ChangeUpdate(c, sub, Flags & ~RDW_FRAME);
    }
  }
  // WM_PAINT is not queued but made up by PeekMessage, so a thread sleeping in GetMessage has to
  // be woken to notice the new region. Validating creates no work and wakes nobody.
  if (!validate && W->Queue) WakeQueue(*W->Queue);
}

// Tells the screen's presenter, when there is one, which pixels of W's top-level image changed
// (Region in top-level coordinates) or that W itself changed.
void ShowBackingChanged(WindowRecord* W, const TRegion& Region) {
  TScreenBackend* backend = ScreenBackend();
  if (!backend || Region.IsEmpty()) return;
  WindowRecord* top = TopLevelOf(W);
  if (top->MessageOnly) return;
  std::vector<TRect> rects = Region.Rects();
  // The rectangles live in a local vector, so the pointer passed to the backend is good only until
  // the call returns.
  backend->BackingChanged(top->Handle, rects.data(), static_cast<int>(rects.size()));
}

void ShowWindowChanged(WindowRecord* W) {
  if (TScreenBackend* backend = ScreenBackend()) backend->WindowChanged(W->Handle);
}

}  // namespace detail

using namespace detail;

uint32_t GetLastError() { return detail::tLastError; }
void SetLastError(uint32_t Code) { detail::tLastError = Code; }

// ---- classes ----------------------------------------------------------------------------

bool RegisterClass(const WNDCLASS& Class) {
  if (Class.lpszClassName.empty() || !Class.lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::lock_guard<std::mutex> g(gLiveLock);
  auto key = std::make_pair(Class.hInstance, Class.lpszClassName);
  // The test and the insertion below happen under one lock, so two threads registering the same
  // class cannot both succeed.
  if (gClasses.count(key)) {
    tLastError = ERROR_CLASS_ALREADY_EXISTS;
    return false;
  }
  auto rec = std::make_shared<ClassRecord>();
  rec->Class = Class;
  gClasses[key] = rec;
  return true;
}

bool UnregisterClass(const std::string& ClassName, HINSTANCE Instance) {
  std::lock_guard<std::mutex> g(gLiveLock);
  auto it = gClasses.find(std::make_pair(Instance, ClassName));
  if (it == gClasses.end()) {
    tLastError = ERROR_CLASS_DOES_NOT_EXIST;
    return false;
  }
  // The count is raised in CreateWindowEx and lowered in DestroyTree under this same lock. A class
  // stays registered as long as one window of it is left.
  if (it->second->WindowCount > 0) {
    tLastError = ERROR_CLASS_HAS_WINDOWS;
    return false;
  }
  gClasses.erase(it);
  return true;
}

bool GetClassInfo(HINSTANCE Instance, const std::string& ClassName, WNDCLASS& Class) {
  std::lock_guard<std::mutex> g(gLiveLock);
  auto it = gClasses.find(std::make_pair(Instance, ClassName));
  if (it == gClasses.end()) {
    tLastError = ERROR_CLASS_DOES_NOT_EXIST;
    return false;
  }
  Class = it->second->Class;
  return true;
}

std::string GetClassName(HWND Wnd) {
  WindowRecord* w = Check(Wnd);
  return w ? w->Class->Class.lpszClassName : std::string();
}

// ---- creation and destruction -----------------------------------------------------------

namespace {

// Finds the list through w->Parent, so it must run before Parent is changed, as SetParent does. A
// window that is in no list, such as a message-only one, is simply not found.
void Unlink(WindowRecord* w) {
  auto& list = w->Parent ? w->Parent->Children : gTopLevel;
  std::erase(list, w);
}

void LinkTop(WindowRecord* w) {
  if (w->MessageOnly) return;
  auto& list = w->Parent ? w->Parent->Children : gTopLevel;
  list.insert(list.begin(), w);
}

// Gives a top-level window a pixel buffer of its window size and keeps the part that old and new
// size share; new pixels start at 0. The buffer is replaced, so pointers into the former one,
// including those from GetBackingImage, are no longer valid afterwards.
void ResizeBacking(WindowRecord* w) {
  if (w->Parent || w->MessageOnly) return;
  int32_t nw = std::max(0, w->Rect.Width()), nh = std::max(0, w->Rect.Height());
  if (nw == w->BackingWidth && nh == w->BackingHeight) return;
  std::vector<uint32_t> next(static_cast<size_t>(nw) * static_cast<size_t>(nh), 0);
  // Rows are copied one at a time because the row length changes. Growing from 100 to 120 pixels
  // wide, row 2 begins at index 200 in the old buffer but at 240 in the new one.
  int32_t cw = std::min(nw, w->BackingWidth), ch = std::min(nh, w->BackingHeight);
  for (int32_t y = 0; y < ch; ++y)
    std::memcpy(&next[static_cast<size_t>(y) * nw], &w->Backing[static_cast<size_t>(y) * w->BackingWidth],
                static_cast<size_t>(cw) * 4);
  w->Backing.swap(next);
  w->BackingWidth = nw;
  w->BackingHeight = nh;
}

// Asks the window for its client rectangle for the window rectangle r (parent coordinates).
void CalcClient(WindowRecord* w, const TRect& r, WINDOWPOS* pos) {
  NCCALCSIZE_PARAMS p;
  // The first rectangle goes out as the proposed window rectangle and comes back as the client
  // rectangle, both in parent coordinates. DefWindowProc leaves it untouched, so a window that
  // does not handle the message has a client area as large as itself.
  p.rgrc[0] = r;
  p.rgrc[1] = w->Rect;
  p.rgrc[2] = w->Rect;
  p.lppos = pos;
  SendMessage(w->Handle, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&p));
  TRect c = p.rgrc[0];
  // Turns the answer into an offset from the window's corner. For a window at 100, 50, 300, 200
  // and an answer of 104, 70, 296, 196, Client becomes 4, 20, 196, 146.
  c.Offset(-r.Left, -r.Top);
  // Whatever the window answered, Client is forced inside the window. Right and Bottom are limited
  // from below by the corrected Left and Top, so width and height cannot be negative.
  c.Left = std::clamp(c.Left, 0, std::max(0, r.Width()));
  c.Top = std::clamp(c.Top, 0, std::max(0, r.Height()));
  c.Right = std::clamp(c.Right, c.Left, std::max(c.Left, r.Width()));
  c.Bottom = std::clamp(c.Bottom, c.Top, std::max(c.Top, r.Height()));
  w->Client = c;
}

// The area a window covers in its parent's client coordinates is exposed again.
void ExposeInParent(WindowRecord* w, const TRect& rect) {
  if (!w->Parent || rect.IsEmpty()) return;
  TRegion r(rect);
  ChangeUpdate(w->Parent, r, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void InvalidateWhole(WindowRecord* w) {
  TRegion r(Bounds(0, 0, w->Client.Width(), w->Client.Height()));
  ChangeUpdate(w, r, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

// Takes away the posted messages still addressed to the window, so a message loop does not fetch
// one for a handle that has gone.
void PurgePosted(WindowRecord* w) {
  if (!w->Queue) return;
  std::lock_guard<std::mutex> g(w->Queue->Lock);
  std::erase_if(w->Queue->Posted, [w](const MSG& m) { return m.hwnd == w->Handle; });
}

// Sends WM_DESTROY to the parent before its children go and WM_NCDESTROY after they are gone. The
// handle stays live until both have been handled, so the window's procedure can still use it; only
// then is the record taken out of every list and deleted.
void DestroyTree(WindowRecord* w) {
  // Set before the first message, so a DestroyWindow call from a handler returns at once instead
  // of tearing the same window down twice.
  w->Destroying = true;
  SendMessage(w->Handle, WM_DESTROY, 0, 0);
  // Handles are collected rather than records, since destroying a child edits w->Children and a
  // handler may delete any of the others. A handle can be checked again; a pointer could not.
  std::vector<HWND> kids;
  for (WindowRecord* c : w->Children) kids.push_back(c->Handle);
  // A destroy handler may have taken a sibling along already: only those still linked go.
  for (HWND k : kids) {
    WindowRecord* c = Lookup(k);
    if (c && c->Parent == w && !c->Destroying) DestroyTree(c);
  }
  SendMessage(w->Handle, WM_NCDESTROY, 0, 0);
  ForgetWindowInput(w);
  ForgetTouchWindow(w->Handle);
  if (TScreenBackend* backend = ScreenBackend()) backend->WindowDestroyed(w->Handle);
  Unlink(w);
  {
    // From here on Lookup and SendMessage treat the handle as dead. The window count goes down in
    // the same locked step, so UnregisterClass sees both changes together.
    std::lock_guard<std::mutex> g(gLiveLock);
    gLive.erase(w->Handle);
    w->Class->WindowCount--;
  }
  // Clears owner links that still point here, because the record is about to be freed and
  // GetParent and GetAncestor follow Owner without a check.
  for (WindowRecord* o : gTopLevel)
    if (o->Owner == w) o->Owner = nullptr;
  // Comes after the handle has left gLive. PostMessage looks the handle up there, so a post begun
  // after that point is refused rather than queued again.
  PurgePosted(w);
  if (w->Queue) std::erase(w->Queue->Windows, w);
  delete w;
}

}  // namespace

// Sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE in that order, then shows the
// window if asked to. Handlers may destroy the window on the way, which is why the handle is
// tested between the steps and a null handle comes back in that case.
HWND CreateWindowEx(uint32_t ExStyle, const std::string& ClassName, const std::string& Title, uint32_t Style,
                    int32_t X, int32_t Y, int32_t Width, int32_t Height, HWND Parent, HINSTANCE Instance,
                    void* lpParam) {
  std::shared_ptr<ClassRecord> cls;
  {
    std::lock_guard<std::mutex> g(gLiveLock);
    auto it = gClasses.find(std::make_pair(Instance, ClassName));
    if (it == gClasses.end()) {
      tLastError = ERROR_CANNOT_FIND_WND_CLASS;
      return nullptr;
    }
    cls = it->second;
  }
  // HWND_MESSAGE is a marker and not a window, so it must be recognised before Parent is passed to
  // Check, which would reject it.
  bool messageOnly = Parent == HWND_MESSAGE;
  WindowRecord* parent = nullptr;
  WindowRecord* owner = nullptr;
  if (!messageOnly && Parent) {
    WindowRecord* p = Check(Parent);
    if (!p) return nullptr;
    // The same argument means two things: with WS_CHILD it is the parent, whose client area holds
    // the window; without it, it is the owner, and the window is top-level.
    if (Style & WS_CHILD)
      parent = p;
    else
      owner = p;
  } else if (Style & WS_CHILD && !messageOnly) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* w = new WindowRecord;
  w->Class = cls;
  w->Proc = cls->Class.lpfnWndProc;
  w->Instance = Instance;
  w->Parent = parent;
  w->Owner = owner;
  w->MessageOnly = messageOnly;
  // WS_VISIBLE is held back until the end. Handlers called during creation find a hidden window,
  // and ShowWindow then performs the first showing with its message, invalidation and activation.
  w->Style = Style & ~WS_VISIBLE;
  w->ExStyle = ExStyle;
  w->Text = Title;
  w->Rect = Bounds(X, Y, std::max(0, Width), std::max(0, Height));
  w->NormalRect = w->Rect;
  // Provisional: the whole window is client area until CalcClient has asked the window after
  // WM_NCCREATE.
  w->Client = Bounds(0, 0, w->Rect.Width(), w->Rect.Height());
  w->Queue = CurrentQueue();
  {
    std::lock_guard<std::mutex> g(gLiveLock);
    // Advanced under the lock, so threads creating windows at the same time get different handles.
    // The first one issued is 0x10000 + 16 = 0x10010.
    gLastHandle += 16;
    w->Handle = reinterpret_cast<HWND>(gLastHandle);
    gLive.emplace(w->Handle, w);
    cls->WindowCount++;
  }
  // Kept apart from w, because the record may be deleted by any handler below while the number can
  // still be tested with IsLive.
  HWND h = w->Handle;
  w->Queue->Windows.push_back(w);
  LinkTop(w);
  ResizeBacking(w);
  // Carries the style as the caller gave it, WS_VISIBLE included. The text pointers refer to this
  // call's arguments, so a handler that wants to keep the strings has to copy them.
  CREATESTRUCT create{lpParam, Instance, nullptr, Parent, Height, Width, Y, X,
                      static_cast<int32_t>(Style), Title.c_str(), ClassName.c_str(), ExStyle};
  // A zero answer refuses the window. DefWindowProc answers 1, so a procedure that handles
  // WM_NCCREATE must pass it on or return nonzero itself.
  if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!IsLive(h)) return nullptr;
  CalcClient(w, w->Rect, nullptr);
  if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!IsLive(h)) return nullptr;
  SendMessage(h, WM_SIZE, 0, MakeLParam(w->Client.Width(), w->Client.Height()));
  if (!IsLive(h)) return nullptr;
  SendMessage(h, WM_MOVE, 0, MakeLParam(w->Rect.Left + w->Client.Left, w->Rect.Top + w->Client.Top));
  if ((Style & WS_VISIBLE) && IsLive(h)) ShowWindow(h, SW_SHOW);
  return IsLive(h) ? h : nullptr;
}

// Destroys the windows owned by this one first, then the window with its children. A call for a
// window already being destroyed counts as success and does nothing.
bool DestroyWindow(HWND Wnd) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  if (w->Destroying) return true;
  // Has to happen while the window is still linked and visible: the parent is reached through it,
  // and the area is taken from its Rect.
  if (IsVisibleChain(w)) ExposeInParent(w, w->Rect);
  // Collected before any is destroyed, since each destruction removes an entry from gTopLevel and
  // would upset a loop over it.
  std::vector<HWND> owned;
  for (WindowRecord* o : gTopLevel)
    if (o->Owner == w) owned.push_back(o->Handle);
  for (HWND o : owned) DestroyWindow(o);
  // An owned window's handlers may have destroyed this one too.
  if (!IsLive(Wnd) || w->Destroying) return true;
  DestroyTree(w);
  return true;
}

bool IsWindow(HWND Wnd) { return Wnd && IsLive(Wnd); }

// ---- default handling ---------------------------------------------------------------------

LRESULT DefWindowProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  WindowRecord* w = Check(Wnd);
  if (!w) return 0;
  switch (Msg) {
    // A nonzero answer lets creation continue; a 0 for WM_NCCREATE would make CreateWindowEx give
    // up.
    case WM_NCCREATE:
    case WM_NCACTIVATE:
      return 1;
    case WM_NCHITTEST: {
      TPoint p = PointFromLParam(lParam);
      TRect wr;
      GetWindowRect(Wnd, wr);
      if (!wr.Contains(p)) return HTNOWHERE;
      // Client is relative to the window's corner while the point is on the screen, so the
      // rectangle is moved by the window's screen position before the test. A point on the frame
      // gives HTNOWHERE, so a window with a frame must answer for it itself.
      TRect cr = w->Client;
      cr.Offset(wr.Left, wr.Top);
      return cr.Contains(p) ? HTCLIENT : HTNOWHERE;
    }
    case WM_TOUCH:
      // The touch handle stays open until someone closes it. A window that handles WM_TOUCH
      // without passing it on has to close the handle itself.
      CloseTouchInputHandle(static_cast<HTOUCHINPUT>(lParam));
      return 0;
    case WM_PAINT: {
      // BeginPaint empties the update region even though nothing is drawn. Without it PeekMessage
      // would produce WM_PAINT for this window again and again.
      PAINTSTRUCT ps;
      BeginPaint(Wnd, ps);
      EndPaint(Wnd, ps);
      return 0;
    }
    case WM_SETCURSOR: {
      // The parent is asked first, and its own default handling asks its parent in turn, so the
      // outermost window has the first say. A nonzero answer ends the search and leaves the cursor
      // as that window set it.
      if (w->Parent && SendMessage(w->Parent->Handle, WM_SETCURSOR, wParam, lParam)) return 1;
      // Read as signed because HTERROR and HTTRANSPARENT are negative codes.
      LRESULT hit = LoWordSigned(lParam);
      switch (hit) {
        case HTCLIENT:
          if (w->Class->Class.hCursor) {
            SetCursor(w->Class->Class.hCursor);
            return 1;
          }
          return 0;
        case HTLEFT:
        case HTRIGHT:
          SetCursor(IDC_SIZEWE);
          return 1;
        case HTTOP:
        case HTBOTTOM:
          SetCursor(IDC_SIZENS);
          return 1;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
          SetCursor(IDC_SIZENWSE);
          return 1;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
          SetCursor(IDC_SIZENESW);
          return 1;
        case HTERROR:
        case HTTRANSPARENT:
          return 0;
        default:
          SetCursor(IDC_ARROW);
          return 1;
      }
    }
    case WM_MOUSEACTIVATE:
      if (w->Parent) {
        // A nonzero answer from an ancestor decides, so a container can stop a click from
        // activating. The outermost window falls through to MA_ACTIVATE.
        LRESULT r = SendMessage(w->Parent->Handle, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU:
      // Passed up until a window handles it. The receiving window gets the message unchanged, with
      // wParam and lParam as they were for the child.
      if (w->Parent) return SendMessage(w->Parent->Handle, Msg, wParam, lParam);
      return 0;
    case WM_NCLBUTTONDOWN: {
      LRESULT hit = static_cast<LRESULT>(wParam);
      if (hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)) BeginSizeMove(w, hit, PointFromLParam(lParam));
      return 0;
    }
    case WM_CANCELMODE:
      if (GetCapture() == Wnd) ReleaseCapture();
      return 0;
    case WM_RBUTTONUP: {
      TPoint p = PointFromLParam(lParam);
      // WM_RBUTTONUP brings client coordinates and WM_CONTEXTMENU carries screen coordinates,
      // hence the conversion.
      ClientToScreen(Wnd, p);
      SendMessage(Wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Wnd), MakeLParam(p.X, p.Y));
      return 0;
    }
    // This is where WM_SIZE and WM_MOVE come from after a position change. A window that handles
    // WM_WINDOWPOSCHANGED without passing it on gets neither. SetWindowPos has set the flags by
    // what really changed, so an unchanged size sends no WM_SIZE.
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      if (pos && !(pos->flags & SWP_NOSIZE))
        SendMessage(Wnd, WM_SIZE, 0, MakeLParam(w->Client.Width(), w->Client.Height()));
      if (pos && !(pos->flags & SWP_NOMOVE) && IsLive(Wnd))
        SendMessage(Wnd, WM_MOVE, 0, MakeLParam(w->Rect.Left + w->Client.Left, w->Rect.Top + w->Client.Top));
      return 0;
    }
    case WM_ACTIVATE:
      if (LoWord(static_cast<intptr_t>(wParam)) != WA_INACTIVE) {
        HWND f = GetFocus();
        // Focus that already lies on a descendant is left there, so activating a window does not
        // take it away from the control that has it.
        if (f != Wnd && !IsChild(Wnd, f)) SetFocus(Wnd);
      }
      return 0;
    case WM_SETREDRAW:
      // Invalid areas go on collecting while redraw is off; PeekMessage just makes no WM_PAINT for
      // the window. Switching it on again lets the collected region come through.
      w->NoRedraw = wParam == 0;
      return 0;
    case WM_SETTEXT:
      w->Text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return 1;
    case WM_CLOSE:
      DestroyWindow(Wnd);
      return 0;
    case WM_ERASEBKGND:
      return 0;
    default:
      return 0;
  }
}

LRESULT CallWindowProc(WNDPROC Proc, HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!Proc) return 0;
  return Proc(Wnd, Msg, wParam, lParam);
}

intptr_t GetWindowLongPtr(HWND Wnd, int Index) {
  WindowRecord* w = Check(Wnd);
  if (!w) return 0;
  switch (Index) {
    case GWL_STYLE: return static_cast<intptr_t>(w->Style);
    case GWL_EXSTYLE: return static_cast<intptr_t>(w->ExStyle);
    case GWLP_USERDATA: return w->UserData;
    case GWLP_ID: return w->Id;
    case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(w->Proc);
    case GWLP_HWNDPARENT: return reinterpret_cast<intptr_t>(H(w->Parent ? w->Parent : w->Owner));
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

intptr_t SetWindowLongPtr(HWND Wnd, int Index, intptr_t Value) {
  WindowRecord* w = Check(Wnd);
  if (!w) return 0;
  // Read before the change because it is the return value. For an index that is not supported it
  // yields 0, and the switch below then returns 0 too.
  intptr_t old = GetWindowLongPtr(Wnd, Index);
  switch (Index) {
    case GWL_STYLE: {
      bool wasVisible = w->Style & WS_VISIBLE;
      w->Style = static_cast<uint32_t>(Value);
      if (wasVisible != bool(w->Style & WS_VISIBLE)) {
        // Puts the visible bit back to its former value so that ShowWindow sees a real change.
        // ShowWindow then flips it along with WM_SHOWWINDOW and the repainting, which a bare write
        // of the style would leave out.
        w->Style ^= WS_VISIBLE;
        ShowWindow(Wnd, wasVisible ? SW_HIDE : SW_SHOWNA);
      }
      break;
    }
    case GWL_EXSTYLE: w->ExStyle = static_cast<uint32_t>(Value); break;
    case GWLP_USERDATA: w->UserData = Value; break;
    case GWLP_ID: w->Id = Value; break;
    case GWLP_WNDPROC: w->Proc = reinterpret_cast<WNDPROC>(Value); break;
    case GWLP_HWNDPARENT: {
      WindowRecord* o = Value ? Check(reinterpret_cast<HWND>(Value)) : nullptr;
      if (Value && !o) return 0;
      if (!w->Parent) w->Owner = o;
      break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
  return old;
}

// ---- tree ------------------------------------------------------------------------------------

HWND GetParent(HWND Wnd) {
  WindowRecord* w = Check(Wnd);
  if (!w) return nullptr;
  return H(w->Parent ? w->Parent : w->Owner);
}

HWND SetParent(HWND Wnd, HWND NewParent) {
  WindowRecord* w = Check(Wnd);
  if (!w) return nullptr;
  WindowRecord* np = nullptr;
  if (NewParent && NewParent != HWND_MESSAGE) {
    np = Check(NewParent);
    if (!np) return nullptr;
    // Walks up from the new parent. Finding w there, or as the new parent itself, would close a
    // loop in the tree, and every walk along Parent would then run for ever.
    for (WindowRecord* a = np; a; a = a->Parent)
      if (a == w) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
  }
  WindowRecord* old = w->Parent;
  bool visible = IsVisibleChain(w);
  // Done before Unlink, while w->Parent still names the old parent whose area is uncovered.
  if (visible) ExposeInParent(w, w->Rect);
  Unlink(w);
  w->Parent = np;
  w->MessageOnly = NewParent == HWND_MESSAGE;
  if (np) w->Style |= WS_CHILD;
  LinkTop(w);
  // A window that turns top-level needs its own pixels, having drawn into its former top-level
  // window until now. They are then cleared, so an image left from an earlier time as a top-level
  // window does not show.
  if (!np) ResizeBacking(w);
  if (!np) w->Backing.assign(w->Backing.size(), 0);
  if (IsVisibleChain(w)) InvalidateWhole(w);
  ShowWindowChanged(w);
  return H(old);
}

HWND GetAncestor(HWND Wnd, int Kind) {
  WindowRecord* w = Check(Wnd);
  if (!w) return nullptr;
  switch (Kind) {
    case GA_PARENT: return H(w->Parent);
    case GA_ROOT: return H(TopLevelOf(w));
    // Alternates between climbing to the top-level window and stepping to its owner, since an
    // owner may be looked up from any depth. It ends at a top-level window without an owner.
    case GA_ROOTOWNER: {
      WindowRecord* r = TopLevelOf(w);
      while (r->Owner) r = TopLevelOf(r->Owner);
      return H(r);
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HWND GetWindow(HWND Wnd, int Relation) {
  WindowRecord* w = Check(Wnd);
  if (!w) return nullptr;
  if (Relation == GW_CHILD) return w->Children.empty() ? nullptr : H(w->Children.front());
  if (Relation == GW_OWNER) return H(w->Owner);
  // Message-only windows are in no sibling list, so the search below would come back with the end
  // of a list they do not belong to.
  if (w->MessageOnly) return nullptr;
  auto& list = w->Parent ? w->Parent->Children : gTopLevel;
  auto it = std::find(list.begin(), list.end(), w);
  switch (Relation) {
    case GW_HWNDFIRST: return H(list.front());
    case GW_HWNDLAST: return H(list.back());
    // Lists run from the top down, so the next window is the one directly below and the previous
    // one is directly above.
    case GW_HWNDNEXT: return (it + 1) == list.end() ? nullptr : H(*(it + 1));
    case GW_HWNDPREV: return it == list.begin() ? nullptr : H(*(it - 1));
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

// True for descendants at any depth, but not for the window itself. Uses Lookup, so a null or dead
// handle answers false without changing the last error.
bool IsChild(HWND Parent, HWND Wnd) {
  WindowRecord* p = Lookup(Parent);
  WindowRecord* w = Lookup(Wnd);
  if (!p || !w) return false;
  for (WindowRecord* a = w->Parent; a; a = a->Parent)
    if (a == p) return true;
  return false;
}

HWND GetTopWindow(HWND Parent) {
  if (!Parent) return gTopLevel.empty() ? nullptr : H(gTopLevel.front());
  WindowRecord* w = Check(Parent);
  if (!w) return nullptr;
  return w->Children.empty() ? nullptr : H(w->Children.front());
}

bool SetWindowText(HWND Wnd, const std::string& Text) {
  if (!Check(Wnd)) return false;
  // Goes through the window procedure so that the window can react to or replace its text. The
  // pointer is good only during the message; DefWindowProc copies the characters into the record.
  return SendMessage(Wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text.c_str())) != 0;
}

std::string GetWindowText(HWND Wnd) {
  WindowRecord* w = Check(Wnd);
  return w ? w->Text : std::string();
}

// ---- geometry -------------------------------------------------------------------------------

bool GetWindowRect(HWND Wnd, TRect& Rect) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  Rect = w->Rect;
  // A child's Rect is relative to its parent's client area. With the child at 10, the parent's
  // client origin at 37 in the top-level window and that window at 200 on the screen, the result
  // is 10 + 37 + 200 = 247.
  if (w->Parent) {
    TPoint o = ClientOriginInTop(w->Parent);
    TRect top = TopLevelOf(w)->Rect;
    Rect.Offset(o.X + top.Left, o.Y + top.Top);
  }
  return true;
}

bool GetClientRect(HWND Wnd, TRect& Rect) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  Rect = Bounds(0, 0, w->Client.Width(), w->Client.Height());
  return true;
}

namespace {
TPoint ClientOriginOnScreen(WindowRecord* w) {
  TPoint o = ClientOriginInTop(w);
  TRect top = TopLevelOf(w)->Rect;
  return TPoint{o.X + top.Left, o.Y + top.Top};
}
}  // namespace

bool ClientToScreen(HWND Wnd, TPoint& Point) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  TPoint o = ClientOriginOnScreen(w);
  Point.X += o.X;
  Point.Y += o.Y;
  return true;
}

bool ScreenToClient(HWND Wnd, TPoint& Point) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  TPoint o = ClientOriginOnScreen(w);
  Point.X -= o.X;
  Point.Y -= o.Y;
  return true;
}

// A null window on either side stands for the screen, whose origin is 0, 0. Both handles are
// checked before a point is touched, so a failing call changes none.
int MapWindowPoints(HWND From, HWND To, TPoint* Points, int Count) {
  TPoint from{}, to{};
  if (From) {
    WindowRecord* f = Check(From);
    if (!f) return 0;
    from = ClientOriginOnScreen(f);
  }
  if (To) {
    WindowRecord* t = Check(To);
    if (!t) return 0;
    to = ClientOriginOnScreen(t);
  }
  int dx = from.X - to.X, dy = from.Y - to.Y;
  for (int i = 0; i < Count; ++i) {
    Points[i].X += dx;
    Points[i].Y += dy;
  }
  // A shift of nothing also returns 0, so clearing the error lets the caller tell it from a bad
  // handle.
  SetLastError(0);
  // Packs the shift, x in the low half. From an origin of 100, 50 to one of 30, 20 it is 70 and
  // 30, returned as 70 + 30 * 65536 = 1966150. Negative shifts are stored as 16-bit two's
  // complement.
  return static_cast<int>(static_cast<uint16_t>(dx) | (static_cast<uint32_t>(static_cast<uint16_t>(dy)) << 16));
}

// Asks the window with WM_WINDOWPOSCHANGING, then applies order, rectangle, client area and
// visibility, marks what must be repainted and reports with WM_WINDOWPOSCHANGED. WM_SIZE and
// WM_MOVE are left to the default handling of that last message.
bool SetWindowPos(HWND Wnd, HWND InsertAfter, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                  uint32_t Flags) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  WINDOWPOS pos{Wnd, InsertAfter, X, Y, Width, Height, Flags};
  // Values the caller told us to ignore are replaced by the current ones, so a handler reads the
  // true position and size whatever the flags are.
  if (Flags & SWP_NOMOVE) {
    pos.x = w->Rect.Left;
    pos.y = w->Rect.Top;
  }
  if (Flags & SWP_NOSIZE) {
    pos.cx = w->Rect.Width();
    pos.cy = w->Rect.Height();
  }
  SendMessage(Wnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  if (!IsLive(Wnd)) return false;
  // The handler may have changed the flags as well as the numbers, so everything from here on goes
  // by pos and no longer by the arguments.
  Flags = pos.flags;
  bool wasVisible = IsVisibleChain(w);
  TRect oldRect = w->Rect;
  TRect next = w->Rect;
  if (!(Flags & SWP_NOMOVE)) next = Bounds(pos.x, pos.y, next.Width(), next.Height());
  if (!(Flags & SWP_NOSIZE)) next = Bounds(next.Left, next.Top, std::max(0, pos.cx), std::max(0, pos.cy));
  bool zChanged = false;
  if (!(Flags & SWP_NOZORDER) && !w->MessageOnly) {
    auto& list = w->Parent ? w->Parent->Children : gTopLevel;
    HWND after = pos.hwndInsertAfter;
    // A copy of the order before the move. Comparing whole lists afterwards tells whether the
    // window really changed place, so putting the topmost window on top again counts as no change.
    std::vector<WindowRecord*> before = list;
    std::erase(list, w);
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
      list.insert(list.begin(), w);
      if (after == HWND_TOPMOST) w->ExStyle |= WS_EX_TOPMOST;
      if (after == HWND_NOTOPMOST) w->ExStyle &= ~WS_EX_TOPMOST;
    } else if (after == HWND_BOTTOM) {
      list.push_back(w);
    } else {
      // The window goes directly below the one named. With A, B, C and C placed after A, the list
      // is A, B once C is taken out and then A, C, B. A handle that is no sibling puts the window
      // on top.
      auto it = std::ranges::find(list, after, &WindowRecord::Handle);
      list.insert(it == list.end() ? list.begin() : it + 1, w);
    }
    zChanged = before != list;
  }
  bool sized = next.Width() != oldRect.Width() || next.Height() != oldRect.Height();
  bool moved = next.Left != oldRect.Left || next.Top != oldRect.Top;
  TRect oldClient = w->Client;
  w->Rect = next;
  // Only a normal window's position is remembered as the one to restore; the rectangle of a
  // maximised one must not replace it.
  if (w->State == ShowState::Normal) w->NormalRect = next;
  // Client is relative to the window, so a mere move leaves it valid and the window is not asked
  // again.
  if (sized || (Flags & SWP_FRAMECHANGED)) CalcClient(w, next, &pos);
  ResizeBacking(w);
  if (Flags & SWP_SHOWWINDOW) w->Style |= WS_VISIBLE;
  if (Flags & SWP_HIDEWINDOW) w->Style &= ~WS_VISIBLE;
  bool isVisible = IsVisibleChain(w);
  if (!(Flags & SWP_NOREDRAW)) {
    bool changed = sized || moved || zChanged || wasVisible != isVisible || oldClient != w->Client;
    // Exposes the old rectangle, as w->Rect already holds the new one. The new place is
    // invalidated separately below.
    if (wasVisible && changed) ExposeInParent(w, oldRect);
    if (isVisible && changed) InvalidateWhole(w);
    // An empty region with RDW_FRAME marks just the frame and leaves the client area alone.
    if (isVisible && !changed && (Flags & SWP_FRAMECHANGED)) ChangeUpdate(w, TRegion(), RDW_INVALIDATE | RDW_FRAME);
  }
  if (wasVisible != isVisible) ShowWindow(Wnd, isVisible ? SW_SHOWNA : SW_HIDE);
  if (!IsLive(Wnd)) return false;
  if (!w->Parent && !w->MessageOnly && !(Flags & SWP_NOACTIVATE) && isVisible && zChanged)
    SetActiveWindow(Wnd);
  // The flags are rewritten to say what happened and not what was requested. A call that asks for
  // the size the window already has therefore reports SWP_NOSIZE.
  if (sized) pos.flags &= ~SWP_NOSIZE; else pos.flags |= SWP_NOSIZE;
  if (moved) pos.flags &= ~SWP_NOMOVE; else pos.flags |= SWP_NOMOVE;
  pos.x = next.Left;
  pos.y = next.Top;
  pos.cx = next.Width();
  pos.cy = next.Height();
  SendMessage(Wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (IsLive(Wnd)) ShowWindowChanged(w);
  return true;
}

bool MoveWindow(HWND Wnd, int32_t X, int32_t Y, int32_t Width, int32_t Height, bool Repaint) {
  return SetWindowPos(Wnd, nullptr, X, Y, Width, Height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (Repaint ? 0 : SWP_NOREDRAW));
}

namespace {

// The rectangle a maximised window fills: its parent's client area, or the desktop.
TRect MaximizedRect(WindowRecord* w) {
  if (w->Parent) return Bounds(0, 0, w->Parent->Client.Width(), w->Parent->Client.Height());
  return GetMonitorInfo(MonitorFromRect(w->Rect)).WorkArea;
}

}  // namespace

// Returns whether the window's own visible bit was set before, not whether the call worked. A
// command that names no state, such as SW_SHOW, keeps a minimised or maximised window as it is.
bool ShowWindow(HWND Wnd, int Command) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  bool wasVisible = w->Style & WS_VISIBLE;
  if (w->MessageOnly) return wasVisible;
  if (Command == SW_HIDE) {
    if (!wasVisible) return false;
    SendMessage(Wnd, WM_SHOWWINDOW, 0, 0);
    if (!IsLive(Wnd)) return true;
    // Taken before the bit is cleared, since afterwards the chain is broken and the parent would
    // not be told to repaint.
    bool chainVisible = IsVisibleChain(w);
    w->Style &= ~WS_VISIBLE;
    if (chainVisible) ExposeInParent(w, w->Rect);
    ForgetWindowInput(w);
    ShowWindowChanged(w);
    return true;
  }
  ShowState state = w->State;
  switch (Command) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: state = ShowState::Minimized; break;
    case SW_SHOWMAXIMIZED: state = ShowState::Maximized; break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWNOACTIVATE: state = ShowState::Normal; break;
    default: break;
  }
  if (!wasVisible) {
    SendMessage(Wnd, WM_SHOWWINDOW, 1, 0);
    if (!IsLive(Wnd)) return false;
    w->Style |= WS_VISIBLE;
    if (IsVisibleChain(w)) InvalidateWhole(w);
  }
  if (state != w->State) {
    ShowState was = w->State;
    w->State = state;
    if (state == ShowState::Minimized) {
      w->Style = (w->Style | WS_MINIMIZE) & ~WS_MAXIMIZE;
      ForgetWindowInput(w);
      if (w->Parent) ExposeInParent(w, w->Rect);
    } else {
      w->Style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
      if (state == ShowState::Maximized) w->Style |= WS_MAXIMIZE;
      TRect target = state == ShowState::Maximized ? MaximizedRect(w) : w->NormalRect;
      // The rectangle to come back to. SetWindowPos overwrites NormalRect whenever the state is
      // Normal, so the value is saved here and put back after it. A window at 10, 10, 110, 90 that
      // is maximised keeps that rectangle and returns to it on SW_RESTORE.
      TRect normal = was == ShowState::Normal ? w->Rect : w->NormalRect;
      SetWindowPos(Wnd, nullptr, target.Left, target.Top, target.Width(), target.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      if (IsLive(Wnd)) w->NormalRect = normal;
      if (IsLive(Wnd) && IsVisibleChain(w)) InvalidateWhole(w);
    }
  }
  // The commands that show a window without activating it are left out. Children are excluded
  // below because only top-level windows can be active.
  bool activate = Command == SW_SHOW || Command == SW_SHOWNORMAL || Command == SW_RESTORE ||
                  Command == SW_SHOWMAXIMIZED;
  if (activate && IsLive(Wnd) && !w->Parent && IsVisibleChain(w)) SetActiveWindow(Wnd);
  if (IsLive(Wnd)) ShowWindowChanged(w);
  return wasVisible;
}

bool IsWindowVisible(HWND Wnd) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  for (WindowRecord* a = w; a; a = a->Parent)
    if (!(a->Style & WS_VISIBLE)) return false;
  return true;
}

bool IsIconic(HWND Wnd) {
  WindowRecord* w = Check(Wnd);
  return w && w->State == ShowState::Minimized;
}

bool IsZoomed(HWND Wnd) {
  WindowRecord* w = Check(Wnd);
  return w && w->State == ShowState::Maximized;
}

bool EnableWindow(HWND Wnd, bool Enable) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  bool wasDisabled = w->Style & WS_DISABLED;
  // Sends no WM_ENABLE when nothing changes. The result says whether the window was disabled
  // before, in both branches.
  if (wasDisabled == !Enable) return wasDisabled;
  if (Enable)
    w->Style &= ~WS_DISABLED;
  else {
    w->Style |= WS_DISABLED;
    ForgetWindowInput(w);
  }
  SendMessage(Wnd, WM_ENABLE, Enable ? 1 : 0, 0);
  return wasDisabled;
}

bool IsWindowEnabled(HWND Wnd) {
  WindowRecord* w = Check(Wnd);
  return w && !(w->Style & WS_DISABLED);
}

bool GetWindowPlacement(HWND Wnd, WINDOWPLACEMENT& Placement) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  Placement.showCmd = w->State == ShowState::Minimized   ? SW_SHOWMINIMIZED
                      : w->State == ShowState::Maximized ? SW_SHOWMAXIMIZED
                                                         : SW_SHOWNORMAL;
  Placement.rcNormalPosition = w->State == ShowState::Normal ? w->Rect : w->NormalRect;
  return true;
}

bool SetWindowPlacement(HWND Wnd, const WINDOWPLACEMENT& Placement) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  // For a minimised or maximised window this is only stored and takes effect on the next restore;
  // a normal window is moved at once.
  w->NormalRect = Placement.rcNormalPosition;
  if (w->State == ShowState::Normal) {
    const TRect& r = Placement.rcNormalPosition;
    SetWindowPos(Wnd, nullptr, r.Left, r.Top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (IsLive(Wnd) && (w->Style & WS_VISIBLE)) ShowWindow(Wnd, static_cast<int>(Placement.showCmd));
  return true;
}

// ---- hooks ---------------------------------------------------------------------------------

}  // namespace win

// The record's address serves as the hook's handle. It is owned by the installing thread's list
// from SetWindowsHookEx until UnhookWindowsHookEx deletes it.
struct win::HookRecord {
  int Id;
  HOOKPROC Proc;
};

namespace win {
namespace {

thread_local std::vector<HookRecord*> tHooks;  // the last installed first

// Finds the next hook of the same kind after the given one, or the newest for null. With a mouse
// hook, a WH_GETMESSAGE hook and an older mouse hook in the list, the first is followed by the
// third.
HookRecord* NextHook(int id, HookRecord* after) {
  bool past = after == nullptr;
  for (HookRecord* h : tHooks) {
    if (past && h->Id == id) return h;
    if (h == after) past = true;
  }
  return nullptr;
}

// Calls the newest hook only. Older ones run when that hook calls CallNextHookEx, so a hook that
// does not do so cuts them off.
LRESULT RunHooks(int id, WPARAM wParam, LPARAM lParam) {
  HookRecord* first = NextHook(id, nullptr);
  return first ? first->Proc(HC_ACTION, wParam, lParam) : 0;
}

bool IsMouseMessage(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

}  // namespace

HHOOK SetWindowsHookEx(int IdHook, HOOKPROC Proc, HINSTANCE, uint32_t) {
  if (!Proc || (IdHook != WH_GETMESSAGE && IdHook != WH_CALLWNDPROC && IdHook != WH_MOUSE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* h = new HookRecord{IdHook, Proc};
  tHooks.insert(tHooks.begin(), h);
  return h;
}

bool UnhookWindowsHookEx(HHOOK Hook) {
  auto it = std::find(tHooks.begin(), tHooks.end(), Hook);
  if (it == tHooks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  tHooks.erase(it);
  delete Hook;
  return true;
}

LRESULT CallNextHookEx(HHOOK Hook, int Code, WPARAM wParam, LPARAM lParam) {
  // The handle is searched for before it is read. A hook that removed itself while running holds a
  // deleted pointer and gets 0 here.
  if (std::find(tHooks.begin(), tHooks.end(), Hook) == tHooks.end()) return 0;
  HookRecord* next = NextHook(Hook->Id, Hook);
  return next ? next->Proc(Code, wParam, lParam) : 0;
}

// ---- messages ------------------------------------------------------------------------------

uint32_t GetTickCount() {
  using namespace std::chrono;
  // Cut to 32 bits, so it wraps to 0 after about 49.7 days. Unsigned subtraction of two values
  // still gives the right interval across the wrap.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// May be called from any thread. The queue is held by shared pointer once the table lock is
// released, so it stays valid even if the window is destroyed before the message is appended. A
// null window posts to the calling thread.
bool PostMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> q;
  if (!Wnd) {
    q = CurrentQueue();
  } else {
    std::lock_guard<std::mutex> g(gLiveLock);
    auto it = Wnd ? gLive.find(Wnd) : gLive.end();
    if (it == gLive.end()) {
      tLastError = ERROR_INVALID_WINDOW_HANDLE;
      return false;
    }
    q = it->second->Queue;
  }
  // The cursor belongs to the user-interface thread; posts from other threads carry none.
  TPoint cursor;
  if (q->Thread == std::this_thread::get_id()) GetCursorPos(cursor);
  std::lock_guard<std::mutex> g(q->Lock);
  q->Posted.push_back(MSG{Wnd, Msg, wParam, lParam, GetTickCount(), cursor});
  ++q->WakeCount;
  q->Wake.notify_all();
  return true;
}

namespace {

void HandleSent(ThreadQueue& q) {
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard<std::mutex> g(q.Lock);
      if (q.Sent.empty()) return;
      s = q.Sent.front();
      // Taken out before the procedure runs and with the lock released after it. The procedure may
      // send, post or pump messages itself, which would otherwise lock up or handle this message
      // twice.
      q.Sent.pop_front();
    }
    LRESULT r = 0;
    // The window may have been destroyed while the message waited. The sender still gets an
    // answer, 0, since it is blocked until a result is set.
    if (WindowRecord* w = Lookup(s->Wnd)) r = CallWindowProc(w->Proc, s->Wnd, s->Msg, s->wParam, s->lParam);
    s->Result.set_value(r);
  }
}

bool Matches(const MSG& m, HWND Filter, UINT First, UINT Last) {
  if (Filter && m.hwnd != Filter) return false;
  if (First == 0 && Last == 0) return true;
  return m.message >= First && m.message <= Last;
}

}  // namespace

LRESULT SendMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard<std::mutex> g(gLiveLock);
    auto it = Wnd ? gLive.find(Wnd) : gLive.end();
    if (it == gLive.end()) {
      tLastError = ERROR_INVALID_WINDOW_HANDLE;
      return 0;
    }
    q = it->second->Queue;
  }
  // The real system destroys a thread's windows when it ends; here they stay but answer nothing.
  auto undelivered = [] {
    tLastError = ERROR_INVALID_WINDOW_HANDLE;
    return LRESULT{0};
  };
  // On the window's own thread the procedure is called directly, with no queue involved, so such a
  // send runs ahead of everything posted.
  if (q.get() == tOwnQueue) {
    if (!tHooks.empty()) {
      CWPSTRUCT cwp{lParam, wParam, Msg, Wnd};
      RunHooks(WH_CALLWNDPROC, 1, reinterpret_cast<LPARAM>(&cwp));
    }
    // Looked up again because a hook may have destroyed the window in the meantime.
    WindowRecord* w = Lookup(Wnd);
    return w ? CallWindowProc(w->Proc, Wnd, Msg, wParam, lParam) : 0;
  }
  // Shared by both threads, so the record lasts until the sender has read the result and the
  // receiver has finished setting it.
  auto s = std::make_shared<SentMessage>();
  s->Wnd = Wnd;
  s->Msg = Msg;
  s->wParam = wParam;
  s->lParam = lParam;
  std::future<LRESULT> f = s->Result.get_future();
  {
    std::lock_guard<std::mutex> g(q->Lock);
    if (q->Ended) return undelivered();
    q->Sent.push_back(s);
    ++q->WakeCount;
    q->Wake.notify_all();
  }
  // While waiting, answer what other threads send to this one, so two threads sending to
  // each other do not lock up.
  std::shared_ptr<ThreadQueue> own = CurrentQueue();
  while (f.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) HandleSent(*own);
  // Taking the result also orders the two threads, so Undelivered can be read on the next line
  // without a lock.
  LRESULT r = f.get();
  return s->Undelivered ? undelivered() : r;
}

// Sets a flag instead of queueing a message. PeekMessage looks at it only after the posted
// messages, so work already in the queue is finished before the loop ends.
void PostQuitMessage(int ExitCode) {
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  std::lock_guard<std::mutex> g(q->Lock);
  q->QuitPending = true;
  q->QuitCode = ExitCode;
  ++q->WakeCount;
  q->Wake.notify_all();
}

// Looks in a fixed order: sent messages are answered first, then posted ones are taken oldest
// first, then the quit flag, and painting comes last, when nothing else is waiting.
bool PeekMessage(MSG& Msg, HWND Filter, UINT First, UINT Last, uint32_t RemoveFlags) {
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  HandleSent(*q);
  for (;;) {
    bool taken = false;
    {
      std::lock_guard<std::mutex> g(q->Lock);
      for (auto it = q->Posted.begin(); it != q->Posted.end(); ++it) {
        if (!Matches(*it, Filter, First, Last)) continue;
        Msg = *it;
        if (RemoveFlags & PM_REMOVE) q->Posted.erase(it);
        taken = true;
        break;
      }
    }
    if (!taken) break;
    // Hooks run only when a message is really removed, so looking at the same one repeatedly does
    // not report it repeatedly. They also run outside the lock, because they may post.
    if (tHooks.empty() || !(RemoveFlags & PM_REMOVE)) return true;
    if (IsMouseMessage(Msg.message)) {
      // Non-client mouse messages have lower numbers than WM_MOUSEFIRST and carry the hit code in
      // wParam. The client ones carry key states there, so their code is given as HTCLIENT.
      LRESULT hit = Msg.message >= WM_MOUSEFIRST ? HTCLIENT : static_cast<LRESULT>(Msg.wParam);
      MOUSEHOOKSTRUCT m{Msg.pt, Msg.hwnd, hit, 0};
      if (RunHooks(WH_MOUSE, Msg.message, reinterpret_cast<LPARAM>(&m))) continue;  // swallowed
    }
    RunHooks(WH_GETMESSAGE, PM_REMOVE, reinterpret_cast<LPARAM>(&Msg));
    return true;
  }
  {
    std::lock_guard<std::mutex> g(q->Lock);
    // The quit flag ignores the filter, so a loop that waits for one window's messages still ends.
    // With PM_NOREMOVE it stays set for the next call.
    if (q->QuitPending) {
      Msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->QuitCode), 0, GetTickCount(), {}};
      if (RemoveFlags & PM_REMOVE) q->QuitPending = false;
      return true;
    }
  }
  bool paintWanted = (First == 0 && Last == 0) || (WM_PAINT >= First && WM_PAINT <= Last);
  if (paintWanted) {
    for (WindowRecord* w : q->Windows) {
      if (Filter && w->Handle != Filter) continue;
      if (PaintSuppressed(w) || !IsVisibleChain(w)) continue;
      // Nothing is taken off a list here. The window gets WM_PAINT again on later calls until
      // BeginPaint or a validation has emptied its region and cleared the pending frame.
      if (w->Update.IsEmpty() && !w->FramePending) continue;
      Msg = MSG{w->Handle, WM_PAINT, 0, 0, GetTickCount(), {}};
      return true;
    }
  }
  return false;
}

bool GetMessage(MSG& Msg, HWND Filter, UINT First, UINT Last) {
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  for (;;) {
    if (PeekMessage(Msg, Filter, First, Last, PM_REMOVE)) return Msg.message != WM_QUIT;
    uint64_t seen;
    {
      // The count is noted before the idle handlers and the second look. Anything that arrives
      // after this point changes it, so the wait below ends at once instead of missing the
      // message.
      std::lock_guard<std::mutex> g(q->Lock);
      seen = q->WakeCount;
    }
    RunIdleHandlers();
    if (PeekMessage(Msg, Filter, First, Last, PM_REMOVE)) return Msg.message != WM_QUIT;
    std::unique_lock<std::mutex> g(q->Lock);
    q->Wake.wait(g, [&] { return q->WakeCount != seen; });
  }
}

bool WaitMessage() {
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  MSG m;
  uint64_t seen;
  {
    std::lock_guard<std::mutex> g(q->Lock);
    // Read before looking at the queue, so a message that arrives between the look and the wait
    // still ends the wait.
    seen = q->WakeCount;
  }
  if (PeekMessage(m, nullptr, 0, 0, PM_NOREMOVE)) return true;
  std::unique_lock<std::mutex> g(q->Lock);
  q->Wake.wait(g, [&] { return q->WakeCount != seen; });
  return true;
}

bool HasQueuedMessages() {
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  std::lock_guard<std::mutex> g(q->Lock);
  return !q->Posted.empty() || !q->Sent.empty();
}

bool TranslateMessage(const MSG& Msg) {
  if (Msg.message != WM_KEYDOWN && Msg.message != WM_SYSKEYDOWN) return false;
  uint32_t vk = static_cast<uint32_t>(Msg.wParam);
  uint32_t ch = 0;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  // Key codes of letters equal their capitals in ASCII, so adding 32 gives the small letter: 65
  // for A becomes 97 for a. Shift affects letters only; digits and the listed control keys pass
  // unchanged, and any other key gives no character.
  if (vk >= 'A' && vk <= 'Z')
    ch = shift ? vk : vk + 32;
  else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_ESCAPE ||
           vk == VK_TAB)
    ch = vk;
  if (!ch) return false;
  return PostMessage(Msg.hwnd, Msg.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, Msg.lParam);
}

LRESULT DispatchMessage(const MSG& Msg) {
  if (!Msg.hwnd) return 0;
  WindowRecord* w = Check(Msg.hwnd);
  if (!w) return 0;
  LRESULT r = CallWindowProc(w->Proc, Msg.hwnd, Msg.message, Msg.wParam, Msg.lParam);
  return r;
}

// ---- invalidation --------------------------------------------------------------------------

bool InvalidateRect(HWND Wnd, const TRect* Rect, bool Erase) {
  return RedrawWindow(Wnd, Rect, nullptr, RDW_INVALIDATE | (Erase ? RDW_ERASE : 0));
}

bool ValidateRect(HWND Wnd, const TRect* Rect) {
  return RedrawWindow(Wnd, Rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

}  // namespace win

namespace win {
namespace {
HDC MakeDC(WindowRecord* w, bool window, TRegion clip);
// Kept as a handle and not as a record. If the locked window is destroyed the value matches
// nothing any more, because handles are not reused.
HWND gLocked = nullptr;

bool UnderLockedWindow(const WindowRecord* w) {
  for (; w; w = w->Parent)
    if (w->Handle == gLocked) return true;
  return false;
}

// Paints by sending WM_PAINT directly, parent before children. The record is looked up again after
// the parent has painted, and the children are gathered as handles, since a paint handler may
// destroy any of them.
void UpdateNow(HWND h, bool children) {
  WindowRecord* w = Lookup(h);
  if (!w) return;
  if (IsVisibleChain(w) && (!w->Update.IsEmpty() || w->FramePending)) SendMessage(h, WM_PAINT, 0, 0);
  if (!children || !(w = Lookup(h))) return;
  std::vector<HWND> kids;
  for (WindowRecord* c : w->Children) kids.push_back(c->Handle);
  for (HWND c : kids) UpdateNow(c, true);
}

}  // namespace

namespace detail {
bool PaintSuppressed(const WindowRecord* W) { return W->NoRedraw || UnderLockedWindow(W); }
}  // namespace detail

bool RedrawWindow(HWND Wnd, const TRect* Rect, HRGN Region, uint32_t Flags) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  TRegion r;
  // A region takes precedence over a rectangle, and with neither the whole client area is meant.
  // ChangeUpdate trims whatever is given to the client area.
  if (Region)
    r = RegionToPix(Region);
  else if (Rect)
    r = TRegion(*Rect);
  else
    r = TRegion(Bounds(0, 0, w->Client.Width(), w->Client.Height()));
  if (Flags & (RDW_INVALIDATE | RDW_VALIDATE)) {
    uint32_t f = Flags;
    // When both flags are given, validating wins.
    if (Flags & RDW_VALIDATE) f &= ~RDW_INVALIDATE;
    ChangeUpdate(w, r, f);
  }
  if (Flags & RDW_UPDATENOW) UpdateNow(Wnd, Flags & RDW_ALLCHILDREN);
  return true;
}

bool UpdateWindow(HWND Wnd) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  UpdateNow(Wnd, false);
  return true;
}

bool GetUpdateRect(HWND Wnd, TRect* Rect, bool Erase) {
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  if (Rect) *Rect = w->Update.Bounds();
  if (Erase && w->Erase && !w->Update.IsEmpty()) {
    // Cleared before the message, so an erase is not requested a second time if the handler asks
    // for the update rectangle itself.
    w->Erase = false;
    TRegion clip = VisibleRegion(w, true, w->Style & WS_CLIPCHILDREN);
    // A copy, because asking for the update area does not consume it: WM_PAINT still follows.
    // BeginPaint, in contrast, moves the region out.
    TRegion update = w->Update;
    TPoint o = ClientOriginInTop(w);
    update.Offset(o.X, o.Y);
    clip.Intersect(update);
    HDC dc = MakeDC(w, false, std::move(clip));
    SendMessage(Wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    DeleteDC(dc);
    if (!IsLive(Wnd)) return false;
  }
  return !w->Update.IsEmpty();
}

bool LockWindowUpdate(HWND Wnd) {
  if (!Wnd) {
    WindowRecord* was = Lookup(gLocked);
    gLocked = nullptr;
    // Areas invalidated under the lock were collected but not painted. Invalidating everything on
    // release also covers what changed without being recorded.
    if (was && IsVisibleChain(was)) {
      TRegion all(Bounds(0, 0, was->Client.Width(), was->Client.Height()));
      ChangeUpdate(was, all, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
    }
    return true;
  }
  WindowRecord* w = Check(Wnd);
  if (!w) return false;
  // One window can be locked at a time. A lock left by a window that has since been destroyed does
  // not stand in the way.
  if (gLocked && gLocked != Wnd && IsLive(gLocked)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  gLocked = Wnd;
  return true;
}

bool GetBackingImage(HWND TopLevel, BackingImage& Image) {
  WindowRecord* w = Check(TopLevel);
  if (!w) return false;
  if (w->Parent || w->MessageOnly) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Points straight at the window's own pixels without copying them. The pointer is good until the
  // window is resized or destroyed.
  Image.Bits = w->Backing.data();
  Image.Width = w->BackingWidth;
  Image.Height = w->BackingHeight;
  return true;
}

bool SetLayeredWindowAttributes(HWND Wnd, uint32_t, uint8_t Alpha, uint32_t Flags) {
  WindowRecord* w = Check(Wnd);
  if (!w || !(w->ExStyle & WS_EX_LAYERED) || !(Flags & LWA_ALPHA)) return false;
  // The stored value is -1 before the first call and no 8-bit opacity equals that, so the first
  // call counts as a change even for 0.
  const bool changed = w->LayeredAlpha != Alpha;
  w->LayeredAlpha = Alpha;
  if (changed) ShowWindowChanged(w);
  return true;
}

bool GetLayeredWindowAttributes(HWND Wnd, uint32_t* Key, uint8_t* Alpha, uint32_t* Flags) {
  WindowRecord* w = Check(Wnd);
  if (!w || !(w->ExStyle & WS_EX_LAYERED) || w->LayeredAlpha < 0) return false;
  if (Key) *Key = 0;
  if (Alpha) *Alpha = static_cast<uint8_t>(w->LayeredAlpha);
  if (Flags) *Flags = LWA_ALPHA;
  return true;
}

uint32_t GetScreenPixel(TPoint Screen) {
  // Layered windows met on the way down, topmost first; blended bottom-up over the first
  // window that is not layered.
  std::vector<std::pair<uint32_t, int>> layers;
  uint32_t below = 0;
  for (WindowRecord* top : TopLevelWindows()) {
    if (!IsVisibleChain(top) || !top->Rect.Contains(Screen)) continue;
    int32_t x = Screen.X - top->Rect.Left, y = Screen.Y - top->Rect.Top;
    // Relies on ResizeBacking keeping the image the same size as Rect; the rectangle test above
    // then guarantees an index inside the buffer.
    const uint32_t p = top->Backing[static_cast<size_t>(y) * top->BackingWidth + x];
    if (!(top->ExStyle & WS_EX_LAYERED)) {
      below = p;
      break;
    }
    // A layered window that has not been given an opacity yet shows nothing, so the search goes on
    // beneath it.
    if (top->LayeredAlpha >= 0) layers.emplace_back(p, top->LayeredAlpha);
  }
  for (size_t i = layers.size(); i-- > 0;) {
    const auto [p, alpha] = layers[i];
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      // Mixes one byte at a time, with 127 added to round to the nearest value. A channel of 200
      // at opacity 128 over 100 gives 25600 + 12700 + 127 = 38427, and divided by 255 that is 150.
      const uint32_t c = (((p >> shift) & 0xFF) * alpha + ((below >> shift) & 0xFF) * (255 - alpha) + 127) / 255;
      out |= c << shift;
    }
    below = out;
  }
  return below;
}

}  // namespace win

namespace win {

namespace detail {

TRegion RegionToPix(HRGN Region) {
  return Region ? *Region : TRegion();
}

}  // namespace detail

namespace {

void CopyToHandle(const TRegion& r, HRGN Region) {
  if (Region) *Region = r;
}

int KindOf(const TRegion& r) {
  if (r.IsEmpty()) return NULLREGION;
  return r.RectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// A context over W's top-level backing image, origin at W's client area (or window), clipped
// to Clip (top-level coordinates).
HDC MakeDC(WindowRecord* w, bool window, TRegion clip) {
  WindowRecord* top = TopLevelOf(w);
  // A window without pixels still gets a usable context: one dummy pixel and an empty clip.
  // Callers can draw and call DeleteDC as usual and nothing comes of it.
  if (top->MessageOnly || top->Backing.empty()) {
    static uint32_t nowhere = 0;
    HDC dc = CreatePixelDC(&nowhere, 1, 1, 4);
    TRegion none;
    SetSystemClipRgn(dc, none.Handle());
    return dc;
  }
  HDC dc = CreatePixelDC(top->Backing.data(), top->BackingWidth, top->BackingHeight,
                         static_cast<int64_t>(top->BackingWidth) * 4);
  TPoint o = window ? WindowOriginInTop(w) : ClientOriginInTop(w);
  // Puts the context's origin on the window's or client area's corner, so drawing at 0, 0 lands in
  // the right place of the shared top-level image. The clip is in image coordinates and is not
  // moved.
  SetViewportOrgEx(dc, o.X, o.Y, nullptr);
  clip.Intersect(Bounds(0, 0, top->BackingWidth, top->BackingHeight));
  SetSystemClipRgn(dc, clip.Handle());
  return dc;
}

}  // namespace

bool InvalidateRgn(HWND Wnd, HRGN Region, bool Erase) {
  return RedrawWindow(Wnd, nullptr, Region, RDW_INVALIDATE | (Erase ? RDW_ERASE : 0));
}

bool ValidateRgn(HWND Wnd, HRGN Region) { return RedrawWindow(Wnd, nullptr, Region, RDW_VALIDATE | RDW_NOCHILDREN); }

int GetUpdateRgn(HWND Wnd, HRGN Region, bool Erase) {
  WindowRecord* w = Check(Wnd);
  if (!w) return RGN_ERROR;
  CopyToHandle(w->Update, Region);
  // Worked out before the erase, whose handler may alter the region or destroy the window.
  int kind = KindOf(w->Update);
  if (Erase) GetUpdateRect(Wnd, nullptr, true);
  return kind;
}

// Paints the frame, takes over the update region and hands out a context clipped to the part of it
// that shows. An invalidation made from here on, even by the erase handler, starts a new region
// and leads to another WM_PAINT.
HDC BeginPaint(HWND Wnd, PAINTSTRUCT& Paint) {
  WindowRecord* w = Check(Wnd);
  Paint = PAINTSTRUCT{};
  if (!w) return nullptr;
  if (w->FramePending) {
    // Cleared before the message, so a frame invalidated again by the handler is not forgotten.
    w->FramePending = false;
    SendMessage(Wnd, WM_NCPAINT, 1, 0);
    if (!IsLive(Wnd)) return nullptr;
  }
  // The update region moves out whole: the window's is empty from here on.
  TRegion update = std::move(w->Update);
  bool erase = w->Erase;
  w->Erase = false;
  TRegion clip = VisibleRegion(w, true, w->Style & WS_CLIPCHILDREN);
  Paint.rcPaint = update.Bounds();
  TPoint o = ClientOriginInTop(w);
  update.Offset(o.X, o.Y);
  clip.Intersect(update);
  Paint.hdc = MakeDC(w, false, std::move(clip));
  // fErase tells the painter that the background is still to be drawn. DefWindowProc answers 0 to
  // WM_ERASEBKGND, so it is true unless the window's own procedure erases.
  if (erase) Paint.fErase = SendMessage(Wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(Paint.hdc), 0) == 0;
  return Paint.hdc;
}

bool EndPaint(HWND Wnd, const PAINTSTRUCT& Paint) {
  if (Paint.hdc) DeleteDC(Paint.hdc);
  // With no backend or an empty paint rectangle there is nothing to report. Lookup is used because
  // the window may have been destroyed while painting, which is no error here.
  WindowRecord* w = ScreenBackend() && !Paint.rcPaint.IsEmpty() ? Lookup(Wnd) : nullptr;
  if (w) {
    TRegion painted = VisibleRegion(w, true, w->Style & WS_CLIPCHILDREN);
    TRect area = Paint.rcPaint;
    TPoint o = ClientOriginInTop(w);
    area.Offset(o.X, o.Y);
    painted.Intersect(area);
    ShowBackingChanged(w, painted);
  }
  return true;
}

HDC GetDCEx(HWND Wnd, HRGN Clip, uint32_t Flags) {
  WindowRecord* w = Check(Wnd);
  if (!w) return nullptr;
  bool window = Flags & DCX_WINDOW;
  bool clipChildren = (Flags & DCX_CLIPCHILDREN) || (w->Style & WS_CLIPCHILDREN);
  TRegion clip = VisibleRegion(w, !window, clipChildren);
  if (Clip && (Flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
    TRegion extra = RegionToPix(Clip);
    TPoint o = window ? WindowOriginInTop(w) : ClientOriginInTop(w);
    // The caller's region is relative to the client area or the window, depending on DCX_WINDOW,
    // whereas the clip is in top-level coordinates, so it is shifted by the matching origin.
    extra.Offset(o.X, o.Y);
    if (Flags & DCX_INTERSECTRGN)
      clip.Intersect(extra);
    else
      clip.Subtract(extra);
  }
  return MakeDC(w, window, std::move(clip));
}

HDC GetDC(HWND Wnd) { return GetDCEx(Wnd, nullptr, 0); }
HDC GetWindowDC(HWND Wnd) { return GetDCEx(Wnd, nullptr, DCX_WINDOW); }

int ReleaseDC(HWND Wnd, HDC DC) {
  // Drawing outside the paint cycle may have touched anything of the window that shows.
  if (WindowRecord* w = DC && ScreenBackend() ? Lookup(Wnd) : nullptr) ShowBackingChanged(w, VisibleRegion(w, false, false));
  return DC && DeleteDC(DC) ? 1 : 0;
}

// Moves the pixels inside the backing image and works out what the move left without valid
// content. With a fully visible client area 100 wide and DX = 10, columns 10 to 100 are filled
// from 0 to 90 and columns 0 to 10 are uncovered.
int ScrollWindowEx(HWND Wnd, int32_t DX, int32_t DY, const TRect* Scroll, const TRect* Clip, HRGN Update,
                   TRect* UpdateRect, uint32_t Flags) {
  WindowRecord* w = Check(Wnd);
  if (!w) return RGN_ERROR;
  TRect client = Bounds(0, 0, w->Client.Width(), w->Client.Height());
  TRect area = IntersectRect(Scroll ? *Scroll : client, client);
  TRect limit = IntersectRect(Clip ? *Clip : client, client);
  TRect scrolled = IntersectRect(area, limit);
  TPoint o = ClientOriginInTop(w);
  WindowRecord* top = TopLevelOf(w);
  TRegion vis = VisibleRegion(w, true, w->Style & WS_CLIPCHILDREN);
  vis.Offset(-o.X, -o.Y);  // client coordinates from here on
  // Pixels that arrive from a visible source inside the scrolled area.
  TRegion moved(scrolled);
  // Cut to the visible part before the shift and again after it. The first cut drops pixels whose
  // source is covered by another window, the second those whose target is.
  moved.Intersect(vis);
  moved.Offset(DX, DY);
  moved.Intersect(scrolled);
  moved.Intersect(vis);
  if (!top->Backing.empty() && !moved.IsEmpty() && (DX || DY)) {
    TRect src = moved.Bounds();
    src.Offset(-DX, -DY);
    // Copied aside first, because source and target usually overlap and writing in place would
    // overwrite pixels still to be read.
    std::vector<uint32_t> copy(static_cast<size_t>(src.Width()) * src.Height());
    for (int32_t y = 0; y < src.Height(); ++y)
      std::memcpy(&copy[static_cast<size_t>(y) * src.Width()],
                  &top->Backing[static_cast<size_t>(src.Top + y + o.Y) * top->BackingWidth + src.Left + o.X],
                  static_cast<size_t>(src.Width()) * 4);
    for (const TRect& r : moved.Rects())
      for (int32_t y = r.Top; y < r.Bottom; ++y)
        std::memcpy(&top->Backing[static_cast<size_t>(y + o.Y) * top->BackingWidth + r.Left + o.X],
                    &copy[static_cast<size_t>(y - DY - src.Top) * src.Width() + (r.Left - DX - src.Left)],
                    static_cast<size_t>(r.Width()) * 4);
    TRegion shown(moved);
    shown.Offset(o.X, o.Y);
    ShowBackingChanged(w, shown);
  }
  TRegion uncovered(scrolled);
  // Holds both the strip the scroll opened and the places whose source was hidden, since neither
  // received proper pixels.
  uncovered.Subtract(moved);
  if (Update) CopyToHandle(uncovered, Update);
  if (UpdateRect) *UpdateRect = uncovered.Bounds();
  // Without SW_INVALIDATE nothing is marked for painting, and the caller has to redraw by the
  // region or rectangle returned. Children are marked only with SW_SCROLLCHILDREN.
  if (Flags & SW_INVALIDATE)
    ChangeUpdate(w, uncovered, RDW_INVALIDATE | ((Flags & SW_ERASE) ? RDW_ERASE : 0) |
                                   ((Flags & SW_SCROLLCHILDREN) ? RDW_ALLCHILDREN : RDW_NOCHILDREN));
  return KindOf(uncovered);
}

// Host and module share the stand-in's message loop, which runs the idle handlers itself.
void StartIdleWatch() {}
void StopIdleWatch() {}

}  // namespace win
