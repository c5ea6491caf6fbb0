// A file is known by its volume and file index; a name that leads nowhere yet by its full
// name in capitals, since the system's names ignore case.
#include "tools/poise-host/FilePaths.h"

#include <windows.h>

#include <cstdio>

#include "platform/win/windows/WideText.h"

std::string FileKey(const std::string& Path) {
  const std::wstring name = win::WideFromUtf8(Path);
  HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (known) {
      char key[64];
      std::snprintf(key, sizeof key, "file %08lx:%08lx%08lx", info.dwVolumeSerialNumber, info.nFileIndexHigh,
                    info.nFileIndexLow);
      return key;
    }
  }
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) {
      full = name;
      break;
    }
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n + 1);
  }
  if (!full.empty()) CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  return "name " + win::Utf8FromWide(full);
}
