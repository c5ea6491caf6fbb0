// WAV files of our own, for the build that has no libsndfile: integer PCM of 8 to 32 bits
// and 32-bit float, mono or stereo, in the plain and the extensible header. Samples come and
// go as poise-host's audio files carry them (interleaved stereo floats, mono as two equal
// channels) and convert exactly as its libsndfile path does, so both builds give the same
// bits. The header is outside input: every field is checked against the file's real length
// before it is trusted, nothing is allocated from it, and what is wrong is said in one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TWavFormat {
  int Channels = 2;
  int Rate = 44100;
  int Bits = 16;       // 8 (unsigned), 16, 24 or 32; 32 when Float
  bool Float = false;  // IEEE float samples
};

// Where a WAV file is read from: positioned reads, so the reader keeps its own place.
class TWavSource {
 public:
  virtual ~TWavSource() = default;
  // Up to Size bytes from Offset into Data; fewer only at the end. Raises EHostError.
  virtual size_t ReadAt(void* Data, size_t Size, uint64_t Offset) = 0;
  // The whole length in bytes.
  virtual uint64_t Length() = 0;
};

// Where a WAV file is written: positioned writes, the header last. Raises EHostError.
class TWavSink {
 public:
  virtual ~TWavSink() = default;
  virtual void WriteAt(const void* Data, size_t Size, uint64_t Offset) = 0;
};

// A WAV file in memory, for the tests and the fuzzer.
class TWavBytes : public TWavSource, public TWavSink {
 public:
  explicit TWavBytes(std::string Bytes = {}) : Bytes(std::move(Bytes)) {}
  size_t ReadAt(void* Data, size_t Size, uint64_t Offset) override;
  uint64_t Length() override { return Bytes.size(); }
  void WriteAt(const void* Data, size_t Size, uint64_t Offset) override;

  std::string Bytes;
};

class TWavReader {
 public:
  // Reads and checks the header; raises EHostError ("cannot read Path: why") when Source is
  // no WAV file this code reads, or has other than one or two channels. Source stays the
  // caller's and outlives the reader.
  TWavReader(TWavSource& Source, const std::string& Path);

  const TWavFormat& Format() const { return FFormat; }
  // The frames the file holds: what its data chunk says, or less when the file ends sooner.
  int64_t Frames() const { return FFrames; }

  // Reads up to MaxFrames frames into Stereo (2 x MaxFrames floats); answers how many, 0 at
  // the end.
  int64_t Read(float* Stereo, int64_t MaxFrames);

 private:
  [[noreturn]] void Fail(const std::string& Why) const;

  TWavSource& FSource;
  std::string FPath;
  TWavFormat FFormat;
  uint64_t FDataOffset = 0;
  int64_t FFrames = 0;
  int64_t FDone = 0;  // frames read so far
  std::vector<uint8_t> FBytes;
};

class TWavWriter {
 public:
  // Writes a WAV file of Format into Sink (which stays the caller's and outlives the
  // writer); Path names it in messages.
  TWavWriter(TWavSink& Sink, const std::string& Path, const TWavFormat& Format);

  // Writes Frames frames of Stereo (the left channel alone into a mono file), rounded to the
  // file's depth; raises EHostError when they cannot be written or the file would outgrow
  // what its header can say (4 GiB).
  void Write(const float* Stereo, int64_t Frames);
  // Writes the header with the final sizes; raises EHostError.
  void Close();

 private:
  std::vector<uint8_t> Header() const;

  TWavSink& FSink;
  std::string FPath;
  TWavFormat FFormat;
  uint64_t FHeaderBytes = 0;  // where the samples start
  uint64_t FDataBytes = 0;
  std::vector<int> FInts;
  std::vector<uint8_t> FBytes;
};
