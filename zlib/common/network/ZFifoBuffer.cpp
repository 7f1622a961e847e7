#include "ZFifoBuffer.h"

#include "ZBuffer.h"
#include "ZException.h"

namespace osmy {

namespace {

uint32_t RingBytes(uint32_t size)
{
    // 4 x size must not wrap in 32 bits, or a huge FIFO would silently hold nothing.
    if (size > (1u << 29))
        ZTHROW(-1, "Fifo Buffer size too large");
    return size * 4u;
}

} // namespace

ZFifoBuffer::ZFifoBuffer(uint32_t size) : mSize(size), mRing(std::make_unique<ZRingBuffer>(RingBytes(size)))
{
}

ZFifoBuffer::~ZFifoBuffer() = default;

int ZFifoBuffer::GetFreeSpace() const
{
    return static_cast<int>(mRing->GetFreeSpace() / 4);
}

int ZFifoBuffer::GetAvailable() const
{
    return static_cast<int>(mRing->GetAvailable() / 4);
}

// One look at the indices per call: the ring copies all or nothing. A count
// beyond the size never fits (and 4 x count stays within 32 bits).
int ZFifoBuffer::Write(const float* source, int count)
{
    if (count < 0 || static_cast<uint32_t>(count) > mSize || !mRing->WriteAll(source, static_cast<uint32_t>(count) * 4u))
        ZTHROW(-1, "Read first");
    return count;
}

int ZFifoBuffer::Read(float* destination, int count)
{
    if (count < 0 || static_cast<uint32_t>(count) > mSize ||
        !mRing->ReadAll(destination, static_cast<uint32_t>(count) * 4u))
        ZTHROW(-1, "Write first");
    return count;
}

int ZFifoBuffer::WriteBuffer(const ZBuffer* buffer, int count)
{
    if (count < 0 || static_cast<uint32_t>(count) > buffer->GetLength())
        ZTHROW(-1, "Trying to write more than the Zbuffer holds.");
    return Write(buffer->GetData(), count);
}

int ZFifoBuffer::ReadBuffer(ZBuffer* buffer, int count)
{
    if (count < 0 || static_cast<uint32_t>(count) > buffer->GetLength())
        ZTHROW(-1, "Trying to read more than the Zbuffer holds.");
    return Read(buffer->GetData(), count);
}

void ZFifoBuffer::Reset()
{
    mRing->Reset();
}

} // namespace osmy
