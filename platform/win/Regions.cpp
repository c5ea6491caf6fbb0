// Regions over pixman_region32_t. The handle owns one initialised pixman region for its
// whole life; every call leaves it valid (pixman reports allocation failure as a broken
// region, which we turn back into an empty one rather than hand out).
#include "platform/win/Regions.h"

#include <cstddef>

namespace win {

struct RegionRecord {
  pixman_region32_t R;
};

namespace {

int Kind(const pixman_region32_t* r) {
  int n = pixman_region32_n_rects(const_cast<pixman_region32_t*>(r));
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void InitRect(pixman_region32_t* r, int l, int t, int rt, int b) {
  if (rt <= l || b <= t)
    pixman_region32_init(r);
  else
    pixman_region32_init_rect(r, l, t, static_cast<unsigned>(rt - l), static_cast<unsigned>(b - t));
}

int Checked(pixman_bool_t ok, pixman_region32_t* r) {
  if (!ok) {
    pixman_region32_fini(r);
    pixman_region32_init(r);
    return RGN_ERROR;
  }
  return Kind(r);
}

}  // namespace

HRGN CreateRectRgn(int Left, int Top, int Right, int Bottom) {
  auto* h = new RegionRecord;
  InitRect(&h->R, Left, Top, Right, Bottom);
  return h;
}

HRGN CreateRectRgnIndirect(const TRect& R) { return CreateRectRgn(R.Left, R.Top, R.Right, R.Bottom); }

HRGN CreateRegionFromRects(const std::vector<TRect>& Rects) {
  auto* h = new RegionRecord;
  pixman_region32_init(&h->R);
  for (const TRect& r : Rects) {
    if (r.IsEmpty()) continue;
    pixman_region32_union_rect(&h->R, &h->R, r.Left, r.Top, static_cast<unsigned>(r.Width()),
                               static_cast<unsigned>(r.Height()));
  }
  return h;
}

void DeleteRgn(HRGN Rgn) {
  if (!Rgn) return;
  pixman_region32_fini(&Rgn->R);
  delete Rgn;
}

int CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, int Mode) {
  if (!Dest || !Src1) return RGN_ERROR;
  pixman_region32_t* d = &Dest->R;
  pixman_region32_t* a = &Src1->R;
  if (Mode == RGN_COPY) {
    if (Dest != Src1) return Checked(pixman_region32_copy(d, a), d);
    return Kind(d);
  }
  if (!Src2) return RGN_ERROR;
  pixman_region32_t* b = &Src2->R;
  switch (Mode) {
    case RGN_AND: return Checked(pixman_region32_intersect(d, a, b), d);
    case RGN_OR: return Checked(pixman_region32_union(d, a, b), d);
    case RGN_DIFF: return Checked(pixman_region32_subtract(d, a, b), d);
    case RGN_XOR: {
      pixman_region32_t ab, ba;
      pixman_region32_init(&ab);
      pixman_region32_init(&ba);
      pixman_bool_t ok = pixman_region32_subtract(&ab, a, b) && pixman_region32_subtract(&ba, b, a) &&
                         pixman_region32_union(d, &ab, &ba);
      pixman_region32_fini(&ab);
      pixman_region32_fini(&ba);
      return Checked(ok, d);
    }
    default: return RGN_ERROR;
  }
}

void SetRectRgn(HRGN Rgn, int Left, int Top, int Right, int Bottom) {
  if (!Rgn) return;
  pixman_region32_fini(&Rgn->R);
  InitRect(&Rgn->R, Left, Top, Right, Bottom);
}

int OffsetRgn(HRGN Rgn, int DX, int DY) {
  if (!Rgn) return RGN_ERROR;
  pixman_region32_translate(&Rgn->R, DX, DY);
  return Kind(&Rgn->R);
}

int GetRgnBox(HRGN Rgn, TRect* Box) {
  if (!Rgn) return RGN_ERROR;
  int kind = Kind(&Rgn->R);
  if (Box) {
    if (kind == NULLREGION) {
      *Box = TRect{};
    } else {
      const pixman_box32_t* e = pixman_region32_extents(&Rgn->R);
      *Box = TRect{e->x1, e->y1, e->x2, e->y2};
    }
  }
  return kind;
}

bool PtInRegion(HRGN Rgn, int X, int Y) {
  return Rgn && pixman_region32_contains_point(&Rgn->R, X, Y, nullptr);
}

bool RectInRegion(HRGN Rgn, const TRect& R) {
  if (!Rgn || R.IsEmpty()) return false;
  pixman_box32_t box{R.Left, R.Top, R.Right, R.Bottom};
  return pixman_region32_contains_rectangle(&Rgn->R, &box) != PIXMAN_REGION_OUT;
}

bool EqualRgn(HRGN A, HRGN B) { return A && B && pixman_region32_equal(&A->R, &B->R); }

bool RgnIsEmpty(HRGN Rgn) { return !Rgn || !pixman_region32_not_empty(&Rgn->R); }

std::vector<TRect> GetRegionRects(HRGN Rgn) {
  std::vector<TRect> out;
  if (!Rgn) return out;
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&Rgn->R, &n);
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(TRect{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  return out;
}

pixman_region32_t* RegionData(HRGN Rgn) { return Rgn ? &Rgn->R : nullptr; }

}  // namespace win
