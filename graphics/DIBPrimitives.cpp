// Raster primitives. Area work goes row by row through the image routines; single pixels
// go through the surface's pixel-access functions, which carry the pixel-operation mode.
#include "graphics/DIBPrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/services/ImageRoutines.h"

namespace {

// Four coverage curves scaled so that 256 means full. Each row has 257 entries, so an index of 256
// is valid. A smaller exponent lifts partial coverage: entry 64 stays 64 in curve 0 but becomes
// 256 x sqrt(0.25) = 128 in curve 3. Both ends stay fixed at 0 and 256.
struct TCurves {
  int C[4][257];
  TCurves() {
    const double p[4] = {1.0, 5.0 / 6.0, 2.0 / 3.0, 0.5};
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j <= 256; ++j) C[k][j] = static_cast<int>(std::nearbyint(256.0 * std::pow(j / 256.0, p[k])));
  }
};

// The table is built on the first call and lives until the program ends, so references into it
// stay valid.
const TCurves& Curves() {
  static const TCurves c;
  return c;
}

bool Supported(const TDIB& d) { return d.Bits() && (d.BitCount() == 32 || d.BitCount() == 24); }

// Byte k counts from the low end; k = 3 is the top byte, which Unpremultiply reads as alpha.
inline uint8_t Byte(uint32_t p, int k) { return static_cast<uint8_t>(p >> (8 * k)); }

// Describes the surface's own pixels without copying them. Callers clip r first, because nothing
// here checks that its corner lies inside the surface.
ipp::TImage Area(const TDIB& d, const TRect& r) {
  return ipp::TImage{d.PixelAddress(r.Left, r.Top), d.Stride(), r.Width(), r.Height()};
}

// q := min(255, (p x a) >> 8) on every byte.
uint32_t ScaledBytes(uint32_t p, int a) {
  uint32_t q = 0;
  for (int k = 0; k < 4; ++k) q |= static_cast<uint32_t>(std::min(255, (Byte(p, k) * a) >> 8)) << (8 * k);
  return q;
}

// Whole surface as origin-relative rectangle, for the passes that do not clip.
TRect SurfaceRect(const TDIB& d) { return TRect{-d.OriginX(), -d.OriginY(), d.Width() - d.OriginX(), d.Height() - d.OriginY()}; }

// The pxChannel case of FillRectAlpha: one byte of each pixel is blended and its neighbours stay
// untouched. With p = 200, a = 128 and 100 in the surface, (200 x 128 + 100 x 128) >> 8 = 150.
// Capping a at 256 keeps inv from going negative.
void FillChannel(const TDIB& d, const TRect& r, uint32_t p, int a) {
  const int k = d.PixelChannel(), bpp = d.BytesPerPixel();
  const int pk = Byte(p, k) * std::min(a, 256), inv = 256 - std::min(a, 256);
  for (int y = r.Top; y < r.Bottom; ++y) {
    uint8_t* t = d.PixelAddress(r.Left, y) + k;
    for (int x = 0; x < r.Width(); ++x, t += bpp) *t = static_cast<uint8_t>((pk + *t * inv) >> 8);
  }
}

// Ordered dithering: one four-pixel pattern per row, repeated along the row.
constexpr double DitherColumn[4] = {0.25, 0.0, 0.75, 0.5};

// Draws one row of colour c, scaled by s, as a four-pixel pattern whose entry j belongs to pixel
// x0 + j. The fraction of c x s decides how many pixels round up: 100.5 with e = 0 gives 100, 100,
// 101, 101 in some rotation, which averages 100.5.
void DitheredRow(TDIB& d, int y, int x0, int x1, const float c[4], int a, float s) {
  uint32_t pat[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    // Each channel takes a different row phase, so the channels don't all step up at the same
    // pixels. The mask also wraps negative coordinates correctly.
    int e = (k + y - d.DitherY()) & 3;
    int f = x0 + 2 * e - d.DitherX();
    for (int j = 0; j < 4; ++j) {
      // In double: in float the round-down offset is lost next to values near 255.
      double v = std::nearbyint(static_cast<double>(c[k] * s) + e * 0.0625 - 0.4999999701976776 +
                                DitherColumn[(j + f) & 3]);
      // Subtracting just under one half turns rounding to nearest into rounding down while whole
      // values stay whole. The clamp keeps a value from spilling into the next channel's byte.
      pat[j] |= static_cast<uint32_t>(std::clamp(static_cast<int>(v), 0, 255)) << (8 * k);
    }
  }
  const TPixelOp op = d.PixelOp();
  if (op == pxChannel) return;
  const int n = x1 - x0;
  if (d.BitCount() == 32) {
    // The pattern already contains the opacity through s, so only the surface's share, 256 - a, is
    // still to be applied. Add and subtract need no such share.
    int how = op == pxAdd ? ipp::PR_Add : op == pxSubtract ? ipp::PR_Sub : a >= 256 ? ipp::PR_Store : ipp::PR_FadeAdd;
    ipp::PatternRow32(d.PixelAddress(x0, y), n, pat, how, 256 - a);
    return;
  }
  uint8_t* t = d.PixelAddress(x0, y);
  for (int i = 0; i < n; ++i, t += 3)
    for (int k = 0; k < 3; ++k) {
      int pv = Byte(pat[i & 3], k), tv = t[k];
      // Same arithmetic as the 32-bit path: at a = 128 a colour of 200 arrives as pv = 100, and
      // over 100 it gives 50 + 100 = 150.
      int v = op == pxAdd ? tv + pv : op == pxSubtract ? tv - pv : a >= 256 ? pv : ((tv * (256 - a)) >> 8) + pv;
      t[k] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
}

// One row of a repeating pattern written with the surface's mode.
void PatternRow(TDIB& d, int y, int x0, int n, const uint32_t pat[4]) {
  // Patterns have no opacity, so the modes reduce to add, subtract and store; in pxChannel mode
  // nothing is drawn.
  const TPixelOp op = d.PixelOp();
  if (op == pxChannel) return;
  if (d.BitCount() == 32) {
    ipp::PatternRow32(d.PixelAddress(x0, y), n, pat, op == pxAdd ? ipp::PR_Add : op == pxSubtract ? ipp::PR_Sub : ipp::PR_Store);
    return;
  }
  for (int i = 0; i < n; ++i) d.WritePixel(x0 + i, y, pat[i & 3]);
}

}  // namespace

const int (&CoverageCurves())[4][257] { return Curves().C; }

void SetPixel(TDIB& Dib, int X, int Y, uint32_t P) {
  if (Supported(Dib) && Dib.ClipRect().Contains(TPoint{X, Y})) Dib.WritePixel(X, Y, P);
}

// Clips once, then picks a routine by mode, pixel size and opacity. The order matters: the mode is
// settled before the plain opaque and blended fills, which know nothing of it.
void FillRectAlpha(TDIB& Dib, const TRect& R, uint32_t P, int Alpha) {
  TRect r = R;
  if (Alpha <= 0 || !Supported(Dib) || !Dib.ClipToSurface(r)) return;
  const TPixelOp op = Dib.PixelOp();
  if (op == pxChannel) return FillChannel(Dib, r, P, Alpha);
  const bool four = Dib.BitCount() == 32;
  if (op == pxAdd || op == pxSubtract) {
    // Scaling the colour beforehand applies the opacity once instead of at every pixel: 200 at
    // Alpha 128 adds or subtracts 100.
    uint32_t q = Alpha >= 256 ? P : ScaledBytes(P, Alpha);
    if (four)
      op == pxAdd ? ipp::AddConst32(Area(Dib, r), q) : ipp::SubConst32(Area(Dib, r), q);
    else
      op == pxAdd ? ipp::AddConst24(Area(Dib, r), q) : ipp::SubConst24(Area(Dib, r), q);
    return;
  }
  if (!four) return ipp::FillConst24(Area(Dib, r), P, Alpha);
  if (Alpha < 256) return ipp::BlendConst32(Area(Dib, r), P, Alpha);
  for (int y = r.Top; y < r.Bottom; ++y) ipp::Fill32(Dib.Pixel32(r.Left, y), P, r.Width());
}

// Top and bottom strips take the full width and the sides only the rows between, so corners aren't
// blended twice as long as R is at least two thicknesses high and wide. For 10 rows and Thickness
// 2 the sides cover rows 2 to 7.
void FrameRectAlpha(TDIB& Dib, const TRect& R, uint32_t P, int Alpha, int Thickness) {
  const int d = Thickness;
  FillRectAlpha(Dib, TRect{R.Left, R.Top, R.Right, std::min(R.Bottom, R.Top + d)}, P, Alpha);
  FillRectAlpha(Dib, TRect{R.Left, std::max(R.Top, R.Bottom - d), R.Right, R.Bottom}, P, Alpha);
  FillRectAlpha(Dib, TRect{R.Left, R.Top + d, std::min(R.Right, R.Left + d), R.Bottom - d}, P, Alpha);
  FillRectAlpha(Dib, TRect{std::max(R.Left, R.Right - d), R.Top + d, R.Right, R.Bottom - d}, P, Alpha);
}

// The four strips meet without overlapping, so a partly opaque bevel touches each border pixel
// once. On a 4 x 3 rectangle they cover 3 + 4 + 1 + 2 = 10 pixels, the whole border.
void BevelRectAlpha(TDIB& Dib, const TRect& R, uint32_t Light, uint32_t Dark, int Alpha) {
  FillRectAlpha(Dib, TRect{R.Left, R.Top, R.Right - 1, R.Top + 1}, Light, Alpha);
  FillRectAlpha(Dib, TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, Dark, Alpha);
  FillRectAlpha(Dib, TRect{R.Left, R.Top + 1, R.Left + 1, R.Bottom - 1}, Light, Alpha);
  FillRectAlpha(Dib, TRect{R.Right - 1, R.Top, R.Right, R.Bottom - 1}, Dark, Alpha);
}

// The fill starts inside the frame, so with partial opacity the frame shows the old surface
// beneath it, not the fill.
void FramedFillRect(TDIB& Dib, const TRect& R, uint32_t Frame, uint32_t Fill, int Alpha, int Thickness) {
  FrameRectAlpha(Dib, R, Frame, Alpha, Thickness);
  FillRectAlpha(Dib, TRect{R.Left + Thickness, R.Top + Thickness, R.Right - Thickness, R.Bottom - Thickness}, Fill,
                Alpha);
}

void FillRectF(TDIB& Dib, float Left, float Top, float Right, float Bottom, uint32_t P, int Alpha, int Curve) {
  if (Alpha <= 0 || !Supported(Dib) || Dib.ClipIsEmpty()) return;
  // NaN would pass through the clamp below, and converting it to int is undefined.
  if (!std::isfinite(Left) || !std::isfinite(Top) || !std::isfinite(Right) || !std::isfinite(Bottom)) return;
  // Edges in 24.8 fixed point, saturated far beyond any surface.
  auto fixed = [](float x) {
    // The limit is 2^22, so the value times 256 is at most 2^30 and fits an int.
    double v = std::clamp(static_cast<double>(x), -4194304.0, 4194304.0);
    return static_cast<int>(std::nearbyint(v * 256.0 - 0.4999999701976776));
  };
  const int el = fixed(Left), et = fixed(Top), er = fixed(Right), eb = fixed(Bottom);
  const int pl = el >> 8, pt = et >> 8, pr = er >> 8, pb = eb >> 8;
  // Wholly covered pixels first; the partly covered border follows. Left 2.25 and Right 5.5 give
  // el = 576 and er = 1408, so columns 3 and 4 are filled here, while column 2 gets coverage 191
  // and column 5 gets 128.
  FillRectAlpha(Dib, TRect{pl + 1, pt + 1, pr, pb}, P, Alpha);
  int cl = 255 - (el & 255), ct = 255 - (et & 255), cr = er & 255, cb = eb & 255;
  // Both edges fall in one pixel, so their coverages merge: from 2.25 to 2.75, (191 + 192) & 255 =
  // 127, about half. The far edge is then zero and its column is skipped below.
  if (pr < pl + 1) cl = (cl + cr) & 255, cr = 0;
  if (pb < pt + 1) ct = (ct + cb) & 255, cb = 0;
  const int* curve = CoverageCurves()[std::clamp(Curve, 0, 3)];
  auto w = [&](int c) { return (curve[c] * Alpha) >> 8; };
  const TRect& clip = Dib.ClipRect();
  // A corner's coverage is the product of its two edge coverages, so two halves give 128 x 128 >>
  // 8 = 64. Unlike the strips, which FillRectAlpha clips, corners are written directly and need
  // their own clip test.
  auto corner = [&](int x, int y, int c) {
    if (clip.Contains(TPoint{x, y})) Dib.WritePixelWeighted(x, y, P, std::min(w(c), 256));
  };
  // Draws one side edge with its two corners. When top and bottom share a row, the second corner
  // is left out so that the pixel isn't blended twice.
  auto column = [&](int x, int c) {
    if (x < clip.Left || x >= clip.Right) return;
    FillRectAlpha(Dib, TRect{x, pt + 1, x + 1, pb}, P, w(c));
    corner(x, pt, (c * ct) >> 8);
    if (pb != pt) corner(x, pb, (c * cb) >> 8);
  };
  column(pl, cl);
  if (pr != pl) column(pr, cr);
  FillRectAlpha(Dib, TRect{pl + 1, pt, pr, pt + 1}, P, w(ct));
  if (pb != pt) FillRectAlpha(Dib, TRect{pl + 1, pb, pr, pb + 1}, P, w(cb));
}

void FillGradientV(TDIB& Dib, const TRect& R, uint32_t Top, uint32_t Bottom, int Alpha, int Flags) {
  // Ties the dither to the rectangle, so the same gradient looks alike wherever it is drawn. This
  // replaces the caller's origin, and the end of the function sets it to 0, 0 instead of restoring
  // it; GF_KeepDither avoids both.
  if (!(Flags & GF_KeepDither)) Dib.SetDitherOrigin(R.Left, R.Top);
  float first, step;
  // For rows 0 to 9, GF_Outside gives t from 1/11 to 10/11, so neither end colour is reached;
  // otherwise t runs from 0 to 1 in steps of 1/9. The lower bound of 1 avoids dividing by zero on
  // a single row.
  if (Flags & GF_Outside) {
    first = static_cast<float>(R.Top - 1);
    step = 1.0f / static_cast<float>(std::max(1, R.Bottom - R.Top + 1));
  } else {
    first = static_cast<float>(R.Top);
    step = 1.0f / static_cast<float>(std::max(1, R.Bottom - R.Top - 1));
  }
  // Only the copy is clipped; first and step come from R, so a partly visible gradient keeps its
  // colours in place.
  TRect r = R;
  if (Alpha > 0 && Supported(Dib) && Dib.ClipToSurface(r)) {
    float c0[4], delta[4];
    for (int k = 0; k < 4; ++k) {
      c0[k] = Byte(Top, k);
      delta[k] = static_cast<float>(Byte(Bottom, k)) - c0[k];
    }
    const int a = std::min(Alpha, 256);
    const float s = static_cast<float>(a) / 256.0f;
    for (int y = r.Top; y < r.Bottom; ++y) {
      float t = (static_cast<float>(y) - first) * step;
      if (Flags & GF_Square) t *= t;
      float c[4];
      for (int k = 0; k < 4; ++k) c[k] = c0[k] + delta[k] * t;
      DitheredRow(Dib, y, r.Left, r.Right, c, a, s);
    }
  }
  if (!(Flags & GF_KeepDither)) Dib.SetDitherOrigin(0, 0);
}

// Computes t as FillGradientV does for GF_Outside, but rounds instead of dithering. In rows 0 to
// 2, row 1 has t = 2/4, so bytes 0 and 200 give 100. Rows outside R extrapolate and are clamped.
uint32_t GradientPixelAt(const TRect& R, uint32_t Top, uint32_t Bottom, int Y) {
  double t = static_cast<double>(Y - R.Top + 1) / std::max(1, R.Bottom - R.Top + 1);
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    double v = Byte(Top, k) + (static_cast<double>(Byte(Bottom, k)) - Byte(Top, k)) * t;
    out |= static_cast<uint32_t>(std::clamp(static_cast<int>(std::nearbyint(v)), 0, 255)) << (8 * k);
  }
  return out;
}

void FillPattern(TDIB& Dib, const TRect& R, uint32_t P1, uint32_t P2, uint32_t P3, int Kind) {
  TRect r = R;
  if (!Supported(Dib) || !Dib.ClipToSurface(r)) return;
  const int dx = Dib.DitherX(), dy = Dib.DitherY();
  const uint32_t hatch[4] = {P1, P3, P2, P3};
  for (int y = r.Top; y < r.Bottom; ++y) {
    uint32_t pat[4];
    for (int j = 0; j < 4; ++j) {
      // Four pixels suffice because every pattern repeats after two or four. Phases come from
      // surface coordinates less the dither origin, so clipping the left edge doesn't shift the
      // pattern.
      const int x = r.Left + j, u = x - dx, v = y - dy;
      switch (Kind) {
        case 0: pat[j] = (((r.Left + dy - dx - y) & 1) + j) % 2 == 0 ? P1 : P2; break;
        // The index equals (u - v) & 3, so a stripe moves right as v grows; kind 4 uses u + v and
        // moves left.
        case 1: pat[j] = hatch[(j + ((r.Left + dy - dx - y) & 3)) & 3]; break;
        case 2: pat[j] = (u & 1) == 0 && (v & 1) == 0 ? P3 : ((u & 1) == 0 || (v & 1) == 0) ? P1 : P2; break;
        case 3: pat[j] = (u & 3) == 0 && (v & 3) == 0 ? P1 : (u & 3) == 2 && (v & 3) == 2 ? P3 : P2; break;
        case 4: pat[j] = hatch[(u + v) & 3]; break;
        default: return;
      }
    }
    PatternRow(Dib, y, r.Left, r.Width(), pat);
  }
}

void FadeRect(TDIB& Dib, const TRect& R, float Factor) {
  TRect r = R;
  if (std::isnan(Factor) || !Supported(Dib) || !Dib.ClipToSurface(r)) return;
  // Beyond 65536 every non-zero byte saturates anyway.
  int w = static_cast<int>(std::nearbyint(std::clamp(static_cast<double>(Factor), 0.0, 65536.0) * 256.0));
  if (Dib.BitCount() == 32) return ipp::ScaleBytes(Area(Dib, r), 4, w);
  // Brings the weight down to a byte where possible, lowering the shift in step so that the ratio
  // holds: factor 1 goes from 256 with shift 8 to 128 with shift 7.
  int shift = 8;
  while (w > 255 && shift > 0) w /= 2, --shift;
  ipp::ScaleBytes(Area(Dib, r), 3, w, shift, true);
}

void MakeOpaque(TDIB& Dib, const TRect& R) {
  TRect r = R;
  if (Dib.BitCount() != 32 || !Dib.Bits() || !Dib.ClipToSurface(r)) return;
  for (int y = r.Top; y < r.Bottom; ++y) {
    uint32_t* p = Dib.Pixel32(r.Left, y);
    for (int x = 0; x < r.Width(); ++x) p[x] |= 0xFF000000u;
  }
}

void Premultiply(TDIB& Dib, const TRect& R) {
  // Bounded by the whole surface and not by ClipRect, so pixels outside the current clip change
  // too.
  TRect r = IntersectRect(R, SurfaceRect(Dib));
  if (Dib.BitCount() != 32 || !Dib.Bits() || r.IsEmpty()) return;
  ipp::Premultiply32(Area(Dib, r));
}

void Unpremultiply(TDIB& Dib, const TRect& R) {
  TRect r = IntersectRect(R, SurfaceRect(Dib));
  if (Dib.BitCount() != 32 || !Dib.Bits() || r.IsEmpty()) return;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      uint32_t p = Dib.ReadPixel(x, y);
      uint32_t a = p >> 24;
      // Alpha 0 would divide by zero, and at 255 the colours are already final.
      if (a == 0 || a == 255) continue;
      uint32_t q = p & 0xFF000000u;
      // With alpha 128 a colour byte of 64 becomes 64 x 255 / 128 = 127. A colour byte above its
      // alpha would exceed 255, hence the cap.
      for (int k = 0; k < 3; ++k) q |= std::min(255u, Byte(p, k) * 255u / a) << (8 * k);
      Dib.WritePixel(x, y, q);
    }
}

void BoxBlur(TDIB& Dib, const TRect& R, int MaskWidth, int MaskHeight, int AnchorX, int AnchorY) {
  if (!Supported(Dib) || MaskWidth < 1 || MaskHeight < 1) return;
  // The copy is moved to pixel coordinates for the bounds tests; R stays origin-relative, as
  // PixelAddress expects.
  TRect a = R;
  a.Offset(Dib.OriginX(), Dib.OriginY());
  if (a.Left + 2 * AnchorX + MaskWidth > Dib.Width() || a.Top + 2 * AnchorY + MaskHeight > Dib.Height()) return;
  // Every read stays inside R, and R inside the pixels.
  if (a.Left < 0 || a.Top < 0 || a.Right > Dib.Width() || a.Bottom > Dib.Height() || AnchorX < 0 || AnchorY < 0 ||
      AnchorX >= MaskWidth || AnchorY >= MaskHeight)
    return;
  // Counts the positions where the whole mask fits inside R. A width of 10 with a mask of 3 and
  // anchor 1 leaves 8 results, in columns 1 to 8 of R; the border the mask can't centre on keeps
  // its old pixels.
  const int w = R.Width() - MaskWidth + 1, h = R.Height() - MaskHeight + 1;
  if (w <= 0 || h <= 0) return;
  ipp::BoxFilter(ipp::TImage{Dib.PixelAddress(R.Left + AnchorX, R.Top + AnchorY), Dib.Stride(), w, h},
                 Dib.BitCount() == 24 ? 3 : 4, MaskWidth, MaskHeight, AnchorX, AnchorY);
}
