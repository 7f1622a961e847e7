#pragma once

// WAV files made through libsndfile for the hosts' tests: one that carries metadata (a Broadcast
// WAV description, INFO strings, WAVE_FORMAT_EXTENSIBLE with side-left/side-right and 24 valid bits
// in 32), and block-coded ones (IMA and MS ADPCM, GSM 6.10).

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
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

// ---- metadata chunks as the bytes of a file ----

inline std::string Le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// An INFO field of id with body as it is (its pad byte added).
inline std::string InfoField(const std::string& id, const std::string& body)
{
    return id + Le32(static_cast<std::uint32_t>(body.size())) + body + (body.size() & 1 ? std::string(1, '\0') : "");
}

// A LIST chunk of type INFO holding fields.
inline std::string InfoList(const std::string& fields)
{
    return "LIST" + Le32(static_cast<std::uint32_t>(4 + fields.size())) + "INFO" + fields;
}

// A 'bext' body of size bytes: a description, the other fields empty, and a coding history of
// numbered lines filling the rest.
inline std::string BextBody(const std::string& description, std::size_t size)
{
    std::string body = description;
    body.resize(602, '\0');
    for (int line = 0; body.size() < size; ++line)
        body += "A=PCM,F=48000,W=24,M=stereo,T=transfer " + std::to_string(line) + "\r\n";
    body.resize(size);
    return body;
}

inline std::string Le64(std::uint64_t v)
{
    return Le32(static_cast<std::uint32_t>(v)) + Le32(static_cast<std::uint32_t>(v >> 32));
}

// A 16-bit stereo 48 kHz WAV file of frames frames of a ramp, chunks before its audio and after
// it; an RF64 file (its sizes in a ds64 chunk) when rf64.
inline std::string WavWithChunks(const std::string& chunks, int frames = 2400, const std::string& after = "",
                                 bool rf64 = false)
{
    const std::string fmt = "fmt " + Le32(16) + std::string("\x01\x00\x02\x00", 4) + Le32(48000) + Le32(192000) +
                            std::string("\x04\x00\x10\x00", 4);
    std::string audio;
    for (int k = 0; k < 2 * frames; ++k)
    {
        const int v = (k % 200) * 64 - 6400;
        audio += {static_cast<char>(v), static_cast<char>(v >> 8)};
    }
    const std::string rest = fmt + chunks + "data" + Le32(rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(audio.size())) +
                             audio + after;
    if (!rf64)
        return "RIFF" + Le32(static_cast<std::uint32_t>(4 + rest.size())) + "WAVE" + rest;
    const std::string ds64 = "ds64" + Le32(28) + Le64(4 + 36 + rest.size()) + Le64(audio.size()) +
                             Le64(static_cast<std::uint64_t>(frames)) + Le32(0);
    return "RF64" + Le32(0xFFFFFFFFu) + "WAVE" + ds64 + rest;
}

// A 48 kHz WAV (or RF64) file of bits-bit integer samples and channels channels whose audio chunk
// is bytes bytes of a ramp (not a whole number of frames where bytes says so), then after; audio of
// an odd size is followed by its pad byte only when padded (some writers leave it out).
inline std::string WavOfAudioBytes(int bits, int channels, std::uint32_t bytes, const std::string& after, bool rf64,
                                   bool padded)
{
    const std::uint32_t frame = static_cast<std::uint32_t>(channels * bits / 8);
    const std::string fmt = "fmt " + Le32(16) + std::string("\x01\x00", 2) +
                            std::string{static_cast<char>(channels), '\0'} + Le32(48000) + Le32(48000 * frame) +
                            std::string{static_cast<char>(frame), '\0', static_cast<char>(bits), '\0'};
    std::string audio;
    for (std::uint32_t k = 0; k < bytes; ++k)
        audio += static_cast<char>((k * 7) % 251 + 1);
    const std::string rest = fmt + "data" + Le32(rf64 ? 0xFFFFFFFFu : bytes) + audio +
                             (bytes % 2 != 0 && padded ? std::string(1, '\0') : "") + after;
    if (!rf64)
        return "RIFF" + Le32(static_cast<std::uint32_t>(4 + rest.size())) + "WAVE" + rest;
    const std::string ds64 = "ds64" + Le32(28) + Le64(4 + 36 + rest.size()) + Le64(bytes) + Le64(bytes / frame) + Le32(0);
    return "RF64" + Le32(0xFFFFFFFFu) + "WAVE" + ds64 + rest;
}

// An input whose metadata a render must keep, or name in its note.
struct MetadataCase
{
    const char* name;
    std::string chunks;                                    // before the audio
    std::string bext;                                      // the 'bext' body an output holds ("": none)
    std::vector<std::pair<std::string, std::string>> kept; // INFO fields an output holds, as they were
    std::vector<std::string> named;                        // what the note names (none: no note)
};

inline std::vector<MetadataCase> MetadataCases()
{
    const std::string artist = InfoField("IART", std::string("Field Recordist\0", 16));
    const std::pair<std::string, std::string> keptArtist{"IART", std::string("Field Recordist\0", 16)};
    const std::string longComment(70000, 'c'), megabyte = BextBody("Reel 5", 1u << 20),
                                               longer = BextBody("Reel 6", 3u << 19);
    const std::string title = std::string("Reel 4\0", 7);
    // A 'bext' of an odd size: its size field does not count its pad byte.
    const std::string odd = BextBody("Reel 8", 603);
    return {
        {"a 'bext' of 1 MiB", "bext" + Le32(static_cast<std::uint32_t>(megabyte.size())) + megabyte, megabyte, {}, {}},
        {"a 'bext' of 603 bytes", "bext" + Le32(603) + odd + std::string(1, '\0') + InfoList(artist), odd,
         {keptArtist}, {}},
        {"a 'bext' of 1.5 MiB", "bext" + Le32(static_cast<std::uint32_t>(longer.size())) + longer + InfoList(artist),
         longer, {keptArtist}, {}},
        {"an empty INAM", InfoList(InfoField("INAM", "") + artist), "", {{"INAM", ""}, keptArtist}, {}},
        {"an INAM of a lone NUL", InfoList(InfoField("INAM", std::string(1, '\0')) + artist), "",
         {{"INAM", std::string(1, '\0')}, keptArtist}, {}},
        {"an ICMT of 70000 bytes", InfoList(InfoField("ICMT", longComment) + artist), "",
         {{"ICMT", longComment}, keptArtist}, {}},
        {"two LIST/INFO chunks", InfoList(InfoField("INAM", title)) + InfoList(artist), "",
         {{"INAM", title}, keptArtist}, {}},
        {"an INFO field that overruns its list",
         InfoList(InfoField("INAM", title) + "ICMT" + Le32(1000) + "Side B, first half") + InfoList(artist), "",
         {{"INAM", title}, keptArtist}, {"INFO field ICMT"}},
        {"an INFO field of size 0xFFFFFFFF", InfoList(artist + "ICMT" + Le32(0xFFFFFFFFu) + "Side B"), "",
         {keptArtist}, {"INFO field ICMT"}},
    };
}

// The 'bext' bodies and INFO fields of a WAV or RF64 file, its chunks walked as a strict reader
// walks them; problem says where they do not parse (a size past its container, a chunk of an odd
// size without its pad byte of 0, an INFO list its fields do not fill exactly, a RIFF size that
// is not the file's).
struct ParsedChunks
{
    std::string problem;
    std::vector<std::string> bexts;
    std::vector<std::pair<std::string, std::string>> info;
};

inline ParsedChunks ParseChunks(const std::string& bytes)
{
    ParsedChunks parsed;
    const auto field = [&bytes](std::size_t at, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]))
                 << (8 * i);
        return v;
    };
    if (bytes.size() < 12 || bytes.compare(8, 4, "WAVE") != 0 ||
        (bytes.compare(0, 4, "RIFF") != 0 && bytes.compare(0, 4, "RF64") != 0))
        return {"no RIFF or RF64 header", {}, {}};
    const bool wide = bytes.compare(0, 4, "RF64") == 0;
    if (wide && (bytes.size() < 48 || bytes.compare(12, 4, "ds64") != 0))
        return {"an RF64 file without its ds64 chunk first", {}, {}};
    const std::uint64_t riff = wide ? field(20, 8) : field(4, 4);
    if (riff + 8 != bytes.size())
        return {"a RIFF size of " + std::to_string(riff) + " in a file of " + std::to_string(bytes.size()) + " bytes",
                {},
                {}};
    for (std::size_t at = 12; at < bytes.size();)
    {
        if (at + 8 > bytes.size())
            return {"a chunk header cut off at " + std::to_string(at), {}, {}};
        const std::string id = bytes.substr(at, 4);
        std::uint64_t length = field(at + 4, 4);
        if (wide && id == "data" && length == 0xFFFFFFFFu)
            length = field(28, 8);
        if (length > bytes.size() - at - 8)
            return {"chunk '" + id + "' at " + std::to_string(at) + " runs past the file", {}, {}};
        const std::string body = bytes.substr(at + 8, static_cast<std::size_t>(length));
        if (id == "bext")
            parsed.bexts.push_back(body);
        if (id == "LIST" && body.compare(0, 4, "INFO") == 0)
        {
            std::size_t in = 4;
            while (in + 8 <= body.size())
            {
                const std::uint64_t size = static_cast<unsigned char>(body[in + 4]) |
                                           static_cast<unsigned char>(body[in + 5]) << 8 |
                                           static_cast<unsigned char>(body[in + 6]) << 16 |
                                           static_cast<std::uint64_t>(static_cast<unsigned char>(body[in + 7])) << 24;
                if (size > body.size() - in - 8)
                    return {"INFO field '" + body.substr(in, 4) + "' runs past its list", {}, {}};
                parsed.info.emplace_back(body.substr(in, 4), body.substr(in + 8, static_cast<std::size_t>(size)));
                in += 8 + static_cast<std::size_t>(size + (size & 1));
            }
            if (in != body.size())
                return {"an INFO list its fields do not fill", {}, {}};
        }
        if ((length & 1) != 0 && (at + 8 + length >= bytes.size() || bytes[at + 8 + length] != '\0'))
            return {"chunk '" + id + "' at " + std::to_string(at) + " of an odd size lacks its pad byte", {}, {}};
        at += 8 + static_cast<std::size_t>(length + (length & 1));
    }
    return parsed;
}

// Empty when the output (its bytes, and the host's messages) keeps every string of the case's
// input or names it in a note, and its chunks parse; else what is wrong.
inline std::string MetadataKept(const MetadataCase& c, const std::string& bytes, const std::string& messages)
{
    const ParsedChunks parsed = ParseChunks(bytes);
    if (!parsed.problem.empty())
        return "its chunks do not parse: " + parsed.problem;
    std::string wrong;
    if (!c.bext.empty() && (parsed.bexts.size() != 1 || parsed.bexts[0] != c.bext))
        wrong += "its 'bext' is not the input's (" + std::to_string(parsed.bexts.size()) + " of them, " +
                 std::to_string(parsed.bexts.empty() ? 0 : parsed.bexts[0].size()) + " bytes); ";
    for (const auto& f : c.kept)
        if (std::find(parsed.info.begin(), parsed.info.end(), f) == parsed.info.end())
            wrong += "it lacks INFO field " + f.first + " of " + std::to_string(f.second.size()) + " bytes; ";
    if (parsed.info.size() != c.kept.size())
        wrong += "it holds " + std::to_string(parsed.info.size()) + " INFO fields, not " +
                 std::to_string(c.kept.size()) + "; ";
    for (const std::string& n : c.named)
        if (messages.find("note:") == std::string::npos || messages.find(n) == std::string::npos)
            wrong += "no note names the input's " + n + "; ";
    if (c.named.empty() && messages.find("cannot keep") != std::string::npos)
        wrong += "a note where all was kept; ";
    return wrong;
}

} // namespace osmy::hosttest
