// The bodies are inlined into a plain and an AVX2 function; no ifunc, which thread
// sanitizer builds cannot resolve before their runtime is up.
#include "tools/poise-host/SampleKernels.h"

#include <cmath>
#include <type_traits>

namespace {

template <size_t Stride>
[[gnu::always_inline]] inline void ToPcmBody(const float* Samples, size_t Count, int Bits, int* Ints) {
  const double steps = std::ldexp(1.0, Bits - 1), low = -steps, high = steps - 1;
  const int scale = static_cast<int>(1u << (32 - Bits));  // no overflow: |v| <= 2^(Bits-1)
  for (size_t i = 0; i < Count; ++i) {
    // Comparisons rather than fmin and fmax, whose library calls cost more than the rest.
    double v = std::nearbyint(static_cast<double>(Samples[i * Stride]) * steps);
    v = v >= low ? v : low;
    v = v <= high ? v : high;
    Ints[i] = static_cast<int>(v) * scale;
  }
}

// Four lanes add up apart, so that the additions need not wait on each other and
// vectorise without reordering any one sum; the sums are locals, which cannot alias.
[[gnu::always_inline]] inline void AddLanesBody(const float* Samples, int64_t Count, double (&Sum)[4],
                                                double (&Squares)[4]) {
  double sum[4] = {}, squares[4] = {};
  int64_t i = 0;
  for (; i + 4 <= Count; i += 4)
    for (int lane = 0; lane < 4; ++lane) {
      const double x = Samples[i + lane];
      sum[lane] += x;
      squares[lane] += x * x;
    }
  for (int lane = 0; i < Count; ++i, ++lane) {
    const double x = Samples[i];
    sum[lane] += x;
    squares[lane] += x * x;
  }
  for (int lane = 0; lane < 4; ++lane) {
    Sum[lane] = sum[lane];
    Squares[lane] = squares[lane];
  }
}

__attribute__((target("avx2"))) void ToPcmAvx2(const float* Samples, size_t Stride, size_t Count, int Bits, int* Ints) {
  Stride == 1 ? ToPcmBody<1>(Samples, Count, Bits, Ints) : ToPcmBody<2>(Samples, Count, Bits, Ints);
}
void ToPcmPlain(const float* Samples, size_t Stride, size_t Count, int Bits, int* Ints) {
  Stride == 1 ? ToPcmBody<1>(Samples, Count, Bits, Ints) : ToPcmBody<2>(Samples, Count, Bits, Ints);
}

__attribute__((target("avx2"))) void AddLanesAvx2(const float* Samples, int64_t Count, double (&Sum)[4],
                                                  double (&Squares)[4]) {
  AddLanesBody(Samples, Count, Sum, Squares);
}
void AddLanesPlain(const float* Samples, int64_t Count, double (&Sum)[4], double (&Squares)[4]) {
  AddLanesBody(Samples, Count, Sum, Squares);
}

const bool gHasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

}  // namespace

void ToPcm(const float* Samples, size_t Stride, size_t Count, int Bits, int* Ints) {
  gHasAvx2 ? ToPcmAvx2(Samples, Stride, Count, Bits, Ints) : ToPcmPlain(Samples, Stride, Count, Bits, Ints);
}

void AddLanes(const float* Samples, int64_t Count, double (&Sum)[4], double (&Squares)[4]) {
  gHasAvx2 ? AddLanesAvx2(Samples, Count, Sum, Squares) : AddLanesPlain(Samples, Count, Sum, Squares);
}
