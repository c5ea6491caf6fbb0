// The temporary name carries 64 bits from the system's random generator and is made with
// CREATE_NEW, which fails on any existing name, a link included, so nothing planted at it
// is ever followed. The replacing move puts the file in place in one step, written through
// to the disk; until then the target keeps what it held.
#include "tools/poise-host/TemporaryFile.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

#include "platform/win/windows/WideText.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/windows/SystemError.h"

namespace {

// One WriteFile call's share: its count is 32 bits.
constexpr size_t kMostPerCall = 1u << 30;

struct THandleCloser {
  HANDLE Handle;
  ~THandleCloser() { CloseHandle(Handle); }
};

std::wstring RandomSuffix() {
  unsigned char bytes[8];
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    throw EHostError("the system's random generator failed");
  std::wstring suffix;
  for (unsigned char b : bytes) {
    wchar_t hex[3];
    std::swprintf(hex, 3, L"%02x", b);
    suffix += hex;
  }
  return suffix;
}

// The name the system gives the file behind Handle (links followed), or Fallback.
std::wstring FinalName(HANDLE Handle, const std::wstring& Fallback) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(Handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return Fallback;
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    name.resize(n + 1);
  }
}

// Writes all of Data into File, at *Offset when given, else at the file's position; answers
// the system's error, or 0.
DWORD WriteWhole(HANDLE File, const void* Data, size_t Size, const uint64_t* Offset) {
  const char* bytes = static_cast<const char*>(Data);
  for (size_t done = 0; done < Size;) {
    OVERLAPPED at{};
    if (Offset != nullptr) {
      at.Offset = static_cast<DWORD>(*Offset + done);
      at.OffsetHigh = static_cast<DWORD>((*Offset + done) >> 32);
    }
    DWORD written = 0;
    if (!WriteFile(File, bytes + done, static_cast<DWORD>(std::min(Size - done, kMostPerCall)), &written,
                   Offset != nullptr ? &at : nullptr))
      return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    done += written;
  }
  return 0;
}

}  // namespace

TTemporaryFile::TTemporaryFile(const std::string& Target) : FTarget(Target), FHandle(INVALID_HANDLE_VALUE) {
  FPlace = win::WideFromUtf8(Target);
  if (FPlace.empty()) Fail("it names no file");
  // Opening what is there tells a file from a folder or a device and follows links; the
  // attributes alone would take a device name ("NUL") for a file.
  HANDLE existing = CreateFileW(FPlace.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    THandleCloser closer{existing};
    if (GetFileType(existing) != FILE_TYPE_DISK) Fail("it is a device, not a file");
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(existing, &info)) Fail(SystemErrorText(GetLastError()));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Fail("it is a folder");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) FPlace = FinalName(existing, FPlace);
    // The move needs only the folder's permission; a file the user may not write is
    // refused as on Linux, a read-only one too (the move would refuse it half way).
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) Fail(SystemErrorText(ERROR_ACCESS_DENIED));
    HANDLE writable = CreateFileW(FPlace.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writable == INVALID_HANDLE_VALUE) Fail(SystemErrorText(GetLastError()));
    CloseHandle(writable);
    FReplaces = true;
  } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND) {
    // A missing folder shows when the temporary file cannot be made in it.
    if (error != ERROR_PATH_NOT_FOUND) Fail(SystemErrorText(error));
  }
  const size_t slash = FPlace.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : FPlace.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? FPlace : FPlace.substr(slash + 1);
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 16 && FHandle == INVALID_HANDLE_VALUE && error == ERROR_FILE_EXISTS; ++attempt) {
    FTemporary = folder + L"." + name + L"." + RandomSuffix();
    FHandle = CreateFileW(FTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (FHandle == INVALID_HANDLE_VALUE) error = GetLastError();
  }
  if (FHandle == INVALID_HANDLE_VALUE) {
    FTemporary.clear();
    Fail(SystemErrorText(error));
  }
}

TTemporaryFile::~TTemporaryFile() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
  if (!FCommitted && !FTemporary.empty()) DeleteFileW(FTemporary.c_str());
}

void TTemporaryFile::Fail(const std::string& Why) const { throw EHostError("cannot write " + FTarget + ": " + Why); }

void TTemporaryFile::WriteAll(const void* Data, size_t Size) {
  if (const DWORD error = WriteWhole(FHandle, Data, Size, nullptr)) Fail(SystemErrorText(error));
}

void TTemporaryFile::WriteAt(const void* Data, size_t Size, uint64_t Offset) {
  if (const DWORD error = WriteWhole(FHandle, Data, Size, &Offset)) Fail(SystemErrorText(error));
}

void TTemporaryFile::Commit() {
  HANDLE handle = FHandle;
  FHandle = INVALID_HANDLE_VALUE;
  // A file that replaces another reaches the disk before its name does, or a crash could
  // leave neither.
  if (FReplaces && !FlushFileBuffers(handle)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    Fail(SystemErrorText(error));
  }
  if (!CloseHandle(handle)) Fail(SystemErrorText(GetLastError()));
  if (!MoveFileExW(FTemporary.c_str(), FPlace.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    Fail(SystemErrorText(GetLastError()));
  FCommitted = true;
}
