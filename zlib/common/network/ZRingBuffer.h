#pragma once

#include <atomic>
#include <cstdint>

namespace osmy {

// Byte ring over a power-of-two size. The indices run over twice the size so a full
// ring and an empty one differ without a spare byte.
// One producer thread (Write) and one consumer thread (Read) may use it at once: each
// index is changed only by its own side, published with release after that side's
// copy and read with acquire by the other. Reset needs both sides quiet.
class ZRingBuffer {
public:
    // Throws ZException -1 "Fifo Buffer must have power of 2 size" (0 passes and holds nothing).
    explicit ZRingBuffer(uint32_t size);
    virtual ~ZRingBuffer();
    ZRingBuffer(const ZRingBuffer&) = delete;
    ZRingBuffer& operator=(const ZRingBuffer&) = delete;

    uint32_t GetSize() const { return mSize; }
    uint32_t GetAvailable() const;
    uint32_t GetFreeSpace() const;
    // Copy up to n bytes in or out; return how many were copied.
    uint32_t Write(const void* source, uint32_t n);
    uint32_t Read(void* destination, uint32_t n);
    // All n bytes or none: false (and nothing copied) when they do not fit or are not there.
    bool WriteAll(const void* source, uint32_t n) { return Put(source, n, true) == n; }
    bool ReadAll(void* destination, uint32_t n) { return Take(destination, n, true) == n; }
    void Reset();

private:
    uint32_t Put(const void* source, uint32_t n, bool whole);
    uint32_t Take(void* destination, uint32_t n, bool whole);

    uint32_t mSize;
    uint32_t mIndexMask;
    uint32_t mPositionMask;
    std::atomic<uint32_t> mWriteIndex{0};
    std::atomic<uint32_t> mReadIndex{0};
    uint8_t* mStorage = nullptr;
};

} // namespace osmy
