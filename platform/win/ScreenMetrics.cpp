// One process-wide description of the screen, guarded by a mutex because hosts may ask
// from any thread.
#include "platform/win/ScreenMetrics.h"

#include <algorithm>
#include <climits>
#include <mutex>

#ifdef _WIN32
#include "platform/win/windows/SystemScreen.h"
#endif

namespace win {

namespace {

// Readers take Monitors.front() as the primary monitor without testing for an empty list, so at
// least one entry must stay in it.
struct TScreenState {
  int PPI = 96;
  std::vector<TMonitorInfo> Monitors{TMonitorInfo{}};
  bool DpiQuery = true;
  bool DPIAware = true;
};

// The mutex is not recursive: a function holding it must not call another one here that locks.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}

// Before a host or a test sets them: the defaults here, the system's screen on Windows.
TScreenState InitialState() {
  TScreenState s;
#ifdef _WIN32
  s.PPI = SystemScreenPPI();
  s.Monitors = SystemMonitors();
#endif
  return s;
}

// The first call runs InitialState. Call it, and use the reference it returns, only with Lock()
// held.
TScreenState& State() {
  static TScreenState s = InitialState();
  return s;
}

// Right and Bottom are exclusive, hence the + 1: with Right 1920, X 1919 gives 0 and X 1920 gives
// 1. A point inside gives 0.
int64_t DistanceSquared(const TRect& r, TPoint p) {
  int64_t dx = p.X < r.Left ? r.Left - p.X : p.X >= r.Right ? p.X - r.Right + 1 : 0;
  int64_t dy = p.Y < r.Top ? r.Top - p.Y : p.Y >= r.Bottom ? p.Y - r.Bottom + 1 : 0;
  return dx * dx + dy * dy;
}

int NearestTo(const std::vector<TMonitorInfo>& ms, TPoint p) {
  int best = 0;
  int64_t bestD = INT64_MAX;
  for (size_t i = 0; i < ms.size(); ++i) {
    int64_t d = DistanceSquared(ms[i].Bounds, p);
    // The strict comparison lets the earlier monitor win a tie.
    if (d < bestD) {
      bestD = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

}  // namespace

int ScreenPPI() {
  std::lock_guard g(Lock());
  return State().PPI;
}

void SetScreenPPI(int PPI) {
  std::lock_guard g(Lock());
  State().PPI = PPI > 0 ? PPI : 96;
}

void SetMonitors(const std::vector<TMonitorInfo>& Monitors) {
  std::lock_guard g(Lock());
  // An empty list takes only the initial monitors; the PPI and the two flags keep their values.
  State().Monitors = Monitors.empty() ? InitialState().Monitors : Monitors;
}

int MonitorCount() {
  std::lock_guard g(Lock());
  return static_cast<int>(State().Monitors.size());
}

TMonitorInfo GetMonitorInfo(int Index) {
  std::lock_guard g(Lock());
  const auto& ms = State().Monitors;
  // A bad index answers the primary monitor instead of failing. The result is a copy, so it stays
  // usable after the lock is released.
  if (Index < 0 || Index >= static_cast<int>(ms.size())) return ms.front();
  return ms[static_cast<size_t>(Index)];
}

int MonitorFromPoint(TPoint P, bool Nearest) {
  std::lock_guard g(Lock());
  const auto& ms = State().Monitors;
  for (size_t i = 0; i < ms.size(); ++i)
    if (ms[i].Bounds.Contains(P)) return static_cast<int>(i);
  return Nearest ? NearestTo(ms, P) : -1;
}

// With monitors at 0..1920 and 1920..3840, an R spanning 1800..2100 shares 120 and 180 columns, so
// index 1 wins. When nothing is shared, the centre of R decides.
int MonitorFromRect(const TRect& R) {
  std::lock_guard g(Lock());
  const auto& ms = State().Monitors;
  int best = -1;
  int64_t bestArea = 0;
  for (size_t i = 0; i < ms.size(); ++i) {
    TRect x = IntersectRect(ms[i].Bounds, R);
    // Widened before multiplying, so the area of large rectangles does not overflow 32 bits.
    int64_t area = int64_t{x.Width()} * x.Height();
    if (area > bestArea) {
      bestArea = area;
      best = static_cast<int>(i);
    }
  }
  if (best >= 0) return best;
  return NearestTo(ms, TPoint{R.Left + R.Width() / 2, R.Top + R.Height() / 2});
}

TRect DesktopRect() {
  std::lock_guard g(Lock());
  const auto& ms = State().Monitors;
  // Starting from a real monitor rather than a zero rectangle keeps the origin out of a desktop
  // that does not cover it.
  TRect r = ms.front().Bounds;
  for (const auto& m : ms) {
    r.Left = std::min(r.Left, m.Bounds.Left);
    r.Top = std::min(r.Top, m.Bounds.Top);
    r.Right = std::max(r.Right, m.Bounds.Right);
    r.Bottom = std::max(r.Bottom, m.Bounds.Bottom);
  }
  return r;
}

// Takes no lock itself, since DesktopRect does. Use one DesktopRect call when width and height
// must match.
int DesktopWidth() { return DesktopRect().Width(); }
int DesktopHeight() { return DesktopRect().Height(); }

TRect WorkAreaRect() {
  std::lock_guard g(Lock());
  return State().Monitors.front().WorkArea;
}

bool GetDpiForMonitor(int Monitor, int Type, int* X, int* Y) {
  std::lock_guard g(Lock());
  const TScreenState& s = State();
  // On every false answer X and Y are left untouched.
  if (!s.DpiQuery || Monitor < 0 || Monitor >= static_cast<int>(s.Monitors.size())) return false;
  const TMonitorInfo& m = s.Monitors[static_cast<size_t>(Monitor)];
  switch (Type) {
    case MDT_EFFECTIVE_DPI: *X = m.EffectiveDpiX; *Y = m.EffectiveDpiY; return true;
    case MDT_ANGULAR_DPI:
    case MDT_RAW_DPI: *X = m.RawDpiX; *Y = m.RawDpiY; return true;
    default: return false;
  }
}

void SetMonitorDpiQueryAvailable(bool Available) {
  std::lock_guard g(Lock());
  State().DpiQuery = Available;
}

bool IsProcessDPIAware() {
  std::lock_guard g(Lock());
  return State().DPIAware;
}

void SetProcessDPIAware(bool Aware) {
  std::lock_guard g(Lock());
  State().DPIAware = Aware;
}

void ResetScreenMetrics() {
  std::lock_guard g(Lock());
  // Replaces the whole state at once; on Windows the system is asked again.
  State() = InitialState();
}

}  // namespace win
