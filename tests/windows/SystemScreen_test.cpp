// On Windows the screen metrics start from the system's screen; a host or test may still
// set its own, and a reset returns to the system's.
#include <gtest/gtest.h>

#include "platform/win/ScreenMetrics.h"
#include "platform/win/windows/System.h"

namespace {

TEST(SystemScreen, StartsFromTheSystemsScreenAndResetsToIt) {
  win::ResetScreenMetrics();
  ::HDC screen = ::GetDC(nullptr);
  const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  EXPECT_EQ(win::ScreenPPI(), ppi);
  ASSERT_GE(win::MonitorCount(), 1);
  EXPECT_EQ(win::MonitorCount(), GetSystemMetrics(SM_CMONITORS));
  const TRect primary = win::GetMonitorInfo(0).Bounds;
  EXPECT_EQ(primary, Rect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
  EXPECT_EQ(win::MonitorFromPoint(TPoint{primary.Right + 50, 10}, false), -1);

  win::SetScreenPPI(144);
  win::SetMonitors({win::TMonitorInfo{Rect(0, 0, 800, 600), Rect(0, 0, 800, 560)}});
  EXPECT_EQ(win::ScreenPPI(), 144);
  EXPECT_EQ(win::WorkAreaRect(), Rect(0, 0, 800, 560));
  win::SetMonitors({});
  EXPECT_EQ(win::GetMonitorInfo(0).Bounds, primary);
  win::ResetScreenMetrics();
  EXPECT_EQ(win::ScreenPPI(), ppi);
}

}  // namespace
