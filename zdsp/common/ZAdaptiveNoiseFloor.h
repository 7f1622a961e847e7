#pragma once

#include "ZDSPObject.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace osmy {

class ZBuffer;
class ZGain;
class ZSpectralSmoother;

// Follows the noise floor of every bin from histograms of the smoothed level:
// a bin whose level sits near its 5 % level quantile counts as noise, and the
// threshold follows the 3 % quantile of such noise levels. A learning run also
// collects the median of that quantile as a fixed profile.
class ZAdaptiveNoiseFloor : public ZDSPObject {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr unsigned kBins = 513;
    static constexpr int kNoiseClasses = 180; // half-dB classes from -120 dB

    ZAdaptiveNoiseFloor();
    ~ZAdaptiveNoiseFloor() override;

    void Init(float rate, unsigned channels);
    void Reset();
    void SetSampleRate(float rate);
    void SetAdaptTime(float seconds);
    void SetFloorOffset(float dB);
    // Converts power (linear, in place) to dB and writes thresholds in dB.
    // Returns true when a learning run has finished.
    bool Process(ZBuffer* power, ZBuffer* thresholds, int channel, bool learning, bool silent);
    // The learnt profile in dB.
    void GetFloor(ZBuffer* destination, int channel);

    float GetFastFactor() const { return mFastFactor; }
    float GetSlowFactor() const { return mSlowFactor; }
    int GetWarmUpHops() const { return mWarmUpHops; }
    int GetLimitHops() const { return mLimitHops; }
    int GetCountedHops(int channel) const { return mCountedHops[channel]; }
    ZBuffer* GetLevel(int channel) const { return mLevel[channel]; }

private:
    // One tracked quantile per bin: the class index and the mass of classes
    // 0..index. Class c of the bin's histogram is hist[c * stride].
    static int TrackAdd(float* hist, std::size_t stride, int classes, int& index, float& mass, int j, float g,
                        float target);
    // Decays a histogram and its masses by `factor` through its scale (see mLevelScale).
    static void Decay(float& scale, float factor, float* hist, std::size_t stride, std::size_t classes, float* mass,
                      std::size_t masses);
    bool ValidChannel(int channel) const { return channel >= 0 && channel < static_cast<int>(mChannels); }
    struct Hop;
    // The per-bin step of a hop outside a learning run in passes: cells, noise
    // decisions, scales and thresholds several bins at a time (ZNoiseFloorKernels:
    // AVX2 where the CPU has it, else SSE2), the additions one indexed pass per
    // histogram, and walks only for the bins flagged as possibly moving. The
    // same operations per bin as the bin-by-bin loop in Process (the reference
    // form), so the same results to the bit.
    void TrackBinsPacked(const Hop& hop);

    float mFastFactor = 0.0f;
    float mSlowFactor = 0.0f;
    int mWarmUpHops = 0;
    int mLimitHops = 0;
    int mCountedHops[kMaxChannels] = {};
    int mLearningHops[kMaxChannels] = {};
    float mChangeMeasure[kMaxChannels] = {};
    float mAdaptTime = 5.0f;
    float mFloorOffset = 0.0f;
    // Nothing changed since the last Reset: set-up resets the network many
    // times over, and clearing the histograms again each time cost more than
    // making the whole instance.
    bool mPristine = false;
    ZGain* mGain = nullptr;
    ZSpectralSmoother* mSmoother = nullptr;
    ZBuffer* mLevel[kMaxChannels] = {};
    ZBuffer* mScratch = nullptr;
    // The level and noise histograms are stored class by class (a row of all
    // bins per class): one hop's additions to neighbouring bins, whose levels are
    // close, mostly fall in a few cache lines. The learning histogram is stored
    // bin by bin (only learning runs touch it).
    ZBuffer* mNoiseHistogram[kMaxChannels] = {};
    ZBuffer* mLearningHistogram[kMaxChannels] = {};
    ZBuffer* mLevelHistogram[kMaxChannels] = {};
    ZBuffer* mNoiseMass[kMaxChannels] = {};
    std::vector<int> mNoiseClass[kMaxChannels];
    ZBuffer* mLevelMass[kMaxChannels] = {};
    std::vector<int> mLevelClass[kMaxChannels];
    ZBuffer* mMedianCount[kMaxChannels] = {};
    std::vector<int> mMedianClass[kMaxChannels];
    // The level and noise histograms (with their masses) decay every hop. Rather
    // than scale every class each time, they hold value / scale, where scale is
    // the product of the factors so far (one for all level bins, one per noise
    // bin); the classes are rescaled for real only when the scale gets small.
    float mLevelScale[kMaxChannels] = {1.0f, 1.0f};
    std::vector<float> mNoiseScale[kMaxChannels];
    // Scratch of the packed passes (made in Init: nothing is allocated per hop).
    std::vector<int> mLevelSlot;  // class of this hop's level in the level histograms
    std::vector<int> mNoiseSlot;  // the same in the noise histograms
    std::vector<int> mLevelCell;  // offset of this hop's cell in the level histograms
    std::vector<int> mNoiseCell;  // the same in the noise histograms
    std::vector<int> mNoiseLane;  // -1 for a noise bin, else 0
    std::vector<std::uint64_t> mLevelWalks; // one bit per bin whose quantile may move
    std::vector<std::uint64_t> mNoiseWalks;
    std::vector<float> mNoiseAdd;
    std::vector<float> mNoiseTarget;
    float mSampleRate = 0.0f;
    unsigned mChannels = 0;
};

// Throws ZException code 2 "Unable to allocate a ZAdaptiveNoiseFloor." when
// the object cannot be made.
ZAdaptiveNoiseFloor* CreateZAdaptiveNoiseFloor(float rate, unsigned channels);

} // namespace osmy
