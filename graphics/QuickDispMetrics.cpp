// Display metrics and their start-up. The instances live for the whole run (references held
// by controls stay valid); start-up runs on first use and again when tests ask for it.
#include "graphics/QuickDispMetrics.h"

#include <algorithm>
#include <cmath>

#include "graphics/DIBmp.h"
#include "platform/win/Registry.h"
#include "platform/win/ScreenMetrics.h"

namespace {

constexpr double RoundDown = 0.4999999701976776;
const char* const GeneralKey = "Software\\Corvina\\Shared\\General";

int RoundInt(double v) { return static_cast<int>(std::nearbyint(v)); }

// Plain globals (constant-initialised) so metrics made before the unit's state still work.
int GPPIFlags = 1;
int GTrueScaledTwo = 2;

struct TUnit {
  TDispMetrics Instances[5];  // default, main, popups, toolbars, rounded
  int MonitorRaw = 0, MonitorEffective = 0;
  TDisplaySettings Settings;
  std::string Message;
  TDisplayMetricsHook Hook;
  bool Started = false;
};

TUnit& Unit() {
  static TUnit* u = new TUnit;  // lives until the process ends; controls keep references
  return *u;
}

void StartUp(bool ClearPool);

TUnit& Started() {
  TUnit& u = Unit();
  if (!u.Started) StartUp(false);
  return u;
}

int MonitorValue(int type) {
  int x = 0, y = 0;
  if (!win::GetDpiForMonitor(0, type, &x, &y)) return 0;
  int v = x + y > 193 ? (x + y) / 2 : 96;
  return std::min(v, 400);
}

}  // namespace

void TDispMetrics::SetPPI(int APPI, int ATruePPI) {
  int p = APPI <= 96 ? 96 : APPI > 384 ? 384 : APPI;
  double s = p / 96.0;
  s = s < 2 ? std::nearbyint(s * 4) * 0.25 : std::nearbyint(s * 2) * 0.5;
  FScale = static_cast<float>(s);
  FPPI = RoundInt(s * 96);
  FInvScale = static_cast<float>(1 / s);
  FTruePPI = ATruePPI;
  FTrueScale = static_cast<float>(ATruePPI / 96.0);
  float e = 1;
  if (FPPI != 96) e = (GPPIFlags & 1) ? FScale : std::max(1.0f, FScale * 0.5f);
  SetLineScale(e);
  FIntScale = RoundInt(s - RoundDown);
  GTrueScaledTwo = TrueScaled(2);
}

void TDispMetrics::SetLineScale(float E) {
  FLineWidth = RoundInt(E - RoundDown);
  FThinLineWidth = std::max(1, RoundInt(E * 0.55 - RoundDown));
  FStrokeWidth = static_cast<float>(FLineWidth);
  FThinStrokeWidth = static_cast<float>(FThinLineWidth);
  FLineScale = E;
  FHalfLineScale = std::max(1.0f, E * 0.5f);
}

int32_t TDispMetrics::Scaled(float X) const { return RoundInt(static_cast<double>(X) * FScale - RoundDown); }

int32_t TDispMetrics::TrueScaled(float X) const { return RoundInt(static_cast<double>(X) * FTrueScale - RoundDown); }

TDispMetrics& DefaultDispMetrics() { return Started().Instances[0]; }
TDispMetrics& MainDispMetrics() { return Started().Instances[1]; }
TDispMetrics& PopupDispMetrics() { return Started().Instances[2]; }
TDispMetrics& ToolbarDispMetrics() { return Started().Instances[3]; }
TDispMetrics& RoundedDispMetrics() { return Started().Instances[4]; }

namespace {

void Configure(int MainPPI, int PopupsPPI, int ToolbarsPPI, int RoundedPPI, int TruePPI, bool ClearPool) {
  TUnit& u = Unit();
  int a = MainPPI, b = PopupsPPI, c = ToolbarsPPI, d = RoundedPPI, e = TruePPI;
  if (a < 96) a = std::max(96, win::ScreenPPI());
  if (b < 96) b = a;
  if (c < 96) c = a;
  // Keep the desktop at least 512 scaled pixels high.
  const int limit = win::DesktopHeight() * 96 / 512;
  if (a > limit || b > limit || c > limit) {
    a = std::min(a, limit);
    b = std::min(b, limit);
    c = std::min(c, limit);
    u.Message = "The GUI scaling factor has been clipped for safety on this desktop.";
  }
  if (e < 96) e = u.MonitorRaw != 0 ? u.MonitorRaw : a;
  u.Instances[1].SetPPI(a, e);
  u.Instances[2].SetPPI(b, e);
  u.Instances[3].SetPPI(c, e);
  // Anything beyond 432 rounds to a PPI that SetPPI limits to 384 anyway.
  u.Instances[4].SetPPI((std::min(d >= 96 ? d : a, 432) + 48) / 96 * 96, e);
  if (ClearPool) ClearScratchPool();  // pooled surfaces were sized for the old scale
  if (u.Hook) u.Hook();
}

// Start-up may run lazily in the middle of a paint (the first surface asking for the
// metrics may be a lent scratch surface), so it leaves the pool alone: nothing in it was
// sized for an earlier scale.
void StartUp(bool ClearPool) {
  TUnit& u = Unit();
  u.Started = true;
  u.Message.clear();
  u.Settings = TDisplaySettings{};
  GPPIFlags = 1;
  for (TDispMetrics& m : u.Instances) m.SetPPI(96, 96);
  u.MonitorRaw = MonitorValue(win::MDT_RAW_DPI);
  u.MonitorEffective = MonitorValue(win::MDT_EFFECTIVE_DPI);
  if (win::IsProcessDPIAware()) {
    int s = win::ScreenPPI();
    Configure(s, s, s, s, s, ClearPool);
  }
  auto read = [](const char* name, int def) {
    return win::RegReadInteger(win::TRegRoot::CurrentUser, GeneralKey, name).value_or(def);
  };
  TDisplaySettings& s = u.Settings;
  s.InputDeviceType = read("Input device type", -1);
  s.FancyAnimations = read("Fancy animations", 2);
  s.SmoothingFactor = read("Smoothing factor", 128);
  s.MenuTransparency = read("Menu transparency", 1);
  s.MainPPI = read("Main PPI", 0);
  s.PopupsPPI = read("Popups PPI", 0);
  s.ToolbarsPPI = read("Toolbars PPI", 0);
  s.CursorsPPI = read("Cursors PPI", 0);
  s.RoundedPPI = read("Rounded PPI", 0);
  s.TruePPI = read("True PPI", 0);
  s.PPIFlags = read("PPI flags", 1);
  GPPIFlags = s.PPIFlags;
  Configure(s.MainPPI, s.PopupsPPI, s.ToolbarsPPI, s.RoundedPPI, s.TruePPI, ClearPool);
}

}  // namespace

void ConfigureDisplayMetrics(int MainPPI, int PopupsPPI, int ToolbarsPPI, int RoundedPPI, int TruePPI) {
  Configure(MainPPI, PopupsPPI, ToolbarsPPI, RoundedPPI, TruePPI, true);
}

const std::string& DisplayMetricsMessage() { return Started().Message; }
int TrueScaledTwo() { return GTrueScaledTwo; }
int MonitorRawPPI() { return Started().MonitorRaw; }
int MonitorEffectivePPI() { return Started().MonitorEffective; }
const TDisplaySettings& DisplaySettings() { return Started().Settings; }

void InitDisplayMetrics() { StartUp(true); }

void SetDisplayMetricsHook(TDisplayMetricsHook Hook) { Unit().Hook = std::move(Hook); }
