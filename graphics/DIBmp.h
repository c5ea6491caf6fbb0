// The drawing surface of the library: a device-independent bitmap whose pixel memory is
// addressed directly, shared copy-on-write between surfaces, optionally backed by a device
// context for platform drawing; image strips on top of it, and the pool of scratch
// surfaces borrowed while painting. 32-bit pixels are 0xAARRGGBB (bytes B, G, R, A),
// premultiplied. Coordinates of every operation are relative to the origin and clipped to
// ClipRect; the raster primitives working on a surface are in graphics/DIBPrimitives.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/services/VectorRenderer.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/DeviceContext.h"

// Channel masks of 16-bit (and any packed) pixels, and the shifts that pack and unpack them.
struct TChannelMasks {
  int32_t RedMask, GreenMask, BlueMask;
  int32_t RedBits, GreenBits, BlueBits;
  int32_t RedShift, GreenShift, BlueShift;
  int32_t RedFill, GreenFill, BlueFill;

  static TChannelMasks FromBits(int R, int G, int B);
  static TChannelMasks FromMasks(uint32_t Red, uint32_t Green, uint32_t Blue);
  uint32_t Pack(uint8_t R, uint8_t G, uint8_t B) const;
  void Unpack(uint32_t V, uint8_t& R, uint8_t& G, uint8_t& B) const;
  friend bool operator==(const TChannelMasks&, const TChannelMasks&) = default;
};

using TColorTable = std::array<win::RGBQUAD, 256>;

// Pixel storage shared by surfaces: header block, colour table, pixels and, unless
// memory-only, the DIB section and the device context over it. Reference counted by hand
// (user-interface thread only); the last Release deletes it.
class TDIBSharedImage {
 public:
  // Raises EOutOfResources("DIB cannot be made") when the pixels cannot be had. With
  // RunLengthBytes > 0 (4 or 8 bits) the image is compressed: memory-only, holding that many
  // bytes of run-length data (read in by the caller) until it is expanded. Adopted, when
  // given, is the pixel memory (from malloc, the image's size, freed here): the image is
  // memory-only over it.
  TDIBSharedImage(int Width, int Height, int BitCount, const TChannelMasks& Masks,
                  const TColorTable& Colors, bool MemoryOnly, int64_t RunLengthBytes = 0,
                  uint8_t* Adopted = nullptr);
  // Over pixels the caller owns (not freed here); with a device context over them when
  // the platform can draw there.
  TDIBSharedImage(int Width, int Height, int BitCount, int64_t Stride, uint8_t* Bits);
  TDIBSharedImage(const TDIBSharedImage&) = delete;
  TDIBSharedImage& operator=(const TDIBSharedImage&) = delete;

  void AddRef() { ++FRefCount; }
  void Release();
  int RefCount() const { return FRefCount; }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int BitCount() const { return FBitCount; }
  int64_t Stride() const { return FStride; }
  int64_t ImageSize() const { return FImageSize; }
  uint8_t* Pixels() const { return FPixels; }
  bool MemoryOnly() const { return FMemoryOnly; }
  bool Compressed() const { return FCompressed; }
  win::HDC DC() const { return FDC; }
  const win::BITMAPINFO* Header() const { return reinterpret_cast<const win::BITMAPINFO*>(FHeader.get()); }
  int HeaderSize() const { return FHeaderSize; }
  const TColorTable& ColorTable() const { return FColorTable; }
  int ColorCount() const { return FColorCount; }
  const TChannelMasks& Masks() const { return FMasks; }
  void SetColorTable(const TColorTable& Colors);
  // The shared palette of the colour table (null without colour entries).
  win::HPALETTE Palette();

  // The image standing for every empty surface (no pixels, 8-8-8 masks).
  static TDIBSharedImage* Empty();

 private:
  TDIBSharedImage();  // the empty image
  ~TDIBSharedImage();

  int FRefCount = 0;
  int FBitCount = 0;
  std::unique_ptr<uint8_t[]> FHeader;
  int FHeaderSize = 0;
  TColorTable FColorTable{};
  int FColorTableOffset = 40;
  win::HDC FDC = nullptr;
  win::HBITMAP FBitmap = nullptr;
  win::HBITMAP FOldBitmap = nullptr;
  win::HPALETTE FPalette = nullptr;
  int FColorCount = 0;
  uint8_t* FPixels = nullptr;
  TChannelMasks FMasks;
  int64_t FImageSize = 0;
  int64_t FStride = 0;
  int FWidth = 0;
  int FHeight = 0;
  bool FPaletteOutOfDate = true;
  bool FCompressed = false;
  bool FMemoryOnly = false;
  bool FOwnsPixels = false;
};

// Pixel-operation modes: how primitives combine what they draw with what is there.
enum TPixelOp : uint8_t { pxCopy = 0, pxAdd = 1, pxSubtract = 2, pxChannel = 3 };

// Composition operators of ComposeTo, numbered as the published image-composition ones.
enum TComposeOp : int { coOver = 0, coIn = 1, coOut = 2, coAtop = 3, coXor = 4, coPlus = 5 };

// ResampleTo flags beside the interpolation code.
constexpr int RS_NearestNeighbour = 1;
constexpr int RS_SuperSampling = 8;
constexpr int RS_Lanczos = 16;
constexpr int RS_ZeroBorder = 1 << 16;       // sample outside the source as transparent
constexpr int RS_ReplicateBorder = 1 << 17;  // sample outside the source as its edge
constexpr int RS_SubPixelEdge = 1 << 30;     // clamp to the source rectangle, never bleed

class TDIB : public TGraphic {
 public:
  TDIB();  // empty
  // At least 1 x 1; pixels not initialised. Raises EOutOfResources("DIB cannot be made").
  TDIB(int Width, int Height, int BitCount, bool MemoryOnly = false);
  // The same format; with CopyPixels the whole picture too.
  TDIB(const TDIB& Source, bool CopyPixels);
  // A surface over memory the caller owns and frees (never reallocated; must outlive it).
  static std::unique_ptr<TDIB> CreateOnMemory(void* Bits, int Width, int Height, int64_t Stride,
                                              int BitCount);
  ~TDIB() override;
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;

  // Source null or empty clears; another TDIB shares its image; a picture assigns its
  // graphic; the clipboard gives its bitmap; other graphics are drawn at 24 bits.
  void Assign(TPersistent* Source) override;
  // The clipboard receives the bitmap (CF_DIB).
  void AssignTo(TPersistent* Dest) override;
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;

  // --- Files, streams and the clipboard (graphics/DIBFiles.cpp) ---
  // Every reader builds the new picture aside and attaches it only when it is complete: on
  // any error (EInvalidGraphic "DIB is invalid" for bytes that are not a picture we read,
  // EInOutError for files) the surface keeps the picture it had.
  // The bitmap stream without (ReadData, WriteData) and with (the Stream ones) the 14-byte
  // file header. A stream at its end changes nothing.
  void ReadData(TStream& Stream) override;
  void WriteData(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  // By extension: .bmp and .dib as bitmap files, .png, .tga; others through the picture
  // class's registry. Saving: .png as PNG, any other name as a bitmap file.
  void LoadFromFile(const std::string& FileName) override;
  void SaveToFile(const std::string& FileName) override;
  void LoadFromPngStream(TStream& Stream);
  // Options bit 0: no compression.
  void SaveToPngStream(TStream& Stream, int Options = 0);
  // Uncompressed true-colour TGA (image type 2) of 15, 16, 24 or 32 bits.
  void LoadFromTgaStream(TStream& Stream);
  void LoadFromClipboardFormat(win::UINT Format, win::HGLOBAL Data, win::HPALETTE Palette) override;
  void SaveToClipboardFormat(win::UINT& Format, win::HGLOBAL& Data, win::HPALETTE& Palette) override;
  // Keeps the inherited "Data" and adds "DIB", read as a bitmap file and never written.
  void DefineProperties(TFiler* Filer) override;
  // The pixels are run-length data still (see MakeUnique).
  bool Compressed() const { return FImage->Compressed(); }

  // --- Format ---
  void Clear();
  // Width or Height below 1 clears; otherwise a new image unless nothing changes.
  void SetFormat(int AWidth, int AHeight, int ABitCount);
  // Converts the pixels: indices are kept while the new count holds them, fewer bits than
  // before reduce the colours to a uniform palette, more than 8 bits keep the colours.
  void SetBitCount(int Value);
  void SetSize(int AWidth, int AHeight) override;
  // Copy on write: an image of its own (memory-only when it was and Keep says so). A
  // compressed image is expanded here; until then Bits() is null (CopyTo, CopyToDC and Draw
  // expand a copy for themselves).
  void MakeUnique(bool KeepMemoryOnly);
  void MakeDeviceBacked();
  void MakeMemoryOnly();
  void SetColorTable(const TColorTable& Colors);
  const TColorTable& ColorTable() const { return FImage->ColorTable(); }
  const TChannelMasks& Masks() const { return FMasks; }

  // --- Access ---
  int BitCount() const { return FBitCount; }
  int BytesPerPixel() const { return FBytesPerPixel; }
  int64_t Stride() const { return FStride; }
  int DPI() const { return FDPI; }
  int64_t ImageSize() const { return FImage->ImageSize(); }
  int PaletteCount() const { return FImage->ColorCount(); }
  bool MemoryOnly() const { return FImage->MemoryOnly(); }
  bool IsExternal() const { return FExternal; }
  TDIBSharedImage* SharedImage() const { return FImage; }
  const win::BITMAPINFO* Header() const { return FImage->Header(); }
  // The pixel at the origin (null when empty).
  uint8_t* Bits() const { return FBits; }
  uint8_t* ScanLine(int Row) const { return FBits + Row * FStride; }
  uint8_t* PixelAddress(int X, int Y) const { return FBits + Y * FStride + X * FBytesPerPixel; }
  uint32_t* Pixel32(int X, int Y) const { return reinterpret_cast<uint32_t*>(PixelAddress(X, Y)); }
  // Made device-backed on first request; drawing through it unshares the image first.
  TCanvas* Canvas();
  win::HDC DC() const { return FImage->DC(); }
  // Made on first request; null without a renderer factory.
  TVectorRenderer* Renderer();
  TRect BoundsRect() const { return TRect{0, 0, FWidth, FHeight}; }

  // --- Origin and clip (Flags bit 0: also the renderer's clip box or transform) ---
  int OriginX() const { return FOriginX; }
  int OriginY() const { return FOriginY; }
  const TRect& ClipRect() const { return FClipRect; }
  void SetClipRect(const TRect& R, int Flags = 1);
  bool IntersectClipRect(const TRect& R, int Flags = 1);
  void ResetClipRect();
  bool ClipIsEmpty() const { return FClipRect.IsEmpty(); }
  bool ClipIntersects(const TRect& R) const { return !IntersectRect(R, FClipRect).IsEmpty(); }
  // R := R within the clip; false when nothing is left.
  bool ClipToSurface(TRect& R) const {
    R = IntersectRect(R, FClipRect);
    return !R.IsEmpty();
  }
  void MoveOrigin(int DX, int DY, int Flags = 1);
  // MoveOrigin(DX, DY) then IntersectClipRect(R) in one step: a paint step's set-up.
  void MoveOriginAndClip(int DX, int DY, const TRect& R);
  // Origin and clip back to what OriginX, OriginY and ClipRect answered earlier.
  void RestoreOriginAndClip(int OriginX, int OriginY, const TRect& Clip);

  // --- Pixel operations (origin-relative, no clipping: callers clip) ---
  TPixelOp PixelOp() const { return FPixelOp; }
  int PixelChannel() const { return FChannel; }
  // Channel is the byte written in pxChannel mode (0..3 in B, G, R, A order).
  void SetPixelOp(TPixelOp Mode, int Channel = 0);
  uint32_t ReadPixel(int X, int Y) const { return FReadPixel(PixelAddress(X, Y)); }
  void WritePixel(int X, int Y, uint32_t P) { FWritePixel(PixelAddress(X, Y), P, FChannel); }
  // W in 0..256.
  void WritePixelWeighted(int X, int Y, uint32_t P, int W) { FWriteWeighted(PixelAddress(X, Y), P, W, FChannel); }
  uint8_t DitherX() const { return FDitherX; }
  uint8_t DitherY() const { return FDitherY; }
  void SetDitherOrigin(int X, int Y) { FDitherX = static_cast<uint8_t>(X); FDitherY = static_cast<uint8_t>(Y); }

  // --- Transfers: X, Y in the target's coordinates, SourceRect in ours ---
  void CopyTo(TDIB& Target, int X, int Y, const TRect& SourceRect) const;
  void CopyToBounds(TDIB& Target, int X, int Y, const TRect& Bounds) const;
  void CopyBytesTo(TDIB& Target, int X, int Y, const TRect& SourceRect, bool NonTemporal) const;
  // Pixels of other formats than plain 32 bits come out opaque in a 32-bit context.
  void CopyToDC(win::HDC DC, int X, int Y, const TRect& SourceRect) const;
  // Border holds the extra pixels on each side; Replicate repeats the edges, else zeros.
  void CopyWithBorder(TDIB& Target, int X, int Y, const TRect& SourceRect, const TRect& Border,
                      bool Replicate) const;
  // Constant alpha 0..255 (more is 255).
  void BlendTo(TDIB& Target, int X, int Y, const TRect& SourceRect, int Alpha) const;
  void AlphaBlendToDC(win::HDC DC, int X, int Y, const TRect& SourceRect, int Alpha) const;
  // Both 32-bit. Alpha 256: over; 1..255: over with the source scaled; negative: mix by
  // -Alpha ignoring the source's alpha; 0: nothing.
  void DrawAlphaTo(TDIB& Target, int X, int Y, const TRect& SourceRect, int Alpha) const;
  void ComposeTo(TDIB& Target, int X, int Y, const TRect& SourceRect, const TDIB& Other, int OtherX,
                 int OtherY, TComposeOp Op, int Alpha, int OtherAlpha) const;
  // Scaled copy: target pixel centre x maps to source (x + 0.5 - XShift) / XFactor - 0.5.
  void ResampleTo(TDIB& Target, const TRect& SourceRect, const TRect& TargetRect, double XFactor,
                  double YFactor, double XShift, double YShift, int Flags) const;

 protected:
  bool GetEmpty() const override { return FImage->ImageSize() == 0; }
  int GetWidth() const override { return FWidth; }
  int GetHeight() const override { return FHeight; }
  void DoSetWidth(int Value) override;
  void DoSetHeight(int Value) override;
  win::HPALETTE GetPalette() override;
  void DoSetPalette(win::HPALETTE Value) override;
  void SetDPIValue(int Value) { FDPI = Value; }

  // Clips a transfer: false when nothing is left.
  bool ClipTransfer(const TDIB& Target, int& X, int& Y, TRect& SourceRect) const;
  // A copy with the run-length data expanded (same origin), or null when not compressed.
  std::unique_ptr<TDIB> Expanded() const;

 private:
  friend class TScratchPool;
  void Attach(TDIBSharedImage* Image);
  // PixelOffset: where a file header puts the pixels, from the info header (negative: none).
  void ReadBitmap(TStream& Stream, int64_t PixelOffset);
  void NewImage(int AWidth, int AHeight, int ABitCount, bool AMemoryOnly);
  // The system's copies keep the fourth byte from plain 32-bit pixels only.
  bool CopiesKeepAlpha() const;
  void SelectPixelAccess();
  void AttachRenderer();

  TDIBSharedImage* FImage = nullptr;
  uint8_t* FBits = nullptr;
  std::unique_ptr<TVectorRenderer> FRenderer;
  std::unique_ptr<TCanvas> FCanvas;
  int FOriginX = 0, FOriginY = 0;
  int FBitCount = 0, FBytesPerPixel = 0;
  int64_t FStride = 0;
  int FWidth = 0, FHeight = 0;
  TChannelMasks FMasks;
  int FDPI = 96;
  TPixelOp FPixelOp = pxCopy;
  int FChannel = 0;
  bool FPremultiplyOnLoad = true;
  uint8_t FDitherX = 0, FDitherY = 0;
  TRect FClipRect;
  bool FExternal = false;
  uint8_t* FExternalBits = nullptr;
  uint32_t (*FReadPixel)(const uint8_t*) = nullptr;
  void (*FWritePixel)(uint8_t*, uint32_t, int) = nullptr;
  void (*FWriteWeighted)(uint8_t*, uint32_t, int, int) = nullptr;
};

enum class TDIBmpDrawMode : uint8_t { dmNormal, dmTransparent, dmBlend, dmAlphaBlend };

// Rescale flags.
constexpr int RF_Nearest = 1;         // nearest neighbour
constexpr int RF_Lanczos = 2;         // Lanczos even when shrinking
constexpr int RF_KeepFactors = 4;     // use the factors as given, not the rounded sizes

// A surface that is also an image strip of CellCount equal cells side by side.
class TDIBmp : public TDIB {
 public:
  using TDIB::TDIB;
  void Assign(TPersistent* Source) override;

  // Positive: the number of cells; negative: minus the width of one cell.
  int CVCount() const { return FCVCount; }
  void SetCVCount(int Value);
  TDIBmpDrawMode DrawMode() const { return FDrawMode; }
  void SetDrawMode(TDIBmpDrawMode Value) { FDrawMode = Value; }

  int CellCount() const;
  // A non-positive Index is a pixel offset of the cell's left edge.
  TRect CellRect(int Index) const;
  int CellWidth() const { return CellRect(0).Width(); }

  void DrawTo(TDIB& Target, int X, int Y, const TRect& SourceRect) const;
  void DrawToDC(win::HDC DC, int X, int Y, const TRect& Bounds) const;
  void Rescale(double XFactor, double YFactor, int Flags);
  void RescaleBy(double Factor, int Flags) { Rescale(Factor, Factor, Flags); }
  void SetDPI(int NewDPI, int Flags = 0);

 private:
  int FCVCount = 1;
  TDIBmpDrawMode FDrawMode = TDIBmpDrawMode::dmNormal;
};

// --- Scratch surfaces: 32-bit, borrowed and returned within one paint ---
// At least Width x Height (possibly larger), clip (0, 0, Width, Height). The origin is as
// the last borrower left it; borrowers restore what they move. Owned by the pool.
TDIB* AcquireScratch(int Width, int Height, bool MemoryOnly);
void ReleaseScratch(TDIB* Surface);
void ClearScratchPool();
int ScratchPoolSize();

// --- Shared palettes: one handle per distinct colour table, reference counted ---
struct TPaletteItem {
  uint32_t Checksum = 0;  // the count plus every entry's blue, green and red
  win::HPALETTE Handle = nullptr;
  int RefCount = 0;
  std::vector<win::RGBQUAD> Colors;
};

class TPaletteManager : public TObject {
 public:
  TPaletteManager() = default;
  ~TPaletteManager() override;
  TPaletteManager(const TPaletteManager&) = delete;
  TPaletteManager& operator=(const TPaletteManager&) = delete;
  // A handle for these colours, shared with every earlier caller that asked for the same.
  win::HPALETTE AcquirePalette(const win::RGBQUAD* Colors, int Count);
  // Gives one reference back and nulls the caller's handle; the palette is deleted with the
  // last reference. A null or unknown handle does nothing.
  void ReleasePalette(win::HPALETTE& Palette);
  int Count() const { return static_cast<int>(FItems.size()); }

 private:
  std::vector<TPaletteItem> FItems;
};

// The one instance, used by the shared images.
TPaletteManager& PaletteManager();
win::HPALETTE AcquirePalette(const win::RGBQUAD* Colors, int Count);
void ReleasePalette(win::HPALETTE& Palette);
