// The bundle as the standard's own command-line tools see it: lv2info describes it and
// lv2apply runs a generated stereo file through it. Each test is skipped, saying so, only
// where the tool is not installed.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lv2/PoiseLv2.h"
#include "tests/support/PoiseHostRun.h"

namespace {

const std::string kBundleParent = POISE_BINARY_DIR "/lv2";

bool Installed(const std::string& Tool) { return std::system(("command -v " + Tool + " >/dev/null").c_str()) == 0; }

// Runs a tool with the bundle (and the system's LV2 specifications) on LV2_PATH. A sanitized
// plug-in library needs the sanitizer's runtime loaded first into the uninstrumented tool;
// the tool's own leaks are not ours to judge (the lilv host tests check ours).
TRun RunTool(const std::string& Command, const std::filesystem::path& Dir,
             const std::string& BundleParent = kBundleParent) {
  std::string preload;
#ifdef POISE_ASAN_RUNTIME
  preload = "LD_PRELOAD=" POISE_ASAN_RUNTIME " ASAN_OPTIONS=detect_leaks=0 ";
#endif
  const std::string line = "cd '" + Dir.string() + "' && LV2_PATH='" + BundleParent + ":/usr/lib/lv2' " + preload +
                           Command + " >out.txt 2>err.txt";
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(Dir / "out.txt"), Slurp(Dir / "err.txt")};
}

// A fresh directory of the test's own, as for poise-host's commands.
using Lv2ToolTest = PoiseHostRunTest;

TEST_F(Lv2ToolTest, Lv2InfoListsThePluginAndItsPorts) {
  if (!Installed("lv2info")) GTEST_SKIP() << "lv2info is not installed and lilv-utils could not be installed";
  const TRun run = RunTool(std::string("lv2info ") + TPoiseLv2::URI, FDir);
  ASSERT_EQ(run.Status, 0) << run.Err;
  for (const char* line : {"Name:              Kelvo Poise", "Class:             Highpass Filter Plugin",
                           "Binary:            file://" POISE_BINARY_DIR "/lv2/poise.lv2/poise-lv2.so",
                           "http://lv2plug.in/ns/lv2core#hardRTCapable", "http://lv2plug.in/ns/ext/state#interface"})
    EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;
  // Each port's index, symbol and name, in order.
  size_t at = 0;
  const char* ports[][2] = {{"in_l", "Left In"},   {"in_r", "Right In"}, {"out_l", "Left Out"},
                            {"out_r", "Right Out"}, {"status", "Status"}, {"enabled", "Enabled"}};
  for (int i = 0; i < 6; ++i) {
    for (const std::string& line : {"Port " + std::to_string(i) + ":", std::string("Symbol:      ") + ports[i][0],
                                    std::string("Name:        ") + ports[i][1]}) {
      at = run.Out.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << "\n" << run.Out;
    }
  }
  EXPECT_NE(run.Out.find("Designation: http://lv2plug.in/ns/lv2core#enabled"), std::string::npos);
  for (const char* line : {"\t\turn:kelvo:poise#ui\n\t\t\tClass:  http://lv2plug.in/ns/extensions/ui#X11UI\n",
                           "Binary: file://" POISE_BINARY_DIR "/lv2/poise.lv2/poise-lv2-ui.so"})
    EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;
}

TEST_F(Lv2ToolTest, Lv2ValidateAcceptsTheTurtleFiles) {
  if (!Installed("lv2_validate") || !Installed("sord_validate"))
    GTEST_SKIP() << "lv2_validate is not installed and lv2-dev or sordi could not be installed";
  const std::string bundle = kBundleParent + "/poise.lv2/";
  const TRun run = RunTool("lv2_validate " + bundle + "manifest.ttl " + bundle + "poise.ttl", FDir);
  EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_NE((run.Out + run.Err).find("Found 0 errors"), std::string::npos) << run.Out << run.Err;
}

// 4 s of a tone with offsets of +0.25 and -0.15, 32-bit float samples.
void WriteTestFile(const std::filesystem::path& Path, int Rate) {
  SF_INFO info{};
  info.samplerate = Rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(Path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<float> frames(2 * 4 * Rate);
  for (size_t i = 0; i < frames.size() / 2; ++i) {
    const float tone = 0.5f * std::sin(2 * static_cast<float>(M_PI) * 440 * i / Rate);
    frames[2 * i] = 0.25f + tone;
    frames[2 * i + 1] = -0.15f + 0.5f * tone;
  }
  ASSERT_EQ(sf_writef_float(file, frames.data(), frames.size() / 2), static_cast<sf_count_t>(frames.size() / 2));
  sf_close(file);
}

std::vector<float> ReadFrames(const std::filesystem::path& Path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(Path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<float> frames(2 * info.frames);
  if (info.channels != 2 || sf_readf_float(file, frames.data(), info.frames) != info.frames) frames.clear();
  sf_close(file);
  return frames;
}

struct TApplyCase {
  const char* Name;
  const char* Controls;
  bool Filtered;
  bool FromACopy = false;  // the bundle copied elsewhere first, as into ~/.lv2
};

void PrintTo(const TApplyCase& C, std::ostream* Out) { *Out << C.Name; }

class Lv2ApplyTest : public Lv2ToolTest, public ::testing::WithParamInterface<TApplyCase> {};

TEST_P(Lv2ApplyTest, ProcessesAStereoFile) {
  if (!Installed("lv2apply")) GTEST_SKIP() << "lv2apply is not installed and lilv-utils could not be installed";
  const int rate = 44100;
  WriteTestFile(FDir / "in.wav", rate);
  std::string bundleParent = kBundleParent;
  if (GetParam().FromACopy) {
    bundleParent = (FDir / "lv2").string();
    std::filesystem::create_directories(bundleParent);
    std::filesystem::copy(kBundleParent + "/poise.lv2", bundleParent + "/poise.lv2");
    // The copy's module takes the window system from beside itself, not from the build.
    const TRun ldd = RunTool("ldd " + bundleParent + "/poise.lv2/KelvoPlug_x64.so", FDir);
    EXPECT_NE(ldd.Out.find("libpoise_win.so => " + bundleParent + "/poise.lv2/libpoise_win.so"), std::string::npos)
        << ldd.Out;
  }
  const TRun run = RunTool(std::string("lv2apply -i in.wav -o out.wav ") + GetParam().Controls + " " + TPoiseLv2::URI,
                           FDir, bundleParent);
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::vector<float> in = ReadFrames(FDir / "in.wav"), out = ReadFrames(FDir / "out.wav");
  ASSERT_EQ(out.size(), in.size());
  if (!GetParam().Filtered) {
    EXPECT_EQ(std::memcmp(in.data(), out.data(), sizeof(float) * in.size()), 0) << "not the input samples";
    return;
  }
  for (int channel = 0; channel < 2; ++channel) {
    double sum = 0;
    for (size_t i = out.size() - 2 * rate + channel; i < out.size(); i += 2) sum += out[i];
    EXPECT_LT(std::fabs(sum / rate), 1e-3) << "channel " << channel;
  }
}

INSTANTIATE_TEST_SUITE_P(Controls, Lv2ApplyTest,
                         ::testing::Values(TApplyCase{"StatusOn", "", true}, TApplyCase{"StatusOff", "-c status 0", false},
                                           TApplyCase{"Bypassed", "-c enabled 0", false},
                                           TApplyCase{"FromACopy", "", true, true}),
                         [](const ::testing::TestParamInfo<TApplyCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
