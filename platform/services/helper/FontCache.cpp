// The module's exports. Everything is reached from the user-interface thread only, so the
// cache keeps no locks. The cache is not a static object: a font released by a static
// destructor at exit still finds it; it is freed when the module goes.
#include "platform/services/helper/FontCache.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "platform/services/HelperAbi.h"
#include "platform/services/helper/AnimTimer.h"
#include "platform/services/helper/EngineFont.h"
#include "platform/services/helper/GlyphSource.h"
#include "platform/services/helper/HelperEdge.h"

#ifdef _WIN32
#define POISE_EXPORT extern "C" __declspec(dllexport)
#else
#define POISE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

struct TCache {
  std::map<std::string, std::unique_ptr<TEngineFontImpl>> Fonts;  // by file and descriptor bytes
};

TCache* gCache = nullptr;
TAnimTimerImpl* gAnimTimer = nullptr;

TCache& Cache() {
  if (!gCache) gCache = new TCache;
  return *gCache;
}

TAnimTimerImpl& SharedAnimTimer() {
  if (!gAnimTimer) gAnimTimer = new TAnimTimerImpl;
  return *gAnimTimer;
}

// Runs when the module is unloaded (the loader has taken every font back by then) and
// last at process exit, after the static destructors that may still release fonts.
__attribute__((destructor)) void FreeModuleState() {
  if (gCache) {
    gCache->Fonts.clear();
    delete gCache;
    gCache = nullptr;
  }
  FreeGlyphSources();
  delete gAnimTimer;
  gAnimTimer = nullptr;
}

}  // namespace

void ReleaseCachedFont(TEngineFontImpl* Font) {
  if (Font) Font->ReleaseRef();
}

// What a font that could not be made answers: it draws and measures nothing. It lies outside
// the cache, so its references never count towards a clean-up, and it owns no memory, so
// it is built in static storage and never destroyed: fonts released from static
// destructors at exit still find it.
namespace {
TEngineFont* NoFont() {
  alignas(TEngineFontImpl) static unsigned char storage[sizeof(TEngineFontImpl)];
  static TEngineFontImpl* font = new (storage) TEngineFontImpl(nullptr, FontDescriptor{});
  return font->Abi();
}
}  // namespace

POISE_EXPORT TEngineFont* FontCache_AcquireFont(const char* Path, const FontDescriptor* Descriptor) {
  TEngineFont* font = CatchAtHelperEdge(static_cast<TEngineFont*>(nullptr), [&] {
    FontDescriptor d{};
    if (Descriptor) std::memcpy(&d, Descriptor, sizeof d);
    std::string path = Path ? Path : "";
    std::string key = path;
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(&d), sizeof d);
    TCache& c = Cache();
    std::unique_ptr<TEngineFontImpl>& slot = c.Fonts[key];
    if (!slot) slot = std::make_unique<TEngineFontImpl>(MakeGlyphSource(path, d), d);
    slot->AddRef();
    return slot->Abi();
  });
  return font ? font : NoFont();
}

POISE_EXPORT void FontCache_CleanUp() {
  TCache& c = Cache();
  std::erase_if(c.Fonts, [](const auto& e) { return e.second->Refs() <= 0; });
}

POISE_EXPORT void FontCache_GetStats(int64_t* Stats, int Count) {
  TCache& c = Cache();
  int64_t values[4] = {static_cast<int64_t>(c.Fonts.size()), 0, 0, 0};
  for (const auto& [key, font] : c.Fonts) {
    values[1] += font->CachedGlyphs();
    values[2] += font->Hits();
    values[3] += font->Misses();
  }
  for (int i = 0; Stats && i < Count && i < 4; ++i) Stats[i] = values[i];
}

// This engine runs no shared worker threads.
POISE_EXPORT void* AcquireSharedThreadBank() { return nullptr; }

POISE_EXPORT TAnimTimer* AcquireSharedAnimTimer() {
  return CatchAtHelperEdge(static_cast<TAnimTimer*>(nullptr), [] { return SharedAnimTimer().Abi(); });
}
