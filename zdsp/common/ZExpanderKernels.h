#pragma once

// The spectral expander's per-bin step (in dB): tracking factor, transient
// check, level and gain with hysteresis. The plain form is the reference; the
// packed form (SSE2) does the same IEEE operations in the same order on four
// bins at a time, with selects for the branches and scalar table reads, and the
// AVX2 form on eight, so their results are bit-identical to the plain form's.

#include <cfloat>
#include <cmath>

#include <emmintrin.h>

namespace osmy::expanderkernels {

struct Constants
{
    float slowFactor;
    float sampleRate;
    bool preserveAttacks;
    float lnAttack;
    float lnNoAttack;
    float lnNoisePeak;
    float noiseVarianceTwice;
    float lnNoisePrior;
    float lnAttackPrior;
    const float* gainTable;
    unsigned gainTableSize; // at least 1
};

struct Bins
{
    unsigned count; // B: all the bins of the spectrum (sets the frequency of bin k)
    float* power;   // in dB; flushed in place
    const float* smooth;
    const float* thresholds;
    const float* reductions;
    const float* attack;
    const float* release;
    const float* transient; // the smoothed spectral difference (read when preserving attacks)
    float* level;
    float* coeff;
    float* gain;
    float* hysteresis;
};

inline float Clamp01(float x)
{
    if (x < 0.0f)
        return 0.0f;
    if (x > 1.0f)
        return 1.0f;
    return x;
}

// Zero and subnormal values read as exactly 0.
inline float FlushTiny(float x)
{
    return std::fabs(x) < FLT_MIN ? 0.0f : x;
}

inline float TableGain(const Constants& c, float reduction)
{
    const unsigned size = c.gainTableSize;
    unsigned i = 0;
    if (reduction >= static_cast<float>(size - 1))
        i = size - 1;
    else if (reduction > 0.0f)
        i = static_cast<unsigned>(reduction);
    return c.gainTable[i];
}

inline void BinPlain(const Constants& c, const Bins& b, unsigned k)
{
    const unsigned B = b.count;
    float* P = b.power;
    const float* smooth = b.smooth;
    float* level = b.level;
    b.power[k] = FlushTiny(P[k]);
    const float ct = level[k] < smooth[k] ? b.attack[k] : b.release[k];
    const float x = Clamp01((smooth[k] - (b.thresholds[k] + 3.0f)) / 9.0f);
    b.coeff[k] = x * ct + (1.0f - x) * c.slowFactor;

    if (c.preserveAttacks) {
        const float f = c.sampleRate * static_cast<float>(k) * 0.5f / static_cast<float>(B - 1);
        const float V = f < 300.0f ? 20.0f * (1.0f - f / 300.0f) + 5.0f * f / 300.0f : 5.0f;
        const float X = b.transient[k];
        float a;
        if (X >= V) {
            a = c.lnAttack;
        } else if (X >= V - 5.0f) {
            const float z = (X - (V - 5.0f)) / 5.0f;
            a = (1.0f - z) * c.lnNoAttack + z * c.lnAttack;
        } else {
            a = c.lnNoAttack;
        }
        const float n = X >= 0.0f ? c.lnNoisePeak - X * X / c.noiseVarianceTwice : c.lnNoisePeak;
        if (level[k] < P[k] && n + c.lnNoisePrior < a + c.lnAttackPrior)
            b.coeff[k] = 1.0f;
    }

    level[k] += FlushTiny(b.coeff[k] * (smooth[k] - level[k]));

    const float l = level[k];
    const float t = b.thresholds[k] + b.hysteresis[k];
    const float r = b.reductions[k];
    if (l >= t + 4.0f || r <= 0.0f) {
        b.gain[k] = 1.0f;
        if (b.hysteresis[k] == 1.5f)
            b.hysteresis[k] = 0.0f;
    } else if (l > t) {
        b.gain[k] = TableGain(c, r * (1.0f - (l - t) / 4.0f));
    } else {
        b.gain[k] = TableGain(c, r);
        if (b.hysteresis[k] == 0.0f)
            b.hysteresis[k] = 1.5f;
    }
}

inline void BinsPlain(const Constants& c, const Bins& b, unsigned from, unsigned to)
{
    for (unsigned k = from; k < to; ++k)
        BinPlain(c, b, k);
}

namespace detail {

inline __m128 Select(__m128 mask, __m128 yes, __m128 no)
{
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

inline __m128 FlushTiny4(__m128 x)
{
    const __m128 magnitude = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    return _mm_andnot_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(FLT_MIN)), x);
}

inline __m128 Clamp014(__m128 x)
{
    x = Select(_mm_cmplt_ps(x, _mm_setzero_ps()), _mm_setzero_ps(), x);
    return Select(_mm_cmpgt_ps(x, _mm_set1_ps(1.0f)), _mm_set1_ps(1.0f), x);
}

// TableGain on four reductions: the index as the plain form picks it, then scalar reads.
inline __m128 TableGain4(const Constants& c, __m128 reduction)
{
    const __m128 top = _mm_set1_ps(static_cast<float>(c.gainTableSize - 1));
    const __m128i truncated = _mm_cvttps_epi32(reduction);
    const __m128i positive = _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(reduction, _mm_setzero_ps())), truncated);
    const __m128i high = _mm_castps_si128(_mm_cmpge_ps(reduction, top));
    const __m128i index = _mm_or_si128(_mm_and_si128(high, _mm_set1_epi32(static_cast<int>(c.gainTableSize - 1))),
                                       _mm_andnot_si128(high, positive));
    alignas(16) int i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
    return _mm_setr_ps(c.gainTable[i[0]], c.gainTable[i[1]], c.gainTable[i[2]], c.gainTable[i[3]]);
}

} // namespace detail

inline void BinsPacked(const Constants& c, const Bins& b, unsigned from, unsigned to)
{
    using namespace detail;
    const unsigned B = b.count;
    const __m128 slow = _mm_set1_ps(c.slowFactor);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 hysteresisOn = _mm_set1_ps(1.5f);
    unsigned k = from;
    for (; k + 4 <= to; k += 4) {
        const __m128 P = FlushTiny4(_mm_loadu_ps(b.power + k));
        _mm_storeu_ps(b.power + k, P);
        const __m128 smooth = _mm_loadu_ps(b.smooth + k);
        __m128 level = _mm_loadu_ps(b.level + k);
        const __m128 T = _mm_loadu_ps(b.thresholds + k);
        const __m128 ct = Select(_mm_cmplt_ps(level, smooth), _mm_loadu_ps(b.attack + k), _mm_loadu_ps(b.release + k));
        const __m128 x = Clamp014(_mm_div_ps(_mm_sub_ps(smooth, _mm_add_ps(T, _mm_set1_ps(3.0f))), _mm_set1_ps(9.0f)));
        __m128 coeff = _mm_add_ps(_mm_mul_ps(x, ct), _mm_mul_ps(_mm_sub_ps(one, x), slow));

        if (c.preserveAttacks) {
            const __m128 kf = _mm_cvtepi32_ps(_mm_setr_epi32(static_cast<int>(k), static_cast<int>(k + 1),
                                                             static_cast<int>(k + 2), static_cast<int>(k + 3)));
            const __m128 f = _mm_div_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(c.sampleRate), kf), _mm_set1_ps(0.5f)),
                                        _mm_set1_ps(static_cast<float>(B - 1)));
            const __m128 three = _mm_set1_ps(300.0f);
            const __m128 ramp = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(20.0f), _mm_sub_ps(one, _mm_div_ps(f, three))),
                                           _mm_div_ps(_mm_mul_ps(_mm_set1_ps(5.0f), f), three));
            const __m128 V = Select(_mm_cmplt_ps(f, three), ramp, _mm_set1_ps(5.0f));
            const __m128 X = _mm_loadu_ps(b.transient + k);
            const __m128 five = _mm_set1_ps(5.0f);
            const __m128 lnAttack = _mm_set1_ps(c.lnAttack);
            const __m128 lnNoAttack = _mm_set1_ps(c.lnNoAttack);
            const __m128 z = _mm_div_ps(_mm_sub_ps(X, _mm_sub_ps(V, five)), five);
            const __m128 blend = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, z), lnNoAttack), _mm_mul_ps(z, lnAttack));
            const __m128 a = Select(_mm_cmpge_ps(X, V), lnAttack,
                                    Select(_mm_cmpge_ps(X, _mm_sub_ps(V, five)), blend, lnNoAttack));
            const __m128 peak = _mm_set1_ps(c.lnNoisePeak);
            const __m128 n = Select(_mm_cmpge_ps(X, zero),
                                    _mm_sub_ps(peak, _mm_div_ps(_mm_mul_ps(X, X), _mm_set1_ps(c.noiseVarianceTwice))),
                                    peak);
            const __m128 attackWins = _mm_and_ps(
                _mm_cmplt_ps(level, P), _mm_cmplt_ps(_mm_add_ps(n, _mm_set1_ps(c.lnNoisePrior)),
                                                     _mm_add_ps(a, _mm_set1_ps(c.lnAttackPrior))));
            coeff = Select(attackWins, one, coeff);
        }
        _mm_storeu_ps(b.coeff + k, coeff);

        level = _mm_add_ps(level, FlushTiny4(_mm_mul_ps(coeff, _mm_sub_ps(smooth, level))));
        _mm_storeu_ps(b.level + k, level);

        __m128 hysteresis = _mm_loadu_ps(b.hysteresis + k);
        const __m128 t = _mm_add_ps(T, hysteresis);
        const __m128 r = _mm_loadu_ps(b.reductions + k);
        const __m128 open = _mm_or_ps(_mm_cmpge_ps(level, _mm_add_ps(t, _mm_set1_ps(4.0f))), _mm_cmple_ps(r, zero));
        const __m128 knee = _mm_andnot_ps(open, _mm_cmpgt_ps(level, t));
        const __m128 below = _mm_andnot_ps(_mm_or_ps(open, knee), _mm_castsi128_ps(_mm_set1_epi32(-1)));
        // A quarter is exact: the product gives the quotient's bits.
        const __m128 kneeReduction =
            _mm_mul_ps(r, _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(level, t), _mm_set1_ps(0.25f))));
        // Where every bin is open no table entry is read.
        const __m128 gain =
            _mm_movemask_ps(open) == 0xf ? one : Select(open, one, TableGain4(c, Select(knee, kneeReduction, r)));
        _mm_storeu_ps(b.gain + k, gain);
        hysteresis = Select(_mm_and_ps(open, _mm_cmpeq_ps(hysteresis, hysteresisOn)), zero, hysteresis);
        hysteresis = Select(_mm_and_ps(below, _mm_cmpeq_ps(hysteresis, zero)), hysteresisOn, hysteresis);
        _mm_storeu_ps(b.hysteresis + k, hysteresis);
    }
    BinsPlain(c, b, k, to);
}

// The AVX2 form: eight bins at a time, the same operations (ZExpanderKernelsAvx2.cpp).
// Call it only when CpuHasAvx2() (ZCpuFeatures.h).
void BinsAvx2(const Constants& c, const Bins& b, unsigned from, unsigned to);

// The form the processor takes: plain for processor class 1, else AVX2 where the
// CPU has it (UseAvx2), else SSE2. Every form gives the same bits.
void Step(const Constants& c, const Bins& b, int processorClass);

} // namespace osmy::expanderkernels
