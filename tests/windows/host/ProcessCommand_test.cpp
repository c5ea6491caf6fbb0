// poise-host.exe process as a user runs it on Windows: on WAV files the test makes, through
// its exit status, its output and the files it leaves behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/WindowsHostRun.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/WavFile.h"

namespace fs = std::filesystem;

namespace {

struct TSound {
  TWavFormat Format;
  std::vector<float> Stereo;
};

class ProcessOnWindows : public TWindowsHostTest {
 protected:
  ProcessOnWindows() : TWindowsHostTest("poise process") {}

  // A tone around Offset (the right channel 0.1 higher), Frames long.
  void Write(const std::string& Name, TWavFormat Format, float Offset, int Frames = 70000) const {
    std::vector<float> stereo(2 * static_cast<size_t>(Frames));
    for (int i = 0; i < Frames; ++i) {
      stereo[2 * i] = Offset + 0.3f * static_cast<float>(std::sin(0.05 * i));
      stereo[2 * i + 1] = Offset + 0.1f + 0.3f * static_cast<float>(std::sin(0.07 * i));
    }
    TWavBytes file;
    TWavWriter writer(file, Name, Format);
    writer.Write(stereo.data(), Frames);
    writer.Close();
    std::ofstream(At(Name), std::ios::binary) << file.Bytes;
  }

  TSound Read(const std::string& Name) const {
    TWavBytes file(Slurp(At(Name)));
    TWavReader reader(file, Name);
    TSound sound{reader.Format(), std::vector<float>(2 * static_cast<size_t>(reader.Frames()))};
    EXPECT_EQ(reader.Read(sound.Stereo.data(), reader.Frames()), reader.Frames());
    return sound;
  }

  static double Mean(const TSound& Sound, int Channel) {
    double sum = 0;
    for (size_t i = Channel; i < Sound.Stereo.size(); i += 2) sum += Sound.Stereo[i];
    return sum / static_cast<double>(Sound.Stereo.size() / 2);
  }
};

// Each format keeps its format and loses its offset; with --off the samples come back as
// they went in.
TEST_F(ProcessOnWindows, TheOffsetGoesAndTheFormatStays) {
  for (const TWavFormat format : {TWavFormat{2, 44100, 16, false}, TWavFormat{1, 48000, 24, false},
                                  TWavFormat{2, 32000, 32, false}, TWavFormat{1, 22050, 8, false},
                                  TWavFormat{2, 44100, 32, true}}) {
    const std::string what = std::to_string(format.Channels) + " x " + std::to_string(format.Bits) + (format.Float ? " float" : "");
    Write("in.wav", format, 0.4f);
    TRun run = Run({"process", "in.wav", "out.wav"});
    ASSERT_EQ(run.Status, 0) << what << ": " << run.Err;
    EXPECT_NE(run.Out.find(format.Channels == 1 ? "mono     " : "right    "), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("x real time"), std::string::npos) << run.Out;
    TSound in = Read("in.wav"), out = Read("out.wav");
    EXPECT_EQ(out.Format.Channels, format.Channels) << what;
    EXPECT_EQ(out.Format.Rate, format.Rate) << what;
    EXPECT_EQ(out.Format.Bits, format.Bits) << what;
    EXPECT_EQ(out.Format.Float, format.Float) << what;
    ASSERT_EQ(out.Stereo.size(), in.Stereo.size()) << what;
    for (int c = 0; c < 2; ++c) EXPECT_LT(std::fabs(Mean(out, c)), std::fabs(Mean(in, c)) / 4) << what << " " << c;

    ASSERT_EQ(Run({"process", "in.wav", "copy.wav", "--off", "--block", "100"}).Status, 0) << what;
    EXPECT_EQ(Slurp(At("copy.wav")), Slurp(At("in.wav"))) << what;
    EXPECT_EQ(Files(), (std::vector<std::string>{"copy.wav", "in.wav", "out.wav"}));
  }
}

// The extensible header that other writers use for 24 bits is read; --float writes floats.
TEST_F(ProcessOnWindows, ExtensibleInputAndFloatOutput) {
  Write("in.wav", TWavFormat{2, 48000, 24, false}, -0.2f);
  std::string bytes = Slurp(At("in.wav"));
  // The plain 16-byte format chunk becomes the 40-byte extensible one.
  std::string extensible = bytes.substr(20, 16);
  extensible.replace(0, 2, "\xFE\xFF", 2);
  extensible += std::string("\x16\x00\x18\x00\x03\x00\x00\x00\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 24);
  bytes = bytes.substr(0, 16) + std::string("\x28\x00\x00\x00", 4) + extensible + bytes.substr(36);
  const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
  std::memcpy(bytes.data() + 4, &riff, 4);
  std::ofstream(At("wavex.wav"), std::ios::binary) << bytes;
  ASSERT_EQ(Run({"process", "wavex.wav", "plain.wav", "--off"}).Status, 0);
  EXPECT_EQ(Read("plain.wav").Stereo, Read("in.wav").Stereo);
  EXPECT_EQ(Read("plain.wav").Format.Bits, 24);
  ASSERT_EQ(Run({"process", "wavex.wav", "float.wav", "--float"}).Status, 0);
  EXPECT_TRUE(Read("float.wav").Format.Float);
  EXPECT_LT(std::fabs(Mean(Read("float.wav"), 0)), std::fabs(Mean(Read("in.wav"), 0)) / 4);
}

// A batch under names outside ASCII: every file it can read is written, the others are one
// line each.
TEST_F(ProcessOnWindows, ABatchWritesEveryFileItCan) {
  const std::string a = "gr\xC3\xBCn.wav", b = "\xD0\xB7\xD0\xB2\xD1\x83\xD0\xBA.wav";  // "grün.wav", "звук.wav"
  Write(a, TWavFormat{2, 44100, 16, false}, 0.2f);
  Write(b, TWavFormat{1, 44100, 16, false}, 0.2f);
  std::ofstream(At("junk.wav")) << "not audio";
  TRun run = Run({"process", a, "junk.wav", b, "--out-dir", "\xC3\xB6ut", "--jobs", "2"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Out.find("3 files, 1 failed"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find(a + " -> \xC3\xB6ut\\" + a + ": DC"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Err, "poise-host: junk.wav: cannot read junk.wav: it is no WAV file\n");
  EXPECT_EQ(Files("\xC3\xB6ut"), (std::vector<std::string>{a, b}));
  ASSERT_EQ(Run({"process", a, "alone.wav"}).Status, 0);
  EXPECT_EQ(Slurp(At("\xC3\xB6ut/" + a)), Slurp(At("alone.wav")));
}

// A state saved with --off and loaded again bypasses; another spelling of IN (the system's
// names ignore case) is still IN.
TEST_F(ProcessOnWindows, StateIsSavedAndLoaded) {
  Write("in.wav", TWavFormat{2, 44100, 16, false}, 0.1f, 5000);
  ASSERT_EQ(Run({"process", "in.wav", "off.wav", "--off", "--save-state", "off.state"}).Status, 0);
  EXPECT_EQ(Slurp(At("off.state")), std::string("\1\0\0\0\0\0\0\0", 8));
  ASSERT_EQ(Run({"process", "in.wav", "loaded.wav", "--state", "off.state"}).Status, 0);
  EXPECT_EQ(Slurp(At("loaded.wav")), Slurp(At("in.wav")));
  EXPECT_EQ(Run({"process", "in.wav", "out.wav", "--save-state", ".\\IN.WAV"}).Err,
            "poise-host: --save-state .\\IN.WAV would overwrite IN\n");
}

// --plot draws a PNG through the system's codec, of the size asked for.
TEST_F(ProcessOnWindows, APlotIsWritten) {
  Write("in.wav", TWavFormat{2, 44100, 16, false}, 0.2f, 20000);
  TRun run = Run({"process", "in.wav", "out.wav", "--plot", "plot.png", "--plot-size", "400x300"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::string png = Slurp(At("plot.png"));
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\x90\0\0\x01\x2C", 8));  // 400 x 300
}

// Each failure is one line on standard error with status 1, and leaves what was there: here
// a plot that cannot be written after the whole file went through keeps the old OUT.
TEST_F(ProcessOnWindows, FailuresAreOneLineAndKeepWhatWasThere) {
  Write("in.wav", TWavFormat{2, 44100, 16, false}, 0.1f, 5000);
  std::ofstream(At("out.wav")) << "old";
  std::ofstream(At("junk.wav"), std::ios::binary) << std::string("RIFF\x10\0\0\0WAVEfmt ", 16);
  fs::create_directory(At("sub"));
  const std::vector<std::string> cases[] = {
      {"process", "junk.wav", "out.wav"},         {"process", "missing.wav", "out.wav"},
      {"process", "in.wav", "sub"},               {"process", "in.wav", "NUL"},
      {"process", "in.wav", "out.flac"},          {"process", "in.wav", "out.wav", "--plot", "sub"},
      {"process", "in.wav", "out.wav", "--state", "sub"}, {"process", "in.wav", "none\\out.wav"},
  };
  for (const auto& arguments : cases) {
    const std::string what = arguments[1] + " " + arguments[2] + " " + arguments.back();
    TRun run = Run(arguments);
    ASSERT_NO_FATAL_FAILURE(ExpectOneLineFailure(run, what));
    EXPECT_EQ(Slurp(At("out.wav")), "old") << what;
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.wav", "junk.wav", "out.wav", "sub"})) << what;
  }
  EXPECT_EQ(Run({"process", "in.wav", "sub"}).Err, "poise-host: cannot write sub: it is a folder\n");
  EXPECT_EQ(Run({"process", "junk.wav", "x.wav"}).Err, "poise-host: cannot read junk.wav: it has no format chunk\n");
  EXPECT_EQ(Run({"process", "in.wav", "x.aiff"}).Err, "poise-host: cannot write x.aiff: the Windows build writes WAV files only\n");
  // OUT naming IN stays allowed: the input is read whole before it is replaced.
  ASSERT_EQ(Run({"process", "in.wav", "in.wav"}).Status, 0);
  EXPECT_EQ(Read("in.wav").Stereo.size(), 2u * 5000);
}

}  // namespace
