// poise-host as a user runs it: on small generated files, through its exit status, its
// output and the files it leaves behind.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/PoiseHostRun.h"

namespace fs = std::filesystem;

namespace {

struct TSound {
  int Rate = 0, Channels = 0, Format = 0;
  std::vector<float> Samples;  // interleaved as in the file
};

class PoiseHostTest : public PoiseHostRunTest {
 protected:
  // A noisy tone around Offset; channel c is shifted by c / 10.
  void Write(const std::string& Name, int Format, int Channels, float Offset, int Frames = 9000, int Rate = 44100) const {
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = Channels;
    info.format = Format;
    SNDFILE* file = sf_open(At(Name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples(static_cast<size_t>(Frames * Channels));
    for (int i = 0; i < Frames; ++i)
      for (int c = 0; c < Channels; ++c)
        samples[i * Channels + c] = Offset + c * 0.1f + 0.3f * static_cast<float>(std::sin(0.05 * i * (c + 1)));
    sf_writef_float(file, samples.data(), Frames);
    sf_close(file);
  }

  TSound Read(const std::string& Name) const {
    SF_INFO info{};
    SNDFILE* file = sf_open(At(Name).c_str(), SFM_READ, &info);
    TSound sound;
    if (file == nullptr) return sound;
    sound = {info.samplerate, info.channels, info.format, std::vector<float>(static_cast<size_t>(info.frames * info.channels))};
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);  // raw values: exact comparisons
    sf_readf_float(file, sound.Samples.data(), info.frames);
    sf_close(file);
    return sound;
  }

  static double Mean(const TSound& Sound, int Channel) {
    double sum = 0;
    for (size_t i = Channel; i < Sound.Samples.size(); i += Sound.Channels) sum += Sound.Samples[i];
    return sum / (Sound.Samples.size() / Sound.Channels);
  }

};

TEST_F(PoiseHostTest, ProcessRemovesTheOffsetAndKeepsTheFormat) {
  Write("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.4f, 60000);
  TRun run = Run("process in.wav out.wav");
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("DC before"), std::string::npos);
  EXPECT_NE(run.Out.find("x real time"), std::string::npos);
  TSound in = Read("in.wav"), out = Read("out.wav");
  EXPECT_EQ(out.Format, in.Format);
  EXPECT_EQ(out.Rate, 44100);
  ASSERT_EQ(out.Samples.size(), in.Samples.size());
  for (int c = 0; c < 2; ++c) EXPECT_LT(std::fabs(Mean(out, c)), std::fabs(Mean(in, c)) / 4) << c;
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// A bypass must give back the very samples, whatever the file holds.
TEST_F(PoiseHostTest, OffCopiesTheSamplesExactly) {
  struct {
    const char* Name;
    int Format, Channels;
  } cases[] = {{"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
               {"pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1},
               {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2},
               {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
               {"sound.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2}};
  for (const auto& c : cases) {
    Write(c.Name, c.Format, c.Channels, 0.25f);
    TRun run = Run(std::string("process --off --block 100 ") + c.Name + " copy-" + c.Name);
    ASSERT_EQ(run.Status, 0) << c.Name << ": " << run.Err;
    TSound in = Read(c.Name), out = Read(std::string("copy-") + c.Name);
    EXPECT_EQ(out.Format, in.Format) << c.Name;
    EXPECT_EQ(out.Channels, c.Channels) << c.Name;
    EXPECT_EQ(out.Samples, in.Samples) << c.Name;
  }
}

TEST_F(PoiseHostTest, FloatOutputAndBlockSizes) {
  Write("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, -0.3f, 60000);
  ASSERT_EQ(Run("process in.wav a.wav --float --block 1").Status, 0);
  ASSERT_EQ(Run("process in.wav b.wav --float --block 65536").Status, 0);
  TSound a = Read("a.wav"), b = Read("b.wav");
  EXPECT_EQ(a.Format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(a.Channels, 1);
  ASSERT_EQ(a.Samples.size(), b.Samples.size());
  // Tiny state values are flushed at every block's end, so the block size shows in the
  // last bits; the offset goes either way.
  EXPECT_LT(std::fabs(Mean(a, 0)), 0.1);
  EXPECT_NEAR(Mean(a, 0), Mean(b, 0), 1e-4);
}

TEST_F(PoiseHostTest, StateIsSavedAndLoaded) {
  Write("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 0.1f);
  ASSERT_EQ(Run("process in.wav on.wav --save-state on.state").Status, 0);
  ASSERT_EQ(Run("process in.wav off.wav --off --save-state off.state").Status, 0);
  EXPECT_EQ(Slurp(At("on.state")), std::string("\1\0\0\0\1\0\0\0", 8));
  EXPECT_EQ(Slurp(At("off.state")), std::string("\1\0\0\0\0\0\0\0", 8));
  ASSERT_EQ(Run("process in.wav loaded.wav --state off.state").Status, 0);
  EXPECT_EQ(Read("loaded.wav").Samples, Read("in.wav").Samples);
}

TEST_F(PoiseHostTest, InfoDescribesTheModule) {
  TRun run = Run("info");
  ASSERT_EQ(run.Status, 0) << run.Err;
  for (const char* text : {"Kelvo Poise", "Poise", "0x00400000", "parameters:  1", "parameter 0: Status (raw name \"^b^aStatus\") = 1 (Status: On)",
                           "constructing: 13 46 71 29 33"})
    EXPECT_NE(run.Out.find(text), std::string::npos) << text << "\n" << run.Out;
}

TEST_F(PoiseHostTest, DemoWritesBothFiles) {
  TRun run = Run("demo --out d");
  ASSERT_EQ(run.Status, 0) << run.Err;
  TSound in = Read("d/demo-in.wav"), out = Read("d/demo-out.wav");
  EXPECT_EQ(in.Rate, 48000);
  EXPECT_EQ(in.Samples.size(), 2u * 3 * 48000);
  EXPECT_NEAR(Mean(in, 0), 0.25, 1e-4);
  EXPECT_NEAR(Mean(in, 1), -0.15, 1e-4);
  EXPECT_LT(std::fabs(Mean(out, 0)), 0.03);
  EXPECT_NE(run.Out.find("+0.250000"), std::string::npos);
}

// Each failure: one line on standard error, status 1, and no output file, whole or partial.
TEST_F(PoiseHostTest, ErrorsAreOneLineAndLeaveNothingBehind) {
  Write("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.1f);
  Write("three.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 0.1f);
  std::ofstream("junk.wav") << "not audio";
  fs::rename("junk.wav", At("junk.wav"));
  const char* cases[] = {
      "process missing.wav out.wav",        "process junk.wav out.wav",        "process three.wav out.wav",
      "process in.wav nodir/out.wav",       "process in.wav out.wav --block 0", "process in.wav out.wav --block x",
      "process in.wav out.wav --frob",      "process in.wav",                  "process in.wav out.wav --state none",
      "process in.wav out.wav --module nothing.so", "info --module in.wav",     "bogus",
      "",                                   "process in.wav out.wav --block",  "process in.wav out.wav --state .",
  };
  for (const char* arguments : cases) {
    TRun run = Run(arguments);
    EXPECT_EQ(run.Status, 1) << arguments;
    EXPECT_EQ(run.Out, "") << arguments;
    ASSERT_FALSE(run.Err.empty()) << arguments;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << arguments << ": " << run.Err;
    EXPECT_EQ(run.Err.rfind("poise-host: ", 0), 0u) << run.Err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.wav", "junk.wav", "three.wav"})) << arguments;
  }
}

// A write that fails half way (here: the file-size limit) keeps what was at OUT before.
TEST_F(PoiseHostTest, AWriteThatFailsHalfWayKeepsTheOldFile) {
  Write("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.1f);
  std::ofstream(At("out.wav")) << "old";
  TRun run = Run("process in.wav out.wav", kSmallFileLimit);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
  EXPECT_EQ(Slurp(At("out.wav")), "old");
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST_F(PoiseHostTest, FloatIntoAFileKindThatCannotHoldIt) {
  Write("in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 0.1f);
  TRun run = Run("process in.flac out.flac --float");
  EXPECT_EQ(run.Status, 1);
  EXPECT_FALSE(fs::exists(At("out.flac")));
}

}  // namespace
