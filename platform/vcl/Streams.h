// The platform's streams: an abstract byte stream with a position, memory streams (over
// memory of their own or someone else's) and file streams. Reads answer how many bytes
// arrived, so readers of outside data decide for themselves what a short read means.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vcl/Classes.h"
#include "platform/win/PlatformError.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
 public:
  // Answers the bytes read (fewer at the end, 0 for Count <= 0).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  // Answers the bytes written.
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Answers the new position, or -1 when the stream cannot move there.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t Value) { Seek(Value, TSeekOrigin::soBeginning); }
  // -1 when the stream cannot tell (it cannot seek).
  virtual int64_t Size();
  // Bytes between the position and the end, or -1 when unknown.
  int64_t Remaining();
  // Raise EReadError / EWriteError when not every byte moves.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
};

class EReadError : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};
class EWriteError : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};

// A stream over a block of memory it does not own (see SetPointer); it cannot grow.
class TCustomMemoryStream : public TStream {
 public:
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FSize; }
  uint8_t* Memory() const { return FMemory; }

 protected:
  void SetPointer(void* Memory, int64_t Size);
  int64_t FPosition = 0;

 private:
  uint8_t* FMemory = nullptr;
  int64_t FSize = 0;
};

// A memory stream that owns its memory and grows as it is written. A derived stream may
// present memory owned elsewhere instead (Borrow): that is written in place, never grown,
// and never freed here.
class TMemoryStream : public TCustomMemoryStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  int64_t Write(const void* Buffer, int64_t Count) override;
  // Raises EOutOfMemory when the memory cannot be had.
  void SetSize(int64_t Value);
  void Clear();

 protected:
  void Borrow(void* Memory, int64_t Size);
  // Lets go of borrowed memory without freeing it.
  void Detach();

 private:
  int64_t FCapacity = 0;
  bool FBorrowed = false;
};

enum class TFileMode { fmOpenRead, fmCreate };

// fmOpenRead opens a regular file for reading (a device, a pipe or a folder is refused, so
// reading never blocks on something that is not a file). fmCreate writes a new file beside
// Path under a temporary name; Commit makes it Path at once, and a stream that ends without
// Commit removes it, so a failed write never leaves half a file nor destroys the old one.
// A Path that is a link has the file it names replaced (with that file's mode, and owner
// where we may set it); one that is not a regular file, or that the user may not write, is
// refused. Both raise EInOutError with the path and the system's reason.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& Path, TFileMode Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // fmCreate only: flushes the file to disk and renames it into place.
  void Commit();

 private:
  std::string FPath, FTemporary;
  std::string FPlace;  // the file replaced: Path with its links followed
  int FHandle = -1;
  bool FFailed = false;
  bool FReplaces = false;  // a file was there: its mode and owner are kept
  unsigned FMode = 0;
  unsigned FOwner = 0, FGroup = 0;
};

// A form streamer's view of a property stored as bytes: the reader gets the stream to read
// from, the writer the stream to write to; HasData says whether there is anything to store.
class TFiler {
 public:
  virtual ~TFiler() = default;
  virtual void DefineBinaryProperty(const std::string& Name, std::function<void(TStream&)> ReadData,
                                    std::function<void(TStream&)> WriteData, bool HasData) = 0;
};
