// The parameter controls as the effect sees them until the editor form exists: each
// control's range, value and hint. This is the one place that describes the Status
// switch; the editor form's switch selector replaces it, and with it this unit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/Classes.h"

class TParamControl : public TComponent {
 public:
  // Hint: "short|long", the long part naming the parameter with the host's hint codes.
  TParamControl(TComponent* AOwner, int32_t Min, int32_t Max, int32_t Value, std::string Hint);

  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }
  int32_t Value() const { return FValue; }
  const std::string& Hint() const { return FHint; }

  // Moves the control, clamped to Min..Max; OnChange runs only with Notify and a change.
  void SetValueEx(int32_t Value, bool Notify);

  TNotifyEvent OnChange;

 private:
  int32_t FMin;
  int32_t FMax;
  int32_t FValue;
  std::string FHint;
};

// The Status switch: "Off" (0) and "On" (1), on at first, parameter 0 (its Tag).
TParamControl* CreateStatusControl(TComponent* AOwner);
