#pragma once

// Packed (SSE2) natural logarithm and exponential of four floats, for kernels
// that keep a plain form beside them. Polynomials of the single-precision
// Cephes kind: a few units in the last place over the normal range.

#include <emmintrin.h>

#include <initializer_list>

namespace osmy::packedmath {

// x positive and normal; other inputs give a finite value the caller discards.
inline __m128 Log4(__m128 x)
{
    const __m128i bits = _mm_castps_si128(x);
    __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(126)));
    __m128 m = _mm_or_ps(_mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x007fffff))), _mm_set1_ps(0.5f));
    const __m128 low = _mm_cmplt_ps(m, _mm_set1_ps(0.707106781186547524f));
    const __m128 tmp = _mm_and_ps(m, low);
    m = _mm_sub_ps(m, _mm_set1_ps(1.0f));
    e = _mm_sub_ps(e, _mm_and_ps(_mm_set1_ps(1.0f), low));
    m = _mm_add_ps(m, tmp);
    const __m128 z = _mm_mul_ps(m, m);
    __m128 y = _mm_set1_ps(7.0376836292e-2f);
    for (float c : {-1.1514610310e-1f, 1.1676998740e-1f, -1.2420140846e-1f, 1.4249322787e-1f, -1.6668057665e-1f,
                    2.0000714765e-1f, -2.4999993993e-1f, 3.3333331174e-1f})
        y = _mm_add_ps(_mm_mul_ps(y, m), _mm_set1_ps(c));
    y = _mm_mul_ps(_mm_mul_ps(y, m), z);
    y = _mm_add_ps(y, _mm_mul_ps(e, _mm_set1_ps(-2.12194440e-4f)));
    y = _mm_sub_ps(y, _mm_mul_ps(z, _mm_set1_ps(0.5f)));
    return _mm_add_ps(_mm_add_ps(m, y), _mm_mul_ps(e, _mm_set1_ps(0.693359375f)));
}

// e^x, x clamped to -87.3 .. 88.3 (the normal range of the result).
inline __m128 Exp4(__m128 x)
{
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-87.3f)), _mm_set1_ps(88.3f));
    __m128 fx = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.44269504088896341f)), _mm_set1_ps(0.5f));
    // floor(fx): truncate, then one down where that went up (negative values).
    __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(fx));
    fx = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, fx), _mm_set1_ps(1.0f)));
    x = _mm_sub_ps(x, _mm_mul_ps(fx, _mm_set1_ps(0.693359375f)));
    x = _mm_sub_ps(x, _mm_mul_ps(fx, _mm_set1_ps(-2.12194440e-4f)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 y = _mm_set1_ps(1.9875691500e-4f);
    for (float c : {1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f})
        y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(c));
    y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(y, z), x), _mm_set1_ps(1.0f));
    const __m128i n = _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(fx), _mm_set1_epi32(127)), 23);
    return _mm_mul_ps(y, _mm_castsi128_ps(n));
}

} // namespace osmy::packedmath
