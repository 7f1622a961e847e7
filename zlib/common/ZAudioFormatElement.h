#pragma once

#include "ZElement.h"

#include <atomic>
#include <cstdint>

namespace osmy {

// An element of the message type whose value is an audio format, read and
// written as a message with the items "Framerate", "Numchannels",
// "Bitspersample" (int) and "Framecount" (64-bit int).
class ZAudioFormatElement : public ZElement {
public:
    ZAudioFormatElement(const char* name, ZLooper* looper);
    ~ZAudioFormatElement() override;

    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // A new message, code 0, with the four items in the order above.
    boost::shared_ptr<ZMessage> GetValue() override;
    // Takes "Framerate", "Numchannels" and "Framecount" (the bits per sample are
    // not read). All three are read before any is stored: a message that lacks
    // one throws ZException (-1) and leaves the format as it was.
    void SetValue(boost::shared_ptr<ZMessage> message, bool silent) override;

    int32_t GetFrameRate() const { return mFrameRate.load(std::memory_order_acquire); }
    int32_t GetNumChannels() const { return mNumChannels.load(std::memory_order_acquire); }
    int32_t GetBitsPerSample() const { return mBitsPerSample.load(std::memory_order_acquire); }
    int64_t GetFrameCount() const { return mFrameCount.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> mFrameRate{44100};
    std::atomic<int32_t> mNumChannels{2};
    std::atomic<int32_t> mBitsPerSample{16};
    std::atomic<int64_t> mFrameCount{0};
};

} // namespace osmy
