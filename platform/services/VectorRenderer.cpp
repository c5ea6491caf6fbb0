// The vector renderer over AGG: paths in doubles flattened by conv_curve, moved by the
// surface origin, rasterised with non-zero winding into premultiplied BGRA inside the clip
// box. Gradients read the caller's 256-entry table (premultiplied B, G, R, A x 128).
// The scale hint refines curve flattening on dense displays.
//
// Faces are drawn afresh on every frame of an animation with the same geometry and new
// colours, and equal buttons draw equal faces, so the renderers keep the coverage of the
// last few small paths they rasterised and shade a repeated one straight from it.
// Coverage is recorded exactly as AGG's scanlines deliver it and shaded with AGG's own
// arithmetic, so a repeated path gives the same pixels as a new one.
#include "platform/services/VectorRenderer.h"

#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include <immintrin.h>

#include "platform/services/ImageRoutines.h"

namespace {

using TPixFmt = agg::pixfmt_bgra32_pre;
using TRendererBase = agg::renderer_base<TPixFmt>;
using TInterpolator = agg::span_interpolator_linear<>;
using TCurves = agg::conv_curve<agg::path_storage>;
constexpr int kSubpixelShift = TInterpolator::subpixel_shift;
constexpr double kSubpixelScale = TInterpolator::subpixel_scale;
constexpr double kGradientScale = agg::gradient_subpixel_scale;

agg::rgba8 Premultiplied(uint32_t c) {
  agg::rgba8 colour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24);
  return colour.premultiply();
}

// The path flattened once for every layer drawn from it, handed on as the vertex source
// the curve converter was: the same commands and points in the same order.
class TFlatPath {
 public:
  void Changed() { FValid = false; }
  void Flatten(TCurves& Curves, double Approximation) {
    if (FValid && FApproximation == Approximation) return;
    Curves.approximation_scale(Approximation);
    Curves.rewind(0);
    FVertices.clear();
    TVertex v;
    while (!agg::is_stop(v.Command = Curves.vertex(&v.X, &v.Y))) FVertices.push_back(v);
    FValid = true, FApproximation = Approximation;
  }

  void rewind(unsigned) { FNext = 0; }
  unsigned vertex(double* X, double* Y) {
    if (FNext >= FVertices.size()) return agg::path_cmd_stop;
    const TVertex& v = FVertices[FNext++];
    *X = v.X, *Y = v.Y;
    return v.Command;
  }

 private:
  struct TVertex {
    double X = 0, Y = 0;
    unsigned Command = 0;
  };
  std::vector<TVertex> FVertices;
  size_t FNext = 0;
  bool FValid = false;
  double FApproximation = 0;
};

using TStroke = agg::conv_stroke<TFlatPath>;

// AGG's premultiplied blend of one colour (or one colour per pixel) under a cover per
// pixel, pixel for pixel what blend_solid_hspan and blend_color_hspan of pixfmt_bgra32_pre
// give: each channel s = c x cover and then p + s - p x s.alpha, products rounded as AGG's
// rgba8 multiply does. A fully covered opaque colour comes out as a plain copy and a
// transparent one leaves the pixel alone, exactly as AGG's shortcuts do.
//
// AGG's multiply: ((t >> 8) + t) >> 8 with t = a x b + 128, which is (t x 257) >> 16 for
// every t below 2^16.
__m128i Multiply16(__m128i A, __m128i B) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(A, B), _mm_set1_epi16(128));
  return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// Two pixels P (16-bit lanes, B G R A twice) under colours C and covers Cover (the same
// lanes, a pixel's cover in all four of its own).
__m128i BlendTwo(__m128i P, __m128i C, __m128i Cover) {
  const __m128i s = Multiply16(C, Cover);
  const __m128i alpha = _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m128i r = _mm_sub_epi16(_mm_add_epi16(P, s), Multiply16(P, _mm_shuffle_epi8(s, alpha)));
  return _mm_and_si128(r, _mm_set1_epi16(0xFF));
}

#pragma GCC push_options
#pragma GCC target("avx2")

// BlendSpan's arithmetic on eight pixels at a time for one colour; answers how many
// pixels it did (whole blocks of eight).
int BlendSolidAvx2(agg::int8u* P, int Solid, const agg::int8u* Covers, int Len) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c = _mm256_unpacklo_epi8(_mm256_set1_epi32(Solid), zero);
  const __m256i coverLo = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,  //
                                           4, -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
  const __m256i coverHi = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1,  //
                                           6, -1, 6, -1, 6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  const __m256i alpha = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                                         6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i round = _mm256_set1_epi16(128), scale = _mm256_set1_epi16(257), low = _mm256_set1_epi16(0xFF);
  auto multiply = [&](__m256i A, __m256i B) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(A, B), round), scale);
  };
  auto blend = [&](__m256i D, __m256i Cover) {
    const __m256i s = multiply(c, Cover);
    const __m256i r = _mm256_sub_epi16(_mm256_add_epi16(D, s), multiply(D, _mm256_shuffle_epi8(s, alpha)));
    return _mm256_and_si256(r, low);
  };
  const bool opaque = (static_cast<uint32_t>(Solid) >> 24) == 255;
  int i = 0;
  for (; i + 8 <= Len; i += 8) {
    agg::int8u* p = P + 4 * i;
    int64_t all;
    std::memcpy(&all, Covers + i, 8);
    if (opaque && all == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_set1_epi32(Solid));
      continue;
    }
    const __m256i cover = _mm256_broadcastsi128_si256(_mm_cvtsi64_si128(all));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i rl = blend(_mm256_unpacklo_epi8(d, zero), _mm256_shuffle_epi8(cover, coverLo));
    const __m256i rh = blend(_mm256_unpackhi_epi8(d, zero), _mm256_shuffle_epi8(cover, coverHi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_packus_epi16(rl, rh));
  }
  return i;
}

#pragma GCC pop_options

// Colours null: every pixel gets Colour.
void BlendSpan(agg::int8u* P, const agg::rgba8* Colours, agg::rgba8 Colour, const agg::int8u* Covers, int Len) {
  static_assert(TPixFmt::order_type::B == 0 && TPixFmt::order_type::G == 1 && TPixFmt::order_type::R == 2 &&
                TPixFmt::order_type::A == 3);
  auto packed = [](const agg::rgba8& c) {
    return static_cast<int>(c.b | (c.g << 8) | (c.r << 16) | (static_cast<uint32_t>(c.a) << 24));
  };
  const int solid = packed(Colour);
  const __m128i zero = _mm_setzero_si128();
  const __m128i solid16 = _mm_unpacklo_epi8(_mm_set1_epi32(solid), zero);
  const __m128i coverLo = _mm_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1);
  const __m128i coverHi = _mm_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1);
  const bool opaque = !Colours && Colour.a == 255;
  auto four = [&](agg::int8u* p, const agg::int8u* covers, const agg::rgba8* colours) {
    int all;
    std::memcpy(&all, covers, 4);
    if (opaque && all == -1) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_set1_epi32(solid));
      return;
    }
    __m128i lo = solid16, hi = solid16;
    if (colours) {
      const __m128i c = _mm_setr_epi32(packed(colours[0]), packed(colours[1]), packed(colours[2]), packed(colours[3]));
      lo = _mm_unpacklo_epi8(c, zero), hi = _mm_unpackhi_epi8(c, zero);
    }
    const __m128i cover = _mm_cvtsi32_si128(all);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i rl = BlendTwo(_mm_unpacklo_epi8(d, zero), lo, _mm_shuffle_epi8(cover, coverLo));
    const __m128i rh = BlendTwo(_mm_unpackhi_epi8(d, zero), hi, _mm_shuffle_epi8(cover, coverHi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(rl, rh));
  };
  int i = !Colours && Len >= 8 && ipp::HasAvx2() ? BlendSolidAvx2(P, solid, Covers, Len) : 0;
  for (; i + 4 <= Len; i += 4) four(P + 4 * i, Covers + i, Colours ? Colours + i : nullptr);
  // The short end, two pixels and then one at a time.
  for (; i < Len; i += 2) {
    agg::int8u* p = P + 4 * i;
    const bool two = i + 1 < Len;
    __m128i c = solid16;
    if (Colours)
      c = _mm_unpacklo_epi8(_mm_setr_epi32(packed(Colours[i]), two ? packed(Colours[i + 1]) : 0, 0, 0), zero);
    const int covers = Covers[i] | (two ? Covers[i + 1] << 8 : 0);
    int first;
    std::memcpy(&first, p, 4);
    int second = 0;
    if (two) std::memcpy(&second, p + 4, 4);
    const __m128i d = _mm_unpacklo_epi8(_mm_setr_epi32(first, second, 0, 0), zero);
    const __m128i r = BlendTwo(d, c, _mm_shuffle_epi8(_mm_cvtsi32_si128(covers), coverLo));
    const __m128i packedPixels = _mm_packus_epi16(r, r);
    first = _mm_cvtsi128_si32(packedPixels);
    std::memcpy(p, &first, 4);
    if (two) {
      second = _mm_cvtsi128_si32(_mm_srli_si128(packedPixels, 4));
      std::memcpy(p + 4, &second, 4);
    }
  }
}

// The 256 colours a gradient span reads, converted from the caller's table.
class TColourTable {
 public:
  static unsigned size() { return 256; }
  const agg::rgba8& operator[](unsigned i) const { return FColours[i]; }
  // Converts only when the table differs from the one converted last.
  void Load(const int16_t (*Table)[4]) {
    if (FLoaded && std::memcmp(FSource, Table, sizeof FSource) == 0) return;
    std::memcpy(FSource, Table, sizeof FSource);
    FLoaded = true;
    for (int i = 0; i < 256; ++i) {
      auto channel = [&](int k) { return static_cast<agg::int8u>(std::clamp((Table[i][k] + 64) >> 7, 0, 255)); };
      agg::int8u a = channel(3);
      // Premultiplied colours never exceed their alpha.
      FColours[i] = agg::rgba8(std::min(channel(2), a), std::min(channel(1), a), std::min(channel(0), a), a);
    }
  }

 private:
  agg::rgba8 FColours[256];
  int16_t FSource[256][4] = {};
  bool FLoaded = false;
};

struct TPaint {
  agg::rgba8 Colour{0, 0, 0, 255};
  int Gradient = 0;            // 0 solid, 1 linear, 2 radial
  agg::trans_affine Geometry;  // gradient space to user space
  double Length = 1;
  int16_t Table[256][4] = {};
  TColourTable Colours;        // Table converted, per paint so fill and line keep theirs
};

// One rasterised path: the spans of AGG's unpacked scanlines with a cover byte per pixel.
struct TCoverage {
  struct TSpan {
    int X, Y, Len;
    uint32_t Covers;  // offset into Covers
  };
  std::vector<TSpan> Spans;
  std::vector<agg::int8u> Covers;
  void Clear() {
    Spans.clear();
    Covers.clear();
  }
  void Add(int X, int Y, int Len, const agg::int8u* C) {
    Spans.push_back({X, Y, Len, static_cast<uint32_t>(Covers.size())});
    Covers.insert(Covers.end(), C, C + Len);
  }
};

// Everything a path's coverage depends on besides the path itself.
struct TLayerKey {
  double Matrix[6];
  double Width;  // negative for fills
  double Approximation;
  int Clip[4];
  bool operator==(const TLayerKey& O) const { return std::memcmp(this, &O, sizeof *this) == 0; }
};

struct TCachedLayer {
  uint64_t Hash = 0;  // of Key and Path
  TLayerKey Key;
  std::vector<double> Path;
  TCoverage Coverage;
  uint64_t Used = 0;  // 0: empty
};

uint64_t HashOf(const TLayerKey& Key, const std::vector<double>& Path) {
  static_assert(sizeof(TLayerKey) % 8 == 0);
  uint64_t h = 0xcbf29ce484222325u;
  auto mix = [&h](const void* Data, size_t Words) {
    for (size_t i = 0; i < Words; ++i) {
      uint64_t w;
      std::memcpy(&w, static_cast<const char*>(Data) + 8 * i, 8);
      h = (h ^ w) * 0x100000001b3u;
    }
  };
  mix(&Key, sizeof Key / 8);
  mix(Path.data(), Path.size());
  return h;
}

// Paths with a larger box are rasterised every time: their pixels outweigh their edges,
// and their coverage would hold on to too much memory.
constexpr int kMaxCachedArea = 128 * 128;

// The coverage kept for all renderers, so that equal buttons, each painting its face on a
// surface of its own, share it too. Not thread-local: a thread-local with a destructor
// would tie the module to every thread that ever drew a path.
struct TLayerCache {
  std::mutex Lock;  // held while a renderer looks up, keeps or shades kept coverage
  TCachedLayer Layers[16];
  uint64_t Clock = 0;
};

TLayerCache& KeptLayers() {
  static TLayerCache cache;
  return cache;
}

class TAggRenderer final : public TVectorRenderer {
 public:
  TAggRenderer() {
    FPath.remove_all();
    FRecord.reserve(64);
  }

  void Attach(uint8_t* Bits, int Width, int Height, int Stride) override {
    FAttached = Bits && Width > 0 && Height > 0;
    FBuffer.attach(Bits, FAttached ? Width : 0, FAttached ? Height : 0, Stride);
    FPixFmt.attach(FBuffer);
    FBase.attach(FPixFmt);
    FClip = {0, 0, FAttached ? Width : 0, FAttached ? Height : 0};
    ApplyClip();
  }
  void SetClipBox(int Left, int Top, int Right, int Bottom) override {
    FClip = {Left, Top, Right, Bottom};
    ApplyClip();
  }
  void ResetTransform() override { FTransform.reset(); }
  void Translate(double X, double Y) override { FTransform *= agg::trans_affine_translation(X, Y); }
  void SetScaleHint(double Factor) override { FApproximation = Factor > 0 && Factor < 1 ? 1 / Factor : 1; }

  void BeginPath() override {
    FPath.remove_all();
    FRecord.clear();
    FFlat.Changed();
  }
  void MoveTo(double X, double Y) override {
    FPath.move_to(X, Y);
    Record(1, {X, Y});
  }
  void LineTo(double X, double Y) override {
    FPath.line_to(X, Y);
    Record(2, {X, Y});
  }
  void QuadTo(double CX, double CY, double X, double Y) override {
    FPath.curve3(CX, CY, X, Y);
    Record(3, {CX, CY, X, Y});
  }
  void CurveTo(double C1X, double C1Y, double C2X, double C2Y, double X, double Y) override {
    FPath.curve4(C1X, C1Y, C2X, C2Y, X, Y);
    Record(4, {C1X, C1Y, C2X, C2Y, X, Y});
  }
  void ClosePath() override {
    FPath.close_polygon();
    Record(5, {});
  }

  void SetFillColor(uint32_t Colour) override { SetSolid(FFill, Colour); }
  void SetLineColor(uint32_t Colour) override { SetSolid(FLine, Colour); }
  void SetLineWidth(double Width) override { FLineWidth = Width; }
  // AGG computes the stroke's edge coverage itself; the extent has nothing to tune here.
  void SetStroke(double Width, double /*Extent*/) override { FLineWidth = Width; }

  void SetLinearGradient(double X1, double Y1, double X2, double Y2, int Which) override {
    TPaint& p = Paint(Which);
    double dx = X2 - X1, dy = Y2 - Y1;
    p.Length = std::max(std::sqrt(dx * dx + dy * dy), 1e-9);
    p.Geometry = agg::trans_affine_rotation(std::atan2(dy, dx)) * agg::trans_affine_translation(X1, Y1);
    p.Gradient = 1;
  }
  void SetRadialGradient(double CX, double CY, double R, double Ratio, int Which) override {
    TPaint& p = Paint(Which);
    p.Length = std::max(std::abs(R), 1e-9);
    double ratio = Ratio > 0 && std::isfinite(Ratio) ? Ratio : 1;
    p.Geometry = agg::trans_affine_scaling(1, ratio) * agg::trans_affine_translation(CX, CY);
    p.Gradient = 2;
  }
  auto GradientTable(int Which) -> int16_t (*)[4] override { return Paint(Which).Table; }

  void DrawPath(int Mode) override {
    if (!FAttached || FClip.Right <= FClip.Left || FClip.Bottom <= FClip.Top) return;
    if (Mode == 0 || Mode == 5) Draw(FFill, false);
    if (Mode == 1 || Mode == 5) Draw(FLine, true);
  }

  bool PointInPath(double X, double Y) override {
    RasteriseFill(/*clipped=*/false);
    double x = X, y = Y;
    FTransform.transform(&x, &y);
    return FRasterizer.hit_test(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  }

 private:
  struct TBox {
    int Left, Top, Right, Bottom;
  };

  TPaint& Paint(int Which) { return Which == 0 ? FLine : FFill; }
  static void SetSolid(TPaint& p, uint32_t Colour) {
    p.Colour = Premultiplied(Colour);
    p.Gradient = 0;
  }

  void Record(double Command, std::initializer_list<double> Values) {
    FFlat.Changed();
    FRecord.push_back(Command);
    FRecord.insert(FRecord.end(), Values);
  }

  void ApplyClip() {
    if (!FAttached) return;
    TBox c{std::max(FClip.Left, 0), std::max(FClip.Top, 0), std::min(FClip.Right, static_cast<int>(FBuffer.width())),
           std::min(FClip.Bottom, static_cast<int>(FBuffer.height()))};
    if (c.Right <= c.Left || c.Bottom <= c.Top) {
      FBase.clip_box(1, 1, 0, 0);  // nothing visible
    } else {
      FBase.clip_box(c.Left, c.Top, c.Right - 1, c.Bottom - 1);
    }
  }

  void RasteriseFill(bool Clipped = true) {
    FRasterizer.reset();
    FRasterizer.filling_rule(agg::fill_non_zero);
    if (Clipped)
      SetRasterClip();
    else
      FRasterizer.reset_clipping();
    FFlat.Flatten(FCurves, FApproximation);
    agg::conv_transform<TFlatPath> moved(FFlat, FTransform);
    FRasterizer.add_path(moved);
  }

  void RasteriseStroke() {
    FRasterizer.reset();
    FRasterizer.filling_rule(agg::fill_non_zero);
    SetRasterClip();
    FFlat.Flatten(FCurves, FApproximation);
    FStroke.width(FLineWidth);
    FStroke.approximation_scale(FApproximation);
    agg::conv_transform<TStroke> moved(FStroke, FTransform);
    FRasterizer.add_path(moved);
  }

  void SetRasterClip() { FRasterizer.clip_box(FBase.xmin(), FBase.ymin(), FBase.xmax() + 1, FBase.ymax() + 1); }

  TLayerKey KeyOf(bool Stroke) const {
    TLayerKey k{};
    FTransform.store_to(k.Matrix);
    k.Width = Stroke ? FLineWidth : -1;
    k.Approximation = FApproximation;
    k.Clip[0] = FBase.xmin(), k.Clip[1] = FBase.ymin(), k.Clip[2] = FBase.xmax(), k.Clip[3] = FBase.ymax();
    return k;
  }

  // The coverage of the current path: a kept one, a newly kept one, or (for large paths)
  // null after the rasterizer was left holding it.
  const TCoverage* Coverage(bool Stroke, TLayerCache& Kept) {
    const TLayerKey key = KeyOf(Stroke);
    const uint64_t hash = HashOf(key, FRecord);
    TCachedLayer* victim = &Kept.Layers[0];
    for (TCachedLayer& l : Kept.Layers) {
      if (l.Used && l.Hash == hash && l.Key == key && l.Path == FRecord) {
        l.Used = ++Kept.Clock;
        return &l.Coverage;
      }
      if (l.Used < victim->Used) victim = &l;
    }
    if (Stroke)
      RasteriseStroke();
    else
      RasteriseFill();
    if (!FRasterizer.rewind_scanlines()) {
      FEmpty.Clear();
      return &FEmpty;
    }
    const long long area = (static_cast<long long>(FRasterizer.max_x()) - FRasterizer.min_x() + 1) *
                           (static_cast<long long>(FRasterizer.max_y()) - FRasterizer.min_y() + 1);
    if (area > kMaxCachedArea) return nullptr;
    victim->Hash = hash;
    victim->Key = key;
    victim->Path = FRecord;
    victim->Used = ++Kept.Clock;
    TCoverage& c = victim->Coverage;
    c.Clear();
    FScanline.reset(FRasterizer.min_x(), FRasterizer.max_x());
    while (FRasterizer.sweep_scanline(FScanline)) {
      const int y = FScanline.y();
      unsigned n = FScanline.num_spans();
      for (auto span = FScanline.begin(); n--; ++span) c.Add(span->x, y, span->len, span->covers);
    }
    return &c;
  }

  void Draw(TPaint& p, bool Stroke) {
    TLayerCache& kept = KeptLayers();
    const std::lock_guard<std::mutex> hold(kept.Lock);
    const TCoverage* c = Coverage(Stroke, kept);
    TShader shader(*this, p);
    if (c) {
      for (const TCoverage::TSpan& s : c->Spans) shader.Span(s.X, s.Y, s.Len, c->Covers.data() + s.Covers);
      return;
    }
    FScanline.reset(FRasterizer.min_x(), FRasterizer.max_x());
    while (FRasterizer.sweep_scanline(FScanline)) {
      const int y = FScanline.y();
      unsigned n = FScanline.num_spans();
      for (auto span = FScanline.begin(); n--; ++span) shader.Span(span->x, y, span->len, span->covers);
    }
  }

  // A span of coverage inside the clip box, shaded in one colour or a colour per pixel.
  void Blend(int X, int Y, int Len, const agg::rgba8* Colours, agg::rgba8 Colour, const agg::int8u* Covers) {
    if (Y < FBase.ymin() || Y > FBase.ymax() || X > FBase.xmax()) return;
    if (X < FBase.xmin()) {
      const int d = FBase.xmin() - X;
      if ((Len -= d) <= 0) return;
      if (Colours) Colours += d;
      Covers += d, X = FBase.xmin();
    }
    if (X + Len > FBase.xmax() + 1 && (Len = FBase.xmax() - X + 1) <= 0) return;
    if (!Colours && Colour.a == 0) return;
    BlendSpan(FBuffer.row_ptr(Y) + 4 * X, Colours, Colour, Covers, Len);
  }

  // Shades spans of coverage with one paint, as AGG's scanline renderers do. A linear
  // gradient whose position does not change along a span (a vertical one, the faces' kind)
  // is one colour there, found once instead of per pixel.
  class TShader {
   public:
    TShader(TAggRenderer& R, TPaint& P)
        : FR(R), FP(P), FInverse(P.Geometry * R.FTransform), FInterpolator(FInverse),
          FLinear(FInterpolator, FX, P.Colours, 0, P.Length), FRadial(FInterpolator, FCircle, P.Colours, 0, P.Length),
          FD2(agg::iround(P.Length * kGradientScale)) {
      if (P.Gradient == 0) return;
      P.Colours.Load(P.Table);
      FInverse.invert();
    }

    void Span(int X, int Y, int Len, const agg::int8u* Covers) {
      if (FP.Gradient == 0) return FR.Blend(X, Y, Len, nullptr, FP.Colour, Covers);
      if (FP.Gradient == 1) {
        const int from = Position(X + 0.5, Y + 0.5), to = Position(X + 0.5 + Len, Y + 0.5);
        if (from == to) return FR.Blend(X, Y, Len, nullptr, ColourAt(from), Covers);
      }
      agg::rgba8* colours = FR.FSpans.allocate(Len);
      if (FP.Gradient == 1)
        FLinear.generate(colours, X, Y, Len);
      else
        FRadial.generate(colours, X, Y, Len);
      FR.Blend(X, Y, Len, colours, FP.Colour, Covers);
    }

   private:
    // The gradient position the interpolator starts or ends a span with.
    int Position(double X, double Y) const {
      FInverse.transform(&X, &Y);
      return agg::iround(X * kSubpixelScale);
    }
    // What span_gradient makes of a position, from gradient_x over the colour table.
    const agg::rgba8& ColourAt(int Position) const {
      constexpr int shift = kSubpixelShift - static_cast<int>(agg::gradient_subpixel_shift);
      int d = ((Position >> shift) * 256) / std::max(FD2, 1);
      return FP.Colours[static_cast<unsigned>(std::clamp(d, 0, 255))];
    }

    TAggRenderer& FR;
    const TPaint& FP;
    agg::trans_affine FInverse;
    TInterpolator FInterpolator;
    agg::gradient_x FX;
    agg::gradient_circle FCircle;
    agg::span_gradient<agg::rgba8, TInterpolator, agg::gradient_x, TColourTable> FLinear;
    agg::span_gradient<agg::rgba8, TInterpolator, agg::gradient_circle, TColourTable> FRadial;
    int FD2;
  };

  bool FAttached = false;
  agg::rendering_buffer FBuffer;
  TPixFmt FPixFmt{FBuffer};
  TRendererBase FBase{FPixFmt};
  TBox FClip{0, 0, 0, 0};
  agg::trans_affine FTransform;
  agg::path_storage FPath;
  TCurves FCurves{FPath};
  TFlatPath FFlat;
  TStroke FStroke{FFlat};
  std::vector<double> FRecord;  // the path's commands and points, what kept coverage is matched by
  agg::rasterizer_scanline_aa<> FRasterizer;
  agg::scanline_u8 FScanline;
  TPaint FFill, FLine;
  agg::span_allocator<agg::rgba8> FSpans;
  TCoverage FEmpty;
  double FLineWidth = 1;
  double FApproximation = 1;
};

TVectorRendererFactory gFactory = &AggCreateInstance;

}  // namespace

TVectorRenderer* AggCreateInstance() { return new TAggRenderer; }

TVectorRendererFactory VectorRendererFactory() { return gFactory; }
void SetVectorRendererFactory(TVectorRendererFactory Factory) { gFactory = Factory; }
