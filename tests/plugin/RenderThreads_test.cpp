// Rate and reset messages on the user-interface thread while the audio thread renders:
// every block must be what one whole plan makes from the state before it, or from a
// cleared state. CI also runs this test under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "plugin/TestPlug.h"
#include "tools/poise-host/RecordingHost.h"

namespace {

TEST(RenderThreads, NoBlockMixesPlansWhileRatesAndResetsArrive) {
  TRecordingHost host;
  auto* plug = new TTestPlug(host.Host(), 1);
  // The rates whose plans differ most: mixing their weights within a block made a
  // 0.55-peak input come out at 1.3, or not finite.
  const int32_t rates[] = {1, 2147483647};
  std::vector<TDCFilter> candidates;
  for (int32_t rate : {44100, rates[0], rates[1]}) {  // the first blocks may come before any message
    TAudioRenderer renderer;
    renderer.SetSampleRate(rate);
    TDCFilter& f = candidates.emplace_back();
    f.Coefficient = static_cast<float>(renderer.RateRatio() * 4.567e-6);
    f.Damping = 0.96f;
  }

  std::atomic<bool> rendering = true;
  std::thread ui([&] {
    for (unsigned i = 0; rendering.load(); ++i) {
      plug->HostMessage(pmSampleRate, 0, rates[i % 2]);
      if (i % 7 == 0) plug->HostMessage(pmReset, 0, 0);
    }
  });

  std::mt19937 random(9);
  std::uniform_real_distribution<float> noise(-0.55f, 0.55f);
  std::vector<float> in(2 * 300), out(in.size()), expected(in.size());
  int mismatches = 0, blocks = 0;
  for (; blocks < 20000 && mismatches == 0; ++blocks) {
    const int frames = 1 + static_cast<int>(random() % 300);
    for (int i = 0; i < 2 * frames; ++i) in[i] = noise(random);
    const TDCFilter before = plug->Filter();  // written by this thread only
    plug->RenderEffect(in.data(), out.data(), frames);
    bool matched = false;
    for (const TDCFilter& c : candidates) {
      for (bool reset : {false, true}) {
        TDCFilter f = c;
        if (!reset) std::memcpy(f.Channels, before.Channels, sizeof f.Channels);
        ProcessDCFilter(f, in.data(), expected.data(), frames);
        matched = matched || std::memcmp(out.data(), expected.data(), sizeof(float) * 2 * frames) == 0;
      }
    }
    mismatches += !matched;
  }
  rendering = false;
  ui.join();
  EXPECT_EQ(mismatches, 0) << "block " << blocks;
  plug->Object()->Slots->Dispose(plug->Object());
}

}  // namespace
