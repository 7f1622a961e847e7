/*
 * Averages power spectra per channel into a noise floor. Accumulate adds each spectrum into that
 * channel's sum, and Finish turns the sum into a dB floor and clears it for the next run. Init
 * must run first; CreateZSpectralAverageNoiseFloor runs it and deletes the object on failure.
 * Calls for a channel outside the count set by Init do nothing.
 */
#include "ZSpectralAverageNoiseFloor.h"

#include "ZBuffer.h"
#include "ZDSPConstants.h"
#include "ZException.h"
#include "ZGain.h"

#include <new>

namespace osmy {

ZSpectralAverageNoiseFloor::ZSpectralAverageNoiseFloor()
{
    SetName("ZSpectralAverageNoiseFloor");
}

ZSpectralAverageNoiseFloor::~ZSpectralAverageNoiseFloor()
{
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        delete mSum[ch];
        delete mFloor[ch];
    }
    delete mGain;
}

void ZSpectralAverageNoiseFloor::Init(int channels, unsigned frameSize)
{
    if (channels < 1 || channels > kMaxChannels)
        ZTHROW(-1, "Unsupported channel count.");
    if (frameSize < 2)
        ZTHROW(-1, "Unsupported frame size.");
    mChannels = channels;
    mFrameSize = frameSize;
    // A later Init keeps the buffers already made, at their old length; only missing ones are
    // made.
    if (!mGain)
        mGain = CreateZGain(false);
    const unsigned bins = frameSize / 2 + 1;
    for (int ch = 0; ch < channels; ++ch) {
        if (!mFloor[ch]) {
            mFloor[ch] = new (std::nothrow) ZBuffer(bins, "ZBuffer");
            if (!mFloor[ch])
                ZTHROW(2, "Unable to allocate a ZBuffer");
            mFloor[ch]->Fill(-80.0f);
        }
        if (!mSum[ch]) {
            mSum[ch] = new (std::nothrow) ZBuffer(bins, "ZBuffer");
            if (!mSum[ch])
                ZTHROW(2, "Unable to allocate a ZBuffer");
            mSum[ch]->Clear();
        }
    }
}

void ZSpectralAverageNoiseFloor::Accumulate(ZBuffer* power, int channel)
{
    if (!ValidChannel(channel))
        return;
    mGain->GainAdd(power, 1.0f, mSum[channel]);
}

void ZSpectralAverageNoiseFloor::Finish(int channel, unsigned count)
{
    if (!ValidChannel(channel))
        return;
    if (count == 0)
        count = 1;
    // With count 50 the factor is about 1.585/50. A mean power of 1e-8 then gives -78 dB, 2 dB
    // above its plain level.
    const float factor = ZDSPConstants::Get().pow10_02 / static_cast<float>(count);
    mGain->GainTo(mSum[channel], factor, mFloor[channel]);
    mGain->PowerToDb(mFloor[channel], -144.0f);
    mSum[channel]->Clear();
}

ZBuffer* ZSpectralAverageNoiseFloor::GetFloor(int channel)
{
    return ValidChannel(channel) ? mFloor[channel] : nullptr;
}

ZSpectralAverageNoiseFloor* CreateZSpectralAverageNoiseFloor(int channels, unsigned frameSize)
{
    ZSpectralAverageNoiseFloor* floor = new (std::nothrow) ZSpectralAverageNoiseFloor();
    if (!floor)
        ZTHROW(2, "Unable to allocate a ZSpectralAverageNoiseFloor.");
    try {
        floor->Init(channels, frameSize);
    } catch (...) {
        delete floor;
        throw;
    }
    return floor;
}

} // namespace osmy
