// The standard windowless controls: selectors (a value in a range mapped onto a grid of
// cells, with click, slide, wheel and reset), the switch selector that paints that grid as
// a rounded track with a knob, the vector-font label and the vector bevel behind them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/QuickControls.h"

// Integer properties use this for "no value" (DefaultValue: no default; hit test: no cell).
constexpr int32_t NoValue = 2147483647;

enum THighVisibilityMode : uint8_t { HV_Off, HV_Always, HV_OnDown };

// Shared by the standard controls.
// e^(ln(0.01) x f / T): the share of a distance left after a frame of f milliseconds when
// 99 % of it is covered in T milliseconds.
float EasingFactor(double FrameInterval, double T);
uint32_t OpaquePixel(TColor C);
// The library-wide animation level allows animations.
bool AnimationsOn();
// The display metrics the control draws with, the default ones when it has none.
const TDispMetrics& MetricsOf(TQuickGraphicControl& Control);
// The surface the control is painting on (null outside a paint).
TDIB* SurfaceOf(TQuickGraphicControl& Control);
// Shows Text at once as the hint of Control.
void DirectHint(TControl* Control, const std::string& Text);

// Holds one value in Min..Max; how it is shown and changed is the descendants'.
class TCustomSelector : public TQuickGraphicControl {
 public:
  explicit TCustomSelector(TComponent* AOwner);

  int32_t Min() const { return FMin; }
  void SetMin(int32_t Value) { SetMinMax(0, Value); }
  int32_t Max() const { return FMax; }
  void SetMax(int32_t Value) { SetMinMax(1, Value); }
  int32_t Value() const { return FValue; }
  // Never raises OnChange.
  void SetValue(int32_t Value) { SetValueEx(Value, false); }
  int32_t DefaultValue() const { return FDefaultValue; }
  THighVisibilityMode HighVisibility() const { return FHighVisibility; }
  // 1 / (Max - Min), 0 for an empty range.
  float InverseRange() const { return FInverseRange; }

  virtual void SetDefaultValue(int32_t Value) { FDefaultValue = Value; }
  // Index 0 sets Min, 1 sets Max; the value is not re-clamped.
  virtual void SetMinMax(int Index, int32_t Value);
  virtual void SetHighVisibility(THighVisibilityMode Value) { FHighVisibility = Value; }
  virtual void SetValueEx(int32_t Value, bool Notify) = 0;
  // With a default value: moves there with notification, then OnUserChange.
  virtual void ResetToDefault();

  TNotifyEvent OnChange;
  // After a reset to the default and after a wheel step.
  TNotifyEvent OnUserChange;

 protected:
  int32_t FMin = 0;
  int32_t FMax = 0;
  int32_t FValue = 0;
  int32_t FDefaultValue = NoValue;
  THighVisibilityMode FHighVisibility = HV_OnDown;
  float FInverseRange = 0;
};

// TSelectorOptions bits.
enum TSelectorOption : uint8_t {
  seCanSlide = 1 << 0,       // dragging slides; two values are not toggled by clicks
  seNoAutoMax = 1 << 1,      // Max is not derived from the grid
  seAnimate = 1 << 2,        // cell highlights fade
  seEndless = 1 << 3,        // values wrap around
  seAltOrder = 1 << 4,       // values run down the columns
  seMustFit = 1 << 5,        // cells divide the control exactly
  seCacheCellRect = 1 << 6,  // cell rectangles are computed once
  seMultiImage = 1 << 7,     // invalidating a cell invalidates the whole control
};
using TSelectorOptions = uint8_t;

struct TSelectorCell {
  TRect Rect;
  float Level = 0;  // highlight 0..1
};

// The cell grid, mouse, wheel, hints and the highlight animation; paints nothing.
class TNoPaintSelector : public TCustomSelector {
 public:
  explicit TNoPaintSelector(TComponent* AOwner);
  ~TNoPaintSelector() override;

  uint32_t NumCols() const { return FNumCols; }
  virtual void SetNumCols(uint32_t Value);
  uint32_t NumRows() const { return FNumRows; }
  virtual void SetNumRows(uint32_t Value);
  int CellWidth() const { return FCellWidth; }
  int CellHeight() const { return FCellHeight; }
  TSelectorOptions Options() const { return FOptions; }
  virtual void SetOptions(TSelectorOptions Value);
  const std::vector<std::string>& Hints() const { return FHints; }
  void SetHints(const std::vector<std::string>& Value) { FHints = Value; }
  // One record per value 0..Max while seAnimate or seCacheCellRect is set.
  const std::vector<TSelectorCell>& CellCache() const { return FCells; }

  void SetMinMax(int Index, int32_t Value) override;
  void SetValueEx(int32_t Value, bool Notify) override;
  virtual void UpdateCells();

  // The value index under (X, Y), or NoValue.
  int32_t HitTest(int X, int Y) const;
  TRect CellRect(int32_t Index) const;
  TRect CellInfo(int32_t Index, float& Level) const;

  // Every wheel message is one step, whatever its delta.
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;

  // Not raised by the selector; for descendants that paint.
  TNotifyEvent OnPaint;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Resize() override;
  void InvalidateCell(int32_t Index);
  // The rectangle the grid gives value Index, cache or not.
  TRect GridCellRect(int32_t Index) const;
  void ClickStep(int X, int Y, bool Click);
  void AnimationStep();
  bool CellTarget(size_t Index) const { return static_cast<int64_t>(Index) == FValue; }

  uint32_t FNumCols = 3;
  uint32_t FNumRows = 3;
  int FCellWidth = 1;
  int FCellHeight = 1;
  TSelectorOptions FOptions = 0;
  std::vector<std::string> FHints;
  std::vector<TSelectorCell> FCells;
  bool FOwnCapture = false;
};

enum TCaptionAlign : uint8_t { tlaLeft, tlaRight };

// Sender, value index, highlight level, cell rectangle.
using TOnPaintCell_PaintBoxSelector = std::function<void(TObject* Sender, int32_t Index, float Level, const TRect& Cell)>;

// A switch: a rounded track with a round knob on the selected cell and a caption per value.
// Horizontal with one row, vertical with one column.
class TSwitchSelector : public TNoPaintSelector {
 public:
  explicit TSwitchSelector(TComponent* AOwner);

  // At most 2 columns; more than one column makes one row.
  void SetNumCols(uint32_t Value) override;
  // More than one row makes one column.
  void SetNumRows(uint32_t Value) override;
  TCaptionAlign CaptionAlign() const { return FCaptionAlign; }
  void SetCaptionAlign(TCaptionAlign Value);
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor Value);
  const std::vector<std::string>& Captions() const { return FCaptions; }
  void SetCaptions(const std::vector<std::string>& Value);

  // Replaces the built-in cell painting.
  TOnPaintCell_PaintBoxSelector OnPaintCell;

 protected:
  // OnPaint (inherited) replaces the track painting.
  void Paint() override;

 private:
  TCaptionAlign FCaptionAlign = tlaRight;
  TColor FBorderColor = clWindow;
  std::vector<std::string> FCaptions;
};

enum TQuickLabelStyle : uint8_t { QL_Square, QL_Rounded, QL_RoundedTop, QL_RoundedBottom, QL_RoundedSubtle };

// TQuickLabelOptions bits.
enum TQuickLabelOption : uint16_t {
  loAutoSize = 1 << 0,
  loAutoWidth = 1 << 1,
  loKeepInside = 1 << 2,
  loVCenter = 1 << 3,
  loVCenterUpper = 1 << 4,
  loWordWrap = 1 << 5,
  loEndEllipsis = 1 << 6,
  loPathEllipsis = 1 << 7,
  loTransparent = 1 << 8,
  loNoFlicker = 1 << 9,
  loNoClicks = 1 << 10,
  loShowDisabled = 1 << 11,
  loNoMoveUp = 1 << 12,
  loHCenter = 1 << 13,
};
using TQuickLabelOptions = uint16_t;

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };

// One caption in the control's vector font on an optional rounded background. It may size
// itself to its text, and reports the true extent of the text as its outside rectangle so
// that overflowing text is repainted.
class TQuickLabel : public TQuickGraphicControl {
 public:
  explicit TQuickLabel(TComponent* AOwner);

  TQuickLabelStyle Style() const { return FStyle; }
  void SetStyle(TQuickLabelStyle Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // Stored; painting takes the vertical placement from Options.
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  TQuickLabelOptions Options() const { return FOptions; }
  void SetOptions(TQuickLabelOptions Value);
  uint32_t TextFlags() const { return FTextFlags; }
  int TextOpacity() const { return FTextOpacity; }

  // The true extent of the text (with an auto-size option), at least the bounds unless
  // transparent.
  TRect GetRect_Outside() override { return FOutside; }
  // Sizes the label to its caption (with an auto-size option), then the outside rectangle.
  void AutoSize();
  void Loaded() override;
  void ChangeScale(int M, int D) override;
  void WndProc(TMessage& Message) override;

 protected:
  void Paint() override;
  void Resize() override;

 private:
  void UpdateOutsideRect();
  TRect MeasureOutside();

  TQuickLabelStyle FStyle = QL_Square;
  uint32_t FTextFlags = 0;
  int FTextOpacity = 272;
  TRect FOutside;
  TQuickLabelOptions FOptions = loAutoSize;
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
};

enum TVectorBevelStyle : uint8_t {
  VB_Single,
  VB_OpaqueSingle,
  VB_Plain,
  VB_ShadowSplit_Up,
  VB_ShadowSplit_Down,
  VB_PlainRounded,
  VB_OpaqueDouble,
  VB_OpaqueDoubleRounded,
  VB_OpaqueSingleRounded,
  VB_PlainRoundedTop,
  VB_PlainRoundedBottom,
  VB_PlainRoundedGradient
};

// A decorative vector panel, frame or split line behind other controls; never takes the mouse.
class TVectorBevel : public TQuickGraphicControl {
 public:
  explicit TVectorBevel(TComponent* AOwner);

  TVectorBevelStyle Style() const { return FStyle; }
  void SetStyle(TVectorBevelStyle Value);

 protected:
  void Paint() override;

 private:
  TVectorBevelStyle FStyle = VB_OpaqueSingle;
};
