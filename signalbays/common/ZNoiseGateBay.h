#pragma once

#include "ZBlockProcessingBay.h"

#include <boost/shared_ptr.hpp>

#include <memory>

namespace osmy {

class ZElement;
class ZEnvelopeDetector;
class ZGain;

// Downward expander on blocks of 512: a power envelope per channel, and where
// it lies below the threshold the signal is scaled by (envelope / threshold)
// to the power (ratio - 1). Publishes each channel's input block peak for the
// gate display ("NoiseGateMonitor0", "NoiseGateMonitor1"). Latency: the block,
// 512 frames.
class ZNoiseGateBay : public ZBlockProcessingBay
{
public:
    static constexpr unsigned kBlock = 512;

    // Reads "numchannels" (ports for at most 2).
    ZNoiseGateBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZNoiseGateBay() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override;
    boost::shared_ptr<ZBay> Clone() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void SampleRateChanged() override;
    // "Reset Settings" leaves the gate as it is.
    void SetDefaults() override;
    bool Prepare() override;
    void Reset() override;

    // Working values (what the processing uses).
    float GetThreshold() const { return mThreshold; }
    float GetRatio() const { return mRatio; }
    float GetAttack() const { return mAttack; }
    float GetRelease() const { return mRelease; }
    ZEnvelopeDetector* GetDetector(unsigned channel) const;

    // The gain law: 1 at or above the threshold power t, else (e / t)^(ratio - 1);
    // an envelope that is zero or subnormal counts as silence.
    static float GateGain(float envelope, float thresholdPower, float ratio);

protected:
    ZNoiseGateBay(const ZNoiseGateBay& other);
    void ProcessFixedBlock() override;

private:
    void MakeElements();
    // The element's value held to its range; a non-finite value becomes the default.
    static float SafeValue(ZElement& element);
    void LoadWorkingValues();

    unsigned mChannelCount;
    float mThreshold = -20.0f;
    float mRatio = 2.0f;
    float mAttack = 30.0f;
    float mRelease = 100.0f;
    std::unique_ptr<ZEnvelopeDetector> mDetectors[kMaxChannels];
    std::unique_ptr<ZGain> mGain;
    std::unique_ptr<ZBuffer> mEnvelope;
    std::unique_ptr<ZBuffer> mSecondEnvelope; // the second channel's, when both are detected together
    boost::shared_ptr<ZElement> mThresholdElement;
    boost::shared_ptr<ZElement> mRatioElement;
    boost::shared_ptr<ZElement> mAttackElement;
    boost::shared_ptr<ZElement> mReleaseElement;
    boost::shared_ptr<ZElement> mMode;
    boost::shared_ptr<ZElement> mMonitors[2];
};

} // namespace osmy
