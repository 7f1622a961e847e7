/*
 * Collects the signal network's final audio into per-channel FIFOs for a driver to drain. The
 * constructor publishes one audio import per channel and a non-archived OutputPower element (range
 * 0..1, starting at 1); the FIFO slots stay empty until SetFifoSize fills them. Prepare marks the
 * bay a sink and engages upstream before the base preparation runs. Each ProcessBlock copies what
 * every import holds into that import's FIFO and keeps the largest count written.
 */
#include "ZOutputBay.h"

#include "ZBuffer.h"
#include "ZElement.h"
#include "ZFifoBuffer.h"
#include "ZPort.h"

#include <algorithm>

namespace osmy {

// A negative channel count becomes 0: no imports and no FIFOs.
ZOutputBay::ZOutputBay(const char* name, int channels) : ZSignalBay(name), mChannels(std::max(channels, 0))
{
    for (int i = 0; i < mChannels; ++i)
        PublishImport(new ZSignalPort(name, ZPort::kAudio));
    // Slots are null until SetFifoSize runs; Reset, GetFifo and ProcessBlock all check for that.
    mFifos.resize(static_cast<std::size_t>(mChannels));
    mOutputPower.reset(new ZElement("OutputPower", ZFLOAT, GetLooper()));
    mOutputPower->SetRange(0.0f, 1.0f, true);
    mOutputPower->SetZFloat(1.0f, true);
    mOutputPower->SetArchivable(false);
    AddElement(mOutputPower);
}

ZOutputBay::~ZOutputBay() = default;

bool ZOutputBay::Prepare()
{
    SetSink(true);
    Engage();
    return ZSignalBay::Prepare();
}

void ZOutputBay::Reset()
{
    for (auto& fifo : mFifos)
        if (fifo)
            fifo->Reset();
    ZSignalBay::Reset();
}

void ZOutputBay::SetFifoSize(uint32_t floats)
{
    for (auto& fifo : mFifos) {
        fifo.reset();
        fifo.reset(new ZFifoBuffer(floats));
    }
}

ZFifoBuffer* ZOutputBay::GetFifo(int channel) const
{
    if (channel < 0 || channel >= mChannels)
        return nullptr;
    return mFifos[static_cast<std::size_t>(channel)].get();
}

void ZOutputBay::ProcessBlock(int64_t, uint64_t, int)
{
    mLastWriteCount = 0;
    if (CountImports() == 0)
        return;
    for (int i = 0; i < CountImports(); ++i) {
        ZSignalPort* in = mImports[static_cast<std::size_t>(i)]->AsSignalPort();
        // An import beyond mChannels has no FIFO, so it writes 0 frames.
        ZFifoBuffer* fifo = i < mChannels ? mFifos[static_cast<std::size_t>(i)].get() : nullptr;
        int frames = 0;
        if (in && fifo && in->GetBuffer()) {
            // The count is bounded by FIFO room, valid frames and buffer length. With 300 floats
            // free, 512 valid and a 512-frame buffer, 300 are written and the other 212 are lost.
            frames = static_cast<int>(std::min<uint64_t>(
                {static_cast<uint64_t>(std::max(fifo->GetFreeSpace(), 0)), in->GetValidCount(),
                 in->GetBuffer()->GetLength()}));
            if (frames > 0)
                fifo->WriteBuffer(in->GetBuffer(), frames);
        }
        // Channels may carry unequal counts: the longest decides, the driver pads the others.
        mLastWriteCount = std::max(mLastWriteCount, frames);
    }
}

} // namespace osmy
