// The pixel formats of device-independent bitmaps as header blocks describe them: reading
// a block's format, addressing its rows and turning a row of any bit count into 32-bit
// pixels. Plain arithmetic over memory, the same wherever the bitmaps are drawn.
#pragma once

#include <cstdint>

#include "platform/win/DeviceContext.h"

namespace win {

// Everything needed to read pixels of one format.
struct TPixelFormat {
  int BitCount = 32;
  uint32_t Masks[3] = {0x7C00, 0x03E0, 0x001F};
  int Shifts[3] = {10, 5, 0};
  int Bits[3] = {5, 5, 5};
  RGBQUAD Colors[256] = {};
  int ColorCount = 0;
};

void SetMasks(TPixelFormat& f, uint32_t r, uint32_t g, uint32_t b);
// Reads the format of a header block; false when it is not one we can read.
bool ParseFormat(const BITMAPINFO* info, TPixelFormat& f);
// The rows of a header block's picture; false when its size is unusable or its pixels could
// not be addressed.
bool DIBRows(const BITMAPINFOHEADER& h, int& Height, int64_t& Stride);
// The target over Mem (the rows as stored) of a header block that DIBRows accepted.
TDeviceTarget DIBTarget(const BITMAPINFOHEADER& h, uint8_t* Mem, int Height, int64_t Stride);
// Pixels x..x+n of a row of format f as 0xAARRGGBB, opaque.
void ReadRow(const TPixelFormat& f, const uint8_t* row, int x, int n, uint32_t* out);
inline uint8_t* RowPtr(const TDeviceTarget& t, int y) { return t.Bits + int64_t{y} * t.Stride; }

}  // namespace win
