#pragma once

#include "ZAudioData.h"
#include "ZFileBase.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

class ZBufferedFile;

// Writable audio data kept in a file.
class ZAudioDataFile : public ZRWAudioData
{
public:
    using ZRWAudioData::ZRWAudioData;
    // Reserved; has no effect.
    virtual void Reserve(int32_t, int32_t) {}
    void CloseFile() override = 0;
    void Flush() override = 0;
    // The open mode: 1 read, 2 write, 3 read and write.
    virtual int GetMode() const = 0;
};

// Headerless audio in a file: frames one after the other, the samples of a
// frame in channel order, big-endian two's complement of 1 to 4 bytes (a
// 3-byte sample is the top of a 32-bit value). The format is the creator's;
// the length follows from the file size. Positions and sizes are 64-bit.
//
// Each object opens its own file object over the file's path, so a reader and
// a writer of one file never share a descriptor. A file that holds less than
// its length promises (cut short since) reads silence past its end; such
// reads are counted (GetMissingFrames). One thread at a time.
class ZRawData : public ZAudioDataFile
{
public:
    static constexpr int kBufferBytes = 524288;

    // Channels and bytes per sample outside 1 .. 4 throw ZException -1; a mode
    // other than 1, 2 or 3 fails with the file's open failure.
    ZRawData(const ZFileBasePtr& file, float sampleRate, int channels, int bytesPerSample, int mode);
    ~ZRawData() override;

    int64_t GetLength() const override { return mLength; }
    int64_t GetPosition() const override { return mPosition; }
    // Limited to 0 .. length.
    void SetPosition(int64_t frame) override;
    // The buffer count must equal the channel count (ZException 0); frames are
    // limited to the shortest buffer.
    int64_t Read(ZBuffer* const* buffers, int count, int64_t frames, int64_t start) override;
    // Clips the caller's buffers to -1 .. 1 and stores them at the position.
    int64_t Write(ZBuffer* const* buffers, int count, int64_t frames) override;
    void CloseFile() override;
    void Flush() override;
    int GetMode() const override { return mMode; }
    // A reader of its own over the same file (written out first), so another
    // thread may read while this object is used: the overview's worker does.
    boost::shared_ptr<ZAudioData> ReadOnlyCopy() override;

    // Frames read as silence because the file ended before its length.
    int64_t GetMissingFrames() const { return mMissingFrames; }

private:
    bool HasUsableFormat() const;
    int FrameBytes() const { return mChannels * mBytesPerSample; }

    int64_t mLength = 0;
    ZFileBasePtr mOwnFile;
    boost::shared_ptr<ZBufferedFile> mFile;
    int64_t mPosition = 0;
    int mMode = 0;
    int64_t mMissingFrames = 0;
};

} // namespace osmy
