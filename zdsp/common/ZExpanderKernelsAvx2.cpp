// The expander's per-bin step eight bins at a time (AVX2). Built for AVX2 by
// function attribute only, so the rest of the module keeps the x86-64 baseline;
// called only when the CPU reports AVX2. The operations and their order are the
// packed form's, without fused multiply-adds, so results are bit-identical.

#include "ZExpanderKernels.h"

#include "ZCpuFeatures.h"

#include <immintrin.h>

namespace osmy::expanderkernels {

// Chooses the form on each call: the plain loop for processor class 1, otherwise AVX2 when UseAvx2
// reports it, else the SSE2 form. Each form covers bins 0 to b.count, and since all three give the
// same bits, the choice changes only speed.
void Step(const Constants& c, const Bins& b, int processorClass)
{
    if (processorClass == 1)
        BinsPlain(c, b, 0, b.count);
    else if (UseAvx2())
        BinsAvx2(c, b, 0, b.count);
    else
        BinsPacked(c, b, 0, b.count);
}

namespace {

// Compiles the marked functions for AVX2 alone. It is undefined at the end of the file, so no
// other code picks it up.
#define PURLANE_AVX2 __attribute__((target("avx2")))

// blendv takes the yes lane wherever the mask lane's sign bit is set. The masks here all come from
// compares, which are all ones or all zeros, so this matches the SSE2 and/or select.
PURLANE_AVX2 inline __m256 Select8(__m256 mask, __m256 yes, __m256 no)
{
    return _mm256_blendv_ps(no, yes, mask);
}

PURLANE_AVX2 inline __m256 FlushTiny8(__m256 x)
{
    const __m256 magnitude = _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
    // A lane whose magnitude is below FLT_MIN (zero or subnormal) becomes +0. The compare is
    // ordered, so NaN lanes are kept, as the plain form's fabs test keeps them.
    return _mm256_andnot_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(FLT_MIN), _CMP_LT_OQ), x);
}

// NaN fails both ordered compares and passes through unchanged, as it does in the plain Clamp01.
PURLANE_AVX2 inline __m256 Clamp018(__m256 x)
{
    x = Select8(_mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OQ), _mm256_setzero_ps(), x);
    return Select8(_mm256_cmp_ps(x, _mm256_set1_ps(1.0f), _CMP_GT_OQ), _mm256_set1_ps(1.0f), x);
}

// Picks the index as TableGain does. With a table of 10 entries, 3.7 gives 3 and 12 gives 9. Both
// -2 and NaN give 0 because their positive mask is clear. For huge values, the out-of-range
// integer that truncation makes is replaced through the high mask.
PURLANE_AVX2 inline __m256 TableGain8(const Constants& c, __m256 reduction)
{
    const __m256 top = _mm256_set1_ps(static_cast<float>(c.gainTableSize - 1));
    const __m256i truncated = _mm256_cvttps_epi32(reduction);
    const __m256i positive =
        _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(reduction, _mm256_setzero_ps(), _CMP_GT_OQ)), truncated);
    const __m256i high = _mm256_castps_si256(_mm256_cmp_ps(reduction, top, _CMP_GE_OQ));
    const __m256i index =
        _mm256_or_si256(_mm256_and_si256(high, _mm256_set1_epi32(static_cast<int>(c.gainTableSize - 1))),
                        _mm256_andnot_si256(high, positive));
    // Scalar reads, not a gather: gathers are microcoded (and much slower) on
    // CPUs patched against gather data sampling.
    alignas(32) int i[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(i), index);
    const float* g = c.gainTable;
    return _mm256_setr_ps(g[i[0]], g[i[1]], g[i[2]], g[i[3]], g[i[4]], g[i[5]], g[i[6]], g[i[7]]);
}

} // namespace

// Splits the range by width. From 0 to 21, bins 0 to 15 go through this loop, 16 to 19 through the
// packed loop and 20 through the plain step.
PURLANE_AVX2 void BinsAvx2(const Constants& c, const Bins& b, unsigned from, unsigned to)
{
    const unsigned B = b.count;
    const __m256 slow = _mm256_set1_ps(c.slowFactor);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 hysteresisOn = _mm256_set1_ps(1.5f);
    const __m256 allSet = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    unsigned k = from;
    for (; k + 8 <= to; k += 8) {
        // The flushed power is written back and is also used below in the attack test, matching
        // the plain form, which reads b.power after flushing it.
        const __m256 P = FlushTiny8(_mm256_loadu_ps(b.power + k));
        _mm256_storeu_ps(b.power + k, P);
        const __m256 smooth = _mm256_loadu_ps(b.smooth + k);
        __m256 level = _mm256_loadu_ps(b.level + k);
        const __m256 T = _mm256_loadu_ps(b.thresholds + k);
        // Uses the attack factor while the level is below the smoothed power (rising), and the
        // release factor otherwise.
        const __m256 ct = Select8(_mm256_cmp_ps(level, smooth, _CMP_LT_OQ), _mm256_loadu_ps(b.attack + k),
                                  _mm256_loadu_ps(b.release + k));
        // x rises from 0 at threshold + 3 dB to 1 at threshold + 12 dB. For example, threshold -60
        // and smooth -52.5 give 4.5 / 9 = 0.5, so the factor lies halfway between ct and the slow
        // factor.
        const __m256 x = Clamp018(
            _mm256_div_ps(_mm256_sub_ps(smooth, _mm256_add_ps(T, _mm256_set1_ps(3.0f))), _mm256_set1_ps(9.0f)));
        __m256 coeff = _mm256_add_ps(_mm256_mul_ps(x, ct), _mm256_mul_ps(_mm256_sub_ps(one, x), slow));

        if (c.preserveAttacks) {
            // Lane i holds bin k + i as a float, which is exact while bins stay below 2^24.
            const __m256 kf = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(k)),
                                                                  _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
            // Bin B - 1 maps to half the sample rate. For example, rate 48000, B 513 and bin 4
            // give 48000 * 4 * 0.5 / 512 = 187.5 Hz.
            const __m256 f =
                _mm256_div_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(c.sampleRate), kf), _mm256_set1_ps(0.5f)),
                              _mm256_set1_ps(static_cast<float>(B - 1)));
            const __m256 three = _mm256_set1_ps(300.0f);
            const __m256 ramp =
                _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(20.0f), _mm256_sub_ps(one, _mm256_div_ps(f, three))),
                              _mm256_div_ps(_mm256_mul_ps(_mm256_set1_ps(5.0f), f), three));
            // V falls linearly from 20 at 0 Hz to 5 at 300 Hz and stays at 5 above that. At 187.5
            // Hz it is 20 * 0.375 + 5 * 0.625 = 10.625.
            const __m256 V = Select8(_mm256_cmp_ps(f, three, _CMP_LT_OQ), ramp, _mm256_set1_ps(5.0f));
            const __m256 X = _mm256_loadu_ps(b.transient + k);
            const __m256 five = _mm256_set1_ps(5.0f);
            const __m256 lnAttack = _mm256_set1_ps(c.lnAttack);
            const __m256 lnNoAttack = _mm256_set1_ps(c.lnNoAttack);
            const __m256 z = _mm256_div_ps(_mm256_sub_ps(X, _mm256_sub_ps(V, five)), five);
            const __m256 blend =
                _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, z), lnNoAttack), _mm256_mul_ps(z, lnAttack));
            // Gives lnAttack at or above V, lnNoAttack more than 5 below V, and a linear blend in
            // the 5-wide band between. Both branches are computed, and the compares pick one per
            // lane.
            const __m256 a =
                Select8(_mm256_cmp_ps(X, V, _CMP_GE_OQ), lnAttack,
                        Select8(_mm256_cmp_ps(X, _mm256_sub_ps(V, five), _CMP_GE_OQ), blend, lnNoAttack));
            const __m256 peak = _mm256_set1_ps(c.lnNoisePeak);
            // For non-negative X the noise term falls by X squared over twice the variance.
            // Negative X keeps the peak value.
            const __m256 n = Select8(
                _mm256_cmp_ps(X, zero, _CMP_GE_OQ),
                _mm256_sub_ps(peak, _mm256_div_ps(_mm256_mul_ps(X, X), _mm256_set1_ps(c.noiseVarianceTwice))), peak);
            // Where the level is below the flushed power and the attack term plus its prior
            // exceeds the noise term plus its prior, the factor becomes 1. The level then jumps to
            // smooth in this step.
            const __m256 attackWins =
                _mm256_and_ps(_mm256_cmp_ps(level, P, _CMP_LT_OQ),
                              _mm256_cmp_ps(_mm256_add_ps(n, _mm256_set1_ps(c.lnNoisePrior)),
                                            _mm256_add_ps(a, _mm256_set1_ps(c.lnAttackPrior)), _CMP_LT_OQ));
            coeff = Select8(attackWins, one, coeff);
        }
        _mm256_storeu_ps(b.coeff + k, coeff);

        // The step is flushed before it is added, so tiny steps do not leave subnormal values in
        // the level.
        level = _mm256_add_ps(level, FlushTiny8(_mm256_mul_ps(coeff, _mm256_sub_ps(smooth, level))));
        _mm256_storeu_ps(b.level + k, level);

        __m256 hysteresis = _mm256_loadu_ps(b.hysteresis + k);
        const __m256 t = _mm256_add_ps(T, hysteresis);
        const __m256 r = _mm256_loadu_ps(b.reductions + k);
        // Open lanes get gain 1: either the level is at least 4 above threshold plus hysteresis,
        // or there is no reduction. Knee lanes lie between t and t + 4, and all remaining lanes
        // count as below.
        const __m256 open = _mm256_or_ps(_mm256_cmp_ps(level, _mm256_add_ps(t, _mm256_set1_ps(4.0f)), _CMP_GE_OQ),
                                         _mm256_cmp_ps(r, zero, _CMP_LE_OQ));
        // Knee example: r 10 and level t + 1 give 10 * (1 - 0.25) = 7.5, which reads table entry 7
        // when the table has more than 8 entries.
        const __m256 knee = _mm256_andnot_ps(open, _mm256_cmp_ps(level, t, _CMP_GT_OQ));
        const __m256 below = _mm256_andnot_ps(_mm256_or_ps(open, knee), allSet);
        // A quarter is exact: the product gives the quotient's bits.
        const __m256 kneeReduction =
            _mm256_mul_ps(r, _mm256_sub_ps(one, _mm256_mul_ps(_mm256_sub_ps(level, t), _mm256_set1_ps(0.25f))));
        // Where every bin is open no table entry is read.
        const __m256 gain = _mm256_movemask_ps(open) == 0xff
                                ? one
                                : Select8(open, one, TableGain8(c, Select8(knee, kneeReduction, r)));
        _mm256_storeu_ps(b.gain + k, gain);
        // Once a lane falls below t, its threshold is raised by 1.5 until it opens again, when the
        // hysteresis drops back to 0. Open and below never overlap, so the two selects touch
        // different lanes and their order does not matter.
        hysteresis =
            Select8(_mm256_and_ps(open, _mm256_cmp_ps(hysteresis, hysteresisOn, _CMP_EQ_OQ)), zero, hysteresis);
        hysteresis =
            Select8(_mm256_and_ps(below, _mm256_cmp_ps(hysteresis, zero, _CMP_EQ_OQ)), hysteresisOn, hysteresis);
        _mm256_storeu_ps(b.hysteresis + k, hysteresis);
    }
    // The rest four at a time, then one by one, as the packed form does.
    BinsPacked(c, b, k, to);
}

#undef PURLANE_AVX2

} // namespace osmy::expanderkernels
