// The real-time process: blocks from the host's audio thread.

#include "CTemplateProcess.h"

#include "ZDenormalGuard.h"
#include "ZFrameworkLock.h"
#include "ZSignalLooper.h"

#include <algorithm>
#include <cmath>

namespace osmy {

CTemplateProcessRTAS::CTemplateProcessRTAS() = default;

CTemplateProcessRTAS::~CTemplateProcessRTAS()
{
    HostCall call(*this);
    StopHostCallbacks();
    mZeroBlock.clear();
    mDiscardBlock.clear();
}

void CTemplateProcessRTAS::InitRealTimeEffect()
{
    HostCall call(*this);
    // A new instance tells the host nothing of what its description and first block size set.
    HostReconfiguration reconfiguring(*this);
    BuildHostControls();
    SetMaxBlockSize(GetMaxRealTimeBlock());
    SizeScratchBlocks();
}

void CTemplateProcessRTAS::RecordControlValue(std::int32_t control, std::int32_t hostValue)
{
    if (control == GetMasterBypassControl())
        mBypass.store(hostValue > 0, std::memory_order_relaxed);
    dae::CEffectProcessRTAS::RecordControlValue(control, hostValue);
}

void CTemplateProcessRTAS::RenderRealTimeBlock(float** inputs, float** outputs, std::int32_t n)
{
    ZSignalLooper* looper = GetLooper();
    if (!looper)
        return;
    ZDenormalGuard denormals;
    const bool bypass = mBypass.load(std::memory_order_relaxed);
    if (bypass) {
        for (int c = 0; c < 2; ++c)
            if (HasInputBuffer(c + 1) && HasOutputBuffer(c + 1)) {
                std::copy(inputs[c], inputs[c] + n, outputs[c]);
                NotePeak(c, outputs[c], n);
            }
        return;
    }
    ZSignalLooper::AudioScope scope(*looper);
    if (!scope) {
        // Reconfiguring: silence on the outputs the host gave.
        for (int c = 0; c < 2; ++c)
            if (HasOutputBuffer(c + 1))
                std::fill(outputs[c], outputs[c] + n, 0.0f);
        return;
    }
    // A block larger than the scratch blocks does not fit: it is dropped like one the FIFO refuses.
    const bool fits = n <= static_cast<std::int32_t>(mZeroBlock.size());
    // A channel without a host input is fed zeros whenever the other one has one, whichever of
    // the two is missing: the network runs on channel 0's input, so a missing first input
    // would otherwise stop the present second one too. The FIFOs fill and drain in step, so
    // the second write fits when the first did.
    const bool anyInput = HasInputBuffer(1) || HasInputBuffer(2);
    bool wrote = fits && anyInput;
    for (int c = 0; c < 2 && wrote; ++c)
        wrote = WriteInput(n, c, HasInputBuffer(c + 1) ? inputs[c] : mZeroBlock.data());
    if (!wrote)
        return; // the host's outputs keep what they held
    ProcessSamples(n);
    for (int c = 0; c < 2; ++c) {
        if (HasOutputBuffer(c + 1)) {
            if (ReadOutput(n, c, outputs[c]) == n)
                NotePeak(c, outputs[c], n);
        } else {
            // Read all the same, so the channel's FIFO stays in step.
            ReadOutput(n, c, mDiscardBlock.data());
        }
    }
}

std::int32_t CTemplateProcessRTAS::ReportChannelMeters(std::int32_t* values, std::uint8_t* clips)
{
    const int channels = std::min(CountOutputs(), CTemplateProcess::kMaxChannels);
    for (int i = 0; i < channels; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const float peak = std::max(mBlockPeak[k].load(std::memory_order_relaxed), mHeldPeak[k].load());
        mHeldPeak[k].store(peak * 0.7f);
        if (std::fabs(peak) > 1.0f) {
            clips[i] = 1;
            SetClipIndicator();
            values[i] = -1;
        } else {
            clips[i] = 0;
            values[i] = MeterValue(peak);
        }
        mBlockPeak[k].store(0.0f, std::memory_order_relaxed);
    }
    return channels;
}

} // namespace osmy
