// Modules of the process: where a piece of code was loaded from, and loading a module by
// its path to look its exports up by name. Over POSIX's dynamic loader here; the system's
// module loader on Windows.
#pragma once

#include <string>

namespace win {

struct ModuleRecord;
using HMODULE = ModuleRecord*;

// The file name a module of this platform ends in.
#ifdef _WIN32
constexpr const char* kModuleSuffix = ".dll";
#else
constexpr const char* kModuleSuffix = ".so";
#endif

// The absolute folder, with its trailing separator, of the module (program or library)
// whose code holds Address; empty when the system cannot tell.
std::string ModuleDirectory(const void* Address);

// Null when the module cannot be loaded. Free what loaded with FreeLibrary.
HMODULE LoadLibrary(const std::string& Path);
void* GetProcAddress(HMODULE Module, const char* Name);
bool FreeLibrary(HMODULE Module);

}  // namespace win
