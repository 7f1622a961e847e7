// The offline process: blocks of an offline pass from the host's processing thread.

#include "CTemplateProcess.h"

#include "ZDenormalGuard.h"
#include "ZFrameworkLock.h"
#include "ZSignalLooper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace osmy {

namespace {
// Gives the bytes per sample of a block format, so an input block's byte size can be turned into a
// sample count.
int SampleWidth(std::int32_t format)
{
    switch (format) {
    // A 24-bit block of 3072 bytes counts as 1024 samples.
    case dae::kSampleFormat24:
        return 3;
    case dae::kSampleFormat32:
    case dae::kSampleFormatFloat:
        return 4;
    default:
        // Unknown formats are taken as 32-bit samples.
        return 4;
    }
}
} // namespace

CTemplateProcessAS::CTemplateProcessAS() = default;

CTemplateProcessAS::~CTemplateProcessAS()
{
    HostCall call(*this);
    // Host callbacks are stopped before the scratch blocks are emptied.
    StopHostCallbacks();
    mZeroBlock.clear();
    mDiscardBlock.clear();
}

void CTemplateProcessAS::RecordBypassChange(std::int32_t, std::int32_t hostValue)
{
    HostCall call(*this);
    // Reset gets true only for the host's maximum value.
    Reset(hostValue == dae::kHostValueMax);
}

void CTemplateProcessAS::PrepareOfflinePass(bool starting)
{
    HostCall call(*this);
    // Reset gets true when a pass ends and false when one starts; the counter and sizes below are
    // set only on a start.
    Reset(!starting);
    if (!starting)
        return;
    mProducedSamples = 0;
    const dae::DAEOfflineBlock* input = GetInputBlock(1);
    // A missing first input keeps the previous maximum block size, but the scratch blocks are
    // resized either way.
    const int n = input && input->samples ? input->byteSize / SampleWidth(input->format) : 0;
    if (n > 0)
        SetMaxBlockSize(n);
    SizeScratchBlocks();
}

std::int32_t CTemplateProcessAS::RenderOfflineBlock(bool bypass)
{
    dae::DAEOfflineBlock* in[2] = {GetInputBlock(1), GetInputBlock(2)};
    dae::DAEOfflineBlock* out[2] = {GetOutputBlock(1), GetOutputBlock(2)};
    auto has = [](const dae::DAEOfflineBlock* block) { return block && block->samples; };
    if (!has(in[0]))
        return dae::kDAEErrNoInput;
    ZSignalLooper* looper = GetLooper();
    if (!looper)
        return 0;
    ZDenormalGuard denormals;
    ZSignalLooper::AudioScope scope(*looper);
    // When the looper cannot be entered, the block yields 0 samples.
    if (!scope)
        return 0;

    std::int32_t n = in[0]->sampleCount;
    std::int32_t produced = 0, result = 0;
    bool wrote = false;
    // A block larger than the scratch blocks is never written to the network.
    const bool fits = n > 0 && n <= static_cast<std::int32_t>(mZeroBlock.size());
    for (int c = 0; c < 2; ++c) {
        const bool hasIn = has(in[c]), hasOut = has(out[c]);
        bool copied = false;
        if (bypass && hasIn && hasOut) {
            std::memmove(out[c]->samples, in[c]->samples, static_cast<std::size_t>(std::max(n, 0)) * sizeof(float));
            copied = true;
            // Once the last input channel has been copied, n drops to 0, so the network is given
            // nothing and result holds the copied count.
            if (c == CountInputs() - 1) {
                produced = n;
                result = n;
                n = 0;
            }
        }
        if (hasIn && !copied && fits)
            wrote = WriteInput(n, c, in[c]->samples);
        else if (!hasIn && wrote)
            WriteInput(n, c, mZeroBlock.data());
    }
    if (wrote) {
        ProcessSamples(n);
        produced += n;
        result += produced;
        for (int c = 0; c < 2; ++c) {
            if (has(out[c]))
                ReadOutput(produced, c, out[c]->samples);
            else if (produced <= static_cast<std::int32_t>(mDiscardBlock.size()))
                ReadOutput(produced, c, mDiscardBlock.data());
        }
    }
    // The network's latency is dropped from the start of the pass.
    if (mProducedSamples < mLatency && GetOfflineMode() != 1 && !bypass) {
        // With a latency of 100, a first 64-sample block is dropped whole, and the second keeps
        // its last 28 samples (skip 36), moved to the start.
        const std::int32_t skip =
            static_cast<std::int32_t>(std::min<std::int64_t>(mLatency - mProducedSamples, produced));
        result -= skip;
        for (int c = 0; c < 2; ++c)
            if (has(out[c]) && result > 0)
                std::memmove(out[c]->samples, out[c]->samples + skip, static_cast<std::size_t>(result) * sizeof(float));
    }
    // Each channel with both blocks reports result samples, has its input marked consumed and has
    // its peak noted.
    for (int c = 0; c < CountOutputs() && c < 2; ++c)
        if (has(in[c]) && has(out[c])) {
            out[c]->sampleCount = result;
            in[c]->sampleCount = 0;
            NotePeak(c, out[c]->samples, result);
        }
    // The count is taken before the latency trim, which is why it is compared with mLatency
    // directly.
    mProducedSamples += produced;
    return result;
}

std::int32_t CTemplateProcessAS::TrackOfflinePosition(std::int32_t k, std::int64_t hostPosition,
                                                      std::int64_t* position)
{
    const dae::DAEOfflineBlock* out = GetOutputBlock(k);
    const dae::DAEOfflineBlock* in = GetInputBlock(k);
    // In offline mode 1, a host position at the output block's start resets the count; otherwise,
    // once the latency has passed, the position is the input start plus the samples produced.
    if (out && GetOfflineMode() == 1) {
        if (hostPosition == out->startPosition)
            mProducedSamples = 0;
    } else if (in && mProducedSamples >= mLatency) {
        *position = mProducedSamples + in->startPosition;
    }
    return 0;
}

std::int32_t CTemplateProcessAS::ReportMeterLevel(std::int32_t channel)
{
    if (channel < 0 || channel >= CTemplateProcess::kMaxChannels)
        return 0;
    const std::size_t k = static_cast<std::size_t>(channel);
    // The reading is the larger of the block and held peaks, capped at 1, and 70% of it is held
    // for the next read: with no new audio, a 1.0 peak reads 0.7 and then 0.49.
    const float peak = std::min(1.0f, std::max(mBlockPeak[k].load(), mHeldPeak[k].load()));
    mHeldPeak[k].store(peak * 0.7f);
    mBlockPeak[k].store(0.0f);
    return MeterValue(peak);
}

} // namespace osmy
