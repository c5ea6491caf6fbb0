// Screen metrics: the default desktop, settable monitors and the per-monitor query.
#include "platform/win/ScreenMetrics.h"

#include <gtest/gtest.h>

using namespace win;

// The metrics are shared by the whole process, so the reset comes first and the result does not
// depend on what ran before.
TEST(ScreenMetrics, DefaultIsOneFullHdMonitorAt96) {
  ResetScreenMetrics();
  EXPECT_EQ(ScreenPPI(), 96);
  EXPECT_EQ(MonitorCount(), 1);
  EXPECT_EQ(DesktopRect(), Rect(0, 0, 1920, 1080));
  EXPECT_EQ(WorkAreaRect(), Rect(0, 0, 1920, 1080));
  int x = 0, y = 0;
  ASSERT_TRUE(GetDpiForMonitor(0, MDT_RAW_DPI, &x, &y));
  EXPECT_EQ(x, 96);
  EXPECT_TRUE(IsProcessDPIAware());
}

TEST(ScreenMetrics, MonitorsAndLookup) {
  TMonitorInfo a, b;
  a.WorkArea = Rect(0, 0, 1920, 1040);
  // The second monitor starts at the first one's right edge but 200 higher, so the desktop reaches
  // from -200 to 1080, a height of 1280.
  b.Bounds = b.WorkArea = Rect(1920, -200, 3200, 824);
  b.RawDpiX = 143;
  b.RawDpiY = 145;
  SetMonitors({a, b});
  SetScreenPPI(144);
  EXPECT_EQ(ScreenPPI(), 144);
  EXPECT_EQ(DesktopRect(), Rect(0, -200, 3200, 1080));
  EXPECT_EQ(DesktopHeight(), 1280);
  EXPECT_EQ(WorkAreaRect(), Rect(0, 0, 1920, 1040));
  EXPECT_EQ(MonitorFromPoint({2000, 0}, false), 1);
  // No monitor holds this point. The result is -1 unless the last argument asks for the nearest
  // one.
  EXPECT_EQ(MonitorFromPoint({5000, 0}, false), -1);
  EXPECT_EQ(MonitorFromPoint({5000, 0}, true), 1);
  // The rectangle has 120 columns on the first monitor and 180 on the second, and the larger share
  // decides.
  EXPECT_EQ(MonitorFromRect(Rect(1800, 0, 2100, 100)), 1);
  int x = 0, y = 0;
  ASSERT_TRUE(GetDpiForMonitor(1, MDT_RAW_DPI, &x, &y));
  EXPECT_EQ(x + y, 288);
  SetMonitorDpiQueryAvailable(false);
  EXPECT_FALSE(GetDpiForMonitor(0, MDT_RAW_DPI, &x, &y));
  // The reset also turns the monitor query back on, as the last check shows.
  ResetScreenMetrics();
  EXPECT_EQ(MonitorCount(), 1);
  EXPECT_TRUE(GetDpiForMonitor(0, MDT_EFFECTIVE_DPI, &x, &y));
}
