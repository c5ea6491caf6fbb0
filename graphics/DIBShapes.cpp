// Discs, rings and glows are evaluated on pixel centres at integer coordinates. The
// coverage of a disc edge is (Outer^2 - rho^2) / (2 Outer), of a ring's inner edge
// (rho^2 - c^2) / (2c): both approximate the distance to the edge near it without a square
// root per pixel. Rounded rectangles fill their straight parts as rectangles and draw each
// corner as a disc inside the clip narrowed to the corner's square.
#include "graphics/DIBShapes.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <numbers>
#include <optional>
#include <vector>

#include "graphics/DIBPrimitives.h"

namespace {

// Saturates far beyond any surface, so that huge coordinates cannot overflow.
int Round(double X) { return static_cast<int>(std::nearbyint(std::clamp(X, -1e9, 1e9))); }

bool Finite(std::initializer_list<double> Values) {
  for (double v : Values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Narrows the clip for the guard's lifetime; the renderer's clip is left alone.
class TClipGuard {
 public:
  TClipGuard(TDIB& Dib, const TRect& R) : FDib(Dib), FSaved(Dib.ClipRect()) { Dib.IntersectClipRect(R, 0); }
  ~TClipGuard() { FDib.SetClipRect(FSaved, 0); }
  TClipGuard(const TClipGuard&) = delete;
  TClipGuard& operator=(const TClipGuard&) = delete;

 private:
  TDIB& FDib;
  TRect FSaved;
};

// Coverage of the pixel at squared distance Rho2 from the centre.
struct TDiscCoverage {
  float Outer2, InvOuter2x;  // Outer^2, 1 / (2 Outer)
  float C2, InvC2x;          // c^2, 1 / (2c) of the inner edge
  bool Ring;

  TDiscCoverage(float Inner, float Outer, bool AsRing) : Ring(AsRing) {
    Outer2 = Outer * Outer;
    InvOuter2x = 1 / (2 * Outer);
    float c = std::max(Inner - 1, 1.f / 1024);
    C2 = c * c;
    InvC2x = 1 / (2 * c);
  }
  float operator()(float Rho2) const {
    float co = std::min(1.f, (Outer2 - Rho2) * InvOuter2x);
    if (!Ring) return co;
    float ci = std::min(1.f, (Rho2 - C2) * InvC2x);
    return co * ci;
  }
};

// The box of pixel centres a shape of half-extents (EX, EY) about (CX, CY) can touch.
TRect ShapeBox(float CX, float CY, float EX, float EY) {
  return TRect{Round(CX - EX) + 1, Round(CY - EY) + 1, Round(CX + EX), Round(CY + EY)};
}

bool DrawsNothing(TDIB& Dib, float CX, float CY, float Inner, float Outer, float F) {
  return !Finite({CX, CY, Inner, Outer, F}) || !(Outer > 0) || !(F > 0) || !Dib.Bits() || Dib.BitCount() < 24;
}

}  // namespace

// ---- Discs ----

void FillDiscPixels(TDIB& Dib, float CX, float CY, float Inner, float Outer, uint32_t P, float F) {
  if (DrawsNothing(Dib, CX, CY, Inner, Outer, F)) return;
  float e = Outer + 0.5f;
  TRect box = ShapeBox(CX, CY, e, e);
  if (!Dib.ClipToSurface(box)) return;
  const int n = box.Width();
  const int padded = (n + 7) & ~7;
  std::vector<float> dx2(padded, 0.f);
  for (int i = 0; i < n; ++i) {
    float dx = static_cast<float>(box.Left + i) - CX;
    dx2[i] = dx * dx;
  }
  TDiscCoverage coverage(Inner, Outer, Inner > 1);
  const float scale = F * 256;
  for (int y = box.Top; y < box.Bottom; ++y) {
    float dy = static_cast<float>(y) - CY;
    float dy2 = dy * dy;
    for (int i = 0; i < n; ++i) {
      int w = static_cast<int>(std::clamp(coverage(dx2[i] + dy2) * scale, 0.f, 256.f));
      if (w > 0) Dib.WritePixelWeighted(box.Left + i, y, P, w);
    }
  }
}

void FillDiscSpans(TDIB& Dib, float CX, float CY, float Inner, float Outer, uint32_t P, float F) {
  if (DrawsNothing(Dib, CX, CY, Inner, Outer, F)) return;
  float e = Outer + 0.5f;
  TRect box = ShapeBox(CX, CY, e, e);
  if (!Dib.ClipToSurface(box)) return;
  const bool ring = Inner > 0;
  const int m = std::min(box.Right, std::max(box.Left, Round(CX)));
  const float l = ring ? std::max(Inner - 1, 1.f / 1024) : Outer - 1;
  const float l2 = l * l, outer2 = Outer * Outer;
  const float limit = F * 256;
  const int fill = Round(F * 256);
  TDiscCoverage coverage(Inner, Outer, ring);
  // Square roots to 11 bits are plenty below 256 pixels; single precision covers both.
  auto edge = [&](int x0, int x1, int y, float dy2) {
    for (int x = x0; x < x1; ++x) {
      float dx = static_cast<float>(x) - CX;
      float w = std::clamp(coverage(dx * dx + dy2) * limit, 0.f, limit);
      int wi = Round(w);
      if (wi > 0) Dib.WritePixelWeighted(x, y, P, std::min(wi, 256));
    }
  };
  for (int y = box.Top; y < box.Bottom; ++y) {
    float dy = static_cast<float>(y) - CY;
    float dy2 = dy * dy;
    if (outer2 - dy2 < 0) continue;
    float d = std::sqrt(outer2 - dy2) + 0.5f;
    float inner = std::sqrt(std::max(0.f, l2 - dy2)) - 0.5f;
    int leftEnd = std::min(m, Round(CX - inner) + 1);
    int rightStart = std::max(m, Round(CX + inner));
    edge(std::max(box.Left, Round(CX - d)), leftEnd, y, dy2);
    if (!ring && rightStart > leftEnd) FillRectAlpha(Dib, TRect{leftEnd, y, rightStart, y + 1}, P, fill);
    edge(std::max(rightStart, leftEnd), std::min(box.Right, Round(CX + d) + 1), y, dy2);
  }
}

void FillDisc(TDIB& Dib, float CX, float CY, float Inner, float Outer, uint32_t P, float F) {
  if (!std::isfinite(Inner)) return;
  if (Inner <= 0 || Inner * 1.25f > Outer)
    FillDiscSpans(Dib, CX, CY, std::max(Inner, 0.f), Outer, P, F);
  else
    FillDiscPixels(Dib, CX, CY, Inner, Outer, P, F);
}

// ---- Rounded rectangles ----

namespace {

// The corner squares and the disc centres of a rectangle with corner radius r, in the
// order top-left, top-right, bottom-left, bottom-right.
struct TCornerGeometry {
  TRect Square[4];
  float CX[4], CY[4];
  TCornerGeometry(const TRect& R, int r) {
    Square[0] = TRect{R.Left, R.Top, R.Left + r, R.Top + r};
    Square[1] = TRect{R.Right - r, R.Top, R.Right, R.Top + r};
    Square[2] = TRect{R.Left, R.Bottom - r, R.Left + r, R.Bottom};
    Square[3] = TRect{R.Right - r, R.Bottom - r, R.Right, R.Bottom};
    float l = static_cast<float>(R.Left + r), t = static_cast<float>(R.Top + r);
    float rr = static_cast<float>(R.Right - r - 1), b = static_cast<float>(R.Bottom - r - 1);
    float xs[4] = {l, rr, l, rr}, ys[4] = {t, t, b, b};
    for (int i = 0; i < 4; ++i) {
      CX[i] = xs[i];
      CY[i] = ys[i];
    }
  }
};

int ClampRadius(const TRect& R, int Radius) {
  return std::clamp(Radius, 0, std::max(0, std::min(R.Width(), R.Height()) / 2));
}

}  // namespace

void FillRoundRect(TDIB& Dib, const TRect& R, int Radius, uint32_t P, int Alpha, bool RoundTL, bool RoundTR,
                   bool RoundBL, bool RoundBR) {
  if (R.IsEmpty() || Alpha <= 0) return;
  const int r = ClampRadius(R, Radius);
  FillRectAlpha(Dib, TRect{R.Left, R.Top + r, R.Right, R.Bottom - r}, P, Alpha);
  if (r == 0) return;
  FillRectAlpha(Dib, TRect{R.Left + r, R.Top, R.Right - r, R.Top + r}, P, Alpha);
  FillRectAlpha(Dib, TRect{R.Left + r, R.Bottom - r, R.Right - r, R.Bottom}, P, Alpha);
  const TCornerGeometry g(R, r);
  const bool round[4] = {RoundTL, RoundTR, RoundBL, RoundBR};
  for (int i = 0; i < 4; ++i) {
    if (!Dib.ClipIntersects(g.Square[i])) continue;
    TClipGuard clip(Dib, g.Square[i]);
    if (round[i])
      FillDisc(Dib, g.CX[i], g.CY[i], 0, static_cast<float>(r + 1), P, Alpha / 256.f);
    else
      FillRectAlpha(Dib, g.Square[i], P, Alpha);
  }
}

void FrameRoundRect(TDIB& Dib, const TRect& R, int Radius, int Thickness, uint32_t P, int Alpha, bool RoundTL,
                    bool RoundTR, bool RoundBL, bool RoundBR) {
  const int v = std::min(R.Width(), R.Height());
  if (v <= 0 || Alpha <= 0 || Thickness <= 0) return;
  if (v == 1) {
    FillRectAlpha(Dib, R, P, Alpha);
    return;
  }
  const int t = Thickness;
  const int r = std::clamp(Radius, 0, v / 2);
  const int m = std::max(r, t), s = std::min(r, t);
  FillRectAlpha(Dib, TRect{R.Left, R.Top + m, std::min(R.Right, R.Left + t), R.Bottom - m}, P, Alpha);
  FillRectAlpha(Dib, TRect{std::max(R.Left, R.Right - t), R.Top + m, R.Right, R.Bottom - m}, P, Alpha);
  FillRectAlpha(Dib, TRect{R.Left + r, R.Top, R.Right - r, std::min(R.Bottom, R.Top + s)}, P, Alpha);
  FillRectAlpha(Dib, TRect{R.Left + r, std::max(R.Top, R.Bottom - s), R.Right - r, R.Bottom}, P, Alpha);
  if (s < t) {
    FillRectAlpha(Dib, TRect{R.Left, R.Top + s, R.Right, std::min(R.Bottom, R.Top + t)}, P, Alpha);
    FillRectAlpha(Dib, TRect{R.Left, std::max(R.Top, R.Bottom - t), R.Right, R.Bottom - s}, P, Alpha);
  }
  if (r == 0) return;
  const TCornerGeometry g(R, r);
  const bool round[4] = {RoundTL, RoundTR, RoundBL, RoundBR};
  const float outer = static_cast<float>(r + 1), inner = static_cast<float>(r + 1 - t);
  for (int i = 0; i < 4; ++i) {
    if (!Dib.ClipIntersects(g.Square[i])) continue;
    TClipGuard clip(Dib, g.Square[i]);
    if (round[i]) {
      FillDisc(Dib, g.CX[i], g.CY[i], std::max(inner, 0.f), outer, P, Alpha / 256.f);
    } else {
      // An L of thickness t along the two outer edges of the square.
      const TRect& q = g.Square[i];
      bool left = i == 0 || i == 2, top = i < 2;
      int x = left ? q.Left : q.Right - t, y = top ? q.Top : q.Bottom - t;
      FillRectAlpha(Dib, TRect{q.Left, y, q.Right, y + t}, P, Alpha);
      FillRectAlpha(Dib, TRect{x, q.Top, x + t, q.Bottom}, P, Alpha);
    }
  }
}

void FillRoundRectGradient(TDIB& Dib, const TRect& R, int Radius, uint32_t Top, uint32_t Bottom, int Alpha,
                           bool RoundTL, bool RoundTR, bool RoundBL, bool RoundBR) {
  if (R.IsEmpty() || Alpha <= 0) return;
  const int r = ClampRadius(R, Radius);
  FillGradientV(Dib, TRect{R.Left + r, R.Top, R.Right - r, R.Bottom}, Top, Bottom, Alpha, GF_Outside);
  if (r == 0) return;
  const uint32_t upper = GradientPixelAt(R, Top, Bottom, R.Top + r);
  const uint32_t lower = GradientPixelAt(R, Top, Bottom, R.Bottom - r);
  FillGradientV(Dib, TRect{R.Left, R.Top + r, R.Right, R.Bottom - r}, upper, lower, Alpha, GF_Outside);
  const TCornerGeometry g(R, r);
  const bool round[4] = {RoundTL, RoundTR, RoundBL, RoundBR};
  for (int i = 0; i < 4; ++i) {
    if (!Dib.ClipIntersects(g.Square[i])) continue;
    TClipGuard clip(Dib, g.Square[i]);
    bool top = i < 2;
    if (round[i])
      FillDisc(Dib, g.CX[i], g.CY[i], 0, static_cast<float>(r + 1), top ? upper : lower, Alpha / 256.f);
    else if (top)
      FillGradientV(Dib, g.Square[i], Top, upper, Alpha, GF_Outside);
    else
      FillGradientV(Dib, g.Square[i], lower, Bottom, Alpha, GF_Outside);
  }
}

// ---- Glow ----

void DrawGlow(TDIB& Dib, float CX, float CY, float Radius, float Aspect, uint32_t P, float F, float Falloff) {
  if (!Finite({CX, CY, Radius, Aspect, F, Falloff}) || !(Radius > 0) || !(Aspect > 0) || !(F > 0) || !Dib.Bits() ||
      Dib.BitCount() < 24)
    return;
  TRect box = ShapeBox(CX, CY, Radius + 0.5f, Radius * Aspect + 0.5f);
  if (!Dib.ClipToSurface(box)) return;
  const double invRadius = 1.0 / Radius, invAspect = 1.0 / Aspect;
  const double g = Falloff > 0 ? Falloff : 0;
  const double t = std::log(g + 1), invG = g > 0 ? 1 / g : 0;
  auto intensity = [&](double d) {
    double u = 1 - d * invRadius;
    double i = g > 0 ? (std::exp(t * u) - 1) * invG : u;
    return std::clamp(i, 0.0, 1.0);
  };
  const uint8_t grey = static_cast<uint8_t>(P);
  const bool fast = Dib.PixelOp() == pxAdd && Dib.BitCount() == 32 && P == grey * 0x01010101u;
  for (int y = box.Top; y < box.Bottom; ++y) {
    double dy = (y - CY) * invAspect;
    for (int x = box.Left; x < box.Right; ++x) {
      double dx = x - CX;
      double i = intensity(std::sqrt(dx * dx + dy * dy));
      if (fast) {
        int add = Round(i * F * grey);
        if (add <= 0) continue;
        uint8_t* px = Dib.PixelAddress(x, y);
        for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(std::min(255, px[k] + add));
      } else {
        int w = Round(i * F * 256);
        if (w >= 1) Dib.WritePixelWeighted(x, y, P, std::min(w, 256));
      }
    }
  }
}

// ---- Gradient tables ----

namespace {

// The whole tables built last, with what they were built from: a face asks for the same
// few on every frame of its animations.
struct TBuiltTable {
  float S[4], Delta[4], Curve;
  int Flags;
  uint64_t Used;  // 0: empty
  int16_t Table[256][4];
};

void BuildRamp(int16_t (*Table)[4], int First, int Count, const float S[4], const float Delta[4], float Curve,
               int Flags);

}  // namespace

void FillGradientRamp(int16_t (*Table)[4], int First, int Count, const float S[4], const float Delta[4], float Curve,
                      int Flags) {
  if (First != 0 || Count != 256) return BuildRamp(Table, First, Count, S, Delta, Curve, Flags);
  // Shared by every thread that draws, not thread-local: the module's thread-local storage
  // is given to every thread that calls it, the audio threads too.
  static std::mutex lock;
  static TBuiltTable built[4] = {};
  static uint64_t clock = 0;
  const std::lock_guard<std::mutex> hold(lock);
  auto same = [](const float* A, const float* B) { return std::memcmp(A, B, 4 * sizeof(float)) == 0; };
  TBuiltTable* victim = &built[0];
  for (TBuiltTable& b : built) {
    if (b.Used && same(b.S, S) && same(b.Delta, Delta) && std::memcmp(&b.Curve, &Curve, sizeof Curve) == 0 &&
        b.Flags == Flags) {
      b.Used = ++clock;
      std::memcpy(Table, b.Table, sizeof b.Table);
      return;
    }
    if (b.Used < victim->Used) victim = &b;
  }
  BuildRamp(victim->Table, 0, 256, S, Delta, Curve, Flags);
  std::memcpy(victim->S, S, sizeof victim->S);
  std::memcpy(victim->Delta, Delta, sizeof victim->Delta);
  victim->Curve = Curve, victim->Flags = Flags, victim->Used = ++clock;
  std::memcpy(Table, victim->Table, sizeof victim->Table);
}

namespace {

void BuildRamp(int16_t (*Table)[4], int First, int Count, const float S[4], const float Delta[4], float Curve,
               int Flags) {
  // A ramp of one entry has no step: it is its start colour.
  const double step = Count > 1 ? 1.0 / (Count - 1) : 0;
  const double q = Curve;
  const bool exponential = (Flags & 2) && q != 0;
  const double k = exponential ? std::exp(4 * q * step) : 0, kn = exponential ? std::pow(k, Count) : 0;
  auto ramp = [&](int j) {
    double t;
    if (exponential) {
      t = Count > 1 ? (1 - std::pow(k, j)) / (1 - kn) : 0;
    } else if (q > 0) {
      double u = j * step;
      t = u + q * (u * u * u - u);
    } else if (q < 0) {
      double u = 1 - j * step;
      t = 1 - (u - q * (u * u * u - u));
    } else {
      t = j * step;
    }
    return (Flags & 1) ? (t - 2) * (t - 2) * t * t : t;
  };
  // Four channels at a time in single precision (ample for 15-bit entries): the conversion
  // rounds to nearest with halves to even, the pack saturates to 16 bits. Entries outside
  // the table's 256 are not written.
  const __m128 s = _mm_loadu_ps(S), d = _mm_loadu_ps(Delta);
  const __m128 lo = _mm_set1_ps(-32768.f), hi = _mm_set1_ps(32767.f);
  const int end = static_cast<int>(std::min<int64_t>(Count, int64_t{256} - First));
  for (int j = std::max(0, -First); j < end; ++j) {
    __m128 v = _mm_add_ps(s, _mm_mul_ps(d, _mm_set1_ps(static_cast<float>(ramp(j)))));
    __m128i i = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, lo), hi));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(Table[First + j]), _mm_packs_epi32(i, i));
  }
}

void Channels128(uint32_t P, float Out[4]) {
  for (int c = 0; c < 4; ++c) Out[c] = static_cast<float>((P >> (8 * c)) & 0xFF) * 128;
}

void Ramp(int16_t (*Table)[4], int First, int Count, uint32_t A, uint32_t B, float Curve, int Flags) {
  float s[4], e[4], d[4];
  Channels128(A, s);
  Channels128(B, e);
  for (int c = 0; c < 4; ++c) d[c] = e[c] - s[c];
  FillGradientRamp(Table, First, Count, s, d, Curve, Flags);
}

void ShadeRamp(int16_t (*Table)[4], int First, int Count, uint32_t Colour, float From, float To, float Curve,
               int Flags) {
  float s[4], d[4];
  Channels128(Colour, s);
  for (int c = 0; c < 3; ++c) {
    s[c] += From * 128;
    d[c] = (To - From) * 128;
  }
  d[3] = 0;
  FillGradientRamp(Table, First, Count, s, d, Curve, Flags);
}

template <class Build>
void IntoRenderer(TDIB& Dib, int Which, Build&& B) {
  TVectorRenderer* r = Dib.Renderer();
  if (!r) return;
  using TRow = int16_t[4];
  TRow* table = r->GradientTable(Which);
  if (table) B(table);
}

}  // namespace

void BuildGradientTable2(int16_t (*Table)[4], uint32_t A, uint32_t B, float Curve, int Flags) {
  Ramp(Table, 0, 256, A, B, Curve, Flags);
}

void BuildGradientTable3(int16_t (*Table)[4], uint32_t A, uint32_t B, uint32_t C, int Split, float CurveAB,
                         float CurveBC, int Flags) {
  const int d = std::clamp(Split, 0, 256);
  Ramp(Table, 0, d, A, B, CurveAB, Flags);
  Ramp(Table, d, 256 - d, B, C, CurveBC, Flags);
}

void BuildGradientTableShade(int16_t (*Table)[4], uint32_t Colour, float From, float To, float Curve, int Flags) {
  ShadeRamp(Table, 0, 256, Colour, From, To, Curve, Flags);
}

void BuildGradientTableShadeFrom(int16_t (*Table)[4], uint32_t Colour, float From, float To, int Start, float Curve) {
  const int d = std::clamp(Start, 0, 255);
  ShadeRamp(Table, d, 256 - d, Colour, From, To, Curve, 2);
  for (int j = 0; j < d; ++j) std::copy(Table[d], Table[d] + 4, Table[j]);
}

void GradientTable2(TDIB& Dib, uint32_t A, uint32_t B, float Curve, int Flags, int Which) {
  IntoRenderer(Dib, Which, [&](int16_t(*t)[4]) { BuildGradientTable2(t, A, B, Curve, Flags); });
}

void GradientTable3(TDIB& Dib, uint32_t A, uint32_t B, uint32_t C, int Split, float CurveAB, float CurveBC, int Flags,
                    int Which) {
  IntoRenderer(Dib, Which, [&](int16_t(*t)[4]) { BuildGradientTable3(t, A, B, C, Split, CurveAB, CurveBC, Flags); });
}

void GradientTableShade(TDIB& Dib, uint32_t Colour, float From, float To, float Curve, int Flags, int Which) {
  IntoRenderer(Dib, Which, [&](int16_t(*t)[4]) { BuildGradientTableShade(t, Colour, From, To, Curve, Flags); });
}

void GradientTableShadeFrom(TDIB& Dib, uint32_t Colour, float From, float To, int Start, float Curve, int Which) {
  IntoRenderer(Dib, Which, [&](int16_t(*t)[4]) { BuildGradientTableShadeFrom(t, Colour, From, To, Start, Curve); });
}

// ---- Arrow heads ----

void DrawArrowHead(TDIB& Dib, float CX, float CY, float Size, float Width, float Bend, float Angle, uint32_t Colour,
                   int Flags) {
  if (!Finite({CX, CY, Size, Width, Bend, Angle})) return;
  TVectorRenderer* r = Dib.Renderer();
  if (!r) return;
  double h, g;
  if (Flags & AH_Exact) {
    h = Size * 0.5;
    g = -Size * 0.25;
  } else {
    h = Round(Size + 1) / 2;
    g = -0.5 - (Round(h) - 1) / 2;
  }
  const double w = h * Width;
  const double phi = Angle - 3 * std::numbers::pi / 2;
  const double c = std::cos(phi), s = std::sin(phi);
  auto at = [&](double u, double v) { return std::pair{CX + 0.5 - c * v + s * u, CY + 0.5 + s * v + c * u}; };
  auto [tx, ty] = at(g + h, 0);
  auto [c1x, c1y] = at(g, -w);
  auto [c2x, c2y] = at(g, w);
  auto [k1x, k1y] = at(g + h, -0.12 * w);
  auto [k2x, k2y] = at(g + h, 0.12 * w);
  auto [nx, ny] = at(g + h * Bend, 0);
  r->BeginPath();
  r->MoveTo(c2x, c2y);
  r->CurveTo(k2x, k2y, k2x, k2y, tx, ty);
  r->CurveTo(k1x, k1y, k1x, k1y, c1x, c1y);
  // The renderer takes colours in pixel order (0xAARRGGBB) already.
  if (Flags & AH_Outline) {
    r->SetLineWidth(Bend);
    if (!(Flags & AH_KeepPaint)) r->SetLineColor(Colour);
    r->DrawPath(1);
    return;
  }
  if (Bend != 0)
    r->QuadTo(nx, ny, c2x, c2y);
  else
    r->LineTo(c2x, c2y);
  r->ClosePath();
  if (!(Flags & AH_KeepPaint)) r->SetFillColor(Colour);
  r->DrawPath(0);
}

// ---- Text ----

namespace {

constexpr double kOpen = 1048576;  // 2^20: a side that does not limit the text

// Hands the request to the font with the rectangle relative to the clip; answers whether
// the engine ran. Rect is in surface coordinates and receives the measured extent.
bool RenderInClip(TDIB& Dib, TTextSource& Font, const std::u16string& Text, double& L, double& T, double& R, double& B,
                  uint32_t Flags, uint32_t Colour, int Opacity) {
  const bool measure = (Flags & (textflags::ReturnLayout | textflags::ReturnInk)) != 0;
  if (!measure && Opacity <= 0) return false;
  if (!Dib.Bits() || !Finite({L, T, R, B, Font.YOffset()})) return false;
  std::optional<TClipGuard> narrowed;
  if (Flags & textflags::ClipToRect) {
    TRect rounded{Round(L), Round(T), Round(R), Round(B)};
    narrowed.emplace(Dib, rounded);
    if (Dib.ClipIsEmpty()) {
      L = T = R = B = 0;
      return false;
    }
  }
  const TRect clip = Dib.ClipRect();
  const double offset = Font.YOffset();
  TextRequest req{};
  const bool canDraw = Dib.BitCount() == 32 && !clip.IsEmpty();
  req.Bits = canDraw ? Dib.PixelAddress(clip.Left, clip.Top) : nullptr;
  req.Stride = static_cast<int32_t>(Dib.Stride());
  req.ClipWidth = std::max(0, clip.Width());
  req.ClipHeight = std::max(0, clip.Height());
  req.Left = L - clip.Left;
  req.Top = T - clip.Top + offset;
  req.Right = R - clip.Left;
  req.Bottom = B - clip.Top + offset;
  req.Text = Text.c_str();
  req.Colour = Colour;
  req.Opacity = Opacity;
  req.Flags = Flags;
  if (!canDraw) req.Flags |= textflags::MeasureOnly;
  if (Opacity <= 0) req.Flags |= textflags::MeasureOnly;
  const bool engine = Font.RenderText(req);
  if (measure && !engine) {
    L = T = R = B = 0;
  } else if (measure) {
    // Measured with ReturnInk alone, the vertical values keep the font's offset.
    const bool inkOnly = (Flags & (textflags::ReturnLayout | textflags::ReturnInk)) == textflags::ReturnInk;
    const double back = inkOnly ? 0 : offset;
    L = req.Left + clip.Left;
    R = req.Right + clip.Left;
    T = req.Top + clip.Top - back;
    B = req.Bottom + clip.Top - back;
  }
  return true;
}

}  // namespace

void DrawTextInRect(TDIB& Dib, TTextSource& Font, std::u16string_view Text, TRect& Rect, uint32_t Flags,
                    uint32_t Colour, int Opacity) {
  std::u16string text(Text);
  double l = Rect.Left, t = Rect.Top, r = Rect.Right, b = Rect.Bottom;
  bool ran = RenderInClip(Dib, Font, text, l, t, r, b, Flags, Colour, Opacity);
  if ((Flags & (textflags::ReturnLayout | textflags::ReturnInk)) && (ran || (Flags & textflags::ClipToRect)))
    Rect = TRect{Round(l), Round(t), Round(r), Round(b)};
}

void DrawTextInRect(TDIB& Dib, TTextSource& Font, std::string_view Text, TRect& Rect, uint32_t Flags, uint32_t Colour,
                    int Opacity) {
  DrawTextInRect(Dib, Font, ToEngineText(Text), Rect, Flags, Colour, Opacity);
}

void DrawTextInBox(TDIB& Dib, TTextSource& Font, std::string_view Text, double Left, double Top, double Right,
                   double Bottom, uint32_t Flags, uint32_t Colour, int Opacity) {
  std::u16string text = ToEngineText(Text);
  RenderInClip(Dib, Font, text, Left, Top, Right, Bottom, Flags & ~(textflags::ReturnLayout | textflags::ReturnInk),
               Colour, Opacity);
}

void DrawTextAt(TDIB& Dib, TTextSource& Font, std::u16string_view Text, double X, double Y, uint32_t Flags,
                uint32_t Colour, int Opacity) {
  double l = X, r = X + kOpen, t = Y, b = Y + kOpen;
  switch (Flags & textflags::AlignMask) {
    case textflags::AlignRight:
      l = X - kOpen, r = X;
      break;
    case textflags::AlignCentre:
      l = X - kOpen, r = X + kOpen;
      break;
    default:
      break;
  }
  switch (Flags & textflags::VertMask) {
    case 0:
    case 8:
      break;
    case textflags::VertBottom:
      t = Y - kOpen, b = Y;
      break;
    default:
      t = Y - kOpen, b = Y + kOpen;
      break;
  }
  std::u16string text(Text);
  RenderInClip(Dib, Font, text, l, t, r, b, Flags, Colour, Opacity);
}

void DrawTextAt(TDIB& Dib, TTextSource& Font, std::string_view Text, double X, double Y, uint32_t Flags,
                uint32_t Colour, int Opacity) {
  DrawTextAt(Dib, Font, ToEngineText(Text), X, Y, Flags, Colour, Opacity);
}
