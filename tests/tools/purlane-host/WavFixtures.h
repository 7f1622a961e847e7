#pragma once

// WAV files made through libsndfile for the hosts' tests: one that carries metadata (a Broadcast
// WAV description, INFO strings, WAVE_FORMAT_EXTENSIBLE with side-left/side-right and 24 valid bits
// in 32), and block-coded ones (IMA and MS ADPCM, GSM 6.10).

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace osmy::hosttest
{

inline constexpr char kDescription[] = "Interview, reel 3, side B";
inline constexpr char kOriginator[] = "Osmy Sound Archive";
inline constexpr char kTitle[] = "Harbour Interview";
inline constexpr char kArtist[] = "Field Recordist";
inline constexpr char kCodingHistory[] = "A=ANALOGUE,M=stereo,T=Reel to reel\r\n";

// The metadata as libsndfile reads it back.
struct TaggedView
{
    bool opened = false;
    int format = 0;
    std::string description, originator, codingHistory, title, artist;
    std::vector<int> channelMap;
    int validBits = 0;               // from the extensible format chunk, 0 without one
    std::uint32_t channelMask = 0;   // likewise
    bool peak = false;               // it holds a PEAK chunk
};

// A stereo file of `format` (WAV, WAVEX, RF64, W64 | subtype) with a 'bext', INFO title and artist,
// and (where it has one) an extensible format chunk of side-left/side-right and validBits (0:
// as the library writes it). The samples are multiples of 256 on a 32-bit scale, so 24 bits hold
// them.
inline bool WriteTagged(const std::string& path, int format, int validBits = 0, int frames = 4000)
{
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    SF_BROADCAST_INFO bext{};
    std::strncpy(bext.description, kDescription, sizeof bext.description);
    std::strncpy(bext.originator, kOriginator, sizeof bext.originator);
    std::memcpy(bext.origination_date, "1987-06-05", sizeof bext.origination_date); // no NUL in the field
    std::memcpy(bext.origination_time, "14:03:00", sizeof bext.origination_time);
    std::strncpy(bext.coding_history, kCodingHistory, sizeof bext.coding_history);
    bext.coding_history_size = static_cast<std::uint32_t>(std::strlen(kCodingHistory));
    sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext);
    sf_set_string(f, SF_STR_TITLE, kTitle);
    sf_set_string(f, SF_STR_ARTIST, kArtist);
    int map[2] = {SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT};
    sf_command(f, SFC_SET_CHANNEL_MAP_INFO, map, sizeof map);
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    std::vector<int> samples(static_cast<std::size_t>(frames) * 2);
    for (std::size_t k = 0; k < samples.size(); ++k)
        // 24 bits of noise in the top of 32, offset; the arithmetic wraps in 32 unsigned bits.
        samples[k] = static_cast<int>(static_cast<std::uint32_t>((k * 2654435761u) % 0x1000000u) * 256u - 0x40000000u);
    sf_writef_int(f, samples.data(), frames);
    sf_close(f);
    if (validBits <= 0)
        return true;
    // The library writes every bit as valid: the fixture's own go into its extensible format chunk.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool done = false;
    unsigned char chunk[8];
    for (off_t at = 12; !done && ::pread(fd, chunk, 8, at) == 8;)
    {
        const std::uint32_t length = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<std::uint32_t>(chunk[7]) << 24;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            const unsigned char bits[2] = {static_cast<unsigned char>(validBits), 0};
            done = length >= 40 && ::pwrite(fd, bits, 2, at + 8 + 18) == 2;
            break;
        }
        at += 8 + length + (length & 1);
    }
    ::close(fd);
    return done;
}

inline TaggedView ReadTagged(const std::string& path)
{
    TaggedView view;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return view;
    view.opened = true;
    view.format = info.format;
    SF_BROADCAST_INFO_VAR(16384) bext{};
    if (sf_command(f, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE)
    {
        view.description = std::string(bext.description, strnlen(bext.description, sizeof bext.description));
        view.originator = std::string(bext.originator, strnlen(bext.originator, sizeof bext.originator));
        view.codingHistory = std::string(bext.coding_history, strnlen(bext.coding_history, bext.coding_history_size));
    }
    if (const char* title = sf_get_string(f, SF_STR_TITLE))
        view.title = title;
    if (const char* artist = sf_get_string(f, SF_STR_ARTIST))
        view.artist = artist;
    std::vector<int> map(static_cast<std::size_t>(info.channels));
    if (sf_command(f, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) == SF_TRUE)
        view.channelMap = map;
    sf_close(f);
    // The extensible format chunk's fields, and whether a PEAK chunk is there, from the bytes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned char chunk[8];
    for (off_t at = 12; fd >= 0 && ::pread(fd, chunk, 8, at) == 8;)
    {
        const std::uint32_t length = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<std::uint32_t>(chunk[7]) << 24;
        if (std::memcmp(chunk, "PEAK", 4) == 0)
            view.peak = true;
        unsigned char f[40] = {};
        if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 40 && ::pread(fd, f, 40, at + 8) == 40 &&
            (f[0] | f[1] << 8) == 0xFFFE)
        {
            view.validBits = f[18] | f[19] << 8;
            view.channelMask = f[20] | f[21] << 8 | f[22] << 16 | static_cast<std::uint32_t>(f[23]) << 24;
        }
        if (std::memcmp(chunk, "data", 4) == 0 && length == 0xFFFFFFFFu)
            break;
        at += 8 + length + (length & 1);
    }
    if (fd >= 0)
        ::close(fd);
    return view;
}

// A file of a block-coded encoding (SF_FORMAT_IMA_ADPCM, SF_FORMAT_MS_ADPCM, SF_FORMAT_GSM610),
// with a tone that the blocks code well enough to be told apart from silence.
inline bool WriteBlockCoded(const std::string& path, int subtype, int channels, int rate, int frames)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<short> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    for (std::size_t k = 0; k < samples.size(); ++k)
        samples[k] = static_cast<short>(8000.0 * std::sin(0.05 * static_cast<double>(k / static_cast<std::size_t>(channels))));
    const bool whole = sf_writef_short(f, samples.data(), frames) == frames;
    sf_close(f);
    return whole;
}

} // namespace osmy::hosttest
