// Streams. Every count is 64-bit and checked before it moves a pointer, so a caller's huge
// or negative count reads or writes nothing it should not.
#include "platform/vcl/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

// --- TStream ---

int64_t TStream::Size() {
  const int64_t here = Seek(0, TSeekOrigin::soCurrent);
  if (here < 0) return -1;
  const int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(here, TSeekOrigin::soBeginning);
  return end;
}

int64_t TStream::Remaining() {
  const int64_t here = Position(), size = Size();
  return here < 0 || size < 0 ? -1 : std::max<int64_t>(0, size - here);
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count > 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count > 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

// --- Memory streams ---

void TCustomMemoryStream::SetPointer(void* Memory, int64_t Size) {
  FMemory = static_cast<uint8_t*>(Memory);
  FSize = Memory ? std::max<int64_t>(0, Size) : 0;
}

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  const int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TCustomMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  const int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(FMemory + FPosition, Buffer, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? FPosition : FSize;
  if ((Offset > 0 && base > INT64_MAX - Offset) || base + Offset < 0) return -1;
  FPosition = base + Offset;  // beyond the end is allowed; reads there answer 0
  return FPosition;
}

TMemoryStream::~TMemoryStream() {
  if (!FBorrowed) std::free(Memory());
}

void TMemoryStream::Borrow(void* Memory, int64_t Size) {
  Clear();
  FBorrowed = true;
  SetPointer(Memory, Size);
}

void TMemoryStream::Detach() {
  FBorrowed = false;
  SetPointer(nullptr, 0);
  FCapacity = 0;
  FPosition = 0;
}

void TMemoryStream::SetSize(int64_t Value) {
  if (FBorrowed) return;
  Value = std::max<int64_t>(0, Value);
  if (Value > FCapacity) {
    // Grow geometrically so a stream written piece by piece stays linear.
    int64_t capacity = std::max<int64_t>(Value, FCapacity < INT64_MAX / 2 ? FCapacity * 2 : Value);
    capacity = std::max<int64_t>(capacity, 256);
    // No block can span more than half the address space.
    if (capacity > PTRDIFF_MAX / 2) throw EOutOfMemory();
    void* p = std::realloc(Memory(), static_cast<size_t>(capacity));
    if (!p) throw EOutOfMemory();
    FCapacity = capacity;
    SetPointer(p, Value);
  } else {
    SetPointer(Memory(), Value);
  }
  if (FPosition > Value) FPosition = Value;
}

void TMemoryStream::Clear() {
  if (!FBorrowed) std::free(Memory());
  FBorrowed = false;
  SetPointer(nullptr, 0);
  FCapacity = 0;
  FPosition = 0;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (FBorrowed) return TCustomMemoryStream::Write(Buffer, Count);
  if (FPosition > INT64_MAX - Count) return 0;
  const int64_t end = FPosition + Count;
  if (end > Size()) SetSize(end);
  std::memcpy(Memory() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = end;
  return Count;
}

// --- File streams ---

namespace {

[[noreturn]] void FileError(const std::string& What, const std::string& Path, int Error) {
  throw EInOutError(What + " " + Path + ": " + std::strerror(Error));
}

}  // namespace

TFileStream::TFileStream(const std::string& Path, TFileMode Mode) : FPath(Path) {
  if (Mode == TFileMode::fmOpenRead) {
    // Non-blocking while opening: a named pipe would otherwise wait here for a writer.
    FHandle = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (FHandle < 0) FileError("cannot open", Path, errno);
    struct stat st{};
    if (::fstat(FHandle, &st) != 0 || !S_ISREG(st.st_mode)) {
      const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      ::close(FHandle);
      FHandle = -1;
      if (error == EINVAL) throw EInOutError("cannot open " + Path + ": not a regular file");
      FileError("cannot open", Path, error);
    }
    ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
    return;
  }
  // A link is followed: the file it names is the one replaced, beside which the new one is
  // made. The temporary name is new (O_EXCL), so no planted link can redirect the writing.
  std::error_code error;
  std::filesystem::path target(Path);
  if (std::filesystem::exists(target, error)) target = std::filesystem::canonical(target, error);
  if (error) target = Path;
  FPlace = target.string();
  struct stat st{};
  if (::stat(FPlace.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) throw EInOutError("cannot create " + Path + ": not a regular file");
    if (::access(FPlace.c_str(), W_OK) != 0) FileError("cannot create", Path, errno);
    FReplaces = true;
    FMode = st.st_mode & 07777;
    FOwner = st.st_uid;
    FGroup = st.st_gid;
  }
  std::random_device random;
  for (int attempt = 0; attempt < 16 && FHandle < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".partial-%d-%08x", static_cast<int>(::getpid()), random());
    std::string name(1, '.');
    name += target.filename().string();
    name += suffix;
    FTemporary = (target.parent_path() / name).string();
    FHandle = ::open(FTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (FHandle < 0 && errno != EEXIST) break;
  }
  if (FHandle < 0) FileError("cannot create", Path, errno);
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
  if (!FTemporary.empty()) ::unlink(FTemporary.c_str());
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::read(FHandle, static_cast<uint8_t*>(Buffer) + done,
                             static_cast<size_t>(std::min<int64_t>(Count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FileError("cannot read", FPath, errno);
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::write(FHandle, static_cast<const uint8_t*>(Buffer) + done,
                              static_cast<size_t>(std::min<int64_t>(Count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      FFailed = true;
      FileError("cannot write", FPath, n < 0 ? errno : ENOSPC);
    }
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET : Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

void TFileStream::Commit() {
  if (FTemporary.empty() || FFailed) return;
  // The replaced file's mode and (where we may) its owner stay what they were.
  if (FReplaces) {
    ::fchmod(FHandle, FMode);
    if (::geteuid() == 0) (void)!::fchown(FHandle, FOwner, FGroup);
  }
  // Synced before the rename, or a power loss could leave the new name on an empty file.
  if (::fsync(FHandle) != 0) FileError("cannot write", FPath, errno);
  if (::rename(FTemporary.c_str(), FPlace.c_str()) != 0) FileError("cannot write", FPath, errno);
  FTemporary.clear();
}
