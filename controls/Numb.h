// The number bar: the scroller with whole-number properties. Reading rounds to the nearest
// integer; nbInteger is always on and selection always off.
#pragma once

#include <algorithm>
#include <cmath>

#include "controls/QuickScroller.h"

// Presents the scroller's values as int: the setters pass an int straight to the base setter, and
// the getters round the base's field on the way out. The fields themselves stay with the base
// class, so both views share one state.
class TNumBar : public TQuickScroller {
 public:
  explicit TNumBar(TComponent* AOwner);

  int LineSize() const { return Round(FLineSize); }
  void SetLineSize(int Value) { TQuickScroller::SetLineSize(Value); }
  int PageSize() const { return Round(FPageSize); }
  void SetPageSize(int Value) { TQuickScroller::SetPageSize(Value); }
  int Min() const { return Round(FMin); }
  void SetMin(int Value) { TQuickScroller::SetMin(Value); }
  int Max() const { return Round(FMax); }
  void SetMax(int Value) { TQuickScroller::SetMax(Value); }
  int MoveMin() const { return Round(FMoveMin); }
  void SetMoveMin(int Value) { TQuickScroller::SetMoveMin(Value); }
  int MoveMax() const { return Round(FMoveMax); }
  void SetMoveMax(int Value) { TQuickScroller::SetMoveMax(Value); }
  int Position() const { return Round(FPosition); }
  void SetPosition(int Value) { TQuickScroller::SetPosition(Value); }

  TNumBar* LinkedNumBar() const { return dynamic_cast<TNumBar*>(LinkedScroller()); }
  void SetLinkedNumBar(TNumBar* Value) { SetLinkedScroller(Value); }

  void SetOptions(TNumBarOptions Value) override;

 private:
  // Clamping comes before the cast because converting a double outside int's range is undefined.
  // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
  static int Round(double V) { return static_cast<int>(std::nearbyint(std::clamp(V, -2147483648.0, 2147483647.0))); }
};
