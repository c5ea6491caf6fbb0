// The window tree, the message queue, input with hit testing and capture, invalidation and
// paint messages, handle validation, and the timer queue.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/IdleHandlers.h"
#include "platform/win/Input.h"
#include "platform/win/Timers.h"
#include "platform/win/Windows.h"

using namespace win;

namespace {

// One message as a window procedure received it. Parameters that carry pointers are kept as bare
// numbers, and what they point to may be gone by the time a test looks, so tests only compare
// them.
struct Logged {
  HWND Wnd;
  UINT Msg;
  WPARAM w;
  LPARAM l;
};

// Window procedures are plain functions without a test object, so they record here. The order is
// the order of arrival, and nested messages follow the one that caused them.
std::vector<Logged> gLog;
// Per-window answers to WM_NCHITTEST (absent = default handling).
std::map<HWND, LRESULT> gHitAnswer;
// Per-window answers to WM_MOUSEACTIVATE, with default handling for windows that are absent.
std::map<HWND, LRESULT> gActivateAnswer;
// Windows a window destroys itself while it receives WM_DESTROY.
std::map<HWND, HWND> gDestroyOnDestroy;

// The message is logged before anything else, so one that gets a prepared answer still counts as
// received.
LRESULT RecordProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  gLog.push_back({w, m, wp, lp});
  if (m == WM_NCHITTEST && gHitAnswer.count(w)) return gHitAnswer[w];
  if (m == WM_MOUSEACTIVATE && gActivateAnswer.count(w)) return gActivateAnswer[w];
  // The nested destruction runs to its end inside this message. Afterwards the window still gets
  // its own default handling.
  if (m == WM_DESTROY && gDestroyOnDestroy.count(w)) DestroyWindow(gDestroyOnDestroy[w]);
  return DefWindowProc(w, m, wp, lp);
}

// Only the address is used: it stands as the module that owns the test classes.
const int kModule = 0;

// Gives each test a registered recording class, empty logs and answers, and clean-up of the
// windows it made. The test's own thread pumps the messages, so posted input has no effect until
// Pump or a peek runs.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Input state such as capture, focus and pressed buttons outlives a single test, so it is
    // cleared before any window exists.
    ResetInputState();
    WNDCLASS c;
    c.lpszClassName = "TestWindow";
    c.lpfnWndProc = RecordProc;
    c.hInstance = &kModule;
    // Without this style a second quick press would arrive as an ordinary WM_LBUTTONDOWN.
    c.style = CS_DBLCLKS;
    RegisterClass(c);
    gLog.clear();
    gHitAnswer.clear();
    gActivateAnswer.clear();
    gDestroyOnDestroy.clear();
  }
  void TearDown() override {
    // Tests may have destroyed some of these already, so each handle is checked first. Children
    // are not listed, since they go with their parents.
    for (HWND w : FMade)
      if (IsWindow(w)) DestroyWindow(w);
    // Drains what the destruction left in the queue. The class is unregistered last, because that
    // fails while a window still uses it.
    Pump();
    UnregisterClass("TestWindow", &kModule);
  }

  // For a child, r is in the parent's client coordinates, and the two child styles are added here.
  // Only windows without a parent are remembered for TearDown.
  HWND Make(HWND parent, TRect r, uint32_t style = WS_VISIBLE) {
    HWND w = CreateWindowEx(0, "TestWindow", "", style | (parent ? WS_CHILD | WS_CLIPSIBLINGS : 0), r.Left, r.Top,
                            r.Width(), r.Height(), parent, &kModule);
    if (!parent) FMade.push_back(w);
    return w;
  }

  // Dispatches everything queued, paint messages included.
  static void Pump() {
    MSG m;
    // WM_PAINT keeps coming back until its window is validated, so a procedure that never
    // validates would loop for ever. The guard ends the loop after 10000 messages.
    for (int guard = 0; guard < 10000 && PeekMessage(m, nullptr, 0, 0, PM_REMOVE); ++guard) {
      // Taking the quit message removes it, but whatever is queued behind it stays there.
      if (m.message == WM_QUIT) break;
      DispatchMessage(m);
    }
  }

  // Returns copies in order of arrival, so a test may clear the log or cause more messages while
  // it still holds the result.
  static std::vector<Logged> Received(UINT msg) {
    std::vector<Logged> out;
    for (const Logged& l : gLog)
      if (l.Msg == msg) out.push_back(l);
    return out;
  }

  // Windows for TearDown to destroy. Tests that call CreateWindowEx directly must add theirs or
  // destroy them by hand.
  std::vector<HWND> FMade;
};

TEST_F(WindowsTest, TreeKeepsChildrenTopmostFirstAndMapsCoordinates) {
  HWND top = Make(nullptr, Bounds(100, 50, 200, 100));
  HWND a = Make(top, Bounds(10, 10, 50, 50));
  HWND b = Make(top, Bounds(20, 20, 50, 50));
  // A new child goes on top of its siblings, so b, made last, comes first.
  EXPECT_EQ(GetWindow(top, GW_CHILD), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(GetParent(a), top);
  EXPECT_EQ(GetAncestor(a, GA_ROOT), top);
  EXPECT_TRUE(IsChild(top, a));
  // The zero position and size are ignored because of the flags, which the later rectangle of b
  // confirms.
  SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  TPoint p{0, 0};
  ClientToScreen(a, p);
  // The parent's origin plus the child's: 100 + 10 and 50 + 10.
  EXPECT_EQ(p, (TPoint{110, 60}));
  TRect r;
  GetWindowRect(b, r);
  EXPECT_EQ(r, Bounds(120, 70, 50, 50));
  HWND c = Make(a, Bounds(5, 5, 10, 10));
  TPoint q{1, 2};
  MapWindowPoints(c, b, &q, 1);
  // Within top, c starts at (15,15) and b at (20,20), so (1,2) in c becomes (-4,-3) in b.
  EXPECT_EQ(q, (TPoint{1 + 15 - 20, 2 + 15 - 20}));
}

// Holds copies of the records, because the one lParam points to need not outlive its message.
std::vector<CREATESTRUCT> gCreated;
LRESULT CreationProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE || m == WM_CREATE) gCreated.push_back(*reinterpret_cast<const CREATESTRUCT*>(lp));
  return RecordProc(w, m, wp, lp);
}

// The record's address is the system's: a library that took lParam for its own parameter
// works here and reads garbage there.
TEST_F(WindowsTest, CreationMessagesCarryTheCreatorsParameterInARecord) {
  WNDCLASS c;
  c.lpszClassName = "CreationWindow";
  c.lpfnWndProc = CreationProc;
  c.hInstance = &kModule;
  ASSERT_TRUE(RegisterClass(c));
  HWND top = Make(nullptr, Bounds(0, 0, 50, 50));
  int parameter = 0;
  gCreated.clear();
  // Created directly, since Make offers neither another class nor a creation parameter.
  HWND w = CreateWindowEx(0, "CreationWindow", "t", WS_CHILD, 1, 2, 30, 40, top, &kModule, &parameter);
  ASSERT_NE(w, nullptr);
  // One record from WM_NCCREATE and one from WM_CREATE.
  ASSERT_EQ(gCreated.size(), 2u);
  for (const CREATESTRUCT& r : gCreated) {
    EXPECT_EQ(r.lpCreateParams, &parameter);
    EXPECT_EQ(r.hwndParent, top);
    EXPECT_EQ((std::vector<int32_t>{r.x, r.y, r.cx, r.cy}), (std::vector<int32_t>{1, 2, 30, 40}));
    EXPECT_EQ(r.style, int32_t(WS_CHILD));
  }
  // The window has to go before its class can be unregistered.
  DestroyWindow(w);
  UnregisterClass("CreationWindow", &kModule);
}

// With a nonzero wParam, rgrc[0] comes in as the window's rectangle and goes out as the client's.
// The four different insets reveal any mixed-up side. The early return means these messages do not
// appear in gLog.
LRESULT FrameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCALCSIZE && wp) {
    auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
    p->rgrc[0].Left += 3;
    p->rgrc[0].Top += 4;
    p->rgrc[0].Right -= 5;
    p->rgrc[0].Bottom -= 6;
    return 0;
  }
  return RecordProc(w, m, wp, lp);
}

TEST_F(WindowsTest, NonClientSizeGivesTheClientRectangle) {
  WNDCLASS c;
  c.lpszClassName = "Framed";
  c.lpfnWndProc = FrameProc;
  c.hInstance = &kModule;
  ASSERT_TRUE(RegisterClass(c));
  HWND top = Make(nullptr, Bounds(0, 0, 100, 100));
  HWND f = CreateWindowEx(0, "Framed", "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 30, top, &kModule);
  TRect cr;
  GetClientRect(f, cr);
  // 40 - 3 - 5 = 32 wide and 30 - 4 - 6 = 20 high. Client coordinates start at 0 whatever the
  // inset.
  EXPECT_EQ(cr, Bounds(0, 0, 32, 20));
  TPoint p{0, 0};
  ClientToScreen(f, p);
  // The client origin is the window's (10,10) plus the left and top insets of 3 and 4.
  EXPECT_EQ(p, (TPoint{13, 14}));
  // Resizing must ask for the client area again: 60 - 8 = 52 and 60 - 10 = 50.
  SetWindowPos(f, nullptr, 0, 0, 60, 60, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(f, cr);
  EXPECT_EQ(cr, Bounds(0, 0, 52, 50));
  DestroyWindow(f);
  EXPECT_TRUE(UnregisterClass("Framed", &kModule));
}

// Three kinds of bad handle go through the same calls: one whose window was destroyed, an address
// that never was a window, and null.
TEST_F(WindowsTest, BadHandlesFailWithoutHarm) {
  HWND top = Make(nullptr, Bounds(0, 0, 10, 10));
  DestroyWindow(top);
  HWND bogus = reinterpret_cast<HWND>(0x1234);
  for (HWND h : {top, bogus, static_cast<HWND>(nullptr)}) {
    // Cleared on each turn, so an error left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    // Null is replaced here because posting to a null window is valid: it puts a message in the
    // calling thread's own queue.
    EXPECT_FALSE(PostMessage(h == nullptr ? bogus : h, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_FALSE(SetWindowPos(h, nullptr, 0, 0, 1, 1, 0));
    EXPECT_FALSE(InvalidateRect(h, nullptr, true));
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_EQ(SetCapture(h), nullptr);
    // A failed SetCapture must not leave the bad handle behind as the capture window.
    EXPECT_EQ(GetCapture(), nullptr);
    TRect r;
    EXPECT_FALSE(GetWindowRect(h, r));
    EXPECT_EQ(GetWindowLongPtr(h, GWL_STYLE), 0);
    EXPECT_EQ(DispatchMessage(MSG{h, WM_USER, 0, 0, 0, {}}), 0);
  }
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, &kModule), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_EQ(CreateWindowEx(0, "TestWindow", "", WS_CHILD, 0, 0, 1, 1, bogus, &kModule), nullptr);
}

// A new window's record may land where a destroyed one's was; the old handle must not reach it.
TEST_F(WindowsTest, AHandleOfADestroyedWindowStaysInvalidThroughManyCreations) {
  std::vector<HWND> dead;
  // Many rounds of creating and destroying give storage every chance to be reused, which is when
  // an old handle could come to match a new window.
  for (int i = 0; i < 1000; ++i) {
    HWND w = Make(nullptr, Bounds(0, 0, 10, 10));
    DestroyWindow(w);
    dead.push_back(w);
  }
  HWND fresh = Make(nullptr, Bounds(0, 0, 10, 10));
  HWND child = Make(fresh, Bounds(0, 0, 5, 5));
  // Cleared after the live windows are made, so any message that reaches one of them through a
  // dead handle shows up in the log.
  gLog.clear();
  for (HWND h : dead) {
    ASSERT_NE(h, fresh);
    ASSERT_NE(h, child);
    SetLastError(0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    EXPECT_FALSE(IsChild(h, child));
  }
  EXPECT_TRUE(gLog.empty());
  EXPECT_TRUE(IsChild(fresh, child));
  EXPECT_EQ(GetParent(child), fresh);
  DestroyWindow(fresh);
}

TEST_F(WindowsTest, DestroyingSendsDestroyToParentThenChildrenAndDropsQueuedMessages) {
  HWND top = Make(nullptr, Bounds(0, 0, 50, 50));
  HWND kid = Make(top, Bounds(0, 0, 10, 10));
  // Left in the queue on purpose, so that the destruction has a pending message to drop.
  PostMessage(kid, WM_USER + 1, 0, 0);
  gLog.clear();
  DestroyWindow(top);
  std::vector<Logged> d = Received(WM_DESTROY);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].Wnd, top);
  EXPECT_EQ(d[1].Wnd, kid);
  EXPECT_FALSE(IsWindow(kid));
  // The log is emptied before pumping, so a delivery to the destroyed child could only come from
  // the queue.
  gLog.clear();
  Pump();
  EXPECT_TRUE(Received(WM_USER + 1).empty());
}

// Destroying the first child destroys the second, whose WM_DESTROY asks for the first again.
// Unless a window already on its way out is recognised, the two would call each other without end.
TEST_F(WindowsTest, AChildThatItsParentDestroysWhileBeingDestroyedGoesOnce) {
  HWND top = Make(nullptr, Bounds(0, 0, 50, 50));
  HWND first = Make(top, Bounds(0, 0, 10, 10));
  HWND second = Make(top, Bounds(10, 0, 10, 10));
  // Whichever child goes first takes its sibling along, and asks again for the parent,
  // which is already going.
  gDestroyOnDestroy[first] = second;
  gDestroyOnDestroy[second] = first;
  HWND third = Make(top, Bounds(20, 0, 10, 10));
  gDestroyOnDestroy[third] = top;
  gLog.clear();
  DestroyWindow(top);
  // Four windows, four messages of each kind: a window destroyed twice would raise the count, and
  // one skipped would lower it.
  EXPECT_EQ(Received(WM_DESTROY).size(), 4u);
  EXPECT_EQ(Received(WM_NCDESTROY).size(), 4u);
  EXPECT_FALSE(IsWindow(first) || IsWindow(second) || IsWindow(third) || IsWindow(top));
}

TEST_F(WindowsTest, PaintMessagesComeFromUpdateRegionsAfterPostedMessages) {
  HWND top = Make(nullptr, Bounds(0, 0, 50, 50));
  // Takes away the paint that creating a visible window caused, so the queue starts empty.
  Pump();
  MSG m;
  EXPECT_FALSE(PeekMessage(m, nullptr, 0, 0, PM_REMOVE));
  TRect r = Bounds(5, 5, 10, 10);
  InvalidateRect(top, &r, false);
  PostMessage(top, WM_USER, 7, 0);
  // The invalidation came first, yet the posted message is handed out first: painting waits until
  // nothing else is queued.
  ASSERT_TRUE(PeekMessage(m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(PeekMessage(m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  TRect u;
  EXPECT_TRUE(GetUpdateRect(top, &u, false));
  EXPECT_EQ(u, r);
  // Painting is not removed from the queue: it stays until the window is validated.
  ASSERT_TRUE(PeekMessage(m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  // The default handling of WM_PAINT validates the window, so the next peek finds nothing.
  DispatchMessage(m);
  EXPECT_FALSE(PeekMessage(m, nullptr, 0, 0, PM_REMOVE));
  // A hidden window collects no paint.
  ShowWindow(top, SW_HIDE);
  InvalidateRect(top, nullptr, false);
  EXPECT_FALSE(PeekMessage(m, nullptr, 0, 0, PM_REMOVE));
}

// Each step pumps before the next, because an update region left over from one would be taken for
// the result of another.
TEST_F(WindowsTest, InvalidationReachesChildrenUnlessClipChildrenOrNoChildren) {
  HWND top = Make(nullptr, Bounds(0, 0, 50, 50));
  HWND kid = Make(top, Bounds(10, 10, 10, 10));
  Pump();
  TRect r = Bounds(0, 0, 15, 15);
  InvalidateRect(top, &r, false);
  TRect u;
  EXPECT_TRUE(GetUpdateRect(kid, &u, false));
  // The invalid area ends at 15 and the child starts at 10, which leaves 5 by 5 pixels, given in
  // the child's own coordinates.
  EXPECT_EQ(u, Bounds(0, 0, 5, 5));
  Pump();
  RedrawWindow(top, &r, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
  EXPECT_FALSE(GetUpdateRect(kid, &u, false));
  Pump();
  // With this style the parent leaves its children's area out, so the same call no longer reaches
  // the child.
  SetWindowLongPtr(top, GWL_STYLE, GetWindowLongPtr(top, GWL_STYLE) | WS_CLIPCHILDREN);
  InvalidateRect(top, &r, false);
  EXPECT_FALSE(GetUpdateRect(kid, &u, false));
}

TEST_F(WindowsTest, QueueHandsOverPostsFromOtherThreadsAndRunsIdleOnEmpty) {
  HWND top = Make(nullptr, Bounds(0, 0, 10, 10));
  Pump();
  int idle = 0;
  int id = AddIdleHandler([&] { ++idle; });
  std::thread t([top] {
    for (int i = 0; i < 3; ++i) PostMessage(top, WM_USER + i, 0, 0);
  });
  std::vector<UINT> got;
  MSG m;
  while (got.size() < 3 && GetMessage(m, nullptr, 0, 0))
    if (m.message >= WM_USER) got.push_back(m.message);
  t.join();
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_USER + 2}));
  // Quit is taken whatever the filter says.
  PostQuitMessage(3);
  // This message lies outside the filter of the peek below, so it stays queued until GetMessage
  // fetches it.
  PostMessage(top, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessage(m, top, WM_USER + 5, WM_USER + 5, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  // The waits above may have run the handler any number of times. Counting starts afresh, with one
  // message already waiting.
  idle = 0;
  ASSERT_TRUE(GetMessage(m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER);
  std::thread late([top] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PostMessage(top, WM_USER + 9, 0, 0);
  });
  // The queue is empty now, so the handler runs once, and the call then sleeps until the late post
  // wakes it. The delay in the thread leaves time for that.
  ASSERT_TRUE(GetMessage(m, nullptr, 0, 0));
  late.join();
  EXPECT_EQ(m.message, WM_USER + 9);
  EXPECT_EQ(idle, 1);
  // The handler refers to a local variable, so it has to be removed before the test returns.
  RemoveIdleHandler(id);
}

// -5 marks that no answer has come yet. The loop never dispatches anything: a message sent from
// another thread is answered while the owner looks at its queue, even with PM_NOREMOVE.
TEST_F(WindowsTest, SendingToAnotherThreadWaitsForItsAnswer) {
  HWND top = Make(nullptr, Bounds(0, 0, 10, 10));
  std::atomic<LRESULT> answer{-5};
  std::thread t([&] { answer = SendMessage(top, WM_NCHITTEST, 0, MakeLParam(2, 2)); });
  MSG m;
  while (answer == -5) PeekMessage(m, nullptr, 0, 0, PM_NOREMOVE);
  t.join();
  EXPECT_EQ(answer, HTCLIENT);
}

// Covers both a send already waiting when the owner thread ends and one made after it has ended.
// Neither may block.
TEST_F(WindowsTest, SendingToAWindowWhoseThreadEndsFails) {
  HWND orphan = nullptr;
  std::promise<void> made, ended;
  std::thread owner([&] {
    // A window belongs to the thread that creates it. Make also changes FMade from this thread,
    // which the wait on the promise keeps apart from any use by the test's thread.
    orphan = Make(nullptr, Bounds(0, 0, 10, 10));
    made.set_value();
    ended.get_future().wait();  // answers nothing sent meanwhile
  });
  made.get_future().wait();
  // Each send runs on a thread of its own, so one that never returns fails the test instead
  // of hanging it.
  auto send = [orphan] {
    // Shared ownership lets the detached thread deliver its result even if the test has already
    // given up and returned.
    auto sent = std::make_shared<std::promise<std::pair<LRESULT, uint32_t>>>();
    std::thread([orphan, sent] {
      // The last error is kept per thread, so it is cleared and read on the thread that sends.
      SetLastError(0);
      LRESULT r = SendMessage(orphan, WM_NCHITTEST, 0, MakeLParam(2, 2));
      sent->set_value({r, GetLastError()});
    }).detach();
    return sent->get_future();
  };
  std::future<std::pair<LRESULT, uint32_t>> waiting = send();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // queued before the thread ends
  ended.set_value();
  owner.join();
  std::future<std::pair<LRESULT, uint32_t>> late = send();
  for (auto* answer : {&waiting, &late}) {
    if (answer->wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      std::erase(FMade, orphan);  // destroying it would send to it again
      FAIL() << "a send to a window of an ended thread did not return";
    }
    // The sender gets 0 together with the invalid handle error, which tells the failure from a
    // window that answered 0.
    EXPECT_EQ(answer->get(), std::make_pair(LRESULT{0}, ERROR_INVALID_WINDOW_HANDLE));
  }
}

TEST_F(WindowsTest, HitTestingSkipsTransparentWindowsAndPostsClientCoordinates) {
  HWND top = Make(nullptr, Bounds(100, 100, 100, 100));
  HWND below = Make(top, Bounds(0, 0, 50, 50));
  HWND above = Make(top, Bounds(10, 10, 50, 50));
  // Made active beforehand, so the clicks below are plain input and cause no change of activation.
  SetActiveWindow(top);
  Pump();
  gLog.clear();
  InjectClick(MouseButton::Left, TPoint{120, 120});
  Pump();
  auto downs = Received(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].Wnd, above);
  // The window above starts at (110,110) on the screen, so (120,120) is (10,10) in its client
  // area.
  EXPECT_EQ(PointFromLParam(downs[0].l), (TPoint{10, 10}));
  EXPECT_EQ(downs[0].w & MK_LBUTTON, MK_LBUTTON);
  // HTTRANSPARENT passes the point on to the next sibling. It starts at (100,100), so (121,122)
  // arrives there as (21,22).
  gHitAnswer[above] = HTTRANSPARENT;
  gLog.clear();
  InjectClick(MouseButton::Left, TPoint{121, 122});
  Pump();
  downs = Received(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].Wnd, below);
  EXPECT_EQ(PointFromLParam(downs[0].l), (TPoint{21, 22}));
  EXPECT_EQ(WindowFromPoint(TPoint{121, 122}), below);
  // At (105,105) only the lower child covers the parent. With that child transparent the parent is
  // asked, and its caption answer turns the press into a non-client message: the hit code is in
  // wParam and the position in screen coordinates.
  gHitAnswer[top] = HTCAPTION;
  gHitAnswer[below] = HTTRANSPARENT;
  gLog.clear();
  InjectMouseButton(MouseButton::Left, true, TPoint{105, 105});
  Pump();
  auto nc = Received(WM_NCLBUTTONDOWN);
  ASSERT_EQ(nc.size(), 1u);
  EXPECT_EQ(nc[0].Wnd, top);
  EXPECT_EQ(nc[0].w, static_cast<WPARAM>(HTCAPTION));
  EXPECT_EQ(PointFromLParam(nc[0].l), (TPoint{105, 105}));
  // Releases the button, so it does not stay pressed in the input state.
  InjectMouseButton(MouseButton::Left, false, TPoint{105, 105});
}

TEST_F(WindowsTest, TransparentWindowsLetTheMouseThroughButNotTheirChildren) {
  HWND below = Make(nullptr, Bounds(0, 0, 100, 100));
  HWND glass = Make(nullptr, Bounds(0, 0, 100, 100));
  SetWindowLongPtr(glass, GWL_EXSTYLE, WS_EX_TRANSPARENT);
  HWND button = Make(glass, Bounds(10, 10, 10, 10));
  // Confirms that the transparent window lies on top; otherwise the next check would prove
  // nothing.
  EXPECT_EQ(GetWindow(glass, GW_HWNDNEXT), below);
  EXPECT_EQ(WindowFromPoint(TPoint{50, 50}), below);
  // The child does not have the style itself and is still hit, although its parent lets the point
  // through.
  EXPECT_EQ(WindowFromPoint(TPoint{15, 15}), button);
}

TEST_F(WindowsTest, CaptureTakesAllMouseInputAndNotifiesTheLoser) {
  HWND top = Make(nullptr, Bounds(0, 0, 100, 100));
  HWND a = Make(top, Bounds(0, 0, 20, 20));
  HWND b = Make(top, Bounds(50, 50, 20, 20));
  SetActiveWindow(top);
  // The captured window covers only (0,0)-(20,20), while all the input below falls on its sibling.
  SetCapture(a);
  Pump();
  gLog.clear();
  InjectMouseMove(TPoint{60, 60});
  InjectClick(MouseButton::Right, TPoint{60, 60});
  Pump();
  for (UINT msg : {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP}) {
    auto r = Received(msg);
    // Exactly one of each: the click repeats the position of the move and adds no second
    // WM_MOUSEMOVE.
    ASSERT_EQ(r.size(), 1u) << msg;
    EXPECT_EQ(r[0].Wnd, a);
    // Because a starts at the screen origin, client and screen coordinates agree, even for a point
    // outside the window.
    EXPECT_EQ(PointFromLParam(r[0].l), (TPoint{60, 60}));
  }
  EXPECT_TRUE(Received(WM_SETCURSOR).empty());
  gLog.clear();
  // The loser is told at once, without pumping, and lParam names the window that takes over.
  SetCapture(b);
  auto changed = Received(WM_CAPTURECHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].Wnd, a);
  EXPECT_EQ(changed[0].l, reinterpret_cast<LPARAM>(b));
  // Destroying the window that holds the capture releases it, so no dead handle remains.
  DestroyWindow(b);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowsTest, RightButtonUpAsksForTheContextMenuInScreenCoordinates) {
  HWND top = Make(nullptr, Bounds(10, 10, 100, 100));
  HWND kid = Make(top, Bounds(5, 5, 20, 20));
  SetActiveWindow(top);
  Pump();
  gLog.clear();
  InjectClick(MouseButton::Right, TPoint{20, 20});
  Pump();
  auto menus = Received(WM_CONTEXTMENU);
  ASSERT_EQ(menus.size(), 2u);  // the child's default handling passes it to the parent
  EXPECT_EQ(menus[0].Wnd, kid);
  EXPECT_EQ(menus[0].w, reinterpret_cast<WPARAM>(kid));
  // The position stays in screen coordinates. In client coordinates of the child it would be
  // (5,5).
  EXPECT_EQ(PointFromLParam(menus[0].l), (TPoint{20, 20}));
  EXPECT_EQ(menus[1].Wnd, top);
}

// Goes through three answers: no activation but the click arrives, activation, and no activation
// with the click dropped.
TEST_F(WindowsTest, ClickingAnInactiveWindowAsksHowToActivate) {
  HWND host = Make(nullptr, Bounds(0, 0, 50, 50));
  HWND other = Make(nullptr, Bounds(200, 0, 50, 50));
  HWND kid = Make(host, Bounds(0, 0, 20, 20));
  SetActiveWindow(other);
  gActivateAnswer[kid] = MA_NOACTIVATE;
  Pump();
  gLog.clear();
  InjectClick(MouseButton::Left, TPoint{5, 5});
  Pump();
  EXPECT_EQ(GetActiveWindow(), other);
  ASSERT_EQ(Received(WM_MOUSEACTIVATE).size(), 1u);
  EXPECT_EQ(Received(WM_LBUTTONDOWN).size(), 1u);
  gActivateAnswer[kid] = MA_ACTIVATE;
  InjectClick(MouseButton::Left, TPoint{5, 5});
  Pump();
  // The question goes to the child under the mouse, but what becomes active is its top-level
  // window, which also gets the focus.
  EXPECT_EQ(GetActiveWindow(), host);
  EXPECT_EQ(GetFocus(), host);
  gActivateAnswer[kid] = MA_NOACTIVATEANDEAT;
  SetActiveWindow(other);
  gLog.clear();
  InjectMouseButton(MouseButton::Left, true, TPoint{5, 5});
  Pump();
  // Only the press is swallowed here. The release that follows keeps the button from staying down.
  EXPECT_TRUE(Received(WM_LBUTTONDOWN).empty());
  InjectMouseButton(MouseButton::Left, false, TPoint{5, 5});
}

TEST_F(WindowsTest, DoubleClicksNeedTheClassStyle) {
  HWND top = Make(nullptr, Bounds(0, 0, 50, 50));
  SetActiveWindow(top);
  Pump();
  gLog.clear();
  // The window receives down, up, double click, up: the second press is replaced by
  // WM_LBUTTONDBLCLK, while both releases stay ordinary.
  InjectDoubleClick(MouseButton::Left, TPoint{5, 5});
  Pump();
  EXPECT_EQ(Received(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Received(WM_LBUTTONDBLCLK).size(), 1u);
  EXPECT_EQ(Received(WM_LBUTTONUP).size(), 2u);
}

TEST_F(WindowsTest, FocusKeysAndWheelGoToTheFocusWindow) {
  HWND top = Make(nullptr, Bounds(0, 0, 50, 50));
  HWND a = Make(top, Bounds(0, 0, 20, 20));
  HWND b = Make(top, Bounds(25, 25, 20, 20));
  SetFocus(a);
  // Giving the focus to a child also activates its top-level window.
  EXPECT_EQ(GetActiveWindow(), top);
  Pump();
  gLog.clear();
  EXPECT_EQ(SetFocus(b), a);
  auto kill = Received(WM_KILLFOCUS);
  ASSERT_EQ(kill.size(), 1u);
  EXPECT_EQ(kill[0].Wnd, a);
  InjectKey('A', true);
  InjectKey('A', false);
  // The point lies over a, yet the message goes to b, because the wheel follows the focus and not
  // the mouse.
  InjectMouseWheel(-WHEEL_DELTA, TPoint{5, 5});
  Pump();
  auto keys = Received(WM_KEYDOWN);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].Wnd, b);
  EXPECT_EQ(keys[0].w, static_cast<WPARAM>('A'));
  auto wheel = Received(WM_MOUSEWHEEL);
  // More than one may be logged, so only the first receiver is checked.
  ASSERT_GE(wheel.size(), 1u);
  EXPECT_EQ(wheel[0].Wnd, b);
  // The distance is a signed number in the high word, so it must be read as signed for a backward
  // turn to stay negative.
  EXPECT_EQ(HiWordSigned(static_cast<intptr_t>(wheel[0].w)), -WHEEL_DELTA);
  InjectKey(VK_MENU, true);
  InjectKey('X', true);
  InjectKey('X', false);
  InjectKey(VK_MENU, false);
  // Keys wait in the queue until pumped, so clearing the log after injecting them loses nothing.
  gLog.clear();
  Pump();
  // One for the Alt key itself and one for X pressed while Alt is held.
  EXPECT_EQ(Received(WM_SYSKEYDOWN).size(), 2u);
  EXPECT_TRUE(Received(WM_KEYDOWN).empty());
  // Disabling the focus window takes the focus from it, and the SetFocus that follows is refused.
  EnableWindow(b, false);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(SetFocus(b), nullptr);
}

TEST_F(WindowsTest, CursorShapeComesFromSetCursorOnMoves) {
  WNDCLASS c;
  c.lpszClassName = "HandWindow";
  c.lpfnWndProc = RecordProc;
  c.hInstance = &kModule;
  c.hCursor = IDC_HAND;
  ASSERT_TRUE(RegisterClass(c));
  HWND top = Make(nullptr, Bounds(0, 0, 50, 50));
  HWND hand = CreateWindowEx(0, "HandWindow", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, &kModule);
  // Starts from a cursor that neither check expects, so each result must come from a move.
  SetCursor(IDC_ARROW);
  InjectMouseMove(TPoint{5, 5});
  // Nothing is pumped: by the time the injection returns, the cursor has been set from the class
  // of the window under it.
  EXPECT_EQ(GetCursor(), IDC_HAND);
  gHitAnswer[top] = HTLEFT;
  InjectMouseMove(TPoint{30, 30});
  // The second point misses the small child. The parent reports its left border, and default
  // handling picks the sizing cursor for that hit code.
  EXPECT_EQ(GetCursor(), IDC_SIZEWE);
  DestroyWindow(hand);
  UnregisterClass("HandWindow", &kModule);
}

TEST_F(WindowsTest, MessageOnlyWindowsAreNeverHitOrPainted) {
  HWND m = CreateWindowEx(0, "TestWindow", "", WS_VISIBLE, 0, 0, 100, 100, HWND_MESSAGE, &kModule);
  // Made without Make, which would have added the child styles because of the parent argument, so
  // it is listed here for TearDown.
  FMade.push_back(m);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WindowFromPoint(TPoint{5, 5}), nullptr);
  InvalidateRect(m, nullptr, true);
  MSG msg;
  // Neither creation with WS_VISIBLE nor the invalidation leaves a paint message behind.
  EXPECT_FALSE(PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(PostMessage(m, WM_USER, 1, 2));
  ASSERT_TRUE(PeekMessage(msg, m, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(msg.lParam, 2);
}

TEST_F(WindowsTest, ClassesBelongToTheirModuleAndStayWhileWindowsUseThem) {
  // A second object provides a second address, so the same class name can be registered again
  // under another module.
  static const int otherModule = 0;
  WNDCLASS c;
  c.lpszClassName = "TestWindow";
  c.lpfnWndProc = RecordProc;
  c.hInstance = &otherModule;
  EXPECT_TRUE(RegisterClass(c));
  EXPECT_FALSE(RegisterClass(c));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  HWND w = CreateWindowEx(0, "TestWindow", "", 0, 0, 0, 1, 1, nullptr, &otherModule);
  // A class in use cannot be removed. After its window is destroyed, the same call succeeds.
  EXPECT_FALSE(UnregisterClass("TestWindow", &otherModule));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(w);
  WNDCLASS info;
  ASSERT_TRUE(GetClassInfo(&otherModule, "TestWindow", info));
  EXPECT_EQ(info.lpfnWndProc, &RecordProc);
  EXPECT_TRUE(UnregisterClass("TestWindow", &otherModule));
}

std::vector<std::string> gHookLog;
// Kept globally because the hook function needs its own handle to call the next hook.
HHOOK gMouseHook = nullptr;
// A nonzero result stops the message before it reaches the window. Only the right press in the
// non-client area is stopped; the rest goes on to the next hook.
LRESULT MouseHook(int code, WPARAM w, LPARAM l) {
  auto* m = reinterpret_cast<MOUSEHOOKSTRUCT*>(l);
  gHookLog.push_back("mouse " + std::to_string(w) + " hit " + std::to_string(m->wHitTestCode));
  if (w == WM_NCRBUTTONDOWN) return 1;  // swallow it
  return CallNextHookEx(gMouseHook, code, w, l);
}
// Notes a single message number, as the many other sent messages would bury it in the log.
LRESULT SentHook(int, WPARAM, LPARAM l) {
  auto* c = reinterpret_cast<CWPSTRUCT*>(l);
  if (c->message == WM_USER + 3) gHookLog.push_back("sent");
  return 0;
}

TEST_F(WindowsTest, HooksSeeMouseAndSentMessagesAndMaySwallowMouseMessages) {
  HWND top = Make(nullptr, Bounds(0, 0, 50, 50));
  SetActiveWindow(top);
  Pump();
  gMouseHook = SetWindowsHookEx(WH_MOUSE, MouseHook, &kModule, 0);
  HHOOK sent = SetWindowsHookEx(WH_CALLWNDPROC, SentHook, &kModule, 0);
  // The caption answer makes the presses below arrive as non-client messages, the kind the hook
  // swallows.
  gHitAnswer[top] = HTCAPTION;
  gLog.clear();
  InjectMouseButton(MouseButton::Right, true, TPoint{5, 5});
  InjectMouseButton(MouseButton::Right, false, TPoint{5, 5});
  Pump();
  EXPECT_TRUE(Received(WM_NCRBUTTONDOWN).empty());
  EXPECT_EQ(Received(WM_NCRBUTTONUP).size(), 1u);
  SendMessage(top, WM_USER + 3, 0, 0);
  EXPECT_EQ(gHookLog.back(), "sent");
  // Moving to the point comes before pressing there, so the first entry is a move. Hit code 2 is
  // HTCAPTION.
  EXPECT_EQ(gHookLog[0], "mouse " + std::to_string(WM_NCMOUSEMOVE) + " hit 2");
  EXPECT_TRUE(UnhookWindowsHookEx(gMouseHook));
  EXPECT_TRUE(UnhookWindowsHookEx(sent));
  // The handle was removed one line earlier, so a second removal fails.
  EXPECT_FALSE(UnhookWindowsHookEx(sent));
  EXPECT_EQ(SetWindowsHookEx(99, MouseHook, &kModule, 0), nullptr);
}

// ---- timer queue ----

struct TickCounter {
  // Set before the timer starts and only read afterwards, so the callback may use it without a
  // lock.
  HWND Target;
  // Atomic because the timer's thread counts while the test's thread reads.
  std::atomic<int> Ticks{0};
};

// Runs on the timer's thread, so it does no more than count and post. The window procedure itself
// runs on the thread that owns the window.
void PostTick(void* p, bool) {
  auto* c = static_cast<TickCounter*>(p);
  c->Ticks++;
  PostMessage(c->Target, WM_USER + 77, 0, 0);
}

TEST_F(WindowsTest, TimerCallbacksPostToTheUserInterfaceThread) {
  HWND hidden = CreateWindowEx(0, "TestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, &kModule);
  FMade.push_back(hidden);
  // The callback works on this local object, so the timer must be gone before the test returns.
  TickCounter c{hidden};
  HANDLE t = nullptr;
  ASSERT_TRUE(CreateTimerQueueTimer(t, nullptr, PostTick, &c, 1, 1, WT_EXECUTEINTIMERTHREAD));
  MSG m;
  int seen = 0;
  while (seen < 3 && GetMessage(m, nullptr, 0, 0))
    if (m.message == WM_USER + 77 && m.hwnd == hidden) ++seen;
  // The last argument makes the call wait for a callback still running. Without the wait, the
  // count read next could still change.
  EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, t, true));
  int after = c.Ticks;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(c.Ticks, after);  // no callback runs once deletion returned
  EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, nullptr, true));
  HANDLE bad = nullptr;
  // A missing callback is refused, and the handle keeps its null value.
  EXPECT_FALSE(CreateTimerQueueTimer(bad, nullptr, nullptr, nullptr, 1, 1, 0));
  EXPECT_EQ(bad, nullptr);
}

TEST(TimerPeriods, BeginAndEndPairUp) {
  EXPECT_EQ(CurrentTimerPeriod(), 0u);
  EXPECT_EQ(timeBeginPeriod(4), TIMERR_NOERROR);
  EXPECT_EQ(timeBeginPeriod(2), TIMERR_NOERROR);
  // Of all the periods requested, the smallest one counts. Ending the 2 brings back the 4 that is
  // still open.
  EXPECT_EQ(CurrentTimerPeriod(), 2u);
  EXPECT_EQ(timeEndPeriod(2), TIMERR_NOERROR);
  EXPECT_EQ(CurrentTimerPeriod(), 4u);
  // Each end must match an open begin of the same period, and the only request for 2 has already
  // been ended.
  EXPECT_EQ(timeEndPeriod(2), TIMERR_NOCANDO);
  EXPECT_EQ(timeEndPeriod(4), TIMERR_NOERROR);
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

}  // namespace

namespace {

// The bytes run blue, green, red, so 0x0000FF is red. The value is read when the painting happens,
// so a test sets it before pumping and not before invalidating.
TColor gFill = 0x0000FF;
LRESULT FillProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, ps);
    // Far larger than any window here, so what ends up painted is decided by the clipping alone.
    TRect all = Bounds(-100, -100, 1000, 1000);
    FillSolidRect(dc, all, gFill);
    // Ends the painting and leaves the window valid. The return below skips RecordProc, so these
    // paint messages are not logged.
    EndPaint(w, ps);
    return 0;
  }
  return RecordProc(w, m, wp, lp);
}

// Adds a class that fills itself with gFill, and a way to compare the window's pixels as text.
class PaintTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    WNDCLASS c;
    c.lpszClassName = "Filler";
    c.lpfnWndProc = FillProc;
    c.hInstance = &kModule;
    RegisterClass(c);
  }
  void TearDown() override {
    // The base class destroys the windows first, since the class below cannot be unregistered
    // while they exist.
    WindowsTest::TearDown();
    UnregisterClass("Filler", &kModule);
  }
  HWND MakeFiller(HWND parent, TRect r, uint32_t style = WS_VISIBLE) {
    HWND w = CreateWindowEx(0, "Filler", "", style | (parent ? WS_CHILD | WS_CLIPSIBLINGS : 0), r.Left, r.Top,
                            r.Width(), r.Height(), parent, &kModule);
    if (!parent) FMade.push_back(w);
    return w;
  }
  // Turns the window's stored pixels into one letter each and one line per row. Pixels hold red in
  // the high byte, the reverse of TColor, so a fill of 0x0000FF is found as 0xFF0000 and gives R.
  // An unexpected colour gives a question mark and fails the comparison.
  static std::string Picture(HWND top) {
    BackingImage img;
    GetBackingImage(top, img);
    std::string s;
    for (int y = 0; y < img.Height; ++y) {
      for (int x = 0; x < img.Width; ++x) {
        // The screen shows the colour alone; fills leave the fourth byte 0 as the system's do.
        uint32_t p = img.Bits[y * img.Width + x] & 0xFFFFFF;
        s += p == 0 ? '.' : p == 0xFF0000 ? 'R' : p == 0x00FF00 ? 'G' : p == 0x0000FF ? 'B' : '?';
      }
      s += '\n';
    }
    return s;
  }
};

TEST_F(PaintTest, PaintingIsClippedToTheUpdateRegionAndTheVisibleChildren) {
  HWND top = MakeFiller(nullptr, Bounds(0, 0, 6, 4), WS_VISIBLE | WS_CLIPCHILDREN);
  gFill = 0x0000FF;  // red
  Pump();
  // Created without WS_VISIBLE, so for now it takes nothing away from its parent's painting.
  HWND kid = MakeFiller(top, Bounds(1, 1, 2, 2), 0);
  gFill = 0x00FF00;
  TRect r = Bounds(3, 0, 3, 2);
  InvalidateRect(top, &r, false);
  Pump();
  // Only columns 3 to 5 of the first two rows were invalid, so only they turn green although the
  // whole window was filled.
  EXPECT_EQ(Picture(top), "RRRGGG\nRRRGGG\nRRRRRR\nRRRRRR\n");
  gFill = 0xFF0000;  // blue
  ShowWindow(kid, SW_SHOWNA);
  InvalidateRect(top, nullptr, false);
  gLog.clear();
  MSG m;
  // The parent paints around its visible child; the child paints its own pixels after it.
  ASSERT_TRUE(PeekMessage(m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, top);
  DispatchMessage(m);
  // The child's four pixels keep the red of the first fill, because WS_CLIPCHILDREN leaves them
  // out of the parent's painting.
  EXPECT_EQ(Picture(top), "BBBBBB\nBRRBBB\nBRRBBB\nBBBBBB\n");
  ASSERT_TRUE(PeekMessage(m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, kid);
  DispatchMessage(m);
  EXPECT_EQ(Picture(top), "BBBBBB\nBBBBBB\nBBBBBB\nBBBBBB\n");
  EXPECT_FALSE(PeekMessage(m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(PaintTest, ScrollingMovesPixelsAndInvalidatesWhatIsUncovered) {
  HWND top = MakeFiller(nullptr, Bounds(0, 0, 4, 3));
  gFill = 0x0000FF;
  Pump();
  HDC dc = GetDC(top);
  // Marks the first column green, so the shift can be seen: each row goes from GRRR to GRGR.
  FillSolidRect(dc, Bounds(0, 0, 1, 3), 0x00FF00);
  ReleaseDC(top, dc);
  HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
  TRect box;
  // Moves everything two columns to the right. The strip uncovered on the left is reported through
  // the region and the box, and SW_INVALIDATE also makes it the update region.
  EXPECT_EQ(ScrollWindowEx(top, 2, 0, nullptr, nullptr, uncovered, &box, SW_INVALIDATE), SIMPLEREGION);
  EXPECT_EQ(box, Bounds(0, 0, 2, 3));
  // The uncovered pixels keep what they showed until they are painted.
  EXPECT_EQ(Picture(top), "GRGR\nGRGR\nGRGR\n");
  TRect u;
  EXPECT_TRUE(GetUpdateRect(top, &u, false));
  EXPECT_EQ(u, box);
  DeleteRgn(uncovered);
}

TEST_F(PaintTest, NonClientPaintComesFirstWhenTheFrameChanged) {
  WNDCLASS c;
  c.lpszClassName = "Framed";
  c.lpfnWndProc = FrameProc;
  c.hInstance = &kModule;
  ASSERT_TRUE(RegisterClass(c));
  // Not entered in FMade, so the test destroys it by hand before removing the class.
  HWND top = CreateWindowEx(0, "Framed", "", WS_VISIBLE, 0, 0, 20, 20, nullptr, &kModule);
  Pump();
  // Position, size and order all stay as they are. The call only has the frame recalculated and
  // marked for painting.
  SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  TRect r = Bounds(0, 0, 1, 1);
  InvalidateRect(top, &r, false);
  gLog.clear();
  Pump();
  // FrameProc returns before logging its size calculation, so just the two paint messages can be
  // expected here.
  ASSERT_EQ(gLog.size(), 2u);
  EXPECT_EQ(gLog[0].Msg, WM_PAINT);  // the message dispatched ...
  EXPECT_EQ(gLog[1].Msg, WM_NCPAINT);  // ... asks for the frame first inside BeginPaint
  DestroyWindow(top);
  UnregisterClass("Framed", &kModule);
}

}  // namespace
