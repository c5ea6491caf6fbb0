// The DC-blocking filter the effect runs on every block, and the sample-rate state its
// coefficient comes from.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/vcl/Classes.h"

struct TDCChannel {
  double Centre = 0;    // the tracked DC estimate
  double Velocity = 0;  // how fast the estimate moves, already damped for the next sample
};

// One per plug-in instance. The state persists across blocks until reset.
struct TDCFilter {
  float Coefficient = 0;  // the spring constant
  float Damping = 0;      // the per-sample velocity decay
  TDCChannel Channels[2];  // left, right
  double Scratch[4] = {};  // cleared with the state, never read
};

static_assert(sizeof(TDCFilter) == 72, "two coefficients, then 64 bytes of state");

// Clears the per-channel state and the scratch values; the coefficients stay.
void ResetDCFilter(TDCFilter& Filter);

// The filter's coefficients worked out for the block loop, so that a caller rendering
// small blocks need not work them out on every call. Made by PrepareDCFilter from the
// record's Coefficient and Damping; a plan made from other values is not used.
struct TDCFilterPlan {
  float Coefficient = 0;
  float Damping = 0;
  alignas(64) double Wide[14][8];   // set by PrepareDCFilter, for AVX-512
  alignas(32) double Lanes[10][4];  // and for AVX2
};

void PrepareDCFilter(float Coefficient, float Damping, TDCFilterPlan& Plan);
inline void PrepareDCFilter(const TDCFilter& Filter, TDCFilterPlan& Plan) {
  PrepareDCFilter(Filter.Coefficient, Filter.Damping, Plan);
}

// Hands plans from the thread that makes them to the audio thread, without a lock or a
// wait on either side. Of three plans the audio thread holds one, the maker writes
// another, and the third waits in between; one atomic exchange passes a plan on. The
// plan the audio thread holds is never written, and however many plans are made while a
// block runs, the next block starts with the newest of them.
class TDCFilterPlanExchange {
 public:
  TDCFilterPlanExchange(float Coefficient, float Damping);

  // The maker's side, one thread at a time (the user-interface thread): makes the plan
  // for these coefficients and offers it.
  void Offer(float Coefficient, float Damping);
  // The audio thread's side, at the start of a block: the newest plan offered. It stays
  // as it is until the next call.
  const TDCFilterPlan& Take();

 private:
  static constexpr uint32_t kFresh = 4;  // beside the slot index: not taken yet

  TDCFilterPlan FPlans[3];
  alignas(64) std::atomic<uint32_t> FWaiting{1};
  alignas(64) uint32_t FMaking = 2;  // the maker's own
  alignas(64) uint32_t FHeld = 0;    // the audio thread's own
};

// Filters Frames interleaved stereo frames of 32-bit floats; Source and Dest may be the
// same buffer. Frames of 0 or less do nothing. At the end, state values of at most 2^-24
// become 0, and a state that is no longer finite is reset so that one bad sample cannot
// silence the effect for good. Never allocates; safe on the audio thread.
void ProcessDCFilter(TDCFilter& Filter, const float* Source, float* Dest, int Frames);
// The same with a plan made for the record's coefficients (or null).
void ProcessDCFilter(TDCFilter& Filter, const TDCFilterPlan* Plan, const float* Source, float* Dest, int Frames);
// The block kernels, widest first. The widest the processor has is chosen at load.
enum class TDCFilterKernel { Avx512, Avx2, Plain };
TDCFilterKernel DCFilterKernel();
// For tests and benchmarks; false, changing nothing, when the processor lacks it.
bool SetDCFilterKernel(TDCFilterKernel Kernel);

// The same one sample at a time: the straightforward form, for processors without the
// vector units the fast form needs and as the measure it is compared with.
void ProcessDCFilterPlain(TDCFilter& Filter, const float* Source, float* Dest, int Frames);

// The sample-rate state; every field follows from the rate.
class TAudioRenderer : public TObject {
 public:
  // Source: another renderer whose rate to take, or null for 44100 Hz.
  explicit TAudioRenderer(const TAudioRenderer* Source = nullptr);

  // Rates of 0 or less are ignored: every field divides by the rate.
  virtual void SetSampleRate(int32_t Rate);

  int32_t SampleRate() const { return FSampleRate; }
  double SamplePeriod() const { return FSamplePeriod; }
  double RateRatio() const { return FRateRatio; }     // 44100 / rate
  double AngularStep() const { return FAngularStep; } // 2 pi / rate
  float NyquistLimit() const { return FNyquistLimit; }
  float MsUnit() const { return FMsUnit; }
  float MsUnit10() const { return FMsUnit10; }
  float MsUnit32768() const { return FMsUnit32768; }
  float Smooth15() const { return FSmooth15; }  // leaves 1 % of a step after 15 ms

 private:
  struct TEntry {
    uint8_t Data[12];
  };

  int32_t FSampleRate = 0;
  std::vector<TEntry> FEntries;  // no entries in this plug-in
  double FSamplePeriod = 0;
  double FRateRatio = 0;
  double FAngularStep = 0;
  float FNyquistLimit = 0;
  float FMsUnit = 0;
  float FMsUnit10 = 0;
  float FMsUnit32768 = 0;
  float FSmooth15 = 0;
};
