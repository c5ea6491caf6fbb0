// File streams over POSIX files: a read opens the file itself (no pipe, device or folder);
// a create writes a new file beside the one it replaces and renames it into place when
// committed, so neither a failure nor a planted link can leave a half-written file there.
#include "platform/vcl/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/vcl/FileTransfer.h"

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
  return TransferAll(Count, false, FPath, [&](int64_t Done, int64_t Bytes) -> int64_t {
    return ::read(FHandle, static_cast<uint8_t*>(Buffer) + Done, static_cast<size_t>(Bytes));
  });
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  try {
    return TransferAll(Count, true, FPath, [&](int64_t Done, int64_t Bytes) -> int64_t {
      return ::write(FHandle, static_cast<const uint8_t*>(Buffer) + Done, static_cast<size_t>(Bytes));
    });
  } catch (...) {
    FFailed = true;  // nothing of this stream may be committed any more
    throw;
  }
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
