// Logical palettes as the desktop describes them: entries of red, green, blue and flags,
// with a version word. The handles are those of the device-context unit.
#pragma once

#include <cstdint>

#include "platform/win/DeviceContext.h"

namespace win {

struct PALETTEENTRY {
  uint8_t peRed;
  uint8_t peGreen;
  uint8_t peBlue;
  uint8_t peFlags;
};

// palNumEntries entries follow the header (the array is declared with one).
struct LOGPALETTE {
  uint16_t palVersion;  // 0x300
  uint16_t palNumEntries;
  PALETTEENTRY palPalEntry[1];
};

// Null for a null record, a version other than 0x300 or a count outside 1..256. Owned by
// the caller (DeletePalette).
HPALETTE CreatePalette(const LOGPALETTE* Palette);
// Entries from Start, at most Count; answers how many were copied.
int GetPaletteEntries(HPALETTE Palette, int Start, int Count, PALETTEENTRY* Entries);

}  // namespace win
