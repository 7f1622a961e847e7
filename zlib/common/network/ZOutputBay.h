#pragma once

#include "ZSignalBay.h"

#include <memory>
#include <vector>

namespace osmy {

class ZFifoBuffer;

// The signal looper's sink: one audio import per channel, each feeding a
// FIFO. It takes whatever the network produced; frames that do not fit are dropped.
class ZOutputBay : public ZSignalBay
{
public:
    ZOutputBay(const char* name, int channels);
    ~ZOutputBay() override;

    int GetInputChannelCount() override { return mChannels; }
    // Makes the bay a sink and engages the chain upstream of it.
    bool Prepare() override;
    // Empties every FIFO.
    void Reset() override;
    void ProcessBlock(int64_t position, uint64_t count, int exportCount) override;
    // Frames written by the last block into the fullest channel.
    virtual int GetLastWriteCount() { return mLastWriteCount; }

    void SetFifoSize(uint32_t floats);
    ZFifoBuffer* GetFifo(int channel) const;
    int GetChannelCount() const { return mChannels; }

private:
    int mChannels;
    int mLastWriteCount = 0;
    std::vector<std::unique_ptr<ZFifoBuffer>> mFifos;
    boost::shared_ptr<ZElement> mOutputPower;
};

} // namespace osmy
