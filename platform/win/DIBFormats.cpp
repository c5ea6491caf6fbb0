// DIB formats: masks turned into shifts and widths once, channels of fewer than eight bits
// widened by repeating their bits, colour tables read as opaque colours.
#include "platform/win/DIBFormats.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace win {

namespace {

// Reads pixels out of bitmaps described by a header block. ParseFormat turns the header into
// masks, shifts, widths and colours; DIBRows and DIBTarget work out where the rows lie, and
// ReadRow converts a run of them. ReadDIBRow chains these steps behind a check of all its
// arguments, whereas ReadRow trusts its caller for the bounds.
int CountBits(uint32_t m) {
  int n = 0;
  while (m) {
    n += static_cast<int>(m & 1);
    m >>= 1;
  }
  return n;
}

int LowBit(uint32_t m) {
  if (!m) return 0;
  int n = 0;
  while (!(m & 1)) {
    m >>= 1;
    ++n;
  }
  return n;
}

// Scales a channel to 8 bits so that full stays full: the 5-bit value 31 becomes 255 and 16
// becomes 132. Shorter values repeat until the byte is filled, so 3 bits 101 give 10110110; wider
// ones keep their top 8 bits.
uint8_t Expand(uint32_t v, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
  uint32_t r = v << (8 - bits);
  for (int have = bits; have < 8; have *= 2) r |= r >> have;
  return static_cast<uint8_t>(r);
}

bool ValidBitCount(int bc) { return bc == 1 || bc == 4 || bc == 8 || bc == 16 || bc == 24 || bc == 32; }

uint32_t IndexColor(const TPixelFormat& f, unsigned i) {
  // A pixel may name an entry beyond the table; it takes the first colour.
  if (static_cast<int>(i) >= f.ColorCount) i = 0;
  const RGBQUAD& q = f.Colors[i];
  return 0xFF000000u | (uint32_t{q.rgbRed} << 16) | (uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
}

}  // namespace

void SetMasks(TPixelFormat& f, uint32_t r, uint32_t g, uint32_t b) {
  uint32_t m[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    f.Masks[i] = m[i];
    f.Shifts[i] = LowBit(m[i]);
    // Mask 0x07E0 gives shift 5 and width 6. An empty mask gives width 0, which Expand reads as a
    // channel of 0.
    f.Bits[i] = CountBits(m[i] >> f.Shifts[i]);
  }
}

bool ParseFormat(const BITMAPINFO* info, TPixelFormat& f) {
  if (!info || info->bmiHeader.biSize < 40) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (!ValidBitCount(h.biBitCount)) return false;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
  // Resetting brings back the 5-5-5 masks that a 16-bit picture without masks of its own relies
  // on.
  f = TPixelFormat{};
  f.BitCount = h.biBitCount;
  const uint8_t* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    uint32_t m[3];
    std::memcpy(m, after, 12);
    SetMasks(f, m[0], m[1], m[2]);
    after += 12;
  } else if (f.BitCount == 32) {
    SetMasks(f, 0xFF0000, 0xFF00, 0xFF);
  }
  if (f.BitCount <= 8) {
    int n = 1 << f.BitCount;
    if (h.biClrUsed > 0 && static_cast<int>(h.biClrUsed) < n) n = static_cast<int>(h.biClrUsed);
    f.ColorCount = n;
    std::memcpy(f.Colors, after, static_cast<size_t>(n) * 4);
  }
  return true;
}

bool DIBRows(const BITMAPINFOHEADER& h, int& Height, int64_t& Stride) {
  // INT32_MIN is refused because it has no positive counterpart to become the height.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  Height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  Stride = DIBStride(h.biWidth, h.biBitCount);
  // Keeps Stride times Height within the range of a pointer difference, so callers may multiply
  // them.
  return Stride > 0 && Height <= PTRDIFF_MAX / Stride;
}

TDeviceTarget DIBTarget(const BITMAPINFOHEADER& h, uint8_t* Mem, int Height, int64_t Stride) {
  // A positive height means the bottom row is stored first. With 3 rows of 8 bytes the top row is
  // at Mem + 16, and a stride of -8 walks down the picture.
  if (h.biHeight > 0) return TDeviceTarget{Mem + (Height - 1) * Stride, h.biWidth, Height, -Stride, h.biBitCount};
  return TDeviceTarget{Mem, h.biWidth, Height, Stride, h.biBitCount};
}

void ReadRow(const TPixelFormat& f, const uint8_t* row, int x, int n, uint32_t* out) {
  switch (f.BitCount) {
    case 32:
      // These masks already match the output, so the row is copied whole. The fourth byte comes
      // along as stored here, where the other formats set it to 255.
      if (f.Masks[0] == 0xFF0000 && f.Masks[1] == 0xFF00 && f.Masks[2] == 0xFF) {
        std::memcpy(out, row + int64_t{x} * 4, static_cast<size_t>(n) * 4);
        return;
      }
      for (int i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, row + int64_t{x + i} * 4, 4);
        out[i] = 0xFF000000u | (uint32_t{Expand((v & f.Masks[0]) >> f.Shifts[0], f.Bits[0])} << 16) |
                 (uint32_t{Expand((v & f.Masks[1]) >> f.Shifts[1], f.Bits[1])} << 8) |
                 Expand((v & f.Masks[2]) >> f.Shifts[2], f.Bits[2]);
      }
      return;
    case 24:
      for (int i = 0; i < n; ++i) {
        const uint8_t* p = row + int64_t{x + i} * 3;
        out[i] = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      }
      return;
    case 16:
      for (int i = 0; i < n; ++i) {
        const uint8_t* p = row + int64_t{x + i} * 2;
        uint32_t v = p[0] | (uint32_t{p[1]} << 8);
        out[i] = 0xFF000000u | (uint32_t{Expand((v & f.Masks[0]) >> f.Shifts[0], f.Bits[0])} << 16) |
                 (uint32_t{Expand((v & f.Masks[1]) >> f.Shifts[1], f.Bits[1])} << 8) |
                 Expand((v & f.Masks[2]) >> f.Shifts[2], f.Bits[2]);
      }
      return;
    case 8:
      for (int i = 0; i < n; ++i) out[i] = IndexColor(f, row[x + i]);
      return;
    case 4:
      for (int i = 0; i < n; ++i) {
        int c = x + i;
        unsigned b = row[c >> 1];
        // The left pixel of a pair is in the high four bits.
        out[i] = IndexColor(f, (c & 1) ? (b & 15) : (b >> 4));
      }
      return;
    case 1:
      for (int i = 0; i < n; ++i) {
        int c = x + i;
        // The leftmost pixel is in the highest bit: column 10 is bit 5 of byte 1.
        out[i] = IndexColor(f, (row[c >> 3] >> (7 - (c & 7))) & 1);
      }
      return;
    default:
      std::memset(out, 0, static_cast<size_t>(n) * 4);
  }
}

int64_t DIBStride(int64_t Width, int BitCount) {
  if (Width < 0 || BitCount <= 0) return -1;
  if (Width > (INT64_MAX - 31) / BitCount) return -1;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits need 15 bytes and take 16.
  return (Width * BitCount + 31) / 32 * 4;
}

void ReadDIBRow(const BITMAPINFO* Info, const void* Bits, int Row, int X, int Count, uint32_t* Out) {
  TPixelFormat f;
  int height;
  int64_t stride;
  // The order matters: ParseFormat refuses a null Info before the header is used. Subtracting X
  // from the width avoids overflow in X + Count.
  if (!ParseFormat(Info, f) || !Bits || !DIBRows(Info->bmiHeader, height, stride) || Row < 0 || Row >= height ||
      X < 0 || Count < 0 || Count > Info->bmiHeader.biWidth - X) {
    std::memset(Out, 0, static_cast<size_t>(std::max(0, Count)) * 4);
    return;
  }
  TDeviceTarget t = DIBTarget(Info->bmiHeader, static_cast<uint8_t*>(const_cast<void*>(Bits)), height, stride);
  ReadRow(f, RowPtr(t, Row), X, Count, Out);
}

}  // namespace win
