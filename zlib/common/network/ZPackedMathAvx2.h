/*
 * Computes the natural logarithm and the exponential of eight floats at once, with the SSE2 forms'
 * constants and steps. Log8 splits each float into exponent and mantissa with bit masks, folds the
 * mantissa into a narrow range, and adds a polynomial to the scaled exponent. Exp8 clamps,
 * subtracts a whole multiple n of a constant to leave a small remainder, evaluates a polynomial on
 * it, and scales by 2^n built directly in the exponent bits. Neither function keeps any state.
 */
#pragma once

// The eight-lane (AVX2) forms of ZPackedMath's logarithm and exponential,
// operation for operation and without fused multiply-adds, so every value is
// the SSE2 form's to the bit. Each function carries its own target attribute:
// call them only from code that runs when the CPU reports AVX2.

#include <immintrin.h>

#include <initializer_list>

namespace osmy::packedmath {

__attribute__((target("avx2"))) inline __m256 Log8(__m256 x)
{
    const __m256i bits = _mm256_castps_si256(x);
    // Shifting out the 23 mantissa bits leaves the biased exponent. Subtracting 126 rather than
    // 127 pairs it with a mantissa in 0.5..1, because the next step gives the mantissa the
    // exponent bits of 0.5. For x = 1 this yields e = 1 and m = 0.5, and the steps below end at
    // exactly 0.
    __m256 e = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(126)));
    __m256 m = _mm256_or_ps(_mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x007fffff))),
                            _mm256_set1_ps(0.5f));
    // This predicate yields the same lane mask as the SSE2 less-than compare, false for NaN
    // included.
    const __m256 low = _mm256_cmp_ps(m, _mm256_set1_ps(0.707106781186547524f), _CMP_LT_OS);
    const __m256 tmp = _mm256_and_ps(m, low);
    m = _mm256_sub_ps(m, _mm256_set1_ps(1.0f));
    e = _mm256_sub_ps(e, _mm256_and_ps(_mm256_set1_ps(1.0f), low));
    // Where the mask is set, m becomes 2m - 1 and e drops by one; in the other lanes m becomes m -
    // 1.
    m = _mm256_add_ps(m, tmp);
    const __m256 z = _mm256_mul_ps(m, m);
    __m256 y = _mm256_set1_ps(7.0376836292e-2f);
    for (float c : {-1.1514610310e-1f, 1.1676998740e-1f, -1.2420140846e-1f, 1.4249322787e-1f, -1.6668057665e-1f,
                    2.0000714765e-1f, -2.4999993993e-1f, 3.3333331174e-1f})
        y = _mm256_add_ps(_mm256_mul_ps(y, m), _mm256_set1_ps(c));
    y = _mm256_mul_ps(_mm256_mul_ps(y, m), z);
    y = _mm256_add_ps(y, _mm256_mul_ps(e, _mm256_set1_ps(-2.12194440e-4f)));
    y = _mm256_sub_ps(y, _mm256_mul_ps(z, _mm256_set1_ps(0.5f)));
    return _mm256_add_ps(_mm256_add_ps(m, y), _mm256_mul_ps(e, _mm256_set1_ps(0.693359375f)));
}

__attribute__((target("avx2"))) inline __m256 Exp8(__m256 x)
{
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-87.3f)), _mm256_set1_ps(88.3f));
    __m256 fx = _mm256_add_ps(_mm256_mul_ps(x, _mm256_set1_ps(1.44269504088896341f)), _mm256_set1_ps(0.5f));
    const __m256 t = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(fx));
    // Truncation rounds toward zero, so for a negative fx, t can exceed it. For example, -0.3
    // truncates to 0, the compare sets the lane, and fx becomes -1.
    fx = _mm256_sub_ps(t, _mm256_and_ps(_mm256_cmp_ps(t, fx, _CMP_GT_OS), _mm256_set1_ps(1.0f)));
    x = _mm256_sub_ps(x, _mm256_mul_ps(fx, _mm256_set1_ps(0.693359375f)));
    x = _mm256_sub_ps(x, _mm256_mul_ps(fx, _mm256_set1_ps(-2.12194440e-4f)));
    const __m256 z = _mm256_mul_ps(x, x);
    __m256 y = _mm256_set1_ps(1.9875691500e-4f);
    for (float c : {1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f})
        y = _mm256_add_ps(_mm256_mul_ps(y, x), _mm256_set1_ps(c));
    y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(y, z), x), _mm256_set1_ps(1.0f));
    // fx is already whole, so this conversion is exact. At the clamp limits fx floors to -126 and
    // 127, so n + 127 stays within 1..254, the exponent field of a normal power of two.
    const __m256i n = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(fx), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(y, _mm256_castsi256_ps(n));
}

} // namespace osmy::packedmath
