// PCM samples travel as integers scaled by hand rather than through libsndfile's float
// conversion, whose read and write scales differ by one step (1/32768 in, 32767 out for
// 16-bit) and whose integer writes truncate: with exact powers of two and rounding to the
// file's own depth, a sample read and written unchanged comes out bit for bit the same.
#include "tools/poise-host/AudioFile.h"

#include <sndfile.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/TemporaryFile.h"

namespace {

constexpr double kIntScale = 2147483648.0;  // 2^31: full scale of libsndfile's int samples

struct TCloser {
  void operator()(SNDFILE* File) const { sf_close(File); }
};
using TSndFile = std::unique_ptr<SNDFILE, TCloser>;

// Bits of an integer PCM subtype, or 0 for the other encodings.
int PcmBits(int Format) {
  switch (Format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 8;
    case SF_FORMAT_PCM_16:
      return 16;
    case SF_FORMAT_PCM_24:
      return 24;
    case SF_FORMAT_PCM_32:
      return 32;
    default:
      return 0;
  }
}

}  // namespace

TAudio ReadAudio(const std::string& Path) {
  SF_INFO info{};
  TSndFile file(sf_open(Path.c_str(), SFM_READ, &info));
  if (!file) throw EHostError("cannot read " + Path + ": " + sf_strerror(nullptr));
  if (info.channels < 1 || info.channels > 2)
    throw EHostError(Path + " has " + std::to_string(info.channels) + " channels; only mono and stereo can be processed");
  if (info.frames > INT32_MAX / 2) throw EHostError(Path + " is too long");
  TAudio audio;
  audio.Rate = info.samplerate;
  audio.Channels = info.channels;
  audio.Format = info.format;
  const auto frames = static_cast<size_t>(info.frames);
  std::vector<float> samples(frames * static_cast<size_t>(info.channels));
  sf_count_t got;
  if (PcmBits(info.format) != 0) {
    std::vector<int> ints(samples.size());
    got = sf_readf_int(file.get(), ints.data(), info.frames);
    for (size_t i = 0; i < ints.size(); ++i) samples[i] = static_cast<float>(ints[i] / kIntScale);
  } else {
    got = sf_readf_float(file.get(), samples.data(), info.frames);
  }
  if (got != info.frames) throw EHostError("cannot read " + Path + ": " + sf_strerror(file.get()));
  if (info.channels == 2) {
    audio.Stereo = std::move(samples);
  } else {
    audio.Stereo.resize(2 * frames);
    for (size_t i = 0; i < frames; ++i) audio.Stereo[2 * i] = audio.Stereo[2 * i + 1] = samples[i];
  }
  return audio;
}

void WriteAudio(const std::string& Path, const TAudio& Audio, int Format) {
  SF_INFO info{};
  info.samplerate = Audio.Rate;
  info.channels = Audio.Channels;
  info.format = Format;
  if (!sf_format_check(&info)) throw EHostError("cannot write " + Path + ": that kind of file cannot hold these samples");
  TTemporaryFile temporary(Path);
  {
    TSndFile file(sf_open(temporary.Path().c_str(), SFM_WRITE, &info));
    if (!file) throw EHostError("cannot write " + Path + ": " + sf_strerror(nullptr));
    const size_t frames = static_cast<size_t>(Audio.Frames());
    const size_t channels = static_cast<size_t>(Audio.Channels);
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
      for (size_t c = 0; c < channels; ++c) samples[i * channels + c] = Audio.Stereo[2 * i + c];
    sf_count_t written;
    if (int bits = PcmBits(Format); bits != 0) {
      // Round to the file's depth, then place the value where libsndfile expects it.
      const double steps = std::ldexp(1.0, bits - 1);
      std::vector<int> ints(samples.size());
      for (size_t i = 0; i < samples.size(); ++i) {
        double v = std::nearbyint(samples[i] * steps);
        v = std::fmin(std::fmax(v, -steps), steps - 1);
        ints[i] = static_cast<int>(static_cast<int64_t>(v) * static_cast<int64_t>(kIntScale / steps));
      }
      written = sf_writef_int(file.get(), ints.data(), static_cast<sf_count_t>(frames));
    } else {
      written = sf_writef_float(file.get(), samples.data(), static_cast<sf_count_t>(frames));
    }
    if (written != static_cast<sf_count_t>(frames)) throw EHostError("cannot write " + Path + ": " + sf_strerror(file.get()));
  }
  temporary.Commit();
}

int FloatFormatOf(int Format) { return (Format & SF_FORMAT_TYPEMASK) | SF_FORMAT_FLOAT; }

std::vector<uint8_t> ReadBytes(const std::string& Path) {
  // Through stdio rather than a stream, whose iterators take a read error (a directory, an
  // I/O error) for the end of the file.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(Path.c_str(), "rb"), std::fclose);
  if (!file) throw EHostError("cannot read " + Path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  if (std::ferror(file.get())) throw EHostError("cannot read " + Path + ": " + std::strerror(errno));
  return bytes;
}

void WriteBytes(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  TTemporaryFile temporary(Path);
  {
    std::ofstream out(temporary.Path(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    out.close();
    if (!out) throw EHostError("cannot write " + Path + ": " + std::strerror(errno));
  }
  temporary.Commit();
}
