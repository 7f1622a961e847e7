#pragma once

// The click detector's kernels. The block peak: |x| of the first sample whose
// square is the largest, squares that could be denormal counted as 0 and NaN
// never winning.
// The plain form goes sample by sample; the packed form (SSE2) finds the largest
// square four at a time, then the first sample with it: the same result.

#include <cstdint>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace osmy::clickkernels {

// x², or exactly 0 when it could be denormal.
inline float GuardedSquare(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return ((bits >> 23) & 0xffu) >= 64u ? x * x : 0.0f;
}

inline float BlockPeakPlain(const float* x, unsigned n)
{
    float peak = 0.0f;
    float peakSquare = 0.0f;
    for (unsigned k = 0; k < n; ++k) {
        const float sq = GuardedSquare(x[k]);
        if (sq > peakSquare) { // a NaN never wins
            peakSquare = sq;
            peak = std::fabs(x[k]);
        }
    }
    return peak;
}

inline __m128 GuardedSquares(__m128 v)
{
    const __m128i exponent = _mm_srli_epi32(_mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7f800000)), 23);
    const __m128 big = _mm_castsi128_ps(_mm_cmpgt_epi32(exponent, _mm_set1_epi32(63)));
    return _mm_and_ps(big, _mm_mul_ps(v, v));
}

inline float BlockPeakPacked(const float* x, unsigned n)
{
    // maxps answers its second operand when either is NaN: NaN squares drop out.
    __m128 top = _mm_setzero_ps();
    unsigned k = 0;
    for (; k + 4 <= n; k += 4)
        top = _mm_max_ps(GuardedSquares(_mm_loadu_ps(x + k)), top);
    top = _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(1, 0, 3, 2)));
    top = _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(2, 3, 0, 1)));
    float largest = _mm_cvtss_f32(top);
    for (unsigned j = k; j < n; ++j) {
        const float sq = GuardedSquare(x[j]);
        if (sq > largest)
            largest = sq;
    }
    if (!(largest > 0.0f))
        return 0.0f;
    const __m128 wanted = _mm_set1_ps(largest);
    unsigned i = 0;
    for (; i + 4 <= n; i += 4) {
        const int lanes = _mm_movemask_ps(_mm_cmpeq_ps(GuardedSquares(_mm_loadu_ps(x + i)), wanted));
        if (lanes != 0)
            return std::fabs(x[i + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(lanes)))]);
    }
    for (; i < n; ++i) {
        if (GuardedSquare(x[i]) == largest)
            return std::fabs(x[i]);
    }
    return 0.0f; // not reached: the largest square is one of the block's
}

// The same in one pass of eight lanes (ZClickKernelsAvx2.cpp; only when the
// CPU has AVX2).
float BlockPeakAvx2(const float* x, unsigned n);

// f[k] = flag where |x[k]| > level, else 0 (NaN is not flagged), four at a
// time; answers whether any sample was flagged.
inline bool FlagPacked(const float* x, float* f, unsigned n, float level, float flag)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 limit = _mm_set1_ps(level);
    const __m128 value = _mm_set1_ps(flag);
    __m128 any = _mm_setzero_ps();
    unsigned k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 above = _mm_cmpgt_ps(_mm_and_ps(_mm_loadu_ps(x + k), magnitude), limit);
        _mm_storeu_ps(f + k, _mm_and_ps(above, value));
        any = _mm_or_ps(any, above);
    }
    bool flagged = _mm_movemask_ps(any) != 0;
    for (; k < n; ++k) {
        const bool above = std::fabs(x[k]) > level;
        f[k] = above ? flag : 0.0f;
        flagged = flagged || above;
    }
    return flagged;
}

} // namespace osmy::clickkernels
