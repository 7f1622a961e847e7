// The hum bay's table sine eight samples at a time (AVX2, by function attribute
// only; called only when the CPU reports AVX2). No fused multiply-adds: the
// samples are those of the plain form.

#include "ZHumKernels.h"

#include <immintrin.h>

namespace osmy::humkernels {

// Each lane repeats TableSinePlain's arithmetic for one sample. Sample k reads at count k + 1, and
// the phase start + count·step is divided by twoPi into turns. Truncation drops the whole turns,
// and size times the fraction, truncated, is the index. For example, with size 8 and a step of
// twoPi/8 from phase 0, sample 0 lies at exactly 0.125 turns and reads entry 1.
__attribute__((target("avx2"))) void TableSineAvx2(const float* table, unsigned size, float startPhase, float step,
                                                   float twoPi, unsigned n, float* out)
{
    const __m256 start = _mm256_set1_ps(startPhase);
    const __m256 step8 = _mm256_set1_ps(step);
    const __m256 turn = _mm256_set1_ps(twoPi);
    const __m256 sizeF = _mm256_set1_ps(static_cast<float>(size));
    // These are the plain form's clamp bounds. A negative phase gives a negative fraction and
    // index, which clamp to 0. The upper bound holds the index inside the table should size·f
    // round up to size.
    const __m256i last = _mm256_set1_epi32(static_cast<int>(size) - 1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lanes = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
    unsigned k = 0;
    for (; k + 8 <= n; k += 8) {
        // The count is formed in integers and converted once, as the plain form converts from + k
        // + 1, so each lane gets the same float count.
        const __m256 count = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(k)), lanes));
        // Multiply, add and divide are rounded separately and in the plain form's order; a fused
        // multiply-add could move a sample to a neighbouring entry.
        const __m256 x = _mm256_div_ps(_mm256_add_ps(start, _mm256_mul_ps(count, step8)), turn);
        const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(_mm256_cvttps_epi32(x)));
        __m256i index = _mm256_cvttps_epi32(_mm256_mul_ps(sizeF, f));
        index = _mm256_min_epi32(_mm256_max_epi32(index, zero), last);
        // The gather's scale of 4 bytes makes each index count floats.
        _mm256_storeu_ps(out + k, _mm256_i32gather_ps(table, index, 4));
    }
    for (; k < n; ++k) {
        const float x = (startPhase + static_cast<float>(k + 1) * step) / twoPi;
        const float f = x - static_cast<float>(static_cast<int>(x));
        const int index = static_cast<int>(static_cast<float>(size) * f);
        out[k] = table[index < 0 ? 0 : (index > static_cast<int>(size) - 1 ? static_cast<int>(size) - 1 : index)];
    }
}

namespace {

// RotatedReferencesPlain's correction for eight counts.
__attribute__((target("avx2"), always_inline)) inline __m256 WideCorrection(__m256 start, __m256 step, __m256 twoPi,
                                                                           __m256 count, __m256 sizeF,
                                                                           __m256 radians, __m256 offset)
{
    // Per lane, this is ReferenceRotor::Correction. p is the phase, x its turns, f their fraction,
    // u the position in table steps and d the part of a step that the index truncates. The result
    // is offset minus d table steps in radians: u = 1234.75 gives d = 0.75 and offset −
    // 0.75·mRadians.
    const __m256 p = _mm256_add_ps(start, _mm256_mul_ps(count, step));
    const __m256 x = _mm256_div_ps(p, twoPi);
    const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(_mm256_cvttps_epi32(x)));
    const __m256 u = _mm256_mul_ps(sizeF, f);
    const __m256 d = _mm256_sub_ps(u, _mm256_cvtepi32_ps(_mm256_cvttps_epi32(u)));
    return _mm256_sub_ps(offset, _mm256_mul_ps(radians, d));
}

} // namespace

// Fills both references in groups of 64 samples. NextGroup gives eight phasors from the rotor's
// double-precision base, and these turn by eight steps in float after each run of eight. Float
// rounding therefore builds up over at most eight turns before the next group starts afresh. When
// energies are asked for, each whole run of eight is summed as it is stored.
__attribute__((target("avx2"))) void RotatedReferencesAvx2(unsigned size, float startPhase, float cosineStart,
                                                           float step, float twoPi, unsigned n, float* sine,
                                                           float* cosine, float energies[2])
{
    // The energies in EnergySumsPacked's four lanes and order: samples k..k+3,
    // then k+4..k+7, into the same lanes; the rest after the loop.
    __m128 b = _mm_setzero_ps(), e = _mm_setzero_ps();
    // Index of the first sample not yet in b and e. Runs start at group + 8·i, so only the run
    // that reaches n can be short and left out of the loop's sums.
    unsigned summed = 0;
    ReferenceRotor rotor(size, startPhase, cosineStart, step, twoPi);
    constexpr unsigned kLanes = ReferenceRotor::kLanes;
    const __m256 start = _mm256_set1_ps(startPhase), cosStart = _mm256_set1_ps(cosineStart);
    const __m256 stepV = _mm256_set1_ps(step), turn = _mm256_set1_ps(twoPi);
    const __m256 sizeF = _mm256_set1_ps(rotor.mSizeF), radians = _mm256_set1_ps(rotor.mRadians);
    const __m256 zero = _mm256_setzero_ps(), cosOffset = _mm256_set1_ps(rotor.mCosineOffset);
    const __m256 turnRe = _mm256_set1_ps(rotor.mTurnRe), turnIm = _mm256_set1_ps(rotor.mTurnIm);
    // Counts stay exact in float (far below 2^24).
    const __m256 eight = _mm256_set1_ps(static_cast<float>(kLanes));
    // Counts are the call's 1-based sample numbers, not the group's, so they carry on across
    // groups and match the packed form's from + j + 1.
    __m256 count = _mm256_setr_ps(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
    for (unsigned group = 0; group < n; group += ReferenceRotor::kGroup) {
        alignas(32) float re0[kLanes], im0[kLanes];
        rotor.NextGroup(re0, im0);
        __m256 re = _mm256_load_ps(re0), im = _mm256_load_ps(im0);
        // end is min(n, group + 64): with n = 100 the groups end at 64 and 100.
        const unsigned end = n - group < ReferenceRotor::kGroup ? n : group + ReferenceRotor::kGroup;
        for (unsigned from = group; from < end; from += kLanes) {
            // The sine's correction starts from offset 0. The cosine's starts from mCosineOffset,
            // the rounding between the caller's cosine start and the sine phase plus a quarter
            // turn.
            const __m256 ts = WideCorrection(start, stepV, turn, count, sizeF, radians, zero);
            const __m256 tc = WideCorrection(cosStart, stepV, turn, count, sizeF, radians, cosOffset);
            // Each phasor turns to first order by its small angle t: sin(φ + t) ≈ sin φ + t·cos φ
            // and cos(φ + t) ≈ cos φ − t·sin φ, as a separate multiply and add.
            const __m256 sv = _mm256_add_ps(im, _mm256_mul_ps(ts, re));
            const __m256 cv = _mm256_sub_ps(re, _mm256_mul_ps(tc, im));
            if (from + kLanes <= end) {
                _mm256_storeu_ps(sine + from, sv);
                _mm256_storeu_ps(cosine + from, cv);
                const __m256 ss = _mm256_mul_ps(sv, sv), cc = _mm256_mul_ps(cv, cv);
                // The low half goes in first, then the high half, into the same four lanes, as
                // EnergySumsPacked adds samples k..k+3 and then k+4..k+7.
                b = _mm_add_ps(_mm_add_ps(b, _mm256_castps256_ps128(ss)), _mm256_extractf128_ps(ss, 1));
                e = _mm_add_ps(_mm_add_ps(e, _mm256_castps256_ps128(cc)), _mm256_extractf128_ps(cc, 1));
                summed = from + kLanes;
            } else {
                // A short run goes through an aligned scratch copy so that no sample past n is
                // stored. Its samples are summed after the loop.
                alignas(32) float s[kLanes], c[kLanes];
                _mm256_store_ps(s, sv);
                _mm256_store_ps(c, cv);
                for (unsigned j = 0; from + j < end; ++j) {
                    sine[from + j] = s[j];
                    cosine[from + j] = c[j];
                }
            }
            // The phasors move on by eight steps after every run, a short one too, with the plain
            // form's multiply-then-subtract order.
            const __m256 nextRe = _mm256_sub_ps(_mm256_mul_ps(re, turnRe), _mm256_mul_ps(im, turnIm));
            im = _mm256_add_ps(_mm256_mul_ps(re, turnIm), _mm256_mul_ps(im, turnRe));
            re = nextRe;
            count = _mm256_add_ps(count, eight);
        }
    }
    if (!energies)
        return;
    // Sums what the loop left out, in EnergySumsPacked's order: whole fours into the lanes, then
    // the rest sample by sample. A short run of six puts four into the lanes and two into the
    // plain tail.
    unsigned k = summed;
    for (; k + 4 <= n; k += 4) {
        const __m128 sv = _mm_loadu_ps(sine + k);
        const __m128 cv = _mm_loadu_ps(cosine + k);
        b = _mm_add_ps(b, _mm_mul_ps(sv, sv));
        e = _mm_add_ps(e, _mm_mul_ps(cv, cv));
    }
    float tail[2];
    EnergySumsPlain(sine + k, cosine + k, n - k, tail);
    energies[0] = Total(b) + tail[0];
    energies[1] = Total(e) + tail[1];
}

// Sample k gets t = k·step, so the lanes count from 0, not from 1 as in the sine. a1 − a0 and b1 −
// b0 are taken once, the same values the plain form computes per sample. Every product and sum is
// rounded separately, in the plain order.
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

namespace {

// The wide sums' last steps in CorrelationSumsPacked's order: accumulator 0
// holds its partial sums 0 and 1, accumulator 1 sums 2 and 3; (0 + 2) + (1 + 3)
// into four lanes, Total, then the plain sum of the tail from k.
__attribute__((target("avx2"))) void FinishWideSums(__m256 a0, __m256 a1, __m256 d0, __m256 d1, const float* s,
                                                    const float* c, const float* x, unsigned k, unsigned n,
                                                    float sums[2])
{
    const __m256 a = _mm256_add_ps(a0, a1), d = _mm256_add_ps(d0, d1);
    float tail[2];
    // Both callers leave fewer than eight samples for this plain tail.
    CorrelationSumsPlain(s + k, c + k, x + k, n - k, tail);
    sums[0] = Total(_mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1))) + tail[0];
    sums[1] = Total(_mm_add_ps(_mm256_castps256_ps128(d), _mm256_extractf128_ps(d, 1))) + tail[1];

}

} // namespace

// a0 holds CorrelationSumsPacked's partial sums 0 and 1 (samples k..k+7), and a1 holds sums 2 and
// 3 (k+8..k+15). Each lane receives the same products in the same order as its packed lane.
__attribute__((target("avx2"))) void CorrelationSumsAvx2(const float* s, const float* c, const float* x, unsigned n,
                                                         float sums[2])
{
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, d0 = a0, d1 = a0;
    unsigned k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m256 x0 = _mm256_loadu_ps(x + k), x1 = _mm256_loadu_ps(x + k + 8);
        a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(s + k), x0));
        d0 = _mm256_add_ps(d0, _mm256_mul_ps(_mm256_loadu_ps(c + k), x0));
        a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(s + k + 8), x1));
        d1 = _mm256_add_ps(d1, _mm256_mul_ps(_mm256_loadu_ps(c + k + 8), x1));
    }
    // A leftover group of eight goes into a0, the packed form's first eight sums.
    if (k + 8 <= n) {
        const __m256 x0 = _mm256_loadu_ps(x + k);
        a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(s + k), x0));
        d0 = _mm256_add_ps(d0, _mm256_mul_ps(_mm256_loadu_ps(c + k), x0));
        k += 8;
    }
    FinishWideSums(a0, a1, d0, d1, s, c, x, k, n, sums);
}

namespace {

// RampSubtractAvx2's eight samples from k.
__attribute__((target("avx2"), always_inline)) inline __m256 RampEight(float* x, const float* s, const float* c,
                                                                       unsigned k, __m256 step8, __m256 a0v,
                                                                       __m256 da, __m256 b0v, __m256 db)
{
    // The arithmetic of RampSubtractAvx2's loop. It returns the stored samples so the caller can
    // correlate them without reading x again.
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 index = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(k)), lanes));
    const __m256 t = _mm256_mul_ps(index, step8);
    const __m256 ramp = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(s + k), _mm256_add_ps(a0v, _mm256_mul_ps(da, t))),
                                      _mm256_mul_ps(_mm256_loadu_ps(c + k), _mm256_add_ps(b0v, _mm256_mul_ps(db, t))));
    const __m256 xv = _mm256_add_ps(_mm256_loadu_ps(x + k), ramp);
    _mm256_storeu_ps(x + k, xv);
    return xv;
}

} // namespace

// Each run is written by RampEight first, and the returned registers are then multiplied into the
// next harmonic's accumulators. The correlations are therefore those of the finished x.
__attribute__((target("avx2"))) void RampSubtractCorrelateAvx2(float* x, const float* s, const float* c, unsigned n,
                                                               float a0, float a1, float b0, float b1, float step,
                                                               const float* sn, const float* cn, float sums[2])
{
    const __m256 step8 = _mm256_set1_ps(step);
    const __m256 a0v = _mm256_set1_ps(a0), da = _mm256_set1_ps(a1 - a0);
    const __m256 b0v = _mm256_set1_ps(b0), db = _mm256_set1_ps(b1 - b0);
    // CorrelationSumsAvx2's accumulators and order over the samples just written.
    __m256 sa0 = _mm256_setzero_ps(), sa1 = sa0, sd0 = sa0, sd1 = sa0;
    unsigned k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m256 x0 = RampEight(x, s, c, k, step8, a0v, da, b0v, db);
        const __m256 x1 = RampEight(x, s, c, k + 8, step8, a0v, da, b0v, db);
        sa0 = _mm256_add_ps(sa0, _mm256_mul_ps(_mm256_loadu_ps(sn + k), x0));
        sd0 = _mm256_add_ps(sd0, _mm256_mul_ps(_mm256_loadu_ps(cn + k), x0));
        sa1 = _mm256_add_ps(sa1, _mm256_mul_ps(_mm256_loadu_ps(sn + k + 8), x1));
        sd1 = _mm256_add_ps(sd1, _mm256_mul_ps(_mm256_loadu_ps(cn + k + 8), x1));
    }
    if (k + 8 <= n) {
        const __m256 x0 = RampEight(x, s, c, k, step8, a0v, da, b0v, db);
        sa0 = _mm256_add_ps(sa0, _mm256_mul_ps(_mm256_loadu_ps(sn + k), x0));
        sd0 = _mm256_add_ps(sd0, _mm256_mul_ps(_mm256_loadu_ps(cn + k), x0));
        k += 8;
    }
    // The subtraction's tail has to be written before FinishWideSums, whose plain correlation tail
    // reads x from k onward.
    for (unsigned j = k; j < n; ++j) {
        const float t = static_cast<float>(j) * step;
        x[j] += s[j] * (a0 + (a1 - a0) * t) + c[j] * (b0 + (b1 - b0) * t);
    }
    FinishWideSums(sa0, sa1, sd0, sd1, sn, cn, x, k, n, sums);
}

} // namespace osmy::humkernels
