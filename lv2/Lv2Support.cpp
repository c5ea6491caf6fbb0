/*
 * Stateless helpers that search the host's feature list, join the module's path and turn the
 * current exception into text.
 */
#include "lv2/Lv2Support.h"

#include <cstring>
#include <exception>

#include "lv2/PoiseLv2.h"
#include "tools/poise-host/PlugModule.h"

const void* FeatureData(const LV2_Feature* const* Features, const char* URI) {
  // A null entry ends the list; a null list counts as empty.
  for (const LV2_Feature* const* f = Features; f != nullptr && *f != nullptr; ++f)
    if (std::strcmp((*f)->URI, URI) == 0) return (*f)->data;
  return nullptr;
}

std::string BundleModulePath(const char* BundlePath) {
  if (BundlePath == nullptr || *BundlePath == '\0') throw EHostError("the host gave no bundle path");
  std::string path = BundlePath;
  // "/a" and "/a/" both become "/a/" here.
  if (path.back() != '/') path += '/';
  return path + TPoiseLv2::ModuleFile;
}

const char* Reason() noexcept {
  try {
    // Rethrows the exception being handled to sort it by type; with none active, this would call
    // std::terminate.
    throw;
  } catch (const std::exception& e) {
    // The text belongs to the exception, so use it before the caller's catch block ends.
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}
