// Surfaces: shared images with copy on write, origin and clip, the transfers between
// surfaces and onto device contexts, resampling and image strips, the scratch pool and the
// shared palettes. Every transfer clips to the target's clip and to both surfaces' bounds
// before it touches a pixel, so no caller's rectangle can reach outside the memory.
#include "graphics/DIBmp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/DIBFiles.h"
#include "graphics/QuickDispMetrics.h"
#include "platform/services/ImageRoutines.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Picture.h"
#include "platform/win/Palettes.h"
#include "platform/win/PlatformError.h"

using namespace win;

// --- Channel masks ---

namespace {

int32_t ShiftLeft(int32_t v, int32_t s) { return s >= 0 ? static_cast<int32_t>(static_cast<uint32_t>(v) << s) : v >> -s; }

int RunLength(uint32_t m) {
  if (!m) return 0;
  while (!(m & 1)) m >>= 1;
  int n = 0;
  while (m & 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

TChannelMasks TChannelMasks::FromBits(int R, int G, int B) {
  TChannelMasks m{};
  m.RedBits = R;
  m.GreenBits = G;
  m.BlueBits = B;
  m.RedMask = static_cast<int32_t>(((1u << R) - 1) << (G + B));
  m.GreenMask = static_cast<int32_t>(((1u << G) - 1) << B);
  m.BlueMask = static_cast<int32_t>((1u << B) - 1);
  m.RedShift = R + G + B - 8;
  m.GreenShift = G + B - 8;
  m.BlueShift = 8 - B;
  m.RedFill = 8 - R;
  m.GreenFill = 8 - G;
  m.BlueFill = 8 - B;
  return m;
}

TChannelMasks TChannelMasks::FromMasks(uint32_t Red, uint32_t Green, uint32_t Blue) {
  TChannelMasks m = FromBits(RunLength(Red), RunLength(Green), RunLength(Blue));
  m.RedMask = static_cast<int32_t>(Red);
  m.GreenMask = static_cast<int32_t>(Green);
  m.BlueMask = static_cast<int32_t>(Blue);
  return m;
}

uint32_t TChannelMasks::Pack(uint8_t R, uint8_t G, uint8_t B) const {
  return static_cast<uint32_t>((ShiftLeft(R, RedShift) & RedMask) | (ShiftLeft(G, GreenShift) & GreenMask) |
                               (ShiftLeft(B, -BlueShift) & BlueMask));
}

void TChannelMasks::Unpack(uint32_t V, uint8_t& R, uint8_t& G, uint8_t& B) const {
  int32_t v = static_cast<int32_t>(V);
  int32_t r = ShiftLeft(v & RedMask, -RedShift) & 255;
  int32_t g = ShiftLeft(v & GreenMask, -GreenShift) & 255;
  int32_t b = ShiftLeft(v & BlueMask, BlueShift) & 255;
  R = static_cast<uint8_t>(r | (r >> RedFill));
  G = static_cast<uint8_t>(g | (g >> GreenFill));
  B = static_cast<uint8_t>(b | (b >> BlueFill));
}

// --- Shared palettes ---

TPaletteManager::~TPaletteManager() {
  for (TPaletteItem& it : FItems) DeletePalette(it.Handle);
}

HPALETTE TPaletteManager::AcquirePalette(const RGBQUAD* Colors, int Count) {
  if (!Colors || Count <= 0 || Count > 256) return nullptr;
  uint32_t checksum = static_cast<uint32_t>(Count);
  for (int i = 0; i < Count; ++i) checksum += Colors[i].rgbBlue + Colors[i].rgbGreen + Colors[i].rgbRed;
  for (TPaletteItem& it : FItems)
    if (it.Checksum == checksum && it.Colors.size() == static_cast<size_t>(Count) &&
        std::equal(it.Colors.begin(), it.Colors.end(), Colors)) {
      ++it.RefCount;
      return it.Handle;
    }
  // A logical palette reads red, green, blue: the table's entries with bytes 0 and 2 swapped.
  std::vector<uint8_t> record(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(Count));
  auto* lp = reinterpret_cast<LOGPALETTE*>(record.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<uint16_t>(Count);
  for (int i = 0; i < Count; ++i) lp->palPalEntry[i] = PALETTEENTRY{Colors[i].rgbRed, Colors[i].rgbGreen, Colors[i].rgbBlue, 0};
  HPALETTE h = CreatePalette(lp);
  if (!h) return nullptr;
  FItems.push_back(TPaletteItem{checksum, h, 1, std::vector<RGBQUAD>(Colors, Colors + Count)});
  return h;
}

void TPaletteManager::ReleasePalette(HPALETTE& Palette) {
  if (!Palette) return;
  for (auto it = FItems.begin(); it != FItems.end(); ++it)
    if (it->Handle == Palette) {
      if (--it->RefCount == 0) {
        DeletePalette(it->Handle);
        FItems.erase(it);
      }
      break;
    }
  Palette = nullptr;
}

TPaletteManager& PaletteManager() {
  static TPaletteManager* manager = new TPaletteManager;  // outlives every image
  return *manager;
}

HPALETTE AcquirePalette(const RGBQUAD* Colors, int Count) { return PaletteManager().AcquirePalette(Colors, Count); }
void ReleasePalette(HPALETTE& Palette) { PaletteManager().ReleasePalette(Palette); }

// --- Shared image ---

namespace {

bool ValidBitCount(int bc) { return bc == 1 || bc == 4 || bc == 8 || bc == 16 || bc == 24 || bc == 32; }

[[noreturn]] void CannotBeMade() { throw EOutOfResources("DIB cannot be made"); }

// Masks a new image of BitCount bits gets from the image it replaces: those only fit
// when they describe a pixel of that size, else the format's own default.
TChannelMasks MasksFor(int BitCount, const TChannelMasks& Previous) {
  if (BitCount == 16 && (static_cast<uint32_t>(Previous.RedMask | Previous.GreenMask | Previous.BlueMask) > 0xFFFF))
    return TChannelMasks::FromBits(5, 5, 5);
  return Previous;
}

}  // namespace

TDIBSharedImage::TDIBSharedImage() : FMasks(TChannelMasks::FromBits(8, 8, 8)) {}

TDIBSharedImage::TDIBSharedImage(int Width, int Height, int BitCount, const TChannelMasks& Masks,
                                 const TColorTable& Colors, bool MemoryOnly, int64_t RunLengthBytes,
                                 uint8_t* Adopted)
    : FBitCount(BitCount), FColorTable(Colors), FMasks(Masks), FWidth(Width), FHeight(Height) {
  // Adopted memory is ours from here on, whatever happens.
  std::unique_ptr<uint8_t, decltype(&std::free)> adopted(Adopted, &std::free);
  if (!ValidBitCount(BitCount) || Width < 1 || Height < 1) throw EInvalidOperation("DIB is invalid");
  if (RunLengthBytes > 0 && BitCount != 4 && BitCount != 8) throw EInvalidOperation("DIB is invalid");
  FColorCount = BitCount <= 8 ? 1 << BitCount : 0;
  FColorTableOffset = BitCount == 16 ? 52 : 40;
  FHeaderSize = FColorTableOffset + FColorCount * 4;
  FHeader = std::make_unique<uint8_t[]>(static_cast<size_t>(FHeaderSize));  // zero-filled
  FStride = DIBStride(Width, BitCount);
  if (FStride <= 0 || Height > PTRDIFF_MAX / FStride) CannotBeMade();
  FImageSize = FStride * Height;

  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(FHeader.get());
  h->biSize = 40;
  h->biWidth = Width;
  h->biHeight = -Height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<uint16_t>(BitCount);
  h->biCompression = BitCount == 16 ? BI_BITFIELDS : BI_RGB;
  h->biSizeImage = FImageSize <= UINT32_MAX ? static_cast<uint32_t>(FImageSize) : 0;
  if (BitCount == 16) {
    uint32_t m[3] = {static_cast<uint32_t>(Masks.RedMask), static_cast<uint32_t>(Masks.GreenMask),
                     static_cast<uint32_t>(Masks.BlueMask)};
    std::memcpy(FHeader.get() + 40, m, 12);
  }
  std::memcpy(FHeader.get() + FColorTableOffset, FColorTable.data(), static_cast<size_t>(FColorCount) * 4);

  if (RunLengthBytes > 0) {
    // Run-length data is kept as read, bottom-up as the format has it, until expanded.
    h->biCompression = BitCount == 8 ? BI_RLE8 : BI_RLE4;
    h->biHeight = Height;
    h->biSizeImage = static_cast<uint32_t>(std::min<int64_t>(RunLengthBytes, UINT32_MAX));
    FImageSize = RunLengthBytes;
    FCompressed = true;
    MemoryOnly = true;
  }
  FMemoryOnly = MemoryOnly || Adopted;
  if (Adopted) {
    FPixels = adopted.release();
    FOwnsPixels = true;
    return;
  }
  if (FMemoryOnly) {
    FPixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(FImageSize)));
    if (!FPixels) CannotBeMade();
    FOwnsPixels = true;
    return;
  }
  FDC = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  FBitmap = CreateDIBSection(FDC, Header(), DIB_RGB_COLORS, &bits);
  if (!FBitmap) {
    DeleteDC(FDC);
    CannotBeMade();
  }
  FPixels = static_cast<uint8_t*>(bits);
  FOldBitmap = SelectBitmap(FDC, FBitmap);
}

TDIBSharedImage::TDIBSharedImage(int Width, int Height, int BitCount, int64_t Stride, uint8_t* Bits)
    : TDIBSharedImage() {
  if (!ValidBitCount(BitCount) || Width < 1 || Height < 1 || !Bits) throw EInvalidOperation("DIB is invalid");
  FBitCount = BitCount;
  FWidth = Width;
  FHeight = Height;
  FStride = Stride;
  FImageSize = Stride * Height;
  FColorCount = BitCount <= 8 ? 1 << BitCount : 0;
  FColorTableOffset = BitCount == 16 ? 52 : 40;
  if (BitCount == 16) FMasks = TChannelMasks::FromBits(5, 5, 5);
  FHeaderSize = FColorTableOffset + FColorCount * 4;
  FHeader = std::make_unique<uint8_t[]>(static_cast<size_t>(FHeaderSize));
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(FHeader.get());
  *h = BITMAPINFOHEADER{40, Width, -Height, 1, static_cast<uint16_t>(BitCount),
                        BitCount == 16 ? BI_BITFIELDS : BI_RGB, 0, 0, 0, 0, 0};
  if (BitCount == 16) {
    uint32_t m[3] = {0x7C00, 0x03E0, 0x001F};
    std::memcpy(FHeader.get() + 40, m, 12);
  }
  FPixels = Bits;
  // A context over the caller's memory lets the canvas draw there without moving it.
  if (BitCount == 32)
    FDC = CreatePixelDC(Bits, Width, Height, Stride);
  else if (Stride == DIBStride(Width, BitCount))
    FDC = CreateDIBDC(Header(), Bits);
  FMemoryOnly = FDC == nullptr;
}

TDIBSharedImage::~TDIBSharedImage() {
  if (FBitmap) {
    SelectBitmap(FDC, FOldBitmap);
    DeleteBitmap(FBitmap);
  }
  if (FDC) DeleteDC(FDC);
  if (FOwnsPixels) std::free(FPixels);
  if (FPalette) ReleasePalette(FPalette);
}

void TDIBSharedImage::Release() {
  if (this == Empty()) return;
  if (--FRefCount <= 0) delete this;
}

TDIBSharedImage* TDIBSharedImage::Empty() {
  static TDIBSharedImage* empty = new TDIBSharedImage();
  return empty;
}

void TDIBSharedImage::SetColorTable(const TColorTable& Colors) {
  FColorTable = Colors;
  if (FColorCount == 0) return;
  std::memcpy(FHeader.get() + FColorTableOffset, FColorTable.data(), static_cast<size_t>(FColorCount) * 4);
  if (FDC && FBitmap) SetDIBColorTable(FDC, 0, FColorCount, FColorTable.data());
  FPaletteOutOfDate = true;
}

HPALETTE TDIBSharedImage::Palette() {
  if (FColorCount == 0) return nullptr;
  if (FPaletteOutOfDate || !FPalette) {
    if (FPalette) ReleasePalette(FPalette);
    FPalette = AcquirePalette(FColorTable.data(), FColorCount);
    FPaletteOutOfDate = false;
  }
  return FPalette;
}

// --- Pixel access by mode ---

namespace {

template <int N>
uint32_t ReadPx(const uint8_t* p) {
  if constexpr (N == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  } else {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
  }
}

inline uint8_t Byte(uint32_t p, int k) { return static_cast<uint8_t>(p >> (8 * k)); }
inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

template <int N>
void WriteCopy(uint8_t* t, uint32_t p, int) {
  if constexpr (N == 4)
    std::memcpy(t, &p, 4);
  else
    t[0] = Byte(p, 0), t[1] = Byte(p, 1), t[2] = Byte(p, 2);
}

template <int N>
void WriteAdd(uint8_t* t, uint32_t p, int) {
  for (int k = 0; k < N; ++k) t[k] = Clamp255(t[k] + Byte(p, k));
}

template <int N>
void WriteSub(uint8_t* t, uint32_t p, int) {
  for (int k = 0; k < N; ++k) t[k] = Clamp255(t[k] - Byte(p, k));
}

void WriteChannel(uint8_t* t, uint32_t p, int c) { t[c] = Byte(p, c); }

template <int N>
void WeightedCopy(uint8_t* t, uint32_t p, int w, int) {
  for (int k = 0; k < N; ++k) t[k] = Clamp255(t[k] + (((Byte(p, k) - t[k]) * w) >> 8));
}

template <int N>
void WeightedAdd(uint8_t* t, uint32_t p, int w, int) {
  for (int k = 0; k < N; ++k) t[k] = Clamp255(t[k] + ((Byte(p, k) * w) >> 8));
}

template <int N>
void WeightedSub(uint8_t* t, uint32_t p, int w, int) {
  for (int k = 0; k < N; ++k) t[k] = Clamp255(t[k] - ((Byte(p, k) * w) >> 8));
}

void WeightedChannel(uint8_t* t, uint32_t p, int w, int c) {
  t[c] = Clamp255(t[c] - ((w * (t[c] - Byte(p, c)) + 255) >> 8));
}

}  // namespace

void TDIB::SelectPixelAccess() {
  const bool three = FBitCount == 24;
  FReadPixel = three ? ReadPx<3> : ReadPx<4>;
  switch (FPixelOp) {
    case pxAdd:
      FWritePixel = three ? WriteAdd<3> : WriteAdd<4>;
      FWriteWeighted = three ? WeightedAdd<3> : WeightedAdd<4>;
      break;
    case pxSubtract:
      FWritePixel = three ? WriteSub<3> : WriteSub<4>;
      FWriteWeighted = three ? WeightedSub<3> : WeightedSub<4>;
      break;
    case pxChannel:
      FWritePixel = WriteChannel;
      FWriteWeighted = WeightedChannel;
      break;
    default:
      FWritePixel = three ? WriteCopy<3> : WriteCopy<4>;
      FWriteWeighted = three ? WeightedCopy<3> : WeightedCopy<4>;
  }
}

void TDIB::SetPixelOp(TPixelOp Mode, int Channel) {
  FPixelOp = Mode > pxChannel ? pxCopy : Mode;
  FChannel = std::clamp(Channel, 0, FBitCount == 24 ? 2 : 3);
  SelectPixelAccess();
}

// --- Any format row conversion ---

namespace {

// Reads Count pixels of an image row as 0xAARRGGBB.
void ReadRowOf(const TDIB& d, int Row, int X, int Count, uint32_t* Out) {
  ReadDIBRow(d.Header(), d.SharedImage()->Pixels(), Row, X, Count, Out);
}

int NearestIndex(const TColorTable& t, int n, uint32_t px) {
  int best = 0, bestD = INT_MAX;
  int r = Byte(px, 2), g = Byte(px, 1), b = Byte(px, 0);
  for (int i = 0; i < n; ++i) {
    int dr = t[i].rgbRed - r, dg = t[i].rgbGreen - g, db = t[i].rgbBlue - b;
    int dd = dr * dr * 3 + dg * dg * 4 + db * db * 2;
    if (dd < bestD) {
      bestD = dd;
      best = i;
      if (dd == 0) break;
    }
  }
  return best;
}

// Writes Count pixels (0xAARRGGBB) into row Row of an image of any bit count, starting at
// column X. Indexed formats take the nearest entry of the colour table.
void WriteRowOf(TDIB& d, int Row, int X, int Count, const uint32_t* In) {
  uint8_t* row = d.SharedImage()->Pixels() + Row * d.Stride();
  const TColorTable& table = d.ColorTable();
  const int n = d.PaletteCount();
  switch (d.BitCount()) {
    case 32:
      std::memcpy(row + int64_t{X} * 4, In, static_cast<size_t>(Count) * 4);
      return;
    case 24:
      for (int i = 0; i < Count; ++i) std::memcpy(row + int64_t{X + i} * 3, &In[i], 3);
      return;
    case 16:
      for (int i = 0; i < Count; ++i) {
        uint32_t v = d.Masks().Pack(Byte(In[i], 2), Byte(In[i], 1), Byte(In[i], 0));
        row[(X + i) * 2] = static_cast<uint8_t>(v);
        row[(X + i) * 2 + 1] = static_cast<uint8_t>(v >> 8);
      }
      return;
    case 8:
      for (int i = 0; i < Count; ++i) row[X + i] = static_cast<uint8_t>(NearestIndex(table, n, In[i]));
      return;
    case 4:
      for (int i = 0; i < Count; ++i) {
        int c = X + i, v = NearestIndex(table, n, In[i]);
        uint8_t& b = row[c >> 1];
        b = static_cast<uint8_t>((c & 1) ? (b & 0xF0) | v : (b & 0x0F) | (v << 4));
      }
      return;
    case 1:
      for (int i = 0; i < Count; ++i) {
        int c = X + i;
        uint8_t bit = static_cast<uint8_t>(0x80 >> (c & 7));
        if (NearestIndex(table, n, In[i]))
          row[c >> 3] |= bit;
        else
          row[c >> 3] &= static_cast<uint8_t>(~bit);
      }
      return;
  }
}

}  // namespace

// --- TDIB construction and format ---

TDIB::TDIB() { Attach(TDIBSharedImage::Empty()); }

TDIB::TDIB(int Width, int Height, int BitCount, bool MemoryOnly) {
  Attach(TDIBSharedImage::Empty());
  Attach(new TDIBSharedImage(std::max(1, Width), std::max(1, Height), BitCount, MasksFor(BitCount, FMasks),
                             TColorTable{}, MemoryOnly));
}

TDIB::TDIB(const TDIB& Source, bool CopyPixels) {
  Attach(TDIBSharedImage::Empty());
  if (Source.GetEmpty()) return;
  Attach(new TDIBSharedImage(Source.FWidth, Source.FHeight, Source.FBitCount, Source.FMasks, Source.ColorTable(),
                             Source.MemoryOnly()));
  FDPI = Source.FDPI;
  if (CopyPixels && Source.FImage->Compressed()) {
    std::memset(FImage->Pixels(), 0, static_cast<size_t>(FImage->ImageSize()));
    ExpandRunLength(Source.FImage->Pixels(), Source.FImage->ImageSize(), FBitCount, FWidth, FHeight, FImage->Pixels(),
                    FStride);
  } else if (CopyPixels) {
    const int64_t bytes = std::min(FStride, Source.FStride);
    for (int y = 0; y < FHeight; ++y)
      std::memcpy(FImage->Pixels() + y * FStride, Source.FImage->Pixels() + y * Source.FStride,
                  static_cast<size_t>(bytes));
  }
}

std::unique_ptr<TDIB> TDIB::CreateOnMemory(void* Bits, int Width, int Height, int64_t Stride, int BitCount) {
  auto d = std::make_unique<TDIB>();
  d->FExternal = true;
  d->Attach(new TDIBSharedImage(Width, Height, BitCount, Stride, static_cast<uint8_t*>(Bits)));
  return d;
}

TDIB::~TDIB() {
  FRenderer.reset();
  if (FCanvas) FCanvas->SetHandle(nullptr);
  FCanvas.reset();
  if (FImage) FImage->Release();
}

void TDIB::Attach(TDIBSharedImage* Image) {
  if (Image == FImage) return;
  const bool sameFormat = FImage && FImage != TDIBSharedImage::Empty() && Image->Width() == FWidth &&
                          Image->Height() == FHeight && Image->BitCount() == FBitCount;
  if (FCanvas) FCanvas->SetHandle(nullptr);
  if (FImage) FImage->Release();
  FImage = Image;
  FImage->AddRef();
  FHeight = Image->Height();
  FWidth = Image->Width();
  FStride = Image->Stride();
  FBitCount = Image->BitCount();
  FBytesPerPixel = FBitCount / 8;
  // Run-length data is no pixel memory: nothing may address it until it is expanded.
  FBits = Image->Pixels() && !Image->Compressed()
              ? Image->Pixels() + FOriginY * FStride + int64_t{FOriginX} * FBytesPerPixel
              : nullptr;
  FMasks = Image->Masks();
  SelectPixelAccess();
  AttachRenderer();
  // Copy on write and storage moves keep the clip; a new format covers new pixels.
  if (!sameFormat) ResetClipRect();
  if (FCanvas) FCanvas->SetHandle(Image->DC());
}

void TDIB::AttachRenderer() {
  if (FRenderer && FBits) FRenderer->Attach(FImage->Pixels(), FWidth, FHeight, static_cast<int>(FStride));
}

void TDIB::NewImage(int AWidth, int AHeight, int ABitCount, bool AMemoryOnly) {
  // The new image is made first, so a failure leaves the surface as it was.
  auto* img = new TDIBSharedImage(AWidth, AHeight, ABitCount, MasksFor(ABitCount, FMasks), FImage->ColorTable(),
                                  AMemoryOnly);
  FExternal = false;
  Attach(img);
}

void TDIB::Clear() {
  FExternal = false;
  Attach(TDIBSharedImage::Empty());
  Changed(this);
}

void TDIB::SetFormat(int AWidth, int AHeight, int ABitCount) {
  if (AWidth == FWidth && AHeight == FHeight && ABitCount == FBitCount && FMasks == FImage->Masks()) return;
  if (AWidth < 1 || AHeight < 1) {
    Clear();
    return;
  }
  NewImage(AWidth, AHeight, ABitCount, FImage->MemoryOnly());
  SetPaletteModified(true);
}

void TDIB::SetSize(int AWidth, int AHeight) {
  if (AWidth <= 0 || AHeight <= 0) {
    Clear();
    return;
  }
  SetFormat(AWidth, AHeight, GetEmpty() ? 8 : FBitCount);
  Changed(this);
}

// An empty surface has no height yet to keep: it gets one row.
void TDIB::DoSetWidth(int Value) { TDIB::SetSize(Value, std::max(1, FHeight)); }

void TDIB::DoSetHeight(int Value) { TDIB::SetSize(std::max(1, FWidth), Value); }

void TDIB::MakeUnique(bool KeepMemoryOnly) {
  if (GetEmpty()) return;
  const bool memoryOnly = FImage->MemoryOnly() && KeepMemoryOnly;
  if (FImage->RefCount() <= 1 && !FImage->Compressed() && memoryOnly == FImage->MemoryOnly()) return;
  auto* img = new TDIBSharedImage(FWidth, FHeight, FBitCount, FImage->Masks(), FImage->ColorTable(), memoryOnly);
  if (FImage->Compressed()) {
    std::memset(img->Pixels(), 0, static_cast<size_t>(img->ImageSize()));
    ExpandRunLength(FImage->Pixels(), FImage->ImageSize(), FBitCount, FWidth, FHeight, img->Pixels(), img->Stride());
  } else {
    const int64_t bytes = std::min(FStride, img->Stride());
    for (int y = 0; y < FHeight; ++y)
      std::memcpy(img->Pixels() + y * img->Stride(), FImage->Pixels() + y * FStride, static_cast<size_t>(bytes));
  }
  FExternal = false;
  Attach(img);
}

// A surface over caller memory keeps drawing there: its storage never moves.
void TDIB::MakeDeviceBacked() {
  if (!GetEmpty() && !FExternal && FImage->MemoryOnly()) MakeUnique(false);
}

void TDIB::MakeMemoryOnly() {
  if (FImage->Compressed()) MakeUnique(true);
  if (GetEmpty() || FExternal || FImage->MemoryOnly()) return;
  auto* img = new TDIBSharedImage(FWidth, FHeight, FBitCount, FImage->Masks(), FImage->ColorTable(), true);
  const int64_t bytes = std::min(FStride, img->Stride());
  for (int y = 0; y < FHeight; ++y)
    std::memcpy(img->Pixels() + y * img->Stride(), FImage->Pixels() + y * FStride, static_cast<size_t>(bytes));
  FExternal = false;
  Attach(img);
}

void TDIB::SetColorTable(const TColorTable& Colors) {
  MakeUnique(true);
  FImage->SetColorTable(Colors);
  SetPaletteModified(true);
}

HPALETTE TDIB::GetPalette() { return FImage->Palette(); }

// --- Access ---

TCanvas* TDIB::Canvas() {
  if (!FCanvas) {
    MakeDeviceBacked();
    FCanvas = std::make_unique<TCanvas>();
    FCanvas->SetHandle(FImage->DC());
    FCanvas->OnChanging = [this](TObject*) { MakeUnique(false); };
  }
  return FCanvas.get();
}

TVectorRenderer* TDIB::Renderer() {
  if (!FRenderer) {
    TVectorRendererFactory factory = VectorRendererFactory();
    if (!factory) return nullptr;
    FRenderer.reset(factory());
    if (!FRenderer) return nullptr;
    // Text and paths are drawn at the display's true resolution.
    double x = MainDispMetrics().TruePPI() * 2.0 / 3.0;
    if (x > 96) FRenderer->SetScaleHint(192.0 / x);
    AttachRenderer();
    FRenderer->SetClipBox(FClipRect.Left + FOriginX, FClipRect.Top + FOriginY, FClipRect.Right + FOriginX,
                          FClipRect.Bottom + FOriginY);
    FRenderer->ResetTransform();
    FRenderer->Translate(FOriginX, FOriginY);
  }
  return FRenderer.get();
}

// --- Origin and clip ---

void TDIB::SetClipRect(const TRect& R, int Flags) {
  // Never wider than the pixels: every primitive trusts the clip.
  FClipRect = IntersectRect(R, TRect{-FOriginX, -FOriginY, FWidth - FOriginX, FHeight - FOriginY});
  if ((Flags & 1) && FRenderer)
    FRenderer->SetClipBox(FClipRect.Left + FOriginX, FClipRect.Top + FOriginY, FClipRect.Right + FOriginX,
                          FClipRect.Bottom + FOriginY);
}

bool TDIB::IntersectClipRect(const TRect& R, int Flags) {
  SetClipRect(IntersectRect(R, FClipRect), Flags);
  return !FClipRect.IsEmpty();
}

void TDIB::ResetClipRect() { SetClipRect(TRect{-FOriginX, -FOriginY, FWidth - FOriginX, FHeight - FOriginY}, 3); }

void TDIB::MoveOrigin(int DX, int DY, int Flags) {
  FOriginX += DX;
  FOriginY += DY;
  FBits = FImage->Pixels() && !FImage->Compressed()
              ? FImage->Pixels() + FOriginY * FStride + int64_t{FOriginX} * FBytesPerPixel
              : nullptr;
  if (!FClipRect.IsEmpty()) FClipRect.Offset(-DX, -DY);
  if ((Flags & 1) && FRenderer) {
    FRenderer->ResetTransform();
    FRenderer->Translate(FOriginX, FOriginY);
  }
}

void TDIB::MoveOriginAndClip(int DX, int DY, const TRect& R) {
  MoveOrigin(DX, DY, 0);
  // Never wider than the pixels, as in SetClipRect.
  FClipRect = IntersectRect(IntersectRect(R, FClipRect),
                            TRect{-FOriginX, -FOriginY, FWidth - FOriginX, FHeight - FOriginY});
  if (FRenderer) {
    FRenderer->ResetTransform();
    FRenderer->Translate(FOriginX, FOriginY);
    FRenderer->SetClipBox(FClipRect.Left + FOriginX, FClipRect.Top + FOriginY, FClipRect.Right + FOriginX,
                          FClipRect.Bottom + FOriginY);
  }
}

void TDIB::RestoreOriginAndClip(int OriginX, int OriginY, const TRect& Clip) {
  if (OriginX != FOriginX || OriginY != FOriginY) MoveOrigin(OriginX - FOriginX, OriginY - FOriginY, 0);
  // Never wider than the pixels, as in SetClipRect.
  FClipRect = IntersectRect(Clip, TRect{-FOriginX, -FOriginY, FWidth - FOriginX, FHeight - FOriginY});
  if (FRenderer) {
    // A paint may have transformed the renderer without moving the origin.
    FRenderer->ResetTransform();
    FRenderer->Translate(FOriginX, FOriginY);
    FRenderer->SetClipBox(FClipRect.Left + FOriginX, FClipRect.Top + FOriginY, FClipRect.Right + FOriginX,
                          FClipRect.Bottom + FOriginY);
  }
}

// --- Transfers ---

bool TDIB::ClipTransfer(const TDIB& Target, int& X, int& Y, TRect& SourceRect) const {
  // Our own pixels first, then the target's clip.
  TRect own{-FOriginX, -FOriginY, FWidth - FOriginX, FHeight - FOriginY};
  if (SourceRect.Left < own.Left) X += own.Left - SourceRect.Left, SourceRect.Left = own.Left;
  if (SourceRect.Top < own.Top) Y += own.Top - SourceRect.Top, SourceRect.Top = own.Top;
  SourceRect.Right = std::min(SourceRect.Right, own.Right);
  SourceRect.Bottom = std::min(SourceRect.Bottom, own.Bottom);
  const TRect& c = Target.FClipRect;
  if (X < c.Left) SourceRect.Left += c.Left - X, X = c.Left;
  if (Y < c.Top) SourceRect.Top += c.Top - Y, Y = c.Top;
  SourceRect.Right = static_cast<int>(std::min<int64_t>(SourceRect.Right, SourceRect.Left + int64_t{c.Right} - X));
  SourceRect.Bottom = static_cast<int>(std::min<int64_t>(SourceRect.Bottom, SourceRect.Top + int64_t{c.Bottom} - Y));
  return !SourceRect.IsEmpty() && FBits && Target.FBits;
}

namespace {

ipp::TImage ImageAt(const TDIB& d, int X, int Y, int W, int H) {
  return ipp::TImage{d.PixelAddress(X, Y), d.Stride(), W, H};
}

}  // namespace

// Run-length data is expanded into a copy for each transfer that reads it.
std::unique_ptr<TDIB> TDIB::Expanded() const {
  if (!FImage->Compressed()) return nullptr;
  auto copy = std::make_unique<TDIB>(*this, true);
  copy->MoveOrigin(FOriginX, FOriginY, 0);
  return copy;
}

void TDIB::CopyTo(TDIB& Target, int X, int Y, const TRect& SourceRect) const {
  if (auto expanded = Expanded()) return expanded->CopyTo(Target, X, Y, SourceRect);
  TRect sr = SourceRect;
  if (!ClipTransfer(Target, X, Y, sr)) return;
  const int w = sr.Width(), h = sr.Height();
  const int s = FBitCount, t = Target.FBitCount;
  const uint8_t* src = PixelAddress(sr.Left, sr.Top);
  ipp::TImage dst = ImageAt(Target, X, Y, w, h);
  if (s == 32 && t == 32) return ipp::Copy32(src, FStride, dst);
  if (s == 24 && t == 32) return ipp::Copy24To32(src, FStride, dst);
  if (s == 32 && t == 24) return ipp::Copy32To24(src, FStride, dst);
  if (s == t && s >= 8) {
    for (int y = 0; y < h; ++y)
      std::memmove(dst.Bits + y * dst.Stride, src + y * FStride, static_cast<size_t>(w) * FBytesPerPixel);
    return;
  }
  if (s == t && s < 8) {
    // Indices of sub-byte pixels, moved one by one.
    const int mask = (1 << s) - 1, perByte = 8 / s;
    for (int y = 0; y < h; ++y) {
      const uint8_t* srow = FImage->Pixels() + (sr.Top + FOriginY + y) * FStride;
      uint8_t* trow = Target.FImage->Pixels() + (Y + Target.FOriginY + y) * Target.FStride;
      for (int x = 0; x < w; ++x) {
        int sc = sr.Left + FOriginX + x, tc = X + Target.FOriginX + x;
        int sshift = (perByte - 1 - sc % perByte) * s, tshift = (perByte - 1 - tc % perByte) * s;
        int v = (srow[sc / perByte] >> sshift) & mask;
        uint8_t& b = trow[tc / perByte];
        b = static_cast<uint8_t>((b & ~(mask << tshift)) | (v << tshift));
      }
    }
    return;
  }
  // Different formats: through colours (32-bit targets get alpha 255 unless the source has it).
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    ReadRowOf(*this, sr.Top + FOriginY + y, sr.Left + FOriginX, w, row.data());
    WriteRowOf(Target, Y + Target.FOriginY + y, X + Target.FOriginX, w, row.data());
  }
}

void TDIB::CopyToBounds(TDIB& Target, int X, int Y, const TRect& Bounds) const {
  CopyTo(Target, X, Y, TRect{Bounds.Left, Bounds.Top, Bounds.Left + Bounds.Right, Bounds.Top + Bounds.Bottom});
}

void TDIB::CopyBytesTo(TDIB& Target, int X, int Y, const TRect& SourceRect, bool NonTemporal) const {
  TRect sr = SourceRect;
  if (!ClipTransfer(Target, X, Y, sr)) return;
  // Bytes per row as the source counts them, never past the end of the target's row.
  const int64_t offset = int64_t{X + Target.FOriginX} * Target.FBytesPerPixel;
  const int64_t bytes = std::min<int64_t>(int64_t{sr.Width()} * FBytesPerPixel, Target.FStride - offset);
  if (bytes <= 0) return;
  for (int y = 0; y < sr.Height(); ++y)
    ipp::CopyBytes(PixelAddress(sr.Left, sr.Top + y), Target.PixelAddress(X, Y + y), static_cast<size_t>(bytes),
                   NonTemporal);
}

namespace {

// A context over a surface's pixels for the duration of one call.
struct TTempDC {
  HDC DC;
  bool Owned;
  explicit TTempDC(const TDIB& d) : DC(d.DC()), Owned(DC == nullptr) {
    // The header describes rows of the plain stride only.
    const TDIBSharedImage* image = d.SharedImage();
    if (Owned && image->Stride() == DIBStride(image->Width(), image->BitCount()))
      DC = CreateCallDIBDC(d.Header(), image->Pixels());
  }
  ~TTempDC() {
    if (Owned && DC) DeleteDC(DC);
  }
  TTempDC(const TTempDC&) = delete;
  TTempDC& operator=(const TTempDC&) = delete;
};

}  // namespace

void TDIB::CopyToDC(HDC DC, int X, int Y, const TRect& SourceRect) const {
  if (auto expanded = Expanded()) return expanded->CopyToDC(DC, X, Y, SourceRect);
  if (FWidth == 0 || FHeight == 0 || !DC || !FBits) return;
  const int sx = SourceRect.Left + FOriginX, sy = SourceRect.Top + FOriginY;
  if (FImage->DC())
    BitBlt(DC, X, Y, SourceRect.Width(), SourceRect.Height(), FImage->DC(), sx, sy, SRCCOPY);
  else
    SetDIBitsToDevice(DC, X, Y, SourceRect.Width(), SourceRect.Height(), sx, sy, FImage->Pixels(), Header());
  if (!CopiesKeepAlpha()) {
    const TRect from = IntersectRect(Bounds(sx, sy, SourceRect.Width(), SourceRect.Height()), Bounds(0, 0, FWidth, FHeight));
    MakeOpaque(DC, Bounds(X + from.Left - sx, Y + from.Top - sy, from.Width(), from.Height()));
  }
}

bool TDIB::CopiesKeepAlpha() const {
  return FBitCount == 32 && FMasks.RedMask == 0xFF0000 && FMasks.GreenMask == 0xFF00 && FMasks.BlueMask == 0xFF;
}

void TDIB::CopyWithBorder(TDIB& Target, int X, int Y, const TRect& SourceRect, const TRect& Border,
                          bool Replicate) const {
  if (!FBits || !Target.FBits || FBitCount != Target.FBitCount || FBytesPerPixel == 0) return;
  TRect sr = IntersectRect(SourceRect, TRect{-FOriginX, -FOriginY, FWidth - FOriginX, FHeight - FOriginY});
  if (sr.IsEmpty()) return;
  const int bpp = FBitCount == 24 ? 3 : FBytesPerPixel;
  const TRect area{X, Y, X + Border.Left + sr.Width() + Border.Right, Y + Border.Top + sr.Height() + Border.Bottom};
  TRect out = IntersectRect(area, Target.FClipRect);
  if (out.IsEmpty()) return;
  static const uint8_t zero[4] = {0, 0, 0, 0};
  for (int ty = out.Top; ty < out.Bottom; ++ty) {
    int sy = sr.Top + (ty - Y - Border.Top);
    bool rowInside = sy >= sr.Top && sy < sr.Bottom;
    sy = std::clamp(sy, sr.Top, sr.Bottom - 1);
    uint8_t* t = Target.PixelAddress(out.Left, ty);
    for (int tx = out.Left; tx < out.Right; ++tx, t += bpp) {
      int sx = sr.Left + (tx - X - Border.Left);
      bool inside = rowInside && sx >= sr.Left && sx < sr.Right;
      sx = std::clamp(sx, sr.Left, sr.Right - 1);
      std::memcpy(t, inside || Replicate ? PixelAddress(sx, sy) : zero, static_cast<size_t>(bpp));
    }
  }
}

void TDIB::BlendTo(TDIB& Target, int X, int Y, const TRect& SourceRect, int Alpha) const {
  if (Alpha <= 0) return;
  Alpha = std::min(Alpha, 255);
  TRect sr = SourceRect;
  if (!ClipTransfer(Target, X, Y, sr)) return;
  if (FBitCount == Target.FBitCount && FBitCount >= 24) {
    ipp::BlendConstOver(PixelAddress(sr.Left, sr.Top), FStride, ImageAt(Target, X, Y, sr.Width(), sr.Height()),
                        FBitCount == 24 ? 3 : 4, Alpha);
    return;
  }
  TTempDC src(*this), dst(Target);
  if (!src.DC || !dst.DC) return;
  // The temporary context sees the target's whole pixels: keep to its clip by hand.
  BLENDFUNCTION f{AC_SRC_OVER, 0, static_cast<uint8_t>(Alpha), FBitCount == 32 ? AC_SRC_ALPHA : uint8_t{0}};
  AlphaBlend(dst.DC, X + Target.FOriginX, Y + Target.FOriginY, sr.Width(), sr.Height(), src.DC, sr.Left + FOriginX,
             sr.Top + FOriginY, sr.Width(), sr.Height(), f);
}

void TDIB::AlphaBlendToDC(HDC DC, int X, int Y, const TRect& SourceRect, int Alpha) const {
  if (Alpha == 0 || !DC || !FBits) return;
  TTempDC src(*this);
  if (!src.DC) return;
  BLENDFUNCTION f{AC_SRC_OVER, 0, static_cast<uint8_t>(std::min(std::abs(Alpha), 255)),
                  FBitCount == 32 && Alpha >= 0 ? AC_SRC_ALPHA : uint8_t{0}};
  AlphaBlend(DC, X, Y, SourceRect.Width(), SourceRect.Height(), src.DC, SourceRect.Left + FOriginX,
             SourceRect.Top + FOriginY, SourceRect.Width(), SourceRect.Height(), f);
}

void TDIB::DrawAlphaTo(TDIB& Target, int X, int Y, const TRect& SourceRect, int Alpha) const {
  if (Alpha == 0 || FBitCount != 32 || Target.FBitCount != 32) return;
  TRect sr = SourceRect;
  if (!ClipTransfer(Target, X, Y, sr)) return;
  ipp::TImage dst = ImageAt(Target, X, Y, sr.Width(), sr.Height());
  const uint8_t* src = PixelAddress(sr.Left, sr.Top);
  if (Alpha < 0)
    ipp::Mix32(src, FStride, dst, std::min(-Alpha, 256));
  else
    ipp::Over32(src, FStride, dst, std::min(Alpha, 256));
}

void TDIB::ComposeTo(TDIB& Target, int X, int Y, const TRect& SourceRect, const TDIB& Other, int OtherX,
                     int OtherY, TComposeOp Op, int Alpha, int OtherAlpha) const {
  if (FBitCount < 24 || Other.FBitCount != FBitCount || Target.FBitCount != FBitCount) return;
  TRect sr = SourceRect;
  const int l0 = sr.Left, t0 = sr.Top;
  if (!ClipTransfer(Target, X, Y, sr)) return;
  OtherX += sr.Left - l0;
  OtherY += sr.Top - t0;
  // The other surface must hold the whole area too.
  TRect other = IntersectRect(TRect{OtherX, OtherY, OtherX + sr.Width(), OtherY + sr.Height()},
                              TRect{-Other.FOriginX, -Other.FOriginY, Other.FWidth - Other.FOriginX,
                                    Other.FHeight - Other.FOriginY});
  if (other.IsEmpty() || !Other.FBits) return;
  const int dl = other.Left - OtherX, dt = other.Top - OtherY;
  ipp::Compose(PixelAddress(sr.Left + dl, sr.Top + dt), FStride, Alpha, Other.PixelAddress(other.Left, other.Top),
               Other.FStride, OtherAlpha, ImageAt(Target, X + dl, Y + dt, other.Width(), other.Height()),
               FBitCount == 24 ? 3 : 4, static_cast<int>(Op));
}

void TDIB::ResampleTo(TDIB& Target, const TRect& SourceRect, const TRect& TargetRect, double XFactor, double YFactor,
                      double XShift, double YShift, int Flags) const {
  const TDIB* src = this;
  TRect sr = SourceRect;
  sr.Offset(FOriginX, FOriginY);  // from here on in image pixels
  TRect tr = TargetRect;
  tr.Offset(Target.FOriginX, Target.FOriginY);
  std::unique_ptr<TDIB> bordered;
  if (Flags & (RS_ZeroBorder | RS_ReplicateBorder)) {
    bordered = std::make_unique<TDIB>(sr.Width() + 6, sr.Height() + 6, FBitCount, true);
    bool replicate = (Flags & RS_ReplicateBorder) && !(Flags & RS_ZeroBorder);
    TRect rel = sr;
    rel.Offset(-FOriginX, -FOriginY);
    CopyWithBorder(*bordered, 0, 0, rel, TRect{3, 3, 3, 3}, replicate);
    src = bordered.get();
    sr = src->BoundsRect();
    XShift -= 3 * XFactor;
    YShift -= 3 * YFactor;
    Flags &= ~(RS_ZeroBorder | RS_ReplicateBorder);
  }
  XShift = XShift - sr.Left * XFactor + tr.Left;
  YShift = YShift - sr.Top * YFactor + tr.Top;
  TRect clip = Target.FClipRect;
  clip.Offset(Target.FOriginX, Target.FOriginY);
  TRect dst = IntersectRect(tr, clip);
  sr = IntersectRect(sr, src->BoundsRect());
  if (dst.IsEmpty() || sr.IsEmpty() || src->FBitCount != Target.FBitCount || src->FBytesPerPixel == 0 || !src->FBits ||
      !Target.FBits)
    return;
  const int channels = src->FBytesPerPixel;
  const int64_t size = ipp::ResizeBufferSize(src->FWidth, src->FHeight, dst.Width(), dst.Height(), channels, Flags);
  if (size < 0) return;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(std::max<int64_t>(size, 1))]);
  if (!buffer) return;
  ipp::Resize(src->FImage->Pixels(), src->FStride, src->FWidth, src->FHeight, sr.Left, sr.Top, sr.Width(),
              sr.Height(), Target.FImage->Pixels(), Target.FStride, dst.Left, dst.Top, dst.Width(), dst.Height(),
              XFactor, YFactor, XShift, YShift, channels, Flags, buffer.get());
}

// --- Graphic ---

void TDIB::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (auto* d = dynamic_cast<TDIB*>(Source)) {
    if (d == this) return;
    FExternal = false;
    Attach(d->GetEmpty() ? TDIBSharedImage::Empty() : d->FImage);
    FDPI = d->FDPI;
    Changed(this);
    return;
  }
  if (auto* p = dynamic_cast<TPicture*>(Source)) {
    if (p->Graphic())
      Assign(p->Graphic());
    else
      Clear();
    return;
  }
  if (auto* c = dynamic_cast<TClipboard*>(Source)) {
    // The bytes are taken while the clipboard is open and read after it is closed, so the
    // change event (whose handler may free this surface) comes last of all.
    TMemoryStream bytes;
    c->Open();
    try {
      if (HGLOBAL data = c->HasFormat(CF_DIB) ? c->GetAsHandle(CF_DIB) : nullptr) {
        TGlobalMemoryStream block(data);
        bytes.Write(block.Memory(), block.Size());
      }
    } catch (...) {
      c->Close();
      throw;
    }
    c->Close();
    bytes.SetPosition(0);
    if (bytes.Size() > 0)
      ReadData(bytes);
    else
      Changed(this);
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(Source)) {
    if (g->Empty()) {
      Clear();
      return;
    }
    // Drawn into a picture of its own first, so a failure leaves this one as it was.
    TDIB drawn(g->Width(), g->Height(), 24, false);
    std::memset(drawn.FImage->Pixels(), 0, static_cast<size_t>(drawn.ImageSize()));
    drawn.Canvas()->Draw(0, 0, g);
    FExternal = false;
    Attach(drawn.FImage);
    Changed(this);
    return;
  }
  TGraphic::Assign(Source);
}

void TDIB::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (!ACanvas || !ACanvas->Handle() || FImage->ImageSize() <= 0) return;
  if (FImage->Compressed()) MakeUnique(true);
  HDC dc = ACanvas->Handle();
  HPALETTE oldPalette = nullptr;
  const bool palette = FImage->ColorCount() > 0;
  if (palette) {
    oldPalette = SelectPalette(dc, GetPalette(), true);
    RealizePalette(dc);
  }
  int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
  GdiFlush();
  // The top-left part of the picture in the destination's size, never scaled.
  const int w = Rect.Width(), h = Rect.Height();
  if (FImage->DC())
    StretchBlt(dc, Rect.Left, Rect.Top, w, h, FImage->DC(), 0, 0, w, h, ACanvas->CopyMode());
  else
    StretchDIBits(dc, Rect.Left, Rect.Top, w, h, 0, 0, w, h, FImage->Pixels(), Header(), DIB_RGB_COLORS,
                  ACanvas->CopyMode());
  if (ACanvas->CopyMode() == SRCCOPY && !CopiesKeepAlpha())
    MakeOpaque(dc, Bounds(Rect.Left, Rect.Top, std::min(w, FImage->Width()), std::min(h, FImage->Height())));
  SetStretchBltMode(dc, oldMode);
  if (palette) SelectPalette(dc, oldPalette, true);
}

// --- TDIBmp ---

void TDIBmp::Assign(TPersistent* Source) {
  // The strip layout first, so the change event already sees the new cells.
  if (auto* b = dynamic_cast<TDIBmp*>(Source); b && b != this) {
    FCVCount = b->FCVCount;
    FDrawMode = b->FDrawMode;
  }
  TDIB::Assign(Source);
}

void TDIBmp::SetCVCount(int Value) {
  FCVCount = Value;
  Changed(this);
}

int TDIBmp::CellCount() const {
  if (FCVCount >= 0) return FCVCount;
  return Width() / -FCVCount;
}

TRect TDIBmp::CellRect(int Index) const {
  constexpr double Up = 0.4999999701976776;
  const int width = Width();
  int w, left;
  if (FCVCount > 0)
    w = static_cast<int>(std::nearbyint(static_cast<double>(width) / FCVCount + Up));
  else
    w = -FCVCount;
  if (Index <= 0)
    left = -Index;
  else if (FCVCount > 0)
    left = static_cast<int>(std::nearbyint(static_cast<double>(Index) * width / FCVCount + Up));
  else
    left = Index * -FCVCount;
  return TRect{left, 0, left + w, Height()};
}

void TDIBmp::DrawTo(TDIB& Target, int X, int Y, const TRect& SourceRect) const {
  if (FDrawMode != TDIBmpDrawMode::dmAlphaBlend || BitCount() != 32) {
    CopyTo(Target, X, Y, SourceRect);
    return;
  }
  TRect sr = SourceRect;
  if (!ClipTransfer(Target, X, Y, sr)) return;
  if (Target.BitCount() == 32) {
    DrawAlphaTo(Target, X, Y, sr, 256);
  } else if (TCanvas* c = Target.Canvas(); c && c->Handle()) {
    Target.MakeUnique(false);
    AlphaBlendToDC(Target.DC(), X + Target.OriginX(), Y + Target.OriginY(), sr, 255);
  }
}

void TDIBmp::DrawToDC(HDC DC, int X, int Y, const TRect& Bounds) const {
  TRect sr{Bounds.Left, Bounds.Top, Bounds.Left + Bounds.Right, Bounds.Top + Bounds.Bottom};
  if (FDrawMode == TDIBmpDrawMode::dmAlphaBlend && BitCount() == 32)
    AlphaBlendToDC(DC, X, Y, sr, 255);
  else
    CopyToDC(DC, X, Y, sr);
}

void TDIBmp::Rescale(double XFactor, double YFactor, int Flags) {
  if (GetEmpty() || XFactor <= 0 || YFactor <= 0) return;
  int interp;
  if (Flags & RF_Nearest) {
    interp = RS_NearestNeighbour;
    if (BitCount() < 8) SetBitCount(24);
  } else {
    interp = (!(Flags & RF_Lanczos) && std::min(XFactor, YFactor) < 1) ? RS_SuperSampling : RS_Lanczos;
    interp |= Flags & (RS_ZeroBorder | RS_ReplicateBorder);
    if (BitCount() < 24) SetBitCount(24);
  }
  TDIBmp copy(*this, true);
  const int n = std::max(1, CellCount());
  const int oldW = Width(), oldH = Height();
  const int e = static_cast<int>(std::nearbyint(CellWidth() * XFactor));
  if (FCVCount < 0) FCVCount = -std::max(1, e);
  copy.FCVCount = n;
  const int newW = std::max(1, e * n);
  const int newH = std::max(1, static_cast<int>(std::nearbyint(oldH * YFactor)));
  SetFormat(newW, newH, BitCount());
  if (!(Flags & RF_KeepFactors)) {
    XFactor = static_cast<double>(newW) / oldW;
    YFactor = static_cast<double>(newH) / oldH;
  }
  // The surfaces' rectangles are origin-relative.
  auto rel = [](const TDIB& d, TRect r) {
    r.Offset(-d.OriginX(), -d.OriginY());
    return r;
  };
  if (n == 1 || interp == RS_NearestNeighbour) {
    copy.ResampleTo(*this, rel(copy, copy.BoundsRect()), rel(*this, BoundsRect()), XFactor, YFactor, 0, 0, interp);
  } else {
    FCVCount = FCVCount < 0 ? FCVCount : n;
    for (int i = 0; i < n; ++i)
      copy.ResampleTo(*this, rel(copy, copy.CellRect(i)), rel(*this, CellRect(i)), XFactor, YFactor, 0, 0,
                      interp | RS_SubPixelEdge);
  }
  Changed(this);
}

void TDIBmp::SetDPI(int NewDPI, int Flags) {
  if (NewDPI == DPI()) return;
  NewDPI = std::max(NewDPI, 96);
  const int old = std::max(DPI(), 96);
  SetDPIValue(NewDPI);
  if (NewDPI != old) RescaleBy(static_cast<double>(NewDPI) / old, Flags);
}

// --- Scratch pool ---

class TScratchPool {
 public:
  struct TEntry {
    std::unique_ptr<TDIB> Surface;
    bool MemoryOnly;
  };
  static std::vector<TEntry>& Entries() {
    static std::vector<TEntry> entries;
    return entries;
  }
  static bool IsFree(const TDIB& d) { return d.FClipRect.Left == INT_MAX; }
  static void MarkFree(TDIB& d) { d.FClipRect.Left = INT_MAX; }
  static void Lend(TDIB& d, int W, int H) { d.FClipRect = TRect{0, 0, W, H}; }
  static void Attach(TDIB& d, TDIBSharedImage* Image) { d.Attach(Image); }
};

TDIB* AcquireScratch(int Width, int Height, bool MemoryOnly) {
  Width = std::max(1, Width);
  Height = std::max(1, Height);
  for (TScratchPool::TEntry& e : TScratchPool::Entries()) {
    TDIB& d = *e.Surface;
    if (!TScratchPool::IsFree(d) || (e.MemoryOnly && !MemoryOnly)) continue;
    if (!d.Bits() || d.Width() < Width || d.Height() < Height) {
      TScratchPool::Attach(d, TDIBSharedImage::Empty());
      TScratchPool::Attach(d, new TDIBSharedImage(Width, Height, 32, TChannelMasks::FromBits(8, 8, 8), TColorTable{},
                                                  e.MemoryOnly));
    }
    TScratchPool::Lend(d, Width, Height);
    return &d;
  }
  auto d = std::make_unique<TDIB>(Width, Height, 32, MemoryOnly);
  TScratchPool::Lend(*d, Width, Height);
  TScratchPool::Entries().push_back(TScratchPool::TEntry{std::move(d), MemoryOnly});
  return TScratchPool::Entries().back().Surface.get();
}

void ReleaseScratch(TDIB* Surface) {
  for (TScratchPool::TEntry& e : TScratchPool::Entries()) {
    if (e.Surface.get() != Surface) continue;
    // Pooled memory-only surfaces give their memory back between paints.
    if (e.MemoryOnly) TScratchPool::Attach(*Surface, TDIBSharedImage::Empty());
    TScratchPool::MarkFree(*Surface);
    return;
  }
}

void ClearScratchPool() { TScratchPool::Entries().clear(); }

int ScratchPoolSize() { return static_cast<int>(TScratchPool::Entries().size()); }
