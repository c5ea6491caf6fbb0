// The Poise effect: removes DC offset from stereo audio while its one parameter, Status,
// is "On", and passes the audio through unchanged while it is "Off".
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/SoundProcs.h"
#include "plugin/KP_NativePlug.h"
#include "plugin/SynthForm.h"

class TTestPlug final : public TNativeKelvoPlug {
 public:
  static constexpr int32_t ParamCount = 1;
  static const TPlugInfo PlugInfo;

  TTestPlug(TKelvoHost* Host, TKelvoHostTag Tag);

  intptr_t HostMessage(int32_t ID, int32_t Index, intptr_t Value) override;
  void StreamState(TKelvoStream* Stream, bool Save) override;
  void DescribeText(int32_t Section, int32_t Index, intptr_t Value, char* Buffer) override;
  int32_t ParamAccess(int32_t Index, int32_t Value, int32_t Flags) override;
  void RenderEffect(const float* Source, float* Dest, int32_t Length) override;

  // The record the audio thread filters with; it takes up new coefficients and resets at
  // the start of a block.
  const TDCFilter& Filter() const { return FFilter; }
  int32_t ParamValue(int32_t Index) const { return FParamValues[Index].load(std::memory_order_relaxed); }
  // The editor control of parameter Index, or null outside 0..ParamCount-1.
  TCustomSelector* ParamControl(int32_t Index) const;
  TSynthEditorForm* Editor() const { return FEditor; }

 private:
  void UpdateCoefficients();

  TDCFilter FFilter;  // the audio thread's own after construction
  TDCFilterPlanExchange FPlans;  // from the user-interface thread to the audio thread
  std::atomic<bool> FResetPending = false;
  // Written by parameter access, read once per block by the audio thread.
  std::atomic<int32_t> FParamValues[ParamCount] = {};
  TSynthEditorForm* FEditor = nullptr;  // owned by the base
};

static_assert(std::atomic<int32_t>::is_always_lock_free, "Status is one plain 32-bit word");
