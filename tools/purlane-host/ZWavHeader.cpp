#include "ZWavHeader.h"

#include "ZWavFile.h"
#include "ZWavInput.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <system_error>

namespace osmy
{

namespace
{
constexpr int kFormatPcm = ZWavHeader::kFormatPcm;
constexpr int kFormatFloat = ZWavHeader::kFormatFloat;

std::uint64_t Little(const unsigned char* p, int bytes, bool bigEndian)
{
    return ZWavHeader::Field(p, bytes, bigEndian);
}

// "16-bit floating-point samples", "samples in an encoding (WAV format 0x0055)".
std::string Samples(int encoding, int bits)
{
    char text[80];
    if (encoding == kFormatPcm || encoding == kFormatFloat)
        std::snprintf(text, sizeof text, "%d-bit %s samples", bits,
                      encoding == kFormatPcm ? "integer" : "floating-point");
    else
        std::snprintf(text, sizeof text, "samples in an encoding (WAV format 0x%04X)",
                      static_cast<unsigned>(encoding));
    return text;
}

// Bytes looked at ahead to judge where a chunk begins: as many of a file as of a stream, so the
// same bytes named and piped are judged alike.
constexpr std::size_t kLookAhead = ZWavInput::kMaxAhead;

bool Zeros(const unsigned char* from, const unsigned char* to)
{
    return std::all_of(from, to, [](unsigned char b) { return b == 0; });
}

// The first n bytes at p (up to 4) may begin a chunk's id.
bool IdPrefix(const unsigned char* p, std::size_t n)
{
    return n > 0 && p[0] != ' ' &&
           std::all_of(p, p + std::min<std::size_t>(n, 4), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// Why a chunk of size bytes, of which the input held held, was kept only in part: the input ended
// inside it, or it is longer than kMaxChunk.
std::string WhyCut(const std::string& chunk, std::uint64_t size, std::uint64_t held)
{
    if (held >= size)
        return "its " + chunk + " chunk of " + std::to_string(size) + " bytes is longer than the " +
               std::to_string(ZWavMetadata::kMaxChunk >> 20) + " MiB kept of one";
    return "the input ends inside its " + chunk + " chunk, " + std::to_string(held) + " bytes into the " +
           std::to_string(size) + " its header gives";
}

// "1 byte", "40 bytes".
std::string ByteCount(std::uint64_t n)
{
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}
} // namespace

ZWavHeader ZWavHeader::Walk(ZWavInput& in)
{
    ZWavHeader h;
    unsigned char head[12];
    if (in.Read(head, sizeof head) != sizeof head)
        return h;
    const std::string riff(reinterpret_cast<char*>(head), 4), type(reinterpret_cast<char*>(head) + 8, 4);
    if ((riff != "RIFF" && riff != "RIFX" && riff != "RF64") || type != "WAVE")
        return h;
    h.isWav = true;
    h.bigEndian = riff == "RIFX";
    h.wide = riff == "RF64";
    const bool big = h.bigEndian;
    if (const std::uint64_t size = Little(head + 4, 4, big); !h.wide && !UnknownLength(size, false))
        h.riffEnd = 8 + size;
    std::uint64_t wideData = 0;
    for (;;)
    {
        unsigned char chunk[8];
        if (in.Read(chunk, sizeof chunk) != sizeof chunk)
            break;
        const std::string id(reinterpret_cast<char*>(chunk), 4);
        const std::uint64_t length = Little(chunk + 4, 4, big);
        std::uint64_t read = 0;
        if (id == "fmt ")
        {
            std::string body;
            const std::uint64_t wanted = std::min(length, kMaxFormat);
            read = in.Append(body, wanted);
            if (read < wanted)
                break; // the input ends inside it
            if (length >= 16)
            {
                std::array<unsigned char, 40> f{};
                std::copy_n(body.begin(), std::min(body.size(), f.size()), f.begin());
                h.hasFormat = true;
                h.format = body;
                h.encoding = static_cast<int>(Little(&f[0], 2, big));
                h.channels = static_cast<int>(Little(&f[2], 2, big));
                h.sampleRate = static_cast<std::int64_t>(Little(&f[4], 4, big));
                h.bits = static_cast<int>(Little(&f[14], 2, big));
                h.TakeBlockSize(f.data(), length, big);
                if (h.encoding == kFormatExtensible)
                {
                    h.metadata.TakeFormat(f.data(), length, big);
                    if (length >= 26)
                        h.encoding = static_cast<int>(Little(&f[24], 2, big));
                }
            }
        }
        else if (id == "ds64")
        {
            unsigned char d[16];
            read = in.Read(d, static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof d)));
            if (read == sizeof d)
            {
                wideData = Little(d + 8, 8, big);
                if (const std::uint64_t size = Little(d, 8, big); !UnknownLength(size, true))
                    h.riffEnd = 8 + size;
            }
        }
        else if (id == "bext" || id == "LIST")
        {
            // As much of it as is kept and the input holds: the rest is named as cut.
            std::string body;
            const std::uint64_t wanted = std::min(length, ZWavMetadata::kMaxChunk);
            read = in.Append(body, wanted);
            if (read == wanted)
                read += in.Skip(length - read);
            h.metadata.Take(id, body, length, big, read);
            if (read < length)
                break;
        }
        else if (id == "data")
        {
            const bool wideSize = h.wide && length == 0xFFFFFFFFu;
            h.hasData = true;
            h.dataAnnounced = wideSize ? wideData : length;
            h.dataSizeKnown = !UnknownLength(h.dataAnnounced, wideSize);
            h.dataStart = in.Position();
            h.dataHeld = in.Seekable() ? static_cast<std::uint64_t>(in.Size()) - std::min<std::uint64_t>(h.dataStart, in.Size())
                                       : 0;
            if (h.dataAnnounced == 0 && h.riffEnd > h.dataStart)
            {
                // A size of 0 is a streaming writer's open length, unless the RIFF size covers a
                // chunk right after its header: then the audio is empty, and that chunk follows it.
                // Looked at no further than the RIFF size reaches (a pipe's writer may hold it open).
                const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(h.riffEnd - h.dataStart, kLookAhead));
                const unsigned char* ahead = nullptr;
                const std::size_t held = in.Ahead(wanted, ahead);
                h.dataSizeKnown = ChunkAhead(ahead, held, held < wanted, 0, h.riffEnd - h.dataStart, big) == 3;
            }
            break;
        }
        const std::uint64_t rest = length - read + (length & 1); // chunks are padded to even sizes
        if (in.Skip(rest) < rest)
            break;
    }
    return h;
}

void ZWavHeader::WalkAfterAudio(ZWavInput& in)
{
    if (!hasData || !dataSizeKnown)
        return; // the audio runs to the end
    // Of a stream, the bytes read that were neither kept nor audio: past the bound, an endless one
    // ends at the next chunk.
    std::uint64_t passed = 0;
    const auto stop = [this] {
        metadata.Lose({"metadata, if any, after " + std::to_string(kMaxPassedAfterAudio >> 20) +
                           " MiB of other chunks past its audio",
                       "a pipe is read no further than that after its audio"});
    };
    // What the walk has passed ("its audio", "its 'LIST' chunk"), and whether that was of an odd size.
    std::string after = "its audio", oddOne = "its audio chunk";
    bool odd = (dataAnnounced & 1) != 0;
    const auto noChunk = [&](bool ofOdd) {
        return ofOdd ? "no chunk begins right after " + oddOne + " of an odd size, nor a byte later"
                     : std::string("no chunk begins there, so what they hold is unknown");
    };
    for (;;)
    {
        // After a chunk of an odd size the next begins at its pad byte's place, or right after it
        // where its writer left the pad byte out: where a chunk begins that fits the input (a file's
        // size, or as far as a stream is seen and its RIFF size reaches), the pad byte's place
        // first; else where one begins at all.
        bool neither = false; // no chunk begins at either place: the pad byte is passed over
        unsigned char pad = 0;
        if (odd)
        {
            const unsigned char* ahead = nullptr;
            const std::size_t held = in.Ahead(kLookAhead, ahead);
            const bool ended = held < kLookAhead;
            const std::uint64_t at = in.Position();
            const std::uint64_t limit =
                in.Seekable() ? static_cast<std::uint64_t>(in.Size()) - std::min<std::uint64_t>(at, in.Size())
                : ended       ? held
                : riffEnd > at ? std::max<std::uint64_t>(riffEnd - at, held)
                               : held;
            const int right = ChunkAhead(ahead, held, ended, 0, limit, bigEndian);
            const int later = ChunkAhead(ahead, held, ended, 1, limit, bigEndian);
            // Of two chunks neither of which fits, the one that claims less.
            const bool claimsLess = right == 1 && later == 1 && Little(ahead + 4, 4, bigEndian) < Little(ahead + 5, 4, bigEndian);
            if (right > later || claimsLess)
            {
                // The writer left the pad byte out: the next chunk begins right here.
            }
            else if (ended && held < 9 && later == 0)
            {
                // The input ends where no chunk's header is whole, at either place: an id whole at
                // only one of them is named.
                if (!Zeros(ahead, ahead + held))
                {
                    const bool idRight = held >= 4 && IsChunkId(ahead), idLater = held >= 5 && IsChunkId(ahead + 1);
                    const bool header = IdPrefix(ahead + 1, held - 1) || IdPrefix(ahead, held);
                    const std::string id =
                        idRight != idLater ? std::string(reinterpret_cast<const char*>(ahead) + (idLater ? 1 : 0), 4) : "";
                    metadata.Lose({ByteCount(held) + " after " + after,
                                   header ? "the input ends inside a chunk's header" + (id.empty() ? "" : " ('" + id + "')")
                                          : noChunk(true)});
                }
                break;
            }
            else
            {
                neither = later == 0;
                if (in.Read(&pad, 1) < 1)
                    break;
                ++passed;
                if (!neither && pad != 0)
                {
                    char shown[8];
                    std::snprintf(shown, sizeof shown, "0x%02X", static_cast<unsigned>(pad));
                    metadata.Lose({"byte " + std::string(shown) + " that pads " + oddOne,
                                   "a pad byte holds nothing, and should be 0"});
                }
            }
        }
        unsigned char chunk[8];
        const std::size_t got = in.Read(chunk, sizeof chunk);
        if (got < sizeof chunk || !IsChunkId(chunk))
        {
            // No chunk begins here: what is left is passed over, and named unless it is all zeros
            // (a writer's padding). A file's is counted, a stream's read (no further than the bound).
            const std::uint64_t padPassed = neither && pad != 0 ? 1 : 0;
            std::uint64_t left = got + padPassed;
            bool blank = padPassed == 0 && Zeros(chunk, chunk + got);
            bool cut = false;
            if (got == sizeof chunk)
            {
                const bool file = in.Seekable();
                if (file)
                    left += static_cast<std::uint64_t>(in.Size()) - std::min<std::uint64_t>(in.Position(), in.Size());
                char piece[4096];
                for (std::uint64_t looked = 0; file ? blank && looked < kMaxPassedAfterAudio : true;)
                {
                    if (!file && passed + left > kMaxPassedAfterAudio)
                    {
                        cut = true;
                        break;
                    }
                    const std::size_t n = in.Read(piece, sizeof piece);
                    if (n == 0)
                        break;
                    blank = blank && std::all_of(piece, piece + n, [](char b) { return b == 0; });
                    looked += n;
                    if (!file)
                        left += n;
                }
            }
            if (cut)
                stop();
            else if (!blank)
                metadata.Lose({ByteCount(left) + " after " + after,
                               got < sizeof chunk && IdPrefix(chunk, got)
                                   ? "the input ends inside a chunk's header" +
                                         (got >= 4 ? " ('" + std::string(reinterpret_cast<const char*>(chunk), 4) + "')" : std::string())
                                   : noChunk(neither)});
            break;
        }
        if (!in.Seekable() && passed > kMaxPassedAfterAudio)
        {
            stop();
            break;
        }
        passed += sizeof chunk;
        const std::string id(reinterpret_cast<char*>(chunk), 4);
        const std::uint64_t length = Little(chunk + 4, 4, bigEndian);
        std::uint64_t held = 0; // bytes of its body the input holds
        bool named = false;     // what it cut is named
        if (id == "bext" || id == "LIST")
        {
            const std::uint64_t kept = metadata.bext.size() + metadata.info.size();
            std::string body;
            const std::uint64_t wanted = std::min(length, ZWavMetadata::kMaxChunk);
            held = in.Append(body, wanted);
            const std::uint64_t read = held;
            if (held == wanted)
                held += in.Skip(length - held);
            named = metadata.Take(id, body, length, bigEndian, held);
            passed += read - std::min(read, metadata.bext.size() + metadata.info.size() - kept) + (held - read);
        }
        else
        {
            // Passed over, as a second audio chunk is too: a WAV file's audio is its first one.
            held = in.Skip(length);
            passed += held;
        }
        if (held < length)
        {
            // Whatever may have followed it is its body, as its size says.
            if (!named)
                metadata.Lose({"metadata, if any, after its '" + id + "' chunk's header",
                               WhyCut("'" + id + "'", length, held)});
            break;
        }
        after = "its '" + id + "' chunk";
        oddOne = after;
        odd = (length & 1) != 0;
    }
}

int ZWavHeader::ChunkAhead(const unsigned char* ahead, std::size_t held, bool ended, std::size_t at,
                           std::uint64_t limit, bool bigEndian)
{
    if (held < at + 8 || !IsChunkId(ahead + at))
        return 0;
    const std::uint64_t size = Field(ahead + at + 4, 4, bigEndian), end = at + 8 + size;
    if (end > limit)
        return 1;
    // Past what is seen, nothing says it does not fit.
    const auto follows = [&](std::uint64_t from) {
        if (from == limit || (ended && from == held))
            return true;
        if (from >= held || (from + 4 > held && !ended))
            return !ended;
        return (from + 4 <= held && IsChunkId(ahead + from)) || (ended && Zeros(ahead + from, ahead + held));
    };
    return follows(end) || ((size & 1) != 0 && follows(end + 1)) ? 3 : 2;
}

bool ZWavHeader::IsChunkId(const unsigned char* id)
{
    // Four printable ASCII characters, the first no space: what every chunk's id is.
    return id[0] != ' ' && std::all_of(id, id + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

ZWavHeader ZWavHeader::Read(const std::string& path)
{
    // Only a regular file is read twice (a FIFO would lose what this read takes, or block).
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    ZWavInput in(fd);
    if (!in.Seekable())
        return {};
    ZWavHeader h = Walk(in);
    // Past the audio only where it is known to end within the file: the metadata written after it.
    if (h.hasData && h.dataSizeKnown && h.dataAnnounced <= h.dataHeld && in.Seek(h.dataStart + h.dataAnnounced))
        h.WalkAfterAudio(in);
    return h;
}

namespace
{
void PutLittle(std::string& to, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        to += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A chunk: id, size, body and its pad byte.
std::string Chunk(const char* id, const std::string& body)
{
    std::string chunk = id;
    PutLittle(chunk, body.size(), 4);
    chunk += body;
    if (body.size() & 1)
        chunk += '\0';
    return chunk;
}

// A field's id as a note shows it: its characters, or its bytes in hex when they are not all
// printable.
std::string ShownId(const std::string& id)
{
    if (std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return id;
    std::string hex = "0x";
    for (const char c : id)
    {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        hex += byte;
    }
    return hex;
}

} // namespace

void ZWavMetadata::Lose(const std::pair<std::string, std::string>& what)
{
    // A hostile file's many chunks make a note of bounded length.
    constexpr std::size_t kMaxLost = 16;
    if (std::find(lost.begin(), lost.end(), what) != lost.end())
        return; // said once
    if (lost.size() < kMaxLost)
        lost.push_back(what);
    else
        lost.back() = {"other metadata", "more of it was cut or malformed than is named here"};
}

bool ZWavMetadata::Take(const std::string& id, const std::string& body, std::uint64_t size, bool bigEndian,
                        std::uint64_t held)
{
    constexpr std::size_t kFields = 602; // of a 'bext' before its coding history
    const bool cut = body.size() < size;
    const auto lose = [this](const std::pair<std::string, std::string>& what) { Lose(what); };
    if (id == "bext")
    {
        if (!bext.empty())
        {
            lose({"second Broadcast WAV description ('bext', " + std::to_string(size) + " bytes)",
                  "a WAV file holds one"});
            return true;
        }
        bext = body;
        if (cut)
            lose({body.size() >= kFields
                      ? "coding history beyond its first " + std::to_string(body.size() - kFields) + " bytes"
                      : "Broadcast WAV description ('bext') beyond its first " + std::to_string(body.size()) +
                            " bytes",
                  WhyCut("'bext'", size, held)});
        // Fields the input left out are empty ones: no output holds a 'bext' shorter than its fields.
        bext.resize(std::max(bext.size(), kFields), '\0');
        return true;
    }
    if (id != "LIST" || body.size() < 4 || body.compare(0, 4, "INFO") != 0)
        return false;
    // Each whole field is kept as it was (an empty one too); a field whose size runs past the list
    // is malformed, and it and what follows it are named instead.
    std::size_t at = 4;
    while (at + 8 <= body.size())
    {
        const auto* p = reinterpret_cast<const unsigned char*>(body.data()) + at;
        const std::string fieldId = body.substr(at, 4);
        const std::uint64_t length = ZWavHeader::Field(p + 4, 4, bigEndian);
        if (length > body.size() - at - 8)
        {
            if (cut && at + 8 + length <= size)
                lose({"INFO field " + ShownId(fieldId) + " and any after it", WhyCut("LIST", size, held)});
            else
                lose({"INFO field " + ShownId(fieldId),
                      "malformed: that field's size, " + std::to_string(length) +
                          " bytes, runs past the end of its LIST chunk"});
            return true;
        }
        if (infoFull || info.size() + 8 + length > kMaxChunk)
        {
            // Many lists, or long ones: what is kept of them all stays within one chunk's limit,
            // and the first field past it is named for all that follow, in this list or later ones.
            if (!infoFull)
                lose({"INFO field " + ShownId(fieldId) + " and any after it",
                      "the INFO strings kept come to " + std::to_string(kMaxChunk >> 20) + " MiB at most"});
            infoFull = true;
            return true;
        }
        info += fieldId;
        PutLittle(info, length, 4);
        info.append(body, at + 8, static_cast<std::size_t>(length));
        if (length & 1)
            info += '\0';
        at += 8 + static_cast<std::size_t>(length + (length & 1));
    }
    if (cut)
        lose({"INFO fields beyond its LIST chunk's first " + std::to_string(body.size()) + " bytes",
              WhyCut("LIST", size, held)});
    else if (at < body.size() && body.find_first_not_of('\0', at) != std::string::npos)
        lose({ByteCount(body.size() - at) + " after its last INFO field",
              "malformed: they are too few to be a field"});
    return true;
}

std::string ZWavMetadata::Chunks() const
{
    std::string chunks;
    if (!bext.empty())
        chunks += Chunk("bext", bext);
    if (!info.empty())
        chunks += Chunk("LIST", "INFO" + info);
    return chunks;
}

void ZWavMetadata::TakeFormat(const unsigned char* f, std::uint64_t length, bool bigEndian)
{
    extensible = true;
    if (length >= 24)
    {
        validBits = static_cast<int>(ZWavHeader::Field(f + 18, 2, bigEndian));
        channelMask = static_cast<std::uint32_t>(ZWavHeader::Field(f + 20, 4, bigEndian));
    }
}

bool ZWavHeader::KnownEncoding() const
{
    return (encoding == kFormatPcm && bits >= 1 && bits <= 32) || (encoding == kFormatFloat && (bits == 32 || bits == 64)) ||
           ((encoding == kFormatAlaw || encoding == kFormatMulaw) && bits == 8) || IsBlockCoded(encoding);
}

std::string ZWavHeader::Problem(const std::string& path, bool ofEncoding) const
{
    if (!isWav)
        return {};
    if (!hasFormat)
        return path + " is damaged: it has no format chunk ('fmt ') before its audio, so its sample format "
                      "is unknown";
    if (channels < 1 || channels > 2)
        return path + " has " + std::to_string(channels) + " channels; only mono and stereo files are taken";
    if (sampleRate < ZWavFile::kMinRate || sampleRate > ZWavFile::kMaxRate)
        return path + " has a sample rate of " + std::to_string(sampleRate) +
               " Hz; only 8000 to 192000 Hz is taken";
    if (ofEncoding && !KnownEncoding())
        return path + " holds " + Samples(encoding, bits) +
               ", which cannot be read (8-, 16-, 24- and 32-bit integer, 32- and 64-bit floating-point, "
               "A-law, µ-law, IMA and MS ADPCM and GSM 6.10 WAV files can)";
    if (const std::string block = BlockProblem(); !block.empty())
        return path + " is damaged: " + block;
    if (!hasData)
        return path + " is damaged: it has no audio data chunk ('data')";
    return {};
}

std::string ZWavHeader::BlockProblem() const
{
    // The audio library decodes IMA and MS ADPCM only where the format chunk's block size and
    // samples per block agree as the encoding lays a block out: a header of 4 (IMA) or 7 (MS)
    // bytes a channel, then two samples a byte.
    const bool ima = encoding == kFormatImaAdpcm;
    if (!ima && encoding != kFormatMsAdpcm)
        return {};
    const std::string name = ima ? "IMA ADPCM" : "MS ADPCM";
    const std::int64_t c = channels, align = blockAlign;
    const auto holds = [&](std::int64_t bytes) { return ima ? 2 * (bytes - 4 * c) / c + 1 : 2 * (bytes - 6 * c) / c; };
    // The least block: its header, and for MS ADPCM samples enough for one (7 a channel).
    std::int64_t least = ima ? 4 * c : 7 * c;
    while (!ima && holds(least) < 7 * c)
        ++least;
    if (align < least)
        return "its format chunk gives a block size (block align) of " + ByteCount(static_cast<std::uint64_t>(std::max<std::int64_t>(align, 0))) + ", less than the " +
               std::to_string(least) + " of the least " + name + " block of " + std::to_string(c) +
               (c == 1 ? " channel" : " channels");
    if (samplesPerBlock != holds(align))
        return "its format chunk gives " + std::to_string(samplesPerBlock) + (samplesPerBlock == 1 ? " sample" : " samples") +
               " per block, but an " + name +
               " block of " + std::to_string(align) + " bytes (its block align) holds " + std::to_string(holds(align));
    return {};
}

std::uint64_t ZWavHeader::FrameBytes() const
{
    // Of the encodings read sample by sample the size follows from the sample; a header's own block
    // size may be wrong. Block-coded data (ADPCM) has only the header's.
    const bool sampled = encoding == kFormatPcm || encoding == kFormatFloat || encoding == kFormatAlaw ||
                         encoding == kFormatMulaw;
    if (sampled && channels > 0 && bits > 0)
        return static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>((bits + 7) / 8);
    return 0;
}

bool ZWavHeader::IsBlockCoded(int encoding)
{
    return encoding == kFormatMsAdpcm || encoding == kFormatImaAdpcm || encoding == kFormatGsm;
}

std::uint64_t ZWavHeader::Field(const unsigned char* p, int bytes, bool bigEndian)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(p[bigEndian ? bytes - 1 - i : i]) << (8 * i);
    return v;
}

bool ZWavHeader::UnknownLength(std::uint64_t bytes, bool wide)
{
    return bytes == 0 || (wide ? bytes >= 0x7FFFFFFFFFFF0000ull : bytes >= 0x7FFF0000u);
}

void ZWavHeader::TakeBlockSize(const unsigned char* f, std::uint64_t length, bool bigEndian)
{
    blockAlign = static_cast<int>(Field(f + 12, 2, bigEndian));
    samplesPerBlock = length >= 20 ? static_cast<int>(Field(f + 18, 2, bigEndian)) : 0;
}

std::int64_t ZWavHeader::BlockFrames(std::uint64_t bytes, bool whole) const
{
    if (!IsBlockCoded(encoding) || blockAlign <= 0)
        return 0;
    // GSM 6.10 in WAV: 320 samples in each 65-byte block, whatever the header's extra field says.
    const std::uint64_t per = encoding == kFormatGsm ? 320u : static_cast<std::uint64_t>(samplesPerBlock);
    const std::uint64_t align = static_cast<std::uint64_t>(blockAlign);
    const bool begunCounts = !whole && encoding != kFormatMsAdpcm;
    const std::uint64_t blocks = bytes / align + (begunCounts && bytes % align != 0 ? 1 : 0);
    constexpr std::uint64_t kMost = std::uint64_t{1} << 62;
    return static_cast<std::int64_t>(per != 0 && blocks > kMost / per ? kMost : blocks * per);
}

std::int64_t ZWavHeader::FramesAnnounced() const
{
    const std::uint64_t frame = FrameBytes();
    return dataSizeKnown && frame > 0 ? static_cast<std::int64_t>(dataAnnounced / frame) : 0;
}

} // namespace osmy
