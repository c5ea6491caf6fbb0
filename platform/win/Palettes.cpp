// The palette records keep colour-table entries (blue first); these calls translate.
#include "platform/win/Palettes.h"

#include <cstddef>
#include <vector>

namespace win {

// Converts between palette entries stored red first and the colour-table entries, blue first, that
// the palette handles hold. Both functions swap the channels through a temporary vector and pass
// it to the overload of the same name; flags are dropped on the way in and answered as zero.
HPALETTE CreatePalette(const LOGPALETTE* Palette) {
  if (!Palette || Palette->palVersion != 0x300 || Palette->palNumEntries < 1 || Palette->palNumEntries > 256)
    return nullptr;
  std::vector<RGBQUAD> entries(Palette->palNumEntries);
  const PALETTEENTRY* e = Palette->palPalEntry;
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = RGBQUAD{e[i].peBlue, e[i].peGreen, e[i].peRed, 0};
  return CreatePalette(entries.data(), static_cast<int>(entries.size()));
}

int GetPaletteEntries(HPALETTE Palette, int Start, int Count, PALETTEENTRY* Entries) {
  if (!Entries || Count <= 0 || Start < 0) return 0;
  // Sizes the buffer by the request but caps it at 256, the largest palette made above: a Count of
  // 1000 asks for 256 entries.
  std::vector<RGBQUAD> q(static_cast<std::size_t>(Count > 256 ? 256 : Count));
  const int n = GetPaletteEntries(Palette, Start, static_cast<int>(q.size()), q.data());
  for (int i = 0; i < n; ++i) Entries[i] = PALETTEENTRY{q[i].rgbRed, q[i].rgbGreen, q[i].rgbBlue, 0};
  return n;
}

}  // namespace win
