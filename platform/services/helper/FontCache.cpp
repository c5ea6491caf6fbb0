// The module's exports. Everything is reached from the user-interface thread only, so the
// cache keeps no locks. The cache is not a static object: a font released by a static
// destructor at exit still finds it; it is freed when the module goes.
#include "platform/services/helper/FontCache.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/services/HelperAbi.h"
#include "platform/services/helper/AnimTimer.h"
#include "platform/services/helper/EngineFont.h"

#define POISE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct TCache {
  FT_Library Library = nullptr;
  std::map<std::string, FT_Face> Faces;  // by file; null when unreadable
  FT_Face DefaultFace = nullptr;
  bool DefaultLooked = false;
  std::map<std::string, std::unique_ptr<TEngineFontImpl>> Fonts;  // by file and descriptor bytes
};

TCache* gCache = nullptr;
TAnimTimerImpl* gAnimTimer = nullptr;

TCache& Cache() {
  if (!gCache) {
    gCache = new TCache;
    FT_Init_FreeType(&gCache->Library);
  }
  return *gCache;
}

FT_Face OpenFace(const std::string& Path) {
  TCache& c = Cache();
  auto it = c.Faces.find(Path);
  if (it != c.Faces.end()) return it->second;
  FT_Face face = nullptr;
  if (!c.Library || FT_New_Face(c.Library, Path.c_str(), 0, &face) != 0 || !FT_IS_SCALABLE(face)) {
    if (face) FT_Done_Face(face);
    face = nullptr;
  }
  c.Faces[Path] = face;
  return face;
}

// The face drawn when the requested file is missing: what fontconfig picks for sans-serif.
FT_Face DefaultFace() {
  TCache& c = Cache();
  if (c.DefaultLooked) return c.DefaultFace;
  c.DefaultLooked = true;
  std::string file;
  if (FcInit()) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:style=Regular"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcChar8* f = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch) file = reinterpret_cast<char*>(f);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  for (const std::string& candidate : {file, std::string("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")}) {
    if (candidate.empty()) continue;
    if ((c.DefaultFace = OpenFace(candidate))) break;
  }
  return c.DefaultFace;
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
    for (auto& [path, face] : gCache->Faces)
      if (face) FT_Done_Face(face);
    if (gCache->Library) FT_Done_FreeType(gCache->Library);
    delete gCache;
    gCache = nullptr;
  }
  delete gAnimTimer;
  gAnimTimer = nullptr;
}

}  // namespace

void ReleaseCachedFont(TEngineFontImpl* Font) {
  if (Font) Font->ReleaseRef();
}

POISE_EXPORT TEngineFont* FontCache_AcquireFont(const char* Path, const FontDescriptor* Descriptor) {
  FontDescriptor d{};
  if (Descriptor) std::memcpy(&d, Descriptor, sizeof d);
  std::string path = Path ? Path : "";
  std::string key = path;
  key.push_back('\0');
  key.append(reinterpret_cast<const char*>(&d), sizeof d);
  TCache& c = Cache();
  std::unique_ptr<TEngineFontImpl>& slot = c.Fonts[key];
  if (!slot) {
    FT_Face face = path.empty() ? nullptr : OpenFace(path);
    slot = std::make_unique<TEngineFontImpl>(face ? face : DefaultFace(), d);
  }
  slot->AddRef();
  return slot->Abi();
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

POISE_EXPORT TAnimTimer* AcquireSharedAnimTimer() { return SharedAnimTimer().Abi(); }
