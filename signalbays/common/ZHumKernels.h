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

} // namespace osmy::humkernels
