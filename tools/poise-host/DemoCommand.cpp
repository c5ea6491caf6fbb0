/*
 * Makes a stereo test tone, writes it as a WAV file and runs it through the module into a second
 * one, while an observer collects input and output for a plot. The options are read first, so a
 * bad one fails before any folder or file is made. Errors leave as exceptions; the only value
 * returned is 0.
 */
#include "tools/poise-host/DemoCommand.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

#include "tools/poise-host/CommandLine.h"
#include "tools/poise-host/FilePaths.h"
#include "tools/poise-host/FileProcess.h"
#include "tools/poise-host/Plot.h"

int RunDemoCommand(const std::vector<std::string>& Args, const std::string& DefaultModule) {
  std::string module = DefaultModule, folder = "poise-demo";
  for (size_t i = 0; i < Args.size(); ++i) {
    if (Args[i] != "--module" && Args[i] != "--out") throw EHostError(Args[i].rfind("-", 0) == 0 ? "unknown option " + Args[i] + " for demo; try poise-host --help"
                                                  : "demo takes no file names");
    std::string& target = Args[i] == "--out" ? folder : module;
    target = OptionValue(Args, i);
  }
  constexpr int kRate = 48000, kFrames = 3 * kRate;
  std::vector<float> tone(2 * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    // With the offsets the left channel swings from -0.25 to 0.75 and the right from -0.65 to
    // 0.35, both inside full scale.
    const double s = 0.5 * std::sin(2 * std::numbers::pi * 440.0 * i / kRate);
    tone[2 * i] = static_cast<float>(s + 0.25);
    tone[2 * i + 1] = static_cast<float>(s - 0.15);
  }
  std::error_code error;
  const std::filesystem::path place = PathFromUtf8(folder);
  std::filesystem::create_directories(place, error);
  if (error) throw EHostError("cannot make " + folder + ": " + error.message());
  const std::string in = Utf8FromPath(place / "demo-in.wav");
  const std::string out = Utf8FromPath(place / "demo-out.wav");
  THostSession session(module);
  {
    // The block ends the writer and its file object before the same path is handed on as input
    // below.
    TTemporaryFile file(in);
    TAudioWriter writer(file, in, FloatWavFormat(), 2, kRate);
    writer.Write(tone.data(), kFrames);
    writer.Close();
    file.Commit();
  }
  std::printf("A 440 Hz tone at 0.5 with DC offsets +0.25 (left) and -0.15 (right), 3 s at 48 kHz:\n");
  TFileProcess file(in, out, TProcessSettings{});
  TPlotRecorder recorder(kRate, 2, kFrames);
  // Has to be in place before Run, and holds recorder by reference, so recorder must outlive the
  // run.
  file.Observers.push_back([&](const float* In, const float* Out, int64_t Frames) { recorder.Add(In, Out, Frames); });
  file.SetUp(session);
  file.Run(session);
  const std::string plot = Utf8FromPath(place / "demo.png");
  WritePlot(plot, recorder, "demo-in.wav", TPlotOptions().Width, TPlotOptions().Height);
  // Comes after the plot, so an exception while plotting leaves the output uncommitted.
  file.Commit();
  PrintFigures(file);
  std::printf("wrote %s, %s and %s\n", in.c_str(), out.c_str(), plot.c_str());
  return 0;
}
