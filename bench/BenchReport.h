// The reporter every benchmark program builds its ratio table from: the usual console
// output, and per benchmark the fastest time per iteration seen, in nanoseconds. With
// repetitions the fastest one counts, the run least disturbed by the rest of the machine;
// when only the aggregates reach the reporter (--benchmark_display_aggregates_only, as
// scripts/bench runs them) their minimum, where a program adds one, or else their median
// stands in.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

class TBestTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& run : Runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "min" && run.aggregate_name != "median") continue;
      const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto [it, added] = FNs.emplace(run.run_name.str(), ns);
      if (!added && ns < it->second) it->second = ns;
    }
  }

  // Nanoseconds per iteration of the benchmark Name (with its arguments, as
  // "BM_Repaint/96"); NaN when it did not run.
  double Ns(const std::string& Name) const {
    auto it = FNs.find(Name);
    return it != FNs.end() ? it->second : NAN;
  }

 private:
  std::map<std::string, double> FNs;
};

// A program's main: runs the benchmarks the command line selects, then prints the
// program's ratio table from their best times.
inline int RunAndReport(int argc, char** argv, void (*PrintRatios)(const TBestTimes&)) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TBestTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  PrintRatios(times);
  benchmark::Shutdown();
  return 0;
}
