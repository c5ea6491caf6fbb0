// Modules through the system's module loader; paths are UTF-8 here, wide for the system.
#include "platform/win/Modules.h"

#include <algorithm>

#include "platform/win/windows/System.h"
#include "platform/win/windows/WideText.h"

namespace win {

std::string ModuleDirectory(const void* Address) {
  ::HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(Address), &module))
    return {};
  std::wstring file(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, file.data(), static_cast<DWORD>(file.size()));
    if (length == 0) return {};
    if (length < file.size()) {
      file.resize(length);
      break;
    }
    file.resize(file.size() * 2);  // cut short: a long path
  }
  const size_t slash = file.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string() : Utf8FromWide(file.substr(0, slash + 1));
}

HMODULE LoadLibrary(const std::string& Path) {
  // No error box for a module that is missing or broken; the caller goes on without it.
  DWORD mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &mode);
  // The loader takes only its own separators for the folder it searches beside the module,
  // and names what it loaded by them, so a path with "/" could load a second copy.
  std::wstring file = WideFromUtf8(Path);
  std::replace(file.begin(), file.end(), L'/', L'\\');
  ::HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  SetThreadErrorMode(mode, nullptr);
  return reinterpret_cast<HMODULE>(module);
}

void* GetProcAddress(HMODULE Module, const char* Name) {
  return Module ? reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<::HMODULE>(Module), Name)) : nullptr;
}

bool FreeLibrary(HMODULE Module) { return Module && ::FreeLibrary(reinterpret_cast<::HMODULE>(Module)); }

}  // namespace win
