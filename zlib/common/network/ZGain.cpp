/*
 * Implements the plain kernels of ZGain and the choice between the plain and packed forms.
 * GetProcessorClass caches the detected class in an atomic unless a forced class overrides it, and
 * CreateZGain maps class 1 to ZGain and 3 or 4 to ZGainSSE. Each kernel derives its sample count
 * from Length, ClampCount and std::min over its buffers before touching any data, so the shortest
 * buffer bounds the run. Written and added products pass through GuardedProduct, in-place scaling
 * does not, and the peak forms fold each written sample into a running absolute maximum that
 * starts at 0.
 */
#include "ZGain.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "ZBuffer.h"
#include "ZException.h"
#include "ZGainKernels.h"
#include "ZString.h"

namespace osmy {

using namespace gainkernels;

namespace {

// Detection only yields 1 or 3, so 0 is free to mean not yet detected here and not forced in
// gForcedClass.
std::atomic<int> gDetectedClass{0};
std::atomic<int> gForcedClass{0};

int DetectProcessorClass()
{
    // GCC needs the feature data initialised before __builtin_cpu_supports when the query may run
    // before static constructors.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") ? 3 : 1;
}

// Decibel thresholds, fixed once at start-up in the precision the conversions use.
const float kPowerThreshold96 = static_cast<float>(std::pow(10.0, static_cast<double>(-9.6f)));
// -96 dB as thresholds: 10^-9.6 for power (10 log10) and 10^-4.8 for amplitude (20 log10), so
// samples at or under them map to exactly -96.
const float kAmplitudeThreshold96 = static_cast<float>(std::pow(10.0, static_cast<double>(-4.8f)));

inline float Abs(float x)
{
    return std::fabs(x);
}

inline void Track(float& peak, float value)
{
    const float a = Abs(value);
    if (a > peak)
        peak = a;
}

} // namespace

int GetProcessorClass()
{
    const int forced = gForcedClass.load(std::memory_order_relaxed);
    if (forced != 0)
        return forced;
    int cls = gDetectedClass.load(std::memory_order_relaxed);
    if (cls == 0) {
        // Concurrent first calls compute the same value.
        cls = DetectProcessorClass();
        gDetectedClass.store(cls, std::memory_order_relaxed);
    }
    return cls;
}

void ForceProcessorClass(int processorClass)
{
    gForcedClass.store(processorClass, std::memory_order_relaxed);
}

ZGain* CreateZGain(bool forcePlain)
{
    ZGain* gain = nullptr;
    // Any class other than 1, 3 or 4, such as a forced 2, leaves gain null and ends in the throw
    // below; nothrow new sends an allocation failure down the same path.
    const int cls = forcePlain ? 1 : GetProcessorClass();
    if (cls == 1)
        gain = new (std::nothrow) ZGain();
    else if (cls == 3 || cls == 4)
        gain = new (std::nothrow) ZGainSSE();
    if (gain == nullptr)
        ZTHROW(2, "Could not create a ZGain object");
    return gain;
}

ZGain::ZGain()
{
    SetName("ZGain");
}

ZGain::~ZGain() = default;

// --- in place, unguarded ---

void ZGain::RampGain(ZBuffer* buf, float startGain, float endGain)
{
    const int n = Length(buf);
    // With n = 5, start 0 and end 1, step is 0.25 and the samples are scaled by 0, 0.25, 0.5,
    // 0.75, 1; g grows by repeated addition, so rounding can leave the last gain slightly off
    // endGain.
    const float step = RampStep(startGain, endGain, n);
    float* p = buf->GetData();
    float g = startGain;
    for (int i = 0; i < n; ++i) {
        p[i] *= g;
        g += step;
    }
}

void ZGain::Multiply(ZBuffer* a, const ZBuffer* b)
{
    // Only the overlap of the two buffers is scaled; samples of a past b's length keep their
    // values.
    const int n = std::min(Length(a), Length(b));
    float* pa = a->GetData();
    const float* pb = b->GetData();
    for (int i = 0; i < n; ++i)
        pa[i] *= pb[i];
}

void ZGain::GainRange(ZBuffer* buf, float gain, int offset, int count)
{
    const int n = ClampCount(Length(buf), offset, count);
    // When nothing is scaled the pointer stays at the start, so an offset beyond the buffer never
    // forms an out-of-range address.
    float* p = buf->GetData() + (n > 0 ? offset : 0);
    for (int i = 0; i < n; ++i)
        p[i] *= gain;
}

void ZGain::Gain(ZBuffer* buf, float gain)
{
    const int n = Length(buf);
    float* p = buf->GetData();
    for (int i = 0; i < n; ++i)
        p[i] *= gain;
}

float ZGain::MultiplySum(ZBuffer* a, const ZBuffer* b, int count)
{
    // count is trimmed to a's length from offset 0, then to b's; the products replace a's samples
    // and their signed sum is returned, 0 for an empty run.
    const int n = std::min(ClampCount(Length(a), 0, count), Length(b));
    float* pa = a->GetData();
    const float* pb = b->GetData();
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        pa[i] *= pb[i];
        sum += pa[i];
    }
    return sum;
}

// --- written or added: guarded products ---

void ZGain::MultiplyRangeTo(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst, int aOffset, int dstOffset,
                            int bOffset, int count)
{
    // Each ClampCount narrows the run against one buffer and its own offset, so the three offsets
    // can differ while the count fits all three; a zero run returns before any offset pointer is
    // formed.
    int n = ClampCount(Length(a), aOffset, count);
    n = ClampCount(Length(b), bOffset, n);
    n = ClampCount(Length(dst), dstOffset, n);
    if (n == 0)
        return;
    const float* pa = a->GetData() + aOffset;
    const float* pb = b->GetData() + bOffset;
    float* pd = dst->GetData() + dstOffset;
    for (int i = 0; i < n; ++i)
        pd[i] = GuardedProduct(pa[i], pb[i]);
}

void ZGain::RampGainTo(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst)
{
    // The plain write and add forms without a peak reuse the peak kernels and drop the returned
    // value, so both share one loop.
    RampGainToPeak(src, startGain, endGain, dst);
}

void ZGain::MultiplyTo(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst)
{
    MultiplyToPeak(a, b, dst);
}

void ZGain::GainRangeTo(const ZBuffer* src, float gain, ZBuffer* dst, int offset, int count)
{
    // One offset applies to both buffers, and the count is limited by the shorter of them.
    const int n = ClampCount(std::min(Length(src), Length(dst)), offset, count);
    if (n == 0)
        return;
    const float* ps = src->GetData() + offset;
    float* pd = dst->GetData() + offset;
    for (int i = 0; i < n; ++i)
        pd[i] = GuardedProduct(gain, ps[i]);
}

void ZGain::GainTo(const ZBuffer* src, float gain, ZBuffer* dst)
{
    GainToPeak(src, gain, dst);
}

void ZGain::RampGainAdd(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst)
{
    RampGainAddPeak(src, startGain, endGain, dst);
}

void ZGain::MultiplyAddCount(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst, int count)
{
    // count is clamped to the shortest of the three buffers; dst keeps its samples and the guarded
    // products are added to them.
    const int n = ClampCount(std::min({Length(a), Length(b), Length(dst)}), 0, count);
    const float* pa = a->GetData();
    const float* pb = b->GetData();
    float* pd = dst->GetData();
    for (int i = 0; i < n; ++i)
        pd[i] += GuardedProduct(pa[i], pb[i]);
}

void ZGain::MultiplyAdd(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst)
{
    MultiplyAddPeak(a, b, dst);
}

void ZGain::GainAddCount(const ZBuffer* src, float gain, ZBuffer* dst, int count)
{
    const int n = ClampCount(std::min(Length(src), Length(dst)), 0, count);
    const float* ps = src->GetData();
    float* pd = dst->GetData();
    for (int i = 0; i < n; ++i)
        pd[i] += GuardedProduct(gain, ps[i]);
}

void ZGain::GainAdd(const ZBuffer* src, float gain, ZBuffer* dst)
{
    GainAddPeak(src, gain, dst);
}

void ZGain::GainMinMax(ZBuffer* buf, float gain, float& smallest, float& largest)
{
    const int n = Length(buf);
    float* p = buf->GetData();
    // An empty buffer reports 0 for both bounds instead of leaving the outputs untouched.
    if (n == 0) {
        smallest = largest = 0.0f;
        return;
    }
    // From the first product, so a block entirely above 100 or below -100 reports
    // its true extremes.
    p[0] *= gain;
    float lo = p[0], hi = p[0];
    for (int i = 1; i < n; ++i) {
        p[i] *= gain;
        if (p[i] < lo)
            lo = p[i];
        if (p[i] > hi)
            hi = p[i];
    }
    smallest = lo;
    largest = hi;
}

float ZGain::RampGainPeak(ZBuffer* buf, float startGain, float endGain)
{
    const int n = Length(buf);
    const float step = RampStep(startGain, endGain, n);
    float* p = buf->GetData();
    float g = startGain;
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        p[i] *= g;
        Track(peak, p[i]);
        g += step;
    }
    return peak;
}

float ZGain::MultiplyPeak(ZBuffer* a, const ZBuffer* b)
{
    const int n = std::min(Length(a), Length(b));
    float* pa = a->GetData();
    const float* pb = b->GetData();
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        pa[i] *= pb[i];
        Track(peak, pa[i]);
    }
    return peak;
}

float ZGain::GainPeak(ZBuffer* buf, float gain)
{
    const int n = Length(buf);
    float* p = buf->GetData();
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        p[i] *= gain;
        Track(peak, p[i]);
    }
    return peak;
}

float ZGain::RampGainToPeak(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst)
{
    const int len = Length(src);
    const int n = std::min(len, Length(dst));
    // The step is taken over src's full length while n may be shorter: with src of 5, dst of 3,
    // start 0 and end 1, the gains 0, 0.25, 0.5 are written and the ramp stops short of endGain
    // rather than compressing.
    const float step = RampStep(startGain, endGain, len);
    const float* ps = src->GetData();
    float* pd = dst->GetData();
    float g = startGain;
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        pd[i] = GuardedProduct(ps[i], g);
        Track(peak, pd[i]);
        g += step;
    }
    return peak;
}

float ZGain::MultiplyToPeak(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst)
{
    const int n = std::min({Length(a), Length(b), Length(dst)});
    const float* pa = a->GetData();
    const float* pb = b->GetData();
    float* pd = dst->GetData();
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        pd[i] = GuardedProduct(pa[i], pb[i]);
        Track(peak, pd[i]);
    }
    return peak;
}

float ZGain::GainToPeak(const ZBuffer* src, float gain, ZBuffer* dst)
{
    const int n = std::min(Length(src), Length(dst));
    const float* ps = src->GetData();
    float* pd = dst->GetData();
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        pd[i] = GuardedProduct(gain, ps[i]);
        Track(peak, pd[i]);
    }
    return peak;
}

float ZGain::RampGainAddPeak(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst)
{
    const int len = Length(src);
    const int n = std::min(len, Length(dst));
    // As in RampGainToPeak the step follows src's length, and the peak is of the summed samples in
    // dst, not of the added products.
    const float step = RampStep(startGain, endGain, len);
    const float* ps = src->GetData();
    float* pd = dst->GetData();
    float g = startGain;
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        pd[i] += GuardedProduct(ps[i], g);
        Track(peak, pd[i]);
        g += step;
    }
    return peak;
}

float ZGain::MultiplyAddPeak(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst)
{
    const int n = std::min({Length(a), Length(b), Length(dst)});
    const float* pa = a->GetData();
    const float* pb = b->GetData();
    float* pd = dst->GetData();
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        pd[i] += GuardedProduct(pa[i], pb[i]);
        Track(peak, pd[i]);
    }
    return peak;
}

float ZGain::GainAddPeak(const ZBuffer* src, float gain, ZBuffer* dst)
{
    const int n = std::min(Length(src), Length(dst));
    const float* ps = src->GetData();
    float* pd = dst->GetData();
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        pd[i] += GuardedProduct(gain, ps[i]);
        Track(peak, pd[i]);
    }
    return peak;
}

void ZGain::GainAddAt(const ZBuffer* src, float gain, ZBuffer* dst, int dstOffset)
{
    // The run is src's length cut to the room left in dst after dstOffset; a zero run returns
    // before dstOffset is added to the pointer.
    const int n = ClampCount(Length(dst), dstOffset, Length(src));
    if (n == 0)
        return;
    const float* ps = src->GetData();
    float* pd = dst->GetData() + dstOffset;
    for (int i = 0; i < n; ++i)
        pd[i] += GuardedProduct(gain, ps[i]);
}

// --- decibels (shared by both forms) ---

void ZGain::PowerToDb(ZBuffer* buf, float floorDb)
{
    // With floorDb -60 the threshold is 1e-6: 1e-3 becomes -30, while 1e-7, zero, negatives and
    // NaN fail the comparison and become -60, so log10 never sees a non-positive value.
    const float threshold = std::pow(10.0f, floorDb / 10.0f);
    const int n = Length(buf);
    float* p = buf->GetData();
    for (int i = 0; i < n; ++i)
        p[i] = p[i] > threshold ? 10.0f * std::log10(p[i]) : floorDb;
}

void ZGain::PowerToDb96(ZBuffer* buf)
{
    const int n = Length(buf);
    float* p = buf->GetData();
    for (int i = 0; i < n; ++i)
        p[i] = p[i] > kPowerThreshold96 ? 10.0f * std::log10(p[i]) : -96.0f;
}

void ZGain::AmplitudeToDb96(ZBuffer* buf)
{
    const int n = Length(buf);
    float* p = buf->GetData();
    // Amplitude uses 20 log10, so 0.5 gives about -6.02 dB; anything at or under 10^-4.8 gives
    // -96.
    for (int i = 0; i < n; ++i)
        p[i] = p[i] > kAmplitudeThreshold96 ? 20.0f * std::log10(p[i]) : -96.0f;
}

void ZGain::ComplexMultiply(const ZBuffer* aRe, const ZBuffer* aIm, const ZBuffer* bRe, const ZBuffer* bIm,
                            ZBuffer* outRe, ZBuffer* outIm)
{
    // All six buffers bound the run, not outRe alone.
    const int n = std::min({Length(outRe), Length(outIm), Length(aRe), Length(aIm), Length(bRe), Length(bIm)});
    const float* ar = aRe->GetData();
    const float* ai = aIm->GetData();
    const float* br = bRe->GetData();
    const float* bi = bIm->GetData();
    float* orr = outRe->GetData();
    float* oi = outIm->GetData();
    for (int i = 0; i < n; ++i) {
        // Both parts are computed before either is stored, so outRe or outIm may be the same
        // buffer as an input without corrupting the other part.
        const float re = ar[i] * br[i] - ai[i] * bi[i];
        const float im = ar[i] * bi[i] + ai[i] * br[i];
        orr[i] = re;
        oi[i] = im;
    }
}

} // namespace osmy
