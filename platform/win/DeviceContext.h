// Device contexts of the window-system stand-in: a target (the pixels of a DIB section, of
// caller-owned memory such as a window's backing image, or nothing), a window and viewport
// origin, a clip region, the selected brush, pen and palette, and the few drawing calls the
// painters use. Drawing happens at once (there is no batching to flush), is clipped to the
// clip region, and writes 24- and 32-bit targets; other targets can only be read from.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

namespace win {

struct BitmapRecord;
struct BrushRecord;
struct PenRecord;
struct PaletteRecord;
using HBITMAP = BitmapRecord*;
using HBRUSH = BrushRecord*;
using HPEN = PenRecord*;
using HPALETTE = PaletteRecord*;

// Bitmap header blocks, laid out as the platform stores them: a 40-byte header, then (for
// BI_BITFIELDS) three 32-bit channel masks, then the colour table.
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // negative: rows are stored top-down
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
  friend bool operator==(const RGBQUAD&, const RGBQUAD&) = default;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t DIB_RGB_COLORS = 0;

// Raster operations understood by the block copies; the last four need no source.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;  // the source ored into the target, all four bytes
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;
constexpr uint32_t PATCOPY = 0x00F00021;    // the selected brush
constexpr uint32_t DSTINVERT = 0x00550009;  // every byte of the target inverted

// Stretch modes (stored only: the copies never scale with averaging).
constexpr int BLACKONWHITE = 1;
constexpr int COLORONCOLOR = 3;

constexpr uint8_t AC_SRC_OVER = 0;
constexpr uint8_t AC_SRC_ALPHA = 1;
struct BLENDFUNCTION {
  uint8_t BlendOp = AC_SRC_OVER;
  uint8_t BlendFlags = 0;
  uint8_t SourceConstantAlpha = 255;
  uint8_t AlphaFormat = 0;  // AC_SRC_ALPHA: the source has premultiplied per-pixel alpha
};

constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;
constexpr TColor CLR_INVALID = static_cast<TColor>(0xFFFFFFFF);

// What a device context draws into. Bits is the top row; Stride in bytes.
struct TDeviceTarget {
  uint8_t* Bits = nullptr;
  int Width = 0;
  int Height = 0;
  int64_t Stride = 0;
  int BitCount = 0;
};

// --- Contexts ------------------------------------------------------------------------
// A memory context with no target until a bitmap is selected into it. Reference is
// ignored (every context is compatible with the screen). Owned by the caller (DeleteDC).
HDC CreateCompatibleDC(HDC Reference);
// A context over caller-owned 32-bit pixels, e.g. a window's backing image; the memory
// must outlive the context. Owned by the caller (DeleteDC).
HDC CreatePixelDC(void* Bits, int Width, int Height, int64_t Stride);
// A context over caller-owned pixels described by a header block (any bit count; rows
// top-down when biHeight < 0). Info is copied; Bits must outlive the context.
HDC CreateDIBDC(const BITMAPINFO* Info, void* Bits);
// A context for one drawing call over caller-owned pixels described by a header block: what
// it draws has reached Bits at the latest when the context is deleted (DeleteDC). The
// stand-in draws into Bits directly; the system, which cannot draw into memory it did not
// make, draws into a copy that DeleteDC writes back. Not for contexts kept beyond the call.
HDC CreateCallDIBDC(const BITMAPINFO* Info, void* Bits);
bool DeleteDC(HDC DC);
TDeviceTarget GetDeviceTarget(HDC DC);
// Drawing is immediate; kept so callers can flush as the real system requires.
void GdiFlush();

// --- DIB sections ----------------------------------------------------------------------
// Pixel memory (zero-filled) in the format of Info; *Bits receives its address. Null when
// the header is unusable or the memory cannot be had. Owned by the caller (DeleteBitmap).
HBITMAP CreateDIBSection(HDC DC, const BITMAPINFO* Info, uint32_t Usage, void** Bits);
bool DeleteBitmap(HBITMAP Bitmap);
// Makes Bitmap the target of DC and answers the bitmap selected before (null for none).
HBITMAP SelectBitmap(HDC DC, HBITMAP Bitmap);
// Replaces Count entries of the colour table of the bitmap selected into DC.
int SetDIBColorTable(HDC DC, int Start, int Count, const RGBQUAD* Colors);

// --- Coordinates: device = logical - window origin + viewport origin -------------------
bool SetWindowOrgEx(HDC DC, int X, int Y, TPoint* Old);
bool GetWindowOrgEx(HDC DC, TPoint* Origin);
bool SetViewportOrgEx(HDC DC, int X, int Y, TPoint* Old);
bool GetViewportOrgEx(HDC DC, TPoint* Origin);
bool OffsetViewportOrgEx(HDC DC, int DX, int DY, TPoint* Old);

// --- Clipping ----------------------------------------------------------------------------
// The effective clip is the system clip (set by the window system for a window's context;
// none means the whole target) intersected with the application clip. Regions passed in
// are in device coordinates and copied; rectangles are logical.
void SetSystemClipRgn(HDC DC, HRGN Rgn);
// Null removes the application clip. Answers the kind of the resulting clip.
int SelectClipRgn(HDC DC, HRGN Rgn);
int ExtSelectClipRgn(HDC DC, HRGN Rgn, int Mode);
int IntersectClipRect(HDC DC, int Left, int Top, int Right, int Bottom);
int ExcludeClipRect(HDC DC, int Left, int Top, int Right, int Bottom);
// The box of the effective clip in logical coordinates.
int GetClipBox(HDC DC, TRect* Box);
// Copies the application clip into Rgn: 1 when there is one, 0 when there is none.
int GetClipRgn(HDC DC, HRGN Rgn);
// Saves origins, clip, selected objects and colours; RestoreDC(-1) restores the last.
int SaveDC(HDC DC);
bool RestoreDC(HDC DC, int Saved);

// Saves a context's state for a scope and restores it however the scope is left, so that a
// drawing call that throws leaves the context as it found it. A null context is left alone.
class TSavedDC {
 public:
  explicit TSavedDC(HDC DC) : FDC(DC), FLevel(DC ? SaveDC(DC) : 0) {}
  ~TSavedDC() {
    if (FLevel > 0) RestoreDC(FDC, FLevel);
  }
  TSavedDC(const TSavedDC&) = delete;
  TSavedDC& operator=(const TSavedDC&) = delete;

 private:
  HDC FDC;
  int FLevel;
};

// --- Drawing objects ---------------------------------------------------------------------
// Colours here are plain 0x00BBGGRR (resolve system colours first).
HBRUSH CreateSolidBrush(TColor Color);
// The stock brush that fills nothing; never deleted.
HBRUSH GetNullBrush();
bool DeleteBrush(HBRUSH Brush);
HPEN CreatePen(int Style, int Width, TColor Color);
bool DeletePen(HPEN Pen);
HBRUSH SelectBrush(HDC DC, HBRUSH Brush);
HPEN SelectPen(HDC DC, HPEN Pen);
TColor SetBkColor(HDC DC, TColor Color);
TColor GetBkColor(HDC DC);
int SetStretchBltMode(HDC DC, int Mode);
int GetStretchBltMode(HDC DC);

// Logical palettes: our own records of up to 256 entries. Owned by the caller.
HPALETTE CreatePalette(const RGBQUAD* Entries, int Count);
bool DeletePalette(HPALETTE Palette);
int GetPaletteEntries(HPALETTE Palette, int Start, int Count, RGBQUAD* Entries);
HPALETTE SelectPalette(HDC DC, HPALETTE Palette, bool ForceBackground);
int RealizePalette(HDC DC);

// --- Drawing (logical coordinates, clipped) ------------------------------------------------
// As on the system, fills, frames, lines and set pixels leave the fourth byte of a 32-bit
// pixel 0: a surface whose alpha matters afterwards must make those pixels opaque itself.
// Fills R with Color regardless of the selected brush (the opaque fill).
bool FillSolidRect(HDC DC, const TRect& R, TColor Color);
bool FillRect(HDC DC, const TRect& R, HBRUSH Brush);
// A one-pixel frame inside R in the brush's colour.
bool FrameRect(HDC DC, const TRect& R, HBRUSH Brush);
// Outline with the selected pen, inside with the selected brush.
bool Rectangle(HDC DC, int Left, int Top, int Right, int Bottom);
bool MoveToEx(HDC DC, int X, int Y, TPoint* Old);
// A line with the selected pen from the current position up to, not including, (X, Y).
bool LineTo(HDC DC, int X, int Y);
TColor SetPixel(HDC DC, int X, int Y, TColor Color);
TColor GetPixel(HDC DC, int X, int Y);

// Copies Width x Height pixels; sources of any bit count are converted (a 32-bit target
// receives the fourth byte of a plain 32-bit source and 0 from any other). BLACKNESS writes
// 0, WHITENESS 0xFFFFFFFF.
bool BitBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SX, int SY, uint32_t Rop);
// Nearest-pixel scaling when the sizes differ.
bool StretchBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SX, int SY, int SWidth,
                int SHeight, uint32_t Rop);
// Unscaled only (false when the sizes differ). With AC_SRC_ALPHA (false unless the source
// has 32 bits; another source counts as opaque for the constant) the source is taken as
// premultiplied: t := s x c/255 + t x (1 - sA x c/255 / 255); without it every channel is
// mixed by the constant c.
bool AlphaBlend(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SX, int SY, int SWidth,
                int SHeight, BLENDFUNCTION Blend);
// Pixels from memory described by a header block; Y counts rows of the picture from the top.
int SetDIBitsToDevice(HDC Dest, int X, int Y, int Width, int Height, int SX, int SY, const void* Bits,
                      const BITMAPINFO* Info);
int StretchDIBits(HDC Dest, int X, int Y, int Width, int Height, int SX, int SY, int SWidth, int SHeight,
                  const void* Bits, const BITMAPINFO* Info, uint32_t Usage, uint32_t Rop);

// --- Pixel formats -------------------------------------------------------------------------
// Row stride of a format in bytes (rows padded to 4 bytes); -1 when it does not fit 63 bits.
int64_t DIBStride(int64_t Width, int BitCount);
// Reads Count pixels of row Row (counted from the top of the picture) starting at column X
// as 0xAARRGGBB; alpha is the stored one for 32 bits and 255 otherwise. A span outside the
// picture, or an unusable header, reads as zeros.
void ReadDIBRow(const BITMAPINFO* Info, const void* Bits, int Row, int X, int Count, uint32_t* Out);

}  // namespace win
