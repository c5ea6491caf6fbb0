// Touch on Windows is the system's: a window registers for touch input there, and the
// digitizer's metrics are the system's unless a test sets its own.
#include <gtest/gtest.h>

#include "platform/win/Touch.h"
#include "platform/win/Windows.h"

namespace {

using namespace win;

const int kModule = 0;

TEST(SystemTouch, TheDigitizerIsTheSystemsUnlessATestSetsOne) {
  TDigitizer touch;
  touch.Digitizer = NID_INTEGRATED_TOUCH | NID_READY;
  touch.MaximumTouches = 10;
  SetDigitizer(touch);
  EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), NID_INTEGRATED_TOUCH | NID_READY);
  EXPECT_EQ(GetSystemMetrics(SM_MAXIMUMTOUCHES), 10);
  ResetTouchState();
  EXPECT_EQ(Digitizer().MaximumTouches, GetSystemMetrics(SM_MAXIMUMTOUCHES));
}

TEST(SystemTouch, AWindowRegistersForTouchInput) {
  WNDCLASS c;
  c.lpfnWndProc = DefWindowProc;
  c.hInstance = &kModule;
  c.lpszClassName = "PoiseTouchTest";
  ASSERT_TRUE(RegisterClass(c));
  HWND w = CreateWindowEx(0, "PoiseTouchTest", "", WS_POPUP, 0, 0, 50, 50, nullptr, &kModule);
  ASSERT_NE(w, nullptr);
  const bool registered = RegisterTouchWindow(w, TWF_WANTPALM);
  uint32_t flags = 0;
  const bool isTouch = IsTouchWindow(w, &flags);
  const bool unregistered = UnregisterTouchWindow(w);
  DestroyWindow(w);
  UnregisterClass("PoiseTouchTest", &kModule);
  if (!registered) GTEST_SKIP() << "this system has no touch windows (Wine 8 answers false to every registration)";
  EXPECT_TRUE(isTouch);
  EXPECT_TRUE(unregistered);
}

}  // namespace
