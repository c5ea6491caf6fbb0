// libpng reports errors by a long jump. The jump must never pass a C++ frame (it would skip
// destructors), so every libpng call that can fail runs inside one of the small functions
// below marked "boundary": each sets its own jump target, holds only plain data, and
// answers success or failure; the C++ code around them owns all memory and raises.
#include "platform/vcl/PngImage.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t MaxPixelBytes = int64_t{1} << 30;
constexpr int MaxSide = 65535;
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
  png_set_user_limits(png, MaxSide, MaxSide);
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

void TPngImage::TFree::operator()(uint8_t* P) const { std::free(P); }

void TPngImage::LoadFromStream(TStream& Stream) { LoadFromStream(Stream, nullptr, nullptr); }

void TPngImage::LoadFromStream(TStream& Stream, TRowHook Hook, void* Context) {
  const int64_t remaining = Stream.Remaining();
  if (auto* memory = dynamic_cast<TCustomMemoryStream*>(&Stream); memory && remaining >= 0) {
    const int64_t here = Stream.Position();
    const size_t used = LoadFromMemory(memory->Memory() + here, static_cast<size_t>(remaining), Hook, Context);
    Stream.SetPosition(here + static_cast<int64_t>(used));
    return;
  }
  // Anything else is read whole first; a stream that cannot tell its size, in pieces.
  std::vector<uint8_t> data;
  if (remaining > MaxPixelBytes) Invalid("PNG file too large");
  if (remaining >= 0) {
    data.resize(static_cast<size_t>(remaining));
    data.resize(static_cast<size_t>(Stream.Read(data.data(), remaining)));
  } else {
    uint8_t chunk[65536];
    for (int64_t n; (n = Stream.Read(chunk, sizeof chunk)) > 0;) {
      if (static_cast<int64_t>(data.size()) + n > MaxPixelBytes) Invalid("PNG file too large");
      data.insert(data.end(), chunk, chunk + n);
    }
  }
  LoadFromMemory(data.data(), data.size(), Hook, Context);
}

size_t TPngImage::LoadFromMemory(const uint8_t* Data, size_t Size, TRowHook Hook, void* Context) {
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
  if (h.Width < 1 || h.Height < 1 || h.Width > MaxSide || h.Height > MaxSide) Invalid("PNG size out of range");
  const int64_t bytes = static_cast<int64_t>(h.RowBytes) * h.Height;
  if (h.RowBytes != static_cast<size_t>(h.Width) * h.Channels || bytes > MaxPixelBytes)
    Invalid("PNG size out of range");
  if ((h.FileRowBytes + 1) * h.Height > MaxInflation * static_cast<int64_t>(Size) + 65536)
    Invalid("PNG data ends early");
  std::unique_ptr<uint8_t[], TFree> pixels(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes))));
  if (!pixels) throw EOutOfMemory();
  std::vector<png_bytep> rows(h.Height);
  for (png_uint_32 y = 0; y < h.Height; ++y) rows[y] = pixels.get() + static_cast<size_t>(y) * h.RowBytes;
  const TRowTarget target{rows.data(), h.Height, static_cast<int>(h.Width), h.Channels, h.Interlace != PNG_INTERLACE_NONE,
                          Hook, Context};
  if (!ReadRows(g.Png, &target)) Invalid(io.Message);
  FWidth = static_cast<int>(h.Width);
  FHeight = static_cast<int>(h.Height);
  FColorType = h.ColorType;
  FBitDepth = h.BitDepth;
  FAlpha = h.Channels == 4;
  FRowBytes = static_cast<int64_t>(h.RowBytes);
  FPixels = std::move(pixels);
  FPixelsPerMeterX = h.XPerMeter;
  FPixelsPerMeterY = h.YPerMeter;
  Changed(this);
  return io.Position;
}

uint8_t* TPngImage::ReleasePixels() {
  uint8_t* p = FPixels.release();
  FWidth = FHeight = 0;
  FRowBytes = 0;
  return p;
}

void TPngImage::SaveToStream(TStream& Stream) {
  if (Empty()) return;
  TPngIO io{nullptr, 0, 0, nullptr, 0, 0, {}};
  TWriteGuard g;
  g.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, ErrorFn, WarningFn);
  if (!g.Png) throw EOutOfMemory();
  g.Info = png_create_info_struct(g.Png);
  if (!g.Info) throw EOutOfMemory();
  png_set_write_fn(g.Png, &io, WriteFn, FlushFn);
  std::vector<png_bytep> rows(static_cast<size_t>(FHeight));
  for (int y = 0; y < FHeight; ++y) rows[static_cast<size_t>(y)] = Scanline(y);
  TPngWriteDesc d{FWidth, FHeight, FAlpha ? 1 : 0, FCompressionLevel, FPixelsPerMeterX, FPixelsPerMeterY};
  const int ok = WriteImage(g.Png, g.Info, &d, rows.data());
  g.Out = io.Out;
  if (!ok) {
    if (std::strcmp(io.Message, "Out of memory") == 0) throw EOutOfMemory();
    throw EInvalidGraphic(io.Message);
  }
  Stream.WriteBuffer(io.Out, static_cast<int64_t>(io.OutSize));
}

void TPngImage::SetFormat(int AWidth, int AHeight, bool Alpha) {
  if (AWidth < 1 || AHeight < 1 || AWidth > MaxSide || AHeight > MaxSide) {
    FWidth = FHeight = 0;
    FPixels.reset();
    FRowBytes = 0;
    Changed(this);
    return;
  }
  const int64_t rowBytes = int64_t{AWidth} * (Alpha ? 4 : 3);
  if (rowBytes * AHeight > MaxPixelBytes) throw EOutOfMemory();
  std::unique_ptr<uint8_t[], TFree> pixels(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rowBytes * AHeight), 1)));
  if (!pixels) throw EOutOfMemory();
  FPixels = std::move(pixels);
  FWidth = AWidth;
  FHeight = AHeight;
  FAlpha = Alpha;
  FColorType = Alpha ? PNG_COLOR_RGBA : PNG_COLOR_RGB;
  FBitDepth = 8;
  FRowBytes = rowBytes;
  Changed(this);
}

void TPngImage::DoSetWidth(int Value) { SetFormat(Value, std::max(1, FHeight), FAlpha); }
void TPngImage::DoSetHeight(int Value) { SetFormat(std::max(1, FWidth), Value, FAlpha); }

uint8_t* TPngImage::Scanline(int Row) const {
  if (!FPixels || Row < 0 || Row >= FHeight) return nullptr;
  return FPixels.get() + Row * FRowBytes;
}

void TPngImage::RemoveTransparency() {
  if (!FAlpha || !FPixels) return;
  const int64_t rowBytes = int64_t{FWidth} * 3;
  // In place: every B, G, R triple moves down, never over bytes still to be read.
  for (int y = 0; y < FHeight; ++y) {
    const uint8_t* s = FPixels.get() + y * FRowBytes;
    uint8_t* t = FPixels.get() + y * rowBytes;
    for (int x = 0; x < FWidth; ++x) std::memmove(t + x * 3, s + x * 4, 3);
  }
  FAlpha = false;
  FRowBytes = rowBytes;
  if (FColorType & 4) FColorType &= ~4;
}

void TPngImage::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (!ACanvas || !ACanvas->Handle() || Empty()) return;
  // Rows of 3-byte pixels are padded to 4 bytes in a DIB; hand over a padded copy then.
  const int bitCount = FAlpha ? 32 : 24;
  win::BITMAPINFO info{};
  info.bmiHeader = win::BITMAPINFOHEADER{40, FWidth, -FHeight, 1, static_cast<uint16_t>(bitCount), win::BI_RGB, 0, 0,
                                         0, 0, 0};
  const int64_t stride = win::DIBStride(FWidth, bitCount);
  std::vector<uint8_t> padded;
  const uint8_t* bits = FPixels.get();
  if (stride != FRowBytes) {
    padded.assign(static_cast<size_t>(stride * FHeight), 0);
    for (int y = 0; y < FHeight; ++y)
      std::memcpy(padded.data() + y * stride, FPixels.get() + y * FRowBytes, static_cast<size_t>(FRowBytes));
    bits = padded.data();
  }
  win::StretchDIBits(ACanvas->Handle(), Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), 0, 0, FWidth, FHeight, bits,
                     &info, win::DIB_RGB_COLORS, ACanvas->CopyMode());
}

void TPngImage::Assign(TPersistent* Source) {
  auto* p = dynamic_cast<TPngImage*>(Source);
  if (!p) {
    TGraphic::Assign(Source);
    return;
  }
  if (p == this) return;
  if (p->Empty()) {
    SetFormat(0, 0, false);
    return;
  }
  SetFormat(p->FWidth, p->FHeight, p->FAlpha);
  std::memcpy(FPixels.get(), p->FPixels.get(), static_cast<size_t>(FRowBytes * FHeight));
  FColorType = p->FColorType;
  FBitDepth = p->FBitDepth;
  FPixelsPerMeterX = p->FPixelsPerMeterX;
  FPixelsPerMeterY = p->FPixelsPerMeterY;
  Changed(this);
}
