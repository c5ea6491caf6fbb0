// Monitors from the system's display enumeration; per-monitor DPI from the shell's query
// where the system has it (it came with Windows 8.1), else the screen's.
#include "platform/win/windows/SystemScreen.h"

#include "platform/win/windows/System.h"

namespace win {

namespace {

using TGetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

// The lookup runs on the first call and its result is kept, null included, so later calls cost no
// search. The library stays loaded, which keeps the pointer valid.
TGetDpiForMonitor DpiQuery() {
  static TGetDpiForMonitor query = [] {
    HMODULE shell = LoadLibraryW(L"shcore.dll");
    return shell ? reinterpret_cast<TGetDpiForMonitor>(reinterpret_cast<void*>(GetProcAddress(shell, "GetDpiForMonitor")))
                 : nullptr;
  }();
  return query;
}

TRect FromSystem(const RECT& R) { return TRect{R.left, R.top, R.right, R.bottom}; }

}  // namespace

int SystemScreenPPI() {
  ::HDC screen = ::GetDC(nullptr);
  const int ppi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ::ReleaseDC(nullptr, screen);
  // Without a screen context the answer is 96, the system's value for 100% scaling.
  return ppi > 0 ? ppi : 96;
}

// The enumeration calls back before it returns, so a local record passed through the LPARAM is
// enough to collect the results.
std::vector<TMonitorInfo> SystemMonitors() {
  struct TFound {
    std::vector<TMonitorInfo> Monitors;
    int PPI;
  } found{{}, SystemScreenPPI()};
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR Monitor, ::HDC, LPRECT, ::LPARAM Data) -> BOOL {
        auto& f = *reinterpret_cast<TFound*>(Data);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        // TRUE goes on to the next monitor; one that can't be read is left out.
        if (!GetMonitorInfoW(Monitor, &info)) return TRUE;
        TMonitorInfo m;
        m.Bounds = FromSystem(info.rcMonitor);
        m.WorkArea = FromSystem(info.rcWork);
        // The screen's value goes in first, and each query below replaces its own pair when it
        // succeeds.
        m.RawDpiX = m.RawDpiY = m.EffectiveDpiX = m.EffectiveDpiY = f.PPI;
        UINT x = 0, y = 0;
        if (TGetDpiForMonitor query = DpiQuery()) {
          if (SUCCEEDED(query(Monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x > 0) m.EffectiveDpiX = x, m.EffectiveDpiY = y;
          if (SUCCEEDED(query(Monitor, MDT_RAW_DPI, &x, &y)) && x > 0) m.RawDpiX = x, m.RawDpiY = y;
        }
        // Enumerated as B, A, C with A primary, the list becomes A, B, C.
        if (info.dwFlags & MONITORINFOF_PRIMARY)
          f.Monitors.insert(f.Monitors.begin(), m);
        else
          f.Monitors.push_back(m);
        return TRUE;
      },
      reinterpret_cast<::LPARAM>(&found));
  // Callers can take the first entry without a check.
  if (found.Monitors.empty()) found.Monitors.push_back(TMonitorInfo{});
  return found.Monitors;
}

}  // namespace win
