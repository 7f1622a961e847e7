#include "ZEnvelopeDetector.h"

#include "ZBuffer.h"
#include "ZException.h"
#include "ZGain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include <emmintrin.h>

namespace osmy {

namespace {

// The power the envelope follows, held to the ceiling.
inline float Power(float x, float ceiling)
{
    // Samples below 2^-63 square into the subnormal range: count them as silence.
    float p = std::fabs(x) >= 0x1p-63f ? x * x : 0.0f;
    if (!(p <= ceiling))
        p = p > ceiling ? ceiling : 0.0f; // NaN is silence
    return p;
}

// step = (env <= p ? attack : release)·(p - env), a step below FLT_MIN none.
// Both products are formed and one is taken: the comparison runs beside the
// subtraction and product instead of ahead of them in the recursion.
inline float NextEnvelope(float env, float p, float attack, float release)
{
    const float difference = p - env;
    const float up = attack * difference;
    const float down = release * difference;
    float step = env <= p ? up : down;
    if (std::fabs(step) < FLT_MIN)
        step = 0.0f;
    return env + step;
}

} // namespace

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
        env = NextEnvelope(env, Power(s[i], mCeiling), mAttackFactor, mReleaseFactor);
        d[i] = env;
    }
    mEnvelope = env;
}

void ZEnvelopeDetector::ProcessPair(ZEnvelopeDetector& first, const ZBuffer* firstSource, ZBuffer* firstDestination,
                                    ZEnvelopeDetector& second, const ZBuffer* secondSource,
                                    ZBuffer* secondDestination)
{
    // One detector's output the other's input (or both outputs in one buffer)
    // would see the other's samples in a different order: one after the other.
    const bool whole = firstSource && firstDestination && secondSource && secondDestination && &first != &second;
    const float* s0 = whole ? firstSource->GetData() : nullptr;
    const float* s1 = whole ? secondSource->GetData() : nullptr;
    float* d0 = whole ? firstDestination->GetData() : nullptr;
    float* d1 = whole ? secondDestination->GetData() : nullptr;
    const uint32_t n = whole ? std::min(firstSource->GetLength(), firstDestination->GetLength()) : 0;
    if (!whole || d0 == s1 || d1 == s0 || d0 == d1 ||
        n != std::min(secondSource->GetLength(), secondDestination->GetLength())) {
        first.Process(firstSource, firstDestination);
        second.Process(secondSource, secondDestination);
        return;
    }
    // Lane 0 the first detector, lane 1 the second, Process's operations per
    // lane without branches: comparisons become masks, choices selects, and
    // both products are formed so the choice waits on neither. Magnitude
    // tests compare the bits as integers (NaN's bits lie above inf's).
    const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
    const __m128i audible = _mm_set1_epi32(0x1fffffff);  // 2^-63 less one step: below 2^-63 is silence
    const __m128i subnormal = _mm_set1_epi32(0x007fffff); // a step at or below: none
    const __m128 ceiling = _mm_setr_ps(first.mCeiling, second.mCeiling, 0.0f, 0.0f);
    const __m128 attack = _mm_setr_ps(first.mAttackFactor, second.mAttackFactor, 0.0f, 0.0f);
    const __m128 release = _mm_setr_ps(first.mReleaseFactor, second.mReleaseFactor, 0.0f, 0.0f);
    __m128 env = _mm_setr_ps(std::isfinite(first.mEnvelope) ? first.mEnvelope : 0.0f,
                             std::isfinite(second.mEnvelope) ? second.mEnvelope : 0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < n; ++i) {
        const __m128 x = _mm_unpacklo_ps(_mm_load_ss(s0 + i), _mm_load_ss(s1 + i));
        // Heard: |x| at or above 2^-63, and not NaN.
        const __m128i bits = _mm_and_si128(_mm_castps_si128(x), magnitude);
        const __m128 heard = _mm_and_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(bits, audible)), _mm_cmpord_ps(x, x));
        const __m128 p = _mm_min_ps(_mm_and_ps(heard, _mm_mul_ps(x, x)), ceiling);
        const __m128 difference = _mm_sub_ps(p, env);
        const __m128 up = _mm_mul_ps(attack, difference);
        const __m128 down = _mm_mul_ps(release, difference);
        const __m128 rising = _mm_cmple_ps(env, p); // false for a NaN envelope, as in Process
        __m128 step = _mm_or_ps(_mm_and_ps(rising, up), _mm_andnot_ps(rising, down));
        const __m128i stepBits = _mm_and_si128(_mm_castps_si128(step), magnitude);
        step = _mm_and_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(stepBits, subnormal)), step);
        env = _mm_add_ps(env, step);
        _mm_store_ss(d0 + i, env);
        _mm_store_ss(d1 + i, _mm_shuffle_ps(env, env, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    first.mEnvelope = _mm_cvtss_f32(env);
    second.mEnvelope = _mm_cvtss_f32(_mm_shuffle_ps(env, env, _MM_SHUFFLE(1, 1, 1, 1)));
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
