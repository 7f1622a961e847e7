#pragma once

#include "ZAlignedFloats.h"
#include "ZDSPObject.h"

#include <cstdint>

namespace osmy {

class ZBuffer;

// Power-of-two ring of samples that can be read at any delay. The write
// counter counts every sample ever written and is only masked to address the
// ring; it is unsigned so that it wraps cleanly (a signed counter overflows
// after 2^31 samples, some 13.5 hours at 44.1 kHz).
class ZDelayBuffer : public ZDSPObject {
public:
    ZDelayBuffer();
    ~ZDelayBuffer() override;

    // Size becomes the smallest power of two not below n (n = 1 gives 2,
    // n = 0 gives 1); the ring is zeroed and the counter reset.
    void SetSize(unsigned n);
    void Push(float x);
    void Write(ZBuffer* source);
    void WriteSamples(ZBuffer* source, unsigned n);
    // Newest destination-length samples, oldest first, delayed by `delay`.
    void Read(ZBuffer* destination, unsigned delay);
    void ReadDelayed(ZBuffer* destination, unsigned delay, unsigned n);
    // What ReadDelayed would copy, handed to piece(const float* samples, unsigned count)
    // in place, oldest first, in at most two pieces (n at most the size).
    template <class Piece>
    void ForDelayed(unsigned delay, unsigned n, Piece&& piece) const
    {
        std::uint32_t pos = (mCounter - delay - n + 1) & mMask;
        while (n > 0) {
            const unsigned count = n < mSize - pos ? n : mSize - pos;
            piece(static_cast<const float*>(mSamples.Data() + pos), count);
            n -= count;
            pos = (pos + count) & mMask;
        }
    }
    // Read, with the first `windowed` samples multiplied by window[0..] on the
    // way (the products of Read then a multiply in place, for one pass).
    void ReadWindowed(ZBuffer* destination, unsigned delay, const float* window, unsigned windowed);
    void Clear();

    unsigned GetSize() const { return mSize; }
    std::uint32_t GetWriteCounter() const { return mCounter; }

protected:
    void CopyIn(const float* source, std::uint32_t start, unsigned count);
    void CopyOut(float* destination, std::uint32_t start, unsigned count) const;

    ZAlignedFloats mSamples;
    std::uint32_t mCounter = 0;
    unsigned mSize = 0;
    std::uint32_t mMask = 0;
    // Nothing written since the ring was zeroed (subclasses writing mSamples must clear it).
    bool mClean = true;
};

// Throws ZException code 2 "Unable to allocate a ZDelayBuffer." when the
// object cannot be made.
ZDelayBuffer* CreateZDelayBuffer(unsigned n);

} // namespace osmy
