#pragma once

#include "ZDSPObject.h"

#include <cstdint>

namespace osmy {

class ZBuffer;

// Follows the power of a signal with separate attack and release times (ms).
// Per sample (Process, the noise gate's level detector) or per block
// (MeasureBlock, the meter's level, peak and over detector). Allocation-free
// after construction.
class ZEnvelopeDetector : public ZDSPObject {
public:
    ZEnvelopeDetector();
    ~ZEnvelopeDetector() override;

    // Level of the block in dB (smoothed over blocks); also updates the peak
    // and the over counts.
    virtual float MeasureBlock(const ZBuffer* buffer);
    // The same over the first `count` samples (a block shorter than its buffer).
    float MeasureSamples(const float* samples, uint32_t count);

    void SetAttack(float ms);
    void SetRelease(float ms);
    // Largest power the envelope follows; louder input is held there, so the
    // release always starts from a bounded level (and nothing overflows).
    void SetCeiling(float power) { mCeiling = power > 0.0f ? power : mCeiling; }
    void SetSampleRate(float rate);
    void Reset();
    // destination[i] = envelope after source[i]; the buffers may be the same.
    // Runs over the shorter of the two lengths.
    void Process(const ZBuffer* source, ZBuffer* destination);

    // Two detectors (a stereo pair) over their blocks at once, their
    // recursions interleaved: the same envelopes, to the bit, as Process on
    // each. Each pair of buffers as in Process; unequal lengths, a missing
    // buffer or buffers shared between the two take Process on each.
    static void ProcessPair(ZEnvelopeDetector& first, const ZBuffer* firstSource, ZBuffer* firstDestination,
                            ZEnvelopeDetector& second, const ZBuffer* secondSource, ZBuffer* secondDestination);

    // The one-pole factor of a time: 1 for t <= 0, else 1 - 0.25^(1 / (t * 0.001 * rate)).
    static float TimeToFactor(float ms, float rate);

    float GetSampleRate() const { return mSampleRate; }
    float GetAttackFactor() const { return mAttackFactor; }
    float GetReleaseFactor() const { return mReleaseFactor; }
    float GetEnvelope() const { return mEnvelope; }
    float GetLevel() const { return mLevel; }
    float GetPeak() const { return mPeak; }
    float GetPeakHoldTime() const { return mPeakHoldTime; }
    void SetPeakHoldTime(float seconds) { mPeakHoldTime = seconds; }
    int GetOverEvents() const { return mOverEvents; }
    void SetOverEvents(int count) { mOverEvents = count; }
    int GetRunLength() const { return mRunLength; }
    int GetLastRunLength() const { return mLastRunLength; }
    int GetOverSamples() const { return mOverSamples; }

private:
    float mSampleRate = 44100.0f;
    float mAttackTime = 1.0f;
    float mReleaseTime = 1.0f;
    float mAttackFactor = 0.0f;
    float mReleaseFactor = 0.0f;
    float mBlockAttackFactor = 0.0f;
    float mBlockReleaseFactor = 0.0f;
    bool mFactorsChanged = true;
    float mEnvelope = 0.0f;
    float mCeiling = 1e30f;
    float mLevel = -144.0f;
    float mPeak = 0.0f;
    float mPeakHoldTime = 3.0f;
    float mPeakHoldTimer = 0.0f;
    int mOverEvents = 0;
    int mRunLength = 0;
    int mLastRunLength = 0;
    int mOverSamples = 0;
    int mLastBlockLength = 0;
};

// With plain set, or on processor class 1, 3 or 4, a new detector; otherwise,
// or when allocation fails, ZException code 2 "Unable to allocate a ZEnvelopeDetector.".
ZEnvelopeDetector* CreateZEnvelopeDetector(bool plain);

} // namespace osmy
