#include "ZWavFile.h"

#include "ZHostError.h"
#include "ZInputFile.h"
#include "ZOutputFile.h"
#include "ZSampleConversion.h"
#include "ZStandardOutput.h"
#include "ZWavHeader.h"
#include "ZWavInput.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <system_error>

namespace osmy
{

namespace
{
// How samples move between the file and the float channels. 8- and 16-bit data travel as shorts and
// 24-bit data as ints, left-aligned as libsndfile hands them out, converted and scaled here, so
// their samples survive a read and write unchanged. The rest (float data, and 32-bit integers,
// whose full scale a float cannot hold exactly) travel as floats that libsndfile normalises and
// clips.
enum class Carrier
{
    kShorts,
    kInts,
    kFloats
};

Carrier CarrierOf(int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
        return Carrier::kShorts;
    case SF_FORMAT_PCM_24:
        return Carrier::kInts;
    default:
        return Carrier::kFloats;
    }
}

// Sizes the one chunk buffer the format travels in; the other two stay empty.
void SizeChunkBuffer(int format, std::size_t samples, std::vector<std::int16_t>& shorts,
                     std::vector<std::int32_t>& ints, std::vector<float>& floats)
{
    switch (CarrierOf(format))
    {
    case Carrier::kShorts:
        shorts.resize(samples);
        break;
    case Carrier::kInts:
        ints.resize(samples);
        break;
    case Carrier::kFloats:
        floats.resize(samples);
        break;
    }
}

// Bits of an integer subtype carried as shorts or ints.
int IntegerBits(int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    default:
        return 0;
    }
}

// Frames moved per libsndfile call: large blocks, whatever blocks the caller reads or writes in.
constexpr std::int64_t kChunkFrames = 16384;

// A failure of the system as the system words it ("No space left on device"), without the audio
// library's "System error : " before it.
std::string SystemText(const char* library)
{
    std::string text = library ? library : "";
    const std::string prefix = "System error : ";
    if (text.rfind(prefix, 0) == 0)
    {
        text.erase(0, prefix.size());
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

constexpr int kFormatPcm = ZWavHeader::kFormatPcm;
constexpr int kFormatFloat = ZWavHeader::kFormatFloat;
constexpr int kFormatAlaw = ZWavHeader::kFormatAlaw;
constexpr int kFormatMulaw = ZWavHeader::kFormatMulaw;

std::uint64_t LittleEndian(const unsigned char* p, int bytes, bool bigEndian)
{
    return ZWavHeader::Field(p, bytes, bigEndian);
}

// The length of a stream's audio whose header leaves it open: it runs to the stream's end.
constexpr std::uint64_t kUnbounded = std::uint64_t{1} << 62;

// The library's format for the samples a WAV header describes, as raw data; 0 when there is none.
int RawSubtype(const ZWavHeader& h)
{
    const int bytes = (h.bits + 7) / 8;
    if (h.encoding == kFormatPcm)
        return bytes == 1 ? SF_FORMAT_PCM_U8 : bytes == 2 ? SF_FORMAT_PCM_16 : bytes == 3 ? SF_FORMAT_PCM_24
                                                          : bytes == 4 ? SF_FORMAT_PCM_32 : 0;
    if (h.encoding == kFormatFloat)
        return h.bits == 32 ? SF_FORMAT_FLOAT : h.bits == 64 ? SF_FORMAT_DOUBLE : 0;
    if (h.encoding == kFormatAlaw && h.bits == 8)
        return SF_FORMAT_ALAW;
    if (h.encoding == kFormatMulaw && h.bits == 8)
        return SF_FORMAT_ULAW;
    return 0;
}

// The header block-coded audio of bytes bytes is handed to the library under: the input's format
// chunk and a data chunk, nothing else of the input (RF64, with its size table, past 4 GiB).
std::string BlockHeader(const ZWavHeader& h, std::uint64_t bytes)
{
    const bool big = h.bigEndian;
    const auto put = [big](std::string& to, std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            to += static_cast<char>((v >> (8 * (big ? n - 1 - i : i))) & 0xFF);
    };
    std::string format = "fmt ";
    put(format, h.format.size(), 4);
    format += h.format;
    if (h.format.size() & 1)
        format += '\0';
    const std::uint64_t riff = 4 + format.size() + 8 + bytes;
    std::string header;
    if (!big && riff > 0xFFFFFFFFu)
    {
        header = "RF64";
        put(header, 0xFFFFFFFFu, 4);
        header += "WAVEds64";
        put(header, 28, 4);
        put(header, riff + 36, 8);
        put(header, bytes, 8);
        put(header, 0, 8);
        put(header, 0, 4);
        header += format + "data";
        put(header, 0xFFFFFFFFu, 4);
        return header;
    }
    header = big ? "RIFX" : "RIFF";
    put(header, std::min<std::uint64_t>(riff, 0xFFFFFFFFu), 4);
    header += "WAVE" + format + "data";
    put(header, std::min<std::uint64_t>(bytes, 0xFFFFFFFFu), 4);
    return header;
}

} // namespace

// The audio as the library reads it: a header made here (for block-coded audio), then the audio's
// bytes of the input, no further than its end.
SF_VIRTUAL_IO& ZWavReader::AudioViewIo()
{
    static SF_VIRTUAL_IO io = {
        [](void* user) -> sf_count_t {
            const auto* view = static_cast<AudioView*>(user);
            return static_cast<sf_count_t>(std::min<std::uint64_t>(view->head.size() + view->length, kUnbounded));
        },
        [](sf_count_t offset, int whence, void* user) -> sf_count_t {
            auto* view = static_cast<AudioView*>(user);
            const std::uint64_t total = std::min<std::uint64_t>(view->head.size() + view->length, kUnbounded);
            const sf_count_t from = whence == SEEK_CUR ? static_cast<sf_count_t>(view->pos)
                                    : whence == SEEK_END ? static_cast<sf_count_t>(total)
                                                         : 0;
            const auto to = static_cast<std::uint64_t>(std::clamp<sf_count_t>(from + offset, 0, static_cast<sf_count_t>(total)));
            // A stream goes only on: its audio is read once, in order.
            if (!view->input->Seekable() && to != view->pos)
            {
                if (to < view->pos || to < view->head.size())
                    return -1;
                const std::uint64_t skip = to - std::max<std::uint64_t>(view->pos, view->head.size());
                view->pos = std::max<std::uint64_t>(view->pos, view->head.size()) + view->input->Skip(skip);
                return static_cast<sf_count_t>(view->pos);
            }
            view->pos = to;
            return static_cast<sf_count_t>(view->pos);
        },
        [](void* data, sf_count_t count, void* user) -> sf_count_t {
            auto* view = static_cast<AudioView*>(user);
            auto* to = static_cast<char*>(data);
            sf_count_t done = 0;
            while (done < count)
            {
                if (view->pos < view->head.size())
                {
                    const std::size_t n = static_cast<std::size_t>(
                        std::min<std::uint64_t>(static_cast<std::uint64_t>(count - done), view->head.size() - view->pos));
                    std::memcpy(to + done, view->head.data() + view->pos, n);
                    done += static_cast<sf_count_t>(n);
                    view->pos += n;
                    continue;
                }
                const std::uint64_t at = view->pos - view->head.size();
                if (at >= view->length)
                    break;
                const std::size_t n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(static_cast<std::uint64_t>(count - done), view->length - at));
                if (view->input->Seekable())
                    view->input->Seek(view->start + at);
                const std::size_t got = view->input->Read(to + done, n);
                done += static_cast<sf_count_t>(got);
                view->pos += got;
                if (got < n)
                    break;
            }
            return done;
        },
        [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
        [](void* user) -> sf_count_t { return static_cast<sf_count_t>(static_cast<AudioView*>(user)->pos); },
    };
    return io;
}

// ---- reading ----

ZWavReader::ZWavReader(const std::string& path) : mPath(path)
{
    // As for outputs: '-' is never taken for the standard stream, which has a name of its own.
    ZInputFile::RefuseDash(path);
    ZStandardOutput::RefuseClosed(path, "read");
    std::error_code ec;
    if (struct stat info{}; ::stat(path.c_str(), &info) != 0)
        throw ZHostError(ZInputFile::Unreachable(path, errno));
    if (std::filesystem::is_directory(path, ec))
        throw ZHostError(path + " is a folder, not an audio file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw ZHostError("cannot read " + path + ": " + std::strerror(errno));
    mInput = std::make_unique<ZWavInput>(fd);
    // Every WAV file, named or piped, has its chunks walked here, and the library gets its audio
    // alone (under a header made here when it is block-coded): never the file's own chunks, on
    // some of whose sizes its walk spins. A file and the same bytes piped are read alike.
    mHeader = ZWavHeader::Walk(*mInput);
    if (mInput->Error() != 0)
        throw ZHostError("cannot read " + path + ": " + std::strerror(mInput->Error()));
    if (!mHeader.isWav)
    {
        if (!mInput->Seekable())
        {
            // A device (/dev/zero, a tape) is read as a pipe is, but it is no pipe: it is named as it is.
            struct stat st{};
            const bool device = ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
            throw ZHostError("cannot read " + path + ": " +
                             (mInput->Position() < 12 ? "it is empty or too short to be an audio file"
                              : device ? "it is a device, and what it gives is not a WAV file (only WAV files can be "
                                         "read from a device or a pipe)"
                                       : "it is not a WAV file, and only WAV files can be read from a pipe"));
        }
        mInput.reset();
        OpenOther();
        return;
    }
    // A file's chunks after its audio are read now (its metadata is whole from the start); a
    // stream's once its audio is (Finish).
    const ZWavHeader& h = mHeader;
    if (mInput->Seekable() && h.hasData && h.dataSizeKnown && h.dataAnnounced <= h.dataHeld &&
        mInput->Seek(h.dataStart + h.dataAnnounced))
        mHeader.WalkAfterAudio(*mInput);
    // An encoding not known here is the library's to decode or refuse (OpenAudio).
    if (const std::string problem = h.Problem(path, false); !problem.empty())
        throw ZHostError(problem);
    OpenAudio();
    mBits = IntegerBits(mFormat);
    SizeChunkBuffer(mFormat, static_cast<std::size_t>(kChunkFrames * mChannels), mShorts, mInts, mFloats);
}

void ZWavReader::OpenAudio()
{
    const ZWavHeader& h = mHeader;
    const auto fail = [this](const std::string& why) { return ZHostError("cannot read " + mPath + ": " + why); };
    const bool file = mInput->Seekable();
    // The audio's bytes there are: of a file as far as its header announces, or to its end when
    // that is open or the file ends first; of a stream as far as announced, or to its end.
    const std::uint64_t there = h.dataSizeKnown ? (file ? std::min(h.dataAnnounced, h.dataHeld) : h.dataAnnounced)
                                                : (file ? h.dataHeld : kUnbounded);
    const int subtype = RawSubtype(h);
    if (subtype == 0)
    {
        // Samples only the library decodes (IMA and MS ADPCM, GSM 6.10, and any other encoding it
        // knows), under a header of the input's format and data chunks alone; a stream's audio is
        // spooled to a temporary file first. Refused, it is said in the host's words where the
        // header says why.
        const auto refused = [&] {
            const std::string problem = h.Problem(mPath);
            return !problem.empty() ? ZHostError(problem)
                                    : fail("it is damaged, or a kind of WAV file that cannot be read (the audio "
                                           "library says: " + std::string(sf_strerror(nullptr)) + ")");
        };
        if (!file && !h.KnownEncoding())
        {
            // Whether the library decodes the encoding at all, before a stream is spooled for it.
            AudioView probe;
            probe.head = BlockHeader(h, 0);
            probe.input = mInput.get();
            SF_INFO info{};
            sf_private_tag* decodes = sf_open_virtual(&AudioViewIo(), SFM_READ, &info, &probe);
            if (!decodes)
                throw refused();
            sf_close(decodes);
        }
        std::uint64_t held = there;
        if (file)
            mView.input = mInput.get();
        else
        {
            mSpool = Spool(there, held);
            mView.input = mSpool.get();
        }
        mView.start = file ? h.dataStart : 0;
        mView.length = held;
        mView.head = BlockHeader(h, h.dataSizeKnown ? h.dataAnnounced : held);
        SF_INFO info{};
        mFile = sf_open_virtual(&AudioViewIo(), SFM_READ, &info, &mView);
        if (!mFile)
            throw refused();
        mChannels = info.channels;
        mRate = info.samplerate;
        mFormat = h.wide ? SF_FORMAT_RF64 | (info.format & SF_FORMAT_SUBMASK) : info.format;
        mFrames = std::max<sf_count_t>(info.frames, 0);
        mAnnounced = mFrames;
        if (h.dataSizeKnown)
            NoteBlocksMissing(h, held);
        return;
    }
    mView.input = mInput.get();
    mView.start = h.dataStart;
    mView.length = there;
    SF_INFO info{};
    info.format = SF_FORMAT_RAW | subtype | (h.bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
    info.channels = h.channels;
    info.samplerate = static_cast<int>(h.sampleRate);
    mFile = sf_open_virtual(&AudioViewIo(), SFM_READ, &info, &mView);
    if (!mFile)
        throw fail(SystemText(sf_strerror(nullptr)));
    mChannels = h.channels;
    mRate = static_cast<int>(h.sampleRate);
    mFormat = (h.wide ? SF_FORMAT_RF64 : h.metadata.extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | subtype;
    // Audio of open length runs to the input's end: of a stream unknown till then, as of a file
    // whose header says 0 (written as a stream); a file's size bounds one that says the most its
    // field holds, as the library took it.
    const bool known = h.dataSizeKnown || (file && h.dataAnnounced != 0);
    mFrames = known ? static_cast<std::int64_t>(there / h.FrameBytes()) : -1;
    mLimit = mFrames;
    mAnnounced = h.dataSizeKnown ? h.FramesAnnounced() : std::max<std::int64_t>(mFrames, 0);
}

void ZWavReader::OpenOther()
{
    // Not a WAV file (W64, AIFF, FLAC, ...): the library reads it whole.
    SF_INFO info{};
    mFile = sf_open(mPath.c_str(), SFM_READ, &info);
    if (!mFile)
    {
        // The library's texts name its internals: the host says what it can.
        const std::string library = sf_strerror(nullptr);
        if (sf_error(nullptr) == SF_ERR_SYSTEM)
            throw ZHostError("cannot read " + mPath + ": " + SystemText(library.c_str()));
        throw ZHostError("cannot read " + mPath + ": it is not an audio file that can be read (the audio library says: " +
                         library + ")");
    }
    if (info.channels < 1 || info.channels > 2 || info.samplerate < ZWavFile::kMinRate ||
        info.samplerate > ZWavFile::kMaxRate)
    {
        sf_close(mFile);
        mFile = nullptr;
        if (info.channels < 1 || info.channels > 2)
            throw ZHostError(mPath + " has " + std::to_string(info.channels) +
                             " channels; only mono and stereo files are taken");
        throw ZHostError(mPath + " has a sample rate of " + std::to_string(info.samplerate) +
                         " Hz; only 8000 to 192000 Hz is taken");
    }
    mChannels = info.channels;
    mRate = info.samplerate;
    mFormat = info.format;
    mFrames = std::max<sf_count_t>(info.frames, 0);
    mAnnounced = mFrames;
    mBits = IntegerBits(info.format);
    SizeChunkBuffer(info.format, static_cast<std::size_t>(kChunkFrames * mChannels), mShorts, mInts, mFloats);
}

std::unique_ptr<ZWavInput> ZWavReader::Spool(std::uint64_t bytes, std::uint64_t& copied)
{
    // The fault is $TMPDIR's (missing, full, not writable), not the input's: it is named.
    const std::string folder = "$TMPDIR (" + ZOutputFile::TemporaryFolder() + ")";
    const auto fail = [this, &folder](const std::string& why) {
        return ZHostError("cannot read " + mPath + ": it is held in a temporary file in " + folder +
                          " to be decoded, and " + why);
    };
    const int spool = ZOutputFile::UnnamedTemporary();
    if (spool < 0)
        throw fail(std::string("none can be made there: ") + std::strerror(errno));
    struct Closer
    {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{spool};
    // Of a known length, no more than the header announces (the chunks after it are the walk's);
    // else to the end of the stream.
    copied = 0;
    std::vector<char> buffer(1 << 16);
    while (copied < bytes)
    {
        const std::size_t n =
            mInput->Read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(bytes - copied, buffer.size())));
        if (n == 0)
            break;
        for (const char* data = buffer.data(); data < buffer.data() + n;)
        {
            const ssize_t put = ::write(spool, data, static_cast<std::size_t>(buffer.data() + n - data));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                throw fail(std::string("writing it failed: ") + std::strerror(put < 0 ? errno : ENOSPC));
            data += put;
        }
        copied += n;
    }
    if (mInput->Error() != 0)
        throw ZHostError("cannot read " + mPath + ": " + std::strerror(mInput->Error()));
    closer.fd = -1;
    return std::make_unique<ZWavInput>(spool);
}

const ZWavMetadata& ZWavReader::Finish()
{
    // A file's chunks after its audio were walked when it was opened; a stream's come only now,
    // after what is left of its audio.
    const ZWavHeader& h = mHeader;
    if (mFinished || !mInput || mInput->Seekable() || !h.hasData || !h.dataSizeKnown)
        return mHeader.metadata;
    mFinished = true;
    const std::uint64_t end = h.dataStart + h.dataAnnounced;
    if (mInput->Position() < end)
        mInput->Skip(end - mInput->Position());
    if (mInput->Position() == end)
        mHeader.WalkAfterAudio(*mInput);
    if (mInput->Error() != 0)
        throw ZHostError("cannot read " + mPath + ": " + std::strerror(mInput->Error()));
    return mHeader.metadata;
}

ZWavReader::~ZWavReader()
{
    if (mFile)
        sf_close(mFile);
}

bool ZWavReader::Fill()
{
    // A stream whose header gives its length is read no further (chunks may follow the audio).
    const sf_count_t wanted = mLimit >= 0 ? std::min<std::int64_t>(kChunkFrames, mLimit - mRead) : kChunkFrames;
    sf_count_t got = 0;
    if (wanted <= 0)
        got = 0;
    else if (!mShorts.empty())
        got = sf_readf_short(mFile, mShorts.data(), wanted);
    else if (!mInts.empty())
        got = sf_readf_int(mFile, mInts.data(), wanted);
    else
        got = sf_readf_float(mFile, mFloats.data(), wanted);
    if (sf_error(mFile) != SF_ERR_NO_ERROR)
        throw ZHostError("cannot read " + mPath + ": " + SystemText(sf_strerror(mFile)));
    mHeld = std::max<sf_count_t>(got, 0);
    // The library takes a read that failed for the end: it is said as a failure.
    if (mHeld < wanted && mView.input && mView.input->Error() != 0)
        throw ZHostError("cannot read " + mPath + ": " + std::strerror(mView.input->Error()));
    mRead += mHeld;
    mTaken = 0;
    // A short read is the end (of a damaged file too): nothing is read past it.
    mAtEnd = mHeld < wanted || (mLimit >= 0 && mRead >= mLimit);
    return mHeld > 0;
}

std::int64_t ZWavReader::Read(float* const* channels, std::int64_t frames)
{
    std::int64_t done = 0;
    while (done < frames)
    {
        if (mTaken == mHeld && (mAtEnd || !Fill()))
            break;
        const std::int64_t n = std::min(frames - done, mHeld - mTaken);
        float* to[2] = {channels[0] + done, mChannels > 1 ? channels[1] + done : nullptr};
        const std::size_t at = static_cast<std::size_t>(mTaken * mChannels);
        if (!mShorts.empty())
            samples::ShortsToFloats(mShorts.data() + at, mChannels, n, to);
        else if (!mInts.empty())
            samples::IntsToFloats(mInts.data() + at, mChannels, n, to);
        else
            for (int c = 0; c < mChannels; ++c)
                for (std::int64_t k = 0; k < n; ++k)
                    to[c][k] = mFloats[at + static_cast<std::size_t>(k * mChannels + c)];
        mTaken += n;
        done += n;
    }
    mDelivered += done;
    return done;
}

void ZWavReader::NoteBlocksMissing(const ZWavHeader& h, std::uint64_t held)
{
    // The library decodes what there is, a block cut off as if whole (with what its buffer held
    // before): the header's length, not the library's count, says what is missing.
    if (!ZWavHeader::IsBlockCoded(h.encoding) || held >= h.dataAnnounced)
        return;
    mAnnounced = std::max(mAnnounced, h.BlockFrames(h.dataAnnounced, false));
    mWholeBlockFrames = h.BlockFrames(held, true);
}

std::string ZWavReader::Shortfall() const
{
    const std::int64_t held = mWholeBlockFrames >= 0 ? std::min(mDelivered, mWholeBlockFrames) : mDelivered;
    if (held >= mAnnounced)
        return {};
    const auto seconds = [this](std::int64_t frames) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(frames) / mRate);
        return std::string(text);
    };
    return mPath + " is cut short: its header announces " + std::to_string(mAnnounced) + " frames (" +
           seconds(mAnnounced) + ") but it holds " + std::to_string(held) + " (" + seconds(held) + ")";
}

// ---- writing ----

namespace
{
void Put(std::string& to, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        to += static_cast<char>((v >> (8 * i)) & 0xFF);
}

int BytesPerSample(int subtype)
{
    switch (subtype)
    {
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 1; // 8-bit, A-law, µ-law
    }
}

// The header of a WAV (or, when wide, RF64) file written as a stream: frames -1 gives the
// "unknown length" sizes of a writer that cannot go back to its header. The metadata's chunks go
// before the audio, and an extensible input's format chunk stays extensible, with its speaker
// positions and validBits (0: all).
std::string StreamHeader(int channels, int rate, int subtype, std::int64_t frames, bool wide,
                         const ZWavMetadata& metadata, int validBits)
{
    const int sampleBytes = BytesPerSample(subtype);
    const std::uint64_t frame = static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(sampleBytes);
    const int tag = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE ? kFormatFloat
                    : subtype == SF_FORMAT_ALAW                               ? kFormatAlaw
                    : subtype == SF_FORMAT_ULAW                               ? kFormatMulaw
                                                                              : kFormatPcm;
    const bool pcm = tag == kFormatPcm;
    const bool extensible = metadata.extensible;
    const std::string extra = metadata.Chunks();
    const std::uint64_t data = frames >= 0 ? static_cast<std::uint64_t>(frames) * frame : 0;
    const std::uint64_t fmtBytes = extensible ? 40 : pcm ? 16 : 18;
    const std::uint64_t riff =
        4 + (wide ? 36 : 0) + 8 + fmtBytes + (pcm ? 0 : 12) + extra.size() + 8 + data + (data & 1);
    const bool known = frames >= 0;
    std::string h = wide ? "RF64" : "RIFF";
    Put(h, wide || !known ? 0xFFFFFFFFu : riff, 4);
    h += "WAVE";
    if (wide)
    {
        h += "ds64";
        Put(h, 28, 4);
        Put(h, riff, 8);
        Put(h, data, 8);
        Put(h, known ? static_cast<std::uint64_t>(frames) : 0, 8);
        Put(h, 0, 4);
    }
    h += "fmt ";
    Put(h, fmtBytes, 4);
    Put(h, static_cast<std::uint64_t>(extensible ? ZWavHeader::kFormatExtensible : tag), 2);
    Put(h, static_cast<std::uint64_t>(channels), 2);
    Put(h, static_cast<std::uint64_t>(rate), 4);
    Put(h, static_cast<std::uint64_t>(rate) * frame, 4);
    Put(h, frame, 2);
    Put(h, static_cast<std::uint64_t>(sampleBytes * 8), 2);
    if (extensible)
    {
        Put(h, 22, 2);
        Put(h, static_cast<std::uint64_t>(validBits > 0 ? validBits : sampleBytes * 8), 2);
        Put(h, metadata.channelMask, 4);
        Put(h, static_cast<std::uint64_t>(tag), 2); // the sub-format: the tag in the standard GUID
        h += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    else if (!pcm)
        Put(h, 0, 2);
    if (!pcm)
    {
        h += "fact";
        Put(h, 4, 4);
        Put(h, known && !wide ? static_cast<std::uint64_t>(frames) & 0xFFFFFFFFu : 0xFFFFFFFFu, 4);
    }
    h += extra;
    h += "data";
    Put(h, wide || !known ? 0xFFFFFFFFu : data, 4);
    return h;
}

std::string ContainerName(int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_W64:
        return "W64";
    case SF_FORMAT_RF64:
        return "RF64";
    default:
        return "WAV";
    }
}
} // namespace

ZWavWriter::ZWavWriter(const std::string& path, int sampleRate, int channels, int sourceFormat, std::int64_t frames,
                       const ZWavMetadata& metadata)
    : mMetadata(metadata)
{
    if (channels < 1)
        throw ZHostError("nothing to write to " + path);
    // The metadata's chunks follow the audio of a file: a WAV file must have room for them too.
    const std::uint64_t chunks = metadata.Chunks().size();
    const int container = ZWavFile::OutputContainer(sourceFormat, channels, frames, 0xFFFFFFFFu - chunks);
    if (const std::string problem = ZWavFile::NameProblem(path, container); !problem.empty())
        throw ZHostError(problem);
    mOut = std::make_unique<ZOutputFile>(path);
    mTarget = path;

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = container | ZWavFile::OutputSubtype(sourceFormat);
    if (!sf_format_check(&info))
        info.format = SF_FORMAT_WAV | ZWavFile::OutputSubtype(sourceFormat);
    if (!sf_format_check(&info))
    {
        const ZHostError failure = mOut->Failure("WAV cannot hold this sample format");
        Discard();
        throw failure;
    }
    mChannels = channels;
    mRate = sampleRate;
    mSubtype = info.format & SF_FORMAT_SUBMASK;
    // An extensible input's speaker positions and valid bits need an extensible format chunk.
    if (metadata.extensible && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV)
    {
        SF_INFO extensible = info;
        extensible.format = SF_FORMAT_WAVEX | mSubtype;
        if (sf_format_check(&extensible))
            info.format = extensible.format;
    }
    // Valid bits fewer than an integer sample's: the samples are rounded to them.
    const int sampleBits = 8 * BytesPerSample(mSubtype);
    if (metadata.validBits > 0 && metadata.validBits < sampleBits &&
        (mSubtype == SF_FORMAT_PCM_16 || mSubtype == SF_FORMAT_PCM_24 || mSubtype == SF_FORMAT_PCM_32))
        mValidBits = metadata.validBits;
    mContainer = info.format & SF_FORMAT_TYPEMASK;
    if (mOut->Streams())
    {
        // A pipe takes no seeks: the header goes first, with the length the caller promised (the
        // frames come up to it at Commit), and the samples after it as raw data.
        mPromised = frames;
        // Of unknown length: a WAV header with the sizes streaming writers use, as every reader knows.
        const bool wide = frames >= 0 && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV &&
                          (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAVEX;
        const std::string header =
            StreamHeader(channels, sampleRate, mSubtype, frames, wide, metadata, mValidBits);
        try
        {
            mOut->Write(header.data(), header.size());
        }
        catch (const ZHostError&)
        {
            Discard();
            throw;
        }
        info.format = SF_FORMAT_RAW | mSubtype | SF_ENDIAN_LITTLE;
    }
    mFile = mOut->Streams() ? sf_open_virtual(&StreamIo(), SFM_WRITE, &info, this)
                            : sf_open_fd(mOut->Descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!mFile)
    {
        // The library writes the header now: into a copy gathered in $TMPDIR, that is where it failed.
        const ZHostError failure = mOut->WriteFailure(SystemText(sf_strerror(nullptr)));
        Discard();
        throw failure;
    }
    // A WAV file that may pass 4 GiB is written as RF64, which stays WAV when it does not.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 && (sourceFormat & SF_FORMAT_TYPEMASK) != SF_FORMAT_RF64)
        sf_command(mFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, frames < 0 ? SF_TRUE : SF_FALSE);
    if (!mOut->Streams())
    {
        // The same input and settings give the same bytes: no PEAK chunk, which holds the time of writing.
        sf_command(mFile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        KeepMetadata(info.format);
    }
    if (mValidBits > 0)
        mQuantised.resize(static_cast<std::size_t>(kChunkFrames * channels));
    mFrom.resize(static_cast<std::size_t>(channels));
    mBits = IntegerBits(info.format);
    sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    SizeChunkBuffer(info.format, static_cast<std::size_t>(kChunkFrames * channels), mShorts, mInts, mFloats);
}

void ZWavWriter::KeepMetadata(int format)
{
    // The 'bext' and INFO chunks are written here after the audio at Commit, as they were (the
    // library's header holds little of them, and adds to them); a W64 file holds neither. The
    // extensible format chunk's speaker positions and valid bits are set at Commit too.
    const std::string holds = "a " + ContainerName(format) + " file written here cannot hold it";
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_W64)
    {
        if (!mMetadata.bext.empty())
            mDropped.push_back({"Broadcast WAV description ('bext')", holds});
        if (!mMetadata.info.empty())
            mDropped.push_back({"INFO strings", holds});
    }
    else
        mAppend = mMetadata.Chunks();
    const int type = format & SF_FORMAT_TYPEMASK;
    if (mMetadata.extensible && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64)
    {
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%X", static_cast<unsigned>(mMetadata.channelMask));
        mDropped.push_back({std::string("speaker positions (channel mask ") + mask + ")", holds});
        if (mValidBits > 0)
            mDropped.push_back({"valid bits (" + std::to_string(mValidBits) + " of " +
                                    std::to_string(8 * BytesPerSample(mSubtype)) + ")",
                                holds});
        mValidBits = 0;
    }
    else
        mPatchFormat = mMetadata.extensible;
}

void ZWavWriter::PatchFormat()
{
    // The library writes the mask of a channel map it knows and every bit of the sample as valid:
    // the input's own go into the format chunk it wrote.
    const int fd = mOut->Descriptor();
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    unsigned char head[12];
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        return;
    for (std::uint64_t at = 12; at + 8 <= static_cast<std::uint64_t>(st.st_size);)
    {
        unsigned char chunk[12];
        if (::pread(fd, chunk, sizeof chunk, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof chunk))
            return;
        const std::uint64_t length = LittleEndian(chunk + 4, 4, false);
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (length < 24 || LittleEndian(chunk + 8, 2, false) != ZWavHeader::kFormatExtensible)
                return;
            std::string fields;
            Put(fields, static_cast<std::uint64_t>(mValidBits > 0 ? mValidBits : 8 * BytesPerSample(mSubtype)), 2);
            Put(fields, mMetadata.channelMask, 4);
            if (::pwrite(fd, fields.data(), fields.size(), static_cast<off_t>(at + 8 + 18)) !=
                static_cast<ssize_t>(fields.size()))
            {
                const ZHostError failure = mOut->Failure(std::strerror(errno));
                Discard();
                throw failure;
            }
            return;
        }
        at += 8 + length + (length & 1);
    }
}

void ZWavWriter::AppendMetadata()
{
    // After the audio, the RIFF (or RF64's ds64) size grown to take them in.
    const int fd = mOut->Descriptor();
    struct stat st{};
    unsigned char head[24];
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        return;
    const std::uint64_t end = static_cast<std::uint64_t>(st.st_size);
    const std::string chunks = (end & 1 ? std::string(1, '\0') : std::string()) + mAppend;
    const std::uint64_t riff = end + chunks.size() - 8;
    std::string size;
    off_t sizeAt = 0;
    if (std::memcmp(head, "RF64", 4) == 0 && std::memcmp(head + 12, "ds64", 4) == 0)
    {
        Put(size, riff, 8);
        sizeAt = 20;
    }
    else if (std::memcmp(head, "RIFF", 4) == 0 && riff <= 0xFFFFFFFFu)
    {
        Put(size, riff, 4);
        sizeAt = 4;
    }
    else
    {
        // An output of unknown length that ended as WAV, too near its 4 GiB to take them.
        const std::string why = "the WAV file written is too near its 4 GiB to hold it";
        if (!mMetadata.bext.empty())
            mDropped.push_back({"Broadcast WAV description ('bext')", why});
        if (!mMetadata.info.empty())
            mDropped.push_back({"INFO strings", why});
        return;
    }
    errno = 0; // a short write sets none: the disk is full
    if (::pwrite(fd, chunks.data(), chunks.size(), static_cast<off_t>(end)) !=
            static_cast<ssize_t>(chunks.size()) ||
        ::pwrite(fd, size.data(), size.size(), sizeAt) != static_cast<ssize_t>(size.size()))
    {
        const ZHostError failure = mOut->WriteFailure(std::strerror(errno == 0 ? ENOSPC : errno));
        Discard();
        throw failure;
    }
}

void ZWavWriter::TakeFinalMetadata(const ZWavMetadata& whole)
{
    // Only a stream's 'bext' and INFO chunks come late (its format chunk came before its audio).
    const bool bextLate = mMetadata.bext.empty() && !whole.bext.empty();
    const std::string infoLate = whole.info.substr(std::min(mMetadata.info.size(), whole.info.size()));
    if (mOut && mOut->Streams())
    {
        const std::string why = "what follows a piped input's audio comes once a stream's header, which holds it, went out";
        if (bextLate)
            mDropped.push_back({"Broadcast WAV description ('bext')", why});
        if (!infoLate.empty())
            mDropped.push_back({InfoNames(infoLate), why});
    }
    else if (mContainer == SF_FORMAT_W64)
    {
        const std::string holds = "a W64 file written here cannot hold it";
        if (bextLate)
            mDropped.push_back({"Broadcast WAV description ('bext')", holds});
        if (!infoLate.empty() && mMetadata.info.empty())
            mDropped.push_back({"INFO strings", holds});
    }
    else
        mAppend = whole.Chunks(); // after a file's audio, what came late with the rest
    mMetadata.bext = whole.bext;
    mMetadata.info = whole.info;
    mMetadata.lost = whole.lost;
}

std::string ZWavWriter::InfoNames(const std::string& info)
{
    // "2 INFO strings (INAM, IART)": the ids of its fields, each once, the first few of them (as
    // characters, or as hex when they are not all printable).
    constexpr std::size_t kShown = 8;
    std::set<std::string> seen;
    std::string names;
    std::size_t fields = 0;
    for (std::size_t at = 0; at + 8 <= info.size(); ++fields)
    {
        const std::string id = info.substr(at, 4);
        if (seen.insert(id).second && seen.size() <= kShown)
        {
            std::string shown = id;
            if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
            {
                char hex[16];
                std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(LittleEndian(
                                                             reinterpret_cast<const unsigned char*>(id.data()), 4, true)));
                shown = hex;
            }
            names += (names.empty() ? "" : ", ") + shown;
        }
        const std::uint64_t length = LittleEndian(reinterpret_cast<const unsigned char*>(info.data()) + at + 4, 4, false);
        at += 8 + static_cast<std::size_t>(length + (length & 1));
    }
    if (seen.size() > kShown)
        names += " and " + std::to_string(seen.size() - kShown) + " other ids";
    return std::to_string(fields) + (fields == 1 ? " INFO string (" : " INFO strings (") + names + ")";
}

std::string ZWavWriter::MetadataNote() const
{
    // "cannot keep the input's A and B (why); C (why)": what of the input's metadata could not be
    // read whole (cut, or malformed) first, then what the output cannot hold.
    std::vector<std::pair<std::string, std::string>> dropped = mMetadata.lost;
    dropped.insert(dropped.end(), mDropped.begin(), mDropped.end());
    std::string note;
    for (std::size_t i = 0; i < dropped.size(); ++i)
    {
        if (i > 0 && dropped[i].second == dropped[i - 1].second)
            continue;
        std::string items;
        std::size_t n = 0;
        for (std::size_t j = i; j < dropped.size() && dropped[j].second == dropped[i].second; ++j, ++n)
            items += (n == 0 ? "" : j + 1 < dropped.size() && dropped[j + 1].second == dropped[i].second ? ", " : " and ") +
                     dropped[j].first;
        note += (note.empty() ? "cannot keep the input's " : "; nor its ") + items + " (" + dropped[i].second + ")";
    }
    return note;
}

SF_VIRTUAL_IO& ZWavWriter::StreamIo()
{
    static SF_VIRTUAL_IO io = {
        [](void* user) -> sf_count_t { return static_cast<ZWavWriter*>(user)->mStreamed; },
        [](sf_count_t, int, void* user) -> sf_count_t { return static_cast<ZWavWriter*>(user)->mStreamed; },
        [](void*, sf_count_t, void*) -> sf_count_t { return 0; },
        [](const void* data, sf_count_t count, void* user) -> sf_count_t {
            auto* writer = static_cast<ZWavWriter*>(user);
            try
            {
                writer->mOut->Write(data, static_cast<std::size_t>(count));
            }
            catch (...) // no exception crosses the library: Flush throws it
            {
                writer->mStreamError = std::current_exception();
                return 0;
            }
            writer->mStreamed += count;
            return count;
        },
        [](void* user) -> sf_count_t { return static_cast<ZWavWriter*>(user)->mStreamed; },
    };
    return io;
}

ZWavWriter::~ZWavWriter()
{
    Discard();
}

bool ZWavWriter::IsInteger() const
{
    return mBits > 0 || mSubtype == SF_FORMAT_PCM_32 || mSubtype == SF_FORMAT_ALAW || mSubtype == SF_FORMAT_ULAW;
}

void ZWavWriter::Discard()
{
    if (mFile)
        sf_close(mFile);
    mFile = nullptr;
    if (mOut)
        mOut->Discard();
}

void ZWavWriter::Write(const float* const* channels, std::int64_t frames)
{
    if (!mFile)
        throw ZHostError("cannot write " + mTarget + ": the file is closed");
    // Integer data that travels as floats is clipped by libsndfile (32-bit) or must be clipped here
    // (A-law and µ-law, whose encoders index a table with the scaled value). Full scale itself is
    // no clipping: a 32-bit peak of 2147483647 reads as 1.0 and is written back as it was.
    const bool clipFloats = IsInteger();
    if (mAudioEnded)
    {
        const ZHostError failure = mOut->Failure("audio came after its end");
        Discard();
        throw failure;
    }
    if (mPromised >= 0 && mWritten + frames > mPromised)
    {
        const ZHostError failure = mOut->Failure("the audio is longer than its header, written first, announced");
        Discard();
        throw failure;
    }
    mWritten += frames;
    std::int64_t done = 0;
    while (done < frames)
    {
        const std::int64_t n = std::min(frames - done, kChunkFrames - mPending);
        const std::size_t at = static_cast<std::size_t>(mPending * mChannels);
        std::vector<const float*>& from = mFrom;
        for (int c = 0; c < mChannels; ++c)
            from[static_cast<std::size_t>(c)] = channels[c] + done;
        if (mValidBits > 0)
        {
            // To the valid bits' steps, within their full scale (the bits below them stay 0).
            const float scale = std::ldexp(1.0f, mValidBits - 1), top = 1.0f - 1.0f / scale;
            for (int c = 0; c < mChannels; ++c)
            {
                float* to = mQuantised.data() + static_cast<std::size_t>(c) * kChunkFrames;
                for (std::int64_t k = 0; k < n; ++k)
                {
                    const float v = from[static_cast<std::size_t>(c)][k];
                    to[k] = std::isfinite(v) ? std::min(std::nearbyint(v * scale) / scale, top) : v;
                }
                from[static_cast<std::size_t>(c)] = to;
            }
        }
        if (!mShorts.empty() || !mInts.empty())
        {
            mClipped += !mShorts.empty()
                            ? samples::FloatsToShorts(from.data(), mChannels, n, mBits, mShorts.data() + at)
                            : samples::FloatsToInts(from.data(), mChannels, n, mBits, mInts.data() + at);
        }
        else
        {
            for (int c = 0; c < mChannels; ++c)
            {
                const float* src = from[static_cast<std::size_t>(c)];
                float* dst = mFloats.data() + at + c;
                for (std::int64_t k = 0; k < n; ++k)
                {
                    float v = src[k];
                    if (clipFloats && !(v >= -1.0f && v <= 1.0f))
                    {
                        ++mClipped;
                        v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
                    }
                    dst[k * mChannels] = v;
                }
            }
        }
        mPending += n;
        done += n;
        if (mPending == kChunkFrames)
            Flush();
    }
}

void ZWavWriter::Flush()
{
    if (mPending == 0)
        return;
    sf_count_t put = 0;
    if (!mShorts.empty())
        put = sf_writef_short(mFile, mShorts.data(), mPending);
    else if (!mInts.empty())
        put = sf_writef_int(mFile, mInts.data(), mPending);
    else
        put = sf_writef_float(mFile, mFloats.data(), mPending);
    if (put != mPending)
    {
        if (mStreamError)
        {
            Discard();
            std::rethrow_exception(mStreamError);
        }
        const int error = errno;
        const ZHostError failure =
            mOut->WriteFailure(error == EPIPE ? mOut->WriteError(error) : SystemText(sf_strerror(mFile)));
        Discard();
        throw failure;
    }
    mPending = 0;
}

void ZWavWriter::EndAudio()
{
    if (!mFile)
        throw ZHostError("cannot write " + mTarget + ": the file is closed");
    if (mAudioEnded)
        return;
    if (mPromised > mWritten)
    {
        // A stream's header promised more than came (an input that ended early): silence keeps
        // the file whole.
        const std::vector<float> silence(static_cast<std::size_t>(kChunkFrames), 0.0f);
        const std::vector<const float*> from(static_cast<std::size_t>(mChannels), silence.data());
        mPadded = mPromised - mWritten;
        while (mPromised > mWritten)
            Write(from.data(), std::min<std::int64_t>(kChunkFrames, mPromised - mWritten));
    }
    mAudioEnded = true;
    Flush();
    if (mOut->Streams() && (static_cast<std::uint64_t>(mWritten) * static_cast<std::uint64_t>(mChannels) *
                            static_cast<std::uint64_t>(BytesPerSample(mSubtype))) % 2 != 0)
        mOut->Write("", 1); // a chunk's pad byte
}

void ZWavWriter::Commit()
{
    EndAudio();
    const int closed = sf_close(mFile);
    mFile = nullptr;
    if (closed != 0)
    {
        const ZHostError failure = mOut->WriteFailure(SystemText(sf_error_number(closed)));
        Discard();
        throw failure;
    }
    if (mPatchFormat && !mOut->Streams())
        PatchFormat();
    if (!mAppend.empty() && !mOut->Streams())
        AppendMetadata();
    mOut->Commit(); // flushed to disk, then in place
}

std::string ZWavWriter::ShortInputNote() const
{
    if (mPadded <= 0)
        return "holds what there was";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", static_cast<double>(mPadded) / mRate);
    return "was padded with " + std::to_string(mPadded) + " frames of silence (" + seconds + ") to the " +
           std::to_string(mPromised) + " frames its header, sent first, announced";
}

// ---- whole clips ----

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
    case -64:
        return SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
    default:
        return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    }
}

int ZWavFile::OutputSubtype(int format)
{
    const int sub = format & SF_FORMAT_SUBMASK;
    switch (sub)
    {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_ULAW:
        return sub;
    case SF_FORMAT_PCM_S8:
        return SF_FORMAT_PCM_U8; // WAV keeps 8-bit unsigned
    default:
        return SF_FORMAT_FLOAT;
    }
}

int ZWavFile::OutputContainer(int sourceFormat, int channels, std::int64_t frames, std::uint64_t wavLimit)
{
    const int type = sourceFormat & SF_FORMAT_TYPEMASK;
    if (type == SF_FORMAT_RF64 || type == SF_FORMAT_W64)
        return type;
    if (frames < 0)
        return SF_FORMAT_RF64;
    // Headers, with room for the chunks the library adds (PEAK, fact, ds64).
    const std::uint64_t bytes = static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(std::max(channels, 1)) *
                                    static_cast<std::uint64_t>(BytesPerSample(OutputSubtype(sourceFormat))) +
                                4096;
    return bytes > wavLimit ? SF_FORMAT_RF64 : SF_FORMAT_WAV;
}

std::string ZWavFile::NameProblem(const std::string& path, int container)
{
    // Extensions of the audio files other programs write: a WAV file under one of these names would
    // be taken for what the name says.
    struct Foreign
    {
        const char* extension;
        const char* kind;
    };
    static constexpr Foreign kForeign[] = {
        {"aif", "AIFF"},  {"aiff", "AIFF"},   {"aifc", "AIFF"},     {"au", "AU"},        {"snd", "AU"},
        {"caf", "CAF"},   {"flac", "FLAC"},   {"ogg", "Ogg"},       {"oga", "Ogg"},      {"opus", "Opus"},
        {"mp3", "MP3"},   {"mp2", "MPEG"},    {"m4a", "MPEG-4"},    {"mp4", "MPEG-4"},   {"aac", "AAC"},
        {"wma", "WMA"},   {"wv", "WavPack"},  {"ape", "Monkey's Audio"}, {"mpc", "Musepack"},
        {"voc", "VOC"},   {"sd2", "Sound Designer II"}, {"paf", "PAF"}, {"svx", "8SVX"}, {"8svx", "8SVX"},
        {"iff", "IFF"},   {"nist", "NIST SPHERE"}, {"sph", "NIST SPHERE"}, {"ircam", "IRCAM"}, {"sf", "IRCAM"},
        {"mat", "MATLAB"}, {"xi", "XI"},      {"htk", "HTK"},       {"sds", "MIDI SDS"}, {"avr", "AVR"},
        {"pvf", "PVF"},   {"raw", "raw (headerless)"}, {"pcm", "raw (headerless)"},
    };
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool wave64 = (container & SF_FORMAT_TYPEMASK) == SF_FORMAT_W64;
    for (const Foreign& f : kForeign)
        if (extension == f.extension)
            return "cannot write " + path + ": its name ends in ." + name.substr(dot + 1) + ", as " + f.kind +
                   " files are named, but the output is a " + (wave64 ? "W64" : "WAV") + " file (" + f.kind +
                   " files are not written here); name it " + name.substr(0, dot) + (wave64 ? ".w64" : ".wav");
    return {};
}

bool ZWavFile::IsWavFamily(int format)
{
    const int type = format & SF_FORMAT_TYPEMASK;
    return type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64 || type == SF_FORMAT_W64;
}

std::string ZWavFile::SampleFormatName(int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return "8-bit";
    case SF_FORMAT_PCM_16:
        return "16-bit";
    case SF_FORMAT_PCM_24:
        return "24-bit";
    case SF_FORMAT_PCM_32:
        return "32-bit";
    case SF_FORMAT_FLOAT:
        return "32-bit float";
    case SF_FORMAT_DOUBLE:
        return "64-bit float";
    case SF_FORMAT_ALAW:
        return "A-law";
    case SF_FORMAT_ULAW:
        return "µ-law";
    default:
        break;
    }
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_SUBMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name)
        return info.name;
    return "an unnamed encoding";
}

std::string ZWavFile::FormatChange(int sourceFormat)
{
    const int kept = OutputSubtype(sourceFormat);
    const std::string from = SampleFormatName(sourceFormat), to = SampleFormatName(kept);
    if (!IsWavFamily(sourceFormat))
    {
        SF_FORMAT_INFO info{};
        info.format = sourceFormat & SF_FORMAT_TYPEMASK;
        const std::string type =
            sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name ? info.name : "another";
        return "is not a WAV file (" + type + ", " + from + " samples); the output is a WAV file of " + to + " samples";
    }
    if (from != to)
        return "holds " + from + " samples, which a WAV file written here cannot keep; the output holds " + to +
               " samples";
    return {};
}

ZAudioClip ZWavFile::Read(const std::string& path)
{
    ZWavReader reader(path);
    ZAudioClip clip;
    clip.sampleRate = reader.SampleRate();
    clip.format = reader.Format();
    clip.channels.assign(reader.Channels(), {});
    // Straight into the clip, a chunk at a time: the header's length is not trusted for sizing.
    std::vector<float*> pointers(clip.channels.size());
    std::int64_t frames = 0;
    for (;;)
    {
        for (std::size_t c = 0; c < clip.channels.size(); ++c)
        {
            clip.channels[c].resize(static_cast<std::size_t>(frames + kChunkFrames));
            pointers[c] = clip.channels[c].data() + frames;
        }
        const std::int64_t got = reader.Read(pointers.data(), kChunkFrames);
        frames += got;
        if (got < kChunkFrames)
            break;
    }
    for (auto& channel : clip.channels)
    {
        channel.resize(static_cast<std::size_t>(frames));
        channel.shrink_to_fit();
    }
    return clip;
}

std::int64_t ZWavFile::Write(const std::string& path, const ZAudioClip& clip)
{
    ZWavWriter writer(path, clip.sampleRate, static_cast<int>(clip.channels.size()), clip.format, clip.Frames());
    std::vector<const float*> pointers;
    for (const auto& c : clip.channels)
        pointers.push_back(c.data());
    writer.Write(pointers.data(), clip.Frames());
    writer.Commit();
    return writer.Clipped();
}

} // namespace osmy
