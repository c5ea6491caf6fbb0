// What the bundle's plug-in library and its editor library both need from the host's
// arguments: a feature's data, the path of the module in the bundle, and the text of the
// exception being handled at a slot's edge.
#pragma once

#include <lv2/core/lv2.h>

#include <string>

// The data of the feature named URI, or null when the host did not offer it. Features stay
// the host's.
const void* FeatureData(const LV2_Feature* const* Features, const char* URI);
// The module beside the bundle's libraries; raises EHostError when the host gave no path.
std::string BundleModulePath(const char* BundlePath);
// Inside a catch block: the text of the exception being handled.
const char* Reason() noexcept;
