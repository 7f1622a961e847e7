/*
 * Puts one byte buffer of fixed capacity in front of an inner file. mBufferStart and mBufferEnd
 * are the file offsets the buffer covers, and mCursor is the offset inside it, so the position is
 * always their sum. Reads refill the buffer through Seek, which loads up to capacity bytes from
 * the new position, while writes fill it and Flush writes the whole covered range back at
 * mBufferStart. In writing modes Seek and Close flush first. Reaching the size is recorded in
 * mAtEnd through EnterEnd, which makes Read stop.
 */
#include "ZBufferedFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ZException.h"

namespace osmy
{

namespace
{

// Every error of this class is raised as a ZException whose source is "ZBufferedFile", with the
// caller's code, text and line.
[[noreturn]] void Fail(int code, const char* text, int line)
{
    throw ZException(code, ZString(text, 0), ZString("ZBufferedFile", 0), line);
}

} // namespace

ZBufferedFile::ZBufferedFile(const ZFileBasePtr& inner, int capacity)
    : mBufferStart(0), mBufferEnd(0), mCursor(0), mCapacity(capacity), mDirty(false), mAtEnd(false),
      mInner(inner)
{
    if (!inner || capacity < 1)
    {
        Fail(-1, "A buffered file needs a file and a buffer of at least one byte.", __LINE__);
    }
    mBuffer.reset(new unsigned char[static_cast<size_t>(capacity)]);
}

ZBufferedFile::~ZBufferedFile()
{
    if (!mInner->IsOpen())
    {
        return;
    }
    // A destructor must not throw, so a failed flush is only reported on stderr and the inner file
    // is still closed; the inner Close is called rather than Close() so the flush is not tried a
    // second time.
    try
    {
        if (IsWriting())
        {
            Flush();
        }
    }
    catch (const ZException&)
    {
        std::fprintf(stderr, "ZBufferedFile: buffered data could not be written on close\n");
    }
    mInner->Close();
}

bool ZBufferedFile::IsWriting() const
{
    const int mode = mInner->GetMode();
    return mode == kFileModeWrite || mode == kFileModeReadWrite;
}

void ZBufferedFile::EnterEnd(int64_t size)
{
    // The end state is an empty buffer at offset size with the cursor at 0, so GetPosition gives
    // size and Read finds nothing available and stops on mAtEnd.
    mInner->Seek(size);
    mBufferStart = size;
    mBufferEnd = size;
    mCursor = 0;
    mAtEnd = true;
}

int ZBufferedFile::GetMode() const
{
    return mInner->GetMode();
}
void ZBufferedFile::SetMode(int mode)
{
    mInner->SetMode(mode);
}
void ZBufferedFile::SetDeleteOnClose(bool deleteOnClose)
{
    mInner->SetDeleteOnClose(deleteOnClose);
}
bool ZBufferedFile::GetDeleteOnClose() const
{
    return mInner->GetDeleteOnClose();
}
bool ZBufferedFile::Exists() const
{
    return mInner->Exists();
}
bool ZBufferedFile::IsOpen() const
{
    return mInner->IsOpen();
}
int ZBufferedFile::GetHandle() const
{
    return mInner->GetHandle();
}
ZString ZBufferedFile::GetName(bool withoutExtension) const
{
    return mInner->GetName(withoutExtension);
}
ZString ZBufferedFile::GetPath() const
{
    return mInner->GetPath();
}
ZString ZBufferedFile::GetExtension() const
{
    return mInner->GetExtension();
}
bool ZBufferedFile::Equals(const ZFileBasePtr& other) const
{
    return mInner->Equals(other);
}
bool ZBufferedFile::Delete()
{
    return mInner->Delete();
}
bool ZBufferedFile::Rename(const ZString& newName)
{
    return mInner->Rename(newName);
}
int64_t ZBufferedFile::GetSize() const
{
    return mInner->GetSize();
}
bool ZBufferedFile::MatchesFileType(const ZFileTypePtr& fileType) const
{
    return mInner->MatchesFileType(fileType);
}
void ZBufferedFile::SetFileType(const ZFileTypePtr& fileType)
{
    mInner->SetFileType(fileType);
}
ZFileTypePtr ZBufferedFile::GetFileType() const
{
    return mInner->GetFileType();
}
bool ZBufferedFile::CopyTo(const ZFileBasePtr& target, bool overwrite)
{
    return mInner->CopyTo(target, overwrite);
}
bool ZBufferedFile::MoveTo(const ZFileBasePtr& target)
{
    return mInner->MoveTo(target);
}
bool ZBufferedFile::Swap(const ZFileBasePtr& other)
{
    return mInner->Swap(other);
}

bool ZBufferedFile::Open(int mode, bool truncate)
{
    if (mInner->IsOpen())
    {
        Close();
    }
    const bool opened = mInner->Open(mode, truncate);
    // A buffer kept from an earlier opening may no longer match the file.
    ResetBuffer();
    mDirty = false;
    // In a reading mode this loads the first capacity bytes, so the first Read needs no further
    // I/O.
    Seek(0);
    return opened;
}

void ZBufferedFile::Close()
{
    if (IsWriting())
    {
        Flush();
    }
    mInner->Close();
    ResetBuffer();
    mDirty = false;
}

void ZBufferedFile::ResetBuffer()
{
    mBufferStart = 0;
    mBufferEnd = 0;
    mCursor = 0;
    mAtEnd = false;
}

int64_t ZBufferedFile::GetFlushedSize()
{
    if (IsWriting())
    {
        Flush();
    }
    return mInner->GetSize();
}

void ZBufferedFile::Flush()
{
    // The whole covered range is written at its own offset, including bytes that were only read.
    // The buffer stays loaded for further reads, and mDirty is cleared even when nothing was
    // written.
    if (mDirty && mBufferEnd > mBufferStart)
    {
        mInner->Seek(mBufferStart);
        mInner->Write(mBuffer.get(), Buffered());
    }
    mDirty = false;
}

int64_t ZBufferedFile::Seek(int64_t position)
{
    const int mode = mInner->GetMode();
    if (IsWriting())
    {
        Flush();
    }
    const int64_t size = mInner->GetSize();
    // On an empty file the buffer state is left as it is and the current position is returned,
    // whatever position was asked for.
    if (size == 0)
    {
        return GetPosition();
    }
    // Write-only mode never reads: the buffer becomes empty at the new position and the next Write
    // fills it from there.
    if (mode == kFileModeWrite)
    {
        mInner->Seek(position);
        mBufferStart = position;
        mBufferEnd = position;
        mCursor = 0;
        mAtEnd = false;
        return position;
    }
    if (position >= size)
    {
        EnterEnd(size);
        return size;
    }
    if (position >= mBufferStart && position < mBufferEnd)
    {
        mCursor = position - mBufferStart;
        mAtEnd = false;
        return position;
    }
    mInner->Seek(position);
    // Reads no further than the size. With capacity 64, size 100 and position 80 it asks for 20
    // bytes, and mBufferEnd follows what actually came.
    const size_t want = static_cast<size_t>(std::min<int64_t>(mCapacity, size - position));
    const size_t got = mInner->Read(mBuffer.get(), want);
    mBufferStart = position;
    mBufferEnd = position + static_cast<int64_t>(got);
    mCursor = 0;
    mAtEnd = false;
    return position;
}

int64_t ZBufferedFile::GetPosition() const
{
    return mBufferStart + mCursor;
}

size_t ZBufferedFile::Read(void* buffer, size_t count)
{
    if (mInner->GetMode() == kFileModeWrite)
    {
        Fail(0, "Unable to read from write-only buffered file.", __LINE__);
    }
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t total = 0;
    while (total < count)
    {
        // Example: with capacity 4 and size 10, reading 6 bytes from 0 takes bytes 0..3 from the
        // buffer Open loaded, then Seek(4) loads 4..7 and the last 2 come from there.
        const size_t avail = Buffered() - static_cast<size_t>(mCursor);
        if (avail > 0)
        {
            const size_t n = std::min(avail, count - total);
            std::memcpy(out + total, mBuffer.get() + mCursor, n);
            mCursor += static_cast<int64_t>(n);
            total += n;
            continue;
        }
        if (mAtEnd)
        {
            break;
        }
        // Seek(mBufferEnd) loads the following chunk, or enters the end state when mBufferEnd has
        // reached the size.
        Seek(mBufferEnd);
        // Nothing came: the end, a closed or empty file, or one that shrank under us.
        if (Buffered() <= static_cast<size_t>(mCursor))
        {
            break;
        }
    }
    return total;
}

size_t ZBufferedFile::ReadInt32(int32_t& out)
{
    // The bytes come in host order. The result is the byte count, below four near the end, where
    // the rest of out keeps its old bytes.
    return Read(&out, sizeof out);
}

size_t ZBufferedFile::ReadInt16(int16_t& out)
{
    return Read(&out, sizeof out);
}

size_t ZBufferedFile::Write(const void* buffer, size_t count)
{
    if (count == 0)
    {
        return 0; // changes nothing; above all it keeps unwritten bytes marked dirty
    }
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    size_t left = count;
    mAtEnd = false;
    for (;;)
    {
        const size_t room = static_cast<size_t>(mCapacity - mCursor);
        if (left <= room)
        {
            std::memcpy(mBuffer.get() + mCursor, in, left);
            mCursor += static_cast<int64_t>(left);
            mDirty = true;
            mBufferEnd = std::max(mBufferEnd, mBufferStart + mCursor);
            return count;
        }
        std::memcpy(mBuffer.get() + mCursor, in, room);
        in += room;
        left -= room;
        mDirty = true;
        mBufferEnd = mBufferStart + mCapacity;
        Flush();
        // Example with capacity 4, cursor 3 and 6 bytes: 1 byte fills the buffer, which is flushed
        // and restarted 4 bytes on; 4 more fill and flush it again; the last byte leaves the
        // cursor at 1.
        mBufferStart = mBufferEnd;
        mCursor = 0;
    }
}

size_t ZBufferedFile::WriteInt32(int32_t value)
{
    return Write(&value, sizeof value);
}

size_t ZBufferedFile::WriteInt16(int16_t value)
{
    return Write(&value, sizeof value);
}

} // namespace osmy
