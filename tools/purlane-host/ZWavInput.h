#pragma once

// A WAV input's bytes in order, for the chunk walk (ZWavHeader::Walk) and the audio after it: a
// regular file, whose chunks are passed over by seeking, or a stream (a pipe, a device), whose
// chunks are read to pass them. Read through a buffer, so a walk of many small chunks costs no
// system call each.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace osmy
{

class ZWavInput
{
public:
    // Takes fd, which is closed with this.
    explicit ZWavInput(int fd);
    ~ZWavInput();
    ZWavInput(const ZWavInput&) = delete;
    ZWavInput& operator=(const ZWavInput&) = delete;

    // A regular file, of the size it had when opened; else a stream.
    bool Seekable() const { return mSize >= 0; }
    std::int64_t Size() const { return mSize; }
    std::uint64_t Position() const { return mPos; }
    // Up to n bytes into to; fewer only at the end, or on a read error (Error).
    std::size_t Read(void* to, std::size_t n);
    // Up to n bytes from the position on, which stays where it is (a Read after gets them again):
    // bytes points at them in the buffer until the next call. Fewer only at the end, on a read
    // error, or past kMaxAhead. The buffer is moved and refilled only when it lacks them, so a walk
    // that looks ahead at every small chunk reads each byte once.
    std::size_t Ahead(std::size_t n, const unsigned char*& bytes);
    // Bytes Ahead gives at most: half the buffer.
    static constexpr std::size_t kMaxAhead = 32 * 1024;
    // Appends up to n bytes to to; what it grows by follows what came, not n.
    std::uint64_t Append(std::string& to, std::uint64_t n);
    // Passes over n bytes (a file seeks, a stream reads them); returns those passed, fewer at the end.
    std::uint64_t Skip(std::uint64_t n);
    // To an offset of a regular file (clamped to its size); a stream cannot seek.
    bool Seek(std::uint64_t at);
    // errno of a read that failed; 0 for none.
    int Error() const { return mError; }

private:
    // Reads on into the buffer; false at the end.
    bool Refill();

    int mFd = -1;
    std::int64_t mSize = -1;
    std::uint64_t mPos = 0;      // of the next byte handed out
    std::uint64_t mBufferAt = 0; // offset of the buffer's first byte
    std::size_t mHeld = 0;       // bytes in the buffer
    std::vector<char> mBuffer;
    int mError = 0;
};

} // namespace osmy
