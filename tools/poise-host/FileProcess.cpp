// The loop holds one block of input and one of output, 64 Ki frames each (half a megabyte):
// large enough that the library's calls cost nothing, small enough to stay in the cache.
#include "tools/poise-host/FileProcess.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "tools/poise-host/SampleKernels.h"

namespace {

constexpr int64_t kStreamFrames = 65536;

}  // namespace

void TFigures::Add(const float* In, const float* Out, int64_t Frames) {
  for (int after = 0; after < 2; ++after) {
    double sum[4] = {}, squares[4] = {};
    // AddLanes takes the 2 * Frames floats as four interleaved lanes, so a stereo block's left
    // samples land in lanes 0 and 2 and its right ones in 1 and 3; folding c with c + 2 gives the
    // channel.
    AddLanes(after != 0 ? Out : In, 2 * Frames, sum, squares);
    for (int c = 0; c < 2; ++c) {
      FSums[after][c].Sum += sum[c] + sum[c + 2];
      FSums[after][c].Squares += squares[c] + squares[c + 2];
    }
  }
  // Counted once per block, not once per pass, because the before and after sums share this
  // divisor.
  FFrames += Frames;
}

double TFigures::Mean(bool After, int Channel) const {
  return FFrames == 0 ? 0 : FSums[After][Channel].Sum / static_cast<double>(FFrames);
}

double TFigures::Rms(bool After, int Channel) const {
  return FFrames == 0 ? 0 : std::sqrt(FSums[After][Channel].Squares / static_cast<double>(FFrames));
}

// Members are built in the order the class declares them, so an input that cannot be opened raises
// before a temporary output exists.
TFileProcess::TFileProcess(const std::string& In, const std::string& Out, const TProcessSettings& Settings)
    : FInPath(In),
      FOutPath(Out),
      FSettings(Settings),
      FReader(In),
      FFormat(OutputFormat(FReader.Format(), FReader.Channels(), FReader.Rate(), Out, Settings.Float)),
      FOutput(Out),
      FWriter(FOutput, Out, FFormat, FReader.Channels(), FReader.Rate()) {}

// The order matters: the bypass comes last so that a loaded state cannot overwrite parameter 0.
// The path, not the byte count, decides whether a state is loaded, so an empty state file still
// reaches the plug-in.
void TFileProcess::SetUp(THostSession& Session) const {
  Session.SetSampleRate(FReader.Rate());
  if (!FSettings.StatePath.empty()) Session.LoadState(FSettings.State);
  if (FSettings.Off) Session.SetParam(0, 0);
}

void TFileProcess::Run(THostSession& Session, const std::function<void(int64_t Done)>& Progress) {
  using TClock = std::chrono::steady_clock;
  const auto start = TClock::now();
  std::vector<float> in(2 * kStreamFrames), out(2 * kStreamFrames);
  int64_t done = 0;
  for (int64_t frames; (frames = FReader.Read(in.data(), kStreamFrames)) > 0;) {
    // A full buffer at the default block of 512 makes 65536 / 512 = 128 plug-in calls.
    Session.Render(in.data(), out.data(), frames, FSettings.Block);
    FFigures.Add(in.data(), out.data(), frames);
    // Observers must copy what they want to keep, since the next pass reuses both buffers.
    for (const TBlockObserver& observe : Observers) observe(in.data(), out.data(), frames);
    FWriter.Write(out.data(), frames);
    done += frames;
    if (Progress) Progress(done);
  }
  // Covers reading, observers, writing and progress calls as well as the plug-in, and stays 0 if
  // the loop raises.
  FSeconds = std::chrono::duration<double>(TClock::now() - start).count();
}

void TFileProcess::Commit() {
  FWriter.Close();
  FOutput.Commit();
}

void PrintFigures(const TFileProcess& File) {
  const TFigures& f = File.Figures();
  std::printf("%-8s %12s %12s %12s %12s\n", "channel", "DC before", "DC after", "RMS before", "RMS after");
  const char* names[2] = {File.Channels() == 1 ? "mono" : "left", "right"};
  for (int c = 0; c < File.Channels(); ++c)
    std::printf("%-8s %+12.6f %+12.6f %12.6f %12.6f\n", names[c], f.Mean(false, c), f.Mean(true, c), f.Rms(false, c),
                f.Rms(true, c));
  const double duration = static_cast<double>(f.Frames()) / File.Rate();
  // Skipped while no time has been measured, which also avoids dividing by zero. Ten seconds of
  // audio in 0.05 s prints 200 x real time.
  if (File.Seconds() > 0)
    std::printf("speed: %.0f x real time (%.2f s of audio in %.1f ms)\n", duration / File.Seconds(), duration,
                1e3 * File.Seconds());
}
