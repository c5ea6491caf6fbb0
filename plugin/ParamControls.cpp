// The switch's description: what the editor form's resource will carry.
#include "plugin/ParamControls.h"

#include <algorithm>
#include <utility>

TParamControl::TParamControl(TComponent* AOwner, int32_t Min, int32_t Max, int32_t Value, std::string Hint)
    : TComponent(AOwner), FMin(Min), FMax(Max), FValue(std::clamp(Value, Min, Max)), FHint(std::move(Hint)) {}

// Clamping comes before the comparison, so a request beyond the range that lands on the current
// value counts as no change: a 0..1 control at 1 asked for 5 stores nothing and does not notify.
void TParamControl::SetValueEx(int32_t Value, bool Notify) {
  Value = std::clamp(Value, FMin, FMax);
  if (Value == FValue) return;
  FValue = Value;
  if (Notify && OnChange) OnChange(this);
}

TParamControl* CreateStatusControl(TComponent* AOwner) {
  auto* control = new TParamControl(AOwner, 0, 1, 1, "|^b^aStatus");
  control->SetName("StatusSwitch");
  control->SetTag(0);
  return control;
}
