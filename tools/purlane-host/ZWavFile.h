#pragma once

// Audio files for the host through libsndfile. ZWavReader and ZWavWriter stream a file in large
// chunks, whatever block size their callers use, so memory stays bounded whatever its length; ZWavFile reads or writes a whole clip (one float
// vector per channel, full scale ±1) for the demo and the tests. Files are written as WAV in the
// subtype read (8/16/24/32-bit integer, 32- or 64-bit float) through ZOutputFile: a file to a
// temporary file beside it that replaces it only after a complete, flushed write; a pipe, device
// or open descriptor written through, in order.

#include "ZWavHeader.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;
struct SF_VIRTUAL_IO;

namespace osmy
{

class ZOutputFile;

struct ZAudioClip
{
    int sampleRate = 44100;
    int format = 0;                         // libsndfile format of the source (major | subtype)
    std::vector<std::vector<float>> channels;

    std::int64_t Frames() const { return channels.empty() ? 0 : static_cast<std::int64_t>(channels[0].size()); }
    double Seconds() const { return sampleRate > 0 ? static_cast<double>(Frames()) / sampleRate : 0.0; }
};

class ZWavReader
{
public:
    // Throws ZHostError for a missing or unreadable file, a rate outside 8-192 kHz, or other than
    // one or two channels.
    explicit ZWavReader(const std::string& path);
    ~ZWavReader();
    ZWavReader(const ZWavReader&) = delete;
    ZWavReader& operator=(const ZWavReader&) = delete;

    int Channels() const { return mChannels; }
    int SampleRate() const { return mRate; }
    int Format() const { return mFormat; }
    // Frames the header announces (a damaged file may hold fewer); -1 when it is not known (a
    // stream written without it: the audio runs to the end of the pipe).
    std::int64_t Frames() const { return mFrames; }
    const std::string& Path() const { return mPath; }
    // What the file holds beside its samples (a WAV file's; a stream's before its audio, and after
    // it once Finish has read there).
    const ZWavMetadata& Metadata() const { return mHeader.metadata; }
    // Once the audio is read: a stream is read on after it (what is left of the audio passed
    // over), its chunks there walked as a file's are (ZWavHeader::WalkAfterAudio); returns
    // Metadata(). A file's metadata after its audio is read when it is opened. Throws ZHostError
    // on a read error.
    const ZWavMetadata& Finish();
    // Up to frames frames into channels[c][0..), full scale ±1; returns the frames read, 0 at the
    // end. Throws ZHostError on a read error.
    std::int64_t Read(float* const* channels, std::int64_t frames);
    // Once read to the end: empty, or a warning that the file held fewer frames than its header
    // announced (a file cut off, or a header that claims too much).
    std::string Shortfall() const;

private:
    // Reads the next chunk; false at the end.
    bool Fill();
    // Hands the library the audio mHeader describes: its samples as raw data, or block-coded ones
    // under a header made of its format and data chunks alone.
    void OpenAudio();
    // A file that is no WAV file (W64, AIFF, FLAC, ...), read through the library whole.
    void OpenOther();
    // Copies up to bytes bytes of a stream's audio (block-coded) to an unnamed temporary file;
    // copied: those that came.
    std::unique_ptr<ZWavInput> Spool(std::uint64_t bytes, std::uint64_t& copied);
    // Of block-coded audio whose header announces more bytes than the held that came: the frames
    // announced, and those of its whole blocks, for Shortfall.
    void NoteBlocksMissing(const ZWavHeader& h, std::uint64_t held);

    // The audio as the library reads it: head (a header made here, or none), then length bytes
    // of input from start; never anything past them.
    struct AudioView
    {
        std::string head;
        ZWavInput* input = nullptr;
        std::uint64_t start = 0, length = 0;
        std::uint64_t pos = 0; // in head and audio
    };
    static SF_VIRTUAL_IO& AudioViewIo();
    AudioView mView;
    std::unique_ptr<ZWavInput> mInput; // the WAV file or stream
    std::unique_ptr<ZWavInput> mSpool; // a stream's block-coded audio
    ZWavHeader mHeader;
    bool mFinished = false; // a stream read on after its audio

    std::string mPath;
    sf_private_tag* mFile = nullptr;
    int mChannels = 0;
    int mRate = 0;
    int mFormat = 0;
    int mBits = 0; // of 8-, 16- and 24-bit integer data, which is scaled here; else 0
    std::int64_t mFrames = 0;
    std::int64_t mAnnounced = 0; // by the header, which the library may have corrected
    std::int64_t mWholeBlockFrames = -1; // of block-coded audio cut short: frames in its whole blocks
    std::int64_t mDelivered = 0;
    std::int64_t mLimit = -1; // frames of a stream to read at most, -1: to its end
    std::int64_t mRead = 0;   // frames read from the library
    // The chunk read, interleaved, in the one of these its data travels in.
    std::vector<std::int16_t> mShorts;
    std::vector<std::int32_t> mInts;
    std::vector<float> mFloats;
    std::int64_t mHeld = 0;  // frames in the chunk
    std::int64_t mTaken = 0; // of those, frames handed out
    bool mAtEnd = false;
};

class ZWavWriter
{
public:
    // Opens the output as ZOutputFile does (a temporary file beside a regular file, which a symbolic
    // link at path leads to; a device or FIFO is written through). frames is the length to come,
    // -1 when it is not known: it picks the container (ZWavFile::OutputContainer), and a pipe gets
    // its header first with that length (the "unknown length" sizes for -1). Throws ZHostError
    // when it cannot be written.
    // metadata (the input's) is kept: its 'bext' and INFO chunks as they were (in a pipe's header,
    // after a file's audio), and an extensible format with its speaker positions and valid bits (the
    // samples rounded to those); MetadataNote says what of it the output cannot hold, or the input
    // held cut short or malformed.
    ZWavWriter(const std::string& path, int sampleRate, int channels, int sourceFormat, std::int64_t frames,
               const ZWavMetadata& metadata = {});
    // Without Commit the temporary file is removed and path is left as it was.
    ~ZWavWriter();
    ZWavWriter(const ZWavWriter&) = delete;
    ZWavWriter& operator=(const ZWavWriter&) = delete;

    // Appends frames frames from channels[c][0..). Integer samples beyond full scale are clipped
    // and counted. Into a pipe, no more than the frames promised. Frames are gathered into large chunks; throws ZHostError when writing one fails
    // (a full disk, for one), here or at Commit.
    void Write(const float* const* channels, std::int64_t frames);
    // The input's metadata once it is read to its end (ZWavReader::Finish): a stream's may have
    // grown after its audio. A file written here holds what came late after its audio with the
    // rest; a stream's header, written first, could not, and MetadataNote names it. Before Commit.
    void TakeFinalMetadata(const ZWavMetadata& whole);
    // Once all the audio is written: a stream gets the rest of it now (its promised length made up
    // with silence, its pad byte), so the program reading it need not wait for what the input holds
    // after its audio. Commit does it where the caller did not. Throws ZHostError as Write does.
    void EndAudio();
    // Flushes the file to disk and renames it over the target (a pipe's promised length is made up
    // with silence first). Throws ZHostError on failure.
    void Commit();
    // Integer samples that were beyond full scale (or not finite) and were clipped.
    std::int64_t Clipped() const { return mClipped; }
    int Subtype() const { return mSubtype; }
    bool IsInteger() const;
    // Frames of silence Commit added to a stream whose header, written first, announced more than came.
    std::int64_t Padded() const { return mPadded; }
    // After Commit, what the output holds of an input that ended early: "holds what there was",
    // or for a stream whose header went first, "was padded with N frames of silence (S s) to the
    // M frames its header announced".
    std::string ShortInputNote() const;
    // Empty when the output keeps all of the input's metadata; else what it cannot keep, and why
    // ("cannot keep the input's ... (a W64 file written here cannot hold it)"), to follow its name.
    // Complete after Commit.
    std::string MetadataNote() const;

private:
    void Discard();
    // Hands the library the metadata it writes into a file; notes what the file cannot hold.
    void KeepMetadata(int format);
    // Sets the input's speaker positions and valid bits in the extensible format chunk written.
    void PatchFormat();
    // "2 INFO strings (INAM, IART)" for the fields of an INFO list's body.
    static std::string InfoNames(const std::string& info);
    // Writes mAppend after a file's audio, in its RIFF (or RF64) size.
    void AppendMetadata();
    // Writes the frames gathered so far.
    void Flush();
    // A stream's samples go to the output in order, as the library hands them over, never seeked:
    // a descriptor written through need not be at its start (standard output appended to).
    static SF_VIRTUAL_IO& StreamIo();

    std::string mTarget;
    ZWavMetadata mMetadata;
    std::vector<std::pair<std::string, std::string>> mDropped; // what of it the output cannot keep, and why
    int mContainer = 0; // the library's type of the output (WAV, WAVEX, RF64, W64)
    int mValidBits = 0;        // of integer samples rounded to them; else 0
    bool mPatchFormat = false; // the extensible format chunk gets the input's mask and valid bits
    std::string mAppend;       // the metadata's chunks, for a file's end
    std::vector<float> mQuantised; // a chunk's samples rounded to the valid bits, channel by channel
    std::unique_ptr<ZOutputFile> mOut;
    sf_private_tag* mFile = nullptr;
    int mChannels = 0;
    int mRate = 0;
    int mSubtype = 0;
    int mBits = 0; // of 8-, 16- and 24-bit integer data, which is converted here; else 0
    std::int64_t mClipped = 0;
    // The chunk being gathered, interleaved, in the one of these its data travels in.
    std::vector<std::int16_t> mShorts;
    std::vector<std::int32_t> mInts;
    std::vector<float> mFloats;
    std::int64_t mPending = 0; // frames gathered
    std::int64_t mWritten = 0;
    std::int64_t mPromised = -1; // frames a pipe's header announced
    std::int64_t mPadded = 0;    // frames of silence that made up the promise
    bool mAudioEnded = false;    // EndAudio was called: no more frames
    std::int64_t mStreamed = 0;  // bytes of samples a stream has taken
    std::exception_ptr mStreamError; // why the stream took no more
    std::vector<const float*> mFrom;
};

class ZWavFile
{
public:
    static constexpr int kMinRate = 8000;
    static constexpr int kMaxRate = 192000;

    // The whole file; throws as ZWavReader does.
    static ZAudioClip Read(const std::string& path);
    // Writes clip through ZWavWriter; returns the number of clipped integer samples.
    static std::int64_t Write(const std::string& path, const ZAudioClip& clip);
    // libsndfile format codes for callers that make clips: 16, 24, 32 (integer), -32 or -64 (float).
    static int WavFormat(int bits);
    // The container written for a source of frames frames (-1: unknown): an RF64 or W64 source's
    // own; else WAV, or RF64 where the output may pass wavLimit bytes (for an unknown length RF64
    // that the library writes as WAV when it stays small).
    static int OutputContainer(int sourceFormat, int channels, std::int64_t frames,
                               std::uint64_t wavLimit = 0xFFFFFFFFu);
    // Why an output of that container may not take path's name (an extension of another kind of
    // audio file, ".aiff", ".flac", ...); empty when it may.
    static std::string NameProblem(const std::string& path, int container);
    // WAV, WAVE_FORMAT_EXTENSIBLE, RF64 and W64: the WAV files whose samples an output keeps.
    static bool IsWavFamily(int format);
    // The WAV subtype written for a source format: the same one where WAV holds it (A-law and µ-law
    // too), else 32-bit float.
    static int OutputSubtype(int sourceFormat);
    // "16-bit", "32-bit float", "A-law", ... for a libsndfile format.
    static std::string SampleFormatName(int format);
    // Empty when the output keeps the source's format; else how it changes ("holds ... samples,
    // ...; the output holds ..."), to follow the source's name.
    static std::string FormatChange(int sourceFormat);
};

} // namespace osmy
