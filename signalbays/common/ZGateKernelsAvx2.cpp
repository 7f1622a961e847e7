// The noise gate's packed gains eight samples at a time (AVX2, by function
// attribute only; called only when the CPU reports AVX2). The logarithm and
// exponential are ZPackedMath's operation for operation, without fused
// multiply-adds: every gain is the SSE2 form's to the bit.

#include "ZGateKernels.h"
#include "ZPackedMathAvx2.h"

#include <immintrin.h>

#include <cfloat>
#include <initializer_list>

namespace osmy::gatekernels {

using packedmath::Exp8;
using packedmath::Log8;

__attribute__((target("avx2"))) void GateGainsAvx2(const float* envelope, float* gain, unsigned n,
                                                   float thresholdPower, float ratio)
{
    if (!PackedFormApplies(thresholdPower, ratio)) {
        GateGainsPlain(envelope, gain, n, thresholdPower, ratio);
        return;
    }
    const __m256 t = _mm256_set1_ps(thresholdPower);
    const __m256 exponent = _mm256_set1_ps(ratio - 1.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 empty = _mm256_set1_ps(ratio == 1.0f ? 1.0f : 0.0f);
    const __m256 smallest = _mm256_set1_ps(FLT_MIN);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    unsigned k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 e = _mm256_loadu_ps(envelope + k);
        const __m256 tiny = _mm256_cmp_ps(_mm256_and_ps(e, magnitude), smallest, _CMP_NGE_US);
        const __m256 env = _mm256_andnot_ps(tiny, e);
        const __m256 open = _mm256_cmp_ps(env, t, _CMP_GE_OS);
        if (_mm256_movemask_ps(open) == 0xff) { // all at or above the threshold: no power to take
            _mm256_storeu_ps(gain + k, one);
            continue;
        }
        const __m256 closed = _mm256_cmp_ps(env, _mm256_setzero_ps(), _CMP_LE_OS);
        const __m256 q = _mm256_max_ps(_mm256_div_ps(env, t), smallest);
        const __m256 p = Exp8(_mm256_mul_ps(exponent, Log8(q)));
        __m256 g = _mm256_or_ps(_mm256_and_ps(closed, empty), _mm256_andnot_ps(closed, p));
        g = _mm256_or_ps(_mm256_and_ps(open, one), _mm256_andnot_ps(open, g));
        _mm256_storeu_ps(gain + k, g);
    }
    GateGainsPacked(envelope + k, gain + k, n - k, thresholdPower, ratio);
}

} // namespace osmy::gatekernels
