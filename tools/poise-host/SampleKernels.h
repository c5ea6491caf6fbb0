// The two loops over every sample that poise-host runs besides the plug-in: rounding to a
// file's PCM depth and the sums behind the before and after figures. Each is built twice,
// plainly and for AVX2, and the build the processor runs is chosen once at load; both give
// the same bits, since neither reorders any one sum or rounding.
#pragma once

#include <cstddef>
#include <cstdint>

// Count samples, every Stride-th (1 or 2) of Samples, rounded to Bits-bit PCM (8 to 32)
// and placed where libsndfile's int samples keep them: full scale at 2^31. NaN goes to the
// low limit, as fmax would put it, and beyond full scale is clipped.
void ToPcm(const float* Samples, size_t Stride, size_t Count, int Bits, int* Ints);

// Adds Count interleaved stereo samples of Samples into four lanes (left, right, left,
// right): Sum[lane] and Squares[lane] receive the sums of those samples and of their
// squares.
void AddLanes(const float* Samples, int64_t Count, double (&Sum)[4], double (&Squares)[4]);
