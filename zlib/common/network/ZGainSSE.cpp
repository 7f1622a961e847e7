// Packed gain kernels: four floats per step with aligned loads over each buffer's
// capacity. Peaks and extremes are taken over the real samples only (the spare
// samples past the length are written but never reported).

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "ZBuffer.h"
#include "ZCpuFeatures.h"
#include "ZGain.h"
#include "ZGainKernels.h"
#include "ZPackedMath.h"

namespace osmy {

namespace gainavx2 {
int PowerToDb(float* p, int n, float threshold, float floorDb); // ZGainAvx2.cpp
}

using namespace gainkernels;
using packedmath::Log4;

namespace {

// Per-lane extremes of results, folded into the largest absolute value.
struct PeakLanes {
    __m128 hi = _mm_setzero_ps();
    __m128 lo = _mm_setzero_ps();

    // The accumulator is the second operand, so a NaN result is passed over.
    void Take(__m128 r)
    {
        hi = _mm_max_ps(r, hi);
        lo = _mm_min_ps(r, lo);
    }

    float Fold() const
    {
        alignas(16) float h[4];
        alignas(16) float l[4];
        _mm_store_ps(h, hi);
        _mm_store_ps(l, lo);
        float peak = 0.0f;
        for (int i = 0; i < 4; ++i)
            peak = std::max({peak, h[i], -l[i]});
        return peak;
    }
};

// Runs kernel(i) -> written group for each group of four up to `groups`; the groups
// lying wholly inside `length` feed the peak, the samples of a partial last group
// are added one by one from `out`.
template <typename Kernel>
float RunWithPeak(int groups, int length, const float* out, Kernel kernel)
{
    PeakLanes lanes;
    const int full = std::min(groups, length / 4);
    int g = 0;
    for (; g < full; ++g)
        lanes.Take(kernel(4 * g));
    for (; g < groups; ++g)
        kernel(4 * g);
    float peak = lanes.Fold();
    const int tailEnd = std::min(length, 4 * groups);
    for (int i = 4 * full; i < tailEnd; ++i) {
        const float a = std::fabs(out[i]);
        if (a > peak)
            peak = a;
    }
    return peak;
}

template <typename Kernel>
void Run(int groups, Kernel kernel)
{
    for (int g = 0; g < groups; ++g)
        kernel(4 * g);
}

inline int Groups(int samples)
{
    return samples / 4;
}

// The four lane gains of a ramp and their advance per group.
struct RampLanes {
    __m128 gain;
    __m128 advance;

    RampLanes(float startGain, float endGain, int length)
    {
        const float step = RampStep(startGain, endGain, length);
        gain = _mm_setr_ps(startGain, startGain + step, startGain + 2.0f * step, startGain + 3.0f * step);
        advance = _mm_set1_ps(4.0f * step);
    }

    __m128 Next()
    {
        const __m128 g = gain;
        gain = _mm_add_ps(gain, advance);
        return g;
    }
};

// RunWithPeak, or the bare loop when nobody reads the peak (the forms that
// return nothing): the same results for less work.
template <bool kPeak, typename Kernel>
float RunMaybePeak(int groups, int length, const float* out, Kernel kernel)
{
    if constexpr (kPeak) {
        return RunWithPeak(groups, length, out, kernel);
    } else {
        (void)length;
        (void)out;
        Run(groups, [&](int i) { kernel(i); });
        return 0.0f;
    }
}

template <bool kPeak>
float GainKernel(ZBuffer* buf, float gain)
{
    float* p = buf->GetData();
    const __m128 g = _mm_set1_ps(gain);
    return RunMaybePeak<kPeak>(Groups(Capacity(buf)), Length(buf), p, [&](int i) {
        const __m128 r = _mm_mul_ps(_mm_load_ps(p + i), g);
        _mm_store_ps(p + i, r);
        return r;
    });
}

template <bool kPeak>
float MultiplyKernel(ZBuffer* a, const ZBuffer* b)
{
    float* pa = a->GetData();
    const float* pb = b->GetData();
    const int n = std::min(Capacity(a), Capacity(b));
    return RunMaybePeak<kPeak>(Groups(n), std::min(Length(a), n), pa, [&](int i) {
        const __m128 r = _mm_mul_ps(_mm_load_ps(pa + i), _mm_load_ps(pb + i));
        _mm_store_ps(pa + i, r);
        return r;
    });
}

template <bool kPeak>
float MultiplyToKernel(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst)
{
    const float* pa = a->GetData();
    const float* pb = b->GetData();
    float* pd = dst->GetData();
    const int n = std::min({Capacity(a), Capacity(b), Capacity(dst)});
    return RunMaybePeak<kPeak>(Groups(n), std::min(Length(a), n), pd, [&](int i) {
        const __m128 r = _mm_mul_ps(_mm_load_ps(pa + i), _mm_load_ps(pb + i));
        _mm_store_ps(pd + i, r);
        return r;
    });
}

template <bool kPeak>
float GainToKernel(const ZBuffer* src, float gain, ZBuffer* dst)
{
    const float* ps = src->GetData();
    float* pd = dst->GetData();
    const int n = std::min(Capacity(src), Capacity(dst));
    const __m128 g = _mm_set1_ps(gain);
    return RunMaybePeak<kPeak>(Groups(n), std::min(Length(src), n), pd, [&](int i) {
        const __m128 r = _mm_mul_ps(_mm_load_ps(ps + i), g);
        _mm_store_ps(pd + i, r);
        return r;
    });
}

template <bool kPeak>
float MultiplyAddKernel(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst)
{
    const float* pa = a->GetData();
    const float* pb = b->GetData();
    float* pd = dst->GetData();
    const int n = std::min({Capacity(a), Capacity(b), Capacity(dst)});
    return RunMaybePeak<kPeak>(Groups(n), std::min(Length(a), n), pd, [&](int i) {
        const __m128 r = _mm_add_ps(_mm_load_ps(pd + i), _mm_mul_ps(_mm_load_ps(pa + i), _mm_load_ps(pb + i)));
        _mm_store_ps(pd + i, r);
        return r;
    });
}

template <bool kPeak>
float GainAddKernel(const ZBuffer* src, float gain, ZBuffer* dst)
{
    const float* ps = src->GetData();
    float* pd = dst->GetData();
    const int n = std::min(Capacity(src), Capacity(dst));
    const __m128 g = _mm_set1_ps(gain);
    return RunMaybePeak<kPeak>(Groups(n), std::min(Length(src), n), pd, [&](int i) {
        const __m128 r = _mm_add_ps(_mm_load_ps(pd + i), _mm_mul_ps(_mm_load_ps(ps + i), g));
        _mm_store_ps(pd + i, r);
        return r;
    });
}

} // namespace

ZGainSSE::ZGainSSE()
{
    SetName("ZGainSSE");
}

ZGainSSE::~ZGainSSE() = default;

void ZGainSSE::RampGain(ZBuffer* buf, float startGain, float endGain)
{
    RampGainPeak(buf, startGain, endGain);
}

void ZGainSSE::Multiply(ZBuffer* a, const ZBuffer* b)
{
    MultiplyKernel<false>(a, b);
}

void ZGainSSE::GainRange(ZBuffer* buf, float gain, int offset, int count)
{
    // Whole groups only: a remainder of count % 4 samples stays unscaled. Offsets that
    // are not a multiple of four are served by unaligned access instead of faulting.
    const int n = ClampCount(Length(buf), offset, count);
    if (n == 0)
        return;
    float* p = buf->GetData() + offset;
    const __m128 g = _mm_set1_ps(gain);
    Run(Groups(n), [&](int i) { _mm_storeu_ps(p + i, _mm_mul_ps(_mm_loadu_ps(p + i), g)); });
}

void ZGainSSE::Gain(ZBuffer* buf, float gain)
{
    GainKernel<false>(buf, gain);
}

void ZGainSSE::RampGainTo(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst)
{
    RampGainToPeak(src, startGain, endGain, dst);
}

void ZGainSSE::MultiplyTo(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst)
{
    MultiplyToKernel<false>(a, b, dst);
}

void ZGainSSE::GainTo(const ZBuffer* src, float gain, ZBuffer* dst)
{
    GainToKernel<false>(src, gain, dst);
}

void ZGainSSE::RampGainAdd(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst)
{
    RampGainAddPeak(src, startGain, endGain, dst);
}

void ZGainSSE::MultiplyAdd(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst)
{
    MultiplyAddKernel<false>(a, b, dst);
}

void ZGainSSE::GainAdd(const ZBuffer* src, float gain, ZBuffer* dst)
{
    GainAddKernel<false>(src, gain, dst);
}

void ZGainSSE::GainMinMax(ZBuffer* buf, float gain, float& smallest, float& largest)
{
    const int len = Length(buf);
    float* p = buf->GetData();
    const __m128 g = _mm_set1_ps(gain);
    Run(Groups(Capacity(buf)), [&](int i) { _mm_store_ps(p + i, _mm_mul_ps(_mm_load_ps(p + i), g)); });
    if (len == 0) {
        smallest = largest = 0.0f;
        return;
    }
    // Extremes of the real products only, starting from the first one.
    __m128 lo = _mm_set1_ps(p[0]);
    __m128 hi = lo;
    const int full = len / 4;
    for (int k = 0; k < full; ++k) {
        const __m128 r = _mm_load_ps(p + 4 * k);
        lo = _mm_min_ps(r, lo);
        hi = _mm_max_ps(r, hi);
    }
    alignas(16) float l[4];
    alignas(16) float h[4];
    _mm_store_ps(l, lo);
    _mm_store_ps(h, hi);
    float mn = l[0], mx = h[0];
    for (int i = 1; i < 4; ++i) {
        mn = std::min(mn, l[i]);
        mx = std::max(mx, h[i]);
    }
    for (int i = 4 * full; i < len; ++i) {
        mn = std::min(mn, p[i]);
        mx = std::max(mx, p[i]);
    }
    smallest = mn;
    largest = mx;
}

float ZGainSSE::RampGainPeak(ZBuffer* buf, float startGain, float endGain)
{
    float* p = buf->GetData();
    RampLanes ramp(startGain, endGain, Length(buf));
    return RunWithPeak(Groups(Capacity(buf)), Length(buf), p, [&](int i) {
        const __m128 r = _mm_mul_ps(_mm_load_ps(p + i), ramp.Next());
        _mm_store_ps(p + i, r);
        return r;
    });
}

float ZGainSSE::MultiplyPeak(ZBuffer* a, const ZBuffer* b)
{
    return MultiplyKernel<true>(a, b);
}

float ZGainSSE::GainPeak(ZBuffer* buf, float gain)
{
    return GainKernel<true>(buf, gain);
}

float ZGainSSE::RampGainToPeak(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst)
{
    const float* ps = src->GetData();
    float* pd = dst->GetData();
    const int n = std::min(Capacity(src), Capacity(dst));
    RampLanes ramp(startGain, endGain, Length(src));
    return RunWithPeak(Groups(n), std::min(Length(src), n), pd, [&](int i) {
        const __m128 r = _mm_mul_ps(_mm_load_ps(ps + i), ramp.Next());
        _mm_store_ps(pd + i, r);
        return r;
    });
}

float ZGainSSE::MultiplyToPeak(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst)
{
    return MultiplyToKernel<true>(a, b, dst);
}

float ZGainSSE::GainToPeak(const ZBuffer* src, float gain, ZBuffer* dst)
{
    return GainToKernel<true>(src, gain, dst);
}

float ZGainSSE::RampGainAddPeak(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst)
{
    const float* ps = src->GetData();
    float* pd = dst->GetData();
    const int n = std::min(Capacity(src), Capacity(dst));
    RampLanes ramp(startGain, endGain, Length(src));
    return RunWithPeak(Groups(n), std::min(Length(src), n), pd, [&](int i) {
        const __m128 r = _mm_add_ps(_mm_load_ps(pd + i), _mm_mul_ps(_mm_load_ps(ps + i), ramp.Next()));
        _mm_store_ps(pd + i, r);
        return r;
    });
}

float ZGainSSE::MultiplyAddPeak(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst)
{
    return MultiplyAddKernel<true>(a, b, dst);
}

float ZGainSSE::GainAddPeak(const ZBuffer* src, float gain, ZBuffer* dst)
{
    return GainAddKernel<true>(src, gain, dst);
}

void ZGainSSE::GainAddAt(const ZBuffer* src, float gain, ZBuffer* dst, int dstOffset)
{
    // The destination offset need not be a multiple of four: unaligned stores there.
    const int n = ClampCount(Capacity(dst), dstOffset, Capacity(src));
    if (n == 0)
        return;
    const float* ps = src->GetData();
    float* pd = dst->GetData() + dstOffset;
    const __m128 g = _mm_set1_ps(gain);
    Run(Groups(n), [&](int i) {
        _mm_storeu_ps(pd + i, _mm_add_ps(_mm_loadu_ps(pd + i), _mm_mul_ps(_mm_load_ps(ps + i), g)));
    });
    for (int i = 4 * Groups(n); i < n; ++i)
        pd[i] += gain * ps[i];
}

void ZGainSSE::ComplexMultiply(const ZBuffer* aRe, const ZBuffer* aIm, const ZBuffer* bRe, const ZBuffer* bIm,
                               ZBuffer* outRe, ZBuffer* outIm)
{
    // Same products and sums as the scratch-buffer sequence (re = aRe*bRe + -1*(aIm*bIm),
    // im = bIm*aRe + aIm*bRe), formed in registers so nothing is allocated here.
    const int n = std::min({Capacity(outRe), Capacity(outIm), Capacity(aRe), Capacity(aIm), Capacity(bRe),
                            Capacity(bIm)});
    const float* ar = aRe->GetData();
    const float* ai = aIm->GetData();
    const float* br = bRe->GetData();
    const float* bi = bIm->GetData();
    float* orr = outRe->GetData();
    float* oi = outIm->GetData();
    Run(Groups(n), [&](int i) {
        const __m128 vr = _mm_load_ps(ar + i);
        const __m128 vi = _mm_load_ps(ai + i);
        const __m128 wr = _mm_load_ps(br + i);
        const __m128 wi = _mm_load_ps(bi + i);
        const __m128 re = _mm_sub_ps(_mm_mul_ps(vr, wr), _mm_mul_ps(vi, wi));
        const __m128 im = _mm_add_ps(_mm_mul_ps(wi, vr), _mm_mul_ps(vi, wr));
        _mm_store_ps(orr + i, re);
        _mm_store_ps(oi + i, im);
    });
}

void ZGainSSE::PowerToDb(ZBuffer* buf, float floorDb)
{
    // The threshold and the choice per sample are the plain form's: NaN and
    // anything at or below the threshold give the floor, infinity stays.
    const float threshold = std::pow(10.0f, floorDb / 10.0f);
    if (!(threshold >= 1.17549435e-38f)) {
        ZGain::PowerToDb(buf, floorDb); // subnormal powers would pass: the plain form takes them
        return;
    }
    const int n = Length(buf);
    float* p = buf->GetData();
    const __m128 t = _mm_set1_ps(threshold);
    const __m128 floor = _mm_set1_ps(floorDb);
    const __m128 inf = _mm_set1_ps(HUGE_VALF);
    const __m128 scale = _mm_set1_ps(4.34294481903251828f); // 10 / ln 10
    // Eight at a time where the CPU has AVX2: the same values.
    int i = UseAvx2() ? gainavx2::PowerToDb(p, n, threshold, floorDb) : 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(p + i);
        const __m128 above = _mm_cmpgt_ps(x, t);
        const __m128 isInf = _mm_cmpeq_ps(x, inf);
        __m128 db = _mm_mul_ps(Log4(_mm_and_ps(x, above)), scale);
        db = _mm_or_ps(_mm_and_ps(isInf, inf), _mm_andnot_ps(isInf, db));
        _mm_storeu_ps(p + i, _mm_or_ps(_mm_and_ps(above, db), _mm_andnot_ps(above, floor)));
    }
    for (; i < n; ++i)
        p[i] = p[i] > threshold ? 10.0f * std::log10(p[i]) : floorDb;
}

} // namespace osmy
