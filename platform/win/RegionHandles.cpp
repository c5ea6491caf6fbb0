// The region calls that need only the region value: the same over the stand-in's regions and
// the system's.
#include <vector>

#include "platform/win/Regions.h"

namespace win {

// Region handles here are plain pointers to heap-allocated region values: the creating calls hand
// one to the caller, and the others forward to its methods. Null handles are accepted throughout,
// answering an error, false or nothing.
HRGN CreateRectRgn(int Left, int Top, int Right, int Bottom) { return new TRegion(TRect{Left, Top, Right, Bottom}); }

HRGN CreateRectRgnIndirect(const TRect& R) { return new TRegion(R); }

HRGN CreateRegionFromRects(const std::vector<TRect>& Rects) {
  auto* h = new TRegion;
  for (const TRect& r : Rects) h->Union(r);
  return h;
}

// Only for handles from the creating calls; a borrowed handle is the address of a region owned
// elsewhere. Null does nothing.
void DeleteRgn(HRGN Rgn) { delete Rgn; }

void SetRectRgn(HRGN Rgn, int Left, int Top, int Right, int Bottom) {
  if (Rgn) Rgn->Set(TRect{Left, Top, Right, Bottom});
}

int OffsetRgn(HRGN Rgn, int DX, int DY) {
  if (!Rgn) return RGN_ERROR;
  Rgn->Offset(DX, DY);
  return RegionKind(*Rgn);
}

int GetRgnBox(HRGN Rgn, TRect* Box) {
  if (!Rgn) return RGN_ERROR;
  if (Box) *Box = Rgn->Bounds();
  return RegionKind(*Rgn);
}

bool PtInRegion(HRGN Rgn, int X, int Y) { return Rgn && Rgn->Contains(X, Y); }

bool RectInRegion(HRGN Rgn, const TRect& R) { return Rgn && Rgn->Touches(R); }

// Two null handles are not equal, though each counts as empty below.
bool EqualRgn(HRGN A, HRGN B) { return A && B && *A == *B; }

bool RgnIsEmpty(HRGN Rgn) { return !Rgn || Rgn->IsEmpty(); }

std::vector<TRect> GetRegionRects(HRGN Rgn) { return Rgn ? Rgn->Rects() : std::vector<TRect>{}; }

}  // namespace win
