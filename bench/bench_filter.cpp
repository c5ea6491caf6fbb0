// RenderEffect of the built module, Status On and Off, against references run in the same
// process: the long double filter, a straightforward double loop, the classic one-pole DC
// blocker and memcpy, with the destination at several distances from the source; and each
// vector kernel of the filter in this process, so that the AVX2 one is measured on a
// processor that would choose AVX-512. Prints the figures as ratios at the end, and how
// many samples equal the long double reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "audio/DCFilterReference.h"
#include "bench/BenchReport.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/RecordingHost.h"

namespace {

constexpr int kSizes[] = {8, 16, 32, 64, 512, 4096};
constexpr int kCopySizes[] = {64, 512, 4096};
// Destination offset past a 4 KiB multiple from the source; 2048 is memcpy's easy case.
constexpr int kPlacements[] = {0, 16, 48, 2048};
constexpr size_t kDistance = 64 * 1024;

struct TPlug {
  TPlugModule Module{TPlugModule::BesideProgram()};
  TRecordingHost Host;
  TKelvoPlugObject* Object = Module.CreateInstance(Host.Host(), 1);
  ~TPlug() { Object->Slots->Dispose(Object); }
  void SetStatus(int Value) { Object->Slots->ParamAccess(Object, 0, Value, paSet); }
};

TPlug& Plug() {
  static TPlug plug;
  return plug;
}

// Source at a 4 KiB boundary, Dest Placement bytes past a 4 KiB multiple from it.
struct TBuffers {
  float* Source;
  float* Dest;
  explicit TBuffers(int Frames, int Placement = 2048) {
    static float* memory = static_cast<float*>(std::aligned_alloc(4096, 4 * kDistance));
    Source = memory;
    Dest = reinterpret_cast<float*>(reinterpret_cast<char*>(memory) + kDistance + Placement);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int i = 0; i < 2 * Frames; ++i) Source[i] = 0.2f + noise(random);
  }
};

TDCFilter Filter44k() {
  TDCFilter f{};
  f.Coefficient = 4.567e-6f;
  f.Damping = 0.96f;
  return f;
}

struct TOnePole {
  float X1[2] = {}, Y1[2] = {};
};

void OnePole(TOnePole& S, const float* Source, float* Dest, int Frames) {
  float xl = S.X1[0], yl = S.Y1[0], xr = S.X1[1], yr = S.Y1[1];
  for (int i = 0; i < Frames; ++i) {
    const float l = Source[2 * i], r = Source[2 * i + 1];
    yl = l - xl + 0.995f * yl;
    yr = r - xr + 0.995f * yr;
    xl = l;
    xr = r;
    Dest[2 * i] = yl;
    Dest[2 * i + 1] = yr;
  }
  S = {{xl, xr}, {yl, yr}};
}

void Frames(benchmark::State& State, int N) { State.SetItemsProcessed(State.iterations() * N); }

void BM_FilterOn(benchmark::State& State) {
  int n = static_cast<int>(State.range(0));
  TBuffers b(n);
  Plug().SetStatus(1);
  TKelvoPlugObject* plug = Plug().Object;
  for (auto _ : State) {
    plug->Slots->RenderEffect(plug, b.Source, b.Dest, n);
    benchmark::ClobberMemory();
  }
  Frames(State, n);
}

template <void (*Run)(TDCFilter&, const float*, float*, int)>
void BM_Reference(benchmark::State& State) {
  int n = static_cast<int>(State.range(0));
  TBuffers b(n);
  TDCFilter f = Filter44k();
  for (auto _ : State) {
    Run(f, b.Source, b.Dest, n);
    benchmark::ClobberMemory();
  }
  Frames(State, n);
}

// The kernel in this process, with its plan made once as the plug-in does.
// Chooses a kernel in this process (not in the module) for its lifetime.
struct TKernelChoice {
  TDCFilterKernel Widest = DCFilterKernel();
  bool Chosen;
  explicit TKernelChoice(TDCFilterKernel Kernel) : Chosen(SetDCFilterKernel(Kernel)) {}
  ~TKernelChoice() { SetDCFilterKernel(Widest); }
};

template <TDCFilterKernel Kernel>
void BM_Kernel(benchmark::State& State) {
  TKernelChoice choice(Kernel);
  if (!choice.Chosen) {
    State.SkipWithError("the processor lacks this kernel");
    return;
  }
  int n = static_cast<int>(State.range(0));
  TBuffers b(n);
  TDCFilter f = Filter44k();
  TDCFilterPlan plan;
  PrepareDCFilter(f, plan);
  for (auto _ : State) {
    ProcessDCFilter(f, &plan, b.Source, b.Dest, n);
    benchmark::ClobberMemory();
  }
  Frames(State, n);
}

void BM_OnePole(benchmark::State& State) {
  int n = static_cast<int>(State.range(0));
  TBuffers b(n);
  TOnePole s;
  for (auto _ : State) {
    OnePole(s, b.Source, b.Dest, n);
    benchmark::ClobberMemory();
  }
  Frames(State, n);
}

void BM_Bypass(benchmark::State& State) {
  int n = static_cast<int>(State.range(0));
  TBuffers b(n, static_cast<int>(State.range(1)));
  Plug().SetStatus(0);
  TKelvoPlugObject* plug = Plug().Object;
  for (auto _ : State) {
    plug->Slots->RenderEffect(plug, b.Source, b.Dest, n);
    benchmark::ClobberMemory();
  }
  Frames(State, n);
}

void BM_Memcpy(benchmark::State& State) {
  int n = static_cast<int>(State.range(0));
  TBuffers b(n, static_cast<int>(State.range(1)));
  for (auto _ : State) {
    std::memcpy(b.Dest, b.Source, 8 * static_cast<size_t>(n));
    benchmark::ClobberMemory();
  }
  Frames(State, n);
}

double Fastest(const std::vector<double>& Times) { return *std::min_element(Times.begin(), Times.end()); }

void SizesOnly(benchmark::internal::Benchmark* B) {
  for (int n : kSizes) B->Arg(n);
  B->ComputeStatistics("min", Fastest);
}
void SizesAndPlacements(benchmark::internal::Benchmark* B) {
  for (int n : kCopySizes)
    for (int p : kPlacements) B->Args({n, p});
  B->ComputeStatistics("min", Fastest);
}

BENCHMARK(BM_FilterOn)->Apply(SizesOnly);
BENCHMARK(BM_Reference<ProcessDCFilterReference>)->Name("BM_LongDouble")->Apply(SizesOnly);
BENCHMARK(BM_Reference<ProcessDCFilterPlain>)->Name("BM_PlainDouble")->Apply(SizesOnly);
BENCHMARK(BM_OnePole)->Apply(SizesOnly);
BENCHMARK(BM_Kernel<TDCFilterKernel::Avx512>)->Name("BM_KernelAvx512")->Apply(SizesOnly);
BENCHMARK(BM_Kernel<TDCFilterKernel::Avx2>)->Name("BM_KernelAvx2")->Apply(SizesOnly);
BENCHMARK(BM_Bypass)->Apply(SizesAndPlacements);
BENCHMARK(BM_Memcpy)->Apply(SizesAndPlacements);

// The share of output samples equal to the long double reference's, over 10 s of a noisy
// signal with an offset, in blocks of the given size: from the module, or with Kernel in
// this process.
double IdenticalShare(int Block, const TDCFilterKernel* Kernel = nullptr) {
  const int frames = 441000;
  std::vector<float> in(2 * frames), out(in.size()), expected(in.size());
  std::mt19937 random(11);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  for (int i = 0; i < 2 * frames; ++i) in[i] = (i % 2 ? -0.15f : 0.25f) + noise(random);
  TPlug& plug = Plug();
  plug.SetStatus(1);
  plug.Object->Slots->HostMessage(plug.Object, pmReset, 0, 0);
  std::optional<TKernelChoice> choice;
  if (Kernel != nullptr && !choice.emplace(*Kernel).Chosen) return NAN;
  TDCFilter filter = Filter44k(), reference = Filter44k();
  for (int start = 0; start < frames; start += Block) {
    int n = std::min(Block, frames - start);
    if (Kernel != nullptr)
      ProcessDCFilter(filter, in.data() + 2 * start, out.data() + 2 * start, n);
    else
      plug.Object->Slots->RenderEffect(plug.Object, in.data() + 2 * start, out.data() + 2 * start, n);
    ProcessDCFilterReference(reference, in.data() + 2 * start, expected.data() + 2 * start, n);
  }
  size_t same = 0;
  for (size_t i = 0; i < in.size(); ++i) same += out[i] == expected[i];
  return static_cast<double>(same) / in.size();
}

std::string Key(const char* Name, int N, int Placement = -1) {
  std::string key = Name;
  key += '/';
  key += std::to_string(N);
  if (Placement >= 0) {
    key += '/';
    key += std::to_string(Placement);
  }
  return key;
}

void PrintRatios(const TBestTimes& T) {
  // Nanoseconds per frame; every benchmark's first argument is its frame count.
  auto at = [&](const std::string& k) { return T.Ns(k) / std::stod(k.substr(k.find('/') + 1)); };
  std::printf("\nFilter (Status On): ns per frame, and how many times faster than each reference\n");
  std::printf("%7s %9s %12s %13s %10s\n", "frames", "ns/frame", "long double", "plain double", "one-pole");
  for (int n : kSizes) {
    double on = at(Key("BM_FilterOn", n));
    std::printf("%7d %9.3f %11.2fx %12.2fx %9.2fx\n", n, on, at(Key("BM_LongDouble", n)) / on,
                at(Key("BM_PlainDouble", n)) / on, at(Key("BM_OnePole", n)) / on);
  }
  std::printf("\nEach vector kernel in this process: how many times faster than the one-pole blocker\n");
  std::printf("%7s %9s %9s\n", "frames", "AVX-512", "AVX2");
  for (int n : kSizes)
    std::printf("%7d %8.2fx %8.2fx\n", n, at(Key("BM_OnePole", n)) / at(Key("BM_KernelAvx512", n)),
                at(Key("BM_OnePole", n)) / at(Key("BM_KernelAvx2", n)));
  std::printf("\nBypass (Status Off): memcpy's best time over the placements divided by each time\n");
  std::printf("%7s %10s", "frames", "best ns");
  for (int p : kPlacements) std::printf("  memcpy+%-4d bypass+%-4d", p, p);
  std::printf("\n");
  for (int n : kCopySizes) {
    double best = INFINITY;
    for (int p : kPlacements) best = std::fmin(best, at(Key("BM_Memcpy", n, p)));
    std::printf("%7d %10.4f", n, best);
    for (int p : kPlacements)
      std::printf("  %10.2fx %10.2fx", best / at(Key("BM_Memcpy", n, p)), best / at(Key("BM_Bypass", n, p)));
    std::printf("\n");
  }
  std::printf("\nSamples equal to the long double reference (10 s at 44100 Hz):\n");
  const TDCFilterKernel avx2 = TDCFilterKernel::Avx2;
  for (int n : kSizes)
    std::printf("%7d frames: module %.4f%%, AVX2 kernel %.4f%%\n", n, 100 * IdenticalShare(n), 100 * IdenticalShare(n, &avx2));
}

}  // namespace

int main(int argc, char** argv) { return RunAndReport(argc, argv, PrintRatios); }
