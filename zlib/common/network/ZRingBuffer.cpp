/*
 * Moves bytes between one producer and one consumer through a power-of-two ring. Write and
 * WriteAll go through Put, and Read and ReadAll go through Take; the pairs differ only in whether
 * a short transfer is cut down or refused. Each side loads its own index relaxed and the other
 * side's index with acquire. It copies in at most two pieces when the span wraps, then stores its
 * advanced index, masked to twice the size, with release.
 */
#include "ZRingBuffer.h"

#include <cstdlib>
#include <cstring>

#include "ZException.h"

namespace osmy {

ZRingBuffer::ZRingBuffer(uint32_t size)
    : mSize(size), mIndexMask(2u * size - 1u), mPositionMask(size - 1u)
{
    if ((size & (size - 1u)) != 0)
        ZTHROW(-1, "Fifo Buffer must have power of 2 size");
    // At least one byte is asked for, so a zero size still gets a non-null block from malloc and
    // passes the check below.
    mStorage = static_cast<uint8_t*>(std::malloc(size != 0 ? size : 1));
    if (mStorage == nullptr)
        ZTHROW(2, "Unable to allocate a ZRingBuffer.");
}

ZRingBuffer::~ZRingBuffer()
{
    std::free(mStorage);
}

uint32_t ZRingBuffer::GetAvailable() const
{
    const uint32_t w = mWriteIndex.load(std::memory_order_acquire);
    const uint32_t r = mReadIndex.load(std::memory_order_acquire);
    // Unsigned subtraction and then the mask handle wrap. For example, with size 8 the index mask
    // is 15, so write index 2 and read index 14 give (2 - 14) & 15 = 4 bytes.
    return (w - r) & mIndexMask;
}

uint32_t ZRingBuffer::GetFreeSpace() const
{
    return mSize - GetAvailable();
}

uint32_t ZRingBuffer::Write(const void* source, uint32_t n)
{
    return Put(source, n, false);
}

uint32_t ZRingBuffer::Read(void* destination, uint32_t n)
{
    return Take(destination, n, false);
}

uint32_t ZRingBuffer::Put(const void* source, uint32_t n, bool whole)
{
    const uint32_t w = mWriteIndex.load(std::memory_order_relaxed);
    // Acquire: the consumer's reads of the bytes it gave back are done before we reuse them.
    const uint32_t r = mReadIndex.load(std::memory_order_acquire);
    const uint32_t freeSpace = mSize - ((w - r) & mIndexMask);
    if (n > freeSpace)
        n = whole ? 0 : freeSpace;
    if (n == 0)
        return 0;
    const uint32_t p = w & mPositionMask;
    // The 64-bit sum keeps p + n from overflowing. For example, with size 8, p 6 and n 5, the
    // first 2 bytes go at the end and the other 3 at the start.
    const uint32_t first = (p + static_cast<uint64_t>(n) > mSize) ? mSize - p : n;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    std::memcpy(mStorage + p, src, first);
    if (first < n)
        std::memcpy(mStorage, src + first, n - first);
    mWriteIndex.store((w + n) & mIndexMask, std::memory_order_release);
    return n;
}

uint32_t ZRingBuffer::Take(void* destination, uint32_t n, bool whole)
{
    const uint32_t r = mReadIndex.load(std::memory_order_relaxed);
    // Acquire: the producer's bytes are visible once we see its index.
    const uint32_t w = mWriteIndex.load(std::memory_order_acquire);
    const uint32_t available = (w - r) & mIndexMask;
    if (n > available)
        n = whole ? 0 : available;
    if (n == 0)
        return 0;
    const uint32_t p = r & mPositionMask;
    const uint32_t first = (p + static_cast<uint64_t>(n) > mSize) ? mSize - p : n;
    uint8_t* dst = static_cast<uint8_t*>(destination);
    std::memcpy(dst, mStorage + p, first);
    if (first < n)
        std::memcpy(dst + first, mStorage, n - first);
    mReadIndex.store((r + n) & mIndexMask, std::memory_order_release);
    return n;
}

void ZRingBuffer::Reset()
{
    mWriteIndex.store(0, std::memory_order_release);
    mReadIndex.store(0, std::memory_order_release);
}

} // namespace osmy
