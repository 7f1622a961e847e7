// The noise floor's element passes eight bins at a time, built for AVX2 by
// function attribute only (the rest of the module keeps the x86-64 baseline).
// No FMA: every lane makes the SSE2 form's operations.

#include "ZNoiseFloorKernels.h"

#include <immintrin.h>

namespace osmy::noisefloorkernels {

// Compiles each marked function for AVX2 alone and leaves the rest of the module at its baseline,
// so a caller must know the CPU has AVX2 before calling any of them.
#define PURLANE_AVX2 __attribute__((target("avx2")))

namespace {

// Lanes at or above top give top, lanes above zero give their value truncated, and the rest, NaN
// included, give 0. With top 89, 37.9 gives 37, 200 gives 89 and -3 gives 0; the two compares mask
// off every lane where the truncation would overflow.
PURLANE_AVX2 inline __m256i ClassOf8(__m256 x, int top)
{
    const __m256 topF = _mm256_set1_ps(static_cast<float>(top));
    const __m256i truncated = _mm256_cvttps_epi32(x);
    const __m256i positive = _mm256_castps_si256(_mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OQ));
    const __m256i atTop = _mm256_castps_si256(_mm256_cmp_ps(x, topF, _CMP_GE_OQ));
    const __m256i below = _mm256_andnot_si256(atTop, _mm256_and_si256(positive, truncated));
    return _mm256_or_si256(below, _mm256_and_si256(atTop, _mm256_set1_epi32(top)));
}

PURLANE_AVX2 inline int WalkLanes8(__m256i j, const int* classes, __m256 mass, __m256 target)
{
    const __m256i i = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(classes));
    const __m256 above = _mm256_castsi256_ps(_mm256_cmpgt_epi32(j, i));
    const __m256 still = _mm256_andnot_ps(_mm256_cmp_ps(mass, target, _CMP_LT_OQ), above);
    return ~_mm256_movemask_ps(still) & 0xff;
}

} // namespace

// Sets level = fast*level + (1-fast)*scratch over whole groups of eight and returns how many bins
// it did. Bins from that count up to n are left untouched, so n 21 returns 16.
PURLANE_AVX2 unsigned SmoothLevelAvx2(float* level, const float* scratch, float fast, unsigned n)
{
    const unsigned groups = n & ~7u;
    const __m256 keep = _mm256_set1_ps(fast);
    const __m256 take = _mm256_set1_ps(1.0f - fast);
    for (unsigned k = 0; k < groups; k += 8)
        _mm256_storeu_ps(level + k, _mm256_add_ps(_mm256_mul_ps(keep, _mm256_loadu_ps(level + k)),
                                                  _mm256_mul_ps(take, _mm256_loadu_ps(scratch + k))));
    return groups;
}

// Level+120 gives the level class and twice that gives the noise class, each clamped to its
// table's top; a level of -80 gives level class 40 and noise class 80. Each cell index is
// class*stride + bin.
PURLANE_AVX2 unsigned CellsAvx2(const Bins& b, unsigned n)
{
    const unsigned groups = n & ~7u;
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
    const __m256 offset = _mm256_set1_ps(120.0f);
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 levelTarget = _mm256_set1_ps(b.levelTarget);
    const __m256i stride = _mm256_set1_epi32(b.stride);
    const __m256i eight = _mm256_set1_epi32(8);
    __m256i bins = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (unsigned k = 0; k < groups; k += 8, bins = _mm256_add_epi32(bins, eight)) {
        const __m256 shifted = _mm256_add_ps(_mm256_loadu_ps(level + k), offset);
        const __m256i j = ClassOf8(shifted, levelClasses - 1);
        const __m256i j2 = ClassOf8(_mm256_mul_ps(shifted, two), noiseClasses - 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(levelSlot + k), j);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(noiseSlot + k), j2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(levelCell + k),
                            _mm256_add_epi32(_mm256_mullo_epi32(j, stride), bins));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(noiseCell + k),
                            _mm256_add_epi32(_mm256_mullo_epi32(j2, stride), bins));
        const int walks = WalkLanes8(j, levelClass + k, _mm256_loadu_ps(levelMass + k), levelTarget);
        // A group's eight bits land whole in word k/64 at a shift of 0 to 56; bits are only ORed
        // in here and never cleared.
        levelWalks[k / 64] |= static_cast<std::uint64_t>(walks) << (k % 64);
    }
    return groups;
}

PURLANE_AVX2 unsigned NoiseAvx2(const Bins& b, unsigned n)
{
    const unsigned groups = n & ~7u;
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
    const __m256 offset = _mm256_set1_ps(120.0f);
    const __m256 four = _mm256_set1_ps(4.0f);
    const __m256 floorD = _mm256_set1_ps(-64.0f);
    const __m256 slow = _mm256_set1_ps(b.slow);
    const __m256 rescaleBelow = _mm256_set1_ps(kRescaleBelow);
    const __m256 add = _mm256_set1_ps(b.add);
    const __m256 share = _mm256_set1_ps(0.03f);
    const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const __m256i kmax = _mm256_set1_epi32(b.kmax);
    const __m256i lanesIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (unsigned k = 0; k < groups; k += 8) {
        const __m256i bins = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(k)), lanesIndex);
        __m256 noise = all;
        if (!warmingUp) {
            // A lane is noise when d lies in [-64, 0], or when it is above kmax and d >= -64. Here
            // d is the level's height above its stored class in level units (class-120) plus 4.
            // Class 40 gives q -80: level -78 gives d -2 (noise), -70 gives 6 (noise only above
            // kmax), -150 gives -74 (not noise).
            const __m256 q = _mm256_sub_ps(
                _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(levelClass + k))), offset);
            const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(level + k), _mm256_add_ps(q, four));
            const __m256 high = _mm256_castsi256_ps(_mm256_cmpgt_epi32(bins, kmax));
            noise = _mm256_and_ps(_mm256_or_ps(high, _mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_LE_OQ)),
                                  _mm256_cmp_ps(d, floorD, _CMP_GE_OQ));
        }
        // Each lane stores -1 for noise or 0, which ThresholdsAvx2 reads back as a blend mask.
        _mm256_storeu_ps(reinterpret_cast<float*>(noiseLane + k), noise);
        const int lanes = _mm256_movemask_ps(noise);
        // With no noise lane only noiseAdd is zeroed; scale, target and walk bits keep their
        // earlier values.
        if (lanes == 0) {
            _mm256_storeu_ps(noiseAdd + k, _mm256_setzero_ps());
            continue;
        }
        __m256 scale = _mm256_loadu_ps(noiseScale + k);
        scale = _mm256_blendv_ps(scale, _mm256_mul_ps(scale, slow), noise);
        const int small = _mm256_movemask_ps(_mm256_and_ps(noise, _mm256_cmp_ps(scale, rescaleBelow, _CMP_LT_OQ)));
        // Stored before RescaleLanes, which is given b and the small lanes, and reloaded after it
        // so that any lanes it rewrites feed the target and add below.
        _mm256_storeu_ps(noiseScale + k, scale);
        if (small != 0) {
            RescaleLanes(b, k, static_cast<unsigned>(small));
            scale = _mm256_loadu_ps(noiseScale + k);
        }
        // Target is written for every lane, while noiseAdd gets add/scale in noise lanes and 0
        // elsewhere.
        const __m256 target = _mm256_div_ps(share, scale);
        _mm256_storeu_ps(noiseAdd + k, _mm256_and_ps(noise, _mm256_div_ps(add, scale)));
        _mm256_storeu_ps(noiseTarget + k, target);
        const __m256i j2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(noiseSlot + k));
        // Walk bits are kept for noise lanes only.
        const int walks = lanes & WalkLanes8(j2, noiseClass + k, _mm256_loadu_ps(noiseMass + k), target);
        noiseWalks[k / 64] |= static_cast<std::uint64_t>(walks) << (k % 64);
    }
    return groups;
}

// Noise lanes get noiseClass*0.5 - 120 + offset + 7, which undoes CellsAvx2's noise class mapping.
// Class 80 with offset 0 gives -73; other lanes keep their thr, since blendv picks on the sign bit
// of the stored -1.
PURLANE_AVX2 unsigned ThresholdsAvx2(const int* noiseLane, const int* noiseClass, float* thr, float offset, unsigned n)
{
    const unsigned groups = n & ~7u;
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 bottom = _mm256_set1_ps(120.0f);
    const __m256 raise = _mm256_set1_ps(offset);
    const __m256 seven = _mm256_set1_ps(7.0f);
    for (unsigned k = 0; k < groups; k += 8) {
        const __m256 noise = _mm256_loadu_ps(reinterpret_cast<const float*>(noiseLane + k));
        const __m256 c = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(noiseClass + k)));
        const __m256 t = _mm256_add_ps(_mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(c, half), bottom), raise), seven);
        _mm256_storeu_ps(thr + k, _mm256_blendv_ps(_mm256_loadu_ps(thr + k), t, noise));
    }
    return groups;
}

} // namespace osmy::noisefloorkernels
