#pragma once

#include <cstdint>

namespace osmy {

class ZBuffer;

// What the audio engine uses of the audio data model: the format, block reads
// and writes of per-channel buffers, and a flush of the backing file. The data
// model proper (files, edit lists, overviews) builds on this.
class ZAudioData
{
public:
    virtual ~ZAudioData() = default;

    virtual float GetSampleRate() const = 0;
    virtual int GetChannels() const = 0;
    virtual int GetBytesPerSample() const = 0;

    // Fills samples 0 .. frames - 1 of each channel buffer from the start
    // frame; returns the frames read.
    virtual int64_t Read(ZBuffer* const* buffers, int channels, int64_t frames, int64_t start) = 0;
    // Writes samples 0 .. frames - 1 of each channel buffer at the current position.
    virtual int64_t Write(ZBuffer* const* buffers, int channels, int64_t frames) = 0;
    // Writes out what the backing file buffers; nothing for data without a file.
    virtual void Flush() {}

    int64_t WriteMono(ZBuffer* buffer, int64_t frames);
    int64_t WriteStereo(ZBuffer* left, ZBuffer* right, int64_t frames);
};

} // namespace osmy
