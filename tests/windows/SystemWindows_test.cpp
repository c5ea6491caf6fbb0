// Windows on Windows are the system's: classes named by a module address, windows with
// UTF-8 titles, sent and posted messages, the idle moment before the loop sleeps, and the
// paint cycle with a context from the system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/IdleHandlers.h"
#include "platform/win/Input.h"
#include "platform/win/Windows.h"

namespace {

using namespace win;

const int kModule = 0;  // our module's address names it
std::vector<UINT> gSeen;
TRect gPainted;

LRESULT Proc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_USER + 1 || Msg == WM_USER + 2) {
    gSeen.push_back(Msg);
    return 42;
  }
  if (Msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Wnd, ps);
    FillSolidRect(dc, ps.rcPaint, 0x0000FF);
    gPainted = ps.rcPaint;
    EndPaint(Wnd, ps);
    return 0;
  }
  return DefWindowProc(Wnd, Msg, wParam, lParam);
}

TEST(SystemWindows, ClassesWindowsMessagesAndThePaintCycle) {
  WNDCLASS c;
  c.lpfnWndProc = Proc;
  c.hInstance = &kModule;
  c.hCursor = IDC_ARROW;  // a resource number, as the library gives it
  c.lpszClassName = "PoiseTestWindow";
  ASSERT_TRUE(RegisterClass(c));
  WNDCLASS found;
  ASSERT_TRUE(GetClassInfo(&kModule, "PoiseTestWindow", found));
  EXPECT_EQ(found.lpfnWndProc, &Proc);

  HWND top = CreateWindowEx(0, "PoiseTestWindow", "gr\xC3\xBCn", WS_POPUP | WS_VISIBLE, 50, 50, 120, 80, nullptr,
                            &kModule);
  ASSERT_TRUE(IsWindow(top));
  EXPECT_EQ(GetWindowText(top), "gr\xC3\xBCn");
  EXPECT_EQ(GetClassName(top), "PoiseTestWindow");
  TRect client;
  ASSERT_TRUE(GetClientRect(top, client));
  EXPECT_EQ(client, Rect(0, 0, 120, 80));
  HWND child = CreateWindowEx(0, "PoiseTestWindow", "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, top, &kModule);
  EXPECT_TRUE(IsChild(top, child));
  EXPECT_EQ(GetParent(child), top);
  TPoint p{0, 0};
  ClientToScreen(child, p);
  EXPECT_EQ(p, (TPoint{60, 60}));

  EXPECT_EQ(SendMessage(top, WM_USER + 1, 0, 0), 42);
  int idle = 0;
  const int handler = AddIdleHandler([&] { ++idle; });
  MSG m;
  while (PeekMessage(m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(m);  // creation's own messages
  ValidateRect(top, nullptr);
  ValidateRect(child, nullptr);
  ASSERT_TRUE(PostMessage(top, WM_USER + 2, 0, 0));
  ASSERT_TRUE(GetMessage(m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 2u);
  EXPECT_EQ(idle, 0);  // something was waiting
  DispatchMessage(m);
  EXPECT_EQ(gSeen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  TRect part = Rect(30, 40, 50, 60);
  InvalidateRect(top, &part, false);
  UpdateWindow(top);
  EXPECT_EQ(gPainted, part);
  RemoveIdleHandler(handler);

  EXPECT_TRUE(DestroyWindow(top));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));  // gone with its parent
  EXPECT_TRUE(UnregisterClass("PoiseTestWindow", &kModule));
}

TEST(SystemWindows, TheLoopRunsTheIdleHandlersWhenNothingWaits) {
  int idle = 0;
  const int handler = AddIdleHandler([&] {
    if (++idle == 1) PostQuitMessage(3);
  });
  MSG m;
  while (PeekMessage(m, nullptr, 0, 0, PM_REMOVE)) {
  }
  EXPECT_FALSE(GetMessage(m, nullptr, 0, 0));  // the quit the idle handler posted
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(idle, 1);
  RemoveIdleHandler(handler);
}

}  // namespace
