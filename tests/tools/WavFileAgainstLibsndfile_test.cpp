// Our own WAV code against the libsndfile path of the Linux build, on the same files: both
// read the same floats from what libsndfile writes, and write the same samples, so that the
// Windows build's output is the Linux build's bit for bit.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/PoiseHostRun.h"
#include "tools/poise-host/AudioFile.h"
#include "tools/poise-host/TemporaryFile.h"
#include "tools/poise-host/WavFile.h"

namespace {

// Either reader's whole file, as stereo pairs.
template <class TReader>
std::vector<float> ReadAll(TReader& Reader) {
  std::vector<float> all, block(2 * 4096);
  for (int64_t n; (n = Reader.Read(block.data(), 4096)) > 0;) all.insert(all.end(), block.begin(), block.begin() + 2 * n);
  return all;
}

TEST(WavFileAgainstLibsndfile, BothReadAndWriteTheSameSamples) {
  const std::string dir = ::testing::TempDir() + "/wav-vs-sndfile-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  constexpr int kFrames = 10000;
  std::vector<float> signal(2 * kFrames);
  for (int i = 0; i < 2 * kFrames; ++i) signal[i] = 0.2f + 0.9f * static_cast<float>(std::sin(0.0123 * i * (1 + i % 2)));
  const struct {
    int Format, Channels;
  } cases[] = {{SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},  {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
               {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1},  {SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2},
               {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},   {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2},
               {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Format) + " " + std::to_string(c.Channels));
    const std::string path = dir + "/in.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = c.Channels;
    info.format = c.Format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, signal.data(), 2 * kFrames / c.Channels);
    sf_close(file);

    TAudioReader theirs(path);
    TWavBytes bytes(Slurp(path));
    TWavReader ours(bytes, path);
    EXPECT_EQ(ours.Format().Rate, theirs.Rate());
    EXPECT_EQ(ours.Format().Channels, theirs.Channels());
    EXPECT_EQ(ours.Frames(), theirs.Frames());
    const std::vector<float> read = ReadAll(theirs);
    ASSERT_EQ(ReadAll(ours), read);

    // Written back in the input's encoding as a plain WAV file, by each.
    const int plain = SF_FORMAT_WAV | (c.Format & SF_FORMAT_SUBMASK);
    const std::string theirPath = dir + "/theirs.wav";
    {
      TTemporaryFile out(theirPath);
      TAudioWriter writer(out, theirPath, plain, c.Channels, 44100);
      writer.Write(read.data(), static_cast<int64_t>(read.size() / 2));
      writer.Close();
      out.Commit();
    }
    TWavBytes written;
    TWavWriter writer(written, "ours.wav", ours.Format());
    writer.Write(read.data(), static_cast<int64_t>(read.size() / 2));
    writer.Close();
    TAudioReader theirsBack(theirPath);
    TWavBytes theirBytes(Slurp(theirPath));
    TWavReader oursBack(written, "ours.wav");
    EXPECT_EQ(ReadAll(theirsBack), read);
    EXPECT_EQ(ReadAll(oursBack), read);
    // The samples themselves are the same bytes; only libsndfile's extra chunks differ.
    const std::string& theirFile = theirBytes.Bytes;
    const std::string samples = written.Bytes.substr(written.Bytes.find("data") + 8);
    EXPECT_EQ(theirFile.substr(theirFile.find("data") + 8, samples.size()), samples);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
