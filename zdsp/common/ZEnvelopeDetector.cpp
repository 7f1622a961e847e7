#include "ZEnvelopeDetector.h"

#include "ZBuffer.h"
#include "ZException.h"
#include "ZGain.h"

#include <cfloat>
#include <cmath>
#include <new>

namespace osmy {

ZEnvelopeDetector::ZEnvelopeDetector()
{
    SetName("ZEnvelopeDetector");
}

ZEnvelopeDetector::~ZEnvelopeDetector() = default;

float ZEnvelopeDetector::TimeToFactor(float ms, float rate)
{
    if (ms <= 0.0f || rate <= 0.0f)
        return 1.0f;
    const float seconds = ms * 0.001f;
    return 1.0f - std::pow(0.25f, 1.0f / (seconds * rate));
}

void ZEnvelopeDetector::SetAttack(float ms)
{
    mAttackTime = ms;
    mAttackFactor = TimeToFactor(ms, mSampleRate);
    mFactorsChanged = true;
}

void ZEnvelopeDetector::SetRelease(float ms)
{
    mReleaseTime = ms;
    mReleaseFactor = TimeToFactor(ms, mSampleRate);
    mFactorsChanged = true;
}

void ZEnvelopeDetector::SetSampleRate(float rate)
{
    mSampleRate = rate;
    SetAttack(mAttackTime);
    SetRelease(mReleaseTime);
}

void ZEnvelopeDetector::Reset()
{
    mEnvelope = 0.0f;
    mLevel = -144.0f;
    mPeak = 0.0f;
    mPeakHoldTimer = 0.0f;
    mOverEvents = 0;
    mRunLength = 0;
    mLastRunLength = 0;
    mOverSamples = 0;
}

void ZEnvelopeDetector::Process(const ZBuffer* source, ZBuffer* destination)
{
    if (!source || !destination)
        return;
    const uint32_t n = std::min(source->GetLength(), destination->GetLength());
    const float* s = source->GetData();
    float* d = destination->GetData();
    float env = std::isfinite(mEnvelope) ? mEnvelope : 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const float x = s[i];
        // Samples below 2^-63 square into the subnormal range: count them as silence.
        float p = std::fabs(x) >= 0x1p-63f ? x * x : 0.0f;
        if (!(p <= mCeiling))
            p = p > mCeiling ? mCeiling : 0.0f; // NaN is silence
        const float c = env <= p ? mAttackFactor : mReleaseFactor;
        float step = c * (p - env);
        if (std::fabs(step) < FLT_MIN)
            step = 0.0f;
        env += step;
        d[i] = env;
    }
    mEnvelope = env;
}

float ZEnvelopeDetector::MeasureBlock(const ZBuffer* buffer)
{
    if (!buffer)
        return mLevel;
    return MeasureSamples(buffer->GetData(), buffer->GetLength());
}

float ZEnvelopeDetector::MeasureSamples(const float* s, uint32_t n)
{
    if (!s || n == 0)
        return mLevel;
    const float rate = mSampleRate > 0.0f ? mSampleRate : 44100.0f;
    mPeakHoldTimer += static_cast<float>(n) / rate;
    if (mPeakHoldTimer > mPeakHoldTime)
        mPeak = 0.0f;

    double sum = 0.0;
    float prev = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        float g = s[i] * s[i];
        if (!(g >= FLT_MIN))
            g = 0.0f; // zero, subnormal (and NaN) squares count as silence
        sum += g;
        if (g > mPeak) {
            mPeak = g;
            mPeakHoldTimer = 0.0f;
        }
        // A sample of exactly full scale continues a run only after one at or above it.
        const bool over = g > 1.0f || (g == 1.0f && prev >= 1.0f);
        if (over) {
            ++mOverSamples;
            if (mRunLength == 0)
                ++mOverEvents;
            ++mRunLength;
        } else if (mRunLength != 0) {
            mLastRunLength = mRunLength;
            mRunLength = 0;
        }
        prev = g;
    }

    const double mean = sum / n;
    const float blockLevel = mean > 0.0 ? static_cast<float>(10.0 * std::log10(mean)) : -144.0f;
    if (mFactorsChanged || static_cast<int>(n) != mLastBlockLength) {
        mBlockReleaseFactor = 1.0f - std::pow(1.0f - mReleaseFactor, static_cast<float>(n));
        mBlockAttackFactor = 1.0f - std::pow(1.0f - mAttackFactor, static_cast<float>(n));
        mLastBlockLength = static_cast<int>(n);
        mFactorsChanged = false;
    }
    const float c = mLevel > blockLevel ? mBlockReleaseFactor : mBlockAttackFactor;
    mLevel = mLevel + (blockLevel - mLevel) * c;
    return mLevel;
}

ZEnvelopeDetector* CreateZEnvelopeDetector(bool plain)
{
    const int processorClass = GetProcessorClass();
    if (!plain && processorClass != 1 && processorClass != 3 && processorClass != 4)
        ZTHROW(ZException::kOutOfMemory, "Unable to allocate a ZEnvelopeDetector.");
    ZEnvelopeDetector* detector = new (std::nothrow) ZEnvelopeDetector();
    if (!detector)
        ZTHROW(ZException::kOutOfMemory, "Unable to allocate a ZEnvelopeDetector.");
    return detector;
}

} // namespace osmy
