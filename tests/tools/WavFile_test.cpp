// Our own WAV reader and writer, on files in memory: every depth round trips to exactly the
// rounded samples, the header forms other writers use are read, and broken headers are
// refused in one line without trusting their sizes. Built on Linux and for Windows alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/WavFile.h"

namespace {

// Builds WAV files in memory, field by field, and runs them through TWavReader and TWavWriter. Le
// makes little-endian fields, Chunk and Riff wrap them with sizes, and the two format helpers
// supply format chunks that can be valid or deliberately wrong. ReadAll drains a reader into
// stereo pairs and Refusal turns a thrown EHostError into its text, so the tests can compare
// samples or messages with expected values.
std::string Le(uint64_t Value, int Bytes) {
  std::string s;
  for (int i = 0; i < Bytes; ++i) s += static_cast<char>(Value >> (8 * i));
  return s;
}
// The size counts the body alone, so "abc" gets 3. An odd body gets no pad byte here; a caller
// that wants one appends it, as the "padded chunks" case does.
std::string Chunk(const std::string& Id, const std::string& Body) { return Id + Le(static_cast<uint32_t>(Body.size()), 4) + Body; }
// The size covers "WAVE" and the chunks but not the first eight bytes, hence the 4: with no chunks
// it is 4.
std::string Riff(const std::string& Chunks) { return "RIFF" + Le(static_cast<uint32_t>(Chunks.size() + 4), 4) + "WAVE" + Chunks; }
// A negative Align means the frame size is derived: 2 channels of 16 bits give 4. Any other value,
// 0 included, is written as given, so a test can state a frame size that contradicts the rest.
std::string Fmt(uint32_t Tag, uint32_t Channels, uint32_t Rate, uint32_t Bits, int64_t Align = -1) {
  if (Align < 0) Align = Channels * Bits / 8;
  return Chunk("fmt ", Le(Tag, 2) + Le(Channels, 2) + Le(Rate, 4) + Le(Rate * Align, 4) + Le(Align, 2) + Le(Bits, 2));
}
// The extensible form of a format chunk; SubTag is the sub-format's first two bytes.
std::string FmtExtensible(int Channels, int Bits, int SubTag, const char* Tail = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71") {
  const int align = Channels * Bits / 8;
  // The 22 counts the bytes after that field: 2 + 4 + 2 + 14. Tail holds zero bytes, so its length
  // is given explicitly, and a replacement must supply at least 14 bytes.
  return Chunk("fmt ", Le(0xFFFE, 2) + Le(Channels, 2) + Le(48000, 4) + Le(48000 * align, 4) + Le(align, 2) +
                           Le(Bits, 2) + Le(22, 2) + Le(Bits, 2) + Le(3, 4) + Le(SubTag, 2) + std::string(Tail, 14));
}

// Block counts frames, and the buffer holds two floats for each, because Read delivers pairs for
// mono files too.
std::vector<float> ReadAll(TWavReader& Reader, int64_t Block = 1000) {
  std::vector<float> stereo;
  std::vector<float> block(static_cast<size_t>(2 * Block));
  // Only the 2 * n floats just read are kept, since a block may come back short and the rest of
  // the buffer is stale.
  for (int64_t n; (n = Reader.Read(block.data(), Block)) > 0;) stereo.insert(stereo.end(), block.begin(), block.begin() + 2 * n);
  return stereo;
}

// Only the constructor runs, so a bad header must be refused there and not at the first Read.
// "read" matches none of the expected messages, so a file wrongly accepted fails its case.
std::string Refusal(const std::string& Bytes) {
  TWavBytes file(Bytes);
  try {
    TWavReader reader(file, "x.wav");
  } catch (const EHostError& e) {
    return e.what();
  }
  return "read";
}

// Each depth, mono and stereo: what is read back is each sample rounded to the depth (full
// scale clipped, the left channel alone in a mono file), and writing what was read gives
// the same bytes again.
TEST(WavFile, EveryDepthRoundTripsToTheRoundedSamples) {
  constexpr int kFrames = 2500;
  std::vector<float> stereo(2 * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    stereo[2 * i] = 1.3f * static_cast<float>(std::sin(0.01 * i));  // beyond full scale at its peaks
    stereo[2 * i + 1] = 0.25f + 0.5f * static_cast<float>(std::cos(0.037 * i));
  }
  for (const TWavFormat format : {TWavFormat{2, 44100, 16, false}, TWavFormat{1, 48000, 24, false},
                                  TWavFormat{2, 96000, 32, false}, TWavFormat{1, 8000, 8, false},
                                  TWavFormat{2, 44100, 32, true}, TWavFormat{1, 22050, 32, true}}) {
    SCOPED_TRACE(std::to_string(format.Channels) + " x " + std::to_string(format.Bits) + (format.Float ? " float" : ""));
    TWavBytes file;
    TWavWriter writer(file, "x.wav", format);
    writer.Write(stereo.data(), 1000);
    // The second call starts at frame 1000, which is float 2000, so the writer must carry on where
    // the first call ended.
    writer.Write(stereo.data() + 2000, kFrames - 1000);
    writer.Close();
    TWavReader reader(file, "x.wav");
    EXPECT_EQ(reader.Format().Channels, format.Channels);
    EXPECT_EQ(reader.Format().Rate, format.Rate);
    EXPECT_EQ(reader.Format().Bits, format.Bits);
    EXPECT_EQ(reader.Format().Float, format.Float);
    ASSERT_EQ(reader.Frames(), kFrames);
    // Blocks of 777 frames do not line up with the writes: the second covers frames 777 to 1553,
    // across the seam at 1000.
    const std::vector<float> back = ReadAll(reader, 777);
    ASSERT_EQ(back.size(), stereo.size());
    // Full scale is 2^(Bits - 1), so 16 bits give 32768 steps and codes from -32768 to 32767.
    const double steps = std::ldexp(1.0, format.Bits - 1);
    for (size_t i = 0; i < back.size(); ++i) {
      // In a mono file both floats of a pair must equal the left input; clearing the low bit maps
      // index 5 to 4.
      const float in = stereo[format.Channels == 2 ? i : i & ~size_t{1}];
      // At 16 bits an input of 1.3 scales to about 42598, is clamped to 32767 and reads back as
      // 32767/32768. Float files must keep 1.3 unclipped. The arithmetic is in double because a
      // float cannot hold the 32-bit limit 2147483647.
      const float want = format.Float ? in : static_cast<float>(std::clamp(std::nearbyint(in * steps), -steps, steps - 1) / steps);
      ASSERT_EQ(back[i], want) << i;
    }
    TWavBytes again;
    TWavWriter copy(again, "y.wav", reader.Format());
    copy.Write(back.data(), kFrames);
    copy.Close();
    // Whole files are compared, headers included. The copy was written in one call under another
    // name, so neither may influence the bytes.
    EXPECT_EQ(again.Bytes, file.Bytes);
  }
}

// The forms other writers leave: chunks before and after the audio (odd ones padded), the
// extensible header (here 24 bits), a data chunk cut off by a recorder that stopped, and one
// whose size says "unknown".
TEST(WavFile, OtherWritersHeadersAreRead) {
  // The lengths are explicit because the literals contain zero bytes, at which a plain conversion
  // would stop.
  const std::string samples = std::string("\x00\x00\x80", 3) + std::string("\xFF\xFF\x7F", 3) + std::string("\x00\x01\x00", 3);
  // As little-endian 24-bit codes the samples are -8388608, 8388607 and 256, each divided by
  // 8388608.
  const float values[3] = {-1.0f, 8388607.0f / 8388608, 256.0f / 8388608};
  // The "cut off" case claims 3000 bytes but holds 10: three whole frames of 3 bytes, with the odd
  // byte dropped. In "size unknown" the 6 bytes present decide, giving 2 frames.
  struct {
    const char* Name;
    std::string Bytes;
    int64_t Frames;
  } cases[] = {
      {"padded chunks", Riff(Chunk("JUNK", "abc") + std::string(1, '\0') + Fmt(1, 1, 48000, 24) + Chunk("data", samples) + Chunk("LIST", "x")), 3},
      {"extensible", Riff(FmtExtensible(1, 24, 1) + Chunk("data", samples)), 3},
      {"cut off", Riff(Fmt(1, 1, 48000, 24) + "data" + Le(3000, 4) + samples + "\x01"), 3},
      {"size unknown", Riff(Fmt(1, 1, 48000, 24) + "data" + Le(0xFFFFFFFF, 4) + samples.substr(0, 6)), 2},
  };
  for (const auto& c : cases) {
    TWavBytes file(c.Bytes);
    TWavReader reader(file, "x.wav");
    EXPECT_EQ(reader.Format().Bits, 24) << c.Name;
    ASSERT_EQ(reader.Frames(), c.Frames) << c.Name;
    const std::vector<float> back = ReadAll(reader);
    // This stops the test before the loop below could index past the end of a short result.
    ASSERT_EQ(back.size(), static_cast<size_t>(2 * c.Frames)) << c.Name;
    for (int64_t i = 0; i < c.Frames; ++i) {
      EXPECT_EQ(back[2 * i], values[i]) << c.Name << " " << i;
      EXPECT_EQ(back[2 * i + 1], values[i]) << c.Name << " " << i;
    }
  }
  // The two words are the IEEE single-precision patterns of 0.5 and -1.0, making one stereo frame.
  TWavBytes extensibleFloat(Riff(FmtExtensible(2, 32, 3) + Chunk("data", Le(0x3F000000, 4) + Le(0xBF800000, 4))));
  TWavReader reader(extensibleFloat, "x.wav");
  EXPECT_TRUE(reader.Format().Float);
  EXPECT_EQ(ReadAll(reader), (std::vector<float>{0.5f, -1.0f}));
}

// Broken or foreign headers: one line each, naming the file, whatever their sizes claim.
TEST(WavFile, BrokenHeadersAreRefusedInOneLine) {
  // The format chunk is 8 bytes of id and size plus a 16-byte body, so the cases below patch its
  // size at offset 4 and take its body from offset 8.
  const std::string fmt = Fmt(1, 2, 44100, 16), data = Chunk("data", std::string(8, '\0'));
  std::string manyChunks;
  // Each empty chunk is well formed and takes 8 bytes, so only their number can be the reason for
  // refusal.
  for (int i = 0; i < 5000; ++i) manyChunks += Chunk("JUNK", "");
  // Sizes close to 2^32 check that the reader's bounds test does not wrap around. Cases that pass
  // their own frame size do so where the derived one would be wrong or is itself the fault: 12-bit
  // stereo derives 3 but is given 4.
  struct {
    const char* Name;
    std::string Bytes, Error;
  } cases[] = {
      {"empty", "", "cannot read x.wav: it is no WAV file"},
      {"text", "not audio at all", "cannot read x.wav: it is no WAV file"},
      {"big-endian", "RIFX" + Le(4, 4) + "WAVE", "cannot read x.wav: it is no WAV file"},
      {"no chunks", Riff(""), "cannot read x.wav: it has no format chunk"},
      {"no data", Riff(fmt), "cannot read x.wav: it has no data chunk"},
      {"data first", Riff(data + fmt), "cannot read x.wav: its data chunk comes before its format chunk"},
      {"short format", Riff(Chunk("fmt ", std::string(14, '\1')) + data), "cannot read x.wav: its format chunk is too short"},
      {"format cut off", Riff("fmt " + Le(16, 4) + fmt.substr(8, 10)),
       "cannot read x.wav: a chunk before its audio runs past the end of the file"},
      {"huge chunk", Riff(Chunk("LIST", "ab").replace(4, 4, Le(0xFFFFFFF0, 4)) + fmt + data),
       "cannot read x.wav: a chunk before its audio runs past the end of the file"},
      {"huge format", Riff(fmt.substr(0, 4) + Le(0xFFFFFFFF, 4) + fmt.substr(8) + data),
       "cannot read x.wav: a chunk before its audio runs past the end of the file"},
      {"many chunks", Riff(manyChunks + fmt + data), "cannot read x.wav: it has more chunks than a WAV file has before its audio"},
      {"no channels", Riff(Fmt(1, 0, 44100, 16, 2) + data), "x.wav has 0 channels; only mono and stereo can be processed"},
      {"three channels", Riff(Fmt(1, 3, 44100, 16) + data), "x.wav has 3 channels; only mono and stereo can be processed"},
      {"no rate", Riff(Fmt(1, 2, 0, 16) + data), "cannot read x.wav: its sample rate (0 Hz) is out of range"},
      {"huge rate", Riff(Fmt(1, 2, 0x7FFFFFFF, 16) + data), "cannot read x.wav: its sample rate (2147483647 Hz) is out of range"},
      {"ADPCM", Riff(Fmt(2, 2, 44100, 4, 2048) + data),
       "cannot read x.wav: its samples (format 2, 4 bits) are not PCM of 8 to 32 bits or 32-bit float"},
      {"double", Riff(Fmt(3, 2, 44100, 64) + data),
       "cannot read x.wav: its samples (format 3, 64 bits) are not PCM of 8 to 32 bits or 32-bit float"},
      {"12 bits", Riff(Fmt(1, 2, 44100, 12, 4) + data),
       "cannot read x.wav: its samples (format 1, 12 bits) are not PCM of 8 to 32 bits or 32-bit float"},
      {"frame size", Riff(Fmt(1, 2, 44100, 16, 3) + data), "cannot read x.wav: its frame size (3 bytes) does not fit its samples"},
      {"zero frame size", Riff(Fmt(1, 2, 44100, 16, 0) + data),
       "cannot read x.wav: its frame size (0 bytes) does not fit its samples"},
      {"short extensible", Riff(Chunk("fmt ", fmt.substr(8).replace(0, 2, Le(0xFFFE, 2)) + Le(0, 2)) + data),
       "cannot read x.wav: its extensible format chunk is too short"},
      {"foreign sub-format", Riff(FmtExtensible(2, 16, 1, "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x72") + data),
       "cannot read x.wav: its sample format is unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.Bytes), c.Error) << c.Name;
}

}  // namespace
