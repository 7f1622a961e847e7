#pragma once

// The hum bay's per-block correlation sums: sum s·x and c·x over a block, and
// the references' energies sum s² and c² (the same for every channel: taken
// once per block), the ramp subtraction and the references themselves. The
// plain sums add sample after sample; the packed forms (SSE2) keep partial
// sums (four per energy, sixteen per correlation) and add them at the end, so
// their results differ from the plain ones by rounding only.

#include <emmintrin.h>

#include <cmath>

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

// Sixteen partial sums per quantity, samples k..k+15 each into its own, so
// an accumulator's additions wait on each other only every sixteen samples
// (the recursion of a single packed sum was the kernel's limit); at the end
// k+8.. into k.., the upper four into the lower, and Total. Samples past the
// last sixteen: a group of eight into the first eight sums, the rest plain.
inline void CorrelationSumsPacked(const float* s, const float* c, const float* x, unsigned n, float sums[2])
{
    __m128 a[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    __m128 d[4] = {a[0], a[0], a[0], a[0]};
    unsigned k = 0;
    for (; k + 16 <= n; k += 16) {
        for (unsigned q = 0; q < 4; ++q) {
            const __m128 xv = _mm_loadu_ps(x + k + 4 * q);
            a[q] = _mm_add_ps(a[q], _mm_mul_ps(_mm_loadu_ps(s + k + 4 * q), xv));
            d[q] = _mm_add_ps(d[q], _mm_mul_ps(_mm_loadu_ps(c + k + 4 * q), xv));
        }
    }
    if (k + 8 <= n) {
        for (unsigned q = 0; q < 2; ++q) {
            const __m128 xv = _mm_loadu_ps(x + k + 4 * q);
            a[q] = _mm_add_ps(a[q], _mm_mul_ps(_mm_loadu_ps(s + k + 4 * q), xv));
            d[q] = _mm_add_ps(d[q], _mm_mul_ps(_mm_loadu_ps(c + k + 4 * q), xv));
        }
        k += 8;
    }
    float tail[2];
    CorrelationSumsPlain(s + k, c + k, x + k, n - k, tail);
    sums[0] = Total(_mm_add_ps(_mm_add_ps(a[0], a[2]), _mm_add_ps(a[1], a[3]))) + tail[0];
    sums[1] = Total(_mm_add_ps(_mm_add_ps(d[0], d[2]), _mm_add_ps(d[1], d[3]))) + tail[1];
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

// CorrelationSumsPacked in two eight-lane accumulators (AVX2;
// ZHumKernelsAvx2.cpp): the same sums in the same order, so the same bits.
// Call it only when CpuHasAvx2().
void CorrelationSumsAvx2(const float* s, const float* c, const float* x, unsigned n, float sums[2]);

// One pass for two steps of the harmonic loop: RampSubtractAvx2 on x, then the
// next harmonic's CorrelationSumsPacked (references sn, cn) of the x just
// written, in its order, so the same bits as the two calls. Call it only when
// CpuHasAvx2().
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

// Both references of one harmonic without a table read and without a
// polynomial per sample: the phase is carried by phasors, eight samples apart,
// rotated in float and set afresh from double every 64 samples, and each
// sample is moved to the phase of the table entry the table form would read
// (its index by the table form's rule): entry ≈ sin φ + t·cos φ, t = the small
// angle from the phasor's phase to the entry's. Within about 1e-6 of the table
// form's samples, plus the table form's own float rounding of its phase.
// sine[] follows startPhase, cosine[] cosineStart (the sine phase plus a
// quarter turn, rounded as the caller rounds it); phases and step must not be
// negative. The plain, packed and wide forms do the same operations lane for
// lane: the same bits.
class ReferenceRotor
{
public:
    static constexpr unsigned kLanes = 8;
    static constexpr unsigned kGroup = 64;

    ReferenceRotor(unsigned size, float startPhase, float cosineStart, float step, float twoPi)
        : mSizeF(static_cast<float>(size))
    {
        const double pi2 = 6.283185307179586476925;
        mRadians = static_cast<float>(pi2 / static_cast<double>(size));
        // The table form reads at x = p / twoPi turns: the phasors turn at 2π·x,
        // i.e. at p scaled by 2π / twoPi.
        const double scale = pi2 / static_cast<double>(twoPi);
        mCosineOffset = static_cast<float>(
            (static_cast<double>(cosineStart) - static_cast<double>(startPhase)) * scale - pi2 / 4.0);
        const double stepD = static_cast<double>(step) * scale;
        mBaseRe = std::cos(static_cast<double>(startPhase) * scale);
        mBaseIm = std::sin(static_cast<double>(startPhase) * scale);
        const double oneRe = std::cos(stepD), oneIm = std::sin(stepD);
        double re = oneRe, im = oneIm;
        for (unsigned j = 0; j < kLanes; ++j) {
            mLaneRe[j] = re;
            mLaneIm[j] = im;
            const double nextRe = re * oneRe - im * oneIm;
            im = re * oneIm + im * oneRe;
            re = nextRe;
        }
        // Lane 7 is eight steps on: e^{i·8·step}; the group step is its eighth power.
        mTurnRe = static_cast<float>(mLaneRe[kLanes - 1]);
        mTurnIm = static_cast<float>(mLaneIm[kLanes - 1]);
        double gRe = mLaneRe[kLanes - 1], gIm = mLaneIm[kLanes - 1];
        for (int square = 0; square < 3; ++square) {
            const double nextRe = gRe * gRe - gIm * gIm;
            gIm = 2.0 * gRe * gIm;
            gRe = nextRe;
        }
        mGroupRe = gRe;
        mGroupIm = gIm;
    }

    // The lanes' phasors at the next group's first eight samples; moves on one group.
    void NextGroup(float re[kLanes], float im[kLanes])
    {
        for (unsigned j = 0; j < kLanes; ++j) {
            re[j] = static_cast<float>(mBaseRe * mLaneRe[j] - mBaseIm * mLaneIm[j]);
            im[j] = static_cast<float>(mBaseRe * mLaneIm[j] + mBaseIm * mLaneRe[j]);
        }
        const double nextRe = mBaseRe * mGroupRe - mBaseIm * mGroupIm;
        mBaseIm = mBaseRe * mGroupIm + mBaseIm * mGroupRe;
        mBaseRe = nextRe;
    }

    // The angle from the phasor's phase to the table entry read at `count`
    // steps from `start` (offset: the phasor's own offset from that phase):
    // the fraction of a table step the index truncated. Phases and steps are
    // not negative, so the index needs no clamp.
    float Correction(float start, float step, float twoPi, unsigned count, float offset) const
    {
        const float p = start + static_cast<float>(count) * step;
        const float x = p / twoPi;
        const float f = x - static_cast<float>(static_cast<int>(x));
        const float u = mSizeF * f;
        const float d = u - static_cast<float>(static_cast<int>(u));
        return offset - mRadians * d;
    }

    float mSizeF, mRadians, mCosineOffset, mTurnRe, mTurnIm;

private:
    double mBaseRe, mBaseIm, mGroupRe, mGroupIm;
    double mLaneRe[kLanes], mLaneIm[kLanes];
};

inline void RotatedReferencesPlain(unsigned size, float startPhase, float cosineStart, float step, float twoPi,
                                   unsigned n, float* sine, float* cosine)
{
    ReferenceRotor rotor(size, startPhase, cosineStart, step, twoPi);
    constexpr unsigned kLanes = ReferenceRotor::kLanes;
    for (unsigned group = 0; group < n; group += ReferenceRotor::kGroup) {
        float re[kLanes], im[kLanes];
        rotor.NextGroup(re, im);
        const unsigned end = n - group < ReferenceRotor::kGroup ? n : group + ReferenceRotor::kGroup;
        for (unsigned from = group; from < end; from += kLanes) {
            for (unsigned j = 0; j < kLanes && from + j < end; ++j) {
                const unsigned count = from + j + 1;
                const float ts = rotor.Correction(startPhase, step, twoPi, count, 0.0f);
                const float tc = rotor.Correction(cosineStart, step, twoPi, count, rotor.mCosineOffset);
                sine[from + j] = im[j] + ts * re[j];
                cosine[from + j] = re[j] - tc * im[j];
            }
            for (unsigned j = 0; j < kLanes; ++j) {
                const float nextRe = re[j] * rotor.mTurnRe - im[j] * rotor.mTurnIm;
                im[j] = re[j] * rotor.mTurnIm + im[j] * rotor.mTurnRe;
                re[j] = nextRe;
            }
        }
    }
}

// RotatedReferencesPlain's correction for four counts (SSE2).
inline __m128 PackedCorrection(const ReferenceRotor& rotor, __m128 start, __m128 step, __m128 twoPi, __m128 count,
                               __m128 offset)
{
    const __m128 p = _mm_add_ps(start, _mm_mul_ps(count, step));
    const __m128 x = _mm_div_ps(p, twoPi);
    const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(_mm_cvttps_epi32(x)));
    const __m128 u = _mm_mul_ps(_mm_set1_ps(rotor.mSizeF), f);
    const __m128 d = _mm_sub_ps(u, _mm_cvtepi32_ps(_mm_cvttps_epi32(u)));
    return _mm_sub_ps(offset, _mm_mul_ps(_mm_set1_ps(rotor.mRadians), d));
}

// Four lanes at a time (SSE2), two registers per eight lanes.
inline void RotatedReferencesPacked(unsigned size, float startPhase, float cosineStart, float step, float twoPi,
                                    unsigned n, float* sine, float* cosine)
{
    ReferenceRotor rotor(size, startPhase, cosineStart, step, twoPi);
    constexpr unsigned kLanes = ReferenceRotor::kLanes;
    const __m128 start = _mm_set1_ps(startPhase), cosStart = _mm_set1_ps(cosineStart);
    const __m128 stepV = _mm_set1_ps(step), turn = _mm_set1_ps(twoPi);
    const __m128 zero = _mm_setzero_ps(), cosOffset = _mm_set1_ps(rotor.mCosineOffset);
    const __m128 turnRe = _mm_set1_ps(rotor.mTurnRe), turnIm = _mm_set1_ps(rotor.mTurnIm);
    const __m128i lanes = _mm_setr_epi32(1, 2, 3, 4);
    for (unsigned group = 0; group < n; group += ReferenceRotor::kGroup) {
        alignas(16) float re0[kLanes], im0[kLanes];
        rotor.NextGroup(re0, im0);
        __m128 re[2] = {_mm_load_ps(re0), _mm_load_ps(re0 + 4)};
        __m128 im[2] = {_mm_load_ps(im0), _mm_load_ps(im0 + 4)};
        const unsigned end = n - group < ReferenceRotor::kGroup ? n : group + ReferenceRotor::kGroup;
        for (unsigned from = group; from < end; from += kLanes) {
            alignas(16) float s[kLanes], c[kLanes];
            const bool whole = from + kLanes <= end;
            for (unsigned half = 0; half < 2; ++half) {
                const __m128 count = _mm_cvtepi32_ps(
                    _mm_add_epi32(_mm_set1_epi32(static_cast<int>(from + 4 * half)), lanes));
                const __m128 ts = PackedCorrection(rotor, start, stepV, turn, count, zero);
                const __m128 tc = PackedCorrection(rotor, cosStart, stepV, turn, count, cosOffset);
                const __m128 sv = _mm_add_ps(im[half], _mm_mul_ps(ts, re[half]));
                const __m128 cv = _mm_sub_ps(re[half], _mm_mul_ps(tc, im[half]));
                if (whole) {
                    _mm_storeu_ps(sine + from + 4 * half, sv);
                    _mm_storeu_ps(cosine + from + 4 * half, cv);
                } else {
                    _mm_store_ps(s + 4 * half, sv);
                    _mm_store_ps(c + 4 * half, cv);
                }
                const __m128 nextRe = _mm_sub_ps(_mm_mul_ps(re[half], turnRe), _mm_mul_ps(im[half], turnIm));
                im[half] = _mm_add_ps(_mm_mul_ps(re[half], turnIm), _mm_mul_ps(im[half], turnRe));
                re[half] = nextRe;
            }
            for (unsigned j = 0; !whole && from + j < end; ++j) {
                sine[from + j] = s[j];
                cosine[from + j] = c[j];
            }
        }
    }
}

// Eight lanes at a time (AVX2; ZHumKernelsAvx2.cpp), no fused multiply-adds.
// With energies, also EnergySumsPacked of the two references (the same bits),
// taken as they are written. Call it only when CpuHasAvx2().
void RotatedReferencesAvx2(unsigned size, float startPhase, float cosineStart, float step, float twoPi, unsigned n,
                           float* sine, float* cosine, float energies[2] = nullptr);

} // namespace osmy::humkernels
