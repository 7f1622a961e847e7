#pragma once

// Audio files for the host through libsndfile: read whole into one float vector per channel
// (full scale ±1), written as WAV in the subtype read (16/24/32-bit integer or float).

#include <cstdint>
#include <string>
#include <vector>

namespace osmy
{

struct ZAudioClip
{
    int sampleRate = 44100;
    int format = 0;                         // libsndfile format of the source (major | subtype)
    std::vector<std::vector<float>> channels;

    std::int64_t Frames() const { return channels.empty() ? 0 : static_cast<std::int64_t>(channels[0].size()); }
    double Seconds() const { return sampleRate > 0 ? static_cast<double>(Frames()) / sampleRate : 0.0; }
};

class ZWavFile
{
public:
    static constexpr int kMinRate = 8000;
    static constexpr int kMaxRate = 192000;

    // Throws ZHostError for a missing or unreadable file, a rate outside 8-192 kHz, or other than
    // one or two channels.
    static ZAudioClip Read(const std::string& path);
    // Writes clip as WAV, subtype from clip.format (16/24/32-bit integer, float; else float).
    // Integer samples are clipped to full scale. Throws ZHostError when the file cannot be written.
    static void Write(const std::string& path, const ZAudioClip& clip);
    // libsndfile format codes for callers that make clips: 16, 24, 32 (integer) or -32 (float).
    static int WavFormat(int bits);
};

} // namespace osmy
