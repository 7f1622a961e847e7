/*
 * Converts between headerless big-endian interleaved sample files and per-channel float buffers
 * through a buffered file. The constructor fixes the format, takes the length from the file size
 * in read modes, and opens the buffered file at frame 0. SetPosition, Read and Write share one
 * frame position, mapped to byte offset position × channels × bytes per sample. Read pads with
 * silence where the file is shorter than its length and counts those frames. Write clips the
 * buffers and grows the length. ReadOnlyCopy flushes pending writes and opens a second,
 * independent reader.
 */
#include "ZRawData.h"

#include "ZBuffer.h"
#include "ZBufferedFile.h"
#include "ZException.h"
#include "ZFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace osmy {

namespace {

// Keeps every interleaved index inside the int the buffer transfers take.
constexpr int64_t kMaxFramesPerCall = (int64_t{1} << 28);

// Example: 10000 frames wanted with buffers of 4096 and 8192 gives 4096. A null buffer throws, and
// the result is never negative.
int64_t UsableFrames(ZBuffer* const* buffers, int count, int64_t frames)
{
    int64_t limit = std::min(frames, kMaxFramesPerCall);
    for (int c = 0; c < count; ++c) {
        if (!buffers[c])
            ZTHROW(-1, "ZRawData: missing channel buffer");
        limit = std::min<int64_t>(limit, buffers[c]->GetLength());
    }
    return std::max<int64_t>(limit, 0);
}

} // namespace

ZRawData::ZRawData(const ZFileBasePtr& file, float sampleRate, int channels, int bytesPerSample, int mode)
{
    mSampleRate = sampleRate;
    mChannels = channels;
    mBytesPerSample = bytesPerSample;
    mMode = mode;
    if (channels < 1 || channels > 4 || bytesPerSample < 1 || bytesPerSample > 4)
        ZTHROW(-1, "ZRawData: channels and bytes per sample must lie in 1 .. 4");
    if (!file)
        ZTHROW(-1, "ZRawData: no file");
    boost::shared_ptr<ZFile> own(new ZFile(file));
    // Closed before probing so the size probe and the buffered file each open it in their own
    // mode.
    own->Close();
    own->SetDeleteOnClose(false); // the file's own holders decide about deleting it
    if (mode == kFileModeRead || mode == kFileModeReadWrite) {
        if (!own->Open(kFileModeRead, false))
            ZTHROW(-1, "ZRawData: unable to open the file");
        // Example: 48002 bytes at 2 bytes and 2 channels gives 12000 frames; a trailing partial
        // frame is dropped. Write-only objects keep length 0.
        mLength = own->GetSize() / bytesPerSample / channels;
        own->Close();
    }
    mOwnFile = own;
    mFile.reset(new ZBufferedFile(own, kBufferBytes));
    if (!mFile->Open(mode, false))
        ZTHROW(-1, "ZRawData: unable to open the file");
    mFile->Seek(0);
}

ZRawData::~ZRawData() = default;

bool ZRawData::HasUsableFormat() const
{
    // The format setters may have been given values the file cannot hold.
    return mChannels >= 1 && mChannels <= 4 && mBytesPerSample >= 1 && mBytesPerSample <= 4;
}

void ZRawData::SetPosition(int64_t frame)
{
    // Example: length 1000 and frame 5000 seeks to frame 1000; -3 seeks to 0.
    frame = std::clamp<int64_t>(frame, 0, mLength);
    mFile->Seek(frame * FrameBytes());
    mPosition = frame;
}

int64_t ZRawData::Read(ZBuffer* const* buffers, int count, int64_t frames, int64_t start)
{
    // A negative start reads on from the current position.
    if (start >= 0)
        SetPosition(start);
    if (count != mChannels || !buffers)
        throw ZException(0, ZString("please pass a buffer per channel"), ZString("ZRawData"), 160);
    const int64_t wanted = UsableFrames(buffers, count, frames);
    // The buffer checks above have already run, so every buffer cleared here is non-null.
    if (!HasUsableFormat()) {
        for (int c = 0; c < count; ++c)
            buffers[c]->Clear();
        return 0;
    }
    // Example: length 1000, position 900, 4096 usable frames gives 100 frames to read.
    const int64_t toRead = std::clamp<int64_t>(mLength - mPosition, 0, wanted);
    const std::size_t frameBytes = static_cast<std::size_t>(FrameBytes());
    std::vector<uint8_t> bytes(static_cast<std::size_t>(toRead) * frameBytes);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t n = mFile->Read(bytes.data() + got, bytes.size() - got);
        if (n == 0)
            break;
        got += n;
    }
    // A file cut short since its length was taken: the rest is silence, not garbage.
    if (got < bytes.size()) {
        const std::size_t whole = got / frameBytes; // a frame cut in two is silence too
        std::memset(bytes.data() + whole * frameBytes, 0, bytes.size() - whole * frameBytes);
        mMissingFrames += toRead - static_cast<int64_t>(whole);
    }
    // Compared with the caller's count, so buffers are zeroed whenever fewer frames than asked for
    // are loaded; the samples beyond toRead stay zero.
    if (toRead < frames)
        for (int c = 0; c < count; ++c)
            buffers[c]->Clear();

    const int n = static_cast<int>(toRead);
    const int samples = n * mChannels;
    switch (mBytesPerSample) {
    case 1:
        for (int c = 0; c < mChannels; ++c)
            buffers[c]->LoadInt8(reinterpret_cast<const int8_t*>(bytes.data()), mChannels, c, n);
        break;
    case 2: {
        std::vector<int16_t> words(static_cast<std::size_t>(samples));
        for (int i = 0; i < samples; ++i)
            words[i] = static_cast<int16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
        for (int c = 0; c < mChannels; ++c)
            buffers[c]->LoadInt16(words.data(), mChannels, c, n);
        break;
    }
    case 3:
    case 4: {
        const int w = mBytesPerSample;
        std::vector<int32_t> words(static_cast<std::size_t>(samples));
        for (int i = 0; i < samples; ++i) {
            const uint8_t* b = bytes.data() + static_cast<std::size_t>(i) * w;
            // A 3-byte sample fills the top three bytes, so LoadInt32 sees a 32-bit value whose
            // low byte is 0.
            uint32_t v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8);
            if (w == 4)
                v |= b[3];
            words[i] = static_cast<int32_t>(v);
        }
        for (int c = 0; c < mChannels; ++c)
            buffers[c]->LoadInt32(words.data(), mChannels, c, n);
        break;
    }
    default:
        break;
    }
    // Silent padded frames count as read, so the position moves by the full toRead.
    mPosition += toRead;
    return toRead;
}

int64_t ZRawData::Write(ZBuffer* const* buffers, int count, int64_t frames)
{
    if (count != mChannels || !buffers)
        throw ZException(0, ZString("please pass a buffer per channel"), ZString("ZRawData"), 269);
    const int64_t usable = UsableFrames(buffers, count, frames);
    if (usable <= 0 || !HasUsableFormat())
        return 0;
    const int n = static_cast<int>(usable);
    const int samples = n * mChannels;
    const int w = mBytesPerSample;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(samples) * w);
    // The caller's buffers themselves are clipped, not a copy.
    for (int c = 0; c < mChannels; ++c)
        buffers[c]->Clip(-1.0f, 1.0f);
    switch (w) {
    case 1:
        // Signed, as it is read: a file written here reads back the same values.
        for (int c = 0; c < mChannels; ++c)
            buffers[c]->StoreInt8(reinterpret_cast<int8_t*>(bytes.data()), mChannels, c, n);
        break;
    case 2: {
        std::vector<int16_t> words(static_cast<std::size_t>(samples));
        for (int c = 0; c < mChannels; ++c)
            buffers[c]->StoreInt16(words.data(), mChannels, c, n);
        for (int i = 0; i < samples; ++i) {
            const uint16_t v = static_cast<uint16_t>(words[i]);
            bytes[2 * i] = static_cast<uint8_t>(v >> 8);
            bytes[2 * i + 1] = static_cast<uint8_t>(v);
        }
        break;
    }
    default: {
        std::vector<int32_t> words(static_cast<std::size_t>(samples));
        for (int c = 0; c < mChannels; ++c)
            buffers[c]->StoreInt32(words.data(), mChannels, c, n);
        for (int i = 0; i < samples; ++i) {
            const uint32_t v = static_cast<uint32_t>(words[i]);
            uint8_t* b = bytes.data() + static_cast<std::size_t>(i) * w;
            b[0] = static_cast<uint8_t>(v >> 24);
            b[1] = static_cast<uint8_t>(v >> 16);
            // For 3-byte samples only the top three bytes are kept, the same layout Read expects.
            b[2] = static_cast<uint8_t>(v >> 8);
            if (w == 4)
                b[3] = static_cast<uint8_t>(v);
        }
        break;
    }
    }
    // On a short write the exception leaves position and length unchanged.
    if (mFile->Write(bytes.data(), bytes.size()) != bytes.size())
        ZTHROW(-1, "ZRawData: unable to write the file");
    mPosition += usable;
    // Overwriting inside the file keeps the length; only writing past its end grows it.
    mLength = std::max(mLength, mPosition);
    return usable;
}

boost::shared_ptr<ZAudioData> ZRawData::ReadOnlyCopy()
{
    if (mMode != kFileModeRead && mFile->IsOpen())
        mFile->Flush();
    boost::shared_ptr<ZRawData> copy(new ZRawData(mOwnFile, mSampleRate, mChannels, mBytesPerSample, kFileModeRead));
    // Never longer than this object: its view of the audio is the one copied.
    copy->mLength = std::min(copy->mLength, mLength);
    return copy;
}

void ZRawData::CloseFile()
{
    mFile->Close();
}

void ZRawData::Flush()
{
    mFile->Flush();
}

} // namespace osmy
