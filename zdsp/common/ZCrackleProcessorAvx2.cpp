// The crackle detector with all five taps in one register (AVX2, by function
// attribute only; called only when the CPU reports AVX2). The products are
// guarded as in Detect and summed in Detect's order, without fused
// multiply-adds: Detect's results to the bit.

#include "ZCrackleProcessor.h"

#include "ZBuffer.h"
#include "ZCrackleGuards.h"

#include <immintrin.h>

#include <cmath>

namespace osmy {

using namespace crackle;

namespace {

// Product4 on eight lanes.
__attribute__((target("avx2"))) inline __m256 Product8(__m256 a, __m256 b)
{
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256i ea = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(a), 23), byte);
    const __m256i eb = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(b), 23), byte);
    const __m256i normal = _mm256_cmpgt_epi32(_mm256_add_epi32(ea, eb), _mm256_set1_epi32(127));
    return _mm256_and_ps(_mm256_mul_ps(a, b), _mm256_castsi256_ps(normal));
}

} // namespace

__attribute__((target("avx2"))) void ZCrackleProcessor::DetectAvx2(float mu)
{
    static_assert(kOrder == 5 && kDelay >= 5, "five taps in eight lanes");
    const float* x = mHistory->GetData();
    float* s = mScore->GetData();
    float* w = mCoefficients->GetData();
    const unsigned end = kDelay + mBlockLength;
    float* steps = mStep->GetData();

    // ComputeSteps eight samples at a time: lane i is sample p + i, its energy
    // summed from x[p + i - 1] back to x[p + i - 5].
    const unsigned groups = mBlockLength & ~7u;
    for (unsigned i = 0; i < groups; i += 8) {
        const unsigned p = kDelay + i;
        __m256 energy = _mm256_setzero_ps();
        for (unsigned k = 0; k < kOrder; ++k) {
            const __m256 past = _mm256_loadu_ps(x + p - 1 - k);
            energy = _mm256_add_ps(energy, Product8(past, past));
        }
        _mm256_storeu_ps(steps + i,
                         _mm256_div_ps(_mm256_set1_ps(mu), _mm256_add_ps(energy, _mm256_set1_ps(kEnergyFloor))));
    }
    for (unsigned i = groups; i < mBlockLength; ++i) {
        const unsigned p = kDelay + i;
        float energy = 0.0f;
        for (unsigned k = 0; k < kOrder; ++k)
            energy += Product(x[p - 1 - k], x[p - 1 - k]);
        steps[i] = mu / (energy + kEnergyFloor);
    }

    // Lane i (0..4) holds tap 4 - i, beside x[p - 5 + i]; lanes 5..7 stay 0
    // (the loaded x[p..p+2] there are masked off).
    const __m256 used = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, -1, -1, 0, 0, 0));
    __m256 taps = _mm256_setr_ps(w[4], w[3], w[2], w[1], w[0], 0.0f, 0.0f, 0.0f);
    alignas(32) float products[8];
    for (unsigned p = kDelay; p < end; ++p) {
        const __m256 past = _mm256_and_ps(_mm256_loadu_ps(x + p - 5), used);
        _mm256_store_ps(products, Product8(taps, past));
        float prediction = 0.0f;
        for (int lane = 4; lane >= 0; --lane)
            prediction += products[lane];
        const float error = x[p] - prediction;
        const float magnitude = std::fabs(error);
        if (std::isfinite(error)) {
            const float step = steps[p - kDelay];
            taps = _mm256_add_ps(taps, Product8(Product8(past, _mm256_set1_ps(error)), _mm256_set1_ps(step)));
            const __m256 same = _mm256_cmp_ps(_mm256_sub_ps(taps, taps), _mm256_setzero_ps(), _CMP_EQ_OQ);
            if (_mm256_movemask_ps(same) != 0xff)
                taps = _mm256_setzero_ps();
            const float average = Product(kErrorKeep, mErrorAverage) + Product(kErrorTake, magnitude);
            if (std::isfinite(average))
                mErrorAverage = average;
        }
        const float level = mThreshold * mErrorAverage;
        const float score = (magnitude - level) / (level + kScoreFloor);
        s[p] = score > 0.0f ? (score < 1.0f ? score : 1.0f) : 0.0f;
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, taps);
    for (unsigned k = 0; k < kOrder; ++k)
        w[k] = lanes[4 - k];
}

} // namespace osmy
