/*
 * Feeds each audio export from its own channel FIFO, one block at a time. The constructor
 * publishes one export per channel but leaves every FIFO slot empty, so SetFifoSize must run
 * before any samples flow. Until then, ProcessBlock marks each export as holding nothing and not
 * safe. Each block copies at most the smallest of the FIFO's available count, the requested count
 * and the export buffer's length. It then zeroes non-finite samples and records whether any sample
 * went beyond the safe magnitude.
 */
#include "ZInputBay.h"

#include "ZBuffer.h"
#include "ZFifoBuffer.h"
#include "ZPort.h"
#include "ZSampleScan.h"

#include <algorithm>
#include <cmath>

namespace osmy {

ZInputBay::ZInputBay(const char* name, int channels) : ZSignalBay(name), mChannels(std::max(channels, 0))
{
    for (int i = 0; i < mChannels; ++i)
        PublishExport(new ZSignalPort("output", ZPort::kAudio));
    mFifos.resize(static_cast<std::size_t>(mChannels));
}

ZInputBay::~ZInputBay() = default;

void ZInputBay::SetFifoSize(uint32_t floats)
{
    for (auto& fifo : mFifos) {
        // The old FIFO is destroyed before the new one is allocated, so the two never hold memory
        // at the same time.
        fifo.reset();
        fifo.reset(new ZFifoBuffer(floats));
    }
}

ZFifoBuffer* ZInputBay::GetFifo(int channel) const
{
    if (channel < 0 || channel >= mChannels)
        return nullptr;
    return mFifos[static_cast<std::size_t>(channel)].get();
}

void ZInputBay::ProcessBlock(int64_t, uint64_t count, int)
{
    for (int i = 0; i < mChannels; ++i) {
        ZSignalPort* out = GetAudioExport(i);
        if (!out)
            continue;
        ZFifoBuffer* fifo = mFifos[static_cast<std::size_t>(i)].get();
        ZBuffer* buffer = out->GetBuffer();
        if (!fifo || !buffer) {
            out->SetValidCount(0);
            out->SetSafe(false);
            continue;
        }
        // GetAvailable is clamped at zero before widening, so a negative value cannot wrap into a
        // huge unsigned count. For example, 300 available, count 256 and length 512 give 256
        // frames.
        const uint64_t frames = std::min<uint64_t>(
            {static_cast<uint64_t>(std::max(fifo->GetAvailable(), 0)), count, buffer->GetLength()});
        bool safe = true;
        if (frames > 0) {
            fifo->ReadBuffer(buffer, static_cast<int>(frames));
            // Infinities and NaN from the host are silence from here on: one of
            // them would otherwise poison every estimate downstream.
            float* samples = buffer->GetData();
            const ZSampleScan scan = ScanSamples(samples, static_cast<uint32_t>(frames), ZSignalPort::kSafeMagnitude);
            if (scan.nonFinite) {
                for (uint64_t k = 0; k < frames; ++k)
                    if (!std::isfinite(samples[k]))
                        samples[k] = 0.0f;
            }
            // The same pass tells the consumers' guards whether to look again.
            safe = !scan.beyond;
        }
        out->SetValidCount(static_cast<uint32_t>(frames));
        out->SetSafe(safe);
    }
}

} // namespace osmy
