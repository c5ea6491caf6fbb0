// Audio files for poise-host, through libsndfile: whatever it reads comes in as
// interleaved stereo floats (mono as two equal channels), and goes out in the format asked
// for. Files are written beside their destination under a temporary name and renamed into
// place, so a failed run never leaves a partial file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TAudio {
  int Rate = 0;
  int Channels = 0;  // of the file: 1 or 2
  int Format = 0;    // libsndfile's format word
  std::vector<float> Stereo;  // interleaved left, right

  int64_t Frames() const { return static_cast<int64_t>(Stereo.size() / 2); }
};

// Raises EHostError when the file cannot be read or has more than two channels.
TAudio ReadAudio(const std::string& Path);

// Writes Audio with Format (libsndfile's format word) and the audio's channel count;
// raises EHostError when that is impossible.
void WriteAudio(const std::string& Path, const TAudio& Audio, int Format);

// The format word for 32-bit float samples in the same kind of file as Format.
int FloatFormatOf(int Format);

// Raises EHostError when the file cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& Path);
void WriteBytes(const std::string& Path, const std::vector<uint8_t>& Bytes);
