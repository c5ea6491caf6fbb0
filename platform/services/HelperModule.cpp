// The helper module is found beside the code that loads it, so a host that loads the
// plug-in from anywhere still finds it; nothing is reported when it is absent.
#include "platform/services/HelperModule.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace {

struct TLoaderState {
  void* Handle = nullptr;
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
bool Resolve(void* Handle, const char* Name, F& Out) {
  Out = reinterpret_cast<F>(dlsym(Handle, Name));
  return Out != nullptr;
}

}  // namespace

std::string DefaultHelperModulePath() {
  Dl_info info{};
  std::string dir = ".";
  if (dladdr(reinterpret_cast<void*>(&DefaultHelperModulePath), &info) && info.dli_fname) {
    std::string self = info.dli_fname;
    if (self.empty() || self[0] != '/') {
      // A program started by a relative name, or a module opened by one.
      char resolved[PATH_MAX];
      if (realpath(self.c_str(), resolved)) {
        self = resolved;
      } else {
        ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n > 0) self.assign(resolved, static_cast<size_t>(n));
      }
    }
    size_t slash = self.rfind('/');
    if (slash != std::string::npos) dir = self.substr(0, slash);
  }
  return dir + "/PoiseHelper.so";
}

bool LoadHelperModule(const std::string& Path) {
  UnloadHelperModule();
  TLoaderState& s = State();
  s.Attempted = true;
  void* handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  THelperModule m{};
  bool all = Resolve(handle, kHelperExportNames[0], m.AcquireFont) &&
             Resolve(handle, kHelperExportNames[1], m.CleanUp) &&
             Resolve(handle, kHelperExportNames[2], m.GetStats) &&
             Resolve(handle, kHelperExportNames[3], m.AcquireSharedThreadBank) &&
             Resolve(handle, kHelperExportNames[4], m.AcquireSharedAnimTimer);
  if (!all) {
    dlclose(handle);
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
  dlclose(s.Handle);
  s.Handle = nullptr;
  s.Module = {};
}

const THelperModule* HelperModule() {
  TLoaderState& s = State();
  if (!s.Attempted) LoadHelperModule(DefaultHelperModulePath());
  return s.Handle ? &s.Module : nullptr;
}

void AddHelperUnloadHook(std::function<void()> Hook) { State().UnloadHooks.push_back(std::move(Hook)); }
