// The system's loader: the module is loaded by its path, never looked up on the search path.
#include "tools/poise-host/PlugModule.h"

#include <windows.h>

#include "platform/win/windows/WideText.h"

TPlugModule::TPlugModule(const std::string& Path) {
  // A bare "a.dll" becomes ".\a.dll", because the loader would search for a name without a
  // separator.
  const bool bare = Path.find_first_of("/\\") == std::string::npos;
  const std::wstring file = win::WideFromUtf8(bare ? ".\\" + Path : Path);
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr)
    throw EHostError("cannot load the module " + Path + ": error " + std::to_string(GetLastError()));
  FHandle = module;
  FCreate = reinterpret_cast<TCreatePlugInstance>(reinterpret_cast<void*>(GetProcAddress(module, KELVO_ENTRY_POINT)));
  // The destructor does not run for a constructor that throws, so the module is released here.
  if (FCreate == nullptr) {
    FreeLibrary(module);
    throw EHostError("the module " + Path + " does not export " KELVO_ENTRY_POINT);
  }
}

// A plug-in's code lies in the module, so its instances must be gone before this.
TPlugModule::~TPlugModule() { FreeLibrary(static_cast<HMODULE>(FHandle)); }

TKelvoPlugObject* TPlugModule::CreateInstance(TKelvoHost* Host, TKelvoHostTag Tag) const {
  TKelvoPlugObject* plug = FCreate(Host, Tag);
  if (plug == nullptr || plug->Slots == nullptr) throw EHostError("the module made no plug-in instance");
  return plug;
}

std::string TPlugModule::BesideProgram() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = 0;
  // A result equal to the buffer's size means the path was cut off, so the buffer doubles: 260,
  // 520 and so on.
  while ((n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
    path.resize(path.size() * 2);
  path.resize(n);
  // Keeps the last separator: "C:\t\host.exe" becomes "C:\t\".
  path.erase(path.find_last_of(L"\\/") + 1);
  return win::Utf8FromWide(path) + "KelvoPlug_x64.dll";
}
