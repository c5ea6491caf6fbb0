// Selectors, the switch, the label and the bevel. Values are computed in 64 bits where a
// range or a step could leave 32 bits, and every grid division counts at least one cell,
// so no property value can make a division by zero or an endless loop.
#include "controls/CommonQuickControls.h"

#include <algorithm>
#include <cmath>

#include "graphics/DIBColors.h"
#include "graphics/DIBPrimitives.h"
#include "graphics/DIBShapes.h"
#include "platform/services/AnimationClock.h"
#include "platform/vcl/Forms.h"

namespace {

// The selectors turn mouse input into a value and the value into grid cells: a mouse position goes
// through HitTest and ClickStep to SetValueEx, which either repaints the old and the new cell at
// once or lets the animation clock call AnimationStep until the cell levels settle. The cell size
// and cell cache derive from bounds, grid, options and value range, so a change to one of these
// must be followed by UpdateCells. TSwitchSelector paints on top of this by asking CellInfo for
// each cell. The label turns its options into text flags, sizes itself by them and tracks the area
// its text reaches outside its bounds, while the bevel only paints.
constexpr int kOpenSide = 1048576;  // a side of a text box that is as good as unbounded

// A grid of 65536 by 65536 has the last index 4294967295, which becomes 2147483647 here, where a
// plain cast would give -1.
int32_t Saturate(int64_t V) {
  return static_cast<int32_t>(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX));
}

}  // namespace

// Returns the share of the remaining distance that is left after one frame, chosen so that 1% is
// left after time T whatever the frame rate. With frames of 15 and T of 150 it is 0.01^0.1, about
// 0.63, and ten such frames multiply to 0.01. Both times must be in the same unit and T must not
// be zero.
float EasingFactor(double FrameInterval, double T) {
  return static_cast<float>(std::exp(std::log(0.01) * FrameInterval / T));
}

uint32_t OpaquePixel(TColor C) { return ColorToPixel(ColorToRGB(C)); }

bool AnimationsOn() { return DisplaySettings().FancyAnimations >= 1; }

const TDispMetrics& MetricsOf(TQuickGraphicControl& Control) {
  const TDispMetrics* m = Control.QuickCanvas()->DisplayMetrics;
  return m != nullptr ? *m : DefaultDispMetrics();
}

TDIB* SurfaceOf(TQuickGraphicControl& Control) { return Control.QuickCanvas()->DIB(); }

void DirectHint(TControl* Control, const std::string& Text) {
  TApplication* application = Application();
  application->SetHintControl(Control);
  application->SetHint(Text);
}

// ---- TCustomSelector ----

TCustomSelector::TCustomSelector(TComponent* AOwner) : TQuickGraphicControl(AOwner) {}

void TCustomSelector::SetMinMax(int Index, int32_t Value) {
  (Index == 0 ? FMin : FMax) = Value;
  // The subtraction is done in double because the distance between two 32-bit bounds can exceed 32
  // bits. Equal bounds, or bounds reversed while they are being set one at a time, give 0 instead
  // of a division by zero.
  FInverseRange = FMax > FMin ? static_cast<float>(1.0 / (static_cast<double>(FMax) - FMin)) : 0.0f;
}

void TCustomSelector::ResetToDefault() {
  if (FDefaultValue == NoValue) return;
  SetValueEx(FDefaultValue, true);
  // Called even when the value already was the default, in contrast to OnChange, which SetValueEx
  // calls only for a real change.
  CallEvent(OnUserChange, this);
}

// ---- TNoPaintSelector ----

TNoPaintSelector::TNoPaintSelector(TComponent* AOwner) : TCustomSelector(AOwner) { UpdateCells(); }

TNoPaintSelector::~TNoPaintSelector() {
  MarkDestroying();
  // SetValueEx may have registered this object with the clock, which would otherwise go on calling
  // AnimationStep on a destroyed object.
  if (TAnimationClock* clock = AnimationClock()) clock->RemoveObject(this);
}

void TNoPaintSelector::SetNumCols(uint32_t Value) {
  // At least one column, since UpdateCells and GridCellRect divide by the count.
  FNumCols = std::max<uint32_t>(1, Value);
  UpdateCells();
}

void TNoPaintSelector::SetNumRows(uint32_t Value) {
  FNumRows = std::max<uint32_t>(1, Value);
  UpdateCells();
}

void TNoPaintSelector::SetOptions(TSelectorOptions Value) {
  FOptions = Value;
  // The cell cache exists exactly while an option asks for it.
  UpdateCells();
}

void TNoPaintSelector::SetMinMax(int Index, int32_t Value) {
  TCustomSelector::SetMinMax(Index, Value);
  UpdateCells();
}

void TNoPaintSelector::Resize() {
  TQuickGraphicControl::Resize();
  UpdateCells();
}

// Rebuilds what follows from grid, range and size. The maximum comes first because the cache
// length depends on it. Levels start at their targets, so a running fade jumps to its end.
void TNoPaintSelector::UpdateCells() {
  // Unless seNoAutoMax is set, the grid decides the maximum: 3 columns and 2 rows give 5. The base
  // version is named explicitly because the override calls UpdateCells again and would recurse
  // without end.
  if (!(FOptions & seNoAutoMax))
    TCustomSelector::SetMinMax(1, Saturate(static_cast<int64_t>(FNumCols) * FNumRows - 1));
  // A control narrower than its column count would get cells of width 0, and HitTest divides by
  // this.
  FCellWidth = std::max<int64_t>(1, Width() / static_cast<int64_t>(FNumCols));
  FCellHeight = std::max<int64_t>(1, Height() / static_cast<int64_t>(FNumRows));
  FCells.clear();
  // The cache is indexed by value from 0, so it also holds entries below FMin; a negative maximum
  // leaves it empty.
  if (!(FOptions & (seAnimate | seCacheCellRect)) || FMax < 0) return;
  FCells.resize(static_cast<size_t>(FMax) + 1);
  for (size_t i = 0; i < FCells.size(); ++i) {
    FCells[i].Rect = GridCellRect(static_cast<int32_t>(i));
    FCells[i].Level = CellTarget(i) ? 1.0f : 0.0f;
  }
}

// An index outside the cache, or any index while there is no cache, is computed afresh.
TRect TNoPaintSelector::CellRect(int32_t Index) const {
  if (Index >= 0 && static_cast<size_t>(Index) < FCells.size()) return FCells[Index].Rect;
  return GridCellRect(Index);
}

TRect TNoPaintSelector::GridCellRect(int32_t Index) const {
  int64_t cols = FNumCols, rows = FNumRows, i = Index;
  // With seAltOrder the index runs down the columns; this turns it into the row-by-row index used
  // below. With 3 columns and 2 rows, index 1 becomes 1 / 2 + (1 % 2) * 3 = 3, which is column 0,
  // row 1.
  if (FOptions & seAltOrder) i = i / rows + (i % rows) * cols;
  int64_t row = i / cols, column = i % cols;
  if (FOptions & seMustFit) {
    // Rounds each edge separately, so the right edge of a cell is the left edge of the next,
    // without gap or overlap: 10 pixels in 3 columns give the edges 0, 3, 7 and 10.
    auto edge = [](int64_t N, int Extent, int64_t Count) {
      return static_cast<int>(std::nearbyint(static_cast<double>(N) * Extent / Count));
    };
    return TRect{edge(column, Width(), cols), edge(row, Height(), rows), edge(column + 1, Width(), cols),
                 edge(row + 1, Height(), rows)};
  }
  // Cells of equal size leave the remainder unused at the right and bottom: 10 pixels in 3 columns
  // give widths of 3 and one spare pixel.
  int left = static_cast<int>(column * FCellWidth), top = static_cast<int>(row * FCellHeight);
  return TRect{left, top, left + FCellWidth, top + FCellHeight};
}

// Level is the cell's highlight from 0 to 1. The cache can hold a value in between while a fade
// runs; without a cached cell it is simply 1 for the current value and 0 for the others.
TRect TNoPaintSelector::CellInfo(int32_t Index, float& Level) const {
  if (Index >= 0 && static_cast<size_t>(Index) < FCells.size())
    Level = FCells[Index].Level;
  else
    Level = Index == FValue ? 1.0f : 0.0f;
  return CellRect(Index);
}

int32_t TNoPaintSelector::HitTest(int X, int Y) const {
  if (!FCells.empty()) {
    // A drag beyond the control still finds a cell at its edge. The inner max keeps the bounds of
    // clamp in order when the control has no width.
    X = std::clamp(X, 0, std::max(0, Width() - 1));
    Y = std::clamp(Y, 0, std::max(0, Height() - 1));
    for (size_t i = 0; i < FCells.size(); ++i) {
      const TRect& r = FCells[i].Rect;
      if (r.Left <= X && X < r.Right && r.Top <= Y && Y < r.Bottom) return static_cast<int32_t>(i);
    }
    // A point in the strip the cells leave free belongs to no cell here, whereas the computed path
    // below moves it to the nearest one.
    return NoValue;
  }
  int64_t cols = FNumCols, rows = FNumRows, column, row;
  if (FOptions & seMustFit) {
    auto cell = [](int P, int64_t Count, int Extent) -> int64_t {
      // A control without extent puts every point in the first cell instead of dividing by zero.
      if (Extent <= 0) return 0;
      return static_cast<int64_t>(std::nearbyint(static_cast<double>(P) * Count / Extent - 0.49999999999999994));
    };
    column = cell(X, cols, Width());
    row = cell(Y, rows, Height());
  } else {
    column = X / FCellWidth;
    row = Y / FCellHeight;
  }
  column = std::clamp<int64_t>(column, 0, cols - 1);
  row = std::clamp<int64_t>(row, 0, rows - 1);
  int64_t index = column + row * cols;
  // The inverse of the conversion in GridCellRect: with 3 columns and 2 rows, column 0 of row 1 is
  // 3 row by row and becomes 3 / 3 + (3 % 3) * 2 = 1.
  if (FOptions & seAltOrder) index = index / cols + (index % cols) * rows;
  return Saturate(index);
}

void TNoPaintSelector::InvalidateCell(int32_t Index) {
  if (FOptions & seMultiImage) {
    Invalidate();
    return;
  }
  // Cell rectangles are relative to the control, the parent's invalidation to the parent, hence
  // the shift by Left and Top.
  TRect r = CellRect(Index);
  if (Parent() != nullptr && !r.IsEmpty())
    InvalidateChildRect(Parent(), this, TRect{r.Left + Left(), r.Top + Top(), r.Right + Left(), r.Bottom + Top()});
}

void TNoPaintSelector::SetValueEx(int32_t Value, bool Notify) {
  int64_t v = Value;
  if ((FOptions & seEndless) && FMax >= FMin) {
    int64_t range = static_cast<int64_t>(FMax) - FMin + 1;
    // The remainder of a negative number is negative in C++, so the range is added and the
    // remainder taken again: with a range of 0 to 3, -1 gives (-1 + 4) % 4 = 3.
    v = FMin + ((v - FMin) % range + range) % range;
  } else {
    // Unlike std::clamp, this is defined for reversed bounds too; the maximum then wins.
    v = std::min<int64_t>(FMax, std::max<int64_t>(FMin, v));
  }
  if (v == FValue) return;
  TAnimationClock* clock = AnimationClock();
  // The fade needs the cache, where the levels live, as well as a visible control and a clock. If
  // one is missing, the old cell drops to 0 at once and the new one rises to 1 below.
  bool animate = (FOptions & seAnimate) && !FCells.empty() && IsShowing() && AnimationsOn() && clock != nullptr;
  int32_t old = FValue;
  if (!animate) {
    if (old >= 0 && static_cast<size_t>(old) < FCells.size()) FCells[old].Level = 0;
    InvalidateCell(old);
  }
  FValue = static_cast<int32_t>(v);
  // FValue is already set, so a handler sees the new value. The code after the call reads FValue
  // rather than v, so if the handler sets another value, that one gets the highlight.
  if (Notify) CallEvent(OnChange, this);
  if (animate) {
    clock->Add<&TNoPaintSelector::AnimationStep>(this, true);
  } else {
    if (FValue >= 0 && static_cast<size_t>(FValue) < FCells.size()) FCells[FValue].Level = 1;
    InvalidateCell(FValue);
  }
}

void TNoPaintSelector::AnimationStep() {
  TAnimationClock* clock = AnimationClock();
  if (clock == nullptr) return;
  double f = clock->FrameInterval();
  // The new cell lights up three times as fast as the old one fades.
  float rise = EasingFactor(f, 150), fall = EasingFactor(f, 450);
  bool changed = false;
  for (size_t i = 0; i < FCells.size(); ++i) {
    float& level = FCells[i].Level;
    float target = CellTarget(i) ? 1.0f : 0.0f;
    if (level == target) continue;
    changed = true;
    if (target == 1.0f) {
      // Shrinks the distance to 1 by the factor: from 0 with a factor of 0.63 the level becomes
      // 0.37.
      level = (level - 1) * rise + 1;
      // Easing only creeps towards its target, so within 1/2048 of it the level snaps to the exact
      // value. The equality test above depends on this to let the animation end.
      if (level >= 0.99951171875f) level = 1;
    } else {
      level *= fall;
      if (level <= 0.00048828125f) level = 0;
    }
    InvalidateCell(static_cast<int32_t>(i));
  }
  // Leaves the clock on the first step that finds every level at its target, one step after the
  // last change.
  if (!changed) clock->Remove<&TNoPaintSelector::AnimationStep>(this);
}

// Serves presses and moves alike: the hint of the cell under the mouse is shown in both cases, the
// value changes only with Click.
void TNoPaintSelector::ClickStep(int X, int Y, bool Click) {
  int32_t c = HitTest(X, Y);
  if (c != NoValue && c >= 0 && static_cast<size_t>(c) < FHints.size()) {
    int64_t h = std::min<int64_t>(FMax, std::max<int64_t>(FMin, c));
    if (h >= 0 && static_cast<size_t>(h) < FHints.size()) {
      std::string text = Hint();
      if (!text.empty()) text += ": ";
      text += FHints[static_cast<size_t>(h)];
      DirectHint(this, GetLongHint(text));
    }
  }
  if (!Click) return;
  // A selector with just two values flips wherever it is clicked, even where no cell was hit. The
  // sum is in 64 bits because FMin + 1 could overflow.
  if (static_cast<int64_t>(FMax) == static_cast<int64_t>(FMin) + 1 && !(FOptions & seCanSlide))
    c = FValue == FMin ? FMax : FMin;
  // A cell outside the range is ignored here; SetValueEx would move it to the nearest bound
  // instead.
  if (c != NoValue && FMin <= c && c <= FMax) SetValueEx(c, true);
}

void TNoPaintSelector::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TQuickGraphicControl::MouseDown(Button, Shift, X, Y);
  // The right button belongs to the popup menu when there is one.
  if (Button == TMouseButton::mbRight && PopupMenu() != nullptr) return;
  bool reset = (Button == TMouseButton::mbMiddle || (Shift & ssAlt)) && FDefaultValue != NoValue;
  if (!reset) {
    ClickStep(X, Y, true);
    // FOwnCapture records that the capture was taken here, so MouseUp releases no other.
    if (Button != TMouseButton::mbLeft) {
      CaptureMouse(this);
      FOwnCapture = true;
    }
    return;
  }
  ResetToDefault();
  // Ends the press at once: MouseMove changes the value only under mouse capture, so a drag after
  // the reset leaves the default in place.
  MouseUp(Button, Shift, X, Y);
  SetMouseCapture(false);
}

void TNoPaintSelector::MouseMove(TShiftState Shift, int X, int Y) {
  // A selector with two values is left out unless it can slide, because ClickStep would flip it
  // again on every move of a drag.
  if (static_cast<int64_t>(FMax) > static_cast<int64_t>(FMin) + 1 || (FOptions & seCanSlide))
    ClickStep(X, Y, MouseCapture() && ((Shift & ssRight) || (FOptions & seCanSlide)));
  TQuickGraphicControl::MouseMove(Shift, X, Y);
}

void TNoPaintSelector::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (FOwnCapture) {
    FOwnCapture = false;
    ReleaseMouse(this);
  }
  TQuickGraphicControl::MouseUp(Button, Shift, X, Y);
}

bool TNoPaintSelector::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint) {
  // While the mouse is captured the wheel changes nothing, yet the message counts as handled.
  if (win::GetCapture() != nullptr || GetCaptureControl() != nullptr) return true;
  int step = WheelDelta < 0 ? -1 : 1;
  if (Shift & ssShift) step *= 2;
  // Turning the wheel away from the user lowers the value.
  SetValueEx(Saturate(static_cast<int64_t>(FValue) - step), true);
  // Also called when the value already stood at the end of its range and did not change.
  CallEvent(OnUserChange, this);
  return true;
}

// ---- TSwitchSelector ----

TSwitchSelector::TSwitchSelector(TComponent* AOwner) : TNoPaintSelector(AOwner) {
  SetQuickFlags(QuickFlags() | qfNoFlicker | qfRegionRects | qfDIBOnly);
  QuickFont();
  SetNoFlicker(true);
}

void TSwitchSelector::SetNumCols(uint32_t Value) {
  // A switch is a single row of at most two cells or a single column: more than one in one
  // direction sets the other back to 1, while a count of 1 leaves the other alone. SetNumRows
  // keeps the same rule from its side.
  FNumCols = std::clamp<uint32_t>(Value, 1, 2);
  if (FNumCols > 1) FNumRows = 1;
  UpdateCells();
}

void TSwitchSelector::SetNumRows(uint32_t Value) {
  FNumRows = std::max<uint32_t>(1, Value);
  if (FNumRows > 1) FNumCols = 1;
  UpdateCells();
}

void TSwitchSelector::SetCaptionAlign(TCaptionAlign Value) {
  if (Value == FCaptionAlign) return;
  FCaptionAlign = Value;
  Invalidate();
}

void TSwitchSelector::SetBorderColor(TColor Value) {
  if (Value == FBorderColor) return;
  FBorderColor = Value;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TSwitchSelector::SetCaptions(const std::vector<std::string>& Value) {
  FCaptions = Value;
  Invalidate();
}

namespace {

// The track's geometry, shared by the track and the cells.
struct TSwitchGeometry {
  float H;       // row height
  float Start;   // left edge of the track
  float CX;      // centre line of a vertical track
  float TextX;   // where captions start (vertical)
  float Y2;      // lower end of a vertical track
  float X1;      // left end of a horizontal track
  float S;       // whole-pixel scale
  bool Vertical;
};

}  // namespace

// The track is layered from plain shapes, border colour below and fill colour above, and the cells
// go on top. OnPaint replaces only the track and OnPaintCell only a cell, so either can be used
// alone.
void TSwitchSelector::Paint() {
  TDIB* dib = SurfaceOf(*this);
  if (dib == nullptr) return;
  TSwitchGeometry g{};
  g.H = static_cast<float>(Height() / static_cast<int64_t>(FNumRows));
  // The track is one row height wide and sits opposite the captions. Width 60 and height 40 with
  // two rows give a row height of 20; unless the captions are on the right, the track then starts
  // at 40 and its centre line is at 50.
  g.Start = FCaptionAlign == tlaRight ? 0.0f : Width() - g.H;
  g.TextX = FCaptionAlign == tlaRight ? 1.25f * g.H : 0.0f;
  g.CX = g.Start + 0.5f * g.H;
  g.S = static_cast<float>(MetricsOf(*this).IntScale());
  g.Vertical = FNumCols < FNumRows;
  // The height rounded down to a multiple of 4, so 43 counts as 40 for the lower end of the track.
  float c4 = static_cast<float>(Height() / 4 * 4);
  g.Y2 = c4 - 0.5f * g.H;
  g.X1 = 0.5f * g.H;
  uint32_t fill = OpaquePixel(Color()), border = OpaquePixel(FBorderColor);

  if (OnPaint) {
    OnPaint(this);
  } else if (g.Vertical) {
    float y1 = 0.5f * g.H;
    FillRectF(*dib, g.Start + 1, y1, g.Start + g.H, g.Y2, border, 256, 2);
    for (float y : {y1, g.Y2}) {
      FillDisc(*dib, g.CX, y, 0, 0.5f * g.H, border, 1.0f);
      // The smaller radius leaves a ring of 0.05 row heights, one pixel at a row height of 20.
      FillDisc(*dib, g.CX, y, 0, 0.45f * g.H, fill, 1.0f);
    }
    // Must come after the discs: it covers the halves of their rings that face into the track, so
    // only the outline remains.
    FillRectF(*dib, g.Start + 1 + 0.05f * g.H, y1, g.Start + 0.95f * g.H, g.Y2, fill, 256, 2);
  } else {
    float y = 0.5f * g.H, x2 = Width() - 0.5f * g.H, right = Width() - (c4 - 0.5f * g.H) + g.S;
    FillRectF(*dib, g.X1, 1, right, g.H, border, 256, 2);
    for (float x : {g.X1, x2}) {
      FillDisc(*dib, x, y, 0, 0.5f * g.H, border, 1.0f);
      FillDisc(*dib, x, y, 0, 0.45f * g.H, fill, 1.0f);
    }
    FillRectF(*dib, g.X1, g.S + 1, right, g.H - g.S, fill, 256, 2);
  }

  // The selected cell last, on top of the others.
  auto cell = [&](int32_t i) {
    float level = 0;
    TRect r = CellInfo(i, level);
    if (OnPaintCell) {
      OnPaintCell(this, i, level, r);
      return;
    }
    uint32_t ink = QuickFont()->ColorARGB();
    float h = g.H;
    float knobX = g.CX, textX = g.TextX, knobY;
    if (!g.Vertical) {
      // The caption of a horizontal switch takes the side the knob leaves free: for the first cell
      // the knob is at the left and the text starts after it, for the second the other way round.
      knobX = i <= 0 ? g.X1 : Width() - g.X1;
      textX = i <= 0 ? g.X1 + 0.5f * h + g.S : 0.5f * h;
    }
    float cellH = static_cast<float>(r.Height());
    // A vertical switch shows all its captions side by side with the track; a horizontal one has a
    // single place for them, so only a cell with some highlight writes there.
    if ((level > 0 || g.Vertical) && i >= 0 && static_cast<size_t>(i) < FCaptions.size())
      DrawTextAt(*dib, *QuickFont(), FCaptions[i], textX, r.Top + 0.6 * cellH, 24, ink, 256);
    if (level > 0) {
      // Keeps the knob on the track when rounding made the track shorter: at height 43 with two
      // rows the second cell's centre is 31.5, but the track's end centre is 29.5.
      knobY = std::min(g.Vertical ? g.Y2 : 0.5f * h, r.Top + 0.5f * cellH);
      FillDisc(*dib, knobX, knobY, 0, 0.375f * h, ink, 0.8f);
      FillDisc(*dib, knobX, knobY, h / 3, 0.375f * h, ink, 1.0f);
    }
  };
  // The counter has 64 bits because a 32-bit one could not pass an FMax of 2147483647 to end the
  // loop.
  for (int64_t i = FMin; i <= FMax; ++i)
    if (i != FValue) cell(static_cast<int32_t>(i));
  if (FMin <= FValue && FValue <= FMax) cell(FValue);
}

// ---- TQuickLabel ----

TQuickLabel::TQuickLabel(TComponent* AOwner) : TQuickGraphicControl(AOwner) {
  QuickFont();
  SetQuickFlags(QuickFlags() | qfNoFlicker);
  SetBounds(Left(), Top(), 64, 16);
}

void TQuickLabel::SetStyle(TQuickLabelStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Invalidate();
}

void TQuickLabel::SetLayout(TTextLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Invalidate();
}

void TQuickLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  // The alignment is part of the text flags, so they are rebuilt. While loHCenter is set, this
  // puts the alignment back to centred.
  SetOptions(FOptions);
}

void TQuickLabel::SetOptions(TQuickLabelOptions Value) {
  FOptions = Value;
  SetTransparent(Value & loTransparent);
  SetSolid(!(Value & loNoClicks));
  // Overwrites the stored alignment, so removing loHCenter later does not bring the former one
  // back.
  if (Value & loHCenter) FAlignment = taCenter;
  using namespace textflags;
  uint32_t flags = NoPrefix | (FAlignment == taRightJustify ? AlignRight : FAlignment == taCenter ? AlignCentre : 0);
  if (Value & loWordWrap) flags |= WordWrap;
  if (Value & loEndEllipsis) flags |= EndEllipsis;
  if (Value & loPathEllipsis) flags |= PathEllipsis;
  // When both are given, loVCenterUpper wins over loVCenter.
  if (Value & loVCenterUpper)
    flags |= VertCentreUpper;
  else if (Value & loVCenter)
    flags |= VertCentre;
  if ((Value & loKeepInside) && FAlignment != taCenter) flags |= KeepInside;
  FTextFlags = flags;
  AutoSize();
  Invalidate();
}

void TQuickLabel::AutoSize() {
  TQuickFont* font = QuickFont();
  // While the label is loading its properties are incomplete; Loaded calls this again at the end.
  if ((ComponentState() & (csLoading | csReading)) || font == nullptr || font->Name().empty()) return;
  if (FOptions & (loAutoSize | loAutoWidth)) {
    int w = 0, h = 0;
    using namespace textflags;
    font->MeasureTextInt(Caption(), w, h, (FTextFlags & KeepInside) | ReturnInk | ReturnLayout | NoPrefix);
    // With loAutoWidth alone only the width follows the text.
    if (!(FOptions & loAutoSize)) h = Height();
    // Room for the light copy that Paint draws one pixel lower.
    if (FOptions & loShowDisabled) h += 1;
    int left = Left();
    // Keeps the right edge in place: left 10, width 50 and a text of 30 give left 30, so the edge
    // stays at 60. Centred text keeps its middle instead, with left 20 in the same case.
    if (FAlignment == taRightJustify) left = Left() + Width() - w;
    if (FAlignment == taCenter) left = Left() - (w - Width()) / 2;
    if (left != Left() || w != Width() || h != Height()) SetBoundsKeepAnchors(this, left, Top(), w, h);
  }
  UpdateOutsideRect();
}

// Finds the rectangle, relative to the label, that painting can reach; it may extend beyond the
// bounds.
TRect TQuickLabel::MeasureOutside() {
  TRect client{0, 0, Width(), Height()};
  TRect outside = client;
  TQuickFont* font = QuickFont();
  if (font != nullptr) font->Acquire();
  if ((FOptions & (loAutoSize | loAutoWidth)) && !Caption().empty() && font != nullptr && font->EngineFont()) {
    TRect box = client;
    // An auto-sized label does not confine its text, so the box is opened on the sides away from
    // the anchored edge, and on both sides for centred text. Paint opens its box in the same
    // horizontal directions.
    switch (FAlignment) {
      case taLeftJustify: box.Right = kOpenSide; break;
      case taRightJustify: box.Left = -kOpenSide; break;
      case taCenter: box.Left = -kOpenSide, box.Right = kOpenSide; break;
    }
    switch (FTextFlags & textflags::VertMask) {
      case 0: box.Bottom = kOpenSide; break;
      case textflags::VertBottom: box.Top = -kOpenSide; break;
      default: box.Top = -kOpenSide, box.Bottom = kOpenSide; break;
    }
    std::u16string text = ToEngineText(Caption());
    TextRequest r{};
    r.Left = box.Left, r.Top = box.Top, r.Right = box.Right, r.Bottom = box.Bottom;
    r.Text = text.c_str();
    r.Opacity = 256;
    // Auto-size reaches the layout box too; otherwise only the ink spills outside.
    using namespace textflags;
    r.Flags = FTextFlags | MeasureOnly | ReturnInk | (FOptions & loAutoSize ? ReturnLayout : 0);
    font->RenderText(r);
    // RenderText returned the measured box in r; rounding outwards keeps partly covered pixels
    // inside.
    outside = TRect{static_cast<int>(std::floor(r.Left)), static_cast<int>(std::floor(r.Top)),
                    static_cast<int>(std::ceil(r.Right)), static_cast<int>(std::ceil(r.Bottom))};
    if (FOptions & loShowDisabled) outside.Bottom += 1;
  }
  // An opaque label also paints its background, so the whole client area counts even if the text
  // is smaller.
  if (!(FOptions & loTransparent)) outside = BoundingRect(outside, client);
  return outside;
}

void TQuickLabel::UpdateOutsideRect() {
  TRect outside = MeasureOutside();
  if (outside == FOutside) return;
  // Invalidates by the old rectangle before it is replaced and by the new one afterwards, so ink
  // left outside the old area is erased too.
  InvalidateOutside(this);
  FOutside = outside;
  InvalidatePaintList(this);
  InvalidateOutside(this);
}

void TQuickLabel::Resize() {
  TQuickGraphicControl::Resize();
  UpdateOutsideRect();
}

void TQuickLabel::WndProc(TMessage& Message) {
  TQuickGraphicControl::WndProc(Message);
  if (Message.Msg == CM_TEXTCHANGED || Message.Msg == CM_FONTCHANGED) {
    Invalidate();
    AutoSize();
  }
}

void TQuickLabel::Loaded() {
  TQuickGraphicControl::Loaded();
  AutoSize();
}

void TQuickLabel::ChangeScale(int M, int D) {
  // Scaling sizes the label; its text sizes it again afterwards.
  TQuickLabelOptions options = FOptions;
  // Clears the field directly rather than through SetOptions, which would lay out and repaint; an
  // AutoSize during the scaling then leaves the bounds alone.
  FOptions &= ~(loAutoSize | loAutoWidth);
  TQuickGraphicControl::ChangeScale(M, D);
  FOptions = options;
  AutoSize();
}

void TQuickLabel::Paint() {
  TDIB* dib = SurfaceOf(*this);
  if (dib == nullptr) return;
  int u = MetricsOf(*this).LineWidth();
  TRect client{0, 0, Width(), Height()};
  if (!(FOptions & loTransparent)) {
    uint32_t bg = OpaquePixel(Color());
    switch (FStyle) {
      case QL_Square: FillRectAlpha(*dib, client, bg, 256); break;
      case QL_Rounded: FillRoundRect(*dib, client, 4 * u, bg, 256); break;
      case QL_RoundedTop: FillRoundRect(*dib, client, 4 * u, bg, 256, true, true, false, false); break;
      case QL_RoundedBottom: FillRoundRect(*dib, client, 4 * u, bg, 256, false, false, true, true); break;
      case QL_RoundedSubtle: FillRoundRect(*dib, client, 2 * u, bg, 256); break;
    }
  }
  TRect text = client;
  if (FOptions & (loAutoSize | loAutoWidth)) {
    if (FAlignment == taRightJustify) text.Left = -kOpenSide;
    if (FAlignment == taLeftJustify) text.Right = kOpenSide;
  }
  // Takes back the row that AutoSize added for the light copy, so the main text is laid out
  // without it.
  if (FOptions & loShowDisabled) text.Bottom -= 1;
  if (!(FOptions & loNoMoveUp)) text.Top -= 1;
  uint32_t ink = QuickFont()->ColorARGB();
  if (FOptions & loShowDisabled) {
    TColor dark = 0, light = 0;
    MakeShadePair(ColorToRGB(Color()), 86, 60, dark, light);
    // The light copy sits two thirds of a pixel right and one down: the text looks pressed in.
    DrawTextInBox(*dib, *QuickFont(), Caption(), text.Left + 2.0 / 3, text.Top + 1, text.Right + 2.0 / 3,
                  text.Bottom + 1, FTextFlags, ColorToPixel(light), 256);
    // The dark copy is drawn last, over the light one.
    ink = ColorToPixel(dark);
  }
  DrawTextInRect(*dib, *QuickFont(), Caption(), text, FTextFlags, ink, FTextOpacity);
}

// ---- TVectorBevel ----

TVectorBevel::TVectorBevel(TComponent* AOwner) : TQuickGraphicControl(AOwner) {
  SetTransparent(true);
  SetNoFlicker(true);
  SetSolid(false);
}

void TVectorBevel::SetStyle(TVectorBevelStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  // Only VB_Plain covers its whole rectangle with one solid colour; the other styles can let what
  // lies behind show through.
  SetTransparent(Value != VB_Plain);
  Invalidate();
}

void TVectorBevel::Paint() {
  TDIB* dib = SurfaceOf(*this);
  if (dib == nullptr) return;
  int u = MetricsOf(*this).LineWidth();
  TRect r{0, 0, Width(), Height()};
  uint32_t p = OpaquePixel(Color());
  switch (FStyle) {
    // Paints nothing.
    case VB_Single: break;
    case VB_OpaqueSingle: FrameRectAlpha(*dib, r, p, 256, u); break;
    case VB_Plain: FillRectAlpha(*dib, r, p, 256); break;
    case VB_ShadowSplit_Up:
    case VB_ShadowSplit_Down: {
      bool up = FStyle == VB_ShadowSplit_Up;
      // Half the width serves as both the centre and the horizontal radius of the glow; the
      // minimum of 1 keeps the division below valid at width 0. Width 100 and height 20 give 50
      // and an aspect of 0.4.
      float v = std::max(1.0f, Width() * 0.5f);
      int row = up ? Height() - 1 : 0;
      TRect line{0, row, Width(), row + 1};
      TRect rest = up ? TRect{0, 0, Width(), row} : TRect{0, 1, Width(), Height()};
      float aspect = Height() / v;
      TRect saved = dib->ClipRect();
      // The same glow is drawn twice with a different last argument, once clipped to the edge row
      // and once to the rest. The clip must be restored in between, because intersecting the row
      // with the rest would leave nothing to draw.
      if (dib->IntersectClipRect(line)) DrawGlow(*dib, v, static_cast<float>(row), v, aspect, p, 1.0f / 3, 1.0f);
      dib->SetClipRect(saved);
      if (dib->IntersectClipRect(rest)) DrawGlow(*dib, v, static_cast<float>(row), v, aspect, p, 1.0f / 3, 5.0f);
      dib->SetClipRect(saved);
      break;
    }
    case VB_PlainRounded: FillRoundRect(*dib, r, 4 * u, p, 256); break;
    case VB_OpaqueDouble: FrameRectAlpha(*dib, r, p, 256, 2 * u); break;
    case VB_OpaqueDoubleRounded: FrameRoundRect(*dib, r, 5 * u, 3 * u, p, 256); break;
    case VB_OpaqueSingleRounded: FrameRoundRect(*dib, r, 3 * u, u, p, 256); break;
    case VB_PlainRoundedTop: FillRoundRect(*dib, r, 4 * u, p, 256, true, true, false, false); break;
    case VB_PlainRoundedBottom: FillRoundRect(*dib, r, 4 * u, p, 256, false, false, true, true); break;
    case VB_PlainRoundedGradient:
      FillRoundRectGradient(*dib, r, 4 * u, p, OpaquePixel(AddToColor(ColorToRGB(Color()), -16)), 256);
      break;
  }
}
