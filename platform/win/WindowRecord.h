// Inside of the window-system stand-in, shared by its own units only: the window record
// behind a handle and the per-thread message queue.
//
// Invariants: a handle is live exactly while it is in the live table, and no handle is
// ever issued twice; Children lists are
// topmost first; Rect is in the parent's client coordinates (screen for top-level windows);
// Client is relative to the window's top-left corner; Update is in client coordinates and
// never reaches outside the client rectangle.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/Regions.h"
#include "platform/win/Windows.h"

namespace win::detail {

struct ClassRecord {
  WNDCLASS Class;
  int WindowCount = 0;
};

struct SentMessage {
  HWND Wnd;
  UINT Msg;
  WPARAM wParam;
  LPARAM lParam;
  std::promise<LRESULT> Result;
  bool Undelivered = false;  // the receiving thread ended first; set before Result
};

struct ThreadQueue {
  std::mutex Lock;
  std::condition_variable Wake;
  std::deque<MSG> Posted;
  std::deque<std::shared_ptr<SentMessage>> Sent;
  bool QuitPending = false;
  int QuitCode = 0;
  uint64_t WakeCount = 0;  // bumped by anything that should end a wait
  std::thread::id Thread;
  bool Ended = false;  // the thread has ended: nothing answers sends any more
  std::vector<WindowRecord*> Windows;  // windows created on this thread, creation order (thread-only)
};

}  // namespace win::detail

namespace win {

enum class ShowState { Normal, Minimized, Maximized };

struct WindowRecord {
  HWND Handle = nullptr;
  std::shared_ptr<detail::ClassRecord> Class;
  WNDPROC Proc = nullptr;
  HINSTANCE Instance = nullptr;
  WindowRecord* Parent = nullptr;
  WindowRecord* Owner = nullptr;
  bool MessageOnly = false;
  std::vector<WindowRecord*> Children;
  TRect Rect;
  TRect Client;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  int LayeredAlpha = -1;  // a layered window's opacity; -1 until it is given one
  intptr_t Id = 0;
  intptr_t UserData = 0;
  std::string Text;
  TRegion Update;
  bool Erase = false;
  bool FramePending = false;
  bool NoRedraw = false;
  bool Destroying = false;
  ShowState State = ShowState::Normal;
  TRect NormalRect;
  std::shared_ptr<detail::ThreadQueue> Queue;
  std::vector<uint32_t> Backing;  // top-level windows only
  int32_t BackingWidth = 0;
  int32_t BackingHeight = 0;
};

}  // namespace win

namespace win::detail {

// Answers the record when Wnd is live, else sets ERROR_INVALID_WINDOW_HANDLE and answers null.
WindowRecord* Check(HWND Wnd);
// The record of a live handle, else null, leaving the last error alone.
WindowRecord* Lookup(HWND Wnd);
bool IsLive(HWND Wnd);
// The handle of a record (null for none); records are passed around inside, handles outside.
inline HWND H(const WindowRecord* W) { return W ? W->Handle : nullptr; }
std::shared_ptr<ThreadQueue> CurrentQueue();
void WakeQueue(ThreadQueue& Queue);

// Top-level windows of the desktop, topmost first (message-only windows are not in it).
std::vector<WindowRecord*>& TopLevelWindows();
bool IsVisibleChain(const WindowRecord* W);
WindowRecord* TopLevelOf(WindowRecord* W);
// Window and client origin of W in its top-level window's coordinates.
TPoint WindowOriginInTop(const WindowRecord* W);
TPoint ClientOriginInTop(const WindowRecord* W);
// What of W's client area (Client = true) or whole window shows, in W's top-level
// window coordinates; ClipChildren removes W's visible children.
TRegion VisibleRegion(const WindowRecord* W, bool Client, bool ClipChildren);
// Adds (Validate = false) or removes Region (client coordinates of W) to or from the pending
// update regions, following RedrawWindow's rules for child windows.
void ChangeUpdate(WindowRecord* W, const TRegion& Region, uint32_t Flags);

// The pixels of a region handle (an empty region for a bad handle).
TRegion RegionToPix(HRGN Region);
// True while WM_PAINT must not be generated for W (redraw off, or under a locked window).
bool PaintSuppressed(const WindowRecord* W);

// Starts dragging W's frame (Hit: HTCAPTION moves, a border code sizes) from Start (screen):
// the following injected moves resize or move W until the button is released.
void BeginSizeMove(WindowRecord* W, LRESULT Hit, TPoint Start);

// Input state that the window code must tidy when a window goes away.
void ForgetWindowInput(WindowRecord* W);

}  // namespace win::detail
