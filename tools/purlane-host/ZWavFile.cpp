#include "ZWavFile.h"

#include "ZHostError.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

namespace osmy
{

namespace
{
struct SndfileCloser
{
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// Full scale of an 8-, 16- or 24-bit subtype, whose data is moved unnormalised and scaled here so
// that its samples survive a read and write unchanged; 0 for the rest.
double FullScale(int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 128.0;
    case SF_FORMAT_PCM_16:
        return 32768.0;
    case SF_FORMAT_PCM_24:
        return 8388608.0;
    default: // float data, and 32-bit integers, whose full scale a float cannot hold exactly
        // (libsndfile normalises and clips those)
        return 0.0;
    }
}

int OutputSubtype(int format)
{
    const int sub = format & SF_FORMAT_SUBMASK;
    switch (sub)
    {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return sub;
    case SF_FORMAT_PCM_S8:
        return SF_FORMAT_PCM_U8; // WAV keeps 8-bit unsigned
    default:
        return SF_FORMAT_FLOAT;
    }
}

constexpr sf_count_t kChunkFrames = 65536;
} // namespace

int ZWavFile::WavFormat(int bits)
{
    switch (bits)
    {
    case 16:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case 24:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case 32:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_32;
    default:
        return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    }
}

ZAudioClip ZWavFile::Read(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw ZHostError("no such file: " + path);
    if (std::filesystem::is_directory(path, ec))
        throw ZHostError(path + " is a folder, not an audio file");
    SF_INFO info{};
    SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file)
        throw ZHostError("cannot read " + path + ": " + sf_strerror(nullptr));
    if (info.channels < 1 || info.channels > 2)
        throw ZHostError(path + " has " + std::to_string(info.channels) +
                         " channels; purlane-host takes mono or stereo");
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate)
        throw ZHostError(path + " has a sample rate of " + std::to_string(info.samplerate) +
                         " Hz; purlane-host takes 8000 to 192000 Hz");

    ZAudioClip clip;
    clip.sampleRate = info.samplerate;
    clip.format = info.format;
    const double scale = FullScale(info.format);
    if (scale > 0.0)
        sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    clip.channels.assign(info.channels, {});
    // The header's frame count only sizes the first reservation: a damaged header may claim anything.
    const sf_count_t expected = std::clamp<sf_count_t>(info.frames, 0, sf_count_t(1) << 24);
    for (auto& channel : clip.channels)
        channel.reserve(static_cast<std::size_t>(expected));

    std::vector<float> interleaved(static_cast<std::size_t>(kChunkFrames * info.channels));
    for (;;)
    {
        const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), kChunkFrames);
        if (got <= 0)
            break;
        for (sf_count_t k = 0; k < got; ++k)
            for (int c = 0; c < info.channels; ++c)
            {
                float v = interleaved[static_cast<std::size_t>(k * info.channels + c)];
                clip.channels[c].push_back(scale > 0.0 ? static_cast<float>(v / scale) : v);
            }
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        throw ZHostError("cannot read " + path + ": " + sf_strerror(file.get()));
    return clip;
}

void ZWavFile::Write(const std::string& path, const ZAudioClip& clip)
{
    const int channels = static_cast<int>(clip.channels.size());
    if (channels < 1)
        throw ZHostError("nothing to write to " + path);
    SF_INFO info{};
    info.samplerate = clip.sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | OutputSubtype(clip.format);
    if (!sf_format_check(&info))
        throw ZHostError("cannot write " + path + ": unsupported format");
    SndfilePtr file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file)
        throw ZHostError("cannot write " + path + ": " + sf_strerror(nullptr));
    const double scale = FullScale(info.format);
    if (scale > 0.0)
        sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const std::int64_t frames = clip.Frames();
    std::vector<float> interleaved(static_cast<std::size_t>(kChunkFrames * channels));
    bool failed = false;
    for (std::int64_t start = 0; start < frames && !failed; start += kChunkFrames)
    {
        const std::int64_t n = std::min<std::int64_t>(kChunkFrames, frames - start);
        for (std::int64_t k = 0; k < n; ++k)
            for (int c = 0; c < channels; ++c)
            {
                double v = clip.channels[c][static_cast<std::size_t>(start + k)];
                if (scale > 0.0)
                    v = std::isfinite(v) ? std::clamp(std::nearbyint(v * scale), -scale, scale - 1.0) : 0.0;
                interleaved[static_cast<std::size_t>(k * channels + c)] = static_cast<float>(v);
            }
        failed = sf_writef_float(file.get(), interleaved.data(), n) != n;
    }
    if (failed)
    {
        const std::string why = sf_strerror(file.get());
        file.reset();
        std::error_code ec;
        std::filesystem::remove(path, ec);
        throw ZHostError("cannot write " + path + ": " + why);
    }
}

} // namespace osmy
