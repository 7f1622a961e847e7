#pragma once

#include "ZBlockProcessingBay.h"

#include <boost/shared_ptr.hpp>

#include <memory>

namespace osmy {

class ZClickProcessor;
class ZCrackleProcessor;
class ZDelayBuffer;
class ZElement;

// Click repair followed by crackle repair per channel, on blocks of 512. The
// two thresholds (dB) arrive on control imports fed by element bays:
// "CrackleThreshold" (import after the audio imports, 10..30) and
// "ClickThreshold" (1..30). Latency: the processors' delays (4139) plus the
// block, 4651 frames, in either mode.
//
// Switching keeps the output continuous: the path that stopped running (the
// processors in bypass, the dry delay line while on) is stale, so for the
// processors' delay after a switch the path that was running keeps feeding the
// output while the other one fills up again (nine blocks).
class ZClickAndCrackleBay : public ZBlockProcessingBay
{
public:
    static constexpr unsigned kBlock = 512;
    static constexpr float kCrackleMinDB = 10.0f;
    static constexpr float kClickMinDB = 1.0f;
    static constexpr float kMaxDB = 30.0f;
    static constexpr float kDefaultDB = 30.0f;

    // Reads "numchannels" (ports for at most 2) and "modehidden".
    ZClickAndCrackleBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZClickAndCrackleBay() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override;
    boost::shared_ptr<ZBay> Clone() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void SampleRateChanged() override;
    // "Reset Settings": both threshold elements of the network get value and default 30 dB.
    void SetDefaults() override;
    bool Prepare() override;
    void Reset() override;

    // Processors' delay L (click + crackle), 0 before the first Prepare.
    unsigned GetProcessorDelay() const { return mDelay; }
    ZClickProcessor* GetClickProcessor(unsigned channel) const;
    ZCrackleProcessor* GetCrackleProcessor(unsigned channel) const;

protected:
    ZClickAndCrackleBay(const ZClickAndCrackleBay& other);
    void CreatePorts() override;
    void ProcessFixedBlock() override;
    // A click beyond the ceiling is repaired like any other.
    bool ReplacesSamples() const override { return true; }

private:
    struct Channel
    {
        Channel();
        ~Channel();
        std::unique_ptr<ZClickProcessor> click;
        std::unique_ptr<ZCrackleProcessor> crackle;
        std::unique_ptr<ZDelayBuffer> dry;
        int previousMode = 0;
        unsigned counter = 0;
    };

    void MakeElements();
    void SetControlRanges();
    // The threshold elements live in the element bays: found through the root
    // of the network's element tree.
    boost::shared_ptr<ZElement> FindNetworkElement(const char* name);
    // allOf: value and default 30 (Reset Settings); otherwise only a value
    // outside [minimum, 30] or not finite becomes 30.
    void ApplyThresholdDefault(const char* name, float minimum, bool always);
    float ControlValue(int index, float fallback) const;
    int CurrentMode();

    unsigned mChannelCount;
    bool mModeHidden;
    unsigned mDelay = 0;
    Channel mChannels[kMaxChannels];
    boost::shared_ptr<ZElement> mMode;
    boost::shared_ptr<ZElement> mDetected;
    int mDetectedValue = 0;
};

} // namespace osmy
