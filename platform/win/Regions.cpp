// Regions over pixman_region32_t. A region value holds one initialised pixman region for
// its whole life; every call leaves it valid (pixman reports allocation failure as a broken
// region, which we turn back into an empty one rather than hand out).
#include "platform/win/Regions.h"

#include <algorithm>
#include <cstddef>

#include "platform/win/RegionPixman.h"

namespace win {

static_assert(sizeof(pixman_region32_t) <= 24 && alignof(pixman_region32_t) <= 8, "TRegion's storage");
static_assert(sizeof(pixman_box32_t) == sizeof(TRect), "boxes and rectangles");

namespace {

int Kind(const pixman_region32_t* r) {
  int n = pixman_region32_n_rects(const_cast<pixman_region32_t*>(r));
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void InitRect(pixman_region32_t* r, const TRect& R) {
  if (R.IsEmpty())
    pixman_region32_init(r);
  else
    pixman_region32_init_rect(r, R.Left, R.Top, static_cast<unsigned>(R.Width()), static_cast<unsigned>(R.Height()));
}

int Checked(pixman_bool_t ok, pixman_region32_t* r) {
  if (!ok) {
    pixman_region32_fini(r);
    pixman_region32_init(r);
    return RGN_ERROR;
  }
  return Kind(r);
}

pixman_region32_t* P(const TRegion& R) { return const_cast<pixman_region32_t*>(Pix(R)); }

// A region with no rectangle list of its own (one rectangle, or pixman's shared empty and
// broken lists) is its few bytes: copied and ended without a call into pixman, which painting
// does per control when it saves and restores a clip.
bool OwnsList(const pixman_region32_t* R) { return R->data && R->data->size; }

}  // namespace

// ---- TRegion ----------------------------------------------------------------------------------

TRegion::TRegion() { pixman_region32_init(Pix(*this)); }
TRegion::TRegion(const TRect& R) { InitRect(Pix(*this), R); }
TRegion::TRegion(const TRegion& O) {
  if (!OwnsList(Pix(O))) {
    *Pix(*this) = *Pix(O);
    return;
  }
  pixman_region32_init(Pix(*this));
  Checked(pixman_region32_copy(Pix(*this), P(O)), Pix(*this));
}
TRegion::TRegion(TRegion&& O) noexcept {
  // pixman regions hold no pointer to themselves: the bytes move, the source starts afresh.
  *Pix(*this) = *Pix(O);
  pixman_region32_init(Pix(O));
}
TRegion& TRegion::operator=(const TRegion& O) {
  if (this == &O) return *this;
  if (OwnsList(Pix(O))) {
    Checked(pixman_region32_copy(Pix(*this), P(O)), Pix(*this));
  } else {
    if (OwnsList(Pix(*this))) pixman_region32_fini(Pix(*this));
    *Pix(*this) = *Pix(O);
  }
  return *this;
}
TRegion& TRegion::operator=(TRegion&& O) noexcept {
  if (this != &O) {
    if (OwnsList(Pix(*this))) pixman_region32_fini(Pix(*this));
    *Pix(*this) = *Pix(O);
    pixman_region32_init(Pix(O));
  }
  return *this;
}
TRegion::~TRegion() {
  if (OwnsList(Pix(*this))) pixman_region32_fini(Pix(*this));
}

// Read from the region's fields: painting asks these per control, and pixman's calls for
// them cost more than the answer (no data means one rectangle, the extents).
bool TRegion::IsEmpty() const { return RectCount() == 0; }
int TRegion::RectCount() const {
  const pixman_region32_t* r = Pix(*this);
  return r->data ? static_cast<int>(r->data->numRects) : 1;
}
TRect TRegion::Bounds() const {
  if (IsEmpty()) return {};
  const pixman_box32_t& b = Pix(*this)->extents;
  return TRect{b.x1, b.y1, b.x2, b.y2};
}
TRect TRegion::BoundsIn(const TRect& R) const {
  int n = 0;
  const pixman_box32_t* b = pixman_region32_rectangles(P(*this), &n);
  // Bands run top to bottom: the ones above R are skipped by halving.
  const pixman_box32_t* end = b + n;
  TRect out;
  for (b = std::partition_point(b, end, [&](const pixman_box32_t& x) { return x.y2 <= R.Top; });
       b != end && b->y1 < R.Bottom; ++b) {
    TRect part = IntersectRect(R, TRect{b->x1, b->y1, b->x2, b->y2});
    if (!part.IsEmpty()) out = out.IsEmpty() ? part : BoundingRect(out, part);
  }
  return out;
}
std::vector<TRect> TRegion::Rects() const {
  int n = 0;
  const pixman_box32_t* b = pixman_region32_rectangles(P(*this), &n);
  std::vector<TRect> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(TRect{b[i].x1, b[i].y1, b[i].x2, b[i].y2});
  return out;
}
bool TRegion::Equals(const TRect& R) const { return R.IsEmpty() ? IsEmpty() : RectCount() == 1 && Bounds() == R; }
bool TRegion::Touches(const TRect& R) const {
  if (R.IsEmpty()) return false;
  pixman_box32_t box{R.Left, R.Top, R.Right, R.Bottom};
  return pixman_region32_contains_rectangle(P(*this), &box) != PIXMAN_REGION_OUT;
}
bool TRegion::Covers(const TRect& R) const {
  if (R.IsEmpty()) return true;
  pixman_box32_t box{R.Left, R.Top, R.Right, R.Bottom};
  return pixman_region32_contains_rectangle(P(*this), &box) == PIXMAN_REGION_IN;
}
bool TRegion::Contains(int X, int Y) const { return pixman_region32_contains_point(P(*this), X, Y, nullptr); }
bool operator==(const TRegion& A, const TRegion& B) { return pixman_region32_equal(P(A), P(B)); }

void TRegion::Clear() { pixman_region32_clear(Pix(*this)); }
void TRegion::Set(const TRect& R) {
  if (OwnsList(Pix(*this))) pixman_region32_fini(Pix(*this));
  InitRect(Pix(*this), R);
}
void TRegion::Union(const TRegion& O) { Checked(pixman_region32_union(Pix(*this), Pix(*this), P(O)), Pix(*this)); }
void TRegion::Union(const TRect& R) {
  if (!R.IsEmpty()) Union(TRegion(R));
}
void TRegion::Intersect(const TRegion& O) {
  Checked(pixman_region32_intersect(Pix(*this), Pix(*this), P(O)), Pix(*this));
}
void TRegion::Intersect(const TRect& R) { Intersect(TRegion(R)); }
void TRegion::Subtract(const TRegion& O) {
  Checked(pixman_region32_subtract(Pix(*this), Pix(*this), P(O)), Pix(*this));
}
void TRegion::Subtract(const TRect& R) {
  if (R.IsEmpty()) return;
  Subtract(TRegion(R));
}
void TRegion::Xor(const TRegion& O) {
  TRegion a(*this), b(O);
  a.Subtract(O);
  b.Subtract(*this);
  a.Union(b);
  *this = std::move(a);
}
void TRegion::Offset(int32_t DX, int32_t DY) { pixman_region32_translate(Pix(*this), DX, DY); }

// ---- Handles ------------------------------------------------------------------------------------
// The calls that only ask the region value are platform/win/RegionHandles.cpp.

int RegionKind(const TRegion& R) { return Kind(Pix(R)); }

int CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, int Mode) {
  if (!Dest || !Src1) return RGN_ERROR;
  if (Mode == RGN_COPY) {
    if (Dest != Src1) *Dest = *Src1;
    return Kind(Pix(*Dest));
  }
  if (!Src2) return RGN_ERROR;
  pixman_region32_t* d = Pix(*Dest);
  pixman_region32_t* a = Pix(*Src1);
  pixman_region32_t* b = Pix(*Src2);
  switch (Mode) {
    case RGN_AND: return Checked(pixman_region32_intersect(d, a, b), d);
    case RGN_OR: return Checked(pixman_region32_union(d, a, b), d);
    case RGN_DIFF: return Checked(pixman_region32_subtract(d, a, b), d);
    case RGN_XOR: {
      TRegion x(*Src1);
      x.Xor(*Src2);
      *Dest = std::move(x);
      return Kind(d);
    }
    default: return RGN_ERROR;
  }
}

}  // namespace win
