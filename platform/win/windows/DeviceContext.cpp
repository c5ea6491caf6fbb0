// Device contexts on Windows are the system's: memory contexts over DIB sections, the
// system's clip, origins, brushes, pens, palettes and copies. Our handles are its handles
// and our records have its layouts. The system cannot draw into memory it did not make, so
// lasting contexts over a caller's own pixels are not offered here (the surfaces that want a
// context make their pixels as DIB sections); a context for one call draws into a copy.
#include "platform/win/DeviceContext.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/win/DIBFormats.h"

#include "platform/win/Palettes.h"
#include "platform/win/windows/SystemRegion.h"
// The system's headers after ours: they make macros of names our headers declare.
#include "platform/win/windows/System.h"

namespace win {

// Carries the portable drawing calls over to GDI by reinterpreting handles and records in place,
// which is why these sizes must agree. Two pieces of state are kept beside the system's, each
// under its own lock: which sections are stored bottom-up, so that GetDeviceTarget can describe
// pixels from the top row down, and which contexts draw into a copy that DeleteDC must write back.
// Palettes, clip boxes and DIB copies need real conversion, because channel order, empty results
// or row counting differ; most other calls pass straight through.
static_assert(sizeof(BITMAPINFOHEADER) == sizeof(::BITMAPINFOHEADER) && sizeof(RGBQUAD) == sizeof(::RGBQUAD));
static_assert(sizeof(BLENDFUNCTION) == sizeof(::BLENDFUNCTION) && sizeof(TPoint) == sizeof(POINT));

namespace {

::HDC System(HDC DC) { return reinterpret_cast<::HDC>(DC); }
// The result is a system handle dressed as a record pointer. It may be compared, stored and passed
// back, but never dereferenced, as no record lies behind it.
template <class T>
T* Ours(void* Handle) {
  return static_cast<T*>(Handle);
}
const ::BITMAPINFO* System(const BITMAPINFO* Info) { return reinterpret_cast<const ::BITMAPINFO*>(Info); }
POINT* System(TPoint* P) { return reinterpret_cast<POINT*>(P); }
const RECT* System(const TRect& R) { return reinterpret_cast<const RECT*>(&R); }

// The sections made bottom-up: the system does not say afterwards which way a section's
// rows run.
std::mutex gSectionLock;
// CreateDIBSection adds and DeleteBitmap removes. A section recorded here must go through
// DeleteBitmap: the system reuses handle values, and a stale entry would turn a later top-down
// section upside down.
std::set<HGDIOBJ> gBottomUp;

}  // namespace

// ---- Contexts ---------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC Reference) { return reinterpret_cast<HDC>(::CreateCompatibleDC(System(Reference))); }
HDC CreatePixelDC(void*, int, int, int64_t) { return nullptr; }
HDC CreateDIBDC(const BITMAPINFO*, void*) { return nullptr; }

namespace {

// A call's context over a copy of the caller's pixels, written back when it is deleted.
struct TCallCopy {
  // The caller's pixels, not owned; they must stay valid until DeleteDC has written to them.
  uint8_t* Bits;
  // Points into Section's own memory, so it is gone once Section is deleted.
  const uint8_t* Copy;
  size_t Bytes;
  ::HBITMAP Section;
  ::HGDIOBJ Old;
};
std::mutex gCallCopyLock;
// Searched by context handle in DeleteDC; few entries are expected at a time, as each lives only
// from CreateCallDIBDC to its DeleteDC.
std::vector<std::pair<::HDC, TCallCopy>> gCallCopies;

}  // namespace

// Builds a memory context over a private section filled from Bits. Drawing is not visible in Bits
// until DeleteDC copies the section back, so the caller must end with DeleteDC even if it drew
// nothing more. Null means nothing was allocated or registered.
HDC CreateCallDIBDC(const BITMAPINFO* Info, void* Bits) {
  TPixelFormat format;
  int height = 0;
  int64_t stride = 0;
  // Checked before anything is created, so this exit has nothing to release; height and stride
  // also give the byte count copied in both directions.
  if (!Bits || !ParseFormat(Info, format) || !DIBRows(Info->bmiHeader, height, stride)) return nullptr;
  ::HDC dc = ::CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  void* copy = nullptr;
  // The section has the header's layout, row order and colour table: the bytes match one to one.
  ::HBITMAP section = ::CreateDIBSection(dc, System(Info), DIB_RGB_COLORS, &copy, nullptr, 0);
  if (!section || !copy) {
    if (section) ::DeleteObject(section);
    ::DeleteDC(dc);
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(height) * static_cast<size_t>(stride);
  // The existing pixels go in first, since drawing may blend with them or cover only a part, and
  // the whole block is written back later.
  std::memcpy(copy, Bits, bytes);
  ::HGDIOBJ old = ::SelectObject(dc, section);
  std::lock_guard<std::mutex> g(gCallCopyLock);
  gCallCopies.push_back({dc, TCallCopy{static_cast<uint8_t*>(Bits), static_cast<const uint8_t*>(copy), bytes, section, old}});
  return reinterpret_cast<HDC>(dc);
}

// Deletes any context, and for one from CreateCallDIBDC first delivers the drawn pixels to the
// caller's memory.
bool DeleteDC(HDC DC) {
  if (!DC) return false;
  std::optional<TCallCopy> copied;
  {
    // The entry is taken out under the lock and finished outside it, so the pixel copy holds up no
    // other thread. It also leaves the list before the handle is released, so a new context given
    // the same handle value cannot meet the old entry.
    std::lock_guard<std::mutex> g(gCallCopyLock);
    auto it = std::find_if(gCallCopies.begin(), gCallCopies.end(), [&](const auto& e) { return e.first == System(DC); });
    if (it != gCallCopies.end()) {
      copied = it->second;
      gCallCopies.erase(it);
    }
  }
  // The order matters: GDI batches drawing, so the flush must come before the section's memory is
  // read; the old bitmap goes back in before the section is deleted, because a bitmap should not
  // be deleted while selected.
  if (copied) {
    ::GdiFlush();
    std::memcpy(copied->Bits, copied->Copy, copied->Bytes);
    ::SelectObject(System(DC), copied->Old);
    ::DeleteObject(copied->Section);
  }
  return ::DeleteDC(System(DC));
}

// Describes the pixels of the section selected into DC, with Bits at the top row and Stride
// leading one row down. Origins and clip are not applied. It does not flush, so call GdiFlush
// before touching the pixels after GDI drawing.
TDeviceTarget GetDeviceTarget(HDC DC) {
  DIBSECTION section{};
  HGDIOBJ bitmap = DC ? ::GetCurrentObject(System(DC), OBJ_BITMAP) : nullptr;
  // GetObjectW fills a whole DIBSECTION only for a DIB section; for an ordinary bitmap, such as
  // the one a new memory context starts with, it returns a smaller size and the target stays
  // empty.
  if (!bitmap || ::GetObjectW(bitmap, sizeof section, &section) != sizeof section || !section.dsBm.bmBits) return {};
  TDeviceTarget t;
  t.Width = section.dsBm.bmWidth;
  t.Height = section.dsBm.bmHeight;
  t.BitCount = section.dsBm.bmBitsPixel;
  t.Stride = section.dsBm.bmWidthBytes;
  t.Bits = static_cast<uint8_t*>(section.dsBm.bmBits);
  std::lock_guard g(gSectionLock);
  // With 4 rows of 16 bytes, Bits moves on by 3 * 16 = 48 and Stride becomes -16, so row 3 lands
  // at 48 - 48 = 0, the start of the memory.
  if (gBottomUp.count(bitmap)) {  // the top row is the last in memory
    t.Bits += (t.Height - 1) * t.Stride;
    t.Stride = -t.Stride;
  }
  return t;
}

void GdiFlush() { ::GdiFlush(); }

HBITMAP CreateDIBSection(HDC DC, const BITMAPINFO* Info, uint32_t Usage, void** Bits) {
  if (!Info) return nullptr;
  HBITMAP section = Ours<BitmapRecord>(::CreateDIBSection(System(DC), System(Info), Usage, Bits, nullptr, 0));
  // A positive height in the header means bottom-up rows, a negative one top-down.
  if (section && Info->bmiHeader.biHeight > 0) {
    std::lock_guard g(gSectionLock);
    gBottomUp.insert(section);
  }
  return section;
}
bool DeleteBitmap(HBITMAP Bitmap) {
  // When the system refuses the deletion, the row-order record stays, as the bitmap may still be
  // in use.
  if (!Bitmap || !::DeleteObject(reinterpret_cast<HGDIOBJ>(Bitmap))) return false;
  std::lock_guard g(gSectionLock);
  gBottomUp.erase(Bitmap);
  return true;
}
HBITMAP SelectBitmap(HDC DC, HBITMAP Bitmap) {
  return Ours<BitmapRecord>(::SelectObject(System(DC), reinterpret_cast<HGDIOBJ>(Bitmap)));
}
int SetDIBColorTable(HDC DC, int Start, int Count, const RGBQUAD* Colors) {
  // Refused before the casts below, which would turn a negative start or count into a huge
  // unsigned one.
  if (Start < 0 || Count <= 0 || !Colors) return 0;
  return static_cast<int>(::SetDIBColorTable(System(DC), static_cast<UINT>(Start), static_cast<UINT>(Count),
                                             reinterpret_cast<const ::RGBQUAD*>(Colors)));
}

// ---- Origins and clip ---------------------------------------------------------------------

bool SetWindowOrgEx(HDC DC, int X, int Y, TPoint* Old) { return ::SetWindowOrgEx(System(DC), X, Y, System(Old)); }
bool GetWindowOrgEx(HDC DC, TPoint* Origin) { return ::GetWindowOrgEx(System(DC), System(Origin)); }
bool SetViewportOrgEx(HDC DC, int X, int Y, TPoint* Old) { return ::SetViewportOrgEx(System(DC), X, Y, System(Old)); }
bool GetViewportOrgEx(HDC DC, TPoint* Origin) { return ::GetViewportOrgEx(System(DC), System(Origin)); }
bool OffsetViewportOrgEx(HDC DC, int DX, int DY, TPoint* Old) {
  return ::OffsetViewportOrgEx(System(DC), DX, DY, System(Old));
}

// The system keeps the visible region of a window's context itself.
void SetSystemClipRgn(HDC, HRGN) {}

int SelectClipRgn(HDC DC, HRGN Rgn) { return ::SelectClipRgn(System(DC), SystemRegion(Rgn)); }
int ExtSelectClipRgn(HDC DC, HRGN Rgn, int Mode) { return ::ExtSelectClipRgn(System(DC), SystemRegion(Rgn), Mode); }
int IntersectClipRect(HDC DC, int Left, int Top, int Right, int Bottom) {
  return ::IntersectClipRect(System(DC), Left, Top, Right, Bottom);
}
int ExcludeClipRect(HDC DC, int Left, int Top, int Right, int Bottom) {
  return ::ExcludeClipRect(System(DC), Left, Top, Right, Bottom);
}
int GetClipBox(HDC DC, TRect* Box) {
  RECT box{};
  const int kind = ::GetClipBox(System(DC), &box);
  // An empty clip gives an all-zero box, whatever coordinates the system reports; a failed call
  // gives the same, as box starts at zero, and only the returned kind tells them apart.
  if (Box) *Box = kind == NULLREGION ? TRect{} : TRect{box.left, box.top, box.right, box.bottom};
  return kind;
}
// The system answers 1 when Rgn was filled, 0 when the context has no clip region and -1 on error,
// which a null Rgn also gets.
int GetClipRgn(HDC DC, HRGN Rgn) { return Rgn ? ::GetClipRgn(System(DC), SystemRegion(Rgn)) : -1; }
int SaveDC(HDC DC) { return ::SaveDC(System(DC)); }
// A positive Saved is a level returned by SaveDC; a negative one counts back, -1 being the latest.
// Levels saved after the restored one are dropped.
bool RestoreDC(HDC DC, int Saved) { return ::RestoreDC(System(DC), Saved); }

// ---- Drawing objects ------------------------------------------------------------------------

HBRUSH CreateSolidBrush(TColor Color) { return Ours<BrushRecord>(::CreateSolidBrush(static_cast<COLORREF>(Color))); }
HBRUSH GetNullBrush() { return Ours<BrushRecord>(::GetStockObject(NULL_BRUSH)); }
bool DeleteBrush(HBRUSH Brush) { return Brush && ::DeleteObject(reinterpret_cast<HGDIOBJ>(Brush)); }
HPEN CreatePen(int Style, int Width, TColor Color) {
  return Ours<PenRecord>(::CreatePen(Style, Width, static_cast<COLORREF>(Color)));
}
bool DeletePen(HPEN Pen) { return Pen && ::DeleteObject(reinterpret_cast<HGDIOBJ>(Pen)); }
HBRUSH SelectBrush(HDC DC, HBRUSH Brush) {
  return Ours<BrushRecord>(::SelectObject(System(DC), reinterpret_cast<HGDIOBJ>(Brush)));
}
HPEN SelectPen(HDC DC, HPEN Pen) { return Ours<PenRecord>(::SelectObject(System(DC), reinterpret_cast<HGDIOBJ>(Pen))); }
TColor SetBkColor(HDC DC, TColor Color) {
  return static_cast<TColor>(::SetBkColor(System(DC), static_cast<COLORREF>(Color)));
}
TColor GetBkColor(HDC DC) { return static_cast<TColor>(::GetBkColor(System(DC))); }
int SetStretchBltMode(HDC DC, int Mode) { return ::SetStretchBltMode(System(DC), Mode); }
int GetStretchBltMode(HDC DC) { return ::GetStretchBltMode(System(DC)); }

HPALETTE CreatePalette(const RGBQUAD* Entries, int Count) {
  if (!Entries || Count <= 0 || Count > 256) return nullptr;
  // LOGPALETTE already holds one entry, so this is one entry more than needed.
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(Count));
  auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = static_cast<uint16_t>(Count);
  // RGBQUAD stores blue first and PALETTEENTRY red first, so channels are matched by name rather
  // than copied as bytes.
  for (int i = 0; i < Count; ++i)
    palette->palPalEntry[i] = {Entries[i].rgbRed, Entries[i].rgbGreen, Entries[i].rgbBlue, 0};
  return CreatePalette(palette);
}

bool DeletePalette(HPALETTE Palette) { return Palette && ::DeleteObject(reinterpret_cast<::HPALETTE>(Palette)); }

int GetPaletteEntries(HPALETTE Palette, int Start, int Count, RGBQUAD* Entries) {
  if (!Palette || Start < 0) return 0;
  // Without a buffer this asks for the palette's size; Start and Count play no part, so it comes
  // before the test of Count.
  if (!Entries) return static_cast<int>(::GetPaletteEntries(reinterpret_cast<::HPALETTE>(Palette), 0, 0, nullptr));
  if (Count <= 0) return 0;
  std::vector<PALETTEENTRY> entries(static_cast<size_t>(Count));
  const int n = GetPaletteEntries(Palette, Start, Count, entries.data());
  // Only the n entries actually read are written; the rest of the caller's array is left as it
  // was.
  for (int i = 0; i < n; ++i) Entries[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  return n;
}

HPALETTE SelectPalette(HDC DC, HPALETTE Palette, bool ForceBackground) {
  return Ours<PaletteRecord>(::SelectPalette(System(DC), reinterpret_cast<::HPALETTE>(Palette), ForceBackground));
}
// Maps the palette last chosen with SelectPalette, so it comes after that call. The system's error
// value, all bits set, becomes -1 here.
int RealizePalette(HDC DC) { return static_cast<int>(::RealizePalette(System(DC))); }

// ---- Drawing --------------------------------------------------------------------------------

bool FillSolidRect(HDC DC, const TRect& R, TColor Color) {
  const COLORREF old = ::SetBkColor(System(DC), static_cast<COLORREF>(Color));
  const bool done = ::ExtTextOutW(System(DC), 0, 0, ETO_OPAQUE, System(R), nullptr, 0, nullptr);
  ::SetBkColor(System(DC), old);
  return done;
}
bool FillRect(HDC DC, const TRect& R, HBRUSH Brush) {
  return ::FillRect(System(DC), System(R), reinterpret_cast<::HBRUSH>(Brush)) != 0;
}
bool FrameRect(HDC DC, const TRect& R, HBRUSH Brush) {
  return ::FrameRect(System(DC), System(R), reinterpret_cast<::HBRUSH>(Brush)) != 0;
}
// Outlines with the selected pen and fills with the selected brush; the right and bottom edges are
// exclusive.
bool Rectangle(HDC DC, int Left, int Top, int Right, int Bottom) {
  return ::Rectangle(System(DC), Left, Top, Right, Bottom);
}
bool MoveToEx(HDC DC, int X, int Y, TPoint* Old) { return ::MoveToEx(System(DC), X, Y, System(Old)); }
// Draws from the current position, set by MoveToEx or the previous LineTo, up to but not including
// the end point, which becomes the new position.
bool LineTo(HDC DC, int X, int Y) { return ::LineTo(System(DC), X, Y); }
TColor SetPixel(HDC DC, int X, int Y, TColor Color) {
  return static_cast<TColor>(::SetPixel(System(DC), X, Y, static_cast<COLORREF>(Color)));
}
TColor GetPixel(HDC DC, int X, int Y) { return static_cast<TColor>(::GetPixel(System(DC), X, Y)); }

bool BitBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SX, int SY, uint32_t Rop) {
  return ::BitBlt(System(Dest), X, Y, Width, Height, System(Src), SX, SY, Rop);
}
bool StretchBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SX, int SY, int SWidth, int SHeight,
                uint32_t Rop) {
  return ::StretchBlt(System(Dest), X, Y, Width, Height, System(Src), SX, SY, SWidth, SHeight, Rop);
}
bool AlphaBlend(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SX, int SY, int SWidth, int SHeight,
                BLENDFUNCTION Blend) {
  // Copied field by field because the system takes its own type by value, where a pointer cast as
  // used elsewhere does not apply.
  const ::BLENDFUNCTION blend{Blend.BlendOp, Blend.BlendFlags, Blend.SourceConstantAlpha, Blend.AlphaFormat};
  return ::GdiAlphaBlend(System(Dest), X, Y, Width, Height, System(Src), SX, SY, SWidth, SHeight, blend);
}
int SetDIBitsToDevice(HDC Dest, int X, int Y, int Width, int Height, int SX, int SY, const void* Bits,
                      const BITMAPINFO* Info) {
  if (!Info || !Bits || Width <= 0 || Height <= 0) return 0;
  const int columns = Info->bmiHeader.biWidth;
  const int rows = Info->bmiHeader.biHeight < 0 ? -Info->bmiHeader.biHeight : Info->bmiHeader.biHeight;
  // The portable call counts the rectangle's rows from the picture's top and takes only what
  // lies inside the picture; the system counts from the bottom row, whichever way the rows
  // are stored, and places a rectangle reaching past the picture from that edge.
  const int left = std::max(SX, 0), top = std::max(SY, 0);
  // Added in 64 bits so that a large SX plus Width cannot overflow before being cut to the
  // picture.
  const int right = static_cast<int>(std::min<int64_t>(int64_t{SX} + Width, columns));
  const int bottom = static_cast<int>(std::min<int64_t>(int64_t{SY} + Height, rows));
  if (right <= left || bottom <= top) return 0;
  // For an 8-row picture 10 wide, SX -2, SY 1 and size 5 by 3 give columns 0 to 3 and rows 1 to 4.
  // The target moves right by 2, the size becomes 3 by 3, and the system's source row is 8 - 4 =
  // 4.
  return ::SetDIBitsToDevice(System(Dest), X + (left - SX), Y + (top - SY), static_cast<DWORD>(right - left),
                             static_cast<DWORD>(bottom - top), left, rows - bottom, 0, static_cast<UINT>(rows), Bits,
                             System(Info), DIB_RGB_COLORS);
}
// Unlike SetDIBitsToDevice, the source rectangle is neither cut to the picture nor converted, so
// it must be given in the system's own terms.
int StretchDIBits(HDC Dest, int X, int Y, int Width, int Height, int SX, int SY, int SWidth, int SHeight,
                  const void* Bits, const BITMAPINFO* Info, uint32_t Usage, uint32_t Rop) {
  if (!Info || !Bits) return 0;
  return ::StretchDIBits(System(Dest), X, Y, Width, Height, SX, SY, SWidth, SHeight, Bits, System(Info), Usage, Rop);
}

}  // namespace win
