// The helper module is found beside the code that loads it, so a host that loads the
// plug-in from anywhere still finds it; nothing is reported when it is absent.
#include "platform/services/HelperModule.h"

#include <vector>

#include "platform/win/Modules.h"

namespace {

struct TLoaderState {
  win::HMODULE Handle = nullptr;
  bool Attempted = false;
  THelperModule Module{};
  std::vector<std::function<void()>> UnloadHooks;
};

// Never destroyed: fonts and clocks released from other static destructors may still
// reach the module at exit.
TLoaderState& State() {
  static TLoaderState* s = new TLoaderState;
  return *s;
}

template <class F>
bool Resolve(win::HMODULE Handle, const char* Name, F& Out) {
  Out = reinterpret_cast<F>(win::GetProcAddress(Handle, Name));
  return Out != nullptr;
}

}  // namespace

std::string DefaultHelperModulePath() {
  std::string dir = win::ModuleDirectory(reinterpret_cast<const void*>(&DefaultHelperModulePath));
  return (dir.empty() ? std::string("./") : dir) + "PoiseHelper" + win::kModuleSuffix;
}

bool LoadHelperModule(const std::string& Path) {
  UnloadHelperModule();
  TLoaderState& s = State();
  s.Attempted = true;
  win::HMODULE handle = win::LoadLibrary(Path);
  if (!handle) return false;
  THelperModule m{};
  bool all = Resolve(handle, kHelperExportNames[0], m.AcquireFont) &&
             Resolve(handle, kHelperExportNames[1], m.CleanUp) &&
             Resolve(handle, kHelperExportNames[2], m.GetStats) &&
             Resolve(handle, kHelperExportNames[3], m.AcquireSharedThreadBank) &&
             Resolve(handle, kHelperExportNames[4], m.AcquireSharedAnimTimer);
  if (!all) {
    win::FreeLibrary(handle);
    return false;
  }
  s.Handle = handle;
  s.Module = m;
  return true;
}

void UnloadHelperModule() {
  TLoaderState& s = State();
  if (!s.Handle) return;
  // A hook may add hooks; walk by index.
  for (size_t i = s.UnloadHooks.size(); i-- > 0;) {
    std::function<void()> hook = s.UnloadHooks[i];
    hook();
  }
  win::FreeLibrary(s.Handle);
  s.Handle = nullptr;
  s.Module = {};
}

const THelperModule* HelperModule() {
  TLoaderState& s = State();
  if (!s.Attempted) LoadHelperModule(DefaultHelperModulePath());
  return s.Handle ? &s.Module : nullptr;
}

void AddHelperUnloadHook(std::function<void()> Hook) { State().UnloadHooks.push_back(std::move(Hook)); }
