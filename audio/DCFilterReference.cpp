// One sample at a time, exactly in the order of the recurrence.
#include "audio/DCFilterReference.h"

#include <cmath>

// Works on extended-precision copies of both channels' state and stores them back once, after the
// whole block.
void ProcessDCFilterReference(TDCFilter& Filter, const float* Source, float* Dest, int Frames) {
  if (Frames <= 0) return;
  const long double g = Filter.Coefficient;
  const long double t = Filter.Damping;
  long double y[2] = {Filter.Channels[0].Centre, Filter.Channels[1].Centre};
  long double v[2] = {Filter.Channels[0].Velocity, Filter.Channels[1].Velocity};
  for (int i = 0; i < Frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      // Copied before Dest is written, so filtering in place works.
      const long double x = Source[2 * i + c];
      // From zero state with g = t = 0.5 and x = 1: v = 0.5, y = 0.5, output 0.5, then v decays to
      // 0.25.
      v[c] += g * (x - y[c]);
      y[c] += v[c];
      Dest[2 * i + c] = static_cast<float>(x - y[c]);
      v[c] *= t;
    }
  }
  // Both channels are checked before either is stored, so one non-finite channel resets both.
  for (int c = 0; c < 2; ++c) {
    if (!std::isfinite(y[c]) || !std::isfinite(v[c])) {
      ResetDCFilter(Filter);
      return;
    }
  }
  const long double limit = 5.9604644775390625e-08L;
  for (int c = 0; c < 2; ++c) {
    Filter.Channels[c].Centre = std::fabs(y[c]) <= limit ? 0.0 : static_cast<double>(y[c]);
    Filter.Channels[c].Velocity = std::fabs(v[c]) <= limit ? 0.0 : static_cast<double>(v[c]);
  }
}
