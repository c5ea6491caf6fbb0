// The DC filter's block loop, as RenderEffect runs it with Status On, in this process: the
// filter's own cost, without the module around it. Arguments are ignored, so scripts/bench
// may run it too.
#include "audio/SoundProcs.h"
#include "bench/BlockTimer.h"

int main() {
  TDCFilter filter{};
  filter.Coefficient = 4.567e-6f;
  filter.Damping = 0.96f;
  TDCFilterPlan plan;
  PrepareDCFilter(filter, plan);
  PrintFastestPerFrame([&](const float* Source, float* Dest, int Frames) {
    ProcessDCFilter(filter, &plan, Source, Dest, Frames);
  });
  return 0;
}
