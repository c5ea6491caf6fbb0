// Regions on Windows are the system's GDI regions: a region value holds one system region
// for its whole life (a moved-from value holds none and counts as empty), and the region
// calls are the system's on the regions behind the handles. Where the system would turn an
// inverted rectangle round, the portable code means an empty one, so inverted and empty
// rectangles make empty regions here.
#include "platform/win/Regions.h"

#include <cstddef>

#include "platform/win/windows/System.h"
#include "platform/win/windows/SystemRegion.h"

namespace win {

static_assert(sizeof(TRect) == sizeof(RECT) && offsetof(TRect, Bottom) == offsetof(RECT, bottom),
              "a rectangle of ours is the system's");

struct TRegionAccess {
  static ::HRGN& System(TRegion& R) { return *reinterpret_cast<::HRGN*>(R.FData); }
  static ::HRGN System(const TRegion& R) { return *reinterpret_cast<const ::HRGN*>(R.FData); }
};

namespace {

::HRGN& System(TRegion& R) { return TRegionAccess::System(R); }
::HRGN System(const TRegion& R) { return TRegionAccess::System(R); }

::HRGN MakeRect(const TRect& R) {
  return R.IsEmpty() ? ::CreateRectRgn(0, 0, 0, 0) : ::CreateRectRgn(R.Left, R.Top, R.Right, R.Bottom);
}

// The region behind R, made (empty) when a move took it.
::HRGN Ensure(TRegion& R) {
  ::HRGN& h = System(R);
  if (!h) h = ::CreateRectRgn(0, 0, 0, 0);
  return h;
}

int Kind(const TRegion& R) {
  RECT box;
  return System(R) ? ::GetRgnBox(System(R), &box) : NULLREGION;
}

// Dest := A <Mode> B, through a fresh region so that Dest may be either source.
void Combine(TRegion& Dest, const TRegion& A, const TRegion* B, int Mode) {
  ::HRGN result = ::CreateRectRgn(0, 0, 0, 0);
  ::HRGN empty = ::CreateRectRgn(0, 0, 0, 0);
  ::HRGN a = System(A) ? System(A) : empty;
  ::HRGN b = !B ? nullptr : System(*B) ? System(*B) : empty;
  if (::CombineRgn(result, a, b, Mode) == ERROR) ::SetRectRgn(result, 0, 0, 0, 0);
  ::DeleteObject(empty);
  if (System(Dest)) ::DeleteObject(System(Dest));
  System(Dest) = result;
}

}  // namespace

// ---- TRegion ----------------------------------------------------------------------------------

static_assert(sizeof(::HRGN) <= 24, "TRegion's storage");

TRegion::TRegion() { System(*this) = ::CreateRectRgn(0, 0, 0, 0); }
TRegion::TRegion(const TRect& R) { System(*this) = MakeRect(R); }
TRegion::TRegion(const TRegion& O) {
  System(*this) = nullptr;
  Combine(*this, O, nullptr, RGN_COPY);
}
TRegion::TRegion(TRegion&& O) noexcept {
  System(*this) = System(O);
  System(O) = nullptr;
}
TRegion& TRegion::operator=(const TRegion& O) {
  if (this != &O) Combine(*this, O, nullptr, RGN_COPY);
  return *this;
}
TRegion& TRegion::operator=(TRegion&& O) noexcept {
  if (this != &O) {
    if (System(*this)) ::DeleteObject(System(*this));
    System(*this) = System(O);
    System(O) = nullptr;
  }
  return *this;
}
TRegion::~TRegion() {
  if (System(*this)) ::DeleteObject(System(*this));
}

bool TRegion::IsEmpty() const {
  const int kind = Kind(*this);
  return kind != SIMPLEREGION && kind != COMPLEXREGION;
}
int TRegion::RectCount() const {
  if (IsEmpty()) return 0;
  const DWORD size = ::GetRegionData(System(*this), 0, nullptr);
  std::vector<unsigned char> buffer(size);
  if (size < sizeof(RGNDATAHEADER) || !::GetRegionData(System(*this), size, reinterpret_cast<RGNDATA*>(buffer.data())))
    return 0;
  return static_cast<int>(reinterpret_cast<RGNDATA*>(buffer.data())->rdh.nCount);
}
TRect TRegion::Bounds() const {
  RECT box{};
  if (IsEmpty()) return {};
  ::GetRgnBox(System(*this), &box);
  return TRect{box.left, box.top, box.right, box.bottom};
}
std::vector<TRect> TRegion::Rects() const {
  std::vector<TRect> out;
  if (IsEmpty()) return out;
  const DWORD size = ::GetRegionData(System(*this), 0, nullptr);
  if (size < sizeof(RGNDATAHEADER)) return out;
  std::vector<unsigned char> buffer(size);
  auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
  if (!::GetRegionData(System(*this), size, data)) return out;
  // The system keeps its rectangles in bands, top to bottom and left to right, as we do.
  const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
  out.reserve(data->rdh.nCount);
  for (DWORD i = 0; i < data->rdh.nCount; ++i)
    out.push_back(TRect{rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
  return out;
}
bool TRegion::Equals(const TRect& R) const { return R.IsEmpty() ? IsEmpty() : Kind(*this) == SIMPLEREGION && Bounds() == R; }
bool TRegion::Touches(const TRect& R) const {
  const RECT r{R.Left, R.Top, R.Right, R.Bottom};
  return !R.IsEmpty() && System(*this) && ::RectInRegion(System(*this), &r);
}
bool TRegion::Covers(const TRect& R) const {
  if (R.IsEmpty()) return true;
  TRegion outside(R);
  outside.Subtract(*this);
  return outside.IsEmpty();
}
TRect TRegion::BoundsIn(const TRect& R) const {
  TRegion part(R);
  part.Intersect(*this);
  return part.Bounds();
}
bool TRegion::Contains(int X, int Y) const { return System(*this) && ::PtInRegion(System(*this), X, Y); }
bool operator==(const TRegion& A, const TRegion& B) {
  if (A.IsEmpty() || B.IsEmpty()) return A.IsEmpty() == B.IsEmpty();
  return ::EqualRgn(TRegionAccess::System(A), TRegionAccess::System(B));
}

void TRegion::Clear() { ::SetRectRgn(Ensure(*this), 0, 0, 0, 0); }
void TRegion::Set(const TRect& R) {
  if (R.IsEmpty())
    Clear();
  else
    ::SetRectRgn(Ensure(*this), R.Left, R.Top, R.Right, R.Bottom);
}
void TRegion::Union(const TRegion& O) { Combine(*this, *this, &O, RGN_OR); }
void TRegion::Union(const TRect& R) {
  if (!R.IsEmpty()) Union(TRegion(R));
}
void TRegion::Intersect(const TRegion& O) { Combine(*this, *this, &O, RGN_AND); }
void TRegion::Intersect(const TRect& R) { Intersect(TRegion(R)); }
void TRegion::Subtract(const TRegion& O) { Combine(*this, *this, &O, RGN_DIFF); }
void TRegion::Subtract(const TRect& R) {
  if (!R.IsEmpty()) Subtract(TRegion(R));
}
void TRegion::Xor(const TRegion& O) { Combine(*this, *this, &O, RGN_XOR); }
void TRegion::Offset(int32_t DX, int32_t DY) {
  if (System(*this)) ::OffsetRgn(System(*this), DX, DY);
}

// ---- Handles ------------------------------------------------------------------------------------
// The calls that only ask the region value are platform/win/RegionHandles.cpp.

int RegionKind(const TRegion& R) { return Kind(R); }

int CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, int Mode) {
  if (!Dest || !Src1 || Mode < RGN_AND || Mode > RGN_COPY || (Mode != RGN_COPY && !Src2)) return RGN_ERROR;
  Combine(*Dest, *Src1, Mode == RGN_COPY ? nullptr : Src2, Mode);
  return Kind(*Dest);
}

::HRGN SystemRegion(HRGN Rgn) { return Rgn ? Ensure(*Rgn) : nullptr; }

}  // namespace win
