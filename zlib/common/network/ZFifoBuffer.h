#pragma once

#include <cstdint>
#include <memory>

#include "ZRingBuffer.h"

namespace osmy {

class ZBuffer;

// FIFO of floats over a ZRingBuffer of 4 x size bytes. Writes and reads are all or
// nothing: a refused one throws and changes nothing. Single producer, single
// consumer (see ZRingBuffer). Made with a fixed size; replaced, not resized.
class ZFifoBuffer {
public:
    // size in floats; 4 x size must be a power of two (0 holds nothing).
    explicit ZFifoBuffer(uint32_t size);
    ~ZFifoBuffer();
    ZFifoBuffer(const ZFifoBuffer&) = delete;
    ZFifoBuffer& operator=(const ZFifoBuffer&) = delete;

    uint32_t GetSize() const { return mSize; }
    int GetFreeSpace() const;
    int GetAvailable() const;
    // Returns count; throws ZException -1 "Read first" when it does not fit.
    int Write(const float* source, int count);
    // Returns count; throws ZException -1 "Write first" when fewer are stored.
    int Read(float* destination, int count);
    // From or into the buffer's first sample; a count above its length throws.
    int WriteBuffer(const ZBuffer* buffer, int count);
    int ReadBuffer(ZBuffer* buffer, int count);
    // Empties the FIFO; both sides must be quiet.
    void Reset();

private:
    uint32_t mSize;
    std::unique_ptr<ZRingBuffer> mRing;
};

} // namespace osmy
