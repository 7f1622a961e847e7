#pragma once

// The hum bay's per-block correlation sums: sum s·x and c·x over a block, and
// the references' energies sum s² and c² (the same for every channel: taken
// once per block). The plain forms add sample after sample; the packed forms
// (SSE2) keep four partial sums per quantity and add them at the end, so their
// results differ from the plain ones by rounding only.

#include <emmintrin.h>

namespace osmy::humkernels {

inline void CorrelationSumsPlain(const float* s, const float* c, const float* x, unsigned n, float sums[2])
{
    float a = 0.0f, d = 0.0f;
    for (unsigned k = 0; k < n; ++k) {
        a += s[k] * x[k];
        d += c[k] * x[k];
    }
    sums[0] = a;
    sums[1] = d;
}

inline void EnergySumsPlain(const float* s, const float* c, unsigned n, float sums[2])
{
    float b = 0.0f, e = 0.0f;
    for (unsigned k = 0; k < n; ++k) {
        b += s[k] * s[k];
        e += c[k] * c[k];
    }
    sums[0] = b;
    sums[1] = e;
}

inline float Total(__m128 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

inline void CorrelationSumsPacked(const float* s, const float* c, const float* x, unsigned n, float sums[2])
{
    __m128 a = _mm_setzero_ps(), d = _mm_setzero_ps();
    unsigned k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 xv = _mm_loadu_ps(x + k);
        a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(s + k), xv));
        d = _mm_add_ps(d, _mm_mul_ps(_mm_loadu_ps(c + k), xv));
    }
    float tail[2];
    CorrelationSumsPlain(s + k, c + k, x + k, n - k, tail);
    sums[0] = Total(a) + tail[0];
    sums[1] = Total(d) + tail[1];
}

inline void EnergySumsPacked(const float* s, const float* c, unsigned n, float sums[2])
{
    __m128 b = _mm_setzero_ps(), e = _mm_setzero_ps();
    unsigned k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 sv = _mm_loadu_ps(s + k);
        const __m128 cv = _mm_loadu_ps(c + k);
        b = _mm_add_ps(b, _mm_mul_ps(sv, sv));
        e = _mm_add_ps(e, _mm_mul_ps(cv, cv));
    }
    float tail[2];
    EnergySumsPlain(s + k, c + k, n - k, tail);
    sums[0] = Total(b) + tail[0];
    sums[1] = Total(e) + tail[1];
}

// Subtracts the hum estimate with its amplitudes on ramps over the block:
// x[k] += s[k]·(a0 + (a1 - a0)·t) + c[k]·(b0 + (b1 - b0)·t), t = k·step, so the
// output has no steps. Distinct buffers: the compiler packs the loop (the same
// operations per sample).
inline void RampSubtractPlain(float* __restrict x, const float* __restrict s, const float* __restrict c, unsigned n,
                              float a0, float a1, float b0, float b1, float step)
{
    for (unsigned k = 0; k < n; ++k) {
        const float t = static_cast<float>(k) * step;
        x[k] += s[k] * (a0 + (a1 - a0) * t) + c[k] * (b0 + (b1 - b0) * t);
    }
}

// The same eight samples at a time (AVX2; ZHumKernelsAvx2.cpp), no fused
// multiply-adds: the plain form's samples to the bit. Call it only when CpuHasAvx2().
void RampSubtractAvx2(float* x, const float* s, const float* c, unsigned n, float a0, float a1, float b0, float b1,
                      float step);

// One pass for two steps of the harmonic loop: RampSubtractAvx2 on x, then the
// next harmonic's CorrelationSumsPacked (references sn, cn) of the x just
// written, its four-lane sums added in the packed form's order, so the same
// bits as the two calls. Call it only when CpuHasAvx2().
void RampSubtractCorrelateAvx2(float* x, const float* s, const float* c, unsigned n, float a0, float a1, float b0,
                               float b1, float step, const float* sn, const float* cn, float sums[2]);

// A sine from a table of one period in `size` steps: sample k (0-based) is the
// entry at the phase startPhase + (k + 1) * step, taken in turns, its fraction
// truncated to an index. The plain form works in chunks: indexes in a loop the
// compiler packs, then the reads.
inline void TableSinePlain(const float* table, unsigned size, float startPhase, float step, float twoPi, unsigned n,
                           float* out)
{
    constexpr unsigned kChunk = 256;
    int indexes[kChunk];
    for (unsigned from = 0; from < n; from += kChunk) {
        const unsigned count = n - from < kChunk ? n - from : kChunk;
        for (unsigned k = 0; k < count; ++k) {
            const float x = (startPhase + static_cast<float>(from + k + 1) * step) / twoPi;
            const float f = x - static_cast<float>(static_cast<int>(x));
            const int index = static_cast<int>(static_cast<float>(size) * f);
            indexes[k] = index < 0 ? 0 : (index > static_cast<int>(size) - 1 ? static_cast<int>(size) - 1 : index);
        }
        for (unsigned k = 0; k < count; ++k)
            out[from + k] = table[static_cast<unsigned>(indexes[k])];
    }
}

// The same eight samples at a time with a gathered read (AVX2; ZHumKernelsAvx2.cpp):
// the same operations, so the same samples. Call it only when CpuHasAvx2().
void TableSineAvx2(const float* table, unsigned size, float startPhase, float step, float twoPi, unsigned n,
                   float* out);

// The table's entries computed instead of read: the same indexes as the table
// forms, then entry i = sin(2π·i/size) by a polynomial on a quarter-period
// reduced argument, within about two float roundings of the stored value. No
// table read, so no cache misses (one entry per cache line at hum steps); the
// packed and wide forms do the same operations in the same order, so the
// same bits. `size` must be a multiple of 8 and below 2^23.
struct SineEntryConstants {
    float quarter, half, invQuarter, radians;
    explicit SineEntryConstants(unsigned size)
        : quarter(static_cast<float>(size / 4)), half(static_cast<float>(size / 8)),
          invQuarter(1.0f / static_cast<float>(size / 4)),
          radians(static_cast<float>(6.283185307179586476925 / static_cast<double>(size)))
    {
    }
};

// Minimax coefficients of sin and cos on [-π/4, π/4].
constexpr float kSin1 = -1.6666654611e-1f, kSin2 = 8.3321608736e-3f, kSin3 = -1.9515295891e-4f;
constexpr float kCos1 = 4.166664568298827e-2f, kCos2 = -1.388731625493765e-3f, kCos3 = 2.443315711809948e-5f;

inline float SineEntryPlain(int index, const SineEntryConstants& k)
{
    // j / quarter = the quadrant q of index + size/8; r = the offset from the
    // quadrant's centre, in [-size/8, size/8]: every step exact in float.
    const float j = static_cast<float>(index) + k.half;
    const int q = static_cast<int>(j * k.invQuarter);
    const float r = (j - static_cast<float>(q) * k.quarter) - k.half;
    const float x = r * k.radians;
    const float z = x * x;
    const float sine = x + (x * z) * (kSin1 + z * (kSin2 + z * kSin3));
    const float cosine = (1.0f - 0.5f * z) + (z * z) * (kCos1 + z * (kCos2 + z * kCos3));
    const float v = (q & 1) ? cosine : sine;
    return (q & 2) ? -v : v;
}

// The table index of the sample at `count` steps from startPhase (TableSinePlain's).
inline int SineIndexPlain(unsigned size, float startPhase, float step, float twoPi, unsigned count)
{
    const float x = (startPhase + static_cast<float>(count) * step) / twoPi;
    const float f = x - static_cast<float>(static_cast<int>(x));
    const int index = static_cast<int>(static_cast<float>(size) * f);
    return index < 0 ? 0 : (index > static_cast<int>(size) - 1 ? static_cast<int>(size) - 1 : index);
}

// TableSinePlain's samples with SineEntryPlain for the table reads.
inline void ComputedSinePlain(unsigned size, float startPhase, float step, float twoPi, unsigned n, float* out)
{
    const SineEntryConstants constants(size);
    for (unsigned k = 0; k < n; ++k)
        out[k] = SineEntryPlain(SineIndexPlain(size, startPhase, step, twoPi, k + 1), constants);
}

// Four samples at a time (SSE2): ComputedSinePlain's samples to the bit. The
// index is held to [0, size - 1] before its truncation, which gives the plain
// form's integer clamp (a NaN goes to 0 there and here).
inline void ComputedSinePacked(unsigned size, float startPhase, float step, float twoPi, unsigned n, float* out)
{
    const SineEntryConstants constants(size);
    const __m128 start = _mm_set1_ps(startPhase);
    const __m128 step4 = _mm_set1_ps(step);
    const __m128 turn = _mm_set1_ps(twoPi);
    const __m128 sizeF = _mm_set1_ps(static_cast<float>(size));
    const __m128 last = _mm_set1_ps(static_cast<float>(size - 1));
    const __m128 zero = _mm_setzero_ps();
    const __m128 quarter = _mm_set1_ps(constants.quarter), half = _mm_set1_ps(constants.half);
    const __m128 invQuarter = _mm_set1_ps(constants.invQuarter), radians = _mm_set1_ps(constants.radians);
    const __m128 s1 = _mm_set1_ps(kSin1), s2 = _mm_set1_ps(kSin2), s3 = _mm_set1_ps(kSin3);
    const __m128 c1 = _mm_set1_ps(kCos1), c2 = _mm_set1_ps(kCos2), c3 = _mm_set1_ps(kCos3);
    const __m128 one = _mm_set1_ps(1.0f), halfOne = _mm_set1_ps(0.5f);
    const __m128i lanes = _mm_setr_epi32(1, 2, 3, 4);
    const __m128i odd = _mm_set1_epi32(1);
    const __m128i signBit = _mm_set1_epi32(static_cast<int>(0x80000000u));
    unsigned k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 count = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(static_cast<int>(k)), lanes));
        const __m128 x = _mm_div_ps(_mm_add_ps(start, _mm_mul_ps(count, step4)), turn);
        const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(_mm_cvttps_epi32(x)));
        const __m128 scaled = _mm_min_ps(_mm_max_ps(_mm_mul_ps(sizeF, f), zero), last);
        const __m128 index = _mm_cvtepi32_ps(_mm_cvttps_epi32(scaled));
        const __m128 j = _mm_add_ps(index, half);
        const __m128i q = _mm_cvttps_epi32(_mm_mul_ps(j, invQuarter));
        const __m128 r = _mm_sub_ps(_mm_sub_ps(j, _mm_mul_ps(_mm_cvtepi32_ps(q), quarter)), half);
        const __m128 a = _mm_mul_ps(r, radians);
        const __m128 z = _mm_mul_ps(a, a);
        const __m128 sine = _mm_add_ps(
            a, _mm_mul_ps(_mm_mul_ps(a, z), _mm_add_ps(s1, _mm_mul_ps(z, _mm_add_ps(s2, _mm_mul_ps(z, s3))))));
        const __m128 cosine = _mm_add_ps(_mm_sub_ps(one, _mm_mul_ps(halfOne, z)),
                                         _mm_mul_ps(_mm_mul_ps(z, z), _mm_add_ps(c1, _mm_mul_ps(z, _mm_add_ps(c2, _mm_mul_ps(z, c3))))));
        const __m128 useCosine = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, odd), odd));
        const __m128 v = _mm_or_ps(_mm_and_ps(useCosine, cosine), _mm_andnot_ps(useCosine, sine));
        const __m128 sign = _mm_castsi128_ps(_mm_and_si128(_mm_slli_epi32(q, 30), signBit));
        _mm_storeu_ps(out + k, _mm_xor_ps(v, sign));
    }
    for (; k < n; ++k)
        out[k] = SineEntryPlain(SineIndexPlain(size, startPhase, step, twoPi, k + 1), constants);
}

// Eight samples at a time (AVX2; ZHumKernelsAvx2.cpp), no fused multiply-adds:
// ComputedSinePlain's samples to the bit. Call it only when CpuHasAvx2().
void ComputedSineAvx2(unsigned size, float startPhase, float step, float twoPi, unsigned n, float* out);

} // namespace osmy::humkernels
