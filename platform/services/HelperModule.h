// Loader of the helper module (font engine and animation clock). The module is optional:
// without it, or without one of its exports, the library runs without text and animation.
#pragma once

#include <functional>
#include <string>

#include "platform/services/HelperAbi.h"

struct THelperModule {
  TFontCacheAcquireFont AcquireFont;
  TFontCacheCleanUp CleanUp;
  TFontCacheGetStats GetStats;
  TAcquireSharedThreadBank AcquireSharedThreadBank;
  TAcquireSharedAnimTimer AcquireSharedAnimTimer;
};

// The module's entry points, or null when it is missing. The first call loads it from
// DefaultHelperModulePath() unless LoadHelperModule ran before.
const THelperModule* HelperModule();

// The file beside the code of this library: PoiseHelper.so (PoiseHelper.dll on Windows).
std::string DefaultHelperModulePath();

// Unloads any module loaded before, then loads the one at Path; true when it and all five
// exports were found. A failed load leaves the library without a module.
bool LoadHelperModule(const std::string& Path);

// Runs the unload hooks (newest first), then unloads the module.
void UnloadHelperModule();

// Hook run before the module goes, so that users drop what they hold of it (fonts,
// clock callbacks). Hooks stay registered across reloads.
void AddHelperUnloadHook(std::function<void()> Hook);
