// The click detector's block peak in one pass of eight lanes (AVX2, by
// function attribute only; called only when the CPU reports AVX2): each lane
// keeps its largest guarded square and where it first met it, then the lanes
// give the first sample with the largest. BlockPeakPlain's result.

#include "ZClickKernels.h"

#include <immintrin.h>

#include <cstdint>

namespace osmy::clickkernels {

__attribute__((target("avx2"))) float BlockPeakAvx2(const float* x, unsigned n)
{
    const __m256i exponentBits = _mm256_set1_epi32(0x7f800000);
    const __m256i smallest = _mm256_set1_epi32(63 << 23);
    __m256 best = _mm256_setzero_ps();
    __m256i where = _mm256_setzero_si256();
    __m256i at = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i step = _mm256_set1_epi32(8);
    unsigned k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 v = _mm256_loadu_ps(x + k);
        // Squares that could be denormal count as 0; a NaN square never wins.
        const __m256 big = _mm256_castsi256_ps(
            _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_castps_si256(v), exponentBits), smallest));
        const __m256 square = _mm256_and_ps(big, _mm256_mul_ps(v, v));
        const __m256 larger = _mm256_cmp_ps(square, best, _CMP_GT_OQ);
        best = _mm256_blendv_ps(best, square, larger);
        where = _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(where), _mm256_castsi256_ps(at), larger));
        at = _mm256_add_epi32(at, step);
    }
    alignas(32) float squares[8];
    alignas(32) int32_t positions[8];
    _mm256_store_ps(squares, best);
    _mm256_store_si256(reinterpret_cast<__m256i*>(positions), where);
    float peakSquare = 0.0f;
    int32_t peakAt = -1;
    for (int lane = 0; lane < 8; ++lane) {
        if (squares[lane] > peakSquare || (squares[lane] == peakSquare && squares[lane] > 0.0f &&
                                           positions[lane] < peakAt)) {
            peakSquare = squares[lane];
            peakAt = positions[lane];
        }
    }
    for (; k < n; ++k) {
        const float square = GuardedSquare(x[k]);
        if (square > peakSquare) {
            peakSquare = square;
            peakAt = static_cast<int32_t>(k);
        }
    }
    return peakAt < 0 ? 0.0f : std::fabs(x[peakAt]);
}

} // namespace osmy::clickkernels
