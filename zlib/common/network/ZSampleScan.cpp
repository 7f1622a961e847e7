/*
 * Answers two yes-or-no questions over a block of floats by comparing each sample's magnitude as a
 * raw bit pattern. A pattern at or above infinity's means NaN or infinite, and a pattern above the
 * ceiling's means a finite sample louder than the ceiling. ScanTail is the scalar loop: the plain
 * form uses it for every sample, and the vector forms use it for the samples left after their 4-
 * or 8-wide passes. ScanSamples picks AVX2 or SSE2 at run time through UseAvx2.
 */
#include "ZSampleScan.h"

#include "ZCpuFeatures.h"

#include <cstring>

#include <immintrin.h>

namespace osmy {

namespace {

// This is the bit pattern of +infinity. A magnitude at or above it has an all-ones exponent.
constexpr uint32_t kInfinity = 0x7f800000u;

uint32_t Bits(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

void ScanTail(const float* samples, uint32_t k, uint32_t n, uint32_t top, ZSampleScan& scan)
{
    for (; k < n; ++k) {
        // Clearing the sign bit gives |x|. For non-negative floats the unsigned bit patterns sort
        // in value order, so integer compares stand in for float compares that NaN would spoil.
        const uint32_t m = Bits(samples[k]) & 0x7fffffffu;
        scan.nonFinite |= m >= kInfinity;
        scan.beyond |= m < kInfinity && m > top;
    }
}

} // namespace

ZSampleScan ScanSamplesPlain(const float* samples, uint32_t n, float ceiling)
{
    ZSampleScan scan;
    ScanTail(samples, 0, n, Bits(ceiling), scan);
    return scan;
}

ZSampleScan ScanSamplesSse2(const float* samples, uint32_t n, float ceiling)
{
    const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
    const __m128i finiteTop = _mm_set1_epi32(static_cast<int>(kInfinity - 1));
    const __m128i top = _mm_set1_epi32(static_cast<int>(Bits(ceiling)));
    __m128i bad = _mm_setzero_si128();
    __m128i over = _mm_setzero_si128();
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128i m = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + k)), magnitude);
        // The compare is signed, but masked magnitudes are at most 0x7fffffff and so never
        // negative. Greater than kInfinity - 1 is the same as at least kInfinity.
        const __m128i notFinite = _mm_cmpgt_epi32(m, finiteTop);
        bad = _mm_or_si128(bad, notFinite);
        // NaN patterns also exceed top, so andnot keeps non-finite lanes out of beyond.
        over = _mm_or_si128(over, _mm_andnot_si128(notFinite, _mm_cmpgt_epi32(m, top)));
    }
    ZSampleScan scan;
    // The byte movemask is nonzero exactly when some lane was set to all ones.
    scan.nonFinite = _mm_movemask_epi8(bad) != 0;
    scan.beyond = _mm_movemask_epi8(over) != 0;
    ScanTail(samples, k, n, Bits(ceiling), scan);
    return scan;
}

__attribute__((target("avx2"))) ZSampleScan ScanSamplesAvx2(const float* samples, uint32_t n, float ceiling)
{
    const __m256i magnitude = _mm256_set1_epi32(0x7fffffff);
    const __m256i finiteTop = _mm256_set1_epi32(static_cast<int>(kInfinity - 1));
    const __m256i top = _mm256_set1_epi32(static_cast<int>(Bits(ceiling)));
    __m256i bad = _mm256_setzero_si256();
    __m256i over = _mm256_setzero_si256();
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i m =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + k)), magnitude);
        const __m256i notFinite = _mm256_cmpgt_epi32(m, finiteTop);
        bad = _mm256_or_si256(bad, notFinite);
        over = _mm256_or_si256(over, _mm256_andnot_si256(notFinite, _mm256_cmpgt_epi32(m, top)));
    }
    ZSampleScan scan;
    scan.nonFinite = _mm256_movemask_epi8(bad) != 0;
    scan.beyond = _mm256_movemask_epi8(over) != 0;
    ScanTail(samples, k, n, Bits(ceiling), scan);
    return scan;
}

ZSampleScan ScanSamples(const float* samples, uint32_t n, float ceiling)
{
    return UseAvx2() ? ScanSamplesAvx2(samples, n, ceiling) : ScanSamplesSse2(samples, n, ceiling);
}

} // namespace osmy
