#pragma once

#include <memory>

#include "ZFileBase.h"

namespace osmy
{

// One memory buffer in front of another file, so that many small reads and writes become
// few large ones. Positioning and transfers go through the buffer; whole-file operations
// (names, existence, copy, move, swap) go straight to the inner file, so callers flush or
// close before copying, moving or swapping.
//
// Reaching the end of the file is a state of its own: the position is then the file's
// size, every byte before it has been delivered once, and reads return 0.
class ZBufferedFile : public ZFileBase
{
public:
    ZBufferedFile(const ZFileBasePtr& inner, int capacity);
    ~ZBufferedFile() override;

    ZBufferedFile(const ZBufferedFile&) = delete;
    ZBufferedFile& operator=(const ZBufferedFile&) = delete;

    int GetMode() const override;
    void SetMode(int mode) override;
    void SetDeleteOnClose(bool deleteOnClose) override;
    bool GetDeleteOnClose() const override;
    bool Exists() const override;
    bool IsOpen() const override;
    int GetHandle() const override;
    ZString GetName(bool withoutExtension = false) const override;
    ZString GetPath() const override;
    ZString GetExtension() const override;
    bool Equals(const ZFileBasePtr& other) const override;
    bool Open(int mode, bool truncate) override;
    void Close() override;
    bool Delete() override;
    bool Rename(const ZString& newName) override;
    int64_t GetSize() const override;
    int64_t Seek(int64_t position) override;
    int64_t GetPosition() const override;
    size_t Read(void* buffer, size_t count) override;
    size_t ReadInt32(int32_t& out) override;
    size_t ReadInt16(int16_t& out) override;
    size_t Write(const void* buffer, size_t count) override;
    size_t WriteInt32(int32_t value) override;
    size_t WriteInt16(int16_t value) override;
    bool MatchesFileType(const ZFileTypePtr& fileType) const override;
    void SetFileType(const ZFileTypePtr& fileType) override;
    ZFileTypePtr GetFileType() const override;
    bool CopyTo(const ZFileBasePtr& target, bool overwrite) override;
    bool MoveTo(const ZFileBasePtr& target) override;
    bool Swap(const ZFileBasePtr& other) override;

    // Forgets the buffered range (no I/O).
    virtual void ResetBuffer();
    // The inner file's size after writing out what is buffered.
    virtual int64_t GetFlushedSize();
    // Writes buffered changes to the inner file.
    virtual void Flush();

    bool IsAtEnd() const { return mAtEnd; }

private:
    bool IsWriting() const;
    void EnterEnd(int64_t size);
    size_t Buffered() const { return static_cast<size_t>(mBufferEnd - mBufferStart); }

    int64_t mBufferStart;
    int64_t mBufferEnd;
    int64_t mCursor;
    int mCapacity;
    std::unique_ptr<unsigned char[]> mBuffer;
    bool mDirty;
    bool mAtEnd;
    ZFileBasePtr mInner;
};

} // namespace osmy
