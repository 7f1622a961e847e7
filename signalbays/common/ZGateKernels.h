#pragma once

// The noise gate's gain per sample from its envelope: 1 at or above the
// threshold power, (envelope / threshold)^(ratio - 1) below it, and for an
// envelope of 0 (or subnormal) 0, or 1 when the ratio is 1. The packed form
// (SSE2) takes the power through a polynomial logarithm and exponential.

#include "ZPackedMath.h"

#include <cfloat>
#include <cmath>

namespace osmy::gatekernels {

inline float GateGainPlain(float envelope, float thresholdPower, float ratio)
{
    if (!(std::fabs(envelope) >= FLT_MIN))
        envelope = 0.0f;
    if (envelope >= thresholdPower)
        return 1.0f;
    if (envelope <= 0.0f)
        return ratio == 1.0f ? 1.0f : 0.0f;
    return std::pow(envelope / thresholdPower, ratio - 1.0f);
}

inline void GateGainsPlain(const float* envelope, float* gain, unsigned n, float thresholdPower, float ratio)
{
    for (unsigned k = 0; k < n; ++k)
        gain[k] = GateGainPlain(envelope[k], thresholdPower, ratio);
}

// The packed forms' assumptions: a ratio of at least 1 and a threshold power in
// the normal range up to 1 (where quotients could not be subnormal).
inline bool PackedFormApplies(float thresholdPower, float ratio)
{
    return ratio >= 1.0f && ratio < 1e6f && thresholdPower >= FLT_MIN && thresholdPower <= 1.0f;
}

// Takes the plain form where its assumptions do not hold.
inline void GateGainsPacked(const float* envelope, float* gain, unsigned n, float thresholdPower, float ratio)
{
    if (!PackedFormApplies(thresholdPower, ratio)) {
        GateGainsPlain(envelope, gain, n, thresholdPower, ratio);
        return;
    }
    const __m128 t = _mm_set1_ps(thresholdPower);
    const __m128 exponent = _mm_set1_ps(ratio - 1.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 empty = _mm_set1_ps(ratio == 1.0f ? 1.0f : 0.0f);
    const __m128 smallest = _mm_set1_ps(FLT_MIN);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    unsigned k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 e = _mm_loadu_ps(envelope + k);
        // Below FLT_MIN in magnitude, or NaN, counts as 0 as in the plain form.
        const __m128 tiny = _mm_cmpnge_ps(_mm_and_ps(e, magnitude), smallest);
        const __m128 env = _mm_andnot_ps(tiny, e);
        const __m128 open = _mm_cmpge_ps(env, t);
        if (_mm_movemask_ps(open) == 0xf) { // all at or above the threshold: no power to take
            _mm_storeu_ps(gain + k, one);
            continue;
        }
        const __m128 closed = _mm_cmple_ps(env, _mm_setzero_ps());
        const __m128 q = _mm_max_ps(_mm_div_ps(env, t), smallest);
        const __m128 p = packedmath::Exp4(_mm_mul_ps(exponent, packedmath::Log4(q)));
        __m128 g = _mm_or_ps(_mm_and_ps(closed, empty), _mm_andnot_ps(closed, p));
        g = _mm_or_ps(_mm_and_ps(open, one), _mm_andnot_ps(open, g));
        _mm_storeu_ps(gain + k, g);
    }
    GateGainsPlain(envelope + k, gain + k, n - k, thresholdPower, ratio);
}

// The packed form eight samples at a time (AVX2; ZGateKernelsAvx2.cpp): the same
// operations, so the same gains to the bit. Call it only when CpuHasAvx2().
void GateGainsAvx2(const float* envelope, float* gain, unsigned n, float thresholdPower, float ratio);

} // namespace osmy::gatekernels
