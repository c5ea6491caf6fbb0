// The image routines. The per-pixel blends work on four pixels per step in 16-bit lanes
// (SSE up to 4.1, the baseline of our builds) with saturating packs and a scalar tail
// that computes exactly the same values; the resize is a separable filter in floats.
#include "platform/services/ImageRoutines.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace ipp {

namespace {

// Stride counts bytes, not pixels, because Bits is a byte pointer, so the same helper serves 3-
// and 4-byte pixels.
inline uint8_t* Row(const TImage& im, int y) { return im.Bits + y * im.Stride; }

// round(x / 255) for 0 <= x <= 65025.
inline uint32_t Div255(uint32_t x) { return ((x + 128) * 257) >> 16; }
// Eight lanes of Div255 at once: the high half of the 16 x 16 bit product is the shift by 16. The
// sum stays within an unsigned lane only for x up to 65025, since 65025 + 128 = 65153; that input
// gives 255.
inline __m128i Div255x8(__m128i x) {
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Widens bytes to 16-bit lanes so that products have room. Lo takes the first two 4-byte pixels of
// a register and Hi the last two; packing (lo, hi) in that order puts the bytes back where they
// came from.
inline __m128i Lo(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i Hi(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

// The alpha byte of each pixel spread over its four 16-bit lanes (input: unpacked pixels).
inline __m128i SpreadAlpha(__m128i px16) {
  // The selector 0xFF picks lane 3 four times in each half, and lane 3 is the alpha of a 4-byte
  // pixel.
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// (t x (256 - a) + pa) >> 8 on the bytes of one row; pa holds p x a per lane.
void BlendRow(uint8_t* t, int bytes, __m128i pa16, __m128i inv16, const uint16_t* paScalar, int inv) {
  // With a in 0..256 the sum is at most 255 x 256 = 65280, so the unsigned lanes cannot overflow.
  // For t = 100, p = 200, a = 64: (100 x 192 + 200 x 64) >> 8 = 125.
  int i = 0;
  for (; i + 16 <= bytes; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(Lo(v), inv16), pa16), 8);
    __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(Hi(v), inv16), pa16), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), _mm_packus_epi16(lo, hi));
  }
  // i & 3 names the channel only because t starts on a pixel boundary; callers that skip finished
  // pixels must advance by whole pixels.
  for (; i < bytes; ++i) t[i] = static_cast<uint8_t>((paScalar[i & 3] + t[i] * inv) >> 8);
}


// --- AVX2 variants of the hottest loops, chosen at run time. Each does whole blocks of
// eight pixels and answers how many pixels it did; the portable loop finishes the row.
#pragma GCC push_options
#pragma GCC target("avx2")

inline __m256i Lo8(__m256i v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
// The 256-bit unpacks work inside each 128-bit half, so Lo8 holds pixels 0, 1, 4, 5 and Hi8 pixels
// 2, 3, 6, 7. The 256-bit pack splits the same way, which restores the order without a permute.
inline __m256i Hi8(__m256i v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
inline __m256i Spread8(__m256i p) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p, 0xFF), 0xFF); }

// Writes the value as it is, four registers per turn and then one at a time. The count returned is
// a multiple of 8, and 0 when n is below 8, so the caller continues from there.
int Fill32Avx2(uint32_t* d, uint32_t value, int n) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
  int x = 0;
  for (; x + 32 <= n; x += 32)
    for (int k = 0; k < 32; k += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x + k), v);
  for (; x + 8 <= n; x += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), v);
  return x;
}

// Same arithmetic as BlendRow, but n counts pixels here while BlendRow counts bytes. pa holds the
// four products p x a in memory order of the channels, repeated for the four pixels in each
// widened register.
int BlendRowAvx2(uint8_t* t, int n, const uint16_t pa[4], int inv) {
  const __m256i pa16 = _mm256_setr_epi16(pa[0], pa[1], pa[2], pa[3], pa[0], pa[1], pa[2], pa[3], pa[0], pa[1], pa[2],
                                         pa[3], pa[0], pa[1], pa[2], pa[3]);
  const __m256i inv16 = _mm256_set1_epi16(static_cast<short>(inv));
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    auto* q = reinterpret_cast<__m256i*>(t + x * 4);
    __m256i v = _mm256_loadu_si256(q);
    __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(Lo8(v), inv16), pa16), 8);
    __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(Hi8(v), inv16), pa16), 8);
    _mm256_storeu_si256(q, _mm256_packus_epi16(lo, hi));
  }
  return x;
}

// Puts a premultiplied source over the target: t = s + (((t + 1) x (255 - sa)) >> 8), with s first
// scaled by alpha / 256 when alpha is below 256. For s = 64, sa = 128, t = 200: 64 + ((201 x 127)
// >> 8) = 163.
int Over32RowAvx2(const uint8_t* s, uint8_t* t, int n, int alpha) {
  const bool scaled = alpha < 256;
  const __m256i a16 = _mm256_set1_epi16(static_cast<short>(alpha));
  const __m256i one = _mm256_set1_epi16(1), c255 = _mm256_set1_epi16(255);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x * 4));
    auto* q = reinterpret_cast<__m256i*>(t + x * 4);
    if (!scaled) {
      // Skipping is exact, not an approximation: with s = 0 the formula gives ((t + 1) x 255) >>
      // 8, which is t for each byte value.
      if (_mm256_testz_si256(sv, sv)) continue;
      // True when all eight alphas are 255. The target's factor is then 0, so storing the source
      // equals the full computation.
      if (_mm256_testc_si256(sv, opaque)) {
        _mm256_storeu_si256(q, sv);
        continue;
      }
    }
    __m256i tv = _mm256_loadu_si256(q);
    __m256i slo = Lo8(sv), shi = Hi8(sv);
    if (scaled) {
      slo = _mm256_srli_epi16(_mm256_mullo_epi16(slo, a16), 8);
      shi = _mm256_srli_epi16(_mm256_mullo_epi16(shi, a16), 8);
    }
    // The inverse comes from the alpha after scaling, so a faded source lets more of the target
    // through.
    __m256i ilo = _mm256_sub_epi16(c255, Spread8(slo)), ihi = _mm256_sub_epi16(c255, Spread8(shi));
    __m256i lo = _mm256_add_epi16(slo, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_add_epi16(Lo8(tv), one), ilo), 8));
    __m256i hi = _mm256_add_epi16(shi, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_add_epi16(Hi8(tv), one), ihi), 8));
    _mm256_storeu_si256(q, _mm256_packus_epi16(lo, hi));
  }
  return x;
}

// Multiplies colours by their own alpha with the rounding of Div255, written out here for 256-bit
// lanes. A block is skipped only when all eight pixels are opaque; a mixed block goes through the
// arithmetic, which leaves its opaque pixels unchanged.
int PremultiplyRowAvx2(uint8_t* t, int n) {
  const __m256i keepAlpha = _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i c128 = _mm256_set1_epi16(128), c257 = _mm256_set1_epi16(257);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    auto* q = reinterpret_cast<__m256i*>(t + x * 4);
    __m256i v = _mm256_loadu_si256(q);
    if (_mm256_testc_si256(v, opaque)) continue;  // opaque pixels stay as they are
    __m256i lo = Lo8(v), hi = Hi8(v);
    __m256i plo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(lo, Spread8(lo)), c128), c257);
    __m256i phi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(hi, Spread8(hi)), c128), c257);
    // Puts the original alpha back in lane 3. The multiplication treated alpha like a colour,
    // which would turn an alpha of 128 into 64.
    plo = _mm256_blendv_epi8(plo, lo, keepAlpha);
    phi = _mm256_blendv_epi8(phi, hi, keepAlpha);
    _mm256_storeu_si256(q, _mm256_packus_epi16(plo, phi));
  }
  return x;
}

// Bytes t := min(255, (t x w) >> 8) for w up to 65535; answers the bytes done.
int ScaleRowAvx2(uint8_t* t, int bytes, int w) {
  // The cast to short may make w look negative, but the bits are kept and the unsigned high
  // multiply below reads them as 0..65535.
  const __m256i w16 = _mm256_set1_epi16(static_cast<short>(w)), one = _mm256_set1_epi16(1);
  auto scale = [&](__m256i v) {
    // The product is split into low and high 16 bits, and (t x w) >> 8 is reassembled from both.
    // The high half is capped at 1 because the pack reads lanes as signed: a larger value shifted
    // up could set the sign bit and come out as 0 instead of 255.
    __m256i lo = _mm256_mullo_epi16(v, w16), hi = _mm256_mulhi_epu16(v, w16);
    return _mm256_or_si256(_mm256_srli_epi16(lo, 8), _mm256_slli_epi16(_mm256_min_epu16(hi, one), 8));
  };
  int i = 0;
  for (; i + 32 <= bytes; i += 32) {
    auto* q = reinterpret_cast<__m256i*>(t + i);
    __m256i v = _mm256_loadu_si256(q);
    _mm256_storeu_si256(q, _mm256_packus_epi16(scale(Lo8(v)), scale(Hi8(v))));
  }
  // A count of bytes, unlike the other row helpers, which answer pixels.
  return i;
}

#pragma GCC pop_options

}  // namespace

// Guards each use of the AVX2 helpers, whose instructions would fault on a processor without them.
// The answer is worked out once, on the first call; the explicit init makes that valid even during
// static initialisation.
bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

// Source and target may overlap only on the memmove path. The streaming path, taken when
// NonTemporal is set and Count is at least 1 MiB, copies forward in blocks and needs separate
// buffers.
void CopyBytes(const uint8_t* Src, uint8_t* Dst, size_t Count, bool NonTemporal) {
  // Streaming stores pay only once the copy is much larger than the caches.
  if (!NonTemporal || Count < (size_t{1} << 20)) {
    std::memmove(Dst, Src, Count);
    return;
  }
  // Bytes up to the next 16-byte boundary of Dst, since streaming stores fault on an unaligned
  // address. An address ending in 5 gives 11; an aligned one gives 0 thanks to the outer mask. Src
  // may stay unaligned.
  size_t head = (16 - (reinterpret_cast<uintptr_t>(Dst) & 15)) & 15;
  std::memcpy(Dst, Src, head);
  size_t i = head;
  for (; i + 16 <= Count; i += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(Dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + i)));
  std::memcpy(Dst + i, Src + i, Count - i);
  // Streaming stores are weakly ordered; the fence makes them visible before any later store, such
  // as a flag telling another thread that the copy is done.
  _mm_sfence();
}

// Three stages share the index i: blocks of eight or more pixels, then four, then single ones. A
// Count of zero or less writes nothing.
void Fill32(uint32_t* Dst, uint32_t Value, int Count) {
  int i = HasAvx2() ? Fill32Avx2(Dst, Value, Count) : 0;
  __m128i v = _mm_set1_epi32(static_cast<int>(Value));
  for (; i + 4 <= Count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + i), v);
  for (; i < Count; ++i) Dst[i] = Value;
}

// Blends one constant pixel into the image, A running from 0 (no change) to 256 (P replaces the
// target). The alpha byte of P is blended like the colours and does not act as a weight.
void BlendConst32(TImage Dst, uint32_t P, int A) {
  uint16_t pa[4];
  // P x A is the same for each pixel, so it is computed once. At A = 256 the largest product is
  // 65280, which still fits 16 bits.
  for (int k = 0; k < 4; ++k) pa[k] = static_cast<uint16_t>(((P >> (8 * k)) & 255) * A);
  __m128i pa16 = _mm_setr_epi16(pa[0], pa[1], pa[2], pa[3], pa[0], pa[1], pa[2], pa[3]);
  __m128i inv16 = _mm_set1_epi16(static_cast<short>(256 - A));
  const bool avx2 = HasAvx2();
  for (int y = 0; y < Dst.Height; ++y) {
    uint8_t* t = Row(Dst, y);
    int done = avx2 ? BlendRowAvx2(t, Dst.Width, pa, 256 - A) : 0;
    // Finishes what the AVX2 helper left, or does the entire row when it did not run. done counts
    // pixels, hence the factor 4.
    BlendRow(t + done * 4, (Dst.Width - done) * 4, pa16, inv16, pa, 256 - A);
  }
}

// The 3-byte counterpart of BlendConst32, with one difference: the two products are shifted down
// separately and then added, so results can be one lower. Blending 255 into 255 at A = 128 gives
// 127 + 127 = 254 here, and 255 there.
void FillConst24(TImage Dst, uint32_t P, int A) {
  // 48 bytes hold a whole number of 3-byte pixels and of 16-byte registers.
  alignas(16) uint8_t pat[48];
  alignas(16) uint16_t pa[48];
  for (int i = 0; i < 48; ++i) {
    // Byte i belongs to channel i % 3, lowest byte of P first. The top byte of P is never used.
    pat[i] = static_cast<uint8_t>(P >> (8 * (i % 3)));
    pa[i] = static_cast<uint16_t>((pat[i] * A) >> 8);
  }
  const int bytes = Dst.Width * 3;
  const __m128i inv16 = _mm_set1_epi16(static_cast<short>(256 - A));
  for (int y = 0; y < Dst.Height; ++y) {
    uint8_t* t = Row(Dst, y);
    int i = 0;
    for (; i + 48 <= bytes; i += 48)
      for (int k = 0; k < 3; ++k) {
        auto* q = reinterpret_cast<__m128i*>(t + i + 16 * k);
        // Full strength is a plain store, so values of A above 256 behave like 256 and neither the
        // target nor pa is read.
        if (A >= 256) {
          _mm_storeu_si128(q, _mm_load_si128(reinterpret_cast<const __m128i*>(pat + 16 * k)));
          continue;
        }
        __m128i v = _mm_loadu_si128(q);
        // One register of 16 target bytes needs 16 products of 16 bits, hence two loads from pa,
        // eight entries apart.
        __m128i plo = _mm_load_si128(reinterpret_cast<const __m128i*>(pa + 16 * k));
        __m128i phi = _mm_load_si128(reinterpret_cast<const __m128i*>(pa + 16 * k + 8));
        __m128i lo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(Lo(v), inv16), 8), plo);
        __m128i hi = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(Hi(v), inv16), 8), phi);
        _mm_storeu_si128(q, _mm_packus_epi16(lo, hi));
      }
    // The 48-byte loop stops at a multiple of 48, so i % 48 continues the pattern with the right
    // channel.
    for (; i < bytes; ++i)
      t[i] = A >= 256 ? pat[i % 48] : static_cast<uint8_t>(std::min(255, pa[i % 48] + ((t[i] * (256 - A)) >> 8)));
  }
}

namespace {

// Shared body of the four saturating constant operations; Add is a template parameter, so the
// choice is made at compile time. Channels must divide 48, or the pattern would slip against the
// pixels from one block to the next.
template <bool Add>
void SatConst(TImage Dst, uint32_t Q, int Channels) {
  // The constant laid out over 48 bytes, a whole number of both 3- and 4-byte pixels.
  alignas(16) uint8_t pat[48];
  for (int i = 0; i < 48; ++i) pat[i] = static_cast<uint8_t>(Q >> (8 * (i % Channels)));
  __m128i p[3] = {_mm_load_si128(reinterpret_cast<const __m128i*>(pat)),
                  _mm_load_si128(reinterpret_cast<const __m128i*>(pat + 16)),
                  _mm_load_si128(reinterpret_cast<const __m128i*>(pat + 32))};
  int bytes = Dst.Width * Channels;
  for (int y = 0; y < Dst.Height; ++y) {
    uint8_t* t = Row(Dst, y);
    int i = 0;
    for (; i + 48 <= bytes; i += 48)
      for (int k = 0; k < 3; ++k) {
        auto* q = reinterpret_cast<__m128i*>(t + i + 16 * k);
        __m128i v = _mm_loadu_si128(q);
        _mm_storeu_si128(q, Add ? _mm_adds_epu8(v, p[k]) : _mm_subs_epu8(v, p[k]));
      }
    // The clamp mirrors the saturating instructions: 250 + 10 gives 255 and 5 - 10 gives 0, so a
    // pixel's result does not depend on its place in the row.
    for (; i < bytes; ++i) {
      int v = Add ? t[i] + pat[i % 48] : t[i] - pat[i % 48];
      t[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
}

}  // namespace

// In the 4-byte forms the top byte of Q acts on the target's alpha; a zero there leaves alpha
// unchanged.
void AddConst32(TImage Dst, uint32_t Q) { SatConst<true>(Dst, Q, 4); }
void SubConst32(TImage Dst, uint32_t Q) { SatConst<false>(Dst, Q, 4); }
// The 3-byte forms use the low three bytes of Q and ignore the top one.
void AddConst24(TImage Dst, uint32_t Q) { SatConst<true>(Dst, Q, 3); }
void SubConst24(TImage Dst, uint32_t Q) { SatConst<false>(Dst, Q, 3); }

// Multiplies each byte, alpha included, by W / 2^Shift and caps it at 255. Shift 8 without
// rounding has two vector paths, split by whether the products fit 16 bits; anything else takes
// the 64-bit scalar loop at the end.
void ScaleBytes(TImage Dst, int Channels, int W, int Shift, bool Round) {
  const int bytes = Dst.Width * Channels;
  // Half the divisor, for rounding to nearest. With Shift = 8, W = 128 and a byte of 5: (640 +
  // 128) >> 8 = 3, where truncation gives 2. A Shift of 0 gives no bias.
  const int bias = Round ? (1 << Shift) >> 1 : 0;
  // ScaleRowAvx2 truncates and shifts by 8, so it may stand in only under the conditions of the
  // two vector paths below.
  const bool avx2 = HasAvx2() && Shift == 8 && !Round && W <= 65535;
  // Up to W = 256 the product is at most 65280 and the result at most 255, so one low multiply is
  // enough and nothing has to saturate.
  if (W <= 256 && Shift == 8 && !Round) {
    __m128i w16 = _mm_set1_epi16(static_cast<short>(W));
    for (int y = 0; y < Dst.Height; ++y) {
      uint8_t* t = Row(Dst, y);
      int i = avx2 ? ScaleRowAvx2(t, bytes, W) : 0;
      for (; i + 16 <= bytes; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(Lo(v), w16), 8);
        __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(Hi(v), w16), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), _mm_packus_epi16(lo, hi));
      }
      for (; i < bytes; ++i) t[i] = static_cast<uint8_t>((t[i] * W) >> 8);
    }
    return;
  }
  if (Shift == 8 && !Round && W <= 65535) {
    // Brightening: the 24-bit products come as high and low halves; any high bit saturates.
    const __m128i w16 = _mm_set1_epi16(static_cast<short>(W)), one = _mm_set1_epi16(1);
    // For a byte of 200 and W = 512 the product 102400 splits into hi = 1 and lo = 36864; the lane
    // becomes 256 + 144 = 400, and the pack caps it at 255.
    auto scale = [&](__m128i v) {
      __m128i lo = _mm_mullo_epi16(v, w16), hi = _mm_mulhi_epu16(v, w16);
      return _mm_or_si128(_mm_srli_epi16(lo, 8), _mm_slli_epi16(_mm_min_epu16(hi, one), 8));
    };
    for (int y = 0; y < Dst.Height; ++y) {
      uint8_t* t = Row(Dst, y);
      int i = avx2 ? ScaleRowAvx2(t, bytes, W) : 0;
      for (; i + 16 <= bytes; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), _mm_packus_epi16(scale(Lo(v)), scale(Hi(v))));
      }
      for (; i < bytes; ++i) t[i] = static_cast<uint8_t>(std::min(255, (t[i] * W) >> 8));
    }
    return;
  }
  // The general case. The 64-bit product keeps a large W from overflowing before the shift.
  for (int y = 0; y < Dst.Height; ++y) {
    uint8_t* t = Row(Dst, y);
    for (int i = 0; i < bytes; ++i)
      t[i] = static_cast<uint8_t>(std::min<int64_t>(255, (int64_t{t[i]} * W + bias) >> Shift));
  }
}

// Lays a premultiplied 4-byte source over Dst, faded by Alpha / 256; 256 or more means unfaded.
// The AVX2 helper, the four-pixel loop and the scalar tail use the same formula, so row width and
// processor do not change the result.
void Over32(const uint8_t* Src, int64_t SrcStride, TImage Dst, int Alpha) {
  const bool scaled = Alpha < 256;
  const __m128i a16 = _mm_set1_epi16(static_cast<short>(Alpha));
  const __m128i one = _mm_set1_epi16(1), c255 = _mm_set1_epi16(255);
  const bool avx2 = HasAvx2();
  for (int y = 0; y < Dst.Height; ++y) {
    const uint8_t* s = Src + y * SrcStride;
    uint8_t* t = Row(Dst, y);
    int x = avx2 ? Over32RowAvx2(s, t, Dst.Width, Alpha) : 0;
    for (; x + 4 <= Dst.Width; x += 4) {
      __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 4));
      if (!scaled) {
        // Whole blocks of transparent or opaque source pixels need no arithmetic.
        if (_mm_testz_si128(sv, sv)) continue;
        if (_mm_testc_si128(sv, _mm_set1_epi32(static_cast<int>(0xFF000000u)))) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(t + x * 4), sv);
          continue;
        }
      }
      __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x * 4));
      __m128i slo = Lo(sv), shi = Hi(sv);
      if (scaled) {
        // Alpha is scaled together with the colours, which keeps the source premultiplied.
        slo = _mm_srli_epi16(_mm_mullo_epi16(slo, a16), 8);
        shi = _mm_srli_epi16(_mm_mullo_epi16(shi, a16), 8);
      }
      __m128i ilo = _mm_sub_epi16(c255, SpreadAlpha(slo)), ihi = _mm_sub_epi16(c255, SpreadAlpha(shi));
      // The + 1 makes up for dividing by 256 instead of 255. Opaque white at Alpha = 128 scales to
      // 127 with inverse 128; over white, 127 + ((256 x 128) >> 8) = 255, while without the + 1 it
      // would darken to 254.
      __m128i lo = _mm_add_epi16(slo, _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(Lo(tv), one), ilo), 8));
      __m128i hi = _mm_add_epi16(shi, _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(Hi(tv), one), ihi), 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(t + x * 4), _mm_packus_epi16(lo, hi));
    }
    for (; x < Dst.Width; ++x) {
      uint32_t sp[4];
      for (int k = 0; k < 4; ++k) sp[k] = s[x * 4 + k];
      if (scaled)
        for (int k = 0; k < 4; ++k) sp[k] = (sp[k] * static_cast<uint32_t>(Alpha)) >> 8;
      uint32_t inv = 255 - sp[3];
      for (int k = 0; k < 4; ++k) {
        uint32_t v = sp[k] + (((t[x * 4 + k] + 1u) * inv) >> 8);
        // The sum can pass 255 only when a source colour exceeds its alpha; the cap matches the
        // saturating pack of the vector loops.
        t[x * 4 + k] = static_cast<uint8_t>(std::min(v, 255u));
      }
    }
  }
}

// Cross-fades Dst towards Src, with W from 0 (Dst stays) to 256 (plain copy). Alpha is mixed like
// the colours and does not weight them, unlike in Over32.
void Mix32(const uint8_t* Src, int64_t SrcStride, TImage Dst, int W) {
  if (W >= 256) {
    Copy32(Src, SrcStride, Dst);
    return;
  }
  // The two weights add up to 256, so the sum of both products never exceeds 65280. For t = 200, s
  // = 100, W = 64: (38400 + 6400) >> 8 = 175.
  const __m128i w16 = _mm_set1_epi16(static_cast<short>(W)), inv16 = _mm_set1_epi16(static_cast<short>(256 - W));
  const int bytes = Dst.Width * 4;
  for (int y = 0; y < Dst.Height; ++y) {
    const uint8_t* s = Src + y * SrcStride;
    uint8_t* t = Row(Dst, y);
    int i = 0;
    // t + ((s - t) x w) >> 8 equals (t x (256 - w) + s x w) >> 8, which fits 16-bit lanes.
    for (; i + 16 <= bytes; i += 16) {
      __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
      __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(Lo(tv), inv16), _mm_mullo_epi16(Lo(sv), w16)), 8);
      __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(Hi(tv), inv16), _mm_mullo_epi16(Hi(sv), w16)), 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < bytes; ++i) t[i] = static_cast<uint8_t>((t[i] * (256 - W) + s[i] * W) >> 8);
  }
}

// Applies a repeating four-pixel pattern to one row. Pattern[0] falls on the first pixel at Row,
// so a caller starting elsewhere in the pattern must rotate it first. The parameter Row hides the
// helper function of that name here.
void PatternRow32(uint8_t* Row, int Count, const uint32_t Pattern[4], int Op, int Keep) {
  const __m128i pat = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Pattern));
  const __m128i keep16 = _mm_set1_epi16(static_cast<short>(Keep));
  int x = 0;
  for (; x + 4 <= Count; x += 4) {
    auto* q = reinterpret_cast<__m128i*>(Row + x * 4);
    if (Op == PR_Store) {
      _mm_storeu_si128(q, pat);
      continue;
    }
    __m128i v = _mm_loadu_si128(q);
    // Only this operation reads Keep, a factor in 256ths that must be 0..256 to fit the lanes. A
    // target byte of 200 with Keep = 128 fades to 100, and adding 180 then saturates at 255.
    if (Op == PR_FadeAdd)
      v = _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(Lo(v), keep16), 8),
                           _mm_srli_epi16(_mm_mullo_epi16(Hi(v), keep16), 8));
    _mm_storeu_si128(q, Op == PR_Sub ? _mm_subs_epu8(v, pat) : _mm_adds_epu8(v, pat));
  }
  for (; x < Count; ++x) {
    uint8_t* t = Row + x * 4;
    // x is a multiple of 4 when the tail begins, so x & 3 carries the pattern on without a jump.
    uint32_t p = Pattern[x & 3];
    for (int k = 0; k < 4; ++k) {
      int pv = (p >> (8 * k)) & 255, tv = t[k];
      if (Op == PR_FadeAdd) tv = (tv * Keep) >> 8;
      int v = Op == PR_Store ? pv : Op == PR_Sub ? tv - pv : tv + pv;
      t[k] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
}

// Overlap is handled within one memmove. When rows are copied one by one they go in rising order,
// so an overlapping source must not be overwritten by an earlier row before it is read.
void Copy32(const uint8_t* Src, int64_t SrcStride, TImage Dst) {
  const int64_t row = int64_t{Dst.Width} * 4;
  // Holds only when neither image has padding between rows; otherwise a single move would also
  // write the bytes between them.
  if (SrcStride == row && Dst.Stride == row) {  // one contiguous block
    std::memmove(Dst.Bits, Src, static_cast<size_t>(row * Dst.Height));
    return;
  }
  for (int y = 0; y < Dst.Height; ++y)
    std::memmove(Row(Dst, y), Src + y * SrcStride, static_cast<size_t>(Dst.Width) * 4);
}

void Copy24To32(const uint8_t* Src, int64_t SrcStride, TImage Dst) {
  // Spreads four packed 3-byte pixels over four 4-byte ones. An index of -1 yields a zero byte,
  // which the OR with alpha then turns into 255.
  const __m128i shuf = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (int y = 0; y < Dst.Height; ++y) {
    const uint8_t* s = Src + y * SrcStride;
    uint8_t* t = Row(Dst, y);
    int x = 0;
    // Loads 16 bytes for 4 pixels (12 used): stop while 16 bytes remain readable.
    for (; x + 6 <= Dst.Width; x += 4) {
      // With Width = 8 this runs once, at x = 0; at x = 4 only 12 source bytes are left in the
      // row, fewer than the 16 loaded, so pixels 4 to 7 go to the scalar loop.
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(t + x * 4), _mm_or_si128(_mm_shuffle_epi8(v, shuf), alpha));
    }
    for (; x < Dst.Width; ++x) {
      uint32_t v = 0xFF000000u | (uint32_t{s[x * 3 + 2]} << 16) | (uint32_t{s[x * 3 + 1]} << 8) | s[x * 3];
      std::memcpy(t + x * 4, &v, 4);
    }
  }
}

// Drops the alpha byte and keeps the colours as they are, without dividing a premultiplied colour
// by its alpha.
void Copy32To24(const uint8_t* Src, int64_t SrcStride, TImage Dst) {
  const __m128i shuf = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  for (int y = 0; y < Dst.Height; ++y) {
    const uint8_t* s = Src + y * SrcStride;
    uint8_t* t = Row(Dst, y);
    int x = 0;
    // Stores 16 bytes for 4 pixels (12 used): stop while 16 bytes remain writable.
    for (; x + 6 <= Dst.Width; x += 4) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 4));
      // The last 4 of the 16 bytes stored are zeros that land on the next two pixels. Those are
      // written afterwards by the next step or the tail, so the loop has to run from left to
      // right.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(t + x * 3), _mm_shuffle_epi8(v, shuf));
    }
    for (; x < Dst.Width; ++x) std::memcpy(t + x * 3, s + x * 4, 3);
  }
}

// Converts straight to premultiplied alpha in place. It must run once per image, as a second pass
// would darken translucent pixels again. A colour of 200 at alpha 128 becomes 100; at alpha 0
// colours become 0.
void Premultiply32(TImage Dst) {
  const __m128i keepAlpha = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const bool avx2 = HasAvx2();
  for (int y = 0; y < Dst.Height; ++y) {
    uint8_t* t = Row(Dst, y);
    int x = avx2 ? PremultiplyRowAvx2(t, Dst.Width) : 0;
    for (; x + 4 <= Dst.Width; x += 4) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x * 4));
      // A colour times 255 divided by 255 is itself, so skipping four opaque pixels changes
      // nothing.
      if (_mm_testc_si128(v, opaque)) continue;
      __m128i lo = Lo(v), hi = Hi(v);
      __m128i plo = Div255x8(_mm_mullo_epi16(lo, SpreadAlpha(lo)));
      __m128i phi = Div255x8(_mm_mullo_epi16(hi, SpreadAlpha(hi)));
      plo = _mm_blendv_epi8(plo, lo, keepAlpha);
      phi = _mm_blendv_epi8(phi, hi, keepAlpha);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(t + x * 4), _mm_packus_epi16(plo, phi));
    }
    for (; x < Dst.Width; ++x) {
      uint8_t* p = t + x * 4;
      // Stops at k < 3 because p[3] is the multiplier and must stay intact.
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(Div255(p[k] * uint32_t{p[3]}));
    }
  }
}

// A weighted mean with A in 0..255, where 255 gives the source alone; Mix32 uses a scale of 256
// instead. The result is rounded: for s = 200, t = 100, A = 51, (10200 + 20400) / 255 = 120.
void BlendConstOver(const uint8_t* Src, int64_t SrcStride, TImage Dst, int Channels, int A) {
  const __m128i a16 = _mm_set1_epi16(static_cast<short>(A)), inv16 = _mm_set1_epi16(static_cast<short>(255 - A));
  const int bytes = Dst.Width * Channels;
  for (int y = 0; y < Dst.Height; ++y) {
    const uint8_t* s = Src + y * SrcStride;
    uint8_t* t = Row(Dst, y);
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
      __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
      // The weights sum to 255, so the sum is at most 65025, the upper limit of Div255x8.
      __m128i lo = Div255x8(_mm_add_epi16(_mm_mullo_epi16(Lo(sv), a16), _mm_mullo_epi16(Lo(tv), inv16)));
      __m128i hi = Div255x8(_mm_add_epi16(_mm_mullo_epi16(Hi(sv), a16), _mm_mullo_epi16(Hi(tv), inv16)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < bytes; ++i) t[i] = static_cast<uint8_t>(Div255(s[i] * uint32_t(A) + t[i] * uint32_t(255 - A)));
  }
}

// Combines two premultiplied images, each first faded by its own constant alpha in 255ths. Dst may
// be exactly A or B: both alphas are read before a pixel is written, and each channel is read
// before it is stored.
void Compose(const uint8_t* A, int64_t AStride, int AAlpha, const uint8_t* B, int64_t BStride, int BAlpha,
             TImage Dst, int Channels, int Op) {
  AAlpha = std::clamp(AAlpha, 0, 255);
  BAlpha = std::clamp(BAlpha, 0, 255);
  for (int y = 0; y < Dst.Height; ++y) {
    const uint8_t* a = A + y * AStride;
    const uint8_t* b = B + y * BStride;
    uint8_t* t = Row(Dst, y);
    for (int x = 0; x < Dst.Width; ++x, a += Channels, b += Channels, t += Channels) {
      // Three-byte pixels carry no alpha, so they count as opaque and the constant alpha alone is
      // their coverage.
      uint32_t aa = Channels == 4 ? Div255(a[3] * uint32_t(AAlpha)) : uint32_t(AAlpha);
      uint32_t ba = Channels == 4 ? Div255(b[3] * uint32_t(BAlpha)) : uint32_t(BAlpha);
      for (int k = 0; k < Channels; ++k) {
        uint32_t av = Div255(a[k] * uint32_t(AAlpha)), bv = Div255(b[k] * uint32_t(BAlpha));
        uint32_t r;
        switch (Op) {
          case 0: r = av + Div255(bv * (255 - aa)); break;                        // over
          case 1: r = Div255(av * ba); break;                                     // in
          case 2: r = Div255(av * (255 - ba)); break;                             // out
          case 3: r = Div255(av * ba) + Div255(bv * (255 - aa)); break;           // atop
          case 4: r = Div255(av * (255 - ba)) + Div255(bv * (255 - aa)); break;   // xor
          default: r = av + bv; break;                                            // plus
        }
        // Needed for plus, where two bright pixels can add up to 510; any Op outside 0..4 also
        // ends there.
        t[k] = static_cast<uint8_t>(std::min(r, 255u));
      }
    }
  }
}

// Replaces each pixel by the mean of a MaskW x MaskH window. The window reaches outside Dst, by
// AnchorX pixels to the left and MaskW - 1 - AnchorX to the right, and likewise above and below;
// that memory must be readable. Running sums keep the cost per pixel independent of the mask size.
void BoxFilter(TImage Dst, int Channels, int MaskW, int MaskH, int AnchorX, int AnchorY) {
  if (Dst.Width <= 0 || Dst.Height <= 0 || MaskW <= 0 || MaskH <= 0) return;
  // Read everything first: the filter runs in place.
  const int inW = Dst.Width + MaskW - 1, inH = Dst.Height + MaskH - 1;
  const int rowBytes = inW * Channels;
  std::vector<uint8_t> in(static_cast<size_t>(rowBytes) * inH);
  for (int y = 0; y < inH; ++y)
    std::memcpy(&in[static_cast<size_t>(y) * rowBytes], Dst.Bits + (y - AnchorY) * Dst.Stride - AnchorX * Channels,
                static_cast<size_t>(rowBytes));
  const int outBytes = Dst.Width * Channels;
  // Horizontal window sums, one row for each input row, including those above and below Dst that
  // the vertical pass needs.
  std::vector<uint32_t> hs(static_cast<size_t>(outBytes) * inH);
  for (int y = 0; y < inH; ++y) {
    const uint8_t* r = &in[static_cast<size_t>(y) * rowBytes];
    uint32_t* h = &hs[static_cast<size_t>(y) * outBytes];
    for (int k = 0; k < Channels; ++k) {
      uint32_t sum = 0;
      for (int i = 0; i < MaskW; ++i) sum += r[i * Channels + k];
      h[k] = sum;
      // Sliding the window one pixel adds the entering column and removes the leaving one instead
      // of summing again.
      for (int x = 1; x < Dst.Width; ++x) {
        sum += r[(x + MaskW - 1) * Channels + k];
        sum -= r[(x - 1) * Channels + k];
        h[x * Channels + k] = sum;
      }
    }
  }
  const uint32_t n = static_cast<uint32_t>(MaskW * MaskH);
  // Holds the vertical sum of the current window for each output byte, starting with the first
  // MaskH rows of hs.
  std::vector<uint32_t> col(static_cast<size_t>(outBytes), 0);
  for (int y = 0; y < MaskH; ++y)
    for (int i = 0; i < outBytes; ++i) col[i] += hs[static_cast<size_t>(y) * outBytes + i];
  for (int y = 0; y < Dst.Height; ++y) {
    uint8_t* t = Row(Dst, y);
    // Adding n / 2 rounds to nearest: for a 3 x 3 mask and a sum of 1004, (1004 + 4) / 9 = 112.
    for (int i = 0; i < outBytes; ++i) t[i] = static_cast<uint8_t>((col[i] + n / 2) / n);
    // After the last output row there is no further row in hs to add, so the slide is skipped.
    // Where the window darkens, the unsigned difference wraps, but adding it modulo 2^32 still
    // gives the right sum.
    if (y + 1 < Dst.Height)
      for (int i = 0; i < outBytes; ++i)
        col[i] += hs[static_cast<size_t>(y + MaskH) * outBytes + i] - hs[static_cast<size_t>(y) * outBytes + i];
  }
}

// --- Resize ---

namespace {

// One source column or row and its share in an output position. Index is already clamped to the
// readable range, and the finished weights of a position sum to 1.
struct TTap {
  int Index;
  float Weight;
};

// The taps of position i are Taps[First[i]] up to, but not including, Taps[First[i + 1]]; the end
// entry makes this work for the last position too.
struct TTaps {
  std::vector<int> First;  // index into Taps of each output position, plus one end entry
  std::vector<TTap> Taps;
};

// sinc(x) x sinc(x / 3), cut off at distance 3. The test near zero avoids dividing 0 by 0, where
// the limit is 1.
float Lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1.0f;
  if (x >= 3.0) return 0.0f;
  double px = std::numbers::pi * x;
  return static_cast<float>(3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px));
}

// Source taps of output positions [dst0, dst0 + n) clamped to [lo, hi].
TTaps MakeTaps(int dst0, int n, double factor, double shift, int lo, int hi, int interp) {
  // Output coordinates are source x factor + shift, and the branches below invert that. Adding 0.5
  // works from pixel centres, so enlarging does not move the picture by a fraction of a pixel.
  TTaps t;
  for (int i = 0; i < n; ++i) {
    t.First.push_back(static_cast<int>(t.Taps.size()));
    double x = dst0 + i;
    size_t start = t.Taps.size();
    if (interp == IPPI_INTER_NN) {
      // With factor 2 and no shift, outputs 0 and 1 map to 0.25 and 0.75 and take source 0, while
      // output 2 maps to 1.25 and takes source 1.
      int s = static_cast<int>(std::floor((x + 0.5 - shift) / factor));
      t.Taps.push_back({std::clamp(s, lo, hi), 1.0f});
    } else if (interp == IPPI_INTER_SUPER && factor < 1.0) {
      // The source span the output pixel covers, each source pixel weighted by its overlap.
      double a = (x - shift) / factor, b = (x + 1 - shift) / factor;
      // With factor 0.4 and no shift, output 1 covers the source from 2.5 to 5: pixel 2 overlaps
      // by 0.5, pixels 3 and 4 by 1 each, and after normalising they weigh 0.2, 0.4 and 0.4.
      for (int s = static_cast<int>(std::floor(a)); s < b; ++s) {
        double w = std::min<double>(b, s + 1) - std::max<double>(a, s);
        if (w > 1e-9) t.Taps.push_back({std::clamp(s, lo, hi), static_cast<float>(w)});
      }
    } else if (interp == IPPI_INTER_SUPER) {
      // Enlarging by super-sampling is linear interpolation.
      double u = (x + 0.5 - shift) / factor - 0.5;
      // With factor 2, output 1 gives u = 0.25, so source 0 weighs 0.75 and source 1 weighs 0.25.
      // At output 0, u = -0.25, and clamping makes both taps source 0, which repeats the edge.
      int s = static_cast<int>(std::floor(u));
      float f = static_cast<float>(u - s);
      t.Taps.push_back({std::clamp(s, lo, hi), 1.0f - f});
      t.Taps.push_back({std::clamp(s + 1, lo, hi), f});
    } else {
      double u = (x + 0.5 - shift) / factor - 0.5;
      // Six taps, from floor(u) - 2 to floor(u) + 3, take in each source pixel closer than 3. The
      // kernel is not widened for shrinking, so its reach stays at six source pixels.
      int s0 = static_cast<int>(std::floor(u)) - 2;
      for (int s = s0; s < s0 + 6; ++s) t.Taps.push_back({std::clamp(s, lo, hi), Lanczos3(u - s)});
    }
    float sum = 0;
    for (size_t k = start; k < t.Taps.size(); ++k) sum += t.Taps[k].Weight;
    // A position that got no taps falls back to the lowest source index, so the division below
    // never meets an empty set.
    if (t.Taps.size() == start) t.Taps.push_back({lo, 1.0f}), sum = 1.0f;
    // Makes the weights sum to 1, so a flat area keeps its value. Overlaps sum to about 1 / factor
    // and Lanczos samples only roughly to 1.
    for (size_t k = start; k < t.Taps.size(); ++k) t.Taps[k].Weight /= sum;
  }
  t.First.push_back(static_cast<int>(t.Taps.size()));
  return t;
}

// Expects the value without the IPPI_SUBPIXEL_EDGE bit; both callers mask it off first.
bool KnownInterpolation(int i) { return i == IPPI_INTER_NN || i == IPPI_INTER_SUPER || i == IPPI_INTER_LANCZOS; }

}  // namespace

// Size in bytes of the work buffer for Resize, or -1 for arguments it cannot serve. For 100 source
// rows, a target width of 50 and 4 channels it is 100 x 50 x 4 x 4 = 80000. It uses the full
// target width, so it also covers any narrower target region.
int64_t ResizeBufferSize(int SrcW, int SrcH, int DstW, int DstH, int Channels, int Interpolation) {
  if (SrcW <= 0 || SrcH <= 0 || DstW <= 0 || DstH <= 0 || Channels < 1 || Channels > 4) return -1;
  if (!KnownInterpolation(Interpolation & ~IPPI_SUBPIXEL_EDGE)) return -1;
  // One horizontally filtered copy of every source row, in floats.
  return int64_t{SrcH} * DstW * Channels * static_cast<int64_t>(sizeof(float));
}

// Src and Dst point at the origin of the full images, and the regions are offsets into them.
// Factors are target size over source size. Buffer must be aligned for float and hold SrcH x
// DstRoiW x Channels floats. A refused call returns false before writing anything.
bool Resize(const uint8_t* Src, int64_t SrcStride, int SrcW, int SrcH, int SrcRoiX, int SrcRoiY, int SrcRoiW,
            int SrcRoiH, uint8_t* Dst, int64_t DstStride, int DstRoiX, int DstRoiY, int DstRoiW, int DstRoiH,
            double XFactor, double YFactor, double XShift, double YShift, int Channels, int Interpolation,
            uint8_t* Buffer) {
  const int interp = Interpolation & ~IPPI_SUBPIXEL_EDGE;
  if (!Buffer || !KnownInterpolation(interp) || XFactor <= 0 || YFactor <= 0 || DstRoiW <= 0 || DstRoiH <= 0)
    return false;
  // Clipping comes before the test for emptiness, so a region that starts beyond the image ends up
  // with no size and is refused.
  SrcRoiW = std::min(SrcRoiW, SrcW - SrcRoiX);
  SrcRoiH = std::min(SrcRoiH, SrcH - SrcRoiY);
  if (SrcRoiX < 0 || SrcRoiY < 0 || SrcRoiW <= 0 || SrcRoiH <= 0) return false;
  const bool edge = (Interpolation & IPPI_SUBPIXEL_EDGE) != 0;
  // With the edge flag, taps stop at the source region and repeat its border pixels; without it
  // they may use real neighbours outside the region, up to the border of the image.
  const int xlo = edge ? SrcRoiX : 0, xhi = edge ? SrcRoiX + SrcRoiW - 1 : SrcW - 1;
  const int ylo = edge ? SrcRoiY : 0, yhi = edge ? SrcRoiY + SrcRoiH - 1 : SrcH - 1;
  TTaps xt = MakeTaps(DstRoiX, DstRoiW, XFactor, XShift, xlo, xhi, interp);
  TTaps yt = MakeTaps(DstRoiY, DstRoiH, YFactor, YShift, ylo, yhi, interp);

  // Horizontal pass into Buffer, only for the source rows some output row uses.
  auto* h = reinterpret_cast<float*>(Buffer);
  // Counts floats in a buffer row, and equally the bytes in a target row of the region, which is
  // why the vertical pass uses it as its loop bound.
  const int64_t hRow = int64_t{DstRoiW} * Channels;
  // Marks the source rows that vertical taps refer to. Rows keep their source index in Buffer, so
  // unmarked ones stay unwritten there, and the vertical pass never reads them.
  std::vector<bool> needed(static_cast<size_t>(SrcH), false);
  for (const TTap& tap : yt.Taps) needed[static_cast<size_t>(tap.Index)] = true;
  for (int sy = 0; sy < SrcH; ++sy) {
    if (!needed[static_cast<size_t>(sy)]) continue;
    const uint8_t* s = Src + sy * SrcStride;
    float* out = h + sy * hRow;
    for (int x = 0; x < DstRoiW; ++x) {
      // Room for four channels, the upper limit that ResizeBufferSize accepts.
      float acc[4] = {0, 0, 0, 0};
      for (int k = xt.First[x]; k < xt.First[x + 1]; ++k) {
        const uint8_t* p = s + int64_t{xt.Taps[k].Index} * Channels;
        for (int c = 0; c < Channels; ++c) acc[c] += p[c] * xt.Taps[k].Weight;
      }
      for (int c = 0; c < Channels; ++c) out[x * Channels + c] = acc[c];
    }
  }
  // Vertical pass: each target byte is the weighted sum of one buffer column. Values stay in
  // floats until here, so rounding happens once.
  for (int y = 0; y < DstRoiH; ++y) {
    uint8_t* t = Dst + (DstRoiY + y) * DstStride + int64_t{DstRoiX} * Channels;
    for (int i = 0; i < hRow; ++i) {
      float acc = 0;
      for (int k = yt.First[y]; k < yt.First[y + 1]; ++k) acc += h[yt.Taps[k].Index * hRow + i] * yt.Taps[k].Weight;
      // Lanczos has negative lobes, so sums can fall below 0 or rise above 255; without the clamp
      // the cast to a byte would not be meaningful.
      t[i] = static_cast<uint8_t>(std::clamp(std::nearbyint(acc), 0.0f, 255.0f));
    }
    // This treats 4-byte pixels as premultiplied: a colour of 130 beside an alpha of 128 is
    // lowered to 128.
    if (Channels == 4)  // ringing must not leave a colour brighter than its alpha
      for (int x = 0; x < DstRoiW; ++x)
        for (int c = 0; c < 3; ++c) t[x * 4 + c] = std::min(t[x * 4 + c], t[x * 4 + 3]);
  }
  return true;
}

}  // namespace ipp
