/*
 * Implements the bin-smoothing filters. Init builds a normalised kernel of mWidth taps and sizes
 * the median scratch. Smooth and SmoothAboveLowBand both go through SmoothFrom, which copies the
 * low bins and the top bins unchanged and filters the bins between. Spread reads only its source.
 * Median uses mWidth and shares mScratch across calls, so Init must run before it or any
 * smoothing; CreateZSpectralSmoother does this.
 */
#include "ZSpectralSmoother.h"

#include "ZBuffer.h"
#include "ZException.h"
#include "ZSpectrumKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace osmy {

ZSpectralSmoother::ZSpectralSmoother()
{
    SetName("ZSpectralSmoother");
}

ZSpectralSmoother::~ZSpectralSmoother() = default;

void ZSpectralSmoother::Init(unsigned n)
{
    if (n == 0)
        n = 1;
    mWidth = n;
    mKernel.assign(n + 1, 0.0f);
    mScratch.assign(n, 0.0f);
    // Weights are the falling half of a Hamming window: i + n runs from n to 2n - 1, so the angle
    // goes from π towards 2π and kernel[0] is 1. For n = 2 the raw kernel is {1, 0.54} and the
    // total is 1 + 2 * 0.54 = 2.08, which normalises it to about {0.4808, 0.2596}; centre plus
    // both sides then sums to 1.
    const float theta = 6.2831855f / static_cast<float>(2 * n);
    for (unsigned i = 0; i < n; ++i)
        mKernel[i] = 0.54f - 0.46f * std::cos(theta * static_cast<float>(i + n));
    float sides = 0.0f;
    for (unsigned i = 1; i < n; ++i)
        sides += mKernel[i];
    const float total = mKernel[0] + 2.0f * sides;
    for (unsigned i = 0; i < n; ++i)
        mKernel[i] /= total;
}

void ZSpectralSmoother::SmoothFrom(const float* s, float* d, unsigned len, unsigned lowBand)
{
    const unsigned n = mWidth;
    // Bin k in [begin, end) reads s[k - n + 1] to s[k + n - 1], so begin must be at least n - 1
    // and end stops at len - n. For len = 513 and n = 2 through SmoothAboveLowBand, begin = 32 and
    // end = 511, so bins 0 to 31 and 511 to 512 pass through unchanged. When begin passes top, end
    // equals begin and every bin is copied.
    const unsigned top = len > n ? len - n : 0; // first bin of the unsmoothed top
    const unsigned begin = std::min(lowBand, len);
    const unsigned end = std::max(top, begin);
    for (unsigned k = 0; k < begin; ++k)
        d[k] = s[k];
    if (n == 2) {
        // The width every user takes, in a loop the compiler vectorises; the
        // same sums in the same order as the general loop.
        spectrumkernels::Smooth3(d, s, mKernel[0], mKernel[1], begin, end);
    } else {
        for (unsigned k = begin; k < end; ++k) {
            float acc = mKernel[0] * s[k];
            for (unsigned i = 1; i < n; ++i)
                acc += mKernel[i] * (s[k - i] + s[k + i]);
            d[k] = acc;
        }
    }
    for (unsigned k = end; k < len; ++k)
        d[k] = s[k];
}

void ZSpectralSmoother::Smooth(ZBuffer* source, ZBuffer* destination)
{
    SmoothFrom(source->GetData(), destination->GetData(), source->GetLength(), mWidth);
}

void ZSpectralSmoother::SmoothAboveLowBand(ZBuffer* source, ZBuffer* destination)
{
    const unsigned len = source->GetLength();
    const unsigned lowBand = std::max(len / 16, mWidth - 1);
    SmoothFrom(source->GetData(), destination->GetData(), len, lowBand);
}

void ZSpectralSmoother::Spread(ZBuffer* source, ZBuffer* destination)
{
    const unsigned len = source->GetLength();
    const float* s = source->GetData();
    float* d = destination->GetData();
    if (len < 2) {
        if (len == 1)
            d[0] = s[0];
        return;
    }
    const float last = static_cast<float>(len - 1);
    d[0] = s[0];
    // Forward pass lets each peak decay upwards by a factor rising from 0.4; the backward pass
    // then lets it decay downwards by a factor rising from 0.2. For s = {0, 10, 0}: the forward
    // pass gives {0, 10, 6}, the top bin is raised to {0, 10, 10}, and the backward pass gives {2,
    // 10, 10}.
    for (unsigned k = 1; k < len; ++k) {
        const float f = 0.4f + 0.4f * static_cast<float>(k - 1) / last;
        d[k] = std::max(s[k], d[k - 1] * f);
    }
    d[len - 1] = std::max(d[len - 1], d[len - 2]);
    for (unsigned k = len - 1; k-- > 0;) {
        const float r = 0.2f + 0.4f * static_cast<float>(k) / last;
        d[k] = std::max(d[k], d[k + 1] * r);
    }
}

void ZSpectralSmoother::Median(ZBuffer* source, ZBuffer* destination)
{
    const unsigned len = source->GetLength();
    const float* s = source->GetData();
    float* d = destination->GetData();
    const unsigned n = mWidth;
    const unsigned h = n / 2;
    for (unsigned k = 0; k < len; ++k) {
        // Only whole windows s[k - h] to s[k - h + n - 1] are sorted; near the edges the source
        // value is copied. For n = 3 and a window {5, 1, 9}, the sort gives {1, 5, 9} and d[k] is
        // 5. For an even n, w[h] is the upper of the two middle values.
        if (k < h || k + h >= len || k - h + n > len) {
            d[k] = s[k];
            continue;
        }
        float* w = mScratch.data();
        std::memcpy(w, s + (k - h), n * sizeof(float));
        // Exchange sort: n is a handful of values.
        for (unsigned a = 0; a + 1 < n; ++a)
            for (unsigned b = a + 1; b < n; ++b)
                if (w[b] < w[a])
                    std::swap(w[a], w[b]);
        d[k] = w[h];
    }
}

ZSpectralSmoother* CreateZSpectralSmoother(unsigned n)
{
    ZSpectralSmoother* smoother = new (std::nothrow) ZSpectralSmoother();
    if (!smoother)
        ZTHROW(2, "Unable to allocate a ZSpectralSmoother.");
    // Init can fail while sizing its vectors, so the object is deleted before the error goes on.
    // On success the caller owns the returned pointer.
    try {
        smoother->Init(n);
    } catch (...) {
        delete smoother;
        throw;
    }
    return smoother;
}

} // namespace osmy
