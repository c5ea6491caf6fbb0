// Audio files for poise-host, a block at a time: whatever it reads comes in as interleaved
// stereo floats (mono as two equal channels) and goes out with the file's own channel count,
// so a file of any length takes the same few buffers. On Linux through libsndfile (any kind
// it reads or writes); on Windows, which has no libsndfile, WAV files through our own code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTemporaryFile;

class TAudioReader {
 public:
  // Reads the header only; raises EHostError when Path is no sound file this build reads
  // or has more than two channels.
  explicit TAudioReader(const std::string& Path);
  ~TAudioReader();
  TAudioReader(const TAudioReader&) = delete;
  TAudioReader& operator=(const TAudioReader&) = delete;

  int Rate() const;
  int Channels() const;
  // The file's format word, to hand to OutputFormat and TAudioWriter.
  int Format() const;
  // The length in frames, or -1 when the file does not say (a pipe).
  int64_t Frames() const;

  // Reads up to MaxFrames frames into Stereo (2 x MaxFrames floats); answers how many, 0
  // at the end. Raises EHostError when the file cannot be read.
  int64_t Read(float* Stereo, int64_t MaxFrames);

 private:
  struct TFile;  // the system's file and the decoder over it
  std::unique_ptr<TFile> FFile;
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
  struct TFile;
  std::unique_ptr<TFile> FFile;
};

// The format word for OutPath: the kind of file its extension names when this build writes
// that kind, else InFormat's; the encoding InFormat has when that kind holds it, else the
// deepest integer PCM it holds (or its codec); 32-bit float when Float. Raises EHostError,
// naming OutPath, when no such format exists.
int OutputFormat(int InFormat, int Channels, int Rate, const std::string& OutPath, bool Float);

// The format word of a WAV file of 32-bit float samples.
int FloatWavFormat();

// The whole of a small file; raises EHostError when it cannot be read or holds more than
// Limit bytes.
std::vector<uint8_t> ReadBytes(const std::string& Path, size_t Limit);
