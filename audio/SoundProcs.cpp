// The filter per channel: v += g (x - y); y += v; out = x - y; v *= t. As a linear map of
// the state s = (y, v) that is s' = A s + b x, with A = [1-g 1; -tg t] and b = (g, tg).
//
// One sample at a time, each sample waits for the previous one through four dependent
// operations. The fast kernels instead advance several frames per step, eight with
// AVX-512 and four with AVX2, chosen at load: the centres after each sample, and the state
// after the last, follow from the state before the step and the step's inputs through the
// powers of A, so the only work that waits on the previous step is a few fused
// multiply-adds and a shuffle. Rounding differs from the sample-by-sample form only in the
// last bits of the double intermediates.
//
// The state lives in registers for the whole block and is flushed of tiny values once at
// its end, so no denormals build up while the input is silent.
#include "audio/SoundProcs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <immintrin.h>
#include <iterator>

#include "platform/services/SignalRoutines.h"

namespace {

constexpr double kFlushLimit = 5.9604644775390625e-08;  // 2^-24

double Flushed(double Value) { return std::fabs(Value) <= kFlushLimit ? 0.0 : Value; }

struct TState {
  double Y[2];
  double V[2];
};

void RunPlain(double g, double t, TState& S, const float* Source, float* Dest, int Frames) {
  double yl = S.Y[0], vl = S.V[0], yr = S.Y[1], vr = S.V[1];
  // Sample indexes in ptrdiff_t: twice a frame count near the 32-bit limit overflows int.
  for (ptrdiff_t i = 0; i < Frames; ++i) {
    const double xl = Source[2 * i], xr = Source[2 * i + 1];
    vl += g * (xl - yl);
    vr += g * (xr - yr);
    yl += vl;
    yr += vr;
    Dest[2 * i] = static_cast<float>(xl - yl);
    Dest[2 * i + 1] = static_cast<float>(xr - yr);
    vl *= t;
    vr *= t;
  }
  S = {{yl, yr}, {vl, vr}};
}

// Up to eight samples ahead: after j + 1 samples the centre is P[j] y + Q[j] v +
// sum H[j-i] x[i] and the velocity R[j] y + S[j] v plus the inputs' share.
constexpr int kLookAhead = 8;

struct TLookAhead {
  double P[kLookAhead], Q[kLookAhead], R[kLookAhead], S[kLookAhead], H[kLookAhead];
};

TLookAhead LookAhead(double g, double t) {
  TLookAhead k{};
  const double a00 = 1 - g, a01 = 1, a10 = -t * g, a11 = t;
  double m00 = a00, m01 = a01, m10 = a10, m11 = a11;  // A^(j+1)
  double c0 = g, c1 = t * g;                          // A^j b
  for (int j = 0; j < kLookAhead; ++j) {
    k.P[j] = m00;
    k.Q[j] = m01;
    k.R[j] = m10;
    k.S[j] = m11;
    k.H[j] = c0;
    double n00 = a00 * m00 + a01 * m10, n01 = a00 * m01 + a01 * m11;
    double n10 = a10 * m00 + a11 * m10, n11 = a10 * m01 + a11 * m11;
    m00 = n00, m01 = n01, m10 = n10, m11 = n11;
    double d0 = a00 * c0 + a01 * c1, d1 = a10 * c0 + a11 * c1;
    c0 = d0, c1 = d1;
  }
  return k;
}

// The end of every block: a state gone non-finite starts again from zero, tiny values
// become exactly zero.
void Finish(TDCFilter& Filter, const TState& S) {
  for (int c = 0; c < 2; ++c) {
    if (!std::isfinite(S.Y[c]) || !std::isfinite(S.V[c])) {
      ResetDCFilter(Filter);
      return;
    }
  }
  for (int c = 0; c < 2; ++c) Filter.Channels[c] = {Flushed(S.Y[c]), Flushed(S.V[c])};
}

TState StateOf(const TDCFilter& Filter) {
  return {{Filter.Channels[0].Centre, Filter.Channels[1].Centre}, {Filter.Channels[0].Velocity, Filter.Channels[1].Velocity}};
}

// The block kernels: each filters a whole block and leaves the state in the record.
const TDCFilterPlan kNoPlan{};  // what the plain kernel is given

void PlainBlock(const TDCFilterPlan&, TDCFilter& Filter, const float* Source, float* Dest, int Frames) {
  TState state = StateOf(Filter);
  RunPlain(Filter.Coefficient, Filter.Damping, state, Source, Dest, Frames);
  Finish(Filter, state);
}

// The vector kernels advance 2 N frames a step, in interleaved order: a vector holds the
// (left, right) pairs of N frames, x0 and x1 the step's inputs, y0 and y1 the centres
// after each sample. A centre weighs the state and the inputs before it; each input's
// weights form a column of the look-ahead, one of 2 N vectors K[m] = H[m + j] (0 where
// m + j < 0), laid against the input's pair broadcast. The centre after a step is its
// last centre; the velocity after it weighs the state and t times the inputs' share of the
// last centre's move. (Taking that move from the centres themselves would lose the
// velocity's low bits, in the same direction step after step while the input is steady.)
//
// Shuffles and conversions share the vector units with the arithmetic, so long blocks are
// widened a stretch at a time into a buffer from which the load units broadcast each pair
// for free. With AVX-512 (N = 4) every weight stays in one of its 32 registers; with AVX2
// (N = 2) the weights are fewer.
//
// The plan's lanes for N pairs: the columns K[N] down to K[1 - N], then the centres'
// weights of the state (y, v) in the step's two halves, then the velocity's after it.
template <int N>
constexpr int kColumns = 2 * N;
enum TStateLane { slP0, slQ0, slP1, slQ1, slPv, slQv, slCount };
static_assert(kColumns<4> + slCount == std::size(TDCFilterPlan{}.Wide));
static_assert(kColumns<2> + slCount == std::size(TDCFilterPlan{}.Lanes));

template <int N>
void FillLanes(const TLookAhead& k, double (*Lanes)[2 * N]) {
  auto set = [](double* Lane, auto Of) {
    for (int j = 0; j < N; ++j) Lane[2 * j] = Lane[2 * j + 1] = Of(j);
  };
  for (int c = 0; c < kColumns<N>; ++c) {
    const int m = N - c;
    set(Lanes[c], [&](int j) { return m + j >= 0 ? k.H[m + j] : 0.0; });
  }
  double(*state)[2 * N] = Lanes + kColumns<N>;
  set(state[slP0], [&](int j) { return k.P[j]; });
  set(state[slQ0], [&](int j) { return k.Q[j]; });
  set(state[slP1], [&](int j) { return k.P[N + j]; });
  set(state[slQ1], [&](int j) { return k.Q[N + j]; });
  set(state[slPv], [&](int) { return k.R[2 * N - 1]; });
  set(state[slQv], [&](int) { return k.S[2 * N - 1]; });
}

// The parts shared by both widths carry no instruction set of their own; each block
// function is flattened, so that all of them are inlined into it and compiled for its set.
#define POISE_AVX512 __attribute__((target("avx512f,avx2,fma"))) inline
#define POISE_AVX2 __attribute__((target("avx2,fma"))) inline

// The shared parts pass vectors by value; inlined into each block function, they have no
// calling convention to change. (GCC notes it at the end of the file, hence no pop.)
#pragma GCC diagnostic ignored "-Wpsabi"
// GCC 12's AVX-512 intrinsics start from deliberately undefined vectors and warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The record's state (yL, vL, yR, vR), kept and taken up with one store and one load, so
// that the next block reads it straight from the store.
inline double* StateWords(TDCFilter& Filter) { return reinterpret_cast<double*>(Filter.Channels); }

POISE_AVX2 void FinishVector(TDCFilter& Filter, __m256d State) {
  const __m256d finite = _mm256_cmp_pd(_mm256_sub_pd(State, State), _mm256_setzero_pd(), _CMP_EQ_OQ);
  if (_mm256_movemask_pd(finite) != 0xF) {
    ResetDCFilter(Filter);
    return;
  }
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), State);
  const __m256d kept = _mm256_cmp_pd(magnitude, _mm256_set1_pd(kFlushLimit), _CMP_GT_OQ);
  _mm256_storeu_pd(StateWords(Filter), _mm256_and_pd(State, kept));
}

// What the kernel needs of a vector unit: D holds Pairs (left, right) pairs of doubles.
struct TAvx512Unit {
  using D = __m512d;
  static constexpr int Pairs = 4;
  POISE_AVX512 static D Load(const double* p) { return _mm512_load_pd(p); }
  POISE_AVX512 static D Set1(double v) { return _mm512_set1_pd(v); }
  POISE_AVX512 static D Add(D a, D b) { return _mm512_add_pd(a, b); }
  POISE_AVX512 static D Sub(D a, D b) { return _mm512_sub_pd(a, b); }
  POISE_AVX512 static D Mul(D a, D b) { return _mm512_mul_pd(a, b); }
  POISE_AVX512 static D Fmadd(D a, D b, D c) { return _mm512_fmadd_pd(a, b, c); }
  template <int Index>
  POISE_AVX512 static D Pair(D v) { return _mm512_shuffle_f64x2(v, v, Index * 0x55); }
  POISE_AVX512 static D PairAt(const double* p) {
    return _mm512_castps_pd(_mm512_broadcast_f32x4(_mm_load_ps(reinterpret_cast<const float*>(p))));
  }
  POISE_AVX512 static D Widened(const float* f) { return _mm512_cvtps_pd(_mm256_loadu_ps(f)); }
  POISE_AVX512 static void Store(double* p, D v) { _mm512_storeu_pd(p, v); }
  POISE_AVX512 static __m512 Outputs(D Lo, D Hi) {
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(_mm512_cvtpd_ps(Lo))),
                                               _mm256_castps_pd(_mm512_cvtpd_ps(Hi)), 1));
  }
  POISE_AVX512 static void StoreOutputs(float* p, D Lo, D Hi) { _mm512_storeu_ps(p, Outputs(Lo, Hi)); }
  // The record's state as centres and velocities, each pair broadcast, and back.
  POISE_AVX512 static void TakeState(TDCFilter& Filter, D& Y, D& V) {
    const __m512d s = _mm512_castpd256_pd512(_mm256_loadu_pd(StateWords(Filter)));
    Y = _mm512_permutexvar_pd(_mm512_setr_epi64(0, 2, 0, 2, 0, 2, 0, 2), s);
    V = _mm512_permutexvar_pd(_mm512_setr_epi64(1, 3, 1, 3, 1, 3, 1, 3), s);
  }
  POISE_AVX512 static void FinishState(TDCFilter& Filter, D Y, D V) {
    FinishVector(Filter, _mm512_castpd512_pd256(_mm512_permutex2var_pd(Y, _mm512_setr_epi64(0, 8, 1, 9, 0, 8, 1, 9), V)));
  }
  // The first Frames (fewer than a step's) of a step, the rest read as zeros, and back.
  POISE_AVX512 static void LoadPart(const float* p, int Frames, D& X0, D& X1) {
    const __m512 in = _mm512_maskz_loadu_ps(static_cast<__mmask16>((1u << (2 * Frames)) - 1), p);
    X0 = _mm512_cvtps_pd(_mm512_castps512_ps256(in));
    X1 = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(in), 1)));
  }
  POISE_AVX512 static void StorePart(float* p, int Frames, D Lo, D Hi) {
    _mm512_mask_storeu_ps(p, static_cast<__mmask16>((1u << (2 * Frames)) - 1), Outputs(Lo, Hi));
  }
};

struct TAvx2Unit {
  using D = __m256d;
  static constexpr int Pairs = 2;
  POISE_AVX2 static D Load(const double* p) { return _mm256_load_pd(p); }
  POISE_AVX2 static D Set1(double v) { return _mm256_set1_pd(v); }
  POISE_AVX2 static D Add(D a, D b) { return _mm256_add_pd(a, b); }
  POISE_AVX2 static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
  POISE_AVX2 static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
  POISE_AVX2 static D Fmadd(D a, D b, D c) { return _mm256_fmadd_pd(a, b, c); }
  template <int Index>
  POISE_AVX2 static D Pair(D v) { return _mm256_permute2f128_pd(v, v, Index * 0x11); }
  POISE_AVX2 static D PairAt(const double* p) { return _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(p)); }
  POISE_AVX2 static D Widened(const float* f) { return _mm256_cvtps_pd(_mm_loadu_ps(f)); }
  POISE_AVX2 static void Store(double* p, D v) { _mm256_storeu_pd(p, v); }
  POISE_AVX2 static __m256 Outputs(D Lo, D Hi) { return _mm256_set_m128(_mm256_cvtpd_ps(Hi), _mm256_cvtpd_ps(Lo)); }
  POISE_AVX2 static void StoreOutputs(float* p, D Lo, D Hi) { _mm256_storeu_ps(p, Outputs(Lo, Hi)); }
  POISE_AVX2 static void TakeState(TDCFilter& Filter, D& Y, D& V) {
    const __m256d s = _mm256_loadu_pd(StateWords(Filter));
    Y = _mm256_permute4x64_pd(s, _MM_SHUFFLE(2, 0, 2, 0));
    V = _mm256_permute4x64_pd(s, _MM_SHUFFLE(3, 1, 3, 1));
  }
  POISE_AVX2 static void FinishState(TDCFilter& Filter, D Y, D V) {
    FinishVector(Filter, _mm256_blend_pd(_mm256_unpacklo_pd(Y, V), _mm256_unpackhi_pd(Y, V), 0xC));
  }
  POISE_AVX2 static __m256i PartMask(int Frames) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * Frames), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  POISE_AVX2 static void LoadPart(const float* p, int Frames, D& X0, D& X1) {
    const __m256 in = _mm256_maskload_ps(p, PartMask(Frames));
    X0 = _mm256_cvtps_pd(_mm256_castps256_ps128(in));
    X1 = _mm256_cvtps_pd(_mm256_extractf128_ps(in, 1));
  }
  POISE_AVX2 static void StorePart(float* p, int Frames, D Lo, D Hi) { _mm256_maskstore_ps(p, PartMask(Frames), Outputs(Lo, Hi)); }
};

template <class U>
struct TWeights {
  typename U::D K[kColumns<U::Pairs>], P0, Q0, P1, Q1, Pv, Qv, T;
  typename U::D Py, Qy;  // the last centre's weights of the state, each broadcast
};

// Where a step's input pairs come from: broadcast by the load units from the widened
// stretch, or, in a block too short to pay for widening a stretch first, shuffled out of
// the registers that hold them.
template <class U>
struct TStoredPairs {
  const double* Pairs;
  template <int Index>
  inline typename U::D At() const { return U::PairAt(Pairs + 2 * Index); }
  inline typename U::D X0() const { return U::Load(Pairs); }
  inline typename U::D X1() const { return U::Load(Pairs + 2 * U::Pairs); }
};

template <class U>
struct THeldPairs {
  typename U::D Low, High;
  template <int Index>
  inline typename U::D At() const {
    return U::template Pair<Index % U::Pairs>(Index < U::Pairs ? Low : High);
  }
  inline typename U::D X0() const { return Low; }
  inline typename U::D X1() const { return High; }
};

// The inputs from the pair at Offset against consecutive columns from First, in two
// chains where there are four, so that a short block waits on two products, not four.
template <int Offset, class U, class TPairs>
inline typename U::D Columns(const TWeights<U>& W, int First, const TPairs& X) {
  const typename U::D a =
      U::Fmadd(W.K[First + 1], X.template At<Offset + 1>(), U::Mul(W.K[First], X.template At<Offset>()));
  if constexpr (U::Pairs == 2) {
    return a;
  } else {
    const typename U::D b =
        U::Fmadd(W.K[First + 3], X.template At<Offset + 3>(), U::Mul(W.K[First + 2], X.template At<Offset + 2>()));
    return U::Add(a, b);
  }
}

// One step from the state (Sy, Sv), each pair broadcast, and the step's input pairs X:
// the centres into Y0, Y1, and the state after the step. Short blocks wait on the state
// from step to step, so there the next centre is worked out on its own rather than taken
// from the centres.
template <bool Short, class U, class TPairs>
inline void Step(const TWeights<U>& W, const TPairs& X, typename U::D& Sy, typename U::D& Sv, typename U::D& Y0,
                 typename U::D& Y1) {
  constexpr int n = U::Pairs;
  const typename U::D c0 = Columns<0>(W, n, X);
  const typename U::D c1 = U::Add(Columns<0>(W, 0, X), Columns<n>(W, n, X));
  const typename U::D last = U::template Pair<n - 1>(c1);
  const typename U::D uv = U::Mul(W.T, U::Sub(last, U::template Pair<n - 2>(c1)));
  Y0 = U::Fmadd(W.P0, Sy, U::Fmadd(W.Q0, Sv, c0));
  Y1 = U::Fmadd(W.P1, Sy, U::Fmadd(W.Q1, Sv, c1));
  const typename U::D sy = Short ? U::Fmadd(W.Py, Sy, U::Fmadd(W.Qy, Sv, last)) : U::template Pair<n - 1>(Y1);
  Sv = U::Fmadd(W.Pv, Sy, U::Fmadd(W.Qv, Sv, uv));
  Sy = sy;
}

constexpr int kStretch = 64;  // frames widened at a time

// Every frame: the last step's missing frames read as zeros and are not written. After a
// short last step the velocity is t times the move of its last centre.
template <class U>
inline void VectorBlock(const double* Lanes, double Damping, TDCFilter& Filter,
                                                       const float* Source, float* Dest, int Frames) {
  using D = typename U::D;
  constexpr int n = U::Pairs, width = 2 * n, step = 2 * n;  // doubles a vector, frames a step
  TWeights<U> w;
  for (int c = 0; c < kColumns<n>; ++c) w.K[c] = U::Load(Lanes + width * c);
  const double* state = Lanes + width * kColumns<n>;
  w.P0 = U::Load(state + width * slP0);
  w.Q0 = U::Load(state + width * slQ0);
  w.P1 = U::Load(state + width * slP1);
  w.Q1 = U::Load(state + width * slQ1);
  w.Pv = U::Load(state + width * slPv);
  w.Qv = U::Load(state + width * slQv);
  w.T = U::Set1(Damping);
  w.Py = U::template Pair<n - 1>(w.P1);
  w.Qy = U::template Pair<n - 1>(w.Q1);
  D sy, sv, y0, y1;
  U::TakeState(Filter, sy, sv);

  const ptrdiff_t whole = Frames - Frames % step;
  if (whole <= 2 * step) {
    for (ptrdiff_t i = 0; i < whole; i += step) {
      const THeldPairs<U> p{U::Widened(Source + 2 * i), U::Widened(Source + 2 * i + width)};
      Step<true>(w, p, sy, sv, y0, y1);
      U::StoreOutputs(Dest + 2 * i, U::Sub(p.Low, y0), U::Sub(p.High, y1));
    }
  } else {
    alignas(64) double x[2 * kStretch];
    for (ptrdiff_t start = 0; start < whole; start += kStretch) {
      const ptrdiff_t end = std::min<ptrdiff_t>(start + kStretch, whole);
      for (ptrdiff_t i = start; i < end; i += n) U::Store(x + 2 * (i - start), U::Widened(Source + 2 * i));
      for (ptrdiff_t i = start; i < end; i += step) {
        const TStoredPairs<U> p{x + 2 * (i - start)};
        Step<false>(w, p, sy, sv, y0, y1);
        U::StoreOutputs(Dest + 2 * i, U::Sub(p.X0(), y0), U::Sub(p.X1(), y1));
      }
    }
  }
  if (whole == Frames) {
    U::FinishState(Filter, sy, sv);
    return;
  }
  const int rest = static_cast<int>(Frames - whole);
  D x0, x1;
  U::LoadPart(Source + 2 * whole, rest, x0, x1);
  alignas(64) double centres[2 + 2 * width];  // the centre before the step, then after each frame
  U::Store(centres, sy);
  Step<true>(w, THeldPairs<U>{x0, x1}, sy, sv, y0, y1);
  U::StorePart(Dest + 2 * whole, rest, U::Sub(x0, y0), U::Sub(x1, y1));
  U::Store(centres + 2, y0);
  U::Store(centres + 2 + width, y1);
  const double* last = centres + 2 * rest;
  Finish(Filter, {{last[0], last[1]}, {Damping * (last[0] - last[-2]), Damping * (last[1] - last[-1])}});
}

__attribute__((target("avx512f,avx2,fma"), flatten)) void Avx512Block(const TDCFilterPlan& Plan, TDCFilter& Filter,
                                                              const float* Source, float* Dest, int Frames) {
  VectorBlock<TAvx512Unit>(Plan.Wide[0], Plan.Damping, Filter, Source, Dest, Frames);
}

__attribute__((target("avx2,fma"), flatten)) void Avx2Block(const TDCFilterPlan& Plan, TDCFilter& Filter, const float* Source,
                                                    float* Dest, int Frames) {
  VectorBlock<TAvx2Unit>(Plan.Lanes[0], Plan.Damping, Filter, Source, Dest, Frames);
}

#pragma GCC diagnostic pop

using TKernel = void (*)(const TDCFilterPlan&, TDCFilter&, const float*, float*, int);

TKernel KernelFor(TDCFilterKernel Kernel) {
  switch (Kernel) {
    case TDCFilterKernel::Avx512: return Avx512Block;
    case TDCFilterKernel::Avx2: return Avx2Block;
    default: return PlainBlock;
  }
}

bool Supports(TDCFilterKernel Kernel) {
  __builtin_cpu_init();
  switch (Kernel) {
    case TDCFilterKernel::Avx512: return __builtin_cpu_supports("avx512f");
    case TDCFilterKernel::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    default: return true;
  }
}

TDCFilterKernel Widest() {
  for (TDCFilterKernel k : {TDCFilterKernel::Avx512, TDCFilterKernel::Avx2})
    if (Supports(k)) return k;
  return TDCFilterKernel::Plain;
}

// Chosen at load; only tests and benchmarks change it.
std::atomic<TDCFilterKernel> gKernel = Widest();
std::atomic<TKernel> gLookAhead = KernelFor(gKernel);

}  // namespace

void PrepareDCFilter(float Coefficient, float Damping, TDCFilterPlan& Plan) {
  Plan.Coefficient = Coefficient;
  Plan.Damping = Damping;
  const TLookAhead k = LookAhead(Coefficient, Damping);
  FillLanes<4>(k, Plan.Wide);
  FillLanes<2>(k, Plan.Lanes);
}

TDCFilterKernel DCFilterKernel() { return gKernel.load(std::memory_order_relaxed); }

bool SetDCFilterKernel(TDCFilterKernel Kernel) {
  if (!Supports(Kernel)) return false;
  gKernel.store(Kernel, std::memory_order_relaxed);
  gLookAhead.store(KernelFor(Kernel), std::memory_order_relaxed);
  return true;
}

TDCFilterPlanExchange::TDCFilterPlanExchange(float Coefficient, float Damping) {
  PrepareDCFilter(Coefficient, Damping, FPlans[FHeld]);
}

void TDCFilterPlanExchange::Offer(float Coefficient, float Damping) {
  PrepareDCFilter(Coefficient, Damping, FPlans[FMaking]);
  // Release: the plan is complete before the audio thread can see its index.
  FMaking = FWaiting.exchange(FMaking | kFresh, std::memory_order_acq_rel) & ~kFresh;
}

const TDCFilterPlan& TDCFilterPlanExchange::Take() {
  if (FWaiting.load(std::memory_order_relaxed) & kFresh)
    FHeld = FWaiting.exchange(FHeld, std::memory_order_acq_rel) & ~kFresh;
  return FPlans[FHeld];
}

void ResetDCFilter(TDCFilter& Filter) {
  ippsZero_8u(reinterpret_cast<uint8_t*>(Filter.Channels), sizeof(Filter.Channels));
  ippsZero_8u(reinterpret_cast<uint8_t*>(Filter.Scratch), sizeof(Filter.Scratch));
}

namespace {

// Kept out of line: the plan is large, and callers with a plan of their own should not pay
// for setting up this one.
[[gnu::noinline]] void RunWithOwnPlan(TKernel Kernel, TDCFilter& Filter, const float* Source, float* Dest, int Frames) {
  TDCFilterPlan plan;
  PrepareDCFilter(Filter, plan);
  Kernel(plan, Filter, Source, Dest, Frames);
}

}  // namespace

void ProcessDCFilter(TDCFilter& Filter, const float* Source, float* Dest, int Frames) {
  ProcessDCFilter(Filter, nullptr, Source, Dest, Frames);
}

void ProcessDCFilter(TDCFilter& Filter, const TDCFilterPlan* Plan, const float* Source, float* Dest, int Frames) {
  if (Frames <= 0) return;
  const TKernel kernel = gLookAhead.load(std::memory_order_relaxed);
  if (kernel == PlainBlock || (Plan != nullptr && Plan->Coefficient == Filter.Coefficient && Plan->Damping == Filter.Damping))
    kernel(Plan != nullptr ? *Plan : kNoPlan, Filter, Source, Dest, Frames);
  else
    RunWithOwnPlan(kernel, Filter, Source, Dest, Frames);
}

void ProcessDCFilterPlain(TDCFilter& Filter, const float* Source, float* Dest, int Frames) {
  if (Frames > 0) PlainBlock(kNoPlan, Filter, Source, Dest, Frames);
}

TAudioRenderer::TAudioRenderer(const TAudioRenderer* Source) {
  SetSampleRate(Source != nullptr ? Source->SampleRate() : 44100);
}

void TAudioRenderer::SetSampleRate(int32_t Rate) {
  if (Rate <= 0) return;
  FSampleRate = Rate;
  FSamplePeriod = 1.0 / Rate;
  FRateRatio = 44100.0 / Rate;
  FAngularStep = 6.283185307179586 / Rate;
  FNyquistLimit = static_cast<float>(Rate * 0.4999);
  FMsUnit = static_cast<float>(FRateRatio * 0.001);
  FMsUnit10 = FMsUnit * 10.0f;
  FMsUnit32768 = FMsUnit * 32768.0f;
  FSmooth15 = static_cast<float>(std::exp(std::log(0.01) / (15 * 0.001 * Rate)));
}
