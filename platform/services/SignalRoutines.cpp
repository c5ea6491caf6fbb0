// The copy is our own rather than the platform's memcpy, which is slow for the sizes an
// audio block has and slows down badly when the destination lies a little past a 4 KiB
// multiple from the source, as two buffers allocated back to back easily do.
//
// With such a placement a forward loop may stall: each load looks as if it might depend on
// a store just issued to the same offset within a page, and waits for it. Copying
// backwards issues every load long after the stores it seems to alias, but on some
// processors walking memory backwards is slower than the stall. Which way is faster is
// measured once, at load. So is whether the processor's string copy, which can write whole
// cache lines without reading them first, beats the vector loop on copies larger than the
// first-level cache when both buffers share their alignment within a line.
//
// Stores are aligned and as wide as the processor has; unaligned first and last vectors
// are copied by an extra store over them. With AVX-512 the loads can be aligned too, each
// stored vector joined from two source lines, which is also measured against the others
// for buffers of different alignments. Overlapping buffers are the platform's own.
#include "platform/services/SignalRoutines.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <initializer_list>
#include <new>

namespace {

// Destination offsets past the source, modulo 4 KiB, from 1 to this, at which a forward
// copy may stall. At exactly 0 each load comes before the store to its own offset.
constexpr uintptr_t kAliasWindow = 512;
// From this size on the string copy may win: the buffers no longer fit the first cache.
constexpr size_t kStringCopyFrom = 32 * 1024;

using TCopy = void (*)(uint8_t* Dest, const uint8_t* Source, size_t Bytes);

// The vector loops for a vector V of Width bytes: Bytes >= Width, no overlap.
#define POISE_COPY_KERNELS(Target, V, Width, LoadU, Store, StoreU)                                          \
  __attribute__((target(Target))) void CopyForward##Width(uint8_t* Dest, const uint8_t* Source, size_t Bytes) { \
    const V first = LoadU(Source), last = LoadU(Source + Bytes - Width);                                    \
    size_t i = (0 - reinterpret_cast<uintptr_t>(Dest)) & (Width - 1);                                      \
    for (; i + 8 * Width <= Bytes; i += 8 * Width) {                                                        \
      V v[8];                                                                                               \
      for (int k = 0; k < 8; ++k) v[k] = LoadU(Source + i + k * Width);                                     \
      for (int k = 0; k < 8; ++k) Store(Dest + i + k * Width, v[k]);                                        \
    }                                                                                                       \
    for (; i + Width <= Bytes; i += Width) Store(Dest + i, LoadU(Source + i));                              \
    StoreU(Dest, first);                                                                                    \
    StoreU(Dest + Bytes - Width, last);                                                                     \
  }                                                                                                         \
  __attribute__((target(Target))) void CopyBackward##Width(uint8_t* Dest, const uint8_t* Source, size_t Bytes) { \
    const V first = LoadU(Source), last = LoadU(Source + Bytes - Width);                                    \
    size_t i = Bytes - ((reinterpret_cast<uintptr_t>(Dest) + Bytes) & (Width - 1));                        \
    for (; i >= 8 * Width; i -= 8 * Width) {                                                                \
      V v[8];                                                                                               \
      for (int k = 1; k <= 8; ++k) v[k - 1] = LoadU(Source + i - k * Width);                                \
      for (int k = 1; k <= 8; ++k) Store(Dest + i - k * Width, v[k - 1]);                                   \
    }                                                                                                       \
    for (; i >= Width; i -= Width) Store(Dest + i - Width, LoadU(Source + i - Width));                      \
    StoreU(Dest + Bytes - Width, last);                                                                     \
    StoreU(Dest, first);                                                                                    \
  }

__attribute__((target("avx512f"))) inline __m512i Load64(const uint8_t* p) { return _mm512_loadu_si512(p); }
__attribute__((target("avx512f"))) inline void Store64(uint8_t* p, __m512i v) { _mm512_store_si512(p, v); }
__attribute__((target("avx512f"))) inline void StoreU64(uint8_t* p, __m512i v) { _mm512_storeu_si512(p, v); }
__attribute__((target("avx2"))) inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void Store32(uint8_t* p, __m256i v) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}
__attribute__((target("avx2"))) inline void StoreU32(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline void StoreU16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

POISE_COPY_KERNELS("avx512f", __m512i, 64, Load64, Store64, StoreU64)
POISE_COPY_KERNELS("avx2", __m256i, 32, Load32, Store32, StoreU32)
POISE_COPY_KERNELS("sse2", __m128i, 16, Load16, Store16, StoreU16)
#undef POISE_COPY_KERNELS

// Up to 512 bytes in whole 8-byte elements, without a loop's set-up: one masked move of at
// most eight elements, or up to eight 64-byte moves from both ends that overlap in the
// middle. Every load comes before the first store, so none waits on a store it seems to
// alias.
__attribute__((target("avx512f"))) void CopyShort64(uint8_t* Dest, const uint8_t* Source, size_t Bytes) {
  if (Bytes <= 64) {
    const __mmask8 mask = static_cast<__mmask8>((1u << (Bytes / 8)) - 1);
    _mm512_mask_storeu_epi64(Dest, mask, _mm512_maskz_loadu_epi64(mask, Source));
    return;
  }
  const uint8_t* end = Source + Bytes;
  uint8_t* out = Dest + Bytes;
  const __m512i h0 = Load64(Source), t0 = Load64(end - 64);
  if (Bytes <= 128) {
    StoreU64(Dest, h0), StoreU64(out - 64, t0);
    return;
  }
  const __m512i h1 = Load64(Source + 64), t1 = Load64(end - 128);
  if (Bytes <= 256) {
    StoreU64(Dest, h0), StoreU64(Dest + 64, h1), StoreU64(out - 128, t1), StoreU64(out - 64, t0);
    return;
  }
  const __m512i h2 = Load64(Source + 128), h3 = Load64(Source + 192), t2 = Load64(end - 192), t3 = Load64(end - 256);
  StoreU64(Dest, h0), StoreU64(Dest + 64, h1), StoreU64(Dest + 128, h2), StoreU64(Dest + 192, h3);
  StoreU64(out - 256, t3), StoreU64(out - 192, t2), StoreU64(out - 128, t1), StoreU64(out - 64, t0);
}

void CopyShortPlatform(uint8_t* Dest, const uint8_t* Source, size_t Bytes) { std::memcpy(Dest, Source, Bytes); }

// Forwards with both loads and stores aligned, for buffers whose alignments within a line
// differ by Shift 4-byte words: each stored vector joins two aligned source lines. Every
// line read holds bytes of the source, so no read leaves its pages; the sanitizer, which
// cannot know that, is told so. Bytes >= 128, no overlap.
// GCC 12's AVX-512 intrinsics start from deliberately undefined vectors and warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <int Shift>
__attribute__((target("avx512f"), no_sanitize_address)) void CopyJoined64(uint8_t* Dest, const uint8_t* Source,
                                                                          size_t Bytes) {
  const __m512i first = Load64(Source), last = Load64(Source + Bytes - 64);
  size_t i = (0 - reinterpret_cast<uintptr_t>(Dest)) & 63;
  const uint8_t* line = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(Source + i) & ~uintptr_t{63});
  __m512i low = _mm512_load_si512(line);
  for (; i + 64 <= Bytes; i += 64, line += 64) {
    const __m512i high = _mm512_load_si512(line + 64);
    Store64(Dest + i, _mm512_alignr_epi32(high, low, Shift));
    low = high;
  }
  StoreU64(Dest, first);
  StoreU64(Dest + Bytes - 64, last);
}
#pragma GCC diagnostic pop

// The joining copy for buffers Distance bytes apart, or null where they share their
// alignment within a line or are not a whole number of words apart.
TCopy JoinedFor(uintptr_t Distance) {
  static constexpr TCopy joined[16] = {nullptr,          CopyJoined64<1>,  CopyJoined64<2>,  CopyJoined64<3>,
                                       CopyJoined64<4>,  CopyJoined64<5>,  CopyJoined64<6>,  CopyJoined64<7>,
                                       CopyJoined64<8>,  CopyJoined64<9>,  CopyJoined64<10>, CopyJoined64<11>,
                                       CopyJoined64<12>, CopyJoined64<13>, CopyJoined64<14>, CopyJoined64<15>};
  return Distance % 4 == 0 ? joined[((0 - Distance) & 63) / 4] : nullptr;
}

void CopyString(uint8_t* Dest, const uint8_t* Source, size_t Bytes) {
  asm volatile("rep movsb" : "+D"(Dest), "+S"(Source), "+c"(Bytes) : : "memory");
}

struct TCopier {
  TCopy Short;  // up to ShortCopy bytes
  size_t ShortCopy;
  TCopy Forward, Backward;  // the vector loops
  // Measured: within the alias window, below and from kStringCopyFrom; and from
  // kStringCopyFrom for buffers that share their alignment within a line. Skewed is a plain
  // loop, never a joining copy: a joining copy is right for one distance only.
  TCopy Skewed, SkewedLarge, AlignedLarge;
  bool Joins;  // below kStringCopyFrom, buffers of different alignments go by JoinedFor
};

// Of the candidates, the one whose fastest run is fastest. Each run repeats the copy after
// one untimed copy, so that it measures the copy in a steady state rather than in the
// state the previous candidate left; the runs of each alternate with the others', so that
// a change of clock speed meanwhile favours none of them.
TCopy Fastest(std::initializer_list<TCopy> Candidates, uint8_t* Dest, const uint8_t* Source, size_t Bytes) {
  // Enough copies a run that the clock's own cost and resolution do not decide: about a
  // microsecond at the speed these copies run.
  const int copies = static_cast<int>(std::max<size_t>(4, 131072 / Bytes));
  double best[4] = {1e300, 1e300, 1e300, 1e300};
  for (int run = 0; run < 8; ++run) {
    int k = 0;
    for (TCopy copy : Candidates) {
      copy(Dest, Source, Bytes);
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < copies; ++i) copy(Dest, Source, Bytes);
      best[k] = std::min(best[k], std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      ++k;
    }
  }
  return Candidates.begin()[std::min_element(best, best + Candidates.size()) - best];
}

TCopier Measured() {
  __builtin_cpu_init();
  TCopier c{};
  if (__builtin_cpu_supports("avx512f"))
    c = {CopyShort64, 512, CopyForward64, CopyBackward64, nullptr, nullptr, nullptr, false};
  else if (__builtin_cpu_supports("avx2"))
    c = {CopyShortPlatform, 2048, CopyForward32, CopyBackward32, nullptr, nullptr, nullptr, false};
  else
    c = {CopyShortPlatform, 2048, CopyForward16, CopyBackward16, nullptr, nullptr, nullptr, false};
  c.Skewed = c.SkewedLarge = c.AlignedLarge = c.Forward;
  // The source at a page; the destinations 16 bytes (skewed) and 0 bytes past a page
  // multiple from it, far enough that the large copies overflow the first-level cache.
  const size_t large = kStringCopyFrom, span = 2 * large + 8192;
  // Aligned new rather than aligned_alloc, which not every platform's C library has.
  auto* memory = static_cast<uint8_t*>(::operator new(span, std::align_val_t{4096}, std::nothrow));
  if (memory == nullptr) return c;
  std::memset(memory, 0, span);
  uint8_t* skewed = memory + large + 4096 + 16;
  uint8_t* aligned = memory + large + 4096;
  const TCopy joined = c.Forward == CopyForward64 ? JoinedFor(16) : nullptr;
  c.Skewed = Fastest({c.Forward, c.Backward}, skewed, memory, 4096);
  c.Joins = joined != nullptr && Fastest({c.Skewed, joined}, skewed, memory, 4096) == joined;
  c.SkewedLarge = Fastest({c.Forward, c.Backward, CopyString}, skewed, memory, large);
  c.AlignedLarge = Fastest({c.Forward, CopyString}, aligned, memory, large);
  ::operator delete(memory, std::align_val_t{4096});
  return c;
}

TCopier gCopier = Measured();

}  // namespace

int ippsCopy_64s(const int64_t* Source, int64_t* Dest, int Length) {
  if (Source == nullptr || Dest == nullptr) return ippStsNullPtrErr;
  if (Length <= 0) return ippStsSizeErr;
  auto* d = reinterpret_cast<uint8_t*>(Dest);
  auto* s = reinterpret_cast<const uint8_t*>(Source);
  const size_t bytes = static_cast<size_t>(Length) * sizeof(int64_t);
  if (d == s) return ippStsNoErr;
  const uintptr_t distance = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
  if (d < s + bytes && s < d + bytes)
    std::memmove(d, s, bytes);
  else if (bytes <= gCopier.ShortCopy)
    gCopier.Short(d, s, bytes);
  else if (gCopier.Joins && bytes < kStringCopyFrom && JoinedFor(distance) != nullptr)
    JoinedFor(distance)(d, s, bytes);
  else if ((distance - 1) % 4096 < kAliasWindow)
    (bytes < kStringCopyFrom ? gCopier.Skewed : gCopier.SkewedLarge)(d, s, bytes);
  else
    (bytes >= kStringCopyFrom && distance % 64 == 0 ? gCopier.AlignedLarge : gCopier.Forward)(d, s, bytes);
  return ippStsNoErr;
}

void CopyBytesBy(TCopyWay Way, uint8_t* Dest, const uint8_t* Source, size_t Bytes) {
  TCopy joined = JoinedFor(reinterpret_cast<uintptr_t>(Dest) - reinterpret_cast<uintptr_t>(Source));
  if (gCopier.Forward != CopyForward64 || joined == nullptr) joined = gCopier.Forward;
  const TCopy ways[] = {gCopier.Short, gCopier.Forward, gCopier.Backward, CopyString, joined};
  ways[static_cast<int>(Way)](Dest, Source, Bytes);
}

void SetSkewedCopyWay(TCopyWay Way) {
  if (Way == TCopyWay::Joined) {
    gCopier.Joins = gCopier.Forward == CopyForward64;
  } else if (Way == TCopyWay::Forward || Way == TCopyWay::Backward) {
    gCopier.Skewed = Way == TCopyWay::Forward ? gCopier.Forward : gCopier.Backward;
    gCopier.Joins = false;
  }
}

int ippsZero_8u(uint8_t* Dest, int Length) {
  if (Dest == nullptr) return ippStsNullPtrErr;
  if (Length <= 0) return ippStsSizeErr;
  std::memset(Dest, 0, static_cast<size_t>(Length));
  return ippStsNoErr;
}
