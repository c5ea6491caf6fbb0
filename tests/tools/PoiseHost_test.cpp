// poise-host as a user runs it: on small generated files, through its exit status, its
// output and the files it leaves behind.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  Write("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.4f, 150000);  // over two blocks of the stream
  TRun run = Run("process in.wav out.wav");
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The figures gathered block by block are those of the whole file.
  char left[64];
  std::snprintf(left, sizeof left, "left     %+12.6f", Mean(Read("in.wav"), 0) / 32768);  // raw 16-bit values
  EXPECT_NE(run.Out.find(left), std::string::npos) << left << "\n" << run.Out;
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
    Write(c.Name, c.Format, c.Channels, 0.25f, 140000);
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
  std::ofstream(At("junk.wav")) << "not audio";
  std::ofstream(At("big.state")) << std::string(65 * 1024, '\1');  // no state is that large
  const char* cases[] = {
      "process missing.wav out.wav",        "process junk.wav out.wav",        "process three.wav out.wav",
      "process in.wav nodir/out.wav",       "process in.wav out.wav --block 0", "process in.wav out.wav --block x",
      "process in.wav out.wav --frob",      "process in.wav",                  "process in.wav out.wav --state none",
      "process in.wav out.wav --module nothing.so", "info --module in.wav",     "bogus",
      "",                                   "process in.wav out.wav --block",  "process in.wav out.wav --state .",
      "process in.wav out.wav --state big.state", "process in.wav out.wav --jobs 2", "process in.wav . ",
      "process in.wav out.wav --float --save-state in.wav",
  };
  for (const char* arguments : cases) {
    TRun run = Run(arguments);
    ASSERT_NO_FATAL_FAILURE(ExpectOneLineFailure(run, arguments));
    EXPECT_EQ(Files(), (std::vector<std::string>{"big.state", "in.wav", "junk.wav", "three.wav"})) << arguments;
  }
  // libsndfile's own words, quoted in a sentence that says which file they are about.
  EXPECT_EQ(Run("process junk.wav out.wav").Err, "poise-host: cannot read junk.wav: libsndfile reports \"Format not recognised\"\n");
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

// OUT's extension names the kind of file; the encoding stays the input's where that kind
// holds it, else the deepest integer one it holds.
TEST_F(PoiseHostTest, OutputKindFollowsTheExtension) {
  Write("pcm.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.1f);
  Write("float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 0.1f);
  Write("in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 0.1f);
  struct {
    const char* Arguments;
    const char* Out;
    int Format;
  } cases[] = {{"pcm.wav out.flac", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
               {"float.wav out.FLAC", "out.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
               {"pcm.wav out.aif", "out.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
               {"pcm.wav out.aiff --float", "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
               {"in.flac out.wav", "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
               {"in.flac out.data", "out.data", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
               {"float.wav out", "out", SF_FORMAT_WAV | SF_FORMAT_FLOAT}};
  for (const auto& c : cases) {
    TRun run = Run(std::string("process ") + c.Arguments);
    ASSERT_EQ(run.Status, 0) << c.Arguments << ": " << run.Err;
    EXPECT_EQ(Read(c.Out).Format, c.Format) << c.Arguments;
    fs::remove(At(c.Out));
  }
  // Refused from the header alone: the (here unreadable) audio is never reached.
  std::string header = Slurp(At("in.flac")).substr(0, 200);
  std::ofstream(At("cut.flac"), std::ios::binary) << header;
  TRun run = Run("process cut.flac out.flac --float");
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "poise-host: cannot write out.flac: a FLAC file cannot hold 32-bit float samples (2 channels at 44100 Hz)\n");
  EXPECT_FALSE(fs::exists(At("out.flac")));
}

// Writing never replaces what it should not: a link's target is replaced and the link
// kept, a device is written into and stays a device, a pipe gets the audio, and the
// replaced file's permissions stay.
TEST_F(PoiseHostTest, OutputsThatAreLinksDevicesOrPipes) {
  Write("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.1f);
  fs::create_directory(At("sub"));
  std::ofstream(At("sub/target.wav")) << "old";
  fs::permissions(At("sub/target.wav"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("sub/target.wav", At("link.wav"));
  ASSERT_EQ(Run("process in.wav link.wav --off").Status, 0);
  EXPECT_TRUE(fs::is_symlink(At("link.wav")));
  EXPECT_EQ(Read("sub/target.wav").Samples, Read("in.wav").Samples);
  EXPECT_EQ(fs::status(At("sub/target.wav")).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A link planted where a predictable temporary name (the old ".NAME.partial-PID") would be:
  // exec gives poise-host the shell's PID.
  std::ofstream(At("precious.txt")) << "precious";
  TRun run = Run("process in.wav out.wav", "ln -s precious.txt .out.wav.partial-$$", "exec");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(Slurp(At("precious.txt")), "precious");
  EXPECT_EQ(Read("out.wav").Samples.size(), Read("in.wav").Samples.size());
  for (const auto& entry : fs::directory_iterator(FDir))
    if (entry.path().filename().string().rfind(".out.wav.partial-", 0) == 0) fs::remove(entry.path());
  fs::remove(At("precious.txt"));
  fs::remove(At("out.wav"));

  // Root replacing another user's file gives it back to them.
  if (getuid() == 0) {
    ASSERT_EQ(chown(At("sub/target.wav").c_str(), 65534, 65534), 0);
    ASSERT_EQ(Run("process in.wav link.wav").Status, 0);
    struct stat st;
    ASSERT_EQ(stat(At("sub/target.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }

  run = Run("process in.wav /dev/null");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // A format that can go into a pipe, and a reader at its other end.
  ASSERT_EQ(mkfifo(At("pipe.au").c_str(), 0600), 0);
  run = Run("process in.wav pipe.au --off", "(cat pipe.au > got.au &)");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(fs::is_fifo(At("pipe.au")));
  for (int wait = 0; wait < 100 && Read("got.au").Samples.size() != Read("in.wav").Samples.size(); ++wait) usleep(20000);
  EXPECT_EQ(Read("got.au").Samples.size(), Read("in.wav").Samples.size());
  EXPECT_EQ(Files(), (std::vector<std::string>{"got.au", "in.wav", "link.wav", "pipe.au", "sub"}));
}

// A file the user may not write is refused, though its folder would let a rename replace
// it. Root may write any file, so the run drops to an ordinary user.
TEST_F(PoiseHostTest, AFileTheUserMayNotWriteIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run poise-host as another user";
  Write("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.1f);
  std::ofstream(At("theirs.wav")) << "old";  // root's, and only root may write it
  fs::permissions(FDir, fs::perms::all);
  const std::string nobody = "env HOME=/nonexistent setpriv --reuid=nobody --regid=nogroup --clear-groups";
  TRun run = Run("process in.wav theirs.wav", "", nobody);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "poise-host: cannot write theirs.wav: Permission denied\n");
  EXPECT_EQ(Slurp(At("theirs.wav")), "old");
  // And what they may write, they may replace.
  run = Run("process in.wav mine.wav", "", nobody);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.wav", "mine.wav", "theirs.wav"}));
}

// Mistakes that would destroy an input are refused before any work, and OUT stays as it was.
TEST_F(PoiseHostTest, PathMistakesAreRefusedBeforeAnyWork) {
  Write("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.1f);
  const std::string audio = Slurp(At("in.wav"));
  std::ofstream(At("out.wav")) << "old";
  std::ofstream(At("s.state"), std::ios::binary) << std::string("\1\0\0\0\0\0\0\0", 8);
  struct {
    const char *Arguments, *Error;
  } cases[] = {
      {"process in.wav out.wav --save-state ./in.wav", "--save-state ./in.wav would overwrite IN"},
      {"process in.wav out.wav --save-state out.wav", "--save-state out.wav would overwrite OUT"},
      {"process in.wav s.state --state s.state", "OUT s.state would overwrite the --state file"},
      {"process in.wav out.wav --save-state nodir/s.state", "cannot write nodir/s.state: No such file or directory"},
  };
  for (const auto& c : cases) {
    TRun run = Run(c.Arguments);
    EXPECT_EQ(run.Status, 1) << c.Arguments;
    EXPECT_EQ(run.Err, std::string("poise-host: ") + c.Error + "\n");
    EXPECT_EQ(Slurp(At("in.wav")), audio);
    EXPECT_EQ(Slurp(At("out.wav")), "old");
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.wav", "out.wav", "s.state"}));
  }
  // OUT naming IN stays allowed: the input is read whole before it is replaced.
  ASSERT_EQ(Run("process in.wav in.wav --off").Status, 0);
  EXPECT_EQ(Read("in.wav").Samples.size(), 2u * 9000);
}

// A 10-minute file (sparse, so it costs no disk) goes through in a fixed amount of memory.
TEST_F(PoiseHostTest, MemoryStaysBoundedWhateverTheLength) {
  constexpr uint32_t kFrames = 10 * 60 * 48000, kBytes = kFrames * 8;
  std::string header = "RIFF    WAVEfmt ";
  auto put = [&](uint32_t Value, int Bytes) {
    for (int i = 0; i < Bytes; ++i) header += static_cast<char>(Value >> (8 * i));
  };
  put(16, 4), put(3, 2), put(2, 2), put(48000, 4), put(48000 * 8, 4), put(8, 2), put(32, 2);  // float stereo
  header += "data";
  put(kBytes, 4);
  const uint32_t riff = static_cast<uint32_t>(header.size()) - 8 + kBytes;
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>(riff >> (8 * i));
  std::ofstream(At("long.wav"), std::ios::binary) << header;
  fs::resize_file(At("long.wav"), header.size() + kBytes);
  // poise-host's largest resident set (the whole file is 230 MB), taken by GNU time, which
  // starts it from a small process of its own: a child of this test program would count the
  // test program's pages as its own, and RUSAGE_CHILDREN the earlier tests' children too.
  TRun run = Run("process long.wav /dev/null", "", "/usr/bin/time -f %M -o peak.txt");
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("600.00 s of audio"), std::string::npos) << run.Out;
  const long peakKiB = std::stol(Slurp(At("peak.txt")));
#if defined(__SANITIZE_ADDRESS__)
  const long limitKiB = 160 * 1024;  // the sanitizer's shadow and quarantine come on top
#else
  const long limitKiB = 64 * 1024;
#endif
  EXPECT_LT(peakKiB, limitKiB);
}

// A batch: every file through its own instance into the folder under its own name, one
// line each, the failed ones reported while the others go on.
TEST_F(PoiseHostTest, ABatchWritesEveryFileItCanUnderItsOwnName) {
  fs::create_directory(At("in"));
  for (const char* name : {"in/a.wav", "in/b.flac", "in/c.wav", "in/d.wav"})
    Write(name, name[3] == 'b' ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16 : SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.2f, 80000);
  std::ofstream(At("in/junk.wav")) << "not audio";
  TRun run = Run("process in/a.wav in/junk.wav in/b.flac in/missing.wav in/c.wav in/d.wav --out-dir out --jobs 3");
  EXPECT_EQ(run.Status, 1);
  for (const char* line : {"in/a.wav -> out/a.wav: DC", "in/b.flac -> out/b.flac: DC", "in/c.wav -> out/c.wav: DC",
                           "in/d.wav -> out/d.wav: DC", "6 files, 2 failed"})
    EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;
  EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 5) << run.Out;
  EXPECT_EQ(run.Err,
            "poise-host: in/junk.wav: cannot read in/junk.wav: libsndfile reports \"Format not recognised\"\n"
            "poise-host: in/missing.wav: cannot read in/missing.wav: No such file or directory\n");
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(At("out"))) written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"a.wav", "b.flac", "c.wav", "d.wav"}));
  // Each is what the file alone gives.
  ASSERT_EQ(Run("process in/b.flac alone.flac").Status, 0);
  EXPECT_EQ(Read("out/b.flac").Samples, Read("alone.flac").Samples);
  EXPECT_EQ(Read("out/b.flac").Format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
}

// A batch that would overwrite an input or lose an output is refused before anything starts.
TEST_F(PoiseHostTest, ABatchThatWouldOverwriteItsInputsIsRefused) {
  fs::create_directories(At("in/more"));
  Write("in/a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.2f);
  Write("in/more/a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.2f);
  fs::create_symlink("in", At("again"));
  struct {
    const char *Arguments, *Error;
  } cases[] = {
      {"in/a.wav in/a.wav --out-dir out", "in/a.wav is listed twice"},
      {"in/a.wav again/a.wav --out-dir out", "again/a.wav and in/a.wav are the same file"},
      {"in/a.wav in/more/a.wav --out-dir out", "in/a.wav and in/more/a.wav would both be written to out/a.wav"},
      {"in/more/a.wav --out-dir again/more", "the output again/more/a.wav would overwrite the input in/more/a.wav"},
      {"in/a.wav --out-dir in/a.wav", "--out-dir in/a.wav is not a folder"},
      {"in/more/a.wav --out-dir in --state in/a.wav", "the output in/a.wav would overwrite the --state file"},
      {"in/a.wav --out-dir out --save-state s", "--save-state saves one instance's state and cannot go with --out-dir"},
      {"in/a.wav --out-dir out --jobs 0", "--jobs takes a whole number of files at a time from 1 to 1024, not \"0\""},
      {"--out-dir out", "process --out-dir needs at least one IN"},
  };
  for (const auto& c : cases) {
    TRun run = Run(std::string("process ") + c.Arguments);
    EXPECT_EQ(run.Status, 1) << c.Arguments;
    EXPECT_EQ(run.Err, std::string("poise-host: ") + c.Error + "\n") << c.Arguments;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(Files(), (std::vector<std::string>{"again", "in"})) << c.Arguments;
  }
}

}  // namespace
