// Logical palettes on Windows are the system's; our records have the system's layout.
#include "platform/win/Palettes.h"

#include "platform/win/windows/System.h"

namespace win {

// Both calls below hand our records to the system by pointer cast, with no copying, so a size
// mismatch has to stop the build.
static_assert(sizeof(PALETTEENTRY) == sizeof(::PALETTEENTRY) && sizeof(LOGPALETTE) == sizeof(::LOGPALETTE));

HPALETTE CreatePalette(const LOGPALETTE* Palette) {
  if (!Palette || Palette->palNumEntries == 0) return nullptr;
  return reinterpret_cast<HPALETTE>(::CreatePalette(reinterpret_cast<const ::LOGPALETTE*>(Palette)));
}

int GetPaletteEntries(HPALETTE Palette, int Start, int Count, PALETTEENTRY* Entries) {
  // A negative value would turn huge in the unsigned casts below: -1 becomes 4294967295.
  if (!Palette || Start < 0 || Count < 0) return 0;
  // With null Entries the system copies nothing and returns the palette's entry count.
  return static_cast<int>(::GetPaletteEntries(reinterpret_cast<::HPALETTE>(Palette), static_cast<UINT>(Start),
                                              static_cast<UINT>(Count), reinterpret_cast<::PALETTEENTRY*>(Entries)));
}

}  // namespace win
