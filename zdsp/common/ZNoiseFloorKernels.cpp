/*
 * SSE2 passes over one channel's bins, four at a time, each returning n rounded down to a multiple
 * of four (n = 513 gives 512) for the caller to finish bin by bin. CellsSse2 turns each level into
 * a level class and a half-width noise class with their histogram cells, and marks where the level
 * quantile may move. NoiseSse2, run after the level walks, picks the noise bins, decays their
 * histogram scales and writes additions, targets and noise walk bits; ThresholdsSse2 then sets the
 * noise bins' thresholds from their classes. All three share the Bins record, and walk bits are
 * only ORed in, so the walk words must start cleared.
 */
#include "ZNoiseFloorKernels.h"

#include <emmintrin.h>

namespace osmy::noisefloorkernels {

namespace {

// trunc(x) clamped to 0..top on four lanes; also safe for NaN and infinities.
inline __m128i ClassOf4(__m128 x, int top)
{
    // cvttps gives INT_MIN for NaN and out-of-range values, and the masks replace it: x <= 0 or
    // NaN gives 0, x >= top gives top. For top = 100, 37.9 gives 37, -3 gives 0 and +infinity
    // gives 100.
    const __m128 topF = _mm_set1_ps(static_cast<float>(top));
    const __m128i truncated = _mm_cvttps_epi32(x);
    const __m128i positive = _mm_castps_si128(_mm_cmpgt_ps(x, _mm_setzero_ps()));
    const __m128i atTop = _mm_castps_si128(_mm_cmpge_ps(x, topF));
    const __m128i below = _mm_andnot_si128(atTop, _mm_and_si128(positive, truncated));
    return _mm_or_si128(below, _mm_and_si128(atTop, _mm_set1_epi32(top)));
}

// The low 32 bits of a * b on four lanes (SSE2 has no pmulld).
inline __m128i MulLo32(__m128i a, __m128i b)
{
    // _mm_mul_epu32 multiplies lanes 0 and 2 into 64-bit products, and shifting by 32 brings lanes
    // 1 and 3 into those places; the shuffles take each product's low half and the unpack restores
    // lane order. Low 32 bits are the same signed or unsigned.
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Lanes where TrackAdd could move the quantile: a class at or below it, or the
// mass below the target (NaN compares as TrackAdd's loop condition does).
inline int WalkLanes(__m128i j, const int* classes, __m128 mass, __m128 target)
{
    // A lane is clear only when its class is above the quantile and its mass is not below the
    // target (a NaN mass is not below); the complement gives bit i for lane i.
    const __m128i i = _mm_loadu_si128(reinterpret_cast<const __m128i*>(classes));
    const __m128 above = _mm_castsi128_ps(_mm_cmpgt_epi32(j, i));
    const __m128 still = _mm_andnot_ps(_mm_cmplt_ps(mass, target), above);
    return ~_mm_movemask_ps(still) & 0xf;
}

} // namespace

__attribute__((noinline)) void RescaleLanes(const Bins& b, unsigned first, unsigned lanes)
{
    // Visits the set bits lowest first: ctz names the lowest and lanes &= lanes - 1 clears it, so
    // lanes 0b1010 rescales bins first + 1 and first + 3.
    for (; lanes != 0; lanes &= lanes - 1) {
        const unsigned bin = first + static_cast<unsigned>(__builtin_ctz(lanes));
        Rescale(b.noiseScale[bin], b.noiseHist + bin, static_cast<std::size_t>(b.stride),
                static_cast<std::size_t>(b.noiseClasses), &b.noiseMass[bin], 1);
    }
}

unsigned CellsSse2(const Bins& b, unsigned n)
{
    const unsigned groups = n & ~3u;
    // Copies of the fields: the stores below could otherwise alias them.
    const int levelClasses = b.levelClasses;
    const int noiseClasses = b.noiseClasses;
    const int* const levelClass = b.levelClass;
    const float* const levelMass = b.levelMass;
    int* const levelSlot = b.levelSlot;
    int* const noiseSlot = b.noiseSlot;
    int* const levelCell = b.levelCell;
    int* const noiseCell = b.noiseCell;
    std::uint64_t* const levelWalks = b.levelWalks;
    const float* const level = b.level;
    const __m128 offset = _mm_set1_ps(120.0f);
    const __m128 levelTarget = _mm_set1_ps(b.levelTarget);
    const __m128i stride = _mm_set1_epi32(b.stride);
    __m128i bins = _mm_setr_epi32(0, 1, 2, 3);
    for (unsigned k = 0; k < groups; k += 4, bins = _mm_add_epi32(bins, _mm_set1_epi32(4))) {
        // Classes count from -120: a level of -57.3 gives shifted 62.7, level class 62 and,
        // doubled, noise class 125.
        const __m128 shifted = _mm_add_ps(_mm_loadu_ps(level + k), offset);
        const __m128i j = ClassOf4(shifted, levelClasses - 1);
        const __m128i j2 = ClassOf4(_mm_mul_ps(shifted, _mm_set1_ps(2.0f)), noiseClasses - 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levelSlot + k), j);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(noiseSlot + k), j2);
        // Cells follow the histogram layout c * stride + k, with bins holding k..k+3.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levelCell + k), _mm_add_epi32(MulLo32(j, stride), bins));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(noiseCell + k), _mm_add_epi32(MulLo32(j2, stride), bins));
        const int walks = WalkLanes(j, levelClass + k, _mm_loadu_ps(levelMass + k), levelTarget);
        // k is a multiple of four, so the four bits never straddle a 64-bit word.
        levelWalks[k / 64] |= static_cast<std::uint64_t>(walks) << (k % 64);
    }
    return groups;
}

unsigned NoiseSse2(const Bins& b, unsigned n)
{
    const unsigned groups = n & ~3u;
    // Copies of the fields: the stores below could otherwise alias them.
    const int* const levelClass = b.levelClass;
    const int* const noiseClass = b.noiseClass;
    const float* const noiseMass = b.noiseMass;
    float* const noiseScale = b.noiseScale;
    int* const noiseSlot = b.noiseSlot;
    int* const noiseLane = b.noiseLane;
    float* const noiseAdd = b.noiseAdd;
    float* const noiseTarget = b.noiseTarget;
    std::uint64_t* const noiseWalks = b.noiseWalks;
    const float* const level = b.level;
    const bool warmingUp = b.warmingUp;
    const __m128 offset = _mm_set1_ps(120.0f);
    const __m128 four = _mm_set1_ps(4.0f);
    const __m128 floorD = _mm_set1_ps(-64.0f);
    const __m128 slow = _mm_set1_ps(b.slow);
    const __m128 rescaleBelow = _mm_set1_ps(kRescaleBelow);
    const __m128 add = _mm_set1_ps(b.add);
    const __m128 share = _mm_set1_ps(0.03f);
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    const __m128i kmax = _mm_set1_epi32(b.kmax);
    for (unsigned k = 0; k < groups; k += 4) {
        // While warming up every bin counts as noise.
        __m128 noise = all;
        if (!warmingUp) {
            const __m128 q =
                _mm_sub_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levelClass + k))), offset);
            // q is the level class's lower edge back in dB. A bin is noise when its level is at
            // most 4 above q or the bin lies above kmax, and in either case no more than 64 below.
            // With level class 50, q is -70: a level of -72 gives d = -6, noise; -60 gives d = 6,
            // noise only above kmax. NaN levels fail every test.
            const __m128 d = _mm_sub_ps(_mm_loadu_ps(level + k), _mm_add_ps(q, four));
            const __m128i bins = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(k)), _mm_setr_epi32(0, 1, 2, 3));
            const __m128 high = _mm_castsi128_ps(_mm_cmpgt_epi32(bins, kmax));
            noise = _mm_and_ps(_mm_or_ps(high, _mm_cmple_ps(d, _mm_setzero_ps())), _mm_cmpge_ps(d, floorD));
        }
        // Stored as integers: all bits set (-1) for noise, 0 otherwise.
        _mm_storeu_ps(reinterpret_cast<float*>(noiseLane + k), noise);
        const int lanes = _mm_movemask_ps(noise);
        // Without noise lanes the group keeps its scales and targets and gets no walk bits.
        if (lanes == 0) {
            _mm_storeu_ps(noiseAdd + k, _mm_setzero_ps());
            continue;
        }
        __m128 scale = _mm_loadu_ps(noiseScale + k);
        // A stored histogram value times its scale is its real value, so multiplying the scale by
        // slow decays the whole histogram without touching it.
        scale = _mm_or_ps(_mm_and_ps(noise, _mm_mul_ps(scale, slow)), _mm_andnot_ps(noise, scale));
        const int small = _mm_movemask_ps(_mm_and_ps(noise, _mm_cmplt_ps(scale, rescaleBelow)));
        // Stored before RescaleLanes, which reads and resets noiseScale through b, and reloaded
        // after it, so rescaled lanes continue with a scale of 1.
        _mm_storeu_ps(noiseScale + k, scale);
        if (small != 0) {
            RescaleLanes(b, k, static_cast<unsigned>(small));
            scale = _mm_loadu_ps(noiseScale + k);
        }
        // The 0.03 share and the addition are put in stored units by dividing by the scale: with
        // scale 0.5 and add 0.02 the stored addition is 0.04. A noise lane whose scale fell to 0
        // has been rescaled to 1 by now.
        const __m128 target = _mm_div_ps(share, scale);
        _mm_storeu_ps(noiseAdd + k, _mm_and_ps(noise, _mm_div_ps(add, scale)));
        _mm_storeu_ps(noiseTarget + k, target);
        const __m128i j2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(noiseSlot + k));
        // Only noise bins may walk their noise quantile.
        const int walks = lanes & WalkLanes(j2, noiseClass + k, _mm_loadu_ps(noiseMass + k), target);
        noiseWalks[k / 64] |= static_cast<std::uint64_t>(walks) << (k % 64);
    }
    return groups;
}

unsigned ThresholdsSse2(const int* noiseLane, const int* noiseClass, float* thr, float offset, unsigned n)
{
    const unsigned groups = n & ~3u;
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 bottom = _mm_set1_ps(120.0f);
    const __m128 raise = _mm_set1_ps(offset);
    const __m128 seven = _mm_set1_ps(7.0f);
    for (unsigned k = 0; k < groups; k += 4) {
        const __m128 noise = _mm_loadu_ps(reinterpret_cast<const float*>(noiseLane + k));
        const __m128 c = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(noiseClass + k)));
        // Noise class c sits at c * 0.5 - 120 dB, so class 100 gives -70 + offset + 7; other lanes
        // keep their old threshold.
        const __m128 t = _mm_add_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(c, half), bottom), raise), seven);
        _mm_storeu_ps(thr + k, _mm_or_ps(_mm_and_ps(noise, t), _mm_andnot_ps(noise, _mm_loadu_ps(thr + k))));
    }
    return groups;
}

} // namespace osmy::noisefloorkernels
