#include "ZWavFile.h"

#include "ZHostError.h"
#include "ZOutputFile.h"
#include "ZSampleConversion.h"
#include "ZWavHeader.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

} // namespace

// ---- reading ----

ZWavReader::ZWavReader(const std::string& path) : mPath(path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw ZHostError("no such file: " + path);
    if (std::filesystem::is_directory(path, ec))
        throw ZHostError(path + " is a folder, not an audio file");
    SF_INFO info{};
    mFile = sf_open(path.c_str(), SFM_READ, &info);
    const ZWavHeader header = ZWavHeader::Read(path);
    if (!mFile)
    {
        // The library's texts name its internals: say what is wrong with the file instead.
        const std::string library = sf_strerror(nullptr);
        if (sf_error(nullptr) == SF_ERR_SYSTEM)
            throw ZHostError("cannot read " + path + ": " + SystemText(library.c_str()));
        const std::string problem = header.Problem(path);
        if (!problem.empty())
            throw ZHostError(problem);
        throw ZHostError("cannot read " + path + ": " +
                         (header.isWav ? "it is damaged, or a kind of WAV file that cannot be read"
                                       : "it is not an audio file that can be read") +
                         " (the audio library says: " + library + ")");
    }
    if (info.channels < 1 || info.channels > 2 || info.samplerate < ZWavFile::kMinRate ||
        info.samplerate > ZWavFile::kMaxRate)
    {
        sf_close(mFile);
        mFile = nullptr;
        if (info.channels < 1 || info.channels > 2)
            throw ZHostError(path + " has " + std::to_string(info.channels) +
                             " channels; only mono and stereo files are taken");
        throw ZHostError(path + " has a sample rate of " + std::to_string(info.samplerate) +
                         " Hz; only 8000 to 192000 Hz is taken");
    }
    mChannels = info.channels;
    mRate = info.samplerate;
    mFormat = info.format;
    mFrames = std::max<sf_count_t>(info.frames, 0);
    mAnnounced = std::max<std::int64_t>(mFrames, header.FramesAnnounced());
    mBits = IntegerBits(info.format);
    SizeChunkBuffer(info.format, static_cast<std::size_t>(kChunkFrames * mChannels), mShorts, mInts, mFloats);
}

ZWavReader::~ZWavReader()
{
    if (mFile)
        sf_close(mFile);
}

bool ZWavReader::Fill()
{
    sf_count_t got = 0;
    if (!mShorts.empty())
        got = sf_readf_short(mFile, mShorts.data(), kChunkFrames);
    else if (!mInts.empty())
        got = sf_readf_int(mFile, mInts.data(), kChunkFrames);
    else
        got = sf_readf_float(mFile, mFloats.data(), kChunkFrames);
    if (sf_error(mFile) != SF_ERR_NO_ERROR)
        throw ZHostError("cannot read " + mPath + ": " + SystemText(sf_strerror(mFile)));
    mHeld = std::max<sf_count_t>(got, 0);
    mTaken = 0;
    // A short read is the end (of a damaged file too): nothing is read past it.
    mAtEnd = mHeld < kChunkFrames;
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

std::string ZWavReader::Shortfall() const
{
    if (mDelivered >= mAnnounced)
        return {};
    const auto seconds = [this](std::int64_t frames) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(frames) / mRate);
        return std::string(text);
    };
    return mPath + " is cut short: its header announces " + std::to_string(mAnnounced) + " frames (" +
           seconds(mAnnounced) + ") but it holds " + std::to_string(mDelivered) + " (" + seconds(mDelivered) + ")";
}

// ---- writing ----

ZWavWriter::ZWavWriter(const std::string& path, int sampleRate, int channels, int sourceFormat)
{
    if (channels < 1)
        throw ZHostError("nothing to write to " + path);
    mOut = std::make_unique<ZOutputFile>(path);
    mTarget = path;

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | ZWavFile::OutputSubtype(sourceFormat);
    if (!sf_format_check(&info))
    {
        const ZHostError failure = mOut->Failure("WAV cannot hold this sample format");
        Discard();
        throw failure;
    }
    mFile = sf_open_fd(mOut->Descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!mFile)
    {
        const ZHostError failure = mOut->Failure(SystemText(sf_strerror(nullptr)));
        Discard();
        throw failure;
    }
    mChannels = channels;
    mFrom.resize(static_cast<std::size_t>(channels));
    mSubtype = info.format & SF_FORMAT_SUBMASK;
    mBits = IntegerBits(info.format);
    sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    SizeChunkBuffer(info.format, static_cast<std::size_t>(kChunkFrames * channels), mShorts, mInts, mFloats);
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
    // (A-law and µ-law, whose encoders index a table with the scaled value).
    const bool clipFloats = IsInteger();
    std::int64_t done = 0;
    while (done < frames)
    {
        const std::int64_t n = std::min(frames - done, kChunkFrames - mPending);
        const std::size_t at = static_cast<std::size_t>(mPending * mChannels);
        if (!mShorts.empty() || !mInts.empty())
        {
            std::vector<const float*>& from = mFrom;
            for (int c = 0; c < mChannels; ++c)
                from[static_cast<std::size_t>(c)] = channels[c] + done;
            mClipped += !mShorts.empty()
                            ? samples::FloatsToShorts(from.data(), mChannels, n, mBits, mShorts.data() + at)
                            : samples::FloatsToInts(from.data(), mChannels, n, mBits, mInts.data() + at);
        }
        else
        {
            for (int c = 0; c < mChannels; ++c)
            {
                const float* src = channels[c] + done;
                float* dst = mFloats.data() + at + c;
                for (std::int64_t k = 0; k < n; ++k)
                {
                    float v = src[k];
                    if (clipFloats && !(v >= -1.0f && v < 1.0f))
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
        const ZHostError failure = mOut->Failure(SystemText(sf_strerror(mFile)));
        Discard();
        throw failure;
    }
    mPending = 0;
}

void ZWavWriter::Commit()
{
    if (!mFile)
        throw ZHostError("cannot write " + mTarget + ": the file is closed");
    Flush();
    const int closed = sf_close(mFile);
    mFile = nullptr;
    if (closed != 0)
    {
        const ZHostError failure = mOut->Failure(SystemText(sf_error_number(closed)));
        Discard();
        throw failure;
    }
    mOut->Commit(); // flushed to disk, then in place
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
    if ((sourceFormat & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV)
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
    ZWavWriter writer(path, clip.sampleRate, static_cast<int>(clip.channels.size()), clip.format);
    std::vector<const float*> pointers;
    for (const auto& c : clip.channels)
        pointers.push_back(c.data());
    writer.Write(pointers.data(), clip.Frames());
    writer.Commit();
    return writer.Clipped();
}

} // namespace osmy
