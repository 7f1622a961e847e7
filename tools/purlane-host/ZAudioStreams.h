#pragma once

// The sources and sinks the renderers of both hosts pull audio from and push it to: a clip held
// in memory (the demo and the tests) or a WAV file streamed through ZWavReader and ZWavWriter.

#include "ZRenderer.h"
#include "ZWavFile.h"

#include <algorithm>
#include <cstdint>

namespace osmy
{

class ZClipSource : public ZAudioSource
{
public:
    explicit ZClipSource(const ZAudioClip& clip) : mClip(clip) {}
    int Channels() const override { return static_cast<int>(mClip.channels.size()); }
    int SampleRate() const override { return mClip.sampleRate; }
    std::int64_t Frames() const override { return mClip.Frames(); }
    std::int64_t Read(float* const* channels, std::int64_t frames) override
    {
        const std::int64_t n = std::clamp<std::int64_t>(mClip.Frames() - mPos, 0, frames);
        for (std::size_t c = 0; c < mClip.channels.size(); ++c)
            std::copy_n(mClip.channels[c].begin() + mPos, n, channels[c]);
        mPos += n;
        return n;
    }

private:
    const ZAudioClip& mClip;
    std::int64_t mPos = 0;
};

// Appends to every channel the clip has.
class ZClipSink : public ZAudioSink
{
public:
    explicit ZClipSink(ZAudioClip& clip) : mClip(clip) {}
    void Write(const float* const* channels, std::int64_t frames) override
    {
        for (std::size_t c = 0; c < mClip.channels.size(); ++c)
            mClip.channels[c].insert(mClip.channels[c].end(), channels[c], channels[c] + frames);
    }

private:
    ZAudioClip& mClip;
};

class ZWavSource : public ZAudioSource
{
public:
    explicit ZWavSource(ZWavReader& reader) : mReader(reader) {}
    int Channels() const override { return mReader.Channels(); }
    int SampleRate() const override { return mReader.SampleRate(); }
    std::int64_t Frames() const override { return mReader.Frames(); }
    std::int64_t Read(float* const* channels, std::int64_t frames) override { return mReader.Read(channels, frames); }

private:
    ZWavReader& mReader;
};

class ZWavSink : public ZAudioSink
{
public:
    explicit ZWavSink(ZWavWriter& writer) : mWriter(writer) {}
    void Write(const float* const* channels, std::int64_t frames) override { mWriter.Write(channels, frames); }

private:
    ZWavWriter& mWriter;
};

} // namespace osmy
