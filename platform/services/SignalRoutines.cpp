// Forward copies stall when the destination lies a few bytes past a 4 KiB multiple from
// the source: each load then looks like it may depend on a recent store to the same page
// offset, and the processor waits for it. Copying backwards in that case lets every load
// run before the stores it seems to alias. Other placements use the platform's copy.
#include "platform/services/SignalRoutines.h"

#include <cstddef>
#include <cstring>
#include <immintrin.h>

namespace {

// Destination offsets (modulo 4 KiB, past the source) at which a forward copy stalls.
constexpr uintptr_t kAliasWindow = 256;
// Below this a forward copy ends before the stalls matter.
constexpr size_t kSmallCopy = 256;

// Each block is loaded whole before it is stored, so overlapping buffers with Dest above
// Source come out right too; the fewer than 32 bytes left at the start go last.
__attribute__((target("avx2"))) void CopyBackwardAvx2(uint8_t* Dest, const uint8_t* Source, size_t Bytes) {
  size_t n = Bytes;
  while (n >= 128) {
    n -= 128;
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Source + n + 96));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Source + n + 64));
    __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Source + n + 32));
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Source + n));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dest + n + 96), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dest + n + 64), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dest + n + 32), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dest + n), d);
  }
  while (n >= 32) {
    n -= 32;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dest + n),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Source + n)));
  }
  if (n != 0) std::memmove(Dest, Source, n);
}

void CopyBackwardSse(uint8_t* Dest, const uint8_t* Source, size_t Bytes) {
  size_t n = Bytes;
  while (n >= 64) {
    n -= 64;
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + n + 48));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + n + 32));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + n + 16));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + n));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dest + n + 48), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dest + n + 32), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dest + n + 16), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dest + n), d);
  }
  if (n != 0) std::memmove(Dest, Source, n);
}

using TCopy = void (*)(uint8_t*, const uint8_t*, size_t);

TCopy ChooseBackwardCopy() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? CopyBackwardAvx2 : CopyBackwardSse;
}

const TCopy gCopyBackward = ChooseBackwardCopy();

}  // namespace

int ippsCopy_64s(const int64_t* Source, int64_t* Dest, int Length) {
  if (Source == nullptr || Dest == nullptr) return ippStsNullPtrErr;
  if (Length <= 0) return ippStsSizeErr;
  auto* d = reinterpret_cast<uint8_t*>(Dest);
  auto* s = reinterpret_cast<const uint8_t*>(Source);
  size_t bytes = static_cast<size_t>(Length) * sizeof(int64_t);
  if (d == s) return ippStsNoErr;
  uintptr_t distance = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
  bool overlapsAhead = d > s && d < s + bytes;    // only a backward copy is correct
  bool overlapsBehind = d < s && s < d + bytes;   // only a forward copy is correct
  if (overlapsAhead || (!overlapsBehind && bytes >= kSmallCopy && distance % 4096 < kAliasWindow))
    gCopyBackward(d, s, bytes);
  else
    std::memmove(d, s, bytes);
  return ippStsNoErr;
}

int ippsZero_8u(uint8_t* Dest, int Length) {
  if (Dest == nullptr) return ippStsNullPtrErr;
  if (Length <= 0) return ippStsSizeErr;
  std::memset(Dest, 0, static_cast<size_t>(Length));
  return ippStsNoErr;
}
