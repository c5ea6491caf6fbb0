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
// sum H[j-i] x[i] and the velocity R[j] y + S[j] v + sum G[j-i] x[i].
constexpr int kLookAhead = 8;

struct TLookAhead {
  double P[kLookAhead], Q[kLookAhead], R[kLookAhead], S[kLookAhead], H[kLookAhead], G[kLookAhead];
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
    k.G[j] = c1;
    double n00 = a00 * m00 + a01 * m10, n01 = a00 * m01 + a01 * m11;
    double n10 = a10 * m00 + a11 * m10, n11 = a10 * m01 + a11 * m11;
    m00 = n00, m01 = n01, m10 = n10, m11 = n11;
    double d0 = a00 * c0 + a01 * c1, d1 = a10 * c0 + a11 * c1;
    c0 = d0, c1 = d1;
  }
  return k;
}

// The plan's vectors, each (a, b, a, b): two values per channel half. Lanes hold two
// values of one channel in each 128-bit half, left then right, so every shuffle stays
// inside a half. A half's lane-wise combination of a pair (p, q) is c * (p, q) + d * (q, p),
// and the swapped pair is one in-lane shuffle away.
enum TPlanLane {
  lnY01State, lnY01Swapped, lnY23State, lnY23Swapped, lnZState, lnZSwapped,  // state weights
  lnY01x01, lnY01s01, lnY23x01, lnY23s01, lnY23x23, lnY23s23,                // input weights
  lnZx01, lnZs01, lnZx23, lnZs23,
  lnCount
};
static_assert(lnCount == std::size(TDCFilterPlan{}.Lanes));

__attribute__((target("avx2,fma"))) inline __m256d Swapped(__m256d Pairs) { return _mm256_permute_pd(Pairs, 0x5); }

// Interleaved (L0 R0 L1 R1) and channel-split (L0 L1 R0 R1) orders map onto each other
// by the same exchange of the middle two floats of each half.
__attribute__((target("avx2,fma"))) inline __m256 SwapMiddles(__m256 Floats) {
  return _mm256_permute_ps(Floats, _MM_SHUFFLE(3, 1, 2, 0));
}

__attribute__((target("avx2,fma"))) inline __m256d Lane(const TDCFilterPlan& Plan, int Index) {
  return _mm256_load_pd(Plan.Lanes[Index]);
}

// Returns the frames done: a multiple of four. Per channel, x01 = (x0, x1) and
// x23 = (x2, x3) are the step's inputs, z = (y, v) the state, y01 and y23 the centres
// after each sample.
__attribute__((target("avx2,fma"))) int RunLookAheadAvx2(const TDCFilterPlan& Plan, TState& S, const float* Source,
                                                          float* Dest, int Frames) {
  const __m256d y01z = Lane(Plan, lnY01State), y01s = Lane(Plan, lnY01Swapped);
  const __m256d y23z = Lane(Plan, lnY23State), y23s = Lane(Plan, lnY23Swapped);
  const __m256d zz = Lane(Plan, lnZState), zs = Lane(Plan, lnZSwapped);
  const __m256d y01a = Lane(Plan, lnY01x01), y01b = Lane(Plan, lnY01s01);
  const __m256d y23a = Lane(Plan, lnY23x01), y23b = Lane(Plan, lnY23s01), y23c = Lane(Plan, lnY23x23), y23d = Lane(Plan, lnY23s23);
  const __m256d za = Lane(Plan, lnZx01), zb = Lane(Plan, lnZs01), zc = Lane(Plan, lnZx23), zd = Lane(Plan, lnZs23);

  __m256d z = _mm256_setr_pd(S.Y[0], S.V[0], S.Y[1], S.V[1]);
  ptrdiff_t i = 0;
  for (; i + 4 <= Frames; i += 4) {
    const __m256 in = SwapMiddles(_mm256_loadu_ps(Source + 2 * i));
    const __m256d x01 = _mm256_cvtps_pd(_mm256_castps256_ps128(in));
    const __m256d x23 = _mm256_cvtps_pd(_mm256_extractf128_ps(in, 1));
    const __m256d s01 = Swapped(x01), s23 = Swapped(x23);

    const __m256d u01 = _mm256_fmadd_pd(y01b, s01, _mm256_mul_pd(y01a, x01));
    __m256d u23 = _mm256_fmadd_pd(y23b, s01, _mm256_mul_pd(y23a, x01));
    u23 = _mm256_fmadd_pd(y23d, s23, _mm256_fmadd_pd(y23c, x23, u23));
    __m256d uz = _mm256_fmadd_pd(zb, s01, _mm256_mul_pd(za, x01));
    uz = _mm256_fmadd_pd(zd, s23, _mm256_fmadd_pd(zc, x23, uz));

    const __m256d sz = Swapped(z);
    const __m256d y01 = _mm256_fmadd_pd(y01s, sz, _mm256_fmadd_pd(y01z, z, u01));
    const __m256d y23 = _mm256_fmadd_pd(y23s, sz, _mm256_fmadd_pd(y23z, z, u23));
    z = _mm256_fmadd_pd(zs, sz, _mm256_fmadd_pd(zz, z, uz));

    const __m128 o01 = _mm256_cvtpd_ps(_mm256_sub_pd(x01, y01));
    const __m128 o23 = _mm256_cvtpd_ps(_mm256_sub_pd(x23, y23));
    _mm256_storeu_ps(Dest + 2 * i, SwapMiddles(_mm256_set_m128(o23, o01)));
  }
  alignas(32) double state[4];
  _mm256_store_pd(state, z);
  S = {{state[0], state[2]}, {state[1], state[3]}};
  return static_cast<int>(i);  // at most Frames
}

TState StateOf(const TDCFilter& Filter) {
  return {{Filter.Channels[0].Centre, Filter.Channels[1].Centre}, {Filter.Channels[0].Velocity, Filter.Channels[1].Velocity}};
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


// The block kernels: each filters a whole block and leaves the state in the record.
const TDCFilterPlan kNoPlan{};  // what the plain kernel is given

void PlainBlock(const TDCFilterPlan&, TDCFilter& Filter, const float* Source, float* Dest, int Frames) {
  TState state = StateOf(Filter);
  RunPlain(Filter.Coefficient, Filter.Damping, state, Source, Dest, Frames);
  Finish(Filter, state);
}

void Avx2Block(const TDCFilterPlan& Plan, TDCFilter& Filter, const float* Source, float* Dest, int Frames) {
  TState state = StateOf(Filter);
  const ptrdiff_t done = RunLookAheadAvx2(Plan, state, Source, Dest, Frames);
  RunPlain(Filter.Coefficient, Filter.Damping, state, Source + 2 * done, Dest + 2 * done, Frames - static_cast<int>(done));
  Finish(Filter, state);
}

// Eight frames a step with AVX-512, in interleaved order: a vector holds the (left, right)
// pairs of four frames, x0 and x1 the step's inputs, y0 and y1 the centres after each
// sample. A centre weighs the state and the inputs before it; each input's weights form a
// column of the look-ahead, one of eight vectors K[m] = H[m + j] (0 where m + j < 0),
// laid against the input's pair. The centre after a step is its last centre; the velocity
// after it weighs the state and t times the inputs' share of the last centre's move.
// (Taking that move from the centres themselves would lose the velocity's low bits, in the
// same direction step after step while the input is steady.)
//
// Shuffles and conversions share the vector units with the arithmetic, so the inputs are
// widened a stretch at a time into a buffer from which the load units broadcast each pair
// for free. With AVX-512's 32 registers every weight stays in a register.
enum TWideLane {
  wlK4, wlK3, wlK2, wlK1, wlK0, wlKm1, wlKm2, wlKm3,  // input columns
  wlP0, wlQ0, wlP1, wlQ1,                             // the centres' weights of (y, v)
  wlPv, wlQv,                                         // the velocity's after eight samples
  wlCount
};
static_assert(wlCount == std::size(TDCFilterPlan{}.Wide));

#define POISE_AVX512 __attribute__((target("avx512f"), always_inline)) inline

// GCC 12's AVX-512 intrinsics start from deliberately undefined vectors and warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

struct TWideWeights {
  __m512d K[8], P0, Q0, P1, Q1, Pv, Qv, T;
};

template <int Index>
POISE_AVX512 __m512d Pair(__m512d Pairs) {
  return _mm512_shuffle_f64x2(Pairs, Pairs, Index * 0x55);
}

// Where a step's input pairs come from: broadcast by the load units from the widened
// stretch, or, in a block too short to pay for widening a stretch first, shuffled out of
// the registers that hold them.
struct TStoredPairs {
  const double* Pairs;
  template <int Index>
  POISE_AVX512 __m512d At() const {
    return _mm512_castps_pd(_mm512_broadcast_f32x4(_mm_load_ps(reinterpret_cast<const float*>(Pairs + 2 * Index))));
  }
  POISE_AVX512 __m512d X0() const { return _mm512_load_pd(Pairs); }
  POISE_AVX512 __m512d X1() const { return _mm512_load_pd(Pairs + 8); }
};

struct THeldPairs {
  __m512d Low, High;
  template <int Index>
  POISE_AVX512 __m512d At() const {
    return Pair<Index % 4>(Index < 4 ? Low : High);
  }
  POISE_AVX512 __m512d X0() const { return Low; }
  POISE_AVX512 __m512d X1() const { return High; }
};

// Four inputs from the pair at Offset against four consecutive columns from First, in two
// chains so that a short block waits on two products rather than four.
template <int Offset, class TPairs>
POISE_AVX512 __m512d Columns(const TWideWeights& W, int First, const TPairs& X) {
  const __m512d a = _mm512_fmadd_pd(W.K[First + 1], X.template At<Offset + 1>(), _mm512_mul_pd(W.K[First], X.template At<Offset>()));
  const __m512d b =
      _mm512_fmadd_pd(W.K[First + 3], X.template At<Offset + 3>(), _mm512_mul_pd(W.K[First + 2], X.template At<Offset + 2>()));
  return _mm512_add_pd(a, b);
}

POISE_AVX512 __m512d Widened(const float* Floats) { return _mm512_cvtps_pd(_mm256_loadu_ps(Floats)); }

// One step from the state (Sy, Sv), each pair broadcast, and eight input pairs X: the
// outputs, and the state after the step. Y0 and Y1 get the centres.
template <class TPairs>
POISE_AVX512 __m512 WideStep(const TWideWeights& W, const TPairs& X, __m512d& Sy, __m512d& Sv, __m512d& Y0, __m512d& Y1) {
  const __m512d c0 = Columns<0>(W, wlK0, X);
  const __m512d c1 = _mm512_add_pd(Columns<0>(W, wlK4, X), Columns<4>(W, wlK0, X));
  const __m512d uv = _mm512_mul_pd(W.T, _mm512_sub_pd(Pair<3>(c1), Pair<2>(c1)));
  Y0 = _mm512_fmadd_pd(W.P0, Sy, _mm512_fmadd_pd(W.Q0, Sv, c0));
  Y1 = _mm512_fmadd_pd(W.P1, Sy, _mm512_fmadd_pd(W.Q1, Sv, c1));
  Sv = _mm512_fmadd_pd(W.Pv, Sy, _mm512_fmadd_pd(W.Qv, Sv, uv));
  Sy = Pair<3>(Y1);
  const __m256 lo = _mm512_cvtpd_ps(_mm512_sub_pd(X.X0(), Y0)), hi = _mm512_cvtpd_ps(_mm512_sub_pd(X.X1(), Y1));
  return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(lo)), _mm256_castps_pd(hi), 1));
}

// The record's state (yL, vL, yR, vR), kept and taken up with one store and one load, so
// that the next block reads it straight from the store.
POISE_AVX512 double* StateWords(TDCFilter& Filter) { return reinterpret_cast<double*>(Filter.Channels); }

POISE_AVX512 void FinishWide(TDCFilter& Filter, __m256d State) {
  const __m256d finite = _mm256_cmp_pd(_mm256_sub_pd(State, State), _mm256_setzero_pd(), _CMP_EQ_OQ);
  if (_mm256_movemask_pd(finite) != 0xF) {
    ResetDCFilter(Filter);
    return;
  }
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), State);
  const __m256d kept = _mm256_cmp_pd(magnitude, _mm256_set1_pd(kFlushLimit), _CMP_GT_OQ);
  _mm256_storeu_pd(StateWords(Filter), _mm256_and_pd(State, kept));
}

constexpr int kWideStretch = 64;  // frames widened at a time

// Every frame: the last step's missing frames read as zeros and are not written. After a
// short last step the velocity is t times the move of its last centre.
__attribute__((target("avx512f"))) void Avx512Block(const TDCFilterPlan& Plan, TDCFilter& Filter, const float* Source,
                                                     float* Dest, int Frames) {
  TWideWeights w;
  for (int k = 0; k < 8; ++k) w.K[k] = _mm512_load_pd(Plan.Wide[wlK4 + k]);
  w.P0 = _mm512_load_pd(Plan.Wide[wlP0]);
  w.Q0 = _mm512_load_pd(Plan.Wide[wlQ0]);
  w.P1 = _mm512_load_pd(Plan.Wide[wlP1]);
  w.Q1 = _mm512_load_pd(Plan.Wide[wlQ1]);
  w.Pv = _mm512_load_pd(Plan.Wide[wlPv]);
  w.Qv = _mm512_load_pd(Plan.Wide[wlQv]);
  w.T = _mm512_set1_pd(Plan.Damping);
  const __m512d state = _mm512_castpd256_pd512(_mm256_loadu_pd(StateWords(Filter)));
  __m512d sy = _mm512_permutexvar_pd(_mm512_setr_epi64(0, 2, 0, 2, 0, 2, 0, 2), state);
  __m512d sv = _mm512_permutexvar_pd(_mm512_setr_epi64(1, 3, 1, 3, 1, 3, 1, 3), state), y0, y1;

  const ptrdiff_t whole = Frames & ~ptrdiff_t{7};
  if (whole <= 16) {
    for (ptrdiff_t i = 0; i < whole; i += 8) {
      const THeldPairs p{Widened(Source + 2 * i), Widened(Source + 2 * i + 8)};
      _mm512_storeu_ps(Dest + 2 * i, WideStep(w, p, sy, sv, y0, y1));
    }
  } else {
    alignas(64) double x[2 * kWideStretch];
    for (ptrdiff_t start = 0; start < whole; start += kWideStretch) {
      const ptrdiff_t end = std::min<ptrdiff_t>(start + kWideStretch, whole);
      for (ptrdiff_t i = start; i < end; i += 4) _mm512_store_pd(x + 2 * (i - start), Widened(Source + 2 * i));
      for (ptrdiff_t i = start; i < end; i += 8)
        _mm512_storeu_ps(Dest + 2 * i, WideStep(w, TStoredPairs{x + 2 * (i - start)}, sy, sv, y0, y1));
    }
  }
  if (whole == Frames) {
    FinishWide(Filter, _mm512_castpd512_pd256(_mm512_permutex2var_pd(sy, _mm512_setr_epi64(0, 8, 1, 9, 0, 8, 1, 9), sv)));
    return;
  }
  const int rest = static_cast<int>(Frames - whole);
  const __mmask16 mask = static_cast<__mmask16>((1u << (2 * rest)) - 1);
  const __m512 in = _mm512_maskz_loadu_ps(mask, Source + 2 * whole);
  alignas(64) double centres[18];  // the centre before the step, then after each frame
  _mm512_store_pd(centres, sy);
  const THeldPairs p{_mm512_cvtps_pd(_mm512_castps512_ps256(in)),
                     _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(in), 1)))};
  _mm512_mask_storeu_ps(Dest + 2 * whole, mask, WideStep(w, p, sy, sv, y0, y1));
  _mm512_storeu_pd(centres + 2, y0);
  _mm512_storeu_pd(centres + 10, y1);
  const double t = Plan.Damping;
  const double* last = centres + 2 * rest;
  FinishWide(Filter, _mm256_setr_pd(last[0], t * (last[0] - last[-2]), last[1], t * (last[1] - last[-1])));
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
  auto set = [&Plan](int Lane, double First, double Second) {
    double* v = Plan.Lanes[Lane];
    v[0] = v[2] = First;
    v[1] = v[3] = Second;
  };
  // The centres after samples 0 and 1, 2 and 3, then the state (y, v) after sample 3,
  // each weighing the state z = (y, v) and its swap (v, y).
  set(lnY01State, k.P[0], k.Q[1]);
  set(lnY01Swapped, k.Q[0], k.P[1]);
  set(lnY23State, k.P[2], k.Q[3]);
  set(lnY23Swapped, k.Q[2], k.P[3]);
  set(lnZState, k.P[3], k.S[3]);
  set(lnZSwapped, k.Q[3], k.R[3]);
  // The same outputs weighing the inputs (x0, x1), (x1, x0), (x2, x3) and (x3, x2).
  set(lnY01x01, k.H[0], k.H[0]);
  set(lnY01s01, 0, k.H[1]);
  set(lnY23x01, k.H[2], k.H[2]);
  set(lnY23s01, k.H[1], k.H[3]);
  set(lnY23x23, k.H[0], k.H[0]);
  set(lnY23s23, 0, k.H[1]);
  set(lnZx01, k.H[3], k.G[2]);
  set(lnZs01, k.H[2], k.G[3]);
  set(lnZx23, k.H[1], k.G[0]);
  set(lnZs23, k.H[0], k.G[1]);

  auto wide = [&Plan](int Lane, auto Of) {
    for (int j = 0; j < 4; ++j) Plan.Wide[Lane][2 * j] = Plan.Wide[Lane][2 * j + 1] = Of(j);
  };
  for (int m = -3; m <= 4; ++m) wide(wlK0 - m, [&](int j) { return m + j >= 0 ? k.H[m + j] : 0.0; });
  wide(wlP0, [&](int j) { return k.P[j]; });
  wide(wlQ0, [&](int j) { return k.Q[j]; });
  wide(wlP1, [&](int j) { return k.P[4 + j]; });
  wide(wlQ1, [&](int j) { return k.Q[4 + j]; });
  wide(wlPv, [&](int) { return k.R[7]; });
  wide(wlQv, [&](int) { return k.S[7]; });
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
