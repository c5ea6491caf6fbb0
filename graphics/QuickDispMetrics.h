// Display metrics: for one PPI, the user-interface scale snapped to quarter steps up to 2
// and half steps above, the line widths in whole pixels and the conversion of design units
// (96 PPI) to pixels. Five global instances: the default (always 96 PPI), main windows,
// popup menus, toolbars, and a rounded one whose PPI is a whole multiple of 96. They are
// configured from the screen, the monitor and the user's settings on first use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vcl/Classes.h"

class TDispMetrics : public TObject {
 public:
  TDispMetrics() { SetPPI(96, 96); }

  void SetPPI(int APPI, int ATruePPI);
  void SetLineScale(float E);

  // round(X x Scale), rounding down.
  int32_t Scaled(float X) const;
  float ScaledF(float X) const { return X * FScale; }
  int32_t TrueScaled(float X) const;

  int PPI() const { return FPPI; }
  float Scale() const { return FScale; }
  float InvScale() const { return FInvScale; }
  int TruePPI() const { return FTruePPI; }
  float TrueScale() const { return FTrueScale; }
  int LineWidth() const { return FLineWidth; }
  int ThinLineWidth() const { return FThinLineWidth; }
  float StrokeWidth() const { return FStrokeWidth; }
  float ThinStrokeWidth() const { return FThinStrokeWidth; }
  float LineScale() const { return FLineScale; }
  float HalfLineScale() const { return FHalfLineScale; }
  int IntScale() const { return FIntScale; }

 private:
  int FPPI = 96;
  float FScale = 1, FInvScale = 1;
  int FTruePPI = 96;
  float FTrueScale = 1;
  int FLineWidth = 1, FThinLineWidth = 1;
  float FStrokeWidth = 1, FThinStrokeWidth = 1;
  float FLineScale = 1, FHalfLineScale = 1;
  int FIntScale = 1;
};

// The five instances, owned by the unit, valid until shutdown.
TDispMetrics& DefaultDispMetrics();
TDispMetrics& MainDispMetrics();
TDispMetrics& PopupDispMetrics();
TDispMetrics& ToolbarDispMetrics();
TDispMetrics& RoundedDispMetrics();

// Configures main, popups, toolbars and rounded; arguments below 96 take their defaults
// (the screen's PPI, the main PPI, the monitor's raw PPI). Clears the scratch pool.
void ConfigureDisplayMetrics(int MainPPI, int PopupsPPI, int ToolbarsPPI, int RoundedPPI, int TruePPI);

// "The GUI scaling factor has been clipped for safety on this desktop." after the desktop
// limited the scale, else empty.
const std::string& DisplayMetricsMessage();
// TrueScaled(2) of the instance configured last.
int TrueScaledTwo();
// The first monitor's raw and effective PPI, 0 when unknown.
int MonitorRawPPI();
int MonitorEffectivePPI();

// Values read from "Software\Corvina\Shared\General" at start-up.
struct TDisplaySettings {
  int MainPPI = 0, PopupsPPI = 0, ToolbarsPPI = 0, CursorsPPI = 0, RoundedPPI = 0, TruePPI = 0;
  int PPIFlags = 1;
  int InputDeviceType = -1;  // -1: not set
  int FancyAnimations = 2;
  int SmoothingFactor = 128;
  int MenuTransparency = 1;
};
const TDisplaySettings& DisplaySettings();

// Runs the start-up again: monitor query, screen PPI, settings (tests call it after
// changing the screen or the settings). Happens by itself on first use of the metrics.
void InitDisplayMetrics();

// Called after every ConfigureDisplayMetrics (the touch support re-reads its input-device
// setting, the control library refreshes what depends on the metrics).
using TDisplayMetricsHook = std::function<void()>;
void SetDisplayMetricsHook(TDisplayMetricsHook Hook);
