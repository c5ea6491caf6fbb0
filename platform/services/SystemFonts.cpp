// The last family name fontconfig gives a file is its full name (the first is the
// typographic family shared by every weight), which is how the font table names faces.
#include "platform/services/SystemFonts.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

bool IsDirectory(const std::string& Path) {
  struct stat st{};
  return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Fontconfig supplies the scalable fonts, IsTableFontFile filters them, and alias entries are
// appended last. The result is empty if fontconfig cannot start.
std::vector<TSystemFontFile> SystemFontFiles() {
  std::vector<TSystemFontFile> out;
  if (!FcInit()) return out;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    if (!IsTableFontFile(reinterpret_cast<char*>(file))) continue;
    FcChar8* last = nullptr;
    // Runs until fontconfig has no value at index k, leaving the last name in place; a font
    // without a family leaves null and is skipped below.
    for (int k = 0;; ++k) {
      FcChar8* f = nullptr;
      if (FcPatternGetString(font, FC_FAMILY, k, &f) != FcResultMatch) break;
      last = f;
    }
    if (!last) continue;
    // These defaults stand when the font lacks the property, so it counts as regular and upright.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    // Bit 0 is bold or heavier, bit 1 any slant, italic or oblique: a bold italic gives 1 | 2 = 3,
    // a semibold upright 0.
    uint8_t style = static_cast<uint8_t>((weight >= FC_WEIGHT_BOLD ? 1 : 0) | (slant != FC_SLANT_ROMAN ? 2 : 0));
    out.push_back({reinterpret_cast<char*>(last), reinterpret_cast<char*>(file), style});
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);

  static const char* const kAliases[][2] = {
      {"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"}};
  // Taken before aliases are appended, so the scan covers only fontconfig's entries while the
  // vector grows. Each style of a target gets its own alias entry, even if a font of the alias
  // name is installed.
  size_t listed = out.size();
  for (const auto& [alias, target] : kAliases)
    for (size_t i = 0; i < listed; ++i)
      if (out[i].Face == target) out.push_back({alias, out[i].File, out[i].Style});
  return out;
}

std::vector<std::string> SystemFontDirectories() {
  std::vector<std::string> out;
  if (!FcInit()) return out;
  FcStrList* dirs = FcConfigGetFontDirs(nullptr);
  while (FcChar8* d = FcStrListNext(dirs)) {
    // Trailing slashes go before the duplicate check, so "/fonts/" and "/fonts" count as one; a
    // lone "/" stays.
    std::string dir = reinterpret_cast<char*>(d);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (IsDirectory(dir) && std::find(out.begin(), out.end(), dir) == out.end()) out.push_back(dir);
  }
  FcStrListDone(dirs);
  return out;
}
