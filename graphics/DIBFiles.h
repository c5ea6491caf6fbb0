// The surfaces' exchange with the outside: the bitmap stream (BMP files, forms, the
// clipboard) with its run-length data, PNG and TGA files, the clipboard's global memory,
// bit-count conversion and the uniform palettes it reduces colours to. The TDIB members
// are declared in graphics/DIBmp.h; what is here is shared with tests and fuzzing.
#pragma once

#include <cstdint>

#include "graphics/DIBmp.h"
#include "platform/vcl/Streams.h"
#include "platform/win/GlobalMemory.h"

// Pictures larger than this many bytes of pixels, or wider or higher than MaxDIBSide, are
// refused by every reader.
constexpr int64_t MaxDIBBytes = int64_t{1} << 30;
constexpr int MaxDIBSide = 65535;

// Expands run-length data (BI_RLE8 for BitCount 8, BI_RLE4 for 4) into Pixels, Height rows
// of Stride bytes stored top-down; the data's first row is the bottom one. Runs, literals
// and moves that reach beyond a row or the picture are cut at its edge and decoding goes
// on; pixels the data skips are left as they are. Reads no byte past Data + Size.
void ExpandRunLength(const uint8_t* Data, int64_t Size, int BitCount, int Width, int Height, uint8_t* Pixels,
                     int64_t Stride);

// The palette colours are reduced to: 1 bit black and white; 4 bits 1-2-1 and 8 bits 3-3-2
// bits of red, green and blue, index = red, green, blue from the top bit down.
TColorTable UniformColorTable(int BitCount);

// A stream over a locked block of global memory, presenting the block's bytes without
// owning them; unlocks on destruction and frees nothing.
class TGlobalMemoryStream : public TMemoryStream {
 public:
  explicit TGlobalMemoryStream(win::HGLOBAL Handle);
  ~TGlobalMemoryStream() override;
  TGlobalMemoryStream(const TGlobalMemoryStream&) = delete;
  TGlobalMemoryStream& operator=(const TGlobalMemoryStream&) = delete;
  win::HGLOBAL Handle() const { return FHandle; }

 private:
  win::HGLOBAL FHandle;
  bool FLocked = false;
};

// Registers TDIBmp with the picture class ("dib", "bmp" and CF_DIB); done at start-up,
// undone at shutdown. Both may be called again.
void RegisterDIBFormats();
void UnregisterDIBFormats();
