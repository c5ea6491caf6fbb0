// Device contexts on Windows are the system's. So far the palettes; the contexts follow.
#include "platform/win/DeviceContext.h"

#include <vector>

#include "platform/win/Palettes.h"
#include "platform/win/windows/System.h"

namespace win {

HPALETTE CreatePalette(const RGBQUAD* Entries, int Count) {
  if (!Entries || Count <= 0 || Count > 256) return nullptr;
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(Count));
  auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = static_cast<uint16_t>(Count);
  for (int i = 0; i < Count; ++i)
    palette->palPalEntry[i] = {Entries[i].rgbRed, Entries[i].rgbGreen, Entries[i].rgbBlue, 0};
  return CreatePalette(palette);
}

bool DeletePalette(HPALETTE Palette) { return Palette && ::DeleteObject(reinterpret_cast<::HPALETTE>(Palette)); }

int GetPaletteEntries(HPALETTE Palette, int Start, int Count, RGBQUAD* Entries) {
  if (!Palette || Start < 0) return 0;
  if (!Entries) return static_cast<int>(::GetPaletteEntries(reinterpret_cast<::HPALETTE>(Palette), 0, 0, nullptr));
  if (Count <= 0) return 0;
  std::vector<PALETTEENTRY> entries(static_cast<size_t>(Count));
  const int n = GetPaletteEntries(Palette, Start, Count, entries.data());
  for (int i = 0; i < n; ++i) Entries[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  return n;
}

}  // namespace win
