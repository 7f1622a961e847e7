// The hum bay's table sine eight samples at a time (AVX2, by function attribute
// only; called only when the CPU reports AVX2). No fused multiply-adds: the
// samples are those of the plain form.

#include "ZHumKernels.h"

#include <immintrin.h>

namespace osmy::humkernels {

__attribute__((target("avx2"))) void TableSineAvx2(const float* table, unsigned size, float startPhase, float step,
                                                   float twoPi, unsigned n, float* out)
{
    const __m256 start = _mm256_set1_ps(startPhase);
    const __m256 step8 = _mm256_set1_ps(step);
    const __m256 turn = _mm256_set1_ps(twoPi);
    const __m256 sizeF = _mm256_set1_ps(static_cast<float>(size));
    const __m256i last = _mm256_set1_epi32(static_cast<int>(size) - 1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lanes = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
    unsigned k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 count = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(k)), lanes));
        const __m256 x = _mm256_div_ps(_mm256_add_ps(start, _mm256_mul_ps(count, step8)), turn);
        const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(_mm256_cvttps_epi32(x)));
        __m256i index = _mm256_cvttps_epi32(_mm256_mul_ps(sizeF, f));
        index = _mm256_min_epi32(_mm256_max_epi32(index, zero), last);
        _mm256_storeu_ps(out + k, _mm256_i32gather_ps(table, index, 4));
    }
    for (; k < n; ++k) {
        const float x = (startPhase + static_cast<float>(k + 1) * step) / twoPi;
        const float f = x - static_cast<float>(static_cast<int>(x));
        const int index = static_cast<int>(static_cast<float>(size) * f);
        out[k] = table[index < 0 ? 0 : (index > static_cast<int>(size) - 1 ? static_cast<int>(size) - 1 : index)];
    }
}

__attribute__((target("avx2"))) void ComputedSineAvx2(unsigned size, float startPhase, float step, float twoPi,
                                                      unsigned n, float* out)
{
    const SineEntryConstants constants(size);
    const __m256 start = _mm256_set1_ps(startPhase);
    const __m256 step8 = _mm256_set1_ps(step);
    const __m256 turn = _mm256_set1_ps(twoPi);
    const __m256 sizeF = _mm256_set1_ps(static_cast<float>(size));
    const __m256i last = _mm256_set1_epi32(static_cast<int>(size) - 1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256 quarter = _mm256_set1_ps(constants.quarter), half = _mm256_set1_ps(constants.half);
    const __m256 invQuarter = _mm256_set1_ps(constants.invQuarter), radians = _mm256_set1_ps(constants.radians);
    const __m256 s1 = _mm256_set1_ps(kSin1), s2 = _mm256_set1_ps(kSin2), s3 = _mm256_set1_ps(kSin3);
    const __m256 c1 = _mm256_set1_ps(kCos1), c2 = _mm256_set1_ps(kCos2), c3 = _mm256_set1_ps(kCos3);
    const __m256 one = _mm256_set1_ps(1.0f), halfOne = _mm256_set1_ps(0.5f);
    const __m256i lanes = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
    const __m256i odd = _mm256_set1_epi32(1);
    const __m256i signBit = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    unsigned k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 count = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(k)), lanes));
        const __m256 x = _mm256_div_ps(_mm256_add_ps(start, _mm256_mul_ps(count, step8)), turn);
        const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(_mm256_cvttps_epi32(x)));
        __m256i i = _mm256_cvttps_epi32(_mm256_mul_ps(sizeF, f));
        i = _mm256_min_epi32(_mm256_max_epi32(i, zero), last);
        const __m256 j = _mm256_add_ps(_mm256_cvtepi32_ps(i), half);
        const __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(j, invQuarter));
        const __m256 r = _mm256_sub_ps(_mm256_sub_ps(j, _mm256_mul_ps(_mm256_cvtepi32_ps(q), quarter)), half);
        const __m256 a = _mm256_mul_ps(r, radians);
        const __m256 z = _mm256_mul_ps(a, a);
        const __m256 sine = _mm256_add_ps(
            a, _mm256_mul_ps(_mm256_mul_ps(a, z),
                             _mm256_add_ps(s1, _mm256_mul_ps(z, _mm256_add_ps(s2, _mm256_mul_ps(z, s3))))));
        const __m256 cosine = _mm256_add_ps(
            _mm256_sub_ps(one, _mm256_mul_ps(halfOne, z)),
            _mm256_mul_ps(_mm256_mul_ps(z, z),
                          _mm256_add_ps(c1, _mm256_mul_ps(z, _mm256_add_ps(c2, _mm256_mul_ps(z, c3))))));
        const __m256 useCosine = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(q, odd), odd));
        const __m256 sign = _mm256_castsi256_ps(_mm256_and_si256(_mm256_slli_epi32(q, 30), signBit));
        _mm256_storeu_ps(out + k, _mm256_xor_ps(_mm256_blendv_ps(sine, cosine, useCosine), sign));
    }
    for (; k < n; ++k)
        out[k] = SineEntryPlain(SineIndexPlain(size, startPhase, step, twoPi, k + 1), constants);
}

__attribute__((target("avx2"))) void RampSubtractAvx2(float* x, const float* s, const float* c, unsigned n, float a0,
                                                      float a1, float b0, float b1, float step)
{
    const __m256 step8 = _mm256_set1_ps(step);
    const __m256 a0v = _mm256_set1_ps(a0), da = _mm256_set1_ps(a1 - a0);
    const __m256 b0v = _mm256_set1_ps(b0), db = _mm256_set1_ps(b1 - b0);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    unsigned k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 index = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(k)), lanes));
        const __m256 t = _mm256_mul_ps(index, step8);
        const __m256 ramp = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(s + k), _mm256_add_ps(a0v, _mm256_mul_ps(da, t))),
                                          _mm256_mul_ps(_mm256_loadu_ps(c + k), _mm256_add_ps(b0v, _mm256_mul_ps(db, t))));
        _mm256_storeu_ps(x + k, _mm256_add_ps(_mm256_loadu_ps(x + k), ramp));
    }
    for (; k < n; ++k) {
        const float t = static_cast<float>(k) * step;
        x[k] += s[k] * (a0 + (a1 - a0) * t) + c[k] * (b0 + (b1 - b0) * t);
    }
}

__attribute__((target("avx2"))) void RampSubtractCorrelateAvx2(float* x, const float* s, const float* c, unsigned n,
                                                               float a0, float a1, float b0, float b1, float step,
                                                               const float* sn, const float* cn, float sums[2])
{
    const __m256 step8 = _mm256_set1_ps(step);
    const __m256 a0v = _mm256_set1_ps(a0), da = _mm256_set1_ps(a1 - a0);
    const __m256 b0v = _mm256_set1_ps(b0), db = _mm256_set1_ps(b1 - b0);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m128 a = _mm_setzero_ps(), d = _mm_setzero_ps();
    unsigned k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 index = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(k)), lanes));
        const __m256 t = _mm256_mul_ps(index, step8);
        const __m256 ramp = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(s + k), _mm256_add_ps(a0v, _mm256_mul_ps(da, t))),
                                          _mm256_mul_ps(_mm256_loadu_ps(c + k), _mm256_add_ps(b0v, _mm256_mul_ps(db, t))));
        const __m256 xv = _mm256_add_ps(_mm256_loadu_ps(x + k), ramp);
        _mm256_storeu_ps(x + k, xv);
        // The packed sums take samples k..k+3, then k+4..k+7, into four lanes.
        const __m256 sx = _mm256_mul_ps(_mm256_loadu_ps(sn + k), xv);
        const __m256 cx = _mm256_mul_ps(_mm256_loadu_ps(cn + k), xv);
        a = _mm_add_ps(_mm_add_ps(a, _mm256_castps256_ps128(sx)), _mm256_extractf128_ps(sx, 1));
        d = _mm_add_ps(_mm_add_ps(d, _mm256_castps256_ps128(cx)), _mm256_extractf128_ps(cx, 1));
    }
    for (unsigned j = k; j < n; ++j) {
        const float t = static_cast<float>(j) * step;
        x[j] += s[j] * (a0 + (a1 - a0) * t) + c[j] * (b0 + (b1 - b0) * t);
    }
    for (; k + 4 <= n; k += 4) {
        const __m128 xv = _mm_loadu_ps(x + k);
        a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(sn + k), xv));
        d = _mm_add_ps(d, _mm_mul_ps(_mm_loadu_ps(cn + k), xv));
    }
    float tail[2];
    CorrelationSumsPlain(sn + k, cn + k, x + k, n - k, tail);
    sums[0] = Total(a) + tail[0];
    sums[1] = Total(d) + tail[1];
}

} // namespace osmy::humkernels
