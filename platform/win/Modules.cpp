// Modules through POSIX's dynamic loader. A module opened by a relative name (or a program
// started by one) is resolved against the working folder, or the program's own link.
#include "platform/win/Modules.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace win {

std::string ModuleDirectory(const void* Address) {
  Dl_info info{};
  if (!dladdr(Address, &info) || !info.dli_fname || !*info.dli_fname) return {};
  std::string self = info.dli_fname;
  if (self[0] != '/') {
    char resolved[PATH_MAX];
    if (realpath(self.c_str(), resolved)) {
      self = resolved;
    } else {
      ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
      if (n <= 0) return {};
      self.assign(resolved, static_cast<size_t>(n));
    }
  }
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

HMODULE LoadLibrary(const std::string& Path) {
  return static_cast<HMODULE>(dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* GetProcAddress(HMODULE Module, const char* Name) { return Module ? dlsym(Module, Name) : nullptr; }

bool FreeLibrary(HMODULE Module) { return Module && dlclose(Module) == 0; }

}  // namespace win
