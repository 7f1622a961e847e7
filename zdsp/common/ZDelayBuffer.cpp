/*
 * Keeps samples in a power-of-two ring addressed by an unsigned write counter masked with size −
 * 1. Writes copy to counter + 1 and then advance the counter, so it names the newest sample's
 * slot, and reads count back from it by length and delay. Copies split where they meet the ring's
 * end, and mClean lets Clear skip zeroing a ring untouched since its last zeroing.
 */
#include "ZDelayBuffer.h"

#include "ZBuffer.h"
#include "ZException.h"
#include "ZSpectrumKernels.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace osmy {

ZDelayBuffer::ZDelayBuffer()
{
    SetName("ZDelayBuffer");
}

ZDelayBuffer::~ZDelayBuffer() = default;

void ZDelayBuffer::SetSize(unsigned n)
{
    // Above 2^31 the doubling below would need 2^32, which an unsigned cannot hold.
    if (n > 0x80000000u)
        ZTHROW(2, "Unable to allocate zfloat buffer.");
    unsigned size = 1;
    // A ring of one would give mask 0, so n = 1 becomes 2; otherwise n = 300 gives size 512 and
    // mask 511.
    if (n == 1)
        size = 2;
    else
        while (size < n)
            size <<= 1;
    mSamples = ZAlignedFloats(size);
    mSize = size;
    mMask = size - 1;
    mClean = true;
    mCounter = 0;
}

// Ring copies go piece by piece around the end, so even a count longer than
// the ring stays inside it.
void ZDelayBuffer::CopyIn(const float* source, std::uint32_t start, unsigned count)
{
    mClean = false;
    // Any counter value works as start: in a ring of 1024, start 1030 lands at slot 6.
    std::uint32_t pos = start & mMask;
    while (count > 0) {
        const unsigned piece = std::min<unsigned>(count, mSize - pos);
        std::memcpy(mSamples.Data() + pos, source, piece * sizeof(float));
        source += piece;
        count -= piece;
        pos = (pos + piece) & mMask;
    }
}

void ZDelayBuffer::CopyOut(float* destination, std::uint32_t start, unsigned count) const
{
    std::uint32_t pos = start & mMask;
    while (count > 0) {
        const unsigned piece = std::min<unsigned>(count, mSize - pos);
        std::memcpy(destination, mSamples.Data() + pos, piece * sizeof(float));
        destination += piece;
        count -= piece;
        pos = (pos + piece) & mMask;
    }
}

void ZDelayBuffer::Push(float x)
{
    mClean = false;
    ++mCounter;
    // The first sample after SetSize goes to slot 1, matching Write's start at counter + 1.
    mSamples[mCounter & mMask] = x;
}

void ZDelayBuffer::Write(ZBuffer* source)
{
    const unsigned len = source->GetLength();
    CopyIn(source->GetData(), mCounter + 1, len);
    mCounter += len;
}

void ZDelayBuffer::WriteSamples(ZBuffer* source, unsigned n)
{
    CopyIn(source->GetData(), mCounter + 1, n);
    mCounter += n;
}

void ZDelayBuffer::Read(ZBuffer* destination, unsigned delay)
{
    const unsigned len = destination->GetLength();
    // Oldest of the len samples that end delay before the newest: counter 1000, len 256 and delay
    // 0 read slots 745 to 1000.
    CopyOut(destination->GetData(), mCounter - len - delay + 1, len);
}

void ZDelayBuffer::ReadWindowed(ZBuffer* destination, unsigned delay, const float* window, unsigned windowed)
{
    const unsigned len = destination->GetLength();
    float* d = destination->GetData();
    std::uint32_t pos = (mCounter - len - delay + 1) & mMask;
    for (unsigned done = 0; done < len;) {
        const unsigned piece = std::min<unsigned>(len - done, mSize - pos);
        const float* s = mSamples.Data() + pos;
        // w is how much of this piece still lies in the windowed prefix: windowed 100 with a first
        // piece of 60 leaves 40 for the second piece.
        const unsigned w = windowed > done ? std::min(piece, windowed - done) : 0u;
        spectrumkernels::WindowTo(d + done, s, window + done, w);
        if (w < piece)
            std::memcpy(d + done + w, s + w, (piece - w) * sizeof(float));
        done += piece;
        pos = (pos + piece) & mMask;
    }
}

void ZDelayBuffer::ReadDelayed(ZBuffer* destination, unsigned delay, unsigned n)
{
    // The count comes from n, not from the destination's length as in Read.
    CopyOut(destination->GetData(), mCounter - delay - n + 1, n);
}

void ZDelayBuffer::Clear()
{
    // Set-up clears every line several times over: a line nothing was written
    // to since is zero already.
    if (!mClean)
        mSamples.Zero();
    mCounter = 0;
    mClean = true;
}

ZDelayBuffer* CreateZDelayBuffer(unsigned n)
{
    ZDelayBuffer* delay = new (std::nothrow) ZDelayBuffer();
    if (!delay)
        ZTHROW(2, "Unable to allocate a ZDelayBuffer.");
    // If SetSize throws, the half-made object is deleted before the exception travels on.
    try {
        delay->SetSize(n);
    } catch (...) {
        delete delay;
        throw;
    }
    return delay;
}

} // namespace osmy
