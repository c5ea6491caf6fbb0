// Audio files for poise-host, through libsndfile, a block at a time: whatever it reads
// comes in as interleaved stereo floats (mono as two equal channels) and goes out with the
// file's own channel count, so a file of any length takes the same few buffers.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBufferedIO;
class TTemporaryFile;

struct TSndFileCloser {
  void operator()(SNDFILE* File) const { sf_close(File); }
};
using TSndFile = std::unique_ptr<SNDFILE, TSndFileCloser>;

class TAudioReader {
 public:
  // Reads the header only; raises EHostError when Path is no sound file libsndfile reads
  // or has more than two channels.
  explicit TAudioReader(const std::string& Path);
  ~TAudioReader();
  TAudioReader(const TAudioReader&) = delete;
  TAudioReader& operator=(const TAudioReader&) = delete;

  int Rate() const { return FInfo.samplerate; }
  int Channels() const { return FInfo.channels; }
  int Format() const { return FInfo.format; }
  // The length in frames, or -1 when the file does not say (a pipe).
  int64_t Frames() const;

  // Reads up to MaxFrames frames into Stereo (2 x MaxFrames floats); answers how many, 0
  // at the end. Raises EHostError when the file cannot be read.
  int64_t Read(float* Stereo, int64_t MaxFrames);

 private:
  std::string FPath;
  SF_INFO FInfo{};
  int FDescriptor = -1;  // a regular file's, read through FBuffered
  std::unique_ptr<TBufferedIO> FBuffered;
  TSndFile FFile;
  std::vector<int> FInts;
  std::vector<float> FFloats;
};

class TAudioWriter {
 public:
  // Writes into Output (which stays the caller's) with Format and Channels; raises
  // EHostError, naming Path, when that is impossible.
  TAudioWriter(TTemporaryFile& Output, const std::string& Path, int Format, int Channels, int Rate);
  ~TAudioWriter();
  TAudioWriter(const TAudioWriter&) = delete;
  TAudioWriter& operator=(const TAudioWriter&) = delete;

  // Writes Frames frames of Stereo (the left channel alone into a mono file); raises
  // EHostError when they cannot all be written.
  void Write(const float* Stereo, int64_t Frames);
  // Completes the file's header; raises EHostError when that fails.
  void Close();

 private:
  std::string Failure() const;

  std::string FPath;
  int FChannels;
  int FPcmBits;
  std::unique_ptr<TBufferedIO> FBuffered;  // for a regular file
  TSndFile FFile;
  std::vector<int> FInts;
  std::vector<float> FFloats;
};

// The format word for OutPath: the kind of file its extension names when libsndfile writes
// that kind, else InFormat's; the encoding InFormat has when that kind holds it, else the
// deepest integer PCM it holds (or its codec); 32-bit float when Float. Raises EHostError,
// naming OutPath, when no such format exists.
int OutputFormat(int InFormat, int Channels, int Rate, const std::string& OutPath, bool Float);

// The whole of a small file; raises EHostError when it cannot be read or holds more than
// Limit bytes.
std::vector<uint8_t> ReadBytes(const std::string& Path, size_t Limit);
