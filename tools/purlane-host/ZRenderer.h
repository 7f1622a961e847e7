#pragma once

// Renders audio through a hosted effect the way a host plays a file: in blocks of at most the
// host's block size, with the effect's reported latency compensated (the input is followed by
// latency frames of silence and the first latency output frames are dropped), so the output lines
// up sample for sample with the input. A learn stretch holds one parameter at 1 for its first
// frames and sets it to 0 at exactly that frame, or at the input's end if that comes first (the
// block there is split). Audio is pulled from
// a source and pushed to a sink block by block, so memory does not grow with the file's length.

#include "ZHostedEffect.h"
#include "ZWavFile.h"

#include <cstdint>
#include <functional>

namespace osmy
{

struct ZRenderOptions
{
    VstInt32 blockSize = 512;
    VstInt32 learnParameter = -1;   // -1: no learn stretch
    std::int64_t learnFrames = 0;   // input frames processed with the learn parameter at 1
    std::function<void(double)> progress; // fraction done, 0..1, called after blocks
};

class ZAudioSource
{
public:
    virtual ~ZAudioSource() = default;
    virtual int Channels() const = 0;
    virtual int SampleRate() const = 0;
    // Expected length, for progress only: the render ends where Read first returns short.
    virtual std::int64_t Frames() const = 0;
    // Up to frames frames into channels[c]; returns the number read (fewer only at the end).
    virtual std::int64_t Read(float* const* channels, std::int64_t frames) = 0;
};

class ZAudioSink
{
public:
    virtual ~ZAudioSink() = default;
    // frames frames of every channel of the source, in order.
    virtual void Write(const float* const* channels, std::int64_t frames) = 0;
};

class ZRenderer
{
public:
    static constexpr VstInt32 kMaxBlockSize = 65536;
    static constexpr int kMaxLatencySeconds = 600;
    static constexpr VstInt32 kMaxChannels = 64;

    // Sets the effect's rate and block size, resumes it, renders every frame of source into sink
    // (as many channels as the source has), suspends it; returns the frames rendered. Throws
    // ZHostError for an effect without outputs or with more than kMaxChannels, a block size
    // outside 1..kMaxBlockSize or an implausible latency.
    static std::int64_t Render(ZHostedEffect& effect, ZAudioSource& source, ZAudioSink& sink,
                               const ZRenderOptions& options);
    // The same for a clip held in memory.
    static ZAudioClip Render(ZHostedEffect& effect, const ZAudioClip& input, const ZRenderOptions& options);
};

} // namespace osmy
