// Opened with RTLD_LOCAL so that nothing but the export can leak into the host.
#include "tools/poise-host/PlugModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

TPlugModule::TPlugModule(const std::string& Path) {
  // A bare name is a file here, as the user means it, not a library looked up on the
  // system's search path.
  const std::string file = Path.find('/') == std::string::npos ? "./" + Path : Path;
  FHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (FHandle == nullptr) {
    const char* why = dlerror();
    throw EHostError("cannot load the module " + Path + (why != nullptr ? std::string(": ") + why : ""));
  }
  FCreate = reinterpret_cast<TCreatePlugInstance>(dlsym(FHandle, KELVO_ENTRY_POINT));
  if (FCreate == nullptr) {
    dlclose(FHandle);
    throw EHostError("the module " + Path + " does not export " KELVO_ENTRY_POINT);
  }
}

TPlugModule::~TPlugModule() { dlclose(FHandle); }

TKelvoPlugObject* TPlugModule::CreateInstance(TKelvoHost* Host, TKelvoHostTag Tag) const {
  TKelvoPlugObject* plug = FCreate(Host, Tag);
  if (plug == nullptr || plug->Slots == nullptr) throw EHostError("the module made no plug-in instance");
  return plug;
}

std::string TPlugModule::BesideProgram() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string dir;
  if (n > 0) {
    dir.assign(path, static_cast<size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
  }
  return dir + "KelvoPlug_x64.so";
}
