// The crackle detector with all five taps in one register (AVX2, by function
// attribute only; called only when the CPU reports AVX2). The products are
// guarded as in Detect and summed in Detect's order, without fused
// multiply-adds. Only the coefficient recursion runs sample by sample, and its
// latency is what it costs: the step sizes and the samples' exponent limits
// are taken before it, the error average and the scores after it, and two
// channels may run their recursions side by side (DetectAvx2Pair).

#include "ZCrackleProcessor.h"

#include "ZBuffer.h"
#include "ZCrackleGuards.h"

#include <immintrin.h>

#include <climits>
#include <cmath>

namespace osmy {

using namespace crackle;

namespace {

#define PURLANE_CRACKLE_AVX2 __attribute__((target("avx2")))

// Product4 on eight lanes.
PURLANE_CRACKLE_AVX2 inline __m256 Product8(__m256 a, __m256 b)
{
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256i ea = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(a), 23), byte);
    const __m256i eb = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(b), 23), byte);
    const __m256i normal = _mm256_cmpgt_epi32(_mm256_add_epi32(ea, eb), _mm256_set1_epi32(127));
    return _mm256_and_ps(_mm256_mul_ps(a, b), _mm256_castsi256_ps(normal));
}

PURLANE_CRACKLE_AVX2 inline __m256i Exponents8(__m256 a)
{
    return _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(a), 23), _mm256_set1_epi32(0xff));
}

// Taps with a lane that is not finite (exponent 255) start afresh.
PURLANE_CRACKLE_AVX2 inline bool Overflowed(__m256i exponents)
{
    const __m256i top = _mm256_cmpeq_epi32(exponents, _mm256_set1_epi32(0xff));
    return !_mm256_testz_si256(top, top);
}

// What the coefficient recursion of one channel reads and writes.
struct Recursion {
    const float* x;            // the history
    float* magnitudes;         // |error| of each sample of the block
    const float* steps;        // step size of each sample
    const int32_t* stepLimits; // 127 - exponent of each step size
    const int32_t* pastLimits; // 127 - exponent of x[p - 5 + j], j from 0
    float* w;                  // the coefficients, in and out
    float* averages;           // the error average after each sample
    float* average;            // the error average, in and out
};

// The recursions of C channels of n samples, interleaved. Lane i (0..4) holds
// tap 4 - i, beside x[p - 5 + i]; lanes 5..7 stay 0: their error exponent is
// pushed below every limit, so nothing is added there.
template <int C>
PURLANE_CRACKLE_AVX2 inline __attribute__((always_inline)) void RunRecursions(const Recursion* r, unsigned n)
{
    const __m256i unused = _mm256_setr_epi32(0, 0, 0, 0, 0, INT_MIN, INT_MIN, INT_MIN);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    // The error average's products keep their guards as limits on the one
    // varying factor (both factors are at least 0 there).
    const __m128 keepLimit = _mm_set_ss(ProductLimit(kErrorKeep));
    const __m128 takeLimit = _mm_set_ss(ProductLimit(kErrorTake));
    const __m128 keep = _mm_set_ss(kErrorKeep);
    const __m128 take = _mm_set_ss(kErrorTake);
    __m256 taps[C];
    __m128 average[C];
    for (int c = 0; c < C; ++c) {
        average[c] = _mm_set_ss(*r[c].average);
        const float* w = r[c].w;
        taps[c] = _mm256_setr_ps(w[4], w[3], w[2], w[1], w[0], 0.0f, 0.0f, 0.0f);
    }
    for (unsigned i = 0; i < n; ++i) {
        for (int c = 0; c < C; ++c) {
            const float* x = r[c].x + ZCrackleProcessor::kDelay + i;
            __m256i tapExponents = Exponents8(taps[c]);
            if (Overflowed(tapExponents)) {
                taps[c] = _mm256_setzero_ps();
                tapExponents = _mm256_setzero_si256();
            }
            const __m256 past = _mm256_loadu_ps(x - 5);
            const __m256i pastLimit = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[c].pastLimits + i));
            const __m256 products = _mm256_and_ps(_mm256_mul_ps(taps[c], past),
                                                  _mm256_castsi256_ps(_mm256_cmpgt_epi32(tapExponents, pastLimit)));
            // Detect's order, tap 0 (lane 4) first, in every lane. Detect starts
            // the sum from 0, which only turns a -0 first product into +0:
            // nothing reads the sign of a zero prediction.
            const __m128 low = _mm256_castps256_ps128(products);
            __m128 sum = _mm256_extractf128_ps(products, 1);
            sum = _mm_add_ss(sum, _mm_shuffle_ps(low, low, 3));
            sum = _mm_add_ss(sum, _mm_movehl_ps(low, low));
            sum = _mm_add_ss(sum, _mm_movehdup_ps(low));
            sum = _mm_add_ss(sum, low);
            const __m128 difference = _mm_sub_ss(_mm_load_ss(x), sum);
            const __m256 error = _mm256_broadcastss_ps(difference);
            const __m128 magnitude = _mm_and_ps(difference, _mm256_castps256_ps128(absMask));
            _mm_store_ss(r[c].magnitudes + i, magnitude);
            if (_mm_cvtss_f32(magnitude) < INFINITY) { // a finite error teaches
                const __m256i errorExponent = _mm256_or_si256(Exponents8(error), unused);
                const __m256 pastError =
                    _mm256_and_ps(_mm256_mul_ps(past, error),
                                  _mm256_castsi256_ps(_mm256_cmpgt_epi32(errorExponent, pastLimit)));
                const __m256 update = _mm256_and_ps(
                    _mm256_mul_ps(pastError, _mm256_broadcast_ss(r[c].steps + i)),
                    _mm256_castsi256_ps(
                        _mm256_cmpgt_epi32(Exponents8(pastError), _mm256_set1_epi32(r[c].stepLimits[i]))));
                taps[c] = _mm256_add_ps(taps[c], update);
                const __m128 next =
                    _mm_add_ss(_mm_and_ps(_mm_mul_ss(keep, average[c]), _mm_cmp_ss(average[c], keepLimit, _CMP_GE_OQ)),
                               _mm_and_ps(_mm_mul_ss(take, magnitude), _mm_cmp_ss(magnitude, takeLimit, _CMP_GE_OQ)));
                if (_mm_cvtss_f32(next) < INFINITY)
                    average[c] = next;
            }
            _mm_store_ss(r[c].averages + i, average[c]);
        }
    }
    for (int c = 0; c < C; ++c) {
        *r[c].average = _mm_cvtss_f32(average[c]);
        if (Overflowed(Exponents8(taps[c])))
            taps[c] = _mm256_setzero_ps();
        alignas(32) float lanes[8];
        _mm256_store_ps(lanes, taps[c]);
        for (unsigned k = 0; k < ZCrackleProcessor::kOrder; ++k)
            r[c].w[k] = lanes[4 - k];
    }
}

} // namespace

PURLANE_CRACKLE_AVX2 void ZCrackleProcessor::PrepareAvx2(float mu)
{
    static_assert(kOrder == 5 && kDelay >= 5, "five taps in eight lanes");
    const float* x = mHistory->GetData();
    const unsigned n = mBlockLength;
    float* steps = mStep->GetData();
    int32_t* stepLimits = mStepLimit.data();
    int32_t* pastLimits = mPastLimit.data();

    float* squares = mSquare.data();

    // For every sample the taps meet (x[p - 5] .. x[p + 2] for each p; the
    // history reaches past the last group): 127 minus its biased exponent (a
    // product with it is kept when the other factor's exponent stands above
    // that) and its guarded square.
    const __m256i limit127 = _mm256_set1_epi32(127);
    for (unsigned j = 0; j < n + 8; j += 8) {
        const __m256 past = _mm256_loadu_ps(x + kDelay - 5 + j);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pastLimits + j), _mm256_sub_epi32(limit127, Exponents8(past)));
        _mm256_storeu_ps(squares + j, Product8(past, past));
    }
    // Step sizes eight samples at a time: lane i is sample p + i, its energy
    // summed from x[p + i - 1] back to x[p + i - 5] (squares[i + 4] .. squares[i])
    // as Detect sums it (its first addition, to 0, changes nothing: a guarded
    // square is never -0). Beside each, 127 minus its biased exponent.
    const unsigned groups = n & ~7u;
    for (unsigned i = 0; i < groups; i += 8) {
        __m256 energy = _mm256_loadu_ps(squares + i + 4);
        for (unsigned k = 1; k < kOrder; ++k)
            energy = _mm256_add_ps(energy, _mm256_loadu_ps(squares + i + 4 - k));
        const __m256 step =
            _mm256_div_ps(_mm256_set1_ps(mu), _mm256_add_ps(energy, _mm256_set1_ps(kEnergyFloor)));
        _mm256_storeu_ps(steps + i, step);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(stepLimits + i),
                            _mm256_sub_epi32(limit127, Exponents8(step)));
    }
    for (unsigned i = groups; i < n; ++i) {
        float energy = squares[i + 4];
        for (unsigned k = 1; k < kOrder; ++k)
            energy += squares[i + 4 - k];
        steps[i] = mu / (energy + kEnergyFloor);
        stepLimits[i] = 127 - static_cast<int32_t>(BiasedExponent(steps[i]));
    }
}

PURLANE_CRACKLE_AVX2 void ZCrackleProcessor::ScoreAvx2()
{
    // Scores from the magnitudes and the error averages the recursion left.
    const unsigned n = mBlockLength;
    float* s = mScore->GetData() + kDelay; // the magnitudes, then the scores
    const float* averages = mAverage.data();
    // Scores eight at a time, as Detect takes them (maxps gives its second
    // operand for a NaN: NaN scores 0).
    const __m256 threshold = _mm256_set1_ps(mThreshold);
    const __m256 scoreFloor = _mm256_set1_ps(kScoreFloor);
    const unsigned groups = n & ~7u;
    for (unsigned i = 0; i < groups; i += 8) {
        const __m256 level = _mm256_mul_ps(threshold, _mm256_loadu_ps(averages + i));
        const __m256 score =
            _mm256_div_ps(_mm256_sub_ps(_mm256_loadu_ps(s + i), level), _mm256_add_ps(level, scoreFloor));
        _mm256_storeu_ps(s + i, _mm256_min_ps(_mm256_max_ps(score, _mm256_setzero_ps()), _mm256_set1_ps(1.0f)));
    }
    for (unsigned i = groups; i < n; ++i) {
        const float level = mThreshold * averages[i];
        const float score = (s[i] - level) / (level + kScoreFloor);
        s[i] = score > 0.0f ? (score < 1.0f ? score : 1.0f) : 0.0f;
    }
}

PURLANE_CRACKLE_AVX2 void ZCrackleProcessor::DetectAvx2(float mu)
{
    PrepareAvx2(mu);
    const Recursion r{mHistory->GetData(), mScore->GetData() + kDelay, mStep->GetData(),
                      mStepLimit.data(),   mPastLimit.data(),          mCoefficients->GetData(),
                      mAverage.data(),     &mErrorAverage};
    RunRecursions<1>(&r, mBlockLength);
    ScoreAvx2();
}

PURLANE_CRACKLE_AVX2 void ZCrackleProcessor::DetectAvx2Pair(ZCrackleProcessor& a, ZCrackleProcessor& b)
{
    a.PrepareAvx2(a.mStepSize);
    b.PrepareAvx2(b.mStepSize);
    const Recursion r[2] = {
        {a.mHistory->GetData(), a.mScore->GetData() + kDelay, a.mStep->GetData(), a.mStepLimit.data(),
         a.mPastLimit.data(), a.mCoefficients->GetData(), a.mAverage.data(), &a.mErrorAverage},
        {b.mHistory->GetData(), b.mScore->GetData() + kDelay, b.mStep->GetData(), b.mStepLimit.data(),
         b.mPastLimit.data(), b.mCoefficients->GetData(), b.mAverage.data(), &b.mErrorAverage}};
    RunRecursions<2>(r, a.mBlockLength);
    a.ScoreAvx2();
    b.ScoreAvx2();
}

} // namespace osmy
