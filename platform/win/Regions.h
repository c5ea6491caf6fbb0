// Regions of the window-system stand-in: sets of pixels kept as sorted, non-overlapping
// bands of rectangles (pixman's region32, which keeps that invariant for us). Update
// regions, clip regions of device contexts and visible regions of windows are all these.
#pragma once

#include <pixman.h>

#include <vector>

#include "platform/win/WinTypes.h"

namespace win {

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

// The pixman region behind a handle, for code that hands regions to pixman directly.
// Owned by the handle.
pixman_region32_t* RegionData(HRGN Rgn);

}  // namespace win
