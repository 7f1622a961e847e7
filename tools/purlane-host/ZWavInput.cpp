/*
 * Buffers a WAV input's bytes in one window [mBufferAt, mBufferAt + mHeld). A regular file, sized
 * by fstat when constructed, is read with pread at mPos, so Seek and Skip only move mPos. A stream
 * is read on in order, and Skip consumes it. Read and Skip refill when mPos leaves the window;
 * Ahead grows it in place without moving mPos. Once mError is set, none of them reads again.
 */
#include "ZWavInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace osmy
{

namespace
{
// Ahead asks for at most half of this, so after its compaction there is room for the kept bytes
// and the bytes asked for.
constexpr std::size_t kBufferBytes = 64 * 1024;
static_assert(2 * ZWavInput::kMaxAhead <= kBufferBytes);
}

// mSize stays -1, which marks a stream, unless fd is a regular file that fstat succeeds on.
ZWavInput::ZWavInput(int fd) : mFd(fd), mBuffer(kBufferBytes)
{
    struct stat st{};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        mSize = st.st_size;
}

ZWavInput::~ZWavInput()
{
    if (mFd >= 0)
        ::close(mFd);
}

bool ZWavInput::Refill()
{
    // A file is read at the position asked for; a stream only ever on from where it is.
    mBufferAt = mPos;
    // Emptied first, so a read that fails or ends leaves no stale bytes in the window.
    mHeld = 0;
    for (;;)
    {
        const ssize_t n = Seekable() ? ::pread(mFd, mBuffer.data(), mBuffer.size(), static_cast<off_t>(mPos))
                                     : ::read(mFd, mBuffer.data(), mBuffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            mError = errno;
        // A return of 0 is the end of the input and leaves mError at 0.
        if (n <= 0)
            return false;
        mHeld = static_cast<std::size_t>(n);
        return true;
    }
}

std::size_t ZWavInput::Read(void* to, std::size_t n)
{
    auto* out = static_cast<char*>(to);
    std::size_t done = 0;
    while (done < n)
    {
        if (mPos < mBufferAt || mPos >= mBufferAt + mHeld)
        {
            // A stored error stops all further reading, so the count comes back short.
            if (mError != 0 || !Refill())
                break;
        }
        const std::size_t at = static_cast<std::size_t>(mPos - mBufferAt);
        // E.g. a window at 1000 holding 4096, mPos 3000, n 5000: at is 2000, take is 2096, and
        // mPos 5096 ends the window, so the next pass refills.
        const std::size_t take = std::min(n - done, mHeld - at);
        std::memcpy(out + done, mBuffer.data() + at, take);
        done += take;
        mPos += take;
    }
    return done;
}

std::size_t ZWavInput::Ahead(std::size_t n, const unsigned char*& bytes)
{
    n = std::min(n, kMaxAhead);
    // The test is '>' rather than '>=': at the window's end the held bytes stay, and new ones are
    // read on after them.
    if (mPos < mBufferAt || mPos > mBufferAt + mHeld)
    {
        mBufferAt = mPos;
        mHeld = 0;
    }
    std::size_t at = static_cast<std::size_t>(mPos - mBufferAt);
    // E.g. a 65536-byte buffer, at 63000, held 64000, n 4000: the 1000 held bytes move to the
    // start.
    if (mHeld - at < n && at + n > mBuffer.size())
    {
        // The bytes from the position on go to the buffer's start (at most half of it is asked
        // for, so this happens once per half a buffer of bytes walked), and it is read on.
        std::memmove(mBuffer.data(), mBuffer.data() + at, mHeld - at);
        mHeld -= at;
        mBufferAt = mPos;
        at = 0;
    }
    while (mHeld - at < n && mError == 0)
    {
        const ssize_t got = Seekable() ? ::pread(mFd, mBuffer.data() + mHeld, mBuffer.size() - mHeld,
                                                 static_cast<off_t>(mBufferAt + mHeld))
                                       : ::read(mFd, mBuffer.data() + mHeld, mBuffer.size() - mHeld);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            mError = errno;
        if (got <= 0)
            break;
        mHeld += static_cast<std::size_t>(got);
    }
    // Valid only until the next call, which may move or overwrite the buffer.
    bytes = reinterpret_cast<const unsigned char*>(mBuffer.data()) + at;
    return std::min(n, mHeld - at);
}

std::uint64_t ZWavInput::Append(std::string& to, std::uint64_t n)
{
    std::uint64_t done = 0;
    char piece[16 * 1024];
    while (done < n)
    {
        const std::size_t got = Read(piece, static_cast<std::size_t>(std::min<std::uint64_t>(n - done, sizeof piece)));
        to.append(piece, got);
        done += got;
        if (got == 0)
            break;
    }
    return done;
}

std::uint64_t ZWavInput::Skip(std::uint64_t n)
{
    if (Seekable())
    {
        const std::uint64_t size = static_cast<std::uint64_t>(mSize);
        // Clamped to the size seen at open: size 100, mPos 90, n 50 passes 10.
        const std::uint64_t to = mPos >= size ? mPos : mPos + std::min(n, size - mPos);
        const std::uint64_t passed = to - mPos;
        mPos = to;
        return passed;
    }
    std::uint64_t done = 0;
    while (done < n)
    {
        if (mPos >= mBufferAt + mHeld && (mError != 0 || !Refill()))
            break;
        const std::uint64_t take = std::min<std::uint64_t>(n - done, mBufferAt + mHeld - mPos);
        done += take;
        mPos += take;
    }
    return done;
}

bool ZWavInput::Seek(std::uint64_t at)
{
    if (!Seekable())
        return at == mPos;
    // A clamped seek still moves to the end but returns false.
    mPos = std::min(at, static_cast<std::uint64_t>(mSize));
    return mPos == at;
}

} // namespace osmy
