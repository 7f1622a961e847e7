/*
 * Buffers a float stream in a power-of-two ring, so it can be written in blocks of one size and
 * read in blocks of another. Setup sizes the ring before any write. Each copy goes in at most two
 * pieces around the wrap, and free-running 32-bit counts give the stored amount as their
 * difference.
 */
#include "ZBufferSizeConverter.h"

#include "ZBuffer.h"
#include "ZException.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace osmy {

ZBufferSizeConverter::ZBufferSizeConverter()
{
    SetName("ZBufferSizeConverter");
}

ZBufferSizeConverter::~ZBufferSizeConverter() = default;

void ZBufferSizeConverter::Setup(unsigned inputSize, unsigned outputSize)
{
    // With both sizes at most 2^29, the doubled ring size is at most 2^31 and fits in an unsigned.
    if (inputSize > 0x20000000u || outputSize > 0x20000000u)
        ZTHROW(2, "Unable to allocate zfloat buffer.");
    // c becomes the smallest power of two above inputSize + outputSize - 1. For example, 256 in
    // and 441 out give x = 696, c = 1024 and a ring of 2048. A power of two lets the counts be
    // masked.
    unsigned x = inputSize + outputSize - 1;
    unsigned c = 1;
    while (x) {
        c <<= 1;
        x >>= 1;
    }
    mRing = ZAlignedFloats(2 * c);
    mCapacity = 2 * c;
    mMask = mCapacity - 1;
    mInputSize = inputSize;
    mOutputSize = outputSize;
    mWriteCount = 0;
    mReadCount = 0;
}

void ZBufferSizeConverter::CopyIn(const float* source, unsigned count)
{
    std::uint32_t pos = mWriteCount & mMask;
    mWriteCount += count;
    while (count > 0) {
        const unsigned piece = std::min<unsigned>(count, mCapacity - pos);
        std::memcpy(mRing.Data() + pos, source, piece * sizeof(float));
        source += piece;
        count -= piece;
        pos = (pos + piece) & mMask;
    }
}

void ZBufferSizeConverter::CopyOut(float* destination, unsigned count)
{
    std::uint32_t pos = mReadCount & mMask;
    mReadCount += count;
    while (count > 0) {
        const unsigned piece = std::min<unsigned>(count, mCapacity - pos);
        std::memcpy(destination, mRing.Data() + pos, piece * sizeof(float));
        destination += piece;
        count -= piece;
        pos = (pos + piece) & mMask;
    }
}

void ZBufferSizeConverter::Write(ZBuffer* source)
{
    CopyIn(source->GetData(), source->GetLength());
}

void ZBufferSizeConverter::WriteSamples(ZBuffer* source, unsigned n)
{
    CopyIn(source->GetData(), n);
}

bool ZBufferSizeConverter::Read(ZBuffer* destination)
{
    // The difference stays right after the counts wrap past 2^32, because unsigned subtraction is
    // modular.
    if (mWriteCount - mReadCount < mOutputSize)
        return false;
    CopyOut(destination->GetData(), destination->GetLength());
    return true;
}

bool ZBufferSizeConverter::ReadSamples(ZBuffer* destination, unsigned n)
{
    if (mWriteCount - mReadCount < n)
        return false;
    CopyOut(destination->GetData(), n);
    return true;
}

void ZBufferSizeConverter::Reset()
{
    mRing.Zero();
    mWriteCount = 0;
    mReadCount = 0;
}

ZBufferSizeConverter* CreateZBufferSizeConverter(unsigned inputSize, unsigned outputSize)
{
    ZBufferSizeConverter* converter = new (std::nothrow) ZBufferSizeConverter();
    if (!converter)
        ZTHROW(2, "Unable to allocate a ZBufferSizeConverter.");
    // If Setup throws, the half-made object is deleted before the exception goes on.
    try {
        converter->Setup(inputSize, outputSize);
    } catch (...) {
        delete converter;
        throw;
    }
    return converter;
}

} // namespace osmy
