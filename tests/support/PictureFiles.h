// Picture files made byte by byte for tests and for the fuzzers' seeds: bitmap files with
// every header kind the reader takes, TGA files, and PNG files of any colour type and depth
// written straight through libpng (in the Linux build, which has it).
#pragma once

#ifndef _WIN32
#include <png.h>
#endif

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vcl/Streams.h"

namespace pictures {

using TBytes = std::vector<uint8_t>;

// What a surface writes: a bitmap file, or with FileHeader false the stream data.
template <class TSurface>
TBytes Saved(TSurface& D, bool FileHeader = true) {
  TMemoryStream s;
  if (FileHeader)
    D.SaveToStream(s);
  else
    D.WriteData(s);
  return TBytes(s.Memory(), s.Memory() + s.Size());
}

inline void Add16(TBytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Add32(TBytes& b, uint32_t v) {
  Add16(b, v);
  Add16(b, v >> 16);
}

struct TBmpSpec {
  int HeaderSize = 40;  // 12, 40, 52, 56, 64, 108 or 124
  int Width = 1;
  int Height = 1;  // as stored: negative is top-down
  int BitCount = 24;
  uint32_t Compression = 0;
  uint32_t ColorsUsed = 0;
  std::vector<uint32_t> Masks;    // red, green, blue[, alpha]
  std::vector<uint32_t> Colors;   // 0x00RRGGBB
  TBytes Pixels;                  // as stored
  int64_t ImageSizeField = -1;    // -1: the size of Pixels
  bool FileHeader = true;
  int64_t PixelOffset = -1;       // -1: right after the colours
};

inline TBytes Bmp(const TBmpSpec& s) {
  TBytes info;
  Add32(info, static_cast<uint32_t>(s.HeaderSize));
  if (s.HeaderSize == 12) {
    Add16(info, static_cast<uint32_t>(s.Width));
    Add16(info, static_cast<uint32_t>(s.Height));
    Add16(info, 1);
    Add16(info, static_cast<uint32_t>(s.BitCount));
  } else {
    Add32(info, static_cast<uint32_t>(s.Width));
    Add32(info, static_cast<uint32_t>(s.Height));
    Add16(info, 1);
    Add16(info, static_cast<uint32_t>(s.BitCount));
    Add32(info, s.Compression);
    Add32(info, static_cast<uint32_t>(s.ImageSizeField >= 0 ? s.ImageSizeField : static_cast<int64_t>(s.Pixels.size())));
    Add32(info, 0);
    Add32(info, 0);
    Add32(info, s.ColorsUsed);
    Add32(info, 0);
    // Later headers carry the masks (and more, zero here) inside.
    const bool inside = s.HeaderSize >= 52 && s.HeaderSize != 64;
    for (size_t i = 0; inside && i < 4; ++i)
      if (info.size() + 4 <= static_cast<size_t>(s.HeaderSize)) Add32(info, i < s.Masks.size() ? s.Masks[i] : 0);
    info.resize(static_cast<size_t>(s.HeaderSize), 0);
    if (!inside)
      for (uint32_t m : s.Masks) Add32(info, m);
  }
  for (uint32_t c : s.Colors) {
    info.push_back(static_cast<uint8_t>(c));
    info.push_back(static_cast<uint8_t>(c >> 8));
    info.push_back(static_cast<uint8_t>(c >> 16));
    if (s.HeaderSize != 12) info.push_back(0);
  }
  TBytes out;
  if (s.FileHeader) {
    const int64_t offset = s.PixelOffset >= 0 ? s.PixelOffset : 14 + static_cast<int64_t>(info.size());
    out = {'B', 'M'};
    Add32(out, static_cast<uint32_t>(offset + s.Pixels.size()));
    Add32(out, 0);
    Add32(out, static_cast<uint32_t>(offset));
    out.insert(out.end(), info.begin(), info.end());
    out.resize(static_cast<size_t>(std::max<int64_t>(offset, static_cast<int64_t>(out.size()))), 0);
  } else {
    out = info;
  }
  out.insert(out.end(), s.Pixels.begin(), s.Pixels.end());
  return out;
}

// An uncompressed true-colour TGA (type 2), rows as stored (bottom row first).
inline TBytes Tga(int Width, int Height, int Bits, const TBytes& Pixels, int ImageType = 2, const std::string& Id = "") {
  TBytes b(18, 0);
  b[0] = static_cast<uint8_t>(Id.size());
  b[2] = static_cast<uint8_t>(ImageType);
  b[12] = static_cast<uint8_t>(Width), b[13] = static_cast<uint8_t>(Width >> 8);
  b[14] = static_cast<uint8_t>(Height), b[15] = static_cast<uint8_t>(Height >> 8);
  b[16] = static_cast<uint8_t>(Bits);
  b[17] = Bits == 32 ? 8 : 0;
  for (char c : Id) b.push_back(static_cast<uint8_t>(c));
  for (uint8_t p : Pixels) b.push_back(p);
  return b;
}

#ifndef _WIN32
struct TPngSpec {
  int Width = 1, Height = 1;
  int ColorType = PNG_COLOR_TYPE_RGB;
  int BitDepth = 8;
  TBytes Rows;  // packed as libpng takes them, top row first
  std::vector<png_color> Palette;
  TBytes Transparency;  // tRNS for palette files
  uint32_t PixelsPerMeter = 0;
  bool Interlaced = false;
};

namespace detail {
inline void AppendFn(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<TBytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
inline void FlushFn(png_structp) {}
// Only plain data lives in this frame, so libpng's jump skips no destructor.
inline bool WritePng(const TPngSpec* s, png_bytepp rows, TBytes* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendFn, FlushFn);
  png_set_IHDR(png, info, s->Width, s->Height, s->BitDepth, s->ColorType,
               s->Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s->Palette.empty()) png_set_PLTE(png, info, s->Palette.data(), static_cast<int>(s->Palette.size()));
  if (!s->Transparency.empty())
    png_set_tRNS(png, info, s->Transparency.data(), static_cast<int>(s->Transparency.size()), nullptr);
  if (s->PixelsPerMeter) png_set_pHYs(png, info, s->PixelsPerMeter, s->PixelsPerMeter, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace detail

inline TBytes Png(const TPngSpec& s) {
  TBytes out;
  TBytes rows = s.Rows;
  const size_t rowBytes = rows.size() / static_cast<size_t>(s.Height);
  std::vector<png_bytep> pointers(static_cast<size_t>(s.Height));
  for (int y = 0; y < s.Height; ++y) pointers[static_cast<size_t>(y)] = rows.data() + y * rowBytes;
  if (!detail::WritePng(&s, pointers.data(), &out)) out.clear();
  return out;
}
#endif

}  // namespace pictures
