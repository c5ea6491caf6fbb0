// The screen as the window-system stand-in describes it: its logical pixels per inch, the
// monitors with their bounds, work areas and per-monitor DPI. Tests set these to run the
// library at other resolutions and on small desktops; unless told otherwise there is one
// 1920 x 1080 monitor at 96 PPI with the whole monitor as work area.
#pragma once

#include <vector>

#include "platform/win/WinTypes.h"

namespace win {

struct TMonitorInfo {
  TRect Bounds{0, 0, 1920, 1080};
  TRect WorkArea{0, 0, 1920, 1080};
  int RawDpiX = 96, RawDpiY = 96;              // physical pixels per inch
  int EffectiveDpiX = 96, EffectiveDpiY = 96;  // what the system scales by
};

// Logical pixels per inch of the screen (the screen's PixelsPerInch).
int ScreenPPI();
void SetScreenPPI(int PPI);

// The first monitor is the primary one. An empty list restores the default monitor.
void SetMonitors(const std::vector<TMonitorInfo>& Monitors);
int MonitorCount();
TMonitorInfo GetMonitorInfo(int Index);
// The index of the monitor holding P; with Nearest the closest one, else -1 outside all.
int MonitorFromPoint(TPoint P, bool Nearest);
// The monitor sharing most area with R (the nearest when none does).
int MonitorFromRect(const TRect& R);
// The bounding box of all monitors (the virtual desktop) and its size.
TRect DesktopRect();
int DesktopWidth();
int DesktopHeight();
// The work area of the primary monitor.
TRect WorkAreaRect();

// Per-monitor DPI query; Type is one of the MDT_ values. False when the query is not
// offered (see SetMonitorDpiQueryAvailable) or Monitor is out of range.
constexpr int MDT_EFFECTIVE_DPI = 0;
constexpr int MDT_ANGULAR_DPI = 1;
constexpr int MDT_RAW_DPI = 2;
bool GetDpiForMonitor(int Monitor, int Type, int* X, int* Y);
void SetMonitorDpiQueryAvailable(bool Available);

// Whether the process is DPI-aware (default true).
bool IsProcessDPIAware();
void SetProcessDPIAware(bool Aware);

// Back to one 1920 x 1080 monitor at 96 PPI, query offered, DPI-aware.
void ResetScreenMetrics();

}  // namespace win
