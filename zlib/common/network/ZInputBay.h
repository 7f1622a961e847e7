#pragma once

#include "ZSignalBay.h"

#include <memory>
#include <vector>

namespace osmy {

class ZFifoBuffer;

// The signal looper's source: one FIFO and one audio export "output" per
// channel. Each block exports what its FIFOs hold, up to the budget.
class ZInputBay : public ZSignalBay
{
public:
    ZInputBay(const char* name, int channels);
    ~ZInputBay() override;

    int GetOutputChannelCount() override { return mChannels; }
    void ProcessBlock(int64_t position, uint64_t count, int exportCount) override;

    // Replaces every FIFO by one of that many floats (a power of two). Not
    // for the audio thread.
    void SetFifoSize(uint32_t floats);
    // The channel's FIFO, or null before SetFifoSize or outside the channels.
    ZFifoBuffer* GetFifo(int channel) const;
    int GetChannelCount() const { return mChannels; }

private:
    int mChannels;
    std::vector<std::unique_ptr<ZFifoBuffer>> mFifos;
};

} // namespace osmy
