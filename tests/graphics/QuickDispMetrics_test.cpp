// Display metrics: snapping, line widths, the desktop safety limit and start-up from the
// screen, the monitor and the settings.
#include "graphics/QuickDispMetrics.h"

#include <gtest/gtest.h>

#include "platform/win/Registry.h"
#include "platform/win/ScreenMetrics.h"

namespace {

// Checks how display scales are derived from a pixel density, first on standalone TDispMetrics
// objects, then on the shared main, popup, toolbar, rounded and default instances. The shared
// instances, the settings store and the screen values outlive a test, so the fixture resets them
// before and after each one. A test plants its inputs first, then calls InitDisplayMetrics or
// ConfigureDisplayMetrics to take them up, and only then reads the results.
class DispMetrics : public ::testing::Test {
 protected:
  void SetUp() override {
    win::UseMemorySettingsStore();
    win::ResetScreenMetrics();
    // Comes last because it reads the store and the screen values; run earlier, it would take up
    // leftovers.
    InitDisplayMetrics();
  }
  void TearDown() override {
    win::ResetScreenMetrics();
    win::UseMemorySettingsStore();
    InitDisplayMetrics();
  }
};

const char* const General = "Software\\Corvina\\Shared\\General";

}  // namespace

TEST_F(DispMetrics, SetPPICases) {
  struct Case { int ppi; int wantPPI; float scale; int line, thin, intScale; float half; } cases[] = {
      {120, 120, 1.25f, 1, 1, 1, 1},  {144, 144, 1.5f, 1, 1, 1, 1}, {192, 192, 2, 2, 1, 2, 1},
      {130, 120, 1.25f, 1, 1, 1, 1},  {250, 240, 2.5f, 2, 1, 2, 1.25f}, {500, 384, 4, 4, 2, 4, 2},
      {50, 96, 1, 1, 1, 1, 1},
  };
  // 130 snaps to 120, 250 to 240, and 50 and 500 are held at 96 and 384. The half-line scale is
  // half the scale but at least 1: 240 / 96 = 2.5 gives 1.25.
  for (const Case& c : cases) {
    TDispMetrics m;
    m.SetPPI(c.ppi, c.ppi);
    EXPECT_EQ(m.PPI(), c.wantPPI) << c.ppi;
    EXPECT_FLOAT_EQ(m.Scale(), c.scale) << c.ppi;
    EXPECT_EQ(m.LineWidth(), c.line) << c.ppi;
    EXPECT_EQ(m.ThinLineWidth(), c.thin) << c.ppi;
    EXPECT_EQ(m.IntScale(), c.intScale) << c.ppi;
    EXPECT_FLOAT_EQ(m.HalfLineScale(), c.half) << c.ppi;
    EXPECT_FLOAT_EQ(m.InvScale(), 1 / c.scale);
  }
  TDispMetrics m;
  m.SetPPI(120, 96);
  EXPECT_EQ(m.Scaled(10), 12);
  EXPECT_FLOAT_EQ(m.ScaledF(10), 12.5f);
  // Scaled follows the first argument: 168 / 96 = 1.75, cut to 1. TrueScaled follows the second,
  // so 2 stays 2.
  m.SetPPI(168, 96);
  EXPECT_EQ(m.Scaled(1), 1);
  EXPECT_EQ(m.TrueScaled(2), 2);
  EXPECT_EQ(TrueScaledTwo(), 2);
}

TEST_F(DispMetrics, HalfLineFlag) {
  win::RegWriteInteger(win::TRegRoot::CurrentUser, General, "PPI flags", 0);
  InitDisplayMetrics();
  TDispMetrics m;
  m.SetPPI(288, 288);
  EXPECT_FLOAT_EQ(m.LineScale(), 1.5f);
  EXPECT_EQ(m.LineWidth(), 1);
}

TEST_F(DispMetrics, DesktopSafetyLimit) {
  win::TMonitorInfo mon;
  mon.Bounds = mon.WorkArea = Rect(0, 0, 1600, 900);
  win::SetMonitors({mon});
  ConfigureDisplayMetrics(192, 0, 0, 0, 0);
  EXPECT_EQ(MainDispMetrics().PPI(), 168);
  EXPECT_FLOAT_EQ(MainDispMetrics().Scale(), 1.75f);
  EXPECT_EQ(PopupDispMetrics().PPI(), 168);
  EXPECT_EQ(DisplayMetricsMessage(), "The GUI scaling factor has been clipped for safety on this desktop.");
  EXPECT_EQ(DefaultDispMetrics().PPI(), 96);
}

TEST_F(DispMetrics, RoundedInstance) {
  // The largest comes from the user's settings and must not overflow the rounding.
  struct Case { int base, want; } cases[] = {{144, 192}, {120, 96}, {240, 288}, {2147483647, 384}};
  // Halves round up to the next multiple of 96: 144 / 96 = 1.5 becomes 2, so 192, while 120 / 96 =
  // 1.25 becomes 96.
  for (const Case& c : cases) {
    ConfigureDisplayMetrics(96, 0, 0, c.base, 0);
    EXPECT_EQ(RoundedDispMetrics().PPI(), c.want) << c.base;
  }
  EXPECT_TRUE(DisplayMetricsMessage().empty());
}

TEST_F(DispMetrics, StartUpFromMonitorScreenAndSettings) {
  struct Case { int x, y, want; } cases[] = {{143, 145, 144}, {96, 97, 96}, {500, 500, 400}};
  // The two axes are averaged: 143 and 145 give 144, 96 and 97 end at 96, and 500 is held at 400.
  for (const Case& c : cases) {
    win::TMonitorInfo mon;
    mon.RawDpiX = c.x;
    mon.RawDpiY = c.y;
    win::SetMonitors({mon});
    InitDisplayMetrics();
    EXPECT_EQ(MonitorRawPPI(), c.want);
    EXPECT_EQ(MainDispMetrics().TruePPI(), c.want);
  }
  win::SetMonitorDpiQueryAvailable(false);
  win::SetScreenPPI(120);
  win::RegWriteInteger(win::TRegRoot::CurrentUser, General, "Popups PPI", 144);
  win::RegWriteInteger(win::TRegRoot::CurrentUser, General, "Smoothing factor", 64);
  int hooked = 0;
  SetDisplayMetricsHook([&] { ++hooked; });
  InitDisplayMetrics();
  // The hook refers to a local, so it must be gone before TearDown calls InitDisplayMetrics again.
  SetDisplayMetricsHook(nullptr);
  EXPECT_GE(hooked, 1);
  EXPECT_EQ(MonitorRawPPI(), 0);
  EXPECT_EQ(MainDispMetrics().PPI(), 120);
  EXPECT_EQ(MainDispMetrics().TruePPI(), 120);  // no monitor value: the main PPI
  EXPECT_EQ(PopupDispMetrics().PPI(), 144);
  EXPECT_EQ(ToolbarDispMetrics().PPI(), 120);
  EXPECT_EQ(DisplaySettings().SmoothingFactor, 64);
  EXPECT_EQ(DisplaySettings().MenuTransparency, 1);
  EXPECT_EQ(DefaultDispMetrics().PPI(), 96);
}
