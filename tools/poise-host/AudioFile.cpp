// PCM samples travel as integers scaled by hand rather than through libsndfile's float
// conversion, whose read and write scales differ by one step (1/32768 in, 32767 out for
// 16-bit) and whose integer writes truncate: with exact powers of two and rounding to the
// file's own depth, a sample read and written unchanged comes out bit for bit the same.
#include "tools/poise-host/AudioFile.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "tools/poise-host/BufferedIO.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/SampleKernels.h"
#include "tools/poise-host/TemporaryFile.h"

namespace {

constexpr float kIntToFloat = 0x1p-31f;  // libsndfile's int samples are full scale at 2^31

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

// libsndfile's own words for what failed ("Error : ...", "System error : ...", with a full
// stop or a line break), in a sentence that says which file they are about.
std::string LibraryError(const std::string& Verb, const std::string& Path, SNDFILE* File) {
  std::string why = sf_strerror(File);
  for (const char* prefix : {"System error : ", "Error : "})
    if (why.rfind(prefix, 0) == 0) why.erase(0, std::strlen(prefix));
  for (char& c : why)
    if (std::iscntrl(static_cast<unsigned char>(c))) c = ' ';
  while (!why.empty() && (why.back() == ' ' || why.back() == '.')) why.pop_back();
  return Verb + " " + Path + ": libsndfile reports \"" + why + "\"";
}

int64_t Frames64(sf_count_t Frames) { return static_cast<int64_t>(Frames); }

struct TSndFileCloser {
  void operator()(SNDFILE* File) const { sf_close(File); }
};
using TSndFile = std::unique_ptr<SNDFILE, TSndFileCloser>;

}  // namespace

struct TAudioReader::TFile {
  std::string Path;
  SF_INFO Info{};
  int Descriptor = -1;  // a regular file's, read through Buffered
  std::unique_ptr<TBufferedIO> Buffered;
  TSndFile File;
  std::vector<int> Ints;
  std::vector<float> Floats;

  ~TFile() {
    File.reset();
    if (Descriptor >= 0) close(Descriptor);
  }
};

TAudioReader::TAudioReader(const std::string& Path) : FFile(std::make_unique<TFile>()) {
  TFile& f = *FFile;
  f.Path = Path;
  // The system's words for a missing or forbidden file, before libsndfile's for its contents.
  f.Descriptor = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (f.Descriptor < 0) throw EHostError("cannot read " + Path + ": " + std::strerror(errno));
  struct stat st;
  const bool known = fstat(f.Descriptor, &st) == 0;
  if (known && S_ISDIR(st.st_mode)) throw EHostError("cannot read " + Path + ": it is a folder");
  if (known && S_ISREG(st.st_mode)) {
    f.Buffered = std::make_unique<TBufferedIO>(f.Descriptor);
    f.File.reset(sf_open_virtual(TBufferedIO::Slots(), SFM_READ, &f.Info, f.Buffered.get()));
  } else {
    // A pipe or a device: libsndfile reads it in its own way.
    close(f.Descriptor);
    f.Descriptor = -1;
    f.File.reset(sf_open(Path.c_str(), SFM_READ, &f.Info));
  }
  if (!f.File) throw EHostError(LibraryError("cannot read", Path, nullptr));
  if (f.Info.channels < 1 || f.Info.channels > 2)
    throw EHostError(Path + " has " + std::to_string(f.Info.channels) + " channels; only mono and stereo can be processed");
}

TAudioReader::~TAudioReader() = default;

int TAudioReader::Rate() const { return FFile->Info.samplerate; }
int TAudioReader::Channels() const { return FFile->Info.channels; }
int TAudioReader::Format() const { return FFile->Info.format; }

int64_t TAudioReader::Frames() const {
  const sf_count_t frames = FFile->Info.frames;
  return frames < 0 || frames == SF_COUNT_MAX ? -1 : Frames64(frames);
}

int64_t TAudioReader::Read(float* Stereo, int64_t MaxFrames) {
  TFile& f = *FFile;
  const auto channels = static_cast<size_t>(f.Info.channels);
  const auto frames = static_cast<size_t>(MaxFrames);
  sf_count_t got;
  if (PcmBits(f.Info.format) != 0) {
    f.Ints.resize(frames * channels);
    got = sf_readf_int(f.File.get(), f.Ints.data(), MaxFrames);
    const size_t samples = static_cast<size_t>(got) * channels;
    if (channels == 2) {
      for (size_t i = 0; i < samples; ++i) Stereo[i] = static_cast<float>(f.Ints[i]) * kIntToFloat;
    } else {
      for (size_t i = 0; i < samples; ++i) Stereo[2 * i] = Stereo[2 * i + 1] = static_cast<float>(f.Ints[i]) * kIntToFloat;
    }
  } else if (channels == 2) {
    got = sf_readf_float(f.File.get(), Stereo, MaxFrames);
  } else {
    f.Floats.resize(frames);
    got = sf_readf_float(f.File.get(), f.Floats.data(), MaxFrames);
    for (size_t i = 0; i < static_cast<size_t>(got); ++i) Stereo[2 * i] = Stereo[2 * i + 1] = f.Floats[i];
  }
  // A short read is the end of the file, or an error that the library remembers.
  if (f.Buffered && f.Buffered->Error() != 0) throw EHostError("cannot read " + f.Path + ": " + std::strerror(f.Buffered->Error()));
  if (got < MaxFrames && sf_error(f.File.get()) != SF_ERR_NO_ERROR)
    throw EHostError(LibraryError("cannot read", f.Path, f.File.get()));
  return Frames64(got);
}

struct TAudioWriter::TFile {
  std::string Path;
  int Channels;
  int PcmBits;
  std::unique_ptr<TBufferedIO> Buffered;  // for a regular file
  TSndFile File;
  std::vector<int> Ints;
  std::vector<float> Floats;

  // The system's words when the buffer's writes failed, else libsndfile's.
  std::string Failure() const {
    if (Buffered && Buffered->Error() != 0) return "cannot write " + Path + ": " + std::strerror(Buffered->Error());
    return LibraryError("cannot write", Path, File.get());
  }
};

TAudioWriter::TAudioWriter(TTemporaryFile& Output, const std::string& Path, int Format, int Channels, int Rate)
    : FFile(std::make_unique<TFile>()) {
  TFile& f = *FFile;
  f.Path = Path;
  f.Channels = Channels;
  f.PcmBits = PcmBits(Format);
  SF_INFO info{};
  info.samplerate = Rate;
  info.channels = Channels;
  info.format = Format;
  if (Output.Direct()) {
    f.File.reset(sf_open_fd(Output.Descriptor(), SFM_WRITE, &info, SF_FALSE));
  } else {
    f.Buffered = std::make_unique<TBufferedIO>(Output.Descriptor());
    f.File.reset(sf_open_virtual(TBufferedIO::Slots(), SFM_WRITE, &info, f.Buffered.get()));
  }
  if (!f.File) throw EHostError(LibraryError("cannot write", Path, nullptr));
}

TAudioWriter::~TAudioWriter() = default;

void TAudioWriter::Write(const float* Stereo, int64_t Frames) {
  TFile& f = *FFile;
  const auto channels = static_cast<size_t>(f.Channels);
  const size_t samples = static_cast<size_t>(Frames) * channels;
  sf_count_t written;
  if (f.PcmBits != 0) {
    // Round to the file's depth, then place the value where libsndfile expects it.
    f.Ints.resize(samples);
    if (channels == 2) ToPcm(Stereo, 1, samples, f.PcmBits, f.Ints.data());
    else ToPcm(Stereo, 2, samples, f.PcmBits, f.Ints.data());
    written = sf_writef_int(f.File.get(), f.Ints.data(), Frames);
  } else if (channels == 2) {
    written = sf_writef_float(f.File.get(), Stereo, Frames);
  } else {
    f.Floats.resize(samples);
    for (size_t i = 0; i < samples; ++i) f.Floats[i] = Stereo[2 * i];
    written = sf_writef_float(f.File.get(), f.Floats.data(), Frames);
  }
  if (written != Frames) throw EHostError(f.Failure());
}

void TAudioWriter::Close() {
  TFile& f = *FFile;
  if (sf_error(f.File.get()) != SF_ERR_NO_ERROR) throw EHostError(f.Failure());
  // Closing writes the header's final form, into the buffer when there is one.
  const int closed = sf_close(f.File.release());
  if (f.Buffered && (!f.Buffered->Flush() || f.Buffered->Error() != 0)) throw EHostError(f.Failure());
  if (closed != 0) throw EHostError("cannot write " + f.Path + ": " + sf_error_number(closed));
}

int OutputFormat(int InFormat, int Channels, int Rate, const std::string& OutPath, bool Float) {
  std::string extension = std::filesystem::path(OutPath).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Names people use beside the one libsndfile lists.
  static const std::pair<const char*, const char*> kAliases[] = {{"aif", "aiff"}, {"aifc", "aiff"}, {"ogg", "oga"},
                                                                 {"opus", "oga"}, {"mp3", "m1a"}, {"mp2", "m1a"}};
  for (const auto& [alias, name] : kAliases)
    if (extension == alias) extension = name;
  auto extensionOf = [](int Major) {
    SF_FORMAT_INFO info{};
    info.format = Major;
    return sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.extension != nullptr
               ? std::string(info.extension)
               : std::string();
  };
  int major = InFormat & SF_FORMAT_TYPEMASK;
  if (!extension.empty() && extensionOf(major) != extension) {
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
      SF_FORMAT_INFO info{};
      info.format = i;
      if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.extension != nullptr &&
          extension == info.extension) {
        major = info.format & SF_FORMAT_TYPEMASK;
        break;
      }
    }
  }
  const int endian = major == (InFormat & SF_FORMAT_TYPEMASK) ? InFormat & SF_FORMAT_ENDMASK : 0;
  std::vector<int> encodings;
  if (Float) {
    encodings = {SF_FORMAT_FLOAT};
  } else {
    encodings = {InFormat & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_PCM_U8,  SF_FORMAT_PCM_S8,
                 extension == "opus" ? SF_FORMAT_OPUS : SF_FORMAT_VORBIS,       SF_FORMAT_OPUS,    SF_FORMAT_MPEG_LAYER_III};
  }
  for (int encoding : encodings) {
    for (int end : {endian, 0}) {
      SF_INFO info{};
      info.samplerate = Rate;
      info.channels = Channels;
      info.format = major | encoding | end;
      if (sf_format_check(&info)) return info.format;
    }
  }
  std::string kind = extensionOf(major);
  for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  throw EHostError("cannot write " + OutPath + ": " + (kind.empty() ? std::string("that kind of") : "a " + kind) +
                   " file cannot hold " + (Float ? "32-bit float samples" : "these samples") + " (" +
                   std::to_string(Channels) + (Channels == 1 ? " channel" : " channels") + " at " + std::to_string(Rate) +
                   " Hz)");
}

int FloatWavFormat() { return SF_FORMAT_WAV | SF_FORMAT_FLOAT; }

std::vector<uint8_t> ReadBytes(const std::string& Path, size_t Limit) {
  // Through a descriptor rather than a stream, whose iterators take a read error (a
  // folder, an I/O error) for the end of the file; never more than Limit and a byte.
  const int file = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) throw EHostError("cannot read " + Path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = read(file, buffer, std::min(sizeof buffer, Limit + 1 - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(file);
      throw EHostError("cannot read " + Path + ": " + std::strerror(error));
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (n == 0 || bytes.size() > Limit) break;
  }
  close(file);
  if (bytes.size() > Limit)
    throw EHostError("cannot read " + Path + ": it holds more than " + std::to_string(Limit / 1024) + " KiB");
  return bytes;
}
