// The copy is our own loop rather than the platform's memcpy, whose large-copy path slows
// down by an order of magnitude when the destination lies a few bytes past a 4 KiB
// multiple from the source, which two buffers allocated back to back easily do.
//
// With such a placement a forward loop stalls too: each load looks as if it might depend
// on a store just issued to the same offset within a page, and waits for it. Copying
// backwards there issues every load long after the stores it seems to alias. Elsewhere
// the copy runs forwards. Stores are aligned; unaligned first and last 32 bytes are copied
// by an extra store over them. Short copies, which the platform does quickly at every
// placement, and overlapping buffers are the platform's own.
#include "platform/services/SignalRoutines.h"

#include <cstddef>
#include <cstring>
#include <immintrin.h>

namespace {

// Below this the platform's copy takes its short path, which is quick at every placement.
constexpr size_t kPlatformCopyLimit = 2048;

// Destination offsets past the source, modulo 4 KiB, from 1 to this, at which a forward
// copy stalls. At exactly 0 each load comes before the store to its own offset.
constexpr uintptr_t kAliasWindow = 512;

__attribute__((target("avx2"))) inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Bytes >= 32, no overlap.
__attribute__((target("avx2"))) void CopyForwardAvx2(uint8_t* Dest, const uint8_t* Source, size_t Bytes) {
  const __m256i first = Load(Source), last = Load(Source + Bytes - 32);
  size_t i = (0 - reinterpret_cast<uintptr_t>(Dest)) & 31;
  for (; i + 128 <= Bytes; i += 128) {
    __m256i a = Load(Source + i), b = Load(Source + i + 32), c = Load(Source + i + 64), d = Load(Source + i + 96);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Dest + i), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Dest + i + 32), b);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Dest + i + 64), c);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Dest + i + 96), d);
  }
  for (; i + 32 <= Bytes; i += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(Dest + i), Load(Source + i));
  if ((reinterpret_cast<uintptr_t>(Dest) & 31) != 0) _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dest), first);
  if (i != Bytes) _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dest + Bytes - 32), last);
}

// Bytes >= 32, no overlap.
__attribute__((target("avx2"))) void CopyBackwardAvx2(uint8_t* Dest, const uint8_t* Source, size_t Bytes) {
  const __m256i first = Load(Source), last = Load(Source + Bytes - 32);
  size_t i = Bytes - ((reinterpret_cast<uintptr_t>(Dest) + Bytes) & 31);
  for (; i >= 128; i -= 128) {
    __m256i a = Load(Source + i - 32), b = Load(Source + i - 64), c = Load(Source + i - 96), d = Load(Source + i - 128);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Dest + i - 32), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Dest + i - 64), b);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Dest + i - 96), c);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Dest + i - 128), d);
  }
  for (; i >= 32; i -= 32) _mm256_store_si256(reinterpret_cast<__m256i*>(Dest + i - 32), Load(Source + i - 32));
  if (((reinterpret_cast<uintptr_t>(Dest) + Bytes) & 31) != 0)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dest + Bytes - 32), last);
  if (i != 0) _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dest), first);
}

// Without AVX2: the platform's copy forwards, 16-byte blocks backwards.
void CopyBackwardSse(uint8_t* Dest, const uint8_t* Source, size_t Bytes) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source));
  size_t i = Bytes;
  for (; i >= 16; i -= 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dest + i - 16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + i - 16)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Dest), first);
}

const bool gHasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

}  // namespace

int ippsCopy_64s(const int64_t* Source, int64_t* Dest, int Length) {
  if (Source == nullptr || Dest == nullptr) return ippStsNullPtrErr;
  if (Length <= 0) return ippStsSizeErr;
  auto* d = reinterpret_cast<uint8_t*>(Dest);
  auto* s = reinterpret_cast<const uint8_t*>(Source);
  const size_t bytes = static_cast<size_t>(Length) * sizeof(int64_t);
  if (d == s) return ippStsNoErr;
  if (d < s + bytes && s < d + bytes) {
    std::memmove(d, s, bytes);
  } else if (bytes < kPlatformCopyLimit) {
    std::memcpy(d, s, bytes);
  } else if ((reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s) - 1) % 4096 < kAliasWindow) {
    gHasAvx2 ? CopyBackwardAvx2(d, s, bytes) : CopyBackwardSse(d, s, bytes);
  } else {
    gHasAvx2 ? CopyForwardAvx2(d, s, bytes) : (void)std::memcpy(d, s, bytes);
  }
  return ippStsNoErr;
}

int ippsZero_8u(uint8_t* Dest, int Length) {
  if (Dest == nullptr) return ippStsNullPtrErr;
  if (Length <= 0) return ippStsSizeErr;
  std::memset(Dest, 0, static_cast<size_t>(Length));
  return ippStsNoErr;
}
