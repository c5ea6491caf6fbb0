// Device contexts: every drawing call maps logical to device coordinates, cuts the result
// into the rectangles of the effective clip (system clip, application clip and target
// bounds, cached as one pixman region until one of them changes) and writes each part.
#include "platform/win/DeviceContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win/DIBFormats.h"
#include "platform/win/RegionPixman.h"
#include "platform/win/Regions.h"

namespace win {

// Draws fills, lines and copies straight into pixel memory described by a TDeviceTarget. A context
// comes from NewDC, receives its target from raw memory, a header block or a selected bitmap, and
// returns to a per-thread pool through DeleteDC. EffectiveClip hands out a cached region, so
// whatever changes a clip or the target of a context in use must set ClipDirty. All parsed formats
// can be read, but just 24-bit and 32-bit targets are written. Contexts point to their bitmap,
// brush, pen and palette without owning them.
struct BitmapRecord {
  TDeviceTarget Target;
  TPixelFormat Format;
};

struct BrushRecord {
  TColor Color = 0xFFFFFF;
  bool Null = false;
  // Stock brushes are statics, not heap objects, so DeleteBrush must refuse them.
  bool Stock = false;
};

struct PenRecord {
  TColor Color = 0;
  int Width = 1;
  bool Null = false;
  bool Stock = false;
};

struct PaletteRecord {
  std::vector<RGBQUAD> Entries;
};

namespace {

BrushRecord StockWhiteBrush{0xFFFFFF, false, true};
BrushRecord StockNullBrush{0, true, true};
PenRecord StockBlackPen{0, 1, false, true};

// SaveDC copies this state whole and RestoreDC brings it back. What lies outside it, such as the
// target, the bitmap and the system clip, is not affected by a restore.
struct TDCState {
  TPoint WindowOrg, ViewportOrg;
  // The application's clip, device coordinates; a value, so saving a rectangle costs no
  // allocation.
  TRegion AppClip;
  bool HasAppClip = false;
  HBRUSH Brush = nullptr;
  HPEN Pen = nullptr;
  HPALETTE Palette = nullptr;
  TColor BkColor = 0xFFFFFF;
  int StretchMode = BLACKONWHITE;
  // Kept in logical coordinates and mapped when LineTo draws, so an origin changed after MoveToEx
  // shifts the start of the line as well.
  TPoint PenPos;
};

}  // namespace

struct DCRecord {
  TDeviceTarget Target;
  // A copy of the selected bitmap's format, colour table included; SetDIBColorTable must refresh
  // it after changing the bitmap's.
  TPixelFormat Format;
  HBITMAP Bitmap = nullptr;
  TDCState S;
  // Set by the window system for a window's context; a value, so a context costs no region
  // handle of its own.
  TRegion SystemClip;
  bool HasSystemClip = false;
  // Levels count from 1: SaveDC answers the new size of this stack.
  std::vector<TDCState> Saved;
  TRegion Clip;  // effective, device coordinates
  bool ClipDirty = true;
};

namespace {

// Fills and copies quietly leave other targets alone, while SetPixel answers CLR_INVALID for them.
bool Writable(const TDeviceTarget& t) { return t.Bits && (t.BitCount == 32 || t.BitCount == 24); }

// Neither this nor FillSpan checks bounds; callers pass spans already cut to the effective clip,
// which lies inside the target.
void WriteRow(const TDeviceTarget& t, int x, int y, const uint32_t* px, int n) {
  uint8_t* row = RowPtr(t, y);
  if (t.BitCount == 32) {
    std::memmove(row + int64_t{x} * 4, px, static_cast<size_t>(n) * 4);
  } else {
    uint8_t* p = row + int64_t{x} * 3;
    for (int i = 0; i < n; ++i, p += 3) {
      p[0] = static_cast<uint8_t>(px[i]);
      p[1] = static_cast<uint8_t>(px[i] >> 8);
      p[2] = static_cast<uint8_t>(px[i] >> 16);
    }
  }
}

// The pixel of a colour as the system's fills, frames, lines and set pixels write it: the
// fourth byte of a 32-bit pixel is left 0, so a surface that needs opaque pixels afterwards
// must set it itself.
uint32_t ColorPixel(TColor c) {
  uint32_t v = static_cast<uint32_t>(c);
  // Red is the lowest byte of a TColor but bits 16 to 23 of a pixel, so the outer bytes change
  // places: 0x0000FF becomes 0xFF0000.
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// The reverse of ColorPixel, with the fourth byte dropped: 0xFF102030 becomes 0x302010.
TColor PixelToColor(uint32_t p) {
  return static_cast<TColor>(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
}

void FillSpan(const TDeviceTarget& t, int x, int y, int n, uint32_t px) {
  uint8_t* row = RowPtr(t, y);
  if (t.BitCount == 32) {
    std::fill_n(reinterpret_cast<uint32_t*>(row) + x, n, px);
  } else {
    uint8_t* p = row + int64_t{x} * 3;
    for (int i = 0; i < n; ++i, p += 3) {
      p[0] = static_cast<uint8_t>(px);
      p[1] = static_cast<uint8_t>(px >> 8);
      p[2] = static_cast<uint8_t>(px >> 16);
    }
  }
}

void FormatFor32(TPixelFormat& f) {
  // No colour table: a 32-bit format never reads one. The masks' shifts and widths are
  // written out: every paint makes a context of this format.
  f.BitCount = 32;
  // FreeDC leaves the format alone, so a reused record may still carry the count of an earlier
  // colour table.
  f.ColorCount = 0;
  const uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
  for (int i = 0; i < 3; ++i) {
    f.Masks[i] = masks[i];
    f.Shifts[i] = 16 - 8 * i;
    f.Bits[i] = 8;
  }
}

TRect TargetBounds(HDC dc) { return TRect{0, 0, std::max(0, dc->Target.Width), std::max(0, dc->Target.Height)}; }

// Narrows Box by a region that is one rectangle or empty; false for more rectangles. Read
// from pixman's fields: no list means the extents are the one rectangle.
inline bool NarrowBySimple(const TRegion& R, TRect& Box) {
  const pixman_region32_t* p = Pix(R);
  if (p->data) {
    if (p->data->numRects > 1) return false;
    if (p->data->numRects == 0) {
      Box = TRect{};
      return true;
    }
  }
  // Reached with no list or a list of one; in both cases the extents are the rectangle itself.
  Box = IntersectRect(Box, TRect{p->extents.x1, p->extents.y1, p->extents.x2, p->extents.y2});
  return true;
}

// The effective clip when it is one rectangle or empty, found without building it: painting
// narrows and restores clips per control, and most of them are rectangles.
bool SimpleClip(HDC dc, TRect& Box) {
  Box = TargetBounds(dc);
  // A false answer may leave Box narrowed by the system clip already, so callers must not use it
  // then.
  if (dc->HasSystemClip && !NarrowBySimple(dc->SystemClip, Box)) return false;
  if (dc->S.HasAppClip && !NarrowBySimple(dc->S.AppClip, Box)) return false;
  if (Box.IsEmpty()) Box = TRect{};
  return true;
}

const pixman_region32_t* EffectiveClip(HDC dc) {
  if (dc->ClipDirty) {
    TRect box;
    if (SimpleClip(dc, box)) {
      dc->Clip.Set(box);
    } else {
      // Some clip has several rectangles, so the region is built in full. It starts from the
      // target's bounds to keep all drawing inside the pixel memory.
      dc->Clip.Set(TargetBounds(dc));
      if (dc->HasSystemClip) dc->Clip.Intersect(dc->SystemClip);
      if (dc->S.HasAppClip) dc->Clip.Intersect(dc->S.AppClip);
    }
    dc->ClipDirty = false;
  }
  // Points into the context's own record and holds good until the clip is next rebuilt.
  return Pix(dc->Clip);
}

TPoint ToDevice(HDC dc, int x, int y) {
  // Mapping is a shift without scaling: with a window origin of 10 and a viewport origin of 100,
  // logical 15 becomes device 105.
  return TPoint{x - dc->S.WindowOrg.X + dc->S.ViewportOrg.X, y - dc->S.WindowOrg.Y + dc->S.ViewportOrg.Y};
}

TRect ToDevice(HDC dc, const TRect& r) {
  // One corner is mapped and the size carried over, which is enough because mapping never scales.
  TPoint a = ToDevice(dc, r.Left, r.Top);
  return TRect{a.X, a.Y, a.X + r.Width(), a.Y + r.Height()};
}

// Most calls turn an inverted rectangle round, as the system's do.
TRect Upright(const TRect& r) {
  return TRect{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right), std::max(r.Top, r.Bottom)};
}

// The brush fill takes an inverted side as a negative extent from its first edge, as the
// system's pattern block does: Left 5, Right 2 covers 3 to 5.
TRect Extent(const TRect& r) {
  auto side = [](int From, int To, int& Low, int& High) {
    // High is exclusive: From 5 and To 2 give Low 3 and High 6, hence pixels 3, 4 and 5. Equal
    // ends give an empty side.
    Low = To < From ? To + 1 : From;
    High = To < From ? From + 1 : To;
  };
  TRect out;
  side(r.Left, r.Right, out.Left, out.Right);
  side(r.Top, r.Bottom, out.Top, out.Bottom);
  return out;
}

// Calls fn for each part of the device rectangle r inside the clip.
template <typename F>
void ForEachClipped(HDC dc, const TRect& r, F&& fn) {
  if (r.IsEmpty()) return;
  const pixman_region32_t* clip = EffectiveClip(dc);
  int n = 0;
  // The boxes belong to the cached region, so fn must not change this context's clip during the
  // loop.
  const pixman_box32_t* b = pixman_region32_rectangles(const_cast<pixman_region32_t*>(clip), &n);
  for (int i = 0; i < n; ++i) {
    TRect part = IntersectRect(r, TRect{b[i].x1, b[i].y1, b[i].x2, b[i].y2});
    if (!part.IsEmpty()) fn(part);
  }
}

// The effective clip includes the target's bounds, so a true answer also means that the pixel lies
// within the target.
bool InClip(HDC dc, TPoint p) {
  return pixman_region32_contains_point(const_cast<pixman_region32_t*>(EffectiveClip(dc)), p.X, p.Y, nullptr);
}

void FillDevice(HDC dc, const TRect& r, uint32_t px) {
  if (!Writable(dc->Target)) return;
  ForEachClipped(dc, r, [&](const TRect& part) {
    for (int y = part.Top; y < part.Bottom; ++y) FillSpan(dc->Target, part.Left, y, part.Width(), px);
  });
}

void InvertDevice(HDC dc, const TRect& r) {
  if (!Writable(dc->Target)) return;
  const int size = dc->Target.BitCount / 8;
  ForEachClipped(dc, r, [&](const TRect& part) {
    for (int y = part.Top; y < part.Bottom; ++y) {
      uint8_t* p = RowPtr(dc->Target, y) + int64_t{part.Left} * size;
      // Complementing whole bytes means that inverting the same area twice restores it.
      for (int64_t i = 0, n = int64_t{part.Width()} * size; i < n; ++i) p[i] = static_cast<uint8_t>(~p[i]);
    }
  });
}

// Records of deleted contexts, kept for the next ones: a paint makes and frees a context
// each time, and a reused record brings its save stack's room along.
struct TDCPool {
  std::vector<DCRecord*> Free;
  ~TDCPool() {
    for (DCRecord* dc : Free) delete dc;
    Gone = true;
  }
  // Set once this thread's pool has been destroyed. Contexts made or freed later on the thread
  // then go straight to the heap and leave the dead vector alone.
  static thread_local inline bool Gone = false;
};
// One pool per thread needs no lock; a context joins the pool of the thread that frees it.
thread_local TDCPool gDCPool;
constexpr size_t kPooledDCs = 8;

HDC NewDC() {
  DCRecord* dc;
  if (TDCPool::Gone || gDCPool.Free.empty()) {
    dc = new DCRecord;
  } else {
    dc = gDCPool.Free.back();
    gDCPool.Free.pop_back();
  }
  // Brush and pen are set here and the select functions refuse null, so Rectangle and LineTo can
  // use them without a test. Target and format are left to the caller.
  dc->S.Brush = &StockWhiteBrush;
  dc->S.Pen = &StockBlackPen;
  return dc;
}

void FreeDC(HDC dc) {
  if (TDCPool::Gone || gDCPool.Free.size() >= kPooledDCs) {
    delete dc;
    return;
  }
  // Clears what the next user must not inherit. The format stays because each creating function
  // sets it, and the old cached region is harmless while ClipDirty is set.
  dc->Target = TDeviceTarget{};
  dc->Bitmap = nullptr;
  dc->S = TDCState{};
  // Clearing keeps the vector's capacity, which is the room a reused record brings along.
  dc->Saved.clear();
  dc->SystemClip.Clear();
  dc->HasSystemClip = false;
  dc->ClipDirty = true;
  gDCPool.Free.push_back(dc);
}

void SetAppClip(HDC dc, HRGN rgn) {
  // Null means no application clip at all, so drawing is free up to the other limits; an empty
  // region would hide everything.
  dc->S.HasAppClip = rgn != nullptr;
  if (rgn)
    dc->S.AppClip = *rgn;
  else
    dc->S.AppClip.Clear();
  dc->ClipDirty = true;
}

int ClipKind(HDC dc) {
  TRect box;
  // Answers without building the region, which stays dirty until drawing needs it.
  if (dc->ClipDirty && SimpleClip(dc, box)) return box.IsEmpty() ? NULLREGION : SIMPLEREGION;
  int n = pixman_region32_n_rects(const_cast<pixman_region32_t*>(EffectiveClip(dc)));
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}


bool Plain32(const TPixelFormat& f) {
  return f.BitCount == 32 && f.Masks[0] == 0xFF0000 && f.Masks[1] == 0xFF00 && f.Masks[2] == 0xFF;
}

// Source reading for the copies: a row of Count pixels of src at device (x, y).
struct TSourceView {
  const TDeviceTarget* T;
  const TPixelFormat* F;
  bool Valid(int x, int y, int w, int h) const {
    return T->Bits && x >= 0 && y >= 0 && x + w <= T->Width && y + h <= T->Height;
  }
  // ReadRow does no bounds check, so the span must lie inside the source; the copies cut it first.
  void Read(int x, int y, int n, uint32_t* out) const { ReadRow(*F, RowPtr(*T, y), x, n, out); }
  // As the system copies: the fourth byte comes along only from a plain 32-bit source and is
  // 0 from any other.
  void ReadCopied(int x, int y, int n, uint32_t* out) const {
    Read(x, y, n, out);
    if (!Plain32(*F))
      for (int i = 0; i < n; ++i) out[i] &= 0xFFFFFFu;
  }
};

// Cuts a copy of w x h at source (sx, sy) to the source bounds, moving (dx, dy) along.
bool ClipToSource(const TDeviceTarget& src, int& dx, int& dy, int& w, int& h, int& sx, int& sy) {
  // With sx -4, dx 10 and w 20 the copy becomes sx 0, dx 14 and w 16. The source position is
  // zeroed last because the other two steps use it.
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  w = std::min(w, src.Width - sx);
  h = std::min(h, src.Height - sy);
  // A source position beyond the far edge leaves a size of zero or less, and there is nothing to
  // copy.
  return w > 0 && h > 0;
}

// Unscaled copy from a source view into dc at device position (dx, dy), rows through fn.
template <typename F>
void CopyRows(HDC dc, int dx, int dy, int w, int h, const TSourceView& src, int sx, int sy, F&& combine) {
  if (!Writable(dc->Target) || !ClipToSource(*src.T, dx, dy, w, h, sx, sy)) return;
  // Sized after the cut, so w is positive and no clipped part is wider than the buffers.
  std::vector<uint32_t> s(static_cast<size_t>(w)), t(static_cast<size_t>(w));
  // When a picture is copied downwards onto itself, each part runs from its last row up, or rows
  // would be overwritten before they are read. Overlap within a row does no harm, because the row
  // is read whole before it is written.
  bool bottomUp = src.T->Bits == dc->Target.Bits && dy > sy;
  ForEachClipped(dc, TRect{dx, dy, dx + w, dy + h}, [&](const TRect& part) {
    int n = part.Width();
    for (int k = 0; k < part.Height(); ++k) {
      int y = bottomUp ? part.Bottom - 1 - k : part.Top + k;
      // The part's offset within the destination rectangle is also its offset from the source
      // corner.
      src.Read(sx + part.Left - dx, sy + y - dy, n, s.data());
      combine(s.data(), t.data(), part.Left, y, n);
    }
  });
}

// The unscaled copy of the blits: plain 32-bit rows move straight across with their fourth
// byte, others convert and leave it 0.
void CopyPixels(HDC dc, int dx, int dy, int w, int h, const TSourceView& src, int sx, int sy) {
  const TDeviceTarget& t = dc->Target;
  if (!Plain32(*src.F) || t.BitCount != 32) {
    CopyRows(dc, dx, dy, w, h, src, sx, sy, [&](const uint32_t* px, uint32_t* tmp, int x, int y, int n) {
      for (int i = 0; i < n; ++i) tmp[i] = px[i] & 0xFFFFFFu;
      WriteRow(t, x, y, tmp, n);
    });
    return;
  }
  if (!Writable(t) || !ClipToSource(*src.T, dx, dy, w, h, sx, sy)) return;
  const bool bottomUp = src.T->Bits == t.Bits && dy > sy;
  ForEachClipped(dc, TRect{dx, dy, dx + w, dy + h}, [&](const TRect& part) {
    for (int k = 0; k < part.Height(); ++k) {
      int y = bottomUp ? part.Bottom - 1 - k : part.Top + k;
      // Source and destination may overlap in one row when a picture is shifted sideways on
      // itself, hence memmove.
      std::memmove(RowPtr(t, y) + int64_t{part.Left} * 4,
                   RowPtr(*src.T, sy + y - dy) + int64_t{sx + part.Left - dx} * 4, static_cast<size_t>(part.Width()) * 4);
    }
  });
}

// Rounds x / 255 to the nearest whole number without dividing, for products of two bytes: 127
// gives 0, 128 gives 1 and 128 * 255 gives 128.
inline uint32_t Div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

}  // namespace

// --- Contexts ---

HDC CreateCompatibleDC(HDC) {
  // Has no pixels until SelectBitmap gives it a target; its bounds are empty before that, so
  // drawing has no effect.
  HDC dc = NewDC();
  dc->Format = TPixelFormat{};
  return dc;
}

HDC CreatePixelDC(void* Bits, int Width, int Height, int64_t Stride) {
  HDC dc = NewDC();
  // The memory stays the caller's and must outlive the context. Stride is in bytes, and Bits is
  // the address of row 0.
  dc->Target = TDeviceTarget{static_cast<uint8_t*>(Bits), Width, Height, Stride, 32};
  FormatFor32(dc->Format);
  return dc;
}

HDC CreateDIBDC(const BITMAPINFO* Info, void* Bits) {
  TPixelFormat f;
  int height;
  int64_t stride;
  // ParseFormat comes first because it refuses a null Info, which DIBRows would otherwise read.
  if (!ParseFormat(Info, f) || !Bits || !DIBRows(Info->bmiHeader, height, stride)) return nullptr;
  HDC dc = NewDC();
  dc->Target = DIBTarget(Info->bmiHeader, static_cast<uint8_t*>(Bits), height, stride);
  dc->Format = f;
  return dc;
}

HDC CreateCallDIBDC(const BITMAPINFO* Info, void* Bits) { return CreateDIBDC(Info, Bits); }

bool DeleteDC(HDC DC) {
  if (!DC) return false;
  // The selected bitmap and objects are not freed with the context.
  FreeDC(DC);
  return true;
}

TDeviceTarget GetDeviceTarget(HDC DC) { return DC ? DC->Target : TDeviceTarget{}; }

// Nothing to do: drawing writes to memory at once and is never queued.
void GdiFlush() {}

// --- DIB sections ---

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* Info, uint32_t, void** Bits) {
  // Cleared first, so the caller sees null after a failure.
  if (Bits) *Bits = nullptr;
  TPixelFormat f;
  int height;
  int64_t stride;
  if (!ParseFormat(Info, f) || !DIBRows(Info->bmiHeader, height, stride)) return nullptr;
  // DIBRows has bounded the product. calloc makes the new picture start with all bytes 0.
  auto* mem = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride * height), 1));
  if (!mem) return nullptr;
  auto* b = new BitmapRecord;
  b->Target = DIBTarget(Info->bmiHeader, mem, height, stride);
  b->Format = f;
  // The caller gets the start of the storage, which for a bottom-up picture is its bottom row,
  // whereas Target.Bits is the top row.
  if (Bits) *Bits = mem;
  return b;
}

// Contexts copy the bitmap's target when selecting it, so it must be deselected before this frees
// the pixels.
bool DeleteBitmap(HBITMAP Bitmap) {
  if (!Bitmap) return false;
  uint8_t* mem = Bitmap->Target.Bits;
  // Undoes DIBTarget's shift to find the address calloc gave: with 3 rows and a stride of -8, Bits
  // is 16 bytes in and the sum steps back 16.
  if (Bitmap->Target.Stride < 0) mem += (Bitmap->Target.Height - 1) * Bitmap->Target.Stride;
  std::free(mem);
  delete Bitmap;
  return true;
}

HBITMAP SelectBitmap(HDC DC, HBITMAP Bitmap) {
  if (!DC) return nullptr;
  HBITMAP old = DC->Bitmap;
  DC->Bitmap = Bitmap;
  if (Bitmap) {
    DC->Target = Bitmap->Target;
    DC->Format = Bitmap->Format;
  } else {
    DC->Target = TDeviceTarget{};
  }
  // The target's bounds are part of the effective clip, so a new target makes the cached one
  // stale.
  DC->ClipDirty = true;
  return old;
}

int SetDIBColorTable(HDC DC, int Start, int Count, const RGBQUAD* Colors) {
  if (!DC || !DC->Bitmap || Start < 0 || Start >= 256) return 0;
  // Cut to the table's end: Start 250 with Count 10 sets 6 entries.
  Count = std::min(Count, 256 - Start);
  // Written to the bitmap first, so the colours remain after it is deselected, then copied to this
  // context, which reads from its own format.
  for (int i = 0; i < Count; ++i) DC->Bitmap->Format.Colors[Start + i] = Colors[i];
  DC->Format = DC->Bitmap->Format;
  return Count;
}

// --- Coordinates ---

bool SetWindowOrgEx(HDC DC, int X, int Y, TPoint* Old) {
  if (!DC) return false;
  if (Old) *Old = DC->S.WindowOrg;
  // ClipDirty is not touched by the origin functions, because clips are stored in device
  // coordinates and do not move with the origin.
  DC->S.WindowOrg = TPoint{X, Y};
  return true;
}

bool GetWindowOrgEx(HDC DC, TPoint* Origin) {
  if (!DC || !Origin) return false;
  *Origin = DC->S.WindowOrg;
  return true;
}

bool SetViewportOrgEx(HDC DC, int X, int Y, TPoint* Old) {
  if (!DC) return false;
  if (Old) *Old = DC->S.ViewportOrg;
  DC->S.ViewportOrg = TPoint{X, Y};
  return true;
}

bool GetViewportOrgEx(HDC DC, TPoint* Origin) {
  if (!DC || !Origin) return false;
  *Origin = DC->S.ViewportOrg;
  return true;
}

bool OffsetViewportOrgEx(HDC DC, int DX, int DY, TPoint* Old) {
  if (!DC) return false;
  if (Old) *Old = DC->S.ViewportOrg;
  DC->S.ViewportOrg.X += DX;
  DC->S.ViewportOrg.Y += DY;
  return true;
}

// --- Clipping ---

void SetSystemClipRgn(HDC DC, HRGN Rgn) {
  if (!DC) return;
  // The region is in device coordinates. Null lifts this clip and an empty region hides all
  // drawing.
  DC->HasSystemClip = Rgn != nullptr;
  if (Rgn)
    DC->SystemClip = *Rgn;
  else
    DC->SystemClip.Clear();
  DC->ClipDirty = true;
}

int SelectClipRgn(HDC DC, HRGN Rgn) { return ExtSelectClipRgn(DC, Rgn, RGN_COPY); }

int ExtSelectClipRgn(HDC DC, HRGN Rgn, int Mode) {
  if (!DC) return RGN_ERROR;
  if (Mode == RGN_COPY) {
    SetAppClip(DC, Rgn);
    return ClipKind(DC);
  }
  // Null has a meaning for RGN_COPY alone, where it removes the application's clip.
  if (!Rgn) return RGN_ERROR;
  // Combined in place: painting narrows the clip once per control, so no copy each time.
  if (!DC->S.HasAppClip) {
    // Without a clip so far, the whole target stands in as the first operand, so that excluding or
    // intersecting has something to cut.
    DC->S.AppClip.Set(TRect{0, 0, DC->Target.Width, DC->Target.Height});
    DC->S.HasAppClip = true;
  }
  int kind = CombineRgn(DC->S.AppClip.Handle(), DC->S.AppClip.Handle(), Rgn, Mode);
  DC->ClipDirty = true;
  return kind == RGN_ERROR ? RGN_ERROR : ClipKind(DC);
}

int IntersectClipRect(HDC DC, int Left, int Top, int Right, int Bottom) {
  if (!DC) return RGN_ERROR;
  TRect d = ToDevice(DC, Upright(TRect{Left, Top, Right, Bottom}));
  // Without a clip of its own the context starts from its target, as ExtSelectClipRgn does.
  TRect was = DC->S.HasAppClip ? TRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX} : TargetBounds(DC);
  // With a clip set, was starts as the full range, so narrowing turns it into exactly that clip;
  // without one it already holds the target's bounds.
  if (!DC->S.HasAppClip || NarrowBySimple(DC->S.AppClip, was)) {
    // A rectangle narrowed by a rectangle stays one: no region work.
    DC->S.AppClip.Set(IntersectRect(was, d));
    DC->S.HasAppClip = true;
    DC->ClipDirty = true;
    return ClipKind(DC);
  }
  // The clip has several rectangles here, so the new one is combined as a region.
  TRegion r(d);
  return ExtSelectClipRgn(DC, r.Handle(), RGN_AND);
}

int ExcludeClipRect(HDC DC, int Left, int Top, int Right, int Bottom) {
  if (!DC) return RGN_ERROR;
  TRegion r(ToDevice(DC, Upright(TRect{Left, Top, Right, Bottom})));
  // Cutting a hole can leave several rectangles, so this goes through the region code.
  return ExtSelectClipRgn(DC, r.Handle(), RGN_DIFF);
}

int GetClipBox(HDC DC, TRect* Box) {
  if (!DC) return RGN_ERROR;
  TRect simple;
  if (DC->ClipDirty && SimpleClip(DC, simple)) {
    if (Box) {
      // Logical (0, 0) maps to the whole offset, and subtracting it turns device values back into
      // logical ones: with a window origin of 10 the offset is -10, and device 5 becomes 15.
      TPoint d = ToDevice(DC, 0, 0);
      *Box = simple.IsEmpty() ? TRect{} : TRect{simple.Left - d.X, simple.Top - d.Y, simple.Right - d.X, simple.Bottom - d.Y};
    }
    return simple.IsEmpty() ? NULLREGION : SIMPLEREGION;
  }
  const pixman_region32_t* clip = EffectiveClip(DC);
  int kind = ClipKind(DC);
  if (Box) {
    if (kind == NULLREGION) {
      *Box = TRect{};
    } else {
      const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(clip));
      TPoint d = ToDevice(DC, 0, 0);
      *Box = TRect{e->x1 - d.X, e->y1 - d.Y, e->x2 - d.X, e->y2 - d.Y};
    }
  }
  return kind;
}

int GetClipRgn(HDC DC, HRGN Rgn) {
  // Answers -1 for bad arguments, 0 without an application clip, when Rgn is left as it was, and 1
  // when it was filled. The system clip is not reported.
  if (!DC || !Rgn) return -1;
  if (!DC->S.HasAppClip) return 0;
  *Rgn = DC->S.AppClip;
  return 1;
}

int SaveDC(HDC DC) {
  if (!DC) return 0;
  DC->Saved.push_back(DC->S);
  return static_cast<int>(DC->Saved.size());
}

bool RestoreDC(HDC DC, int Saved) {
  if (!DC || DC->Saved.empty()) return false;
  int n = static_cast<int>(DC->Saved.size());
  // Negative values count back from the latest: with 3 levels, -1 means level 3 and -3 means level
  // 1. Zero is refused by the range test.
  int target = Saved < 0 ? n + 1 + Saved : Saved;
  if (target < 1 || target > n) return false;
  // Drops the levels above the wanted one, which is then moved out and removed too, so it can be
  // restored once.
  DC->Saved.resize(static_cast<size_t>(target));
  DC->S = std::move(DC->Saved.back());
  DC->Saved.pop_back();
  DC->ClipDirty = true;
  return true;
}

// --- Objects ---

HBRUSH CreateSolidBrush(TColor Color) { return new BrushRecord{Color, false, false}; }
HBRUSH GetNullBrush() { return &StockNullBrush; }

bool DeleteBrush(HBRUSH Brush) {
  // The brush must no longer be selected in a context that will draw, as contexts keep just the
  // pointer.
  if (!Brush || Brush->Stock) return false;
  delete Brush;
  return true;
}

HPEN CreatePen(int Style, int Width, TColor Color) {
  // Widths below 1 are raised to 1.
  return new PenRecord{Color, std::max(1, Width), Style == PS_NULL, false};
}

bool DeletePen(HPEN Pen) {
  if (!Pen || Pen->Stock) return false;
  delete Pen;
  return true;
}

HBRUSH SelectBrush(HDC DC, HBRUSH Brush) {
  // Refusing null keeps the context's brush usable without a test.
  if (!DC || !Brush) return nullptr;
  HBRUSH old = DC->S.Brush;
  DC->S.Brush = Brush;
  return old;
}

HPEN SelectPen(HDC DC, HPEN Pen) {
  if (!DC || !Pen) return nullptr;
  HPEN old = DC->S.Pen;
  DC->S.Pen = Pen;
  return old;
}

TColor SetBkColor(HDC DC, TColor Color) {
  if (!DC) return CLR_INVALID;
  TColor old = DC->S.BkColor;
  DC->S.BkColor = Color;
  return old;
}

TColor GetBkColor(HDC DC) { return DC ? DC->S.BkColor : CLR_INVALID; }

int SetStretchBltMode(HDC DC, int Mode) {
  if (!DC) return 0;
  int old = DC->S.StretchMode;
  DC->S.StretchMode = Mode;
  return old;
}

int GetStretchBltMode(HDC DC) { return DC ? DC->S.StretchMode : 0; }

HPALETTE CreatePalette(const RGBQUAD* Entries, int Count) {
  if (!Entries || Count <= 0 || Count > 256) return nullptr;
  return new PaletteRecord{std::vector<RGBQUAD>(Entries, Entries + Count)};
}

bool DeletePalette(HPALETTE Palette) {
  if (!Palette) return false;
  delete Palette;
  return true;
}

int GetPaletteEntries(HPALETTE Palette, int Start, int Count, RGBQUAD* Entries) {
  if (!Palette || Start < 0) return 0;
  int n = static_cast<int>(Palette->Entries.size());
  // Without a buffer the call asks for the palette's size; with one it answers how many entries
  // were written.
  if (!Entries) return n;
  int k = 0;
  for (int i = Start; i < n && k < Count; ++i, ++k) Entries[k] = Palette->Entries[static_cast<size_t>(i)];
  return k;
}

HPALETTE SelectPalette(HDC DC, HPALETTE Palette, bool) {
  if (!DC) return nullptr;
  HPALETTE old = DC->S.Palette;
  DC->S.Palette = Palette;
  return old;
}

int RealizePalette(HDC DC) {
  // True-colour targets need no mapping.
  return DC && DC->S.Palette ? static_cast<int>(DC->S.Palette->Entries.size()) : 0;
}

// --- Drawing ---

bool FillSolidRect(HDC DC, const TRect& R, TColor Color) {
  if (!DC) return false;
  // An inverted rectangle is turned round here, unlike in FillRect: Left 5 and Right 2 cover 2 to
  // 4 here and 3 to 5 there.
  FillDevice(DC, ToDevice(DC, Upright(R)), ColorPixel(Color));
  return true;
}

bool FillRect(HDC DC, const TRect& R, HBRUSH Brush) {
  if (!DC || !Brush) return false;
  if (!Brush->Null) FillDevice(DC, ToDevice(DC, Extent(R)), ColorPixel(Brush->Color));
  return true;
}

bool FrameRect(HDC DC, const TRect& R, HBRUSH Brush) {
  if (!DC || !Brush) return false;
  // A null brush or an empty rectangle counts as success with nothing drawn; inverted sides are
  // not turned round.
  if (Brush->Null || R.IsEmpty()) return true;
  uint32_t px = ColorPixel(Brush->Color);
  TRect d = ToDevice(DC, R);
  FillDevice(DC, TRect{d.Left, d.Top, d.Right, d.Top + 1}, px);
  // For a height of 1 the maximum makes this strip empty, since the top strip has already covered
  // the row. The last side strip does the same for a width of 1.
  FillDevice(DC, TRect{d.Left, std::max(d.Top + 1, d.Bottom - 1), d.Right, d.Bottom}, px);
  FillDevice(DC, TRect{d.Left, d.Top + 1, d.Left + 1, d.Bottom - 1}, px);
  FillDevice(DC, TRect{std::max(d.Left + 1, d.Right - 1), d.Top + 1, d.Right, d.Bottom - 1}, px);
  return true;
}

bool Rectangle(HDC DC, int Left, int Top, int Right, int Bottom) {
  if (!DC) return false;
  TRect d = ToDevice(DC, Upright(TRect{Left, Top, Right, Bottom}));
  // The inside covers the whole rectangle first and the pen's edges go over it, so the order
  // matters.
  if (!DC->S.Brush->Null) FillDevice(DC, d, ColorPixel(DC->S.Brush->Color));
  if (!DC->S.Pen->Null) {
    int w = DC->S.Pen->Width;
    uint32_t px = ColorPixel(DC->S.Pen->Color);
    // The limits keep a wide pen inside the rectangle: at height 5 and width 3 the top strip takes
    // rows 0 to 2, the bottom 2 to 4, and the side strips are empty.
    FillDevice(DC, TRect{d.Left, d.Top, d.Right, std::min(d.Bottom, d.Top + w)}, px);
    FillDevice(DC, TRect{d.Left, std::max(d.Top, d.Bottom - w), d.Right, d.Bottom}, px);
    FillDevice(DC, TRect{d.Left, d.Top + w, std::min(d.Right, d.Left + w), d.Bottom - w}, px);
    FillDevice(DC, TRect{std::max(d.Left, d.Right - w), d.Top + w, d.Right, d.Bottom - w}, px);
  }
  return true;
}

bool MoveToEx(HDC DC, int X, int Y, TPoint* Old) {
  if (!DC) return false;
  if (Old) *Old = DC->S.PenPos;
  DC->S.PenPos = TPoint{X, Y};
  return true;
}

bool LineTo(HDC DC, int X, int Y) {
  if (!DC) return false;
  TPoint a = ToDevice(DC, DC->S.PenPos.X, DC->S.PenPos.Y);
  TPoint b = ToDevice(DC, X, Y);
  // Moved before the early return, so a null pen still advances the position.
  DC->S.PenPos = TPoint{X, Y};
  const PenRecord& pen = *DC->S.Pen;
  if (pen.Null || !Writable(DC->Target)) return true;
  uint32_t px = ColorPixel(pen.Color);
  // Wide pens draw a square at each step: width 3 reaches 1 pixel to either side, width 4 reaches
  // 1 back and 2 forward.
  int w = pen.Width, off = (w - 1) / 2;
  int dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
  int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
  // The error term decides which axis to step. From (0, 0) to (3, 1) it starts at 2, and the
  // pixels drawn are (0, 0), (1, 0) and (2, 1).
  int err = dx + dy;
  int x = a.X, y = a.Y;
  // The end point is not drawn, so joined lines do not write it twice and a line of no length
  // draws nothing.
  while (x != b.X || y != b.Y) {
    if (w == 1) {
      if (InClip(DC, TPoint{x, y})) FillSpan(DC->Target, x, y, 1, px);
    } else {
      FillDevice(DC, TRect{x - off, y - off, x - off + w, y - off + w}, px);
    }
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
  return true;
}

TColor SetPixel(HDC DC, int X, int Y, TColor Color) {
  if (!DC) return CLR_INVALID;
  TPoint d = ToDevice(DC, X, Y);
  // Tested before writing, because FillSpan would write outside the target.
  if (!Writable(DC->Target) || !InClip(DC, d)) return CLR_INVALID;
  FillSpan(DC->Target, d.X, d.Y, 1, ColorPixel(Color));
  return Color & 0xFFFFFF;
}

TColor GetPixel(HDC DC, int X, int Y) {
  if (!DC) return CLR_INVALID;
  TPoint d = ToDevice(DC, X, Y);
  // Needs pixels but not a writable format, so pictures with a colour table can be read too.
  if (!DC->Target.Bits || !InClip(DC, d)) return CLR_INVALID;
  uint32_t p;
  ReadRow(DC->Format, RowPtr(DC->Target, d.Y), d.X, 1, &p);
  return PixelToColor(p);
}

namespace {

// Nearest-pixel scaled copy from a source view into device rectangle (dx, dy, w, h); Merge
// ors the source into the target (SRCPAINT) instead of replacing it.
void StretchRows(HDC dc, int dx, int dy, int w, int h, const TSourceView& src, int sx, int sy, int sw, int sh,
                 bool Merge = false) {
  if (!Writable(dc->Target) || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || !src.T->Bits) return;
  // One whole source row is read at a time, and out needs room for at most the full destination
  // width.
  std::vector<uint32_t> row(static_cast<size_t>(src.T->Width)), out(static_cast<size_t>(w)), was;
  if (Merge) was.resize(static_cast<size_t>(w));
  auto write = [&](int first, int y, int n) {
    if (Merge) {
      // The target's present pixels are read just before the row is written back, so the merge
      // uses their current values.
      ReadRow(dc->Format, RowPtr(dc->Target, y), first, n, was.data());
      for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] |= was[static_cast<size_t>(i)];
    }
    WriteRow(dc->Target, first, y, out.data(), n);
  };
  ForEachClipped(dc, TRect{dx, dy, dx + w, dy + h}, [&](const TRect& part) {
    for (int y = part.Top; y < part.Bottom; ++y) {
      // Position times source size over destination size, rounded down: 2 rows spread over 4 give
      // 0, 0, 1, 1. The product is 64-bit so that large sizes do not overflow.
      int syy = sy + static_cast<int>((int64_t{y - dy} * sh) / h);
      // Rows that fall outside the source leave the target untouched.
      if (syy < 0 || syy >= src.T->Height) continue;
      src.ReadCopied(0, syy, src.T->Width, row.data());
      int n = 0, first = -1;
      for (int x = part.Left; x < part.Right; ++x) {
        int sxx = sx + static_cast<int>((int64_t{x - dx} * sw) / w);
        if (sxx < 0 || sxx >= src.T->Width) {
          // Columns outside the source end the current run; it is written now so that the pixels
          // at the gap stay as they were.
          if (n) write(first, y, n);
          n = 0;
          continue;
        }
        if (!n) first = x;
        out[static_cast<size_t>(n++)] = row[static_cast<size_t>(sxx)];
      }
      if (n) write(first, y, n);
    }
  });
}

// The operations without a source work on all four bytes as the system's do: white is
// 0xFFFFFFFF and black 0, inverting flips the fourth byte too, and the brush's pixel has it 0
// as every fill's. False for an operation that needs a source.
bool SourcelessBlt(HDC Dest, const TRect& R, uint32_t Rop) {
  // PATCOPY with a null brush draws nothing but still answers true, since it needs no source
  // either.
  if (Rop == BLACKNESS || Rop == WHITENESS)
    FillDevice(Dest, R, Rop == BLACKNESS ? 0u : 0xFFFFFFFFu);
  else if (Rop == PATCOPY && !Dest->S.Brush->Null)
    FillDevice(Dest, R, ColorPixel(Dest->S.Brush->Color));
  else if (Rop == DSTINVERT)
    InvertDevice(Dest, R);
  else if (Rop != PATCOPY)
    return false;
  return true;
}

}  // namespace

bool BitBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SX, int SY, uint32_t Rop) {
  if (!Dest) return false;
  TPoint d = ToDevice(Dest, X, Y);
  // Tried first because these operations work without a source, which is then allowed to be null.
  if (SourcelessBlt(Dest, TRect{d.X, d.Y, d.X + Width, d.Y + Height}, Rop)) return true;
  if (!Src) return false;
  TPoint s = ToDevice(Src, SX, SY);
  const TSourceView view{&Src->Target, &Src->Format};
  // SRCPAINT runs as a stretch between equal sizes, because the merging is done in StretchRows.
  if (Rop == SRCPAINT)
    StretchRows(Dest, d.X, d.Y, Width, Height, view, s.X, s.Y, Width, Height, true);
  else
    CopyPixels(Dest, d.X, d.Y, Width, Height, view, s.X, s.Y);
  return true;
}

bool StretchBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SX, int SY, int SWidth,
                int SHeight, uint32_t Rop) {
  if (!Dest) return false;
  // Equal sizes and operations without a source need no scaling, so BitBlt handles them.
  if ((Width == SWidth && Height == SHeight) || Rop == BLACKNESS || Rop == WHITENESS || Rop == PATCOPY ||
      Rop == DSTINVERT)
    return BitBlt(Dest, X, Y, Width, Height, Src, SX, SY, Rop);
  if (!Src) return false;
  TPoint d = ToDevice(Dest, X, Y), s = ToDevice(Src, SX, SY);
  const TSourceView view{&Src->Target, &Src->Format};
  if (SWidth == 1 && SHeight == 1 && Width > 0 && Height > 0 && view.Valid(s.X, s.Y, 1, 1) &&
      Dest->Target.BitCount == 32 && Writable(Dest->Target)) {
    // One pixel spread over the rectangle, as the library's opaque pass asks: no row buffers.
    uint32_t px;
    // Read as StretchRows would read it, so the fourth byte follows the same rule on both paths.
    view.ReadCopied(s.X, s.Y, 1, &px);
    ForEachClipped(Dest, TRect{d.X, d.Y, d.X + Width, d.Y + Height}, [&](const TRect& part) {
      for (int y = part.Top; y < part.Bottom; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(RowPtr(Dest->Target, y)) + part.Left;
        if (Rop == SRCPAINT)
          for (int i = 0; i < part.Width(); ++i) row[i] |= px;
        else
          std::fill_n(row, part.Width(), px);
      }
    });
    return true;
  }
  StretchRows(Dest, d.X, d.Y, Width, Height, view, s.X, s.Y, SWidth, SHeight, Rop == SRCPAINT);
  return true;
}

bool AlphaBlend(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SX, int SY, int SWidth,
                int SHeight, BLENDFUNCTION Blend) {
  // Blending does not scale, so both sizes must agree.
  if (!Dest || !Src || Width != SWidth || Height != SHeight || Width < 0 || Height < 0) return false;
  TPoint d = ToDevice(Dest, X, Y), s = ToDevice(Src, SX, SY);
  const TDeviceTarget& t = Dest->Target;
  const uint32_t c = Blend.SourceConstantAlpha;
  const bool perPixel = (Blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  // Alpha per pixel is taken from the fourth byte, which just a 32-bit source has.
  if (perPixel && Src->Format.BitCount != 32) return false;
  CopyRows(Dest, d.X, d.Y, Width, Height, TSourceView{&Src->Target, &Src->Format}, s.X, s.Y,
           [&](const uint32_t* px, uint32_t* tmp, int x, int y, int n) {
             // The target's pixels are read here and combined in tmp before WriteRow replaces
             // them. A 24-bit target counts as opaque.
             const uint8_t* tp = RowPtr(t, y) + int64_t{x} * (t.BitCount / 8);
             for (int i = 0; i < n; ++i) {
               uint32_t dst = t.BitCount == 32
                                  ? reinterpret_cast<const uint32_t*>(tp)[i]
                                  : (0xFF000000u | (uint32_t{tp[i * 3 + 2]} << 16) |
                                     (uint32_t{tp[i * 3 + 1]} << 8) | tp[i * 3]);
               uint32_t sp = px[i], r = 0;
               // With per-pixel alpha the source colours are taken as already multiplied by it.
               // Alpha 128 and constant 255 leave the target a weight of 127, so source 64 over
               // target 200 gives 64 + 100 = 164.
               uint32_t inv = perPixel ? 255 - Div255((sp >> 24) * c) : 255 - c;
               for (int k = 0; k < 32; k += 8) {
                 uint32_t sv = (sp >> k) & 255, tv = (dst >> k) & 255;
                 uint32_t v = perPixel ? Div255(sv * c) + Div255(tv * inv) : Div255(sv * c + tv * inv);
                 // The per-pixel sum can pass 255 when a colour is larger than its alpha allows;
                 // without the limit it would spill into the next channel.
                 r |= std::min(v, 255u) << k;
               }
               tmp[i] = r;
             }
             WriteRow(t, x, y, tmp, n);
           });
  return true;
}

int SetDIBitsToDevice(HDC Dest, int X, int Y, int Width, int Height, int SX, int SY, const void* Bits,
                      const BITMAPINFO* Info) {
  if (!Dest || !Bits) return 0;
  // Equal sizes make this a plain copy, with SX and SY counted from the picture's top row.
  return StretchDIBits(Dest, X, Y, Width, Height, SX, SY, Width, Height, Bits, Info, DIB_RGB_COLORS, SRCCOPY);
}

int StretchDIBits(HDC Dest, int X, int Y, int Width, int Height, int SX, int SY, int SWidth, int SHeight,
                  const void* Bits, const BITMAPINFO* Info, uint32_t, uint32_t) {
  if (!Dest || !Bits) return 0;
  // The bits are wrapped in a temporary context so that the usual copy code can read them; they
  // are not written to.
  HDC src = CreateDIBDC(Info, const_cast<void*>(Bits));
  if (!src) return 0;
  TPoint d = ToDevice(Dest, X, Y);
  TSourceView view{&src->Target, &src->Format};
  if (Width == SWidth && Height == SHeight) {
    CopyPixels(Dest, d.X, d.Y, Width, Height, view, SX, SY);
  } else {
    StretchRows(Dest, d.X, d.Y, Width, Height, view, SX, SY, SWidth, SHeight);
  }
  // Read before the context is freed, because FreeDC clears its target. The answer is the
  // picture's full height, however much was clipped.
  int lines = src->Target.Height;
  DeleteDC(src);
  return lines;
}


}  // namespace win
