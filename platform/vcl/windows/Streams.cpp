// File streams over the system's files: a read opens a file itself (no device or folder);
// a create writes a new file beside the one it replaces and moves it into place when
// committed (through to the disk), so a failure never leaves a half-written file there.
#include "platform/vcl/Streams.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/vcl/FileTransfer.h"

#include "platform/win/windows/WideText.h"

namespace {

bool IsRegular(int Handle) {
  struct _stat64 st{};
  return _fstat64(Handle, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

}  // namespace

TFileStream::TFileStream(const std::string& Path, TFileMode Mode) : FPath(Path) {
  const std::wstring path = win::WideFromUtf8(Path);
  if (Mode == TFileMode::fmOpenRead) {
    if (_wsopen_s(&FHandle, path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0) != 0)
      FileError("cannot open", Path, errno);
    if (!IsRegular(FHandle)) {
      _close(FHandle);
      FHandle = -1;
      throw EInOutError("cannot open " + Path + ": not a regular file");
    }
    return;
  }
  std::error_code error;
  std::filesystem::path target(path);
  if (std::filesystem::exists(target, error)) {
    target = std::filesystem::canonical(target, error);
    if (error) target = path;
    if (!std::filesystem::is_regular_file(target, error))
      throw EInOutError("cannot create " + Path + ": not a regular file");
    if (_waccess(target.c_str(), 2) != 0) FileError("cannot create", Path, errno);
  }
  FPlace = win::Utf8FromWide(target.wstring());
  std::random_device random;
  for (int attempt = 0; attempt < 16 && FHandle < 0; ++attempt) {
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L".partial-%lu-%08x", GetCurrentProcessId(), random());
    const std::filesystem::path temporary = target.parent_path() / (L"." + target.filename().wstring() + suffix);
    FTemporary = win::Utf8FromWide(temporary.wstring());
    // A new name (O_EXCL), opened for this stream alone.
    if (_wsopen_s(&FHandle, temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYRW,
                  _S_IREAD | _S_IWRITE) != 0) {
      FHandle = -1;
      if (errno != EEXIST) break;
    }
  }
  if (FHandle < 0) {
    FTemporary.clear();
    FileError("cannot create", Path, errno);
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) _close(FHandle);
  if (!FTemporary.empty()) _wunlink(win::WideFromUtf8(FTemporary).c_str());
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  return TransferAll(Count, false, FPath, [&](int64_t Done, int64_t Bytes) -> int64_t {
    return _read(FHandle, static_cast<uint8_t*>(Buffer) + Done, static_cast<unsigned>(Bytes));
  });
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  try {
    return TransferAll(Count, true, FPath, [&](int64_t Done, int64_t Bytes) -> int64_t {
      return _write(FHandle, static_cast<const uint8_t*>(Buffer) + Done, static_cast<unsigned>(Bytes));
    });
  } catch (...) {
    FFailed = true;  // nothing of this stream may be committed any more
    throw;
  }
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET : Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  return _lseeki64(FHandle, Offset, whence);
}

void TFileStream::Commit() {
  if (FTemporary.empty() || FFailed) return;
  // On the disk before the move, or a power loss could leave the new name on an empty file;
  // the system moves only a file nobody holds open.
  if (_commit(FHandle) != 0) FileError("cannot write", FPath, errno);
  _close(FHandle);
  FHandle = -1;
  if (!MoveFileExW(win::WideFromUtf8(FTemporary).c_str(), win::WideFromUtf8(FPlace).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    FileError("cannot write", FPath, EACCES);
  FTemporary.clear();
}
