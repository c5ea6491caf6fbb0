// The system's screen, read once where the screen metrics start on Windows: the logical
// pixels per inch and the monitors (primary first) with their work areas and DPI.
#pragma once

#include <vector>

#include "platform/win/ScreenMetrics.h"

namespace win {

int SystemScreenPPI();
std::vector<TMonitorInfo> SystemMonitors();

}  // namespace win
