// The LV2 bundle's run per frame, against the module's RenderEffect called directly (what
// the wrapper adds) and against swh-lv2's dc_remove, a one-pole DC remover run as two mono
// instances (what a Linux user reaches for today), both through liblilv. Prints the ratios
// at the end.
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "lv2/PoiseLv2.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/RecordingHost.h"

namespace {

// Each size becomes one run of every benchmark below and one row of the final table. No entry may
// exceed kMaxFrames, because the signal and all output buffers are allocated once at that length
// and indexed without a check.
constexpr int kSizes[] = {64, 128, 256, 512, 1024, 2048, 4096};
constexpr int kMaxFrames = 4096;
constexpr int kRate = 48000;
const char* const kDcRemoveBundle = "/usr/lib/lv2/dc_remove-swh.lv2/";
const char* const kDcRemoveURI = "http://plugin.org.uk/swh-plugins/dcRemove";

// Noise around an offset on each channel, planar and interleaved.
struct TSignal {
  std::vector<float> Left, Right, Frames;
  TSignal() : Left(kMaxFrames), Right(kMaxFrames), Frames(2 * kMaxFrames) {
    // The fixed seed gives the same samples in every run, so figures from two runs compare like
    // with like.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int i = 0; i < kMaxFrames; ++i) {
      // One draw fills both layouts, so the direct call and the LV2 ports get identical samples.
      // Left spans about -0.3 to 0.7 and right about -0.6 to 0.4.
      Frames[2 * i] = Left[i] = 0.2f + noise(random);
      Frames[2 * i + 1] = Right[i] = -0.1f + noise(random);
    }
  }
};

const TSignal& Signal() {
  static const TSignal signal;
  return signal;
}

// Both bundles in one lilv world, loaded once.
class TWorld {
 public:
  TWorld() : FWorld(lilv_world_new()) {
    // The slash matters: lilv expects a bundle's URI to name a directory and end with one, as
    // kDcRemoveBundle does too.
    Load(POISE_LV2_BUNDLE "/");
    Load(kDcRemoveBundle);
  }
  ~TWorld() { lilv_world_free(FWorld); }
  // Null when the plug-in is not installed.
  LilvInstance* Instantiate(const char* URI) {
    LilvNode* uri = lilv_new_uri(FWorld, URI);
    // The plug-in found belongs to the world, not to the caller, so only the lookup node is freed
    // here. The instance returned is the caller's to free, and must go before the world does.
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(FWorld), uri);
    lilv_node_free(uri);
    return plugin != nullptr ? lilv_plugin_instantiate(plugin, kRate, nullptr) : nullptr;
  }

 private:
  void Load(const char* Bundle) {
    LilvNode* node = lilv_new_file_uri(FWorld, nullptr, Bundle);
    lilv_world_load_bundle(FWorld, node);
    lilv_node_free(node);
  }
  LilvWorld* FWorld;
};

TWorld& World() {
  static TWorld world;
  return world;
}

void Frames(benchmark::State& State, int N) { State.SetItemsProcessed(State.iterations() * N); }

void BM_Direct(benchmark::State& State) {
  const int n = static_cast<int>(State.range(0));
  TPlugModule module(TPlugModule::BesideProgram());
  TRecordingHost host;
  TKelvoPlugObject* plug = module.CreateInstance(host.Host(), 1);
  plug->Slots->HostMessage(plug, pmSampleRate, 0, kRate);
  // RenderEffect works on interleaved stereo, so a buffer holds two floats per frame; the LV2 runs
  // use one buffer per channel instead.
  std::vector<float> out(2 * kMaxFrames);
  for (auto _ : State) {
    plug->Slots->RenderEffect(plug, Signal().Frames.data(), out.data(), n);
    // Makes the compiler assume that memory has been read, so the output writes of each pass can't
    // be dropped.
    benchmark::ClobberMemory();
  }
  plug->Slots->Dispose(plug);
  Frames(State, n);
}

void BM_Lv2(benchmark::State& State) {
  const int n = static_cast<int>(State.range(0));
  LilvInstance* poise = World().Instantiate(TPoiseLv2::URI);
  if (poise == nullptr) return State.SkipWithError("the bundle is not built");
  std::vector<float> left(kMaxFrames), right(kMaxFrames);
  // The control ports are connected by address, so these two must live until the last run.
  float status = 1, enabled = 1;
  lilv_instance_connect_port(poise, TPoiseLv2::InLeft, const_cast<float*>(Signal().Left.data()));
  lilv_instance_connect_port(poise, TPoiseLv2::InRight, const_cast<float*>(Signal().Right.data()));
  lilv_instance_connect_port(poise, TPoiseLv2::OutLeft, left.data());
  lilv_instance_connect_port(poise, TPoiseLv2::OutRight, right.data());
  lilv_instance_connect_port(poise, TPoiseLv2::StatusPort, &status);
  lilv_instance_connect_port(poise, TPoiseLv2::EnabledPort, &enabled);
  lilv_instance_activate(poise);
  for (auto _ : State) {
    lilv_instance_run(poise, n);
    benchmark::ClobberMemory();
  }
  lilv_instance_deactivate(poise);
  lilv_instance_free(poise);
  Frames(State, n);
}

void BM_DcRemove(benchmark::State& State) {
  const int n = static_cast<int>(State.range(0));
  // One mono instance per channel, each keeping its own filter state.
  LilvInstance* channels[2] = {World().Instantiate(kDcRemoveURI), World().Instantiate(kDcRemoveURI)};
  if (channels[0] == nullptr || channels[1] == nullptr) {
    // One of the two may have been created even though the other was not, so it is freed before
    // leaving.
    for (LilvInstance* c : channels)
      if (c != nullptr) lilv_instance_free(c);
    return State.SkipWithError("swh-lv2's dc_remove is not installed");
  }
  std::vector<float> out[2] = {std::vector<float>(kMaxFrames), std::vector<float>(kMaxFrames)};
  const float* in[2] = {Signal().Left.data(), Signal().Right.data()};
  for (int c = 0; c < 2; ++c) {
    lilv_instance_connect_port(channels[c], 0, const_cast<float*>(in[c]));
    lilv_instance_connect_port(channels[c], 1, out[c].data());
    lilv_instance_activate(channels[c]);
  }
  for (auto _ : State) {
    // Both channels run in one iteration, which therefore covers n stereo frames, as in the other
    // two benchmarks.
    lilv_instance_run(channels[0], n);
    lilv_instance_run(channels[1], n);
    benchmark::ClobberMemory();
  }
  for (LilvInstance* c : channels) {
    lilv_instance_deactivate(c);
    lilv_instance_free(c);
  }
  Frames(State, n);
}

// Gets one time per repetition. The smallest is the one least disturbed by other work on the
// machine.
double Fastest(const std::vector<double>& Times) { return *std::min_element(Times.begin(), Times.end()); }

void Sizes(benchmark::internal::Benchmark* B) {
  for (int n : kSizes) B->Arg(n);
  B->ComputeStatistics("min", Fastest);
}

BENCHMARK(BM_Direct)->Apply(Sizes);
BENCHMARK(BM_Lv2)->Apply(Sizes);
BENCHMARK(BM_DcRemove)->Apply(Sizes);

void PrintRatios(const TBestTimes& T) {
  // Google Benchmark names a run after its function and argument, such as BM_Lv2/64. A time of 640
  // ns there gives 10 ns per frame.
  auto perFrame = [&](const char* Name, int N) { return T.Ns(std::string(Name) + "/" + std::to_string(N)) / N; };
  std::printf("\nLV2 run (stereo, Status On): ns per frame; what the wrapper adds to RenderEffect called\n"
              "directly, and how many times faster than two mono dc_remove instances\n");
  std::printf("%7s %10s %10s %9s %12s %11s\n", "frames", "direct", "lv2", "added", "dc_remove", "vs dc_rem");
  for (int n : kSizes) {
    const double direct = perFrame("BM_Direct", n), lv2 = perFrame("BM_Lv2", n), dc = perFrame("BM_DcRemove", n);
    // With direct at 2.0 ns, lv2 at 2.1 and dc_remove at 6.3, the row shows 5.0% added and 3.00x.
    std::printf("%7d %10.3f %10.3f %8.1f%% %12.3f %10.2fx\n", n, direct, lv2, 100 * (lv2 / direct - 1), dc, dc / lv2);
  }
}

}  // namespace

int main(int argc, char** argv) { return RunAndReport(argc, argv, PrintRatios); }
