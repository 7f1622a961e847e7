#pragma once

#include "ZBuffer.h"

#include <cstdint>
#include <memory>

namespace osmy {

class ZAdaptiveNoiseFloor;
class ZBufferSizeConverter;
class ZFastWindowedOverlapAdd;
class ZFourierTransform;
class ZGain;
class ZSpectralAverageNoiseFloor;
class ZSpectralExpander;

// What the broadband reducer reads from and writes to its owner's parameters.
// The bay answers with its elements; tests with plain fields. Every call is made
// on the processing thread and must be real-time safe (element setters only mark).
class ZBroadBandControls {
public:
    virtual ~ZBroadBandControls() = default;

    virtual bool IsOn() = 0;       // "BroadBandMode" is "On"
    virtual bool IsAdaptive() = 0; // "BroadBandAdaptive" is "on"
    // 513 values in dB, written in place by the reducer.
    virtual ZBuffer* GetThresholds(int channel) = 0;
    virtual ZBuffer* GetReductions() = 0;
    // The thresholds of the channel were written in place.
    virtual void ThresholdsChanged(int channel) = 0;
    // Copies a learnt profile into the thresholds and announces it.
    virtual void SetThresholds(int channel, const ZBuffer& profile) = 0;
    virtual void SetAnalysis(int value) = 0;
    virtual void SetContinuousAnalysis(int value) = 0;
    // Sets "BroadBandAdaptive"; with enable, also enables it (with its children).
    virtual void SetAdaptive(int value, bool enable) = 0;
    virtual void SetModeOn() = 0;
    virtual void PublishSpectrum(const ZBuffer& power) = 0;
    virtual void PublishHeartbeat(unsigned value) = 0;
};

// The broadband noise reduction of one 512-frame block per channel: overlap-add
// framing at hop 256, per-bin expansion against fixed or adaptive thresholds, and
// the learning runs that make the thresholds. Everything is made by Prepare; the
// block path allocates nothing.
class ZBroadBandReducer {
public:
    static constexpr unsigned kBlockSize = 512;
    static constexpr unsigned kFrameSize = 1024;
    static constexpr unsigned kHopSize = 256;
    static constexpr unsigned kBins = 513;
    static constexpr unsigned kMaxChannels = 2;
    static constexpr unsigned kOneShotHops = 64;
    static constexpr float kEmptyThreshold = -96.0f;
    static constexpr float kFloorDb = -144.0f;
    static constexpr float kDefaultReduction = 15.0f;
    static constexpr float kMaxReduction = 40.0f;

    enum Mode : int {
        kBypass = 0,
        kReduce = 1,
        kOneShotAnalysis = 2,
        kContinuousAnalysis = 3,
        kReduceAdaptive = 4,
        kContinuousAdaptiveAnalysis = 5,
        kOneShotAdaptiveAnalysis = 6,
    };
    enum Request : int { kNoRequest = 0, kOneShotRequest = 1, kContinuousRequest = 2 };

    explicit ZBroadBandReducer(ZBroadBandControls* controls);
    ~ZBroadBandReducer();
    ZBroadBandReducer(const ZBroadBandReducer&) = delete;
    ZBroadBandReducer& operator=(const ZBroadBandReducer&) = delete;

    // Makes what is missing (channels 1 or 2, fixed by the first call) and
    // applies the working parameters; then Reset. Not for the audio thread.
    void Prepare(unsigned channels, float sampleRate);
    bool IsPrepared() const { return mOutputConverter[0] != nullptr; }
    // Clears every running state; the thresholds stay.
    void Reset();
    void SetSampleRate(float sampleRate);

    // Working parameters. Stored, and applied at once when prepared.
    void SetAttack(float ms, float tilt);
    void SetRelease(float ms, float tilt);
    void SetPreserveAttacks(bool preserve);
    void SetAdaptTime(float seconds);
    void SetFloorOffset(float dB);
    // The reductions buffer changed: expanders take it (after making it safe).
    void ReductionsChanged();

    // The learning request, in force from the next block: a learning run it starts learns every
    // hop. For the block's own writes (a run ending) and for callers without a timeline.
    void SetRequest(int request);
    // The learning request for the audio from stream frame `at` on (frames counted from Reset,
    // as ProcessBlock takes them): it comes into force with the block that audio is in, and a
    // learning run learns only the frames that lie whole between the change that starts it and
    // the one that ends it, so a run learns its stretch of audio and nothing before or after it.
    // Kept in order; beyond kMaxPendingRequests the newest takes the last one's place.
    void ScheduleRequest(int request, int64_t at);
    // After Reset, the first audio comes in at stream frame `at` (the frames before it are what
    // the chain ahead held, emptied): the newest change scheduled comes into force there, and a
    // learning run in force learns from there on.
    void RestartAt(int64_t at);
    // The request as last set, in force or scheduled.
    int GetRequest() const;
    // Frames taken by ProcessBlock since Reset.
    int64_t GetFramesTaken() const { return mFramesTaken; }

    // in[i] and out[i]: kBlockSize frames of channel i.
    void ProcessBlock(ZBuffer* const* in, ZBuffer* const* out);

    // The overlap-add's latency (768 frames), on top of the block.
    int GetAlgorithmLatency() const;

    int GetMode() const { return mMode; }
    int GetPreviousMode() const { return mPreviousMode; }
    bool IsArmed() const { return mArmed; }
    unsigned GetLearningHops(int channel) const { return mLearningHops[channel]; }
    bool IsSilent(int channel) const { return mSilent[channel]; }
    uint16_t GetHeartbeat() const { return mHeartbeat; }
    unsigned GetChannelCount() const { return mChannels; }
    ZSpectralExpander* GetExpander(int channel) const { return mExpander[channel].get(); }

    // NaN becomes -96 dB, the rest is held to [-144, 0] dB.
    static void MakeThresholdsSafe(ZBuffer* thresholds);
    // NaN becomes 15 dB, the rest is held to [0, 40] dB.
    static void MakeReductionsSafe(ZBuffer* reductions);

private:
    // The scheduled changes due in the block that starts at mFramesTaken, and the frames the
    // request in force may learn.
    void TakeDueRequests();
    void FindLearnEnd();
    // A learning hop that ends at stream frame `end` learns only a frame within the stretch.
    bool IsLearnt(int64_t end) const
    {
        return end - static_cast<int64_t>(kFrameSize) >= mLearnFrom && end <= mLearnTo;
    }
    void UpdateMode();
    void StartRuns();
    void ProcessChannel(int channel, ZBuffer* in, ZBuffer* out, bool& channel1Empty, bool* done);
    void LearnHop(int channel, ZBuffer* thresholds, bool* done);
    void Spectrum();
    // The channel's silent mark after this frame: set when its middle is digital silence,
    // cleared only once its oldest samples are sound again (the frame is whole audio).
    void MarkSilence(int channel);
    void ApplyParameters();
    void EmptyAverages();
    // Switches both analyses off and ends the request in force.
    void CancelAnalysis();

    ZBroadBandControls* mControls;
    unsigned mChannels = 0;
    float mSampleRate = 44100.0f;
    unsigned mLearningHops[kMaxChannels] = {};

    std::unique_ptr<ZGain> mGain;
    std::unique_ptr<ZFastWindowedOverlapAdd> mOverlapAdd[kMaxChannels];
    std::unique_ptr<ZFourierTransform> mForward;
    std::unique_ptr<ZFourierTransform> mInverse;
    std::unique_ptr<ZSpectralExpander> mExpander[kMaxChannels];
    std::unique_ptr<ZBufferSizeConverter> mInputConverter[kMaxChannels];
    std::unique_ptr<ZBufferSizeConverter> mOutputConverter[kMaxChannels];
    std::unique_ptr<ZSpectralAverageNoiseFloor> mAverageFloor;
    std::unique_ptr<ZAdaptiveNoiseFloor> mAdaptiveFloor;

    std::unique_ptr<ZBuffer> mHop;
    std::unique_ptr<ZBuffer> mFrame;
    std::unique_ptr<ZBuffer> mReal;
    std::unique_ptr<ZBuffer> mImaginary;
    std::unique_ptr<ZBuffer> mSpectrumSum;
    std::unique_ptr<ZBuffer> mPower;

    int mMode = kBypass;
    int mPreviousMode = kBypass;
    bool mAdaptiveEnded = false;
    bool mAveragingEnded = false;
    bool mArmed = true;
    bool mSilent[kMaxChannels] = {true, true};
    // Per channel, in an adaptive learning run: a frame of sound has been learnt, and whether the
    // last one said the run could end (a silent frame, not learnt, says nothing of it).
    bool mHeard[kMaxChannels] = {};
    bool mFinished[kMaxChannels] = {};
    int mRequest = kNoRequest;
    struct ScheduledRequest {
        int request;
        int64_t at;
    };
    static constexpr int kMaxPendingRequests = 16;
    ScheduledRequest mPending[kMaxPendingRequests] = {};
    int mPendingCount = 0;
    int64_t mFramesTaken = 0;
    // The stream frames a learning run may learn: [from, to).
    int64_t mLearnFrom = INT64_MIN;
    int64_t mLearnTo = INT64_MAX;
    uint16_t mHeartbeat = 0;
    // Nothing processed since the last Reset: set-up resets many times over,
    // and a reset reducer is reset already.
    bool mPristine = false;

    float mAttackMs = 20.0f;
    float mAttackTilt = 1.0f;
    float mReleaseMs = 50.0f;
    float mReleaseTilt = 1.0f;
    bool mPreserveAttacks = false;
    float mAdaptTime = 5.0f;
    float mFloorOffset = 0.0f;
};

} // namespace osmy
