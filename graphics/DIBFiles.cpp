// Files, streams, the clipboard and bit-count conversion of surfaces. Every reader here
// takes bytes from anywhere: no size field is believed until it has been checked against
// the others, against the limits and against what the stream still holds, and nothing is
// allocated before that. A reader builds its picture aside and attaches it at the end.
#include "graphics/DIBFiles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/services/ImageRoutines.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Picture.h"
#include "platform/vcl/PngImage.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Palettes.h"
#include "platform/win/PlatformError.h"

using namespace win;

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic("DIB is invalid"); }

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24); }
void Put16(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v), Put16(p + 2, v >> 16); }

void ReadExactly(TStream& S, void* Buffer, int64_t Count) {
  if (Count > 0 && S.Read(Buffer, Count) != Count) Invalid();
}

// Moves Count bytes on; a stream that ends first is invalid data.
void Skip(TStream& S, int64_t Count) {
  if (Count <= 0) return;
  const int64_t remaining = S.Remaining();
  if (remaining >= 0) {
    if (remaining < Count) Invalid();
    S.Seek(Count, TSeekOrigin::soCurrent);
    return;
  }
  uint8_t chunk[4096];
  while (Count > 0) {
    const int64_t n = std::min<int64_t>(Count, sizeof chunk);
    ReadExactly(S, chunk, n);
    Count -= n;
  }
}

// A stream that says how much it holds must hold Count more bytes.
void RequireRemaining(TStream& S, int64_t Count) {
  const int64_t remaining = S.Remaining();
  if (remaining >= 0 && remaining < Count) Invalid();
}

// An image being built: freed unless handed over.
struct TNewImage {
  TDIBSharedImage* Image = nullptr;
  ~TNewImage() {
    if (Image) Image->Release();
  }
  TDIBSharedImage* Take() { return std::exchange(Image, nullptr); }
};

// A channel of packed pixels: the mask, where it starts and how many bits it spans.
struct TField {
  uint32_t Mask = 0;
  int Shift = 0, Bits = 0;
  explicit TField(uint32_t M) : Mask(M) {
    if (!M) return;
    Shift = std::countr_zero(M);
    Bits = 32 - std::countl_zero(M) - Shift;
  }
  uint8_t Get(uint32_t V) const {
    if (!Mask) return 0;
    const uint32_t x = (V & Mask) >> Shift;
    if (Bits >= 8) return static_cast<uint8_t>(x >> (Bits - 8));
    return static_cast<uint8_t>(x * 255 / ((1u << Bits) - 1));
  }
};

bool Canonical16(uint32_t R, uint32_t G, uint32_t B) {
  const TField r(R), g(G), b(B);
  if (r.Bits > 8 || g.Bits > 8 || b.Bits > 8 || r.Bits + g.Bits + b.Bits > 16) return false;
  const TChannelMasks c = TChannelMasks::FromBits(r.Bits, g.Bits, b.Bits);
  return static_cast<uint32_t>(c.RedMask) == R && static_cast<uint32_t>(c.GreenMask) == G &&
         static_cast<uint32_t>(c.BlueMask) == B;
}

// Pixels of a bit-field file whose masks our channel record cannot describe become 32-bit
// B, G, R, A (alpha from its mask, else opaque) or 16-bit 5-6-5.
void ConvertMasked(TDIBSharedImage& Image, uint32_t R, uint32_t G, uint32_t B, uint32_t A) {
  const TField r(R), g(G), b(B), a(A);
  const TChannelMasks out = TChannelMasks::FromBits(5, 6, 5);
  for (int y = 0; y < Image.Height(); ++y) {
    uint8_t* row = Image.Pixels() + y * Image.Stride();
    for (int x = 0; x < Image.Width(); ++x) {
      if (Image.BitCount() == 32) {
        uint8_t* p = row + x * 4;
        const uint32_t v = U32(p);
        p[0] = b.Get(v), p[1] = g.Get(v), p[2] = r.Get(v), p[3] = A ? a.Get(v) : 255;
      } else {
        uint8_t* p = row + x * 2;
        Put16(p, out.Pack(r.Get(U16(p)), g.Get(U16(p)), b.Get(U16(p))));
      }
    }
  }
}

// Bottom-up rows: a memory stream hands each row over directly; any other stream is read
// in large blocks, so a file costs a few reads rather than one per row.
void ReadRowsBottomUp(TStream& S, TDIBSharedImage& Image) {
  const int64_t stride = Image.Stride(), height = Image.Height();
  uint8_t* last = Image.Pixels() + (height - 1) * stride;
  if (dynamic_cast<TCustomMemoryStream*>(&S)) {
    for (int64_t y = 0; y < height; ++y) ReadExactly(S, last - y * stride, stride);
    return;
  }
  const int64_t rowsPerBlock = std::clamp<int64_t>((int64_t{1} << 17) / stride, 1, height);
  std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(rowsPerBlock * stride)]);
  for (int64_t done = 0; done < height;) {
    const int64_t n = std::min(rowsPerBlock, height - done);
    ReadExactly(S, block.get(), n * stride);
    for (int64_t k = 0; k < n; ++k) std::memcpy(last - (done + k) * stride, block.get() + k * stride, static_cast<size_t>(stride));
    done += n;
  }
}

constexpr int64_t NoOffset = -1;
// A file header without an offset: the pixels follow the colours.
constexpr int64_t FileHeaderOnly = -2;

// The bitmap data of ReadData: header, masks, colour table, pixels. PixelOffset is where a
// file header says the pixels start, counted from the info header (NoOffset: right after
// the colour table). Null for a stream at its end.
TDIBSharedImage* ReadDIBImage(TStream& S, bool MemoryOnly, int64_t PixelOffset) {
  uint8_t h[124] = {};
  const int64_t got = S.Read(h, 4);
  if (got == 0) return nullptr;
  if (got < 4) Invalid();
  const uint32_t headerSize = U32(h);
  int64_t width, height;
  int bitCount;
  uint32_t compression = BI_RGB, imageSize = 0, colorsUsed = 0;
  const bool core = headerSize == 12;
  if (core) {
    ReadExactly(S, h + 4, 8);
    width = U16(h + 4);
    height = U16(h + 6);
    bitCount = U16(h + 10);
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 || headerSize == 108 ||
             headerSize == 124) {
    ReadExactly(S, h + 4, headerSize - 4);
    width = static_cast<int32_t>(U32(h + 4));
    height = static_cast<int32_t>(U32(h + 8));
    bitCount = U16(h + 14);
    compression = U32(h + 16);
    imageSize = U32(h + 20);
    colorsUsed = U32(h + 32);
  } else {
    Invalid();
  }
  const bool bottomUp = height > 0;
  height = height < 0 ? -height : height;
  if (width < 1 || height < 1 || width > MaxDIBSide || height > MaxDIBSide) Invalid();
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) Invalid();
  const bool runLength = compression == BI_RLE8 || compression == BI_RLE4;
  if (!(compression == BI_RGB || (compression == BI_RLE8 && bitCount == 8) || (compression == BI_RLE4 && bitCount == 4) ||
        (compression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32))))
    Invalid();
  // Run-length data counts its rows from the bottom; a top-down header cannot hold it.
  if (runLength && !bottomUp) Invalid();
  int64_t consumed = headerSize;

  uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == BI_BITFIELDS) {
    if (headerSize >= 52 && headerSize != 64) {
      masks[0] = U32(h + 40), masks[1] = U32(h + 44), masks[2] = U32(h + 48);
      if (headerSize >= 56) masks[3] = U32(h + 52);
    } else {
      uint8_t m[12];
      ReadExactly(S, m, 12);
      masks[0] = U32(m), masks[1] = U32(m + 4), masks[2] = U32(m + 8);
      consumed += 12;
    }
  }
  TChannelMasks channel = TChannelMasks::FromBits(8, 8, 8);
  bool convert = false;
  if (bitCount == 16) {
    if (compression != BI_BITFIELDS) {
      channel = TChannelMasks::FromBits(5, 5, 5);
    } else if (Canonical16(masks[0], masks[1], masks[2])) {
      channel = TChannelMasks::FromMasks(masks[0], masks[1], masks[2]);
    } else {
      channel = TChannelMasks::FromBits(5, 6, 5);
      convert = true;
    }
  } else if (compression == BI_BITFIELDS) {
    convert = true;
  }

  // Colour entries: up to 256 are kept, any further ones stepped over.
  int64_t colors = colorsUsed;
  if (colors == 0 && bitCount <= 8) colors = int64_t{1} << bitCount;
  const int entryBytes = core ? 3 : 4;
  TColorTable table{};
  const int64_t kept = std::min<int64_t>(colors, 256);
  RequireRemaining(S, colors * entryBytes);
  if (kept > 0) {
    uint8_t raw[256 * 4];
    ReadExactly(S, raw, kept * entryBytes);
    for (int64_t i = 0; i < kept; ++i)
      table[static_cast<size_t>(i)] = RGBQUAD{raw[i * entryBytes], raw[i * entryBytes + 1], raw[i * entryBytes + 2], 0};
  }
  Skip(S, (colors - kept) * entryBytes);
  consumed += colors * entryBytes;

  // A stated pixel offset inside what was read contradicts the header; beyond it, the gap
  // (profiles, padding) is stepped over.
  if (PixelOffset >= 0) {
    if (PixelOffset < consumed) Invalid();
    Skip(S, PixelOffset - consumed);
  }

  const int64_t stride = DIBStride(width, bitCount);
  if (stride <= 0 || stride * height > MaxDIBBytes) Invalid();
  TNewImage image;
  if (runLength) {
    if (imageSize == 0 || imageSize > MaxDIBBytes) Invalid();
    RequireRemaining(S, imageSize);
    image.Image = new TDIBSharedImage(static_cast<int>(width), static_cast<int>(height), bitCount, channel, table, true,
                                      imageSize);
    ReadExactly(S, image.Image->Pixels(), imageSize);
    return image.Take();
  }
  RequireRemaining(S, stride * height);
  image.Image = new TDIBSharedImage(static_cast<int>(width), static_cast<int>(height), bitCount, channel, table, MemoryOnly);
  TDIBSharedImage& img = *image.Image;
  if (!bottomUp)
    ReadExactly(S, img.Pixels(), stride * height);
  else
    ReadRowsBottomUp(S, img);
  if (convert) {
    ConvertMasked(img, masks[0], masks[1], masks[2], bitCount == 32 ? masks[3] : 0);
    // Straight alpha from the file; surfaces hold it premultiplied.
    if (bitCount == 32 && masks[3]) ipp::Premultiply32(ipp::TImage{img.Pixels(), img.Stride(), img.Width(), img.Height()});
  }
  return image.Take();
}

// Index of the colour nearest to a channel value among N + 1 evenly spaced levels, as
// UniformColorTable spaces them.
struct TLevels {
  uint8_t Index[256];
  explicit TLevels(int Bits) {
    const int n = (1 << Bits) - 1;
    for (int v = 0; v < 256; ++v) {
      int best = 0, bestD = 256;
      for (int k = 0; k <= n; ++k) {
        const int d = std::abs(k * 255 / n - v);
        if (d < bestD) bestD = d, best = k;
      }
      Index[v] = static_cast<uint8_t>(best);
    }
  }
};

int UniformIndex(int BitCount, uint32_t Px) {
  const int r = (Px >> 16) & 255, g = (Px >> 8) & 255, b = Px & 255;
  if (BitCount == 1) {
    const int black = 3 * r * r + 4 * g * g + 2 * b * b;
    const int white = 3 * (255 - r) * (255 - r) + 4 * (255 - g) * (255 - g) + 2 * (255 - b) * (255 - b);
    return white < black ? 1 : 0;
  }
  static const TLevels l1(1), l2(2), l3(3);
  if (BitCount == 4) return (l1.Index[r] << 3) | (l2.Index[g] << 1) | l1.Index[b];
  return (l3.Index[r] << 5) | (l3.Index[g] << 2) | l2.Index[b];
}

int GetIndex(const uint8_t* Row, int X, int BitCount) {
  if (BitCount == 8) return Row[X];
  if (BitCount == 4) return (X & 1) ? Row[X >> 1] & 15 : Row[X >> 1] >> 4;
  return (Row[X >> 3] >> (7 - (X & 7))) & 1;
}

void PutIndex(uint8_t* Row, int X, int BitCount, int V) {
  if (BitCount == 8) {
    Row[X] = static_cast<uint8_t>(V);
  } else if (BitCount == 4) {
    uint8_t& b = Row[X >> 1];
    b = static_cast<uint8_t>((X & 1) ? (b & 0xF0) | (V & 15) : (b & 0x0F) | (V << 4));
  } else {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (X & 7));
    Row[X >> 3] = static_cast<uint8_t>(V & 1 ? Row[X >> 3] | bit : Row[X >> 3] & ~bit);
  }
}

TGraphic* NewDIBmp() { return new TDIBmp; }

// Start-up and shutdown of the unit's registrations.
struct TRegistration {
  TRegistration() { RegisterDIBFormats(); }
  ~TRegistration() { UnregisterDIBFormats(); }
} GRegistration;

}  // namespace

void RegisterDIBFormats() {
  UnregisterDIBFormats();
  TPicture::RegisterFileFormat("dib", "Device Independent Bitmap", NewDIBmp);
  // The stand-in platform has no bitmap class of its own: its pictures read BMP files here.
  TPicture::RegisterFileFormat("bmp", "Bitmaps", NewDIBmp);
  TPicture::RegisterClipboardFormat(CF_DIB, NewDIBmp);
}

void UnregisterDIBFormats() { TPicture::UnregisterGraphicClass(NewDIBmp); }

// --- Run-length data ---

void ExpandRunLength(const uint8_t* Data, int64_t Size, int BitCount, int Width, int Height, uint8_t* Pixels,
                     int64_t Stride) {
  if (!Data || !Pixels || Width < 1 || Height < 1 || (BitCount != 4 && BitCount != 8)) return;
  // x is kept at most Width: past the edge nothing is written, however far the data goes.
  int64_t i = 0;
  int x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](int V) {
    if (x < Width) PutIndex(Pixels + (Height - 1 - y) * Stride, x, BitCount, V), ++x;
  };
  while (i + 1 < Size && y < Height) {
    const int count = Data[i], value = Data[i + 1];
    i += 2;
    if (count > 0) {
      const int n = std::min(count, Width - x);
      for (int k = 0; k < n; ++k) put(BitCount == 8 ? value : (k & 1) ? value & 15 : value >> 4);
      continue;
    }
    if (value == 0) {  // end of row
      x = 0, ++y;
    } else if (value == 1) {  // end of picture
      return;
    } else if (value == 2) {  // move right and up
      if (i + 1 >= Size) return;
      x = std::min(Width, x + Data[i]);
      y += Data[i + 1];
      i += 2;
    } else {  // value literal pixels, padded to an even byte count
      const int64_t bytes = BitCount == 8 ? value : (value + 1) / 2;
      const int64_t available = std::min<int64_t>(bytes, Size - i);
      const int n = static_cast<int>(std::min<int64_t>(BitCount == 8 ? available : std::min<int64_t>(value, available * 2), Width - x));
      for (int k = 0; k < n; ++k) put(BitCount == 8 ? Data[i + k] : (k & 1) ? Data[i + k / 2] & 15 : Data[i + k / 2] >> 4);
      i += bytes + (bytes & 1);
    }
  }
}

TColorTable UniformColorTable(int BitCount) {
  TColorTable t{};
  if (BitCount == 1) {
    t[1] = RGBQUAD{255, 255, 255, 0};
    return t;
  }
  const int r = BitCount == 4 ? 1 : 3, g = BitCount == 4 ? 2 : 3, b = BitCount == 4 ? 1 : 2;
  const int rn = (1 << r) - 1, gn = (1 << g) - 1, bn = (1 << b) - 1;
  for (int i = 0; i < (1 << BitCount); ++i)
    t[static_cast<size_t>(i)] = RGBQUAD{static_cast<uint8_t>((i & bn) * 255 / bn),
                                        static_cast<uint8_t>(((i >> b) & gn) * 255 / gn),
                                        static_cast<uint8_t>(((i >> (g + b)) & rn) * 255 / rn), 0};
  return t;
}

// --- Global memory stream ---

TGlobalMemoryStream::TGlobalMemoryStream(HGLOBAL Handle) : FHandle(Handle) {
  void* p = GlobalLock(Handle);
  FLocked = p != nullptr;
  if (p) Borrow(p, static_cast<int64_t>(GlobalSize(Handle)));
}

TGlobalMemoryStream::~TGlobalMemoryStream() {
  Detach();
  if (FLocked) GlobalUnlock(FHandle);
}

// --- Bitmap stream ---

void TDIB::ReadData(TStream& Stream) { ReadBitmap(Stream, NoOffset); }

void TDIB::ReadBitmap(TStream& Stream, int64_t PixelOffset) {
  TDIBSharedImage* img = ReadDIBImage(Stream, FImage->MemoryOnly(), PixelOffset);
  if (!img) {
    // A file header promises a picture; plain data may be empty.
    if (PixelOffset != NoOffset) Invalid();
    return;
  }
  FExternal = false;
  Attach(img);
  SetPaletteModified(img->ColorCount() > 0);
  Changed(this);
}

void TDIB::WriteData(TStream& Stream) {
  if (GetEmpty()) return;
  GdiFlush();
  Stream.WriteBuffer(FImage->Header(), FImage->HeaderSize());
  Stream.WriteBuffer(FImage->Pixels(), FImage->ImageSize());
}

void TDIB::LoadFromStream(TStream& Stream) {
  uint8_t f[14];
  const int64_t got = Stream.Read(f, 14);
  if (got == 0) return;
  if (got < 14 || U16(f) != 0x4D42) Invalid();
  // Writers that leave the offset 0 mean "right after the colours".
  const uint32_t offset = U32(f + 10);
  if (offset != 0 && offset < 14) Invalid();
  ReadBitmap(Stream, offset == 0 ? FileHeaderOnly : int64_t{offset} - 14);
}

void TDIB::SaveToStream(TStream& Stream) {
  if (GetEmpty()) return;
  uint8_t f[14] = {'B', 'M'};
  const int64_t size = 14 + int64_t{FImage->HeaderSize()} + FImage->ImageSize();
  Put32(f + 2, static_cast<uint32_t>(std::min<int64_t>(size, UINT32_MAX)));
  Put32(f + 10, static_cast<uint32_t>(14 + FImage->HeaderSize()));
  Stream.WriteBuffer(f, 14);
  WriteData(Stream);
}

void TDIB::DefineProperties(TFiler* Filer) {
  TGraphic::DefineProperties(Filer);
  if (Filer) Filer->DefineBinaryProperty("DIB", [this](TStream& s) { LoadFromStream(s); }, nullptr, false);
}

// --- Files ---

namespace {

std::string UpperExtension(const std::string& FileName) {
  const size_t dot = FileName.find_last_of("./");
  if (dot == std::string::npos || FileName[dot] != '.') return "";
  std::string ext = FileName.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

void TDIB::LoadFromFile(const std::string& FileName) {
  const std::string ext = UpperExtension(FileName);
  if (ext == ".BMP" || ext == ".DIB" || ext == ".PNG" || ext == ".TGA") {
    TFileStream file(FileName, TFileMode::fmOpenRead);
    if (ext == ".PNG")
      LoadFromPngStream(file);
    else if (ext == ".TGA")
      LoadFromTgaStream(file);
    else
      LoadFromStream(file);
    return;
  }
  TPicture picture;
  picture.LoadFromFile(FileName);
  // Converted aside, so the one change event comes last.
  TDIB loaded;
  loaded.Assign(&picture);
  loaded.MakeMemoryOnly();
  Assign(&loaded);
}

void TDIB::SaveToFile(const std::string& FileName) {
  TFileStream file(FileName, TFileMode::fmCreate);
  if (UpperExtension(FileName) == ".PNG")
    SaveToPngStream(file);
  else
    SaveToStream(file);
  file.Commit();
}

// --- PNG ---

namespace {

// Premultiplies each 8-bit RGBA row as it is decoded, while it is still in the cache.
void PremultiplyRow(void*, uint8_t* Row, int Width, int Channels) {
  if (Channels == 4) ipp::Premultiply32(ipp::TImage{Row, int64_t{Width} * 4, Width, 1});
}

}  // namespace

void TDIB::LoadFromPngStream(TStream& Stream) {
  TPngImage png;
  try {
    png.LoadFromStream(Stream, FPremultiplyOnLoad ? PremultiplyRow : nullptr, nullptr);
  } catch (const EInvalidGraphic&) {
    Invalid();
  }
  const int w = png.Width(), h = png.Height();
  TNewImage image;
  if (png.ColorType() == PNG_COLOR_RGBA && png.BitDepth() == 8) {
    // Rows of B, G, R, A are a top-down 32-bit picture already: the image takes them over.
    image.Image = new TDIBSharedImage(w, h, 32, TChannelMasks::FromBits(8, 8, 8), TColorTable{}, true, 0,
                                      png.ReleasePixels());
  } else {
    // Any other kind, without its transparency, as 24-bit colour: the rows are already
    // what drawing the picture onto a blank 24-bit surface would leave.
    png.RemoveTransparency();
    image.Image = new TDIBSharedImage(w, h, 24, TChannelMasks::FromBits(8, 8, 8), TColorTable{}, true);
    TDIBSharedImage& img = *image.Image;
    const size_t padding = static_cast<size_t>(img.Stride() - int64_t{w} * 3);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = img.Pixels() + y * img.Stride();
      std::memcpy(row, png.Scanline(y), static_cast<size_t>(w) * 3);
      std::memset(row + int64_t{w} * 3, 0, padding);
    }
  }
  const double dpi = std::nearbyint(png.PixelsPerMeterX() / 39.37007874015748);
  FExternal = false;
  Attach(image.Take());
  FDPI = png.PixelsPerMeterX() ? static_cast<int>(std::max(96.0, dpi)) : 96;
  Changed(this);
}

void TDIB::SaveToPngStream(TStream& Stream, int Options) {
  if (GetEmpty()) return;
  TDIB source;  // shares the pixels; expands run-length data without touching ours
  source.Attach(FImage);
  if (source.Compressed()) source.MakeUnique(true);
  const int w = FWidth, h = FHeight;
  TPngImage png;
  png.SetFormat(w, h, false);
  if (FBitCount == 32) {
    ipp::Copy32To24(source.FImage->Pixels(), source.FStride, ipp::TImage{png.Scanline(0), png.RowBytes(), w, h});
  } else if (FBitCount == 24) {
    for (int y = 0; y < h; ++y)
      std::memcpy(png.Scanline(y), source.FImage->Pixels() + y * source.FStride, static_cast<size_t>(w) * 3);
  } else {
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      ReadDIBRow(source.Header(), source.FImage->Pixels(), y, 0, w, row.data());
      uint8_t* out = png.Scanline(y);
      for (int x = 0; x < w; ++x) std::memcpy(out + x * 3, &row[static_cast<size_t>(x)], 3);
    }
  }
  const auto ppm = static_cast<uint32_t>(std::nearbyint(std::max(FDPI, 96) * 39.37007874015748));
  png.SetPixelsPerMeter(ppm, ppm);
  if (Options & 1) png.SetCompressionLevel(0);
  png.SaveToStream(Stream);
}

// --- TGA ---

void TDIB::LoadFromTgaStream(TStream& Stream) {
  uint8_t h[18];
  ReadExactly(Stream, h, 18);
  const int idLength = h[0], mapType = h[1], imageType = h[2];
  const int mapLength = U16(h + 5), mapEntryBits = h[7];
  const int width = U16(h + 12), height = U16(h + 14), bits = h[16];
  // Only uncompressed true colour: anything else would leave a picture that was never read.
  if (imageType != 2 || width < 1 || height < 1) Invalid();
  const int bytes = bits == 15 || bits == 16 ? 2 : bits == 24 ? 3 : bits == 32 ? 4 : 0;
  if (!bytes) Invalid();
  Skip(Stream, idLength + (mapType == 1 ? int64_t{mapLength} * ((mapEntryBits + 7) / 8) : 0));
  const int64_t rowBytes = int64_t{width} * bytes;
  RequireRemaining(Stream, rowBytes * height);
  TNewImage image;
  image.Image = new TDIBSharedImage(width, height, bytes * 8,
                                    bytes == 2 ? TChannelMasks::FromBits(5, 5, 5) : TChannelMasks::FromBits(8, 8, 8),
                                    TColorTable{}, FImage->MemoryOnly());
  TDIBSharedImage& img = *image.Image;
  for (int i = 0; i < height; ++i) {
    uint8_t* row = img.Pixels() + int64_t{height - 1 - i} * img.Stride();
    ReadExactly(Stream, row, rowBytes);
    std::memset(row + rowBytes, 0, static_cast<size_t>(img.Stride() - rowBytes));
  }
  // The file's alpha is straight; surfaces hold it premultiplied.
  if (bytes == 4 && FPremultiplyOnLoad) ipp::Premultiply32(ipp::TImage{img.Pixels(), img.Stride(), width, height});
  FExternal = false;
  Attach(image.Take());
  Changed(this);
}

// --- Clipboard ---

void TDIB::LoadFromClipboardFormat(UINT Format, HGLOBAL Data, HPALETTE) {
  if (Format != CF_DIB) Invalid();
  // Only the block's own bytes are visible through the stream, whatever its header says.
  TGlobalMemoryStream stream(Data);
  ReadData(stream);
}

void TDIB::SaveToClipboardFormat(UINT& Format, HGLOBAL& Data, HPALETTE& Palette) {
  TMemoryStream bytes;
  WriteData(bytes);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(bytes.Size()));
  if (!mem) throw EOutOfMemory();
  void* p = GlobalLock(mem);
  if (!p) {
    GlobalFree(mem);
    throw EOutOfMemory();
  }
  if (bytes.Size() > 0) std::memcpy(p, bytes.Memory(), static_cast<size_t>(bytes.Size()));
  GlobalUnlock(mem);
  Format = CF_DIB;
  Data = mem;
  Palette = nullptr;
}

void TDIB::AssignTo(TPersistent* Dest) {
  if (auto* c = dynamic_cast<TClipboard*>(Dest)) {
    c->Assign(this);
    return;
  }
  TGraphic::AssignTo(Dest);
}

// --- Bit-count conversion ---

void TDIB::SetBitCount(int Value) {
  if (Value <= 0) {
    Clear();
    return;
  }
  if (Value != 1 && Value != 4 && Value != 8 && Value != 16 && Value != 24 && Value != 32) return;
  if (GetEmpty()) {
    SetFormat(std::max(1, FWidth), std::max(1, FHeight), Value);
    Changed(this);
    return;
  }
  if (Value == FBitCount) return;
  if (Compressed()) MakeUnique(true);
  TDIB old;
  old.Attach(FImage);
  const int o = FBitCount, m = Value, w = FWidth, h = FHeight;
  const bool reduce = m <= 8 && (m < o || o > 8);
  // The old image stays alive in `old` while the new one is attached.
  auto* img = new TDIBSharedImage(w, h, m, m == 16 ? TChannelMasks::FromBits(5, 5, 5) : TChannelMasks::FromBits(8, 8, 8),
                                  reduce ? UniformColorTable(m) : FImage->ColorTable(), FImage->MemoryOnly());
  FExternal = false;
  Attach(img);
  const uint8_t* src = old.FImage->Pixels();
  const int64_t ss = old.FStride;
  uint8_t* dst = FImage->Pixels();
  const int64_t ds = FStride;
  if (m <= 8 && !reduce) {
    for (int y = 0; y < h; ++y) {
      std::memset(dst + y * ds, 0, static_cast<size_t>(ds));
      for (int x = 0; x < w; ++x) PutIndex(dst + y * ds, x, m, GetIndex(src + y * ss, x, o));
    }
  } else if (o == 32 && m == 24) {
    ipp::Copy32To24(src, ss, ipp::TImage{dst, ds, w, h});
  } else if (o == 24 && m == 32) {
    ipp::Copy24To32(src, ss, ipp::TImage{dst, ds, w, h});
  } else {
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      ReadDIBRow(old.Header(), src, y, 0, w, row.data());
      uint8_t* out = dst + y * ds;
      if (reduce) std::memset(out, 0, static_cast<size_t>(ds));
      for (int x = 0; x < w; ++x) {
        const uint32_t p = row[static_cast<size_t>(x)];
        if (reduce)
          PutIndex(out, x, m, UniformIndex(m, p));
        else if (m == 16)
          Put16(out + x * 2, FMasks.Pack(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)));
        else if (m == 24)
          std::memcpy(out + x * 3, &p, 3);
        else
          Put32(out + x * 4, p | 0xFF000000u);
      }
      if (m == 24 || m == 16) std::memset(out + int64_t{w} * (m / 8), 0, static_cast<size_t>(ds - int64_t{w} * (m / 8)));
    }
  }
  SetPaletteModified(true);
  Changed(this);
}

// --- Palettes ---

void TDIB::DoSetPalette(HPALETTE Value) {
  if (!Value) return;
  // The surface owns the palette it is given: its colours are taken, the object deleted.
  PALETTEENTRY entries[256] = {};
  const int n = GetPaletteEntries(Value, 0, 256, entries);
  DeletePalette(Value);
  if (n <= 0 || FImage->ColorCount() == 0) return;
  TColorTable t = ColorTable();
  for (int i = 0; i < n; ++i)
    t[static_cast<size_t>(i)] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  SetColorTable(t);
}
