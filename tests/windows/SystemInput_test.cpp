// Input on Windows is the system's: capture, focus and the cursor of a real window, and
// injected input arriving through the system's queue as a device's would.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win/CursorState.h"
#include "platform/win/Input.h"
#include "platform/win/windows/System.h"

namespace {

// Makes a real window, drives it through the library's input calls, and compares the outcome with
// the system's own. Record, the window's procedure, notes chosen messages here while Pump
// dispatches the queue, so nothing injected shows up until a test pumps. The fixture empties the
// list once the window's creation has settled.
std::vector<UINT> gSeen;

// Keeps only the kinds the test compares, so that moves, key releases and other traffic cannot
// upset the exact order. Everything still gets its default handling.
LRESULT CALLBACK Record(::HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONUP || Msg == WM_LBUTTONDBLCLK || Msg == WM_KEYDOWN ||
      Msg == WM_MOUSEWHEEL)
    gSeen.push_back(Msg);
  return DefWindowProcW(Wnd, Msg, wParam, lParam);
}

class SystemInput : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW c{};
    // Without this style the second press would arrive as another WM_LBUTTONDOWN.
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = Record;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"PoiseInputTest";
    RegisterClassW(&c);
    // Covers 100 to 299 across and 100 to 199 down, so the tests' point 150,130 lies inside it.
    FWindow = CreateWindowExW(0, L"PoiseInputTest", L"", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr,
                              c.hInstance, nullptr);
    ASSERT_NE(FWindow, nullptr);
    // Injected keys go to the foreground window's thread.
    SetForegroundWindow(FWindow);
    Pump();
    gSeen.clear();
  }
  void TearDown() override {
    win::ResetInputState();
    win::ResetCursorState();
    DestroyWindow(FWindow);
  }
  // Dispatches what arrives until Done, or for at most ten seconds (a loaded machine is slow).
  template <class TDone>
  static void Pump(TDone Done) {
    // Unsigned subtraction keeps the limit right even when the tick count wraps to 0.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000 && !Done();) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      Sleep(1);
    }
  }
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  win::HWND Ours() const { return reinterpret_cast<win::HWND>(FWindow); }
  ::HWND FWindow = nullptr;
};

TEST_F(SystemInput, CaptureFocusAndCursorAreTheSystems) {
  win::SetCapture(Ours());
  EXPECT_EQ(::GetCapture(), FWindow);
  EXPECT_EQ(win::GetCapture(), Ours());
  EXPECT_TRUE(win::ReleaseCapture());
  EXPECT_EQ(::GetCapture(), nullptr);
  win::SetFocus(Ours());
  EXPECT_EQ(::GetFocus(), FWindow);
  ASSERT_TRUE(win::SetCursorPos(150, 130));
  TPoint at;
  ASSERT_TRUE(win::GetCursorPos(at));
  EXPECT_EQ(at, (TPoint{150, 130}));
  EXPECT_EQ(win::WindowFromPoint(TPoint{150, 130}), Ours());
  const win::HCURSOR hand = 32649;  // the system's headers make a macro of the name
  EXPECT_NE(win::LoadCursor(nullptr, hand), 0);
  EXPECT_FALSE(win::CursorClipped());
}

TEST_F(SystemInput, InjectedInputArrivesThroughTheSystemsQueue) {
  win::SetFocus(Ours());
  win::InjectDoubleClick(win::MouseButton::Left, TPoint{150, 130});
  win::InjectMouseWheel(120, TPoint{150, 130});
  win::InjectKey('A', true);
  win::InjectKey('A', false);
  // The double click gives four messages (down, up, double, up), the wheel one and the key press
  // one. The key's release is not recorded, so six is the whole list.
  Pump([] { return gSeen.size() >= 6; });
  EXPECT_EQ(gSeen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_MOUSEWHEEL,
                                      WM_KEYDOWN}));
}

}  // namespace
