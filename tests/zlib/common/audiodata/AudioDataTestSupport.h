#pragma once

// Helpers of the audio data model's tests: audio held in memory, channel
// buffers, and parsed XML.

#include "ZAudioData.h"
#include "ZBuffer.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace osmy::test {

// Audio computed on demand: sample (channel, frame) = value(channel, frame).
class MemoryAudio : public ZAudioData
{
public:
    using Value = std::function<float(int channel, int64_t frame)>;
    MemoryAudio(int channels, int64_t length, Value value = Ramp)
        : ZAudioData(48000.0f, channels, 2), mLength(length), mValue(std::move(value))
    {
    }
    // channel * 0.5 + frame / 1e5, exact enough to tell frames apart in floats.
    static float Ramp(int channel, int64_t frame) { return static_cast<float>(channel) * 0.5f + static_cast<float>(frame) * 1e-5f; }

    int64_t GetLength() const override { return mLength; }
    int64_t GetPosition() const override { return mPosition; }
    void SetPosition(int64_t frame) override { mPosition = std::clamp<int64_t>(frame, 0, mLength); }
    int64_t Read(ZBuffer* const* buffers, int count, int64_t frames, int64_t start) override
    {
        if (start >= 0)
            SetPosition(start);
        const int64_t n = std::clamp<int64_t>(mLength - mPosition, 0, frames);
        for (int c = 0; c < count; ++c) {
            if (n < frames)
                buffers[c]->Clear();
            for (int64_t i = 0; i < n; ++i)
                buffers[c]->GetData()[i] = mValue(c, mPosition + i);
        }
        mPosition += n;
        return n;
    }

private:
    int64_t mLength;
    int64_t mPosition = 0;
    Value mValue;
};

// One buffer per channel, filled with a value.
struct Channels
{
    Channels(int count, uint32_t length, float value = 0.0f)
    {
        for (int c = 0; c < count; ++c) {
            owned.emplace_back(new ZBuffer(length, "ZBuffer"));
            owned.back()->Fill(value);
            pointers.push_back(owned.back().get());
        }
    }
    ZBuffer* const* get() { return pointers.data(); }
    ZBuffer& operator[](int c) { return *owned[static_cast<std::size_t>(c)]; }
    float at(int c, int64_t i) const { return owned[static_cast<std::size_t>(c)]->GetData()[i]; }
    std::vector<std::unique_ptr<ZBuffer>> owned;
    std::vector<ZBuffer*> pointers;
};

inline boost::shared_ptr<ZXMLElement> ParseXML(const std::string& text)
{
    ZXMLDocument document(text.data(), static_cast<int>(text.size()));
    return document.GetChild(0);
}

// Audio of channels x length frames, the ramp unless told.
inline boost::shared_ptr<MemoryAudio> Audio(int channels, int64_t length, MemoryAudio::Value value = MemoryAudio::Ramp)
{
    return boost::shared_ptr<MemoryAudio>(new MemoryAudio(channels, length, std::move(value)));
}

// The ramp's sample at a frame.
inline float Ramp(int64_t frame, int channel = 0)
{
    return MemoryAudio::Ramp(channel, frame);
}

// What a sample becomes after a trip through a 16-bit file.
inline float Through16Bits(float sample)
{
    ZBuffer b(1, "b");
    b.GetData()[0] = sample;
    int16_t stored;
    b.StoreInt16(&stored, 1, 0, 1);
    b.LoadInt16(&stored, 1, 0, 1);
    return b.GetData()[0];
}

} // namespace osmy::test
