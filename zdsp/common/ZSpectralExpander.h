#pragma once

#include "ZDSPObject.h"

#include <vector>

namespace osmy {

class ZBuffer;
class ZGain;
class ZSpectralSmoother;

// Per-bin gain computer of the broadband reduction: tracks each bin's level,
// compares it with the bin's threshold and applies a gain between 1 and the
// bin's reduction, with a soft knee, hysteresis, attack/release factors that
// ramp from low to high bins and an optional transient detector.
class ZSpectralExpander : public ZDSPObject {
public:
    ZSpectralExpander();
    ~ZSpectralExpander() override;

    // bins: at least 3 (one call per hop of (bins - 1) / 2 samples); rate > 0.
    virtual void Init(unsigned bins, float rate);
    virtual void SetSampleRate(float rate);
    virtual void SetAttack(float lowMs, float highMs);
    virtual void SetRelease(float lowMs, float highMs);
    virtual void BuildGainTable(unsigned size);
    virtual void SetSmootherWidth(float width);
    virtual void SetPreserveAttacks(bool preserve);
    // thresholds: linear power; reductions: dB.
    virtual void ProcessLinear(ZBuffer* re, ZBuffer* im, ZBuffer* reOut, ZBuffer* imOut, ZBuffer* thresholds,
                               ZBuffer* reductions);
    // power, thresholds and reductions in dB; re/im may be their own outputs.
    virtual void Process(ZBuffer* re, ZBuffer* im, ZBuffer* reOut, ZBuffer* imOut, ZBuffer* power,
                         ZBuffer* thresholds, ZBuffer* reductions);
    // Keeps the parts of the spectrum below the thresholds (linear power).
    virtual void ProcessComplement(ZBuffer* re, ZBuffer* im, ZBuffer* reOut, ZBuffer* imOut, ZBuffer* thresholds);
    virtual void Reset();

    void SetReductions(ZBuffer* reductions);

    // The one-pole weight that moves a per-hop average three quarters of the
    // way in `ms` milliseconds.
    float Factor(float ms) const;

    unsigned GetBinCount() const { return mBins; }
    float GetSlowFactor() const { return mSlowFactor; }
    ZBuffer* GetAttack() const { return mAttack; }
    ZBuffer* GetRelease() const { return mRelease; }
    ZBuffer* GetGains() const { return mSpectralGain; }
    ZBuffer* GetLevelDB() const { return mOutDelayDB; }
    ZBuffer* GetTrackingFactors() const { return mSmoothCoeff; }
    float GetHysteresisDB(unsigned k) const { return mHysteresisDB[k]; }

private:
    void FillRamp(ZBuffer* target, float low, float high);
    float TableGain(float reduction) const;
    void ApplyGains(ZBuffer* re, ZBuffer* im, ZBuffer* reOut, ZBuffer* imOut);

    bool mPreserveAttacks = false;
    unsigned mBins = 0;
    ZGain* mGain = nullptr;
    ZSpectralSmoother* mSmoother = nullptr;
    ZBuffer* mGainTable = nullptr;
    ZBuffer* mOutDelay = nullptr;
    ZBuffer* mOutDelayDB = nullptr;
    ZBuffer* mSmoothSpectrumDB = nullptr;
    ZBuffer* mAttack = nullptr;
    ZBuffer* mRelease = nullptr;
    ZBuffer* mSpectralPower = nullptr;
    ZBuffer* mSpectralDiff = nullptr;
    ZBuffer* mSmoothSpectralDiff = nullptr;
    ZBuffer* mSpectralGain = nullptr;
    ZBuffer* mPreviousSpectralGain = nullptr;
    ZBuffer* mSmoothCoeff = nullptr;
    std::vector<float> mHysteresisPower;
    std::vector<float> mHysteresisDB;
    float mSampleRate = 44100.0f;
    float mAttackLow = 100.0f;
    float mAttackHigh = 100.0f;
    float mReleaseLow = 300.0f;
    float mReleaseHigh = 300.0f;
    float mSlowFactor = 0.0f; // 90 ms
    float mFastFactor = 0.0f; // 5 ms
    std::vector<float> mReductionFactors;
};

// Throws ZException code 2 "Unable to allocate a ZSpectralExpander." when the
// object cannot be made.
ZSpectralExpander* CreateZSpectralExpander(unsigned bins, float rate);

} // namespace osmy
