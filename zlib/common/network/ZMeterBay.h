#pragma once

#include "ZSignalBay.h"

#include <cstdint>
#include <memory>

namespace osmy {

class ZEnvelopeDetector;

// Passes audio through and measures it per channel (at most two): the held
// instantaneous peak in dB, the count of clip events, and a heartbeat that
// counts blocks, published as elements for meter views.
class ZMeterBay : public ZSignalBay
{
public:
    static constexpr int kMaxChannels = 2;

    // Both throw ZException -1 "A meter bay has at most two channels" for more than two.
    ZMeterBay(const char* name, int channels);
    ZMeterBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZMeterBay() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override;
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // A clone has the channel count and makes its own elements; detectors come with Prepare.
    boost::shared_ptr<ZBay> Clone() override;
    void SampleRateChanged() override;
    bool Prepare() override;
    void Reset() override;
    void ProcessBlock(int64_t position, uint64_t count, int exportCount) override;

    virtual void CreateElements();
    virtual void ResetClipCount(int channel);

    int GetChannelCount() const { return mChannels; }
    float GetMeterInterval() const { return mMeterInterval; }
    uint16_t GetHeartbeatCount() const { return mHeartbeat; }
    void SetHeartbeatCount(uint16_t count) { mHeartbeat = count; }
    ZEnvelopeDetector* GetDetector(int channel) const;
    boost::shared_ptr<ZElement> GetPeakElement(int channel) const;
    boost::shared_ptr<ZElement> GetClipCountElement(int channel) const;
    boost::shared_ptr<ZElement> GetCalibrationElement() const { return mCalibration; }
    boost::shared_ptr<ZElement> GetClipResetElement() const { return mClipReset; }
    boost::shared_ptr<ZElement> GetHeartbeatElement() const { return mHeartbeatElement; }

    // Adds "ZMeterBayClass" to the framework class set.
    static void AddFrameworkClasses();

protected:
    ZMeterBay(const ZMeterBay& other);

private:
    void MakePorts(int channels);
    float Floor() const;

    int mChannels = 0;
    boost::shared_ptr<ZElement> mClipCount[kMaxChannels];
    boost::shared_ptr<ZElement> mPeak[kMaxChannels];
    boost::shared_ptr<ZElement> mCalibration;
    boost::shared_ptr<ZElement> mClipReset;
    boost::shared_ptr<ZElement> mHeartbeatElement;
    uint32_t mFramesSincePeak[kMaxChannels] = {};
    float mHeldPeak[kMaxChannels] = {};
    float mMeterInterval = 4410.0f;
    std::unique_ptr<ZEnvelopeDetector> mDetectors[kMaxChannels];
    uint16_t mHeartbeat = 0;
};

} // namespace osmy
