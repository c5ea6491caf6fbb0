// The PNG file format under TPngImage: libpng here, the system's imaging component on
// Windows. Both decode into rows of 8-bit B, G, R (and A for files of 8-bit RGBA, the one
// kind that keeps its transparency) and encode such rows; both raise EInvalidGraphic with
// their reason, EOutOfMemory when memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vcl/PngImage.h"

constexpr int64_t PngMaxPixelBytes = int64_t{1} << 30;
constexpr int PngMaxSide = 65535;

struct TPngFrame {
  int Width = 0, Height = 0;
  int ColorType = PNG_COLOR_RGB, BitDepth = 8;  // as the file states them
  int Channels = 3;                             // of the rows: 3 or 4
  int64_t RowBytes = 0;
  uint32_t XPerMeter = 0, YPerMeter = 0;
  uint8_t* Pixels = nullptr;  // from malloc, RowBytes x Height; the caller frees it
};

// Decodes the file at Data (Size bytes, at least the signature's 8 checked by the caller),
// handing every final row to Hook. Answers how many bytes the file took.
size_t DecodePng(const uint8_t* Data, size_t Size, TPngImage::TRowHook Hook, void* Context, TPngFrame& Frame);

// Encodes Frame's rows (Channels 3 or 4) at zlib's Level (-1: the codec's default); answers
// the file in a buffer from malloc that the caller frees, its length in Length.
uint8_t* EncodePng(const TPngFrame& Frame, int Level, size_t& Length);
