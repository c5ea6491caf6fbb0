// libpng reports errors by a long jump. The jump must never pass a C++ frame (it would skip
// destructors), so every libpng call that can fail runs inside one of the small functions
// below marked "boundary": each sets its own jump target, holds only plain data, and
// answers success or failure; the C++ code around them owns all memory and raises.
#include "platform/vcl/PngCodec.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Deflate cannot expand data by more than about 1032 times; a file whose pixels would need
// more than this many bytes per byte of file cannot hold them.
constexpr int64_t MaxInflation = 1100;

struct TPngIO {
  const uint8_t* Data;
  size_t Size;
  size_t Position;
  uint8_t* Out;  // writing: a malloc'ed buffer
  size_t OutSize;
  size_t OutCapacity;
  char Message[160];
};

void ErrorFn(png_structp png, png_const_charp message) {
  auto* io = static_cast<TPngIO*>(png_get_error_ptr(png));
  std::snprintf(io->Message, sizeof io->Message, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

void ReadFn(png_structp png, png_bytep out, size_t count) {
  auto* io = static_cast<TPngIO*>(png_get_io_ptr(png));
  if (count > io->Size - io->Position) png_error(png, "PNG data ends early");
  std::memcpy(out, io->Data + io->Position, count);
  io->Position += count;
}

void WriteFn(png_structp png, png_bytep data, size_t count) {
  auto* io = static_cast<TPngIO*>(png_get_io_ptr(png));
  if (count > io->OutCapacity - io->OutSize) {
    size_t capacity = std::max(io->OutCapacity * 2, io->OutSize + count + 4096);
    void* p = std::realloc(io->Out, capacity);
    if (!p) png_error(png, "Out of memory");
    io->Out = static_cast<uint8_t*>(p);
    io->OutCapacity = capacity;
  }
  std::memcpy(io->Out + io->OutSize, data, count);
  io->OutSize += count;
}

void FlushFn(png_structp) {}

struct TPngHeader {
  png_uint_32 Width, Height;
  int BitDepth, ColorType, Interlace;
  int Channels;  // after the transforms: 3 or 4
  size_t RowBytes;
  int64_t FileRowBytes;
  png_uint_32 XPerMeter, YPerMeter;
};

// Boundary: reads the header and sets the transforms to 8-bit B, G, R (+ A for 8-bit RGBA).
int ReadHeader(png_structp png, png_infop info, TPngHeader* h) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_set_user_limits(png, PngMaxSide, PngMaxSide);
  png_read_info(png, info);
  int filterMethod = 0, compression = 0;
  png_get_IHDR(png, info, &h->Width, &h->Height, &h->BitDepth, &h->ColorType, &h->Interlace, &compression,
               &filterMethod);
  const int fileChannels = png_get_channels(png, info);
  h->FileRowBytes = (static_cast<int64_t>(h->Width) * fileChannels * h->BitDepth + 7) / 8;
  if (h->ColorType == PNG_COLOR_TYPE_RGB_ALPHA && h->BitDepth == 8) {
    h->Channels = 4;
  } else {
    // Every other kind becomes 8-bit colour without transparency.
    h->Channels = 3;
    if (h->BitDepth == 16) png_set_strip_16(png);
    if (h->ColorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (h->ColorType == PNG_COLOR_TYPE_GRAY && h->BitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (h->ColorType == PNG_COLOR_TYPE_GRAY || h->ColorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Also drops the alpha that a transparency chunk would add to expanded palettes.
    png_set_strip_alpha(png);
  }
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  h->RowBytes = png_get_rowbytes(png, info);
  int unit = 0;
  h->XPerMeter = h->YPerMeter = 0;
  if (png_get_pHYs(png, info, &h->XPerMeter, &h->YPerMeter, &unit) && unit != PNG_RESOLUTION_METER)
    h->XPerMeter = h->YPerMeter = 0;
  return 1;
}

struct TRowTarget {
  png_bytepp Rows;
  png_uint_32 Height;
  int Width, Channels, Interlaced;
  TPngImage::TRowHook Hook;
  void* Context;
};

// Boundary: decodes every row, handing each to the hook while it is still in the cache.
// The hook does not raise and does not call libpng.
int ReadRows(png_structp png, const TRowTarget* t) {
  if (setjmp(png_jmpbuf(png))) return 0;
  if (t->Interlaced || !t->Hook) {
    png_read_image(png, t->Rows);
    for (png_uint_32 y = 0; t->Hook && y < t->Height; ++y) t->Hook(t->Context, t->Rows[y], t->Width, t->Channels);
    return 1;
  }
  for (png_uint_32 y = 0; y < t->Height; ++y) {
    png_read_row(png, t->Rows[y], nullptr);
    t->Hook(t->Context, t->Rows[y], t->Width, t->Channels);
  }
  return 1;
}

struct TPngWriteDesc {
  int Width, Height;
  int Alpha;
  int Level;
  png_uint_32 XPerMeter, YPerMeter;
};

// Boundary: encodes the rows (B, G, R[, A]) into io's buffer.
int WriteImage(png_structp png, png_infop info, const TPngWriteDesc* d, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_set_IHDR(png, info, static_cast<png_uint_32>(d->Width), static_cast<png_uint_32>(d->Height), 8,
               d->Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (d->XPerMeter || d->YPerMeter) png_set_pHYs(png, info, d->XPerMeter, d->YPerMeter, PNG_RESOLUTION_METER);
  if (d->Level >= 0) png_set_compression_level(png, d->Level);
  png_write_info(png, info);
  png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  return 1;
}

struct TReadGuard {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TReadGuard() {
    if (Png) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
  }
};

struct TWriteGuard {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  uint8_t* Out = nullptr;
  ~TWriteGuard() {
    if (Png) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
    std::free(Out);
  }
};

[[noreturn]] void Invalid(const char* Message) { throw EInvalidGraphic(Message); }

}  // namespace

size_t DecodePng(const uint8_t* Data, size_t Size, TPngImage::TRowHook Hook, void* Context, TPngFrame& Frame) {
  if (Size < 8 || png_sig_cmp(Data, 0, 8) != 0) Invalid("Not a PNG file");
  TPngIO io{Data, Size, 0, nullptr, 0, 0, {}};
  TReadGuard g;
  g.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, ErrorFn, WarningFn);
  if (!g.Png) throw EOutOfMemory();
  g.Info = png_create_info_struct(g.Png);
  if (!g.Info) throw EOutOfMemory();
  png_set_read_fn(g.Png, &io, ReadFn);
  TPngHeader h{};
  if (!ReadHeader(g.Png, g.Info, &h)) Invalid(io.Message);
  if (h.Width < 1 || h.Height < 1 || h.Width > PngMaxSide || h.Height > PngMaxSide) Invalid("PNG size out of range");
  const int64_t bytes = static_cast<int64_t>(h.RowBytes) * h.Height;
  if (h.RowBytes != static_cast<size_t>(h.Width) * h.Channels || bytes > PngMaxPixelBytes)
    Invalid("PNG size out of range");
  if ((h.FileRowBytes + 1) * h.Height > MaxInflation * static_cast<int64_t>(Size) + 65536)
    Invalid("PNG data ends early");
  std::unique_ptr<uint8_t, decltype(&std::free)> pixels(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes))), &std::free);
  if (!pixels) throw EOutOfMemory();
  std::vector<png_bytep> rows(h.Height);
  for (png_uint_32 y = 0; y < h.Height; ++y) rows[y] = pixels.get() + static_cast<size_t>(y) * h.RowBytes;
  const TRowTarget target{rows.data(), h.Height, static_cast<int>(h.Width), h.Channels, h.Interlace != PNG_INTERLACE_NONE,
                          Hook, Context};
  if (!ReadRows(g.Png, &target)) Invalid(io.Message);
  Frame.Width = static_cast<int>(h.Width);
  Frame.Height = static_cast<int>(h.Height);
  Frame.ColorType = h.ColorType;
  Frame.BitDepth = h.BitDepth;
  Frame.Channels = h.Channels;
  Frame.RowBytes = static_cast<int64_t>(h.RowBytes);
  Frame.XPerMeter = h.XPerMeter;
  Frame.YPerMeter = h.YPerMeter;
  Frame.Pixels = pixels.release();
  return io.Position;
}

uint8_t* EncodePng(const TPngFrame& Frame, int Level, size_t& Length) {
  TPngIO io{nullptr, 0, 0, nullptr, 0, 0, {}};
  TWriteGuard g;
  g.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, ErrorFn, WarningFn);
  if (!g.Png) throw EOutOfMemory();
  g.Info = png_create_info_struct(g.Png);
  if (!g.Info) throw EOutOfMemory();
  png_set_write_fn(g.Png, &io, WriteFn, FlushFn);
  std::vector<png_bytep> rows(static_cast<size_t>(Frame.Height));
  for (int y = 0; y < Frame.Height; ++y) rows[static_cast<size_t>(y)] = Frame.Pixels + y * Frame.RowBytes;
  TPngWriteDesc d{Frame.Width, Frame.Height, Frame.Channels == 4 ? 1 : 0, Level, Frame.XPerMeter, Frame.YPerMeter};
  const int ok = WriteImage(g.Png, g.Info, &d, rows.data());
  g.Out = io.Out;
  if (!ok) {
    if (std::strcmp(io.Message, "Out of memory") == 0) throw EOutOfMemory();
    throw EInvalidGraphic(io.Message);
  }
  g.Out = nullptr;
  Length = io.OutSize;
  return io.Out;
}
