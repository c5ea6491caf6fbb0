// The filter per channel: v += g (x - y); y += v; out = x - y; v *= t. The state lives in
// registers for the whole block and is flushed of tiny values once at its end, so no
// denormals build up while the input is silent.
#include "audio/SoundProcs.h"

#include <cmath>

#include "platform/services/SignalRoutines.h"

namespace {

constexpr double kFlushLimit = 5.9604644775390625e-08;  // 2^-24

double Flushed(double Value) { return std::fabs(Value) <= kFlushLimit ? 0.0 : Value; }

}  // namespace

void ResetDCFilter(TDCFilter& Filter) {
  ippsZero_8u(reinterpret_cast<uint8_t*>(Filter.Channels), sizeof(Filter.Channels));
  ippsZero_8u(reinterpret_cast<uint8_t*>(Filter.Scratch), sizeof(Filter.Scratch));
}

void ProcessDCFilter(TDCFilter& Filter, const float* Source, float* Dest, int Frames) {
  if (Frames <= 0) return;
  const double g = Filter.Coefficient;
  const double t = Filter.Damping;
  double yl = Filter.Channels[0].Centre, vl = Filter.Channels[0].Velocity;
  double yr = Filter.Channels[1].Centre, vr = Filter.Channels[1].Velocity;
  for (int i = 0; i < Frames; ++i) {
    const double xl = Source[2 * i], xr = Source[2 * i + 1];
    vl += g * (xl - yl);
    vr += g * (xr - yr);
    yl += vl;
    yr += vr;
    Dest[2 * i] = static_cast<float>(xl - yl);
    Dest[2 * i + 1] = static_cast<float>(xr - yr);
    vl *= t;
    vr *= t;
  }
  if (!std::isfinite(yl) || !std::isfinite(vl) || !std::isfinite(yr) || !std::isfinite(vr)) {
    ResetDCFilter(Filter);
    return;
  }
  Filter.Channels[0] = {Flushed(yl), Flushed(vl)};
  Filter.Channels[1] = {Flushed(yr), Flushed(vr)};
}

TAudioRenderer::TAudioRenderer(const TAudioRenderer* Source) {
  SetSampleRate(Source != nullptr ? Source->SampleRate() : 44100);
}

void TAudioRenderer::SetSampleRate(int32_t Rate) {
  if (Rate <= 0) return;
  FSampleRate = Rate;
  FSamplePeriod = 1.0 / Rate;
  FRateRatio = 44100.0 / Rate;
  FAngularStep = 6.283185307179586 / Rate;
  FNyquistLimit = static_cast<float>(Rate * 0.4999);
  FMsUnit = static_cast<float>(FRateRatio * 0.001);
  FMsUnit10 = FMsUnit * 10.0f;
  FMsUnit32768 = FMsUnit * 32768.0f;
  FSmooth15 = static_cast<float>(std::exp(std::log(0.01) / (15 * 0.001 * Rate)));
}
