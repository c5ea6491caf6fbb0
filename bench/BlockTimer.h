// Timing of a block loop by a plain clock, for the benchmarks that build for Linux and for
// Windows alike (Google Benchmark has no Windows build here): scripts/windows compares the
// Linux and the Wine figures of one run.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

// Render(Source, Dest, Frames) runs one block of interleaved stereo frames. Prints the fastest
// nanoseconds per frame of many runs for 64, 512 and 4096-frame blocks of noise on an
// offset, one "frames ns" pair a line.
template <typename TRender>
void PrintFastestPerFrame(TRender&& Render) {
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
      for (int b = 0; b < blocks; ++b) Render(source.data(), dest.data(), frames);
      std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
      best = std::min(best, took.count() / (static_cast<double>(blocks) * frames));
    }
    std::printf("%d %.3f\n", frames, best);
  }
}
