// Power to dB eight values at a time (AVX2, by function attribute only; called
// only when the CPU reports AVX2). The logarithm is the packed one of
// ZPackedMath.h operation for operation, without fused multiply-adds, so the
// values are those of the SSE2 form.

#include "ZPackedMathAvx2.h"

#include <immintrin.h>

#include <cmath>
#include <initializer_list>

namespace osmy::gainavx2 {

using packedmath::Log8;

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
