// The DC filter's block loop, as RenderEffect runs it with Status On, timed by a plain
// clock so that the same program builds for Linux and for Windows (Google Benchmark has no
// Windows build here). Prints the fastest nanoseconds per frame of many runs for 64, 512
// and 4096-frame blocks, one "frames ns" pair a line; scripts/windows compares the Linux
// and the Wine figures of one run. Arguments are ignored, so scripts/bench may run it too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "audio/SoundProcs.h"

int main() {
  TDCFilter filter{};
  filter.Coefficient = 4.567e-6f;
  filter.Damping = 0.96f;
  TDCFilterPlan plan;
  PrepareDCFilter(filter, plan);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  for (int frames : {64, 512, 4096}) {
    std::vector<float> source(2 * static_cast<size_t>(frames)), dest(source.size());
    for (float& s : source) s = 0.2f + noise(random);
    // About 4 M frames a run, so a run lasts milliseconds, far above the clock's step.
    const int blocks = (1 << 22) / frames;
    double best = 1e30;
    for (int run = 0; run < 15; ++run) {
      auto start = std::chrono::steady_clock::now();
      for (int b = 0; b < blocks; ++b) ProcessDCFilter(filter, &plan, source.data(), dest.data(), frames);
      std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
      best = std::min(best, took.count() / (static_cast<double>(blocks) * frames));
    }
    std::printf("%d %.3f\n", frames, best);
  }
  return 0;
}
