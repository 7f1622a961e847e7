#pragma once

#include "ZBlockProcessingBay.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <memory>
#include <vector>

namespace osmy {

class ZBuffer;
class ZElement;
class ZFourierTransform;
class ZGain;

// Hum and rumble reduction on fixed 512-frame blocks.
//
// Hum: for the mains fundamental and up to eight further harmonics, the sine
// and cosine amplitudes are estimated per channel by least squares over a
// sliding run of recent blocks, and a chosen fraction of the estimate is
// subtracted; the rest of the signal is not filtered at all.
// Rumble: a 512-tap linear-phase high-pass applied by fast convolution.
//
// The bay delays by 256 frames in every mode (768 with the block), so
// switching never shifts the signal in time. Switching on crossfades the
// input into the processed signal over one block; switching off processes
// that block once more and crossfades the processed output out against the
// input. Working parameters come from the elements (held to their ranges,
// non-finite values read as defaults) in Prepare and on change notices.
class ZHumReductionBayLinPh : public ZBlockProcessingBay
{
public:
    static constexpr unsigned kBlock = 512;
    static constexpr unsigned kFrame = 1024;
    static constexpr unsigned kBins = 513;
    static constexpr unsigned kDelay = 256;
    static constexpr unsigned kSlots = 10;
    static constexpr unsigned kHistory = 440;
    static constexpr unsigned kTableSize = 100000;

    // Throws ZException -1 "Hum Reduction does not support that many channels."
    // for more than 2 channels.
    ZHumReductionBayLinPh(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZHumReductionBayLinPh() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override;
    boost::shared_ptr<ZBay> Clone() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void SampleRateChanged() override;
    // Leaves the hum and rumble elements as they are.
    void SetDefaults() override;
    bool Prepare() override;
    void Reset() override;

    // Blocks averaged for the estimate (F) and history length (H); Q counts
    // blocks at 44100 Hz.
    static int AveragedBlocks(float rate, float q);
    static int HistoryBlocks(float rate);
    // The rumble high-pass: 512 taps, linear phase about tap 256, no gain at DC,
    // its slope centred on the exact cutoff. RumbleWindowShape is the Kaiser
    // window's beta used for that cutoff.
    static void DesignRumbleKernel(float cutoff, float rate, float* taps);
    static double RumbleWindowShape(float cutoff);
    // Linear gain left on harmonic slot h (0 = fundamental) of K.
    static float HarmonicGain(int slot, int harmonics, float depth, float tilt);

    // Working parameters.
    float GetHumFrequency() const { return mF0; }
    float GetHumQ() const { return mQ; }
    float GetHumDepth() const { return mDepth; }
    float GetHumTilt() const { return mTilt; }
    int GetHarmonicCount() const { return mHarmonics; }
    float GetRumbleFrequency() const { return mCutoff; }

protected:
    ZHumReductionBayLinPh(const ZHumReductionBayLinPh& other);
    void ProcessFixedBlock() override;

private:
    void MakeElements();
    boost::shared_ptr<ZElement> MakeDiscrete(const char* name, const char* const* values, int count, int value,
                                             const char* full, const char* medium, const char* shortLabel);
    // The element's value held to [minimum, maximum]; a non-finite value is the default.
    static float SafeValue(ZElement& element, float minimum, float maximum, float fallback);
    static int SafeHarmonics(ZElement& element);
    void LoadWorkingParameters();
    void ElementChanged(const ZMessage& message);
    float Rate() const;

    float GenerateSine(float frequency, float startPhase, float rate, unsigned n, float* out) const;
    static float AdvancePhase(float frequency, float startPhase, float rate, unsigned n);
    void MakeReferences(float rate);
    void DesignRumbleFilter(float cutoff);
    void ApplyRumbleFilter();
    void SubtractHum(unsigned channel, float rate);
    // Frame = the block with hum subtracted and, when asked, the rumble filter;
    // delayed by 256 frames either way.
    void ProcessChannel(unsigned channel, ZBuffer* in, bool rumble, float rate);
    float* History(unsigned channel, unsigned slot, unsigned which);

    unsigned mChannels;
    bool mPrepared = false;

    float mF0 = 60.0f;
    float mQ = 20.0f;
    float mDepth = 20.0f;
    float mTilt = 0.0f;
    int mHarmonics = 3;
    float mCutoff = 20.0f;

    const float* mSineTable = nullptr; // shared by every bay of the process
    float mPhase[kSlots] = {};
    std::unique_ptr<ZBuffer> mSine[kSlots];
    std::unique_ptr<ZBuffer> mCosine[kSlots];
    // Sums of S² and C² over the current block, per slot (the same for every channel).
    float mSineEnergy[kSlots] = {};
    float mCosineEnergy[kSlots] = {};
    std::unique_ptr<ZBuffer> mProduct;
    // [channel][slot][4][kHistory]: sums of S·x, S², C·x, C² of past blocks.
    std::vector<float> mHistories;
    float mLastA[kMaxChannels][kSlots] = {};
    float mLastB[kMaxChannels][kSlots] = {};
    std::unique_ptr<ZBuffer> mTail[kMaxChannels];
    bool mWasOn[kMaxChannels] = {};

    // Rumble responses: the pair in use and the next one; the design writes only
    // the next pair and raises the flag last.
    std::unique_ptr<ZBuffer> mResponseRe[2];
    std::unique_ptr<ZBuffer> mResponseIm[2];
    int mInUse = 0;
    std::atomic<bool> mNextReady{false};
    // The newest rumble design: its slot (-1: none yet), cutoff and rate.
    int mDesignedSlot = -1;
    float mDesignedCutoff = 0.0f;
    float mDesignedRate = 0.0f;

    std::unique_ptr<ZBuffer> mFrame;
    std::unique_ptr<ZBuffer> mImpulse;
    std::unique_ptr<ZBuffer> mSpectrumRe;
    std::unique_ptr<ZBuffer> mSpectrumIm;
    std::unique_ptr<ZGain> mGain;
    std::unique_ptr<ZFourierTransform> mForward;
    std::unique_ptr<ZFourierTransform> mInverse;

    boost::shared_ptr<ZElement> mFrequency;
    boost::shared_ptr<ZElement> mQElement;
    boost::shared_ptr<ZElement> mDepthElement;
    boost::shared_ptr<ZElement> mRumbleFrequency;
    boost::shared_ptr<ZElement> mMode;
    boost::shared_ptr<ZElement> mHarmonicsElement;
    boost::shared_ptr<ZElement> mBandPower;
    boost::shared_ptr<ZElement> mTiltElement;
    boost::shared_ptr<ZElement> mRumbleMode;
};

} // namespace osmy
