// Power to dB eight values at a time (AVX2, by function attribute only; called
// only when the CPU reports AVX2). The logarithm is the packed one of
// ZPackedMath.h operation for operation, without fused multiply-adds, so the
// values are those of the SSE2 form.

#include <immintrin.h>

#include <cmath>
#include <initializer_list>

namespace osmy::gainavx2 {

namespace {

__attribute__((target("avx2"))) inline __m256 Log8(__m256 x)
{
    const __m256i bits = _mm256_castps_si256(x);
    __m256 e = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(126)));
    __m256 m = _mm256_or_ps(_mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x007fffff))),
                            _mm256_set1_ps(0.5f));
    const __m256 low = _mm256_cmp_ps(m, _mm256_set1_ps(0.707106781186547524f), _CMP_LT_OQ);
    const __m256 tmp = _mm256_and_ps(m, low);
    m = _mm256_sub_ps(m, _mm256_set1_ps(1.0f));
    e = _mm256_sub_ps(e, _mm256_and_ps(_mm256_set1_ps(1.0f), low));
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

} // namespace

// The first (n / 8) * 8 values of p; returns how many were done.
__attribute__((target("avx2"))) int PowerToDb(float* p, int n, float threshold, float floorDb)
{
    const __m256 t = _mm256_set1_ps(threshold);
    const __m256 floor = _mm256_set1_ps(floorDb);
    const __m256 inf = _mm256_set1_ps(HUGE_VALF);
    const __m256 scale = _mm256_set1_ps(4.34294481903251828f); // 10 / ln 10
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_loadu_ps(p + i);
        const __m256 above = _mm256_cmp_ps(x, t, _CMP_GT_OQ);
        const __m256 isInf = _mm256_cmp_ps(x, inf, _CMP_EQ_OQ);
        __m256 db = _mm256_mul_ps(Log8(_mm256_and_ps(x, above)), scale);
        db = _mm256_or_ps(_mm256_and_ps(isInf, inf), _mm256_andnot_ps(isInf, db));
        _mm256_storeu_ps(p + i, _mm256_or_ps(_mm256_and_ps(above, db), _mm256_andnot_ps(above, floor)));
    }
    return i;
}

} // namespace osmy::gainavx2
