// poise-host as people run it, timed as whole programs on the same files in one run:
// streaming a 10-minute stereo file beside sox doing the nearest job (a 10 Hz high-pass)
// and cp copying it, and a batch of 64 one-minute stereo files with one worker and with
// one per core (six at the most: the machine is shared). Outputs are removed between runs,
// so every program writes a new file. The largest resident set of each program is shown.
#include <sched.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchReport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 48000;
constexpr int kBatchFiles = 64;
// The cores this process may use, six at the most.
int Cores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? std::clamp(CPU_COUNT(&set), 1, 6) : 1;
}
const int kCores = Cores();

fs::path Dir() {
  static const fs::path dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    fs::path d = fs::path(tmp != nullptr ? tmp : "/tmp") / ("poise-bench-host-" + std::to_string(getpid()));
    fs::create_directories(d / "batch");
    return d;
  }();
  return dir;
}

// A tone with an offset, in Format, Seconds long.
void MakeFile(const fs::path& Path, int Format, int Seconds) {
  if (fs::exists(Path)) return;
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = Format;
  SNDFILE* file = sf_open(Path.c_str(), SFM_WRITE, &info);
  std::vector<float> block(2 * kRate);
  for (int s = 0; s < Seconds; ++s) {
    for (int i = 0; i < kRate; ++i)
      block[2 * i] = block[2 * i + 1] = 0.1f + 0.5f * static_cast<float>(std::sin(0.0576 * (s * kRate + i)));
    sf_writef_float(file, block.data(), kRate);
  }
  sf_close(file);
}

std::string HostProgram() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string dir(path, static_cast<size_t>(std::max<ssize_t>(n, 0)));
  return dir.substr(0, dir.find_last_of('/') + 1) + "poise-host";
}

std::map<std::string, long> GMaxResidentKiB;

// Runs Argv with its output discarded; false when it fails. Records its largest resident set.
bool Spawn(const std::string& Name, const std::vector<std::string>& Argv) {
  std::vector<char*> args;
  for (const std::string& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  pid_t pid;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  long& most = GMaxResidentKiB[Name];
  most = std::max(most, usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RunProgram(benchmark::State& State, const std::string& Name, const std::vector<std::string>& Argv,
                const fs::path& Output) {
  for (auto _ : State) {
    State.PauseTiming();
    fs::remove_all(Output);
    State.ResumeTiming();
    if (!Spawn(Name, Argv)) {
      State.SkipWithError((Name + " failed").c_str());
      return;
    }
  }
}

const fs::path& LongFile() {
  static const fs::path path = [] {
    fs::path p = Dir() / "long.wav";
    MakeFile(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 600);
    return p;
  }();
  return path;
}

void BM_StreamPoiseHost(benchmark::State& State) {
  const fs::path out = Dir() / "out-host.wav";
  RunProgram(State, "poise-host", {HostProgram(), "process", LongFile(), out}, out);
}

void BM_StreamSox(benchmark::State& State) {
  const fs::path out = Dir() / "out-sox.wav";
  RunProgram(State, "sox", {"sox", LongFile(), out, "highpass", "10"}, out);
}

void BM_StreamCp(benchmark::State& State) {
  const fs::path out = Dir() / "out-cp.wav";
  RunProgram(State, "cp", {"cp", LongFile(), out}, out);
}

void BM_Batch(benchmark::State& State) {
  std::vector<std::string> argv = {HostProgram(), "process"};
  for (int i = 0; i < kBatchFiles; ++i) {
    const fs::path in = Dir() / "batch" / ("minute-" + std::to_string(i) + ".wav");
    MakeFile(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 60);
    argv.push_back(in);
  }
  const fs::path out = Dir() / "batch-out";
  for (const std::string& a : {std::string("--out-dir"), out.string(), std::string("--jobs"), std::to_string(State.range(0))})
    argv.push_back(a);
  RunProgram(State, "batch --jobs " + std::to_string(State.range(0)), argv, out);
}

BENCHMARK(BM_StreamPoiseHost)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamSox)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamCp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Batch)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintRatios(const TBestTimes& T) {
  const double host = T.Ns("BM_StreamPoiseHost/real_time"), sox = T.Ns("BM_StreamSox/real_time"),
               cp = T.Ns("BM_StreamCp/real_time");
  std::printf("\nStreaming 10 min of 48 kHz stereo float (230 MB): wall time relative to poise-host process\n");
  std::printf("  sox highpass 10: %.2fx poise-host's time (goal: at least 1)\n", sox / host);
  std::printf("  cp:              %.2fx poise-host's time\n", cp / host);
  const std::string one = "BM_Batch/1/real_time", many = "BM_Batch/" + std::to_string(kCores) + "/real_time";
  std::printf("\nBatch of %d one-minute stereo files: --jobs %d is %.2fx faster than --jobs 1 (goal: %.1fx = 0.7 x %d)\n",
              kBatchFiles, kCores, T.Ns(one) / T.Ns(many), 0.7 * kCores, kCores);
  std::printf("\nLargest resident set (goal for poise-host: under 64 MB):\n");
  for (const auto& [name, kib] : GMaxResidentKiB) std::printf("  %-16s %6.1f MB\n", name.c_str(), kib / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int status = RunAndReport(argc, argv, PrintRatios);
  fs::remove_all(Dir());
  return status;
}
