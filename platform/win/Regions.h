// Regions of the window-system stand-in: sets of pixels kept as sorted, non-overlapping
// bands of rectangles (pixman's region32, which keeps that invariant for us, behind the one
// region value type). Update
// regions, clip regions of device contexts and visible regions of windows are all these.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"

namespace win {

// A region value: it owns its pixels' description and frees it when it ends. Region
// handles point at one (a handle made by CreateRectRgn owns its region; the address of any
// other region value serves as a borrowed handle for the region calls).
class TRegion {
 public:
  TRegion();
  explicit TRegion(const TRect& R);
  TRegion(const TRegion& O);
  TRegion(TRegion&& O) noexcept;
  TRegion& operator=(const TRegion& O);
  TRegion& operator=(TRegion&& O) noexcept;
  ~TRegion();

  bool IsEmpty() const;
  int RectCount() const;
  // The bounding box, all zeros when empty.
  TRect Bounds() const;
  // The bounding box of the part of the region in R, found without building that part.
  TRect BoundsIn(const TRect& R) const;
  // The rectangles in band order (top to bottom, left to right within a band).
  std::vector<TRect> Rects() const;
  // True when the region is exactly R.
  bool Equals(const TRect& R) const;
  // True when any pixel of R lies in the region.
  bool Touches(const TRect& R) const;
  // True when every pixel of R lies in the region.
  bool Covers(const TRect& R) const;
  bool Contains(int X, int Y) const;
  friend bool operator==(const TRegion& A, const TRegion& B);

  void Clear();
  void Set(const TRect& R);
  void Union(const TRegion& O);
  void Union(const TRect& R);
  void Intersect(const TRegion& O);
  void Intersect(const TRect& R);
  void Subtract(const TRegion& O);
  void Subtract(const TRect& R);
  void Xor(const TRegion& O);
  void Offset(int32_t DX, int32_t DY);

  // The handle the region calls take; it stays this region's.
  HRGN Handle() { return this; }

 private:
  friend struct TRegionAccess;
  // pixman's region32, kept opaque so that no user of regions sees pixman.
  alignas(8) unsigned char FData[24];
};

// CombineRgn modes.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Region kinds answered by the region calls.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
// The kind of R: NULLREGION, SIMPLEREGION (one rectangle) or COMPLEXREGION.
int RegionKind(const TRegion& R);

// A new region owned by the caller (free it with DeleteRgn). An empty or inverted
// rectangle gives an empty region.
HRGN CreateRectRgn(int Left, int Top, int Right, int Bottom);
HRGN CreateRectRgnIndirect(const TRect& R);
HRGN CreateRegionFromRects(const std::vector<TRect>& Rects);
void DeleteRgn(HRGN Rgn);

// Dest := Src1 <Mode> Src2 (Src2 unused for RGN_COPY); Dest may be either source.
int CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, int Mode);
void SetRectRgn(HRGN Rgn, int Left, int Top, int Right, int Bottom);
int OffsetRgn(HRGN Rgn, int DX, int DY);
// The bounding box (all zeros when empty) and the region kind.
int GetRgnBox(HRGN Rgn, TRect* Box);
bool PtInRegion(HRGN Rgn, int X, int Y);
// True when any pixel of R lies in the region.
bool RectInRegion(HRGN Rgn, const TRect& R);
bool EqualRgn(HRGN A, HRGN B);
bool RgnIsEmpty(HRGN Rgn);
// The rectangles in band order (top to bottom, left to right within a band).
std::vector<TRect> GetRegionRects(HRGN Rgn);


}  // namespace win
