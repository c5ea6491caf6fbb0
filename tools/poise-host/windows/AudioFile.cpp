// Audio files on Windows are WAV files through our own code over the system's files. The
// format word is the sample depth in bits, with kFloat added for float samples. Inputs are
// opened with every sharing right and closed once read to the end, so that OUT may replace
// IN as on Linux.
#include "tools/poise-host/AudioFile.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/win/windows/WideText.h"
#include "tools/poise-host/FilePaths.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/TemporaryFile.h"
#include "tools/poise-host/WavFile.h"
#include "tools/poise-host/windows/SystemError.h"

namespace {

// Lies above the low byte that holds the depth, so the two parts never overlap: 32-bit float is 32
// + 0x100 = 288, while 32-bit integer is plain 32.
constexpr int kFloat = 0x100;
// ReadFile takes a 32-bit count, so a larger size has to be split; 1 GiB a call keeps the cast
// from cutting it short.
constexpr DWORD kMostPerCall = 1u << 30;

TWavFormat FormatOf(int Format, int Channels, int Rate) {
  return {Channels, Rate, Format & 0xFF, (Format & kFloat) != 0};
}

// Path opened for reading, a regular file only; raises EHostError.
HANDLE OpenForReading(const std::string& Path) {
  const std::wstring name = win::WideFromUtf8(Path);
  // CreateFileW would refuse a folder with a mere access error, hence the check beforehand. When
  // the attributes cannot be had, the open below fails or succeeds by itself and supplies the
  // message.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    throw EHostError("cannot read " + Path + ": it is a folder");
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw EHostError("cannot read " + Path + ": " + SystemErrorText(GetLastError()));
  // Names such as NUL open without error, so only the handle's type gives a device away. No object
  // owns the handle yet, so it is closed before the throw.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    throw EHostError("cannot read " + Path + ": it is a device, not a file");
  }
  return file;
}

// Up to Size bytes of File from Offset; fewer only at the end. Raises EHostError.
size_t ReadFileAt(HANDLE File, const std::string& Path, void* Data, size_t Size, uint64_t Offset) {
  size_t done = 0;
  while (done < Size) {
    // The offset travels with each call, so reads do not depend on the file's current position. It
    // is split into halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(Offset + done);
    at.OffsetHigh = static_cast<DWORD>((Offset + done) >> 32);
    DWORD got = 0;
    if (!ReadFile(File, static_cast<char*>(Data) + done, static_cast<DWORD>(std::min<size_t>(Size - done, kMostPerCall)),
                  &got, &at)) {
      // With an explicit offset, a read starting at or past the end fails with this error instead
      // of succeeding with zero bytes; both cases end the loop with what was read so far.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      throw EHostError("cannot read " + Path + ": " + SystemErrorText(GetLastError()));
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace

// Owns the handle and is also the source its own Wav reads through, so it must stay at one
// address; the reader keeps it behind a pointer.
struct TAudioReader::TFile : TWavSource {
  std::string Path;
  HANDLE Handle = INVALID_HANDLE_VALUE;
  std::optional<TWavReader> Wav;

  ~TFile() override { Close(); }
  // May run twice, at the end of the data and again in the destructor; resetting the handle makes
  // the second call do nothing.
  void Close() {
    if (Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
    Handle = INVALID_HANDLE_VALUE;
  }
  size_t ReadAt(void* Data, size_t Size, uint64_t Offset) override { return ReadFileAt(Handle, Path, Data, Size, Offset); }
  uint64_t Length() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(Handle, &size)) throw EHostError("cannot read " + Path + ": " + SystemErrorText(GetLastError()));
    return static_cast<uint64_t>(size.QuadPart);
  }
};

TAudioReader::TAudioReader(const std::string& Path) : FFile(std::make_unique<TFile>()) {
  FFile->Path = Path;
  FFile->Handle = OpenForReading(Path);
  // The path and the open handle come first because the WAV reader is given this object as its
  // source. If it throws, FFile is already built and its destructor closes the file.
  FFile->Wav.emplace(*FFile, Path);
}

TAudioReader::~TAudioReader() = default;

int TAudioReader::Rate() const { return FFile->Wav->Format().Rate; }
int TAudioReader::Channels() const { return FFile->Wav->Format().Channels; }
// The inverse of FormatOf: 24-bit integer gives 24, 32-bit float gives 288.
int TAudioReader::Format() const { return FFile->Wav->Format().Bits + (FFile->Wav->Format().Float ? kFloat : 0); }
int64_t TAudioReader::Frames() const { return FFile->Wav->Frames(); }

int64_t TAudioReader::Read(float* Stereo, int64_t MaxFrames) {
  const int64_t frames = FFile->Wav->Read(Stereo, MaxFrames);
  // Only a read that returns no frames closes the file; one abandoned earlier stays open until the
  // reader is destroyed.
  if (frames == 0) FFile->Close();
  return frames;
}

// Passes the WAV writer's bytes on to a temporary file it only refers to, so that file must
// outlive the writer.
struct TAudioWriter::TFile : TWavSink {
  TTemporaryFile& Output;
  std::optional<TWavWriter> Wav;

  explicit TFile(TTemporaryFile& Output) : Output(Output) {}
  void WriteAt(const void* Data, size_t Size, uint64_t Offset) override { Output.WriteAt(Data, Size, Offset); }
};

TAudioWriter::TAudioWriter(TTemporaryFile& Output, const std::string& Path, int Format, int Channels, int Rate)
    : FFile(std::make_unique<TFile>(Output)) {
  FFile->Wav.emplace(*FFile, Path, FormatOf(Format, Channels, Rate));
}

TAudioWriter::~TAudioWriter() = default;

void TAudioWriter::Write(const float* Stereo, int64_t Frames) { FFile->Wav->Write(Stereo, Frames); }

// Ends the WAV data only. Putting the temporary file in the target's place is a separate step, its
// Commit, which is not called here.
void TAudioWriter::Close() { FFile->Wav->Close(); }

// The two unnamed numbers do not affect the result. The extension is compared in lower case, so
// ".FLAC" is refused just as ".flac" is.
int OutputFormat(int InFormat, int, int, const std::string& OutPath, bool Float) {
  std::string extension = Utf8FromPath(PathFromUtf8(OutPath).extension());
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The kinds libsndfile writes on Linux; any other name gets the input's kind, WAV.
  static const char* const kOtherKinds[] = {".aif", ".aiff", ".aifc", ".au",  ".snd", ".flac", ".ogg", ".oga",
                                            ".opus", ".caf", ".w64",  ".rf64", ".mp3", ".mp2",  ".m1a", ".raw",
                                            ".paf", ".svx",  ".nist", ".voc",  ".sf",  ".mat",  ".xi",  ".sds"};
  for (const char* kind : kOtherKinds)
    if (extension == kind) throw EHostError("cannot write " + OutPath + ": the Windows build writes WAV files only");
  // An input of format 24 stays 24, or becomes 288 when float output is asked for.
  return Float ? 32 + kFloat : InFormat;
}

int FloatWavFormat() { return 32 + kFloat; }

std::vector<uint8_t> ReadBytes(const std::string& Path, size_t Limit) {
  HANDLE file = OpenForReading(Path);
  // The spare byte shows an oversized file without asking for its length: with a Limit of 1024,
  // 1024 bytes pass, while a 1025th raises the error.
  std::vector<uint8_t> bytes(Limit + 1);
  size_t got = 0;
  try {
    got = ReadFileAt(file, Path, bytes.data(), bytes.size(), 0);
  } catch (...) {
    CloseHandle(file);
    throw;
  }
  CloseHandle(file);
  if (got > Limit) throw EHostError("cannot read " + Path + ": it holds more than " + std::to_string(Limit / 1024) + " KiB");
  bytes.resize(got);
  return bytes;
}
