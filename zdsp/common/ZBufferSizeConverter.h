#pragma once

#include "ZAlignedFloats.h"
#include "ZDSPObject.h"

#include <cstdint>

namespace osmy {

class ZBuffer;

// FIFO that takes a stream in blocks of one size and hands it out in blocks
// of another. Counts run free and are masked to address the ring.
class ZBufferSizeConverter : public ZDSPObject {
public:
    ZBufferSizeConverter();
    ~ZBufferSizeConverter() override;

    void Setup(unsigned inputSize, unsigned outputSize);
    void Write(ZBuffer* source);
    void WriteSamples(ZBuffer* source, unsigned n);
    void WriteFrames(const float* source, unsigned n) { CopyIn(source, n); }
    // False (and nothing read) while fewer than the output size are stored.
    bool Read(ZBuffer* destination);
    bool ReadSamples(ZBuffer* destination, unsigned n);
    // Drops one output block unread, as Read would have taken it; false (and
    // nothing dropped) while fewer than the output size are stored.
    bool Skip()
    {
        if (mWriteCount - mReadCount < mOutputSize)
            return false;
        mReadCount += mOutputSize;
        return true;
    }
    void Reset();

    unsigned GetCapacity() const { return mCapacity; }
    unsigned GetAvailable() const { return mWriteCount - mReadCount; }
    unsigned GetInputSize() const { return mInputSize; }
    unsigned GetOutputSize() const { return mOutputSize; }

private:
    void CopyIn(const float* source, unsigned count);
    void CopyOut(float* destination, unsigned count);

    ZAlignedFloats mRing;
    std::uint32_t mWriteCount = 0;
    std::uint32_t mReadCount = 0;
    unsigned mInputSize = 0;
    unsigned mOutputSize = 0;
    unsigned mCapacity = 0;
    std::uint32_t mMask = 0;
};

// Throws ZException code 2 "Unable to allocate a ZBufferSizeConverter." when
// the object cannot be made.
ZBufferSizeConverter* CreateZBufferSizeConverter(unsigned inputSize, unsigned outputSize);

} // namespace osmy
