#pragma once

#include "ZDSPObject.h"

namespace osmy {

class ZBuffer;
class ZGain;

// Learns a noise profile as the plain average of the power spectra seen
// during a learning run, lifted by 2 dB.
class ZSpectralAverageNoiseFloor : public ZDSPObject {
public:
    static constexpr int kMaxChannels = 2;

    ZSpectralAverageNoiseFloor();
    ~ZSpectralAverageNoiseFloor() override;

    // channels: 1 or 2; frameSize: transform length (frameSize/2 + 1 bins).
    void Init(int channels, unsigned frameSize);
    void Accumulate(ZBuffer* power, int channel);
    // floor = 10 log10(sum * 10^0.2 / count), floor -144 dB; clears the sum.
    // A count of 0 counts as 1.
    void Finish(int channel, unsigned count);
    // The channel's floor in dB, or null for a channel out of range.
    ZBuffer* GetFloor(int channel);

    int GetChannelCount() const { return mChannels; }

private:
    bool ValidChannel(int channel) const { return channel >= 0 && channel < mChannels; }

    ZGain* mGain = nullptr;
    ZBuffer* mFloor[kMaxChannels] = {};
    ZBuffer* mSum[kMaxChannels] = {};
    int mChannels = 0;
    unsigned mFrameSize = 0;
};

// Throws ZException code 2 "Unable to allocate a ZSpectralAverageNoiseFloor."
// when the object cannot be made.
ZSpectralAverageNoiseFloor* CreateZSpectralAverageNoiseFloor(int channels, unsigned frameSize);

} // namespace osmy
