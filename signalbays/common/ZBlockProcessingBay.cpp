/*
 * A signal bay that cuts its audio into fixed-size blocks and runs ProcessFixedBlock on each; the
 * version here copies input blocks to output blocks. ProcessBlock gathers the port buffers and
 * lets mBlocker call back once per full block. Each callback guards the input (non-finite samples
 * zeroed, samples beyond kSampleCeiling clamped) and keeps the finite, unclamped input in a ring
 * line per channel. It then processes and puts the clamped peaks back into the output, aligned by
 * the algorithm latency. Block size and latency set the ring length, so SetBlockSize, SetLatency
 * and AllocateBuffers resize the lines, and Reset clears them.
 */
#include "ZBlockProcessingBay.h"

#include "ZBroadBandReductionBay.h"
#include "ZClickAndCrackleBay.h"
#include "ZDiffBay.h"
#include "ZHumReductionBayLinPh.h"
#include "ZNoiseGateBay.h"
#include "ZBuffer.h"
#include "ZClassRegistry.h"
#include "ZElement.h"
#include "ZPort.h"
#include "ZSampleScan.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace osmy {

namespace {

unsigned ChannelsFrom(const boost::shared_ptr<ZXMLElement>& element)
{
    // A missing element or a missing, zero or negative numchannels gives 0 channels, so the bay
    // has no ports.
    const int32_t n = element ? element->GetIntAttribute("numchannels") : -1;
    return n > 0 ? static_cast<unsigned>(n) : 0u;
}

} // namespace

ZBlockProcessingBay::ZBlockProcessingBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app)
    : ZSignalBay(element, app), mChannels(ChannelsFrom(element))
{
    CreatePorts();
}

ZBlockProcessingBay::ZBlockProcessingBay(const ZBlockProcessingBay& other)
    : ZSignalBay(other), mChannels(other.mChannels), mBlockSize(other.mBlockSize),
      mAlgorithmLatency(other.mAlgorithmLatency)
{
    // The ZBay copy has cloned the ports already.
}

ZBlockProcessingBay::~ZBlockProcessingBay() = default;

void ZBlockProcessingBay::CreatePorts()
{
    // Port pairs stop at kMaxChannels even when numchannels asks for more.
    for (unsigned ch = 0; ch < std::min(mChannels, kMaxChannels); ++ch) {
        PublishImport(new ZSignalPort("input", ZPort::kAudio));
        PublishExport(new ZSignalPort("output", ZPort::kAudio));
    }
}

bool ZBlockProcessingBay::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZBlockProcessingBayClass") == 0)
        return true;
    return ZSignalBay::IsKindOf(className);
}

const char* ZBlockProcessingBay::GetClassName() const
{
    return "ZBlockProcessingBayClass";
}

boost::shared_ptr<ZXMLElement> ZBlockProcessingBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element = ZSignalBay::ExtractHeader();
    // Written back so that ChannelsFrom rebuilds the same channel count from this header.
    element->SetIntAttribute("numchannels", static_cast<int32_t>(mChannels));
    return element;
}

boost::shared_ptr<ZBay> ZBlockProcessingBay::Clone()
{
    return boost::shared_ptr<ZBay>(new ZBlockProcessingBay(*this));
}

void ZBlockProcessingBay::SetBlockSize(int frames)
{
    // A negative size means following the host's largest buffer. An explicit size also drops any
    // algorithm latency, so the reported latency becomes just the block size.
    mFollow = frames < 0;
    RemakeBlocks(mFollow ? GetMaxBuffer() : frames);
    mAlgorithmLatency = 0;
    ZSignalBay::SetLatency(mBlockSize);
    SizeRawInput();
    Reset();
}

bool ZBlockProcessingBay::Prepare()
{
    if (!ZSignalBay::Prepare())
        return false;
    // Following is switched back on here, so the next AllocateBuffers sizes the blocks to
    // GetMaxBuffer.
    mFollow = true;
    Reset();
    return true;
}

void ZBlockProcessingBay::AllocateBuffers()
{
    ZSignalBay::AllocateBuffers();
    if (mFollow) {
        RemakeBlocks(GetMaxBuffer());
        mAlgorithmLatency = 0;
        ZSignalBay::SetLatency(mBlockSize);
    }
    SizeRawInput();
    Reset();
}

void ZBlockProcessingBay::RemakeBlocks(int frames)
{
    const unsigned channels = std::min(mChannels, kMaxChannels);
    // The same blocks again would only be cleared, which Reset does when needed.
    if (frames == mBlockSize && channels == mBlocker.GetChannelCount() && frames == mBlocker.GetBlockSize())
        return;
    mBlockSize = frames;
    // Only a real change in size or channel count rebuilds the blocker and signals StateChanged.
    mBlocker.SetBlockSize(channels, mBlockSize);
    StateChanged();
}

void ZBlockProcessingBay::SampleRateChanged()
{
    Reset();
}

void ZBlockProcessingBay::Reset()
{
    // A bay that has not processed since its last reset still holds zeros, so the clearing is
    // skipped.
    if (!mPristine) {
        mBlocker.Reset();
        for (std::vector<float>& raw : mRaw)
            std::fill(raw.begin(), raw.end(), 0.0f);
    }
    mRawAt = 0;
    mHeldPending = 0;
    // After a reset no frame is known to be in range, so the first blocks are scanned in full.
    for (bool& safe : mInputSafe)
        safe = false;
    mOutputSafe = false;
    ZSignalBay::Reset();
    mPristine = true;
}

void ZBlockProcessingBay::SetLatency(int frames)
{
    // The algorithm latency is kept at 0 or more, and the reported latency adds one block of
    // buffering. For example, 256 frames on a 1024-frame block report 1280, and each ring line
    // becomes 1280 frames long.
    mAlgorithmLatency = std::max(frames, 0);
    ZSignalBay::SetLatency(frames + mBlockSize);
    SizeRawInput();
}

void ZBlockProcessingBay::SizeRawInput()
{
    // Each line holds the algorithm latency plus one block, enough to reach back latency frames
    // from the newest block; a block size of 0 or less leaves every line empty.
    const std::size_t frames =
        mBlockSize > 0 ? static_cast<std::size_t>(mAlgorithmLatency) + static_cast<std::size_t>(mBlockSize) : 0;
    for (unsigned ch = 0; ch < kMaxChannels; ++ch) {
        const std::size_t size = ch < mBlocker.GetChannelCount() ? frames : 0;
        // A pristine line is all zeros already: only what it gains is written.
        if (mPristine)
            mRaw[ch].resize(size, 0.0f);
        else
            mRaw[ch].assign(size, 0.0f);
    }
    mRawAt = 0;
    mHeldPending = 0;
}

void ZBlockProcessingBay::ProcessFixedBlock()
{
    for (unsigned ch = 0; ch < mBlocker.GetChannelCount(); ++ch)
        GetOutputBlock(ch)->Copy(*GetInputBlock(ch));
}

void ZBlockProcessingBay::GuardSamples(float* samples, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k) {
        const float x = samples[k];
        // Non-finite samples become 0; finite ones are held to plus or minus kSampleCeiling.
        samples[k] = std::isfinite(x) ? std::clamp(x, -kSampleCeiling, kSampleCeiling) : 0.0f;
    }
}

void ZBlockProcessingBay::RestoreHeldSamples(const float* raw, float* out, uint32_t count, bool replaced)
{
    for (uint32_t k = 0; k < count; ++k) {
        const float x = raw[k];
        // Only raw samples beyond the ceiling were held. For NaN the comparison is false, so it is
        // skipped.
        if (!(std::fabs(x) > kSampleCeiling))
            continue;
        const float held = std::copysign(kSampleCeiling, x);
        // Adds what processing did to the held value onto the original. With a ceiling of 2, a raw
        // 5 held at 2 and processed to 1.5 comes back as 5 + (1.5 - 2) = 4.5. A bay that replaces
        // samples only gets the original back where its output still equals the held value.
        if (!replaced)
            out[k] = x + (out[k] - held);
        else if (out[k] == held)
            out[k] = x;
    }
}

void ZBlockProcessingBay::GuardInputBlocks()
{
    for (unsigned ch = 0; ch < mBlocker.GetChannelCount(); ++ch) {
        ZBuffer* block = GetInputBlock(ch);
        if (!block)
            continue;
        float* samples = block->GetData();
        const uint32_t n = block->GetLength();
        // Frames an upstream guard or input check already found safe need no second look.
        static_assert(ZSignalPort::kSafeMagnitude <= kSampleCeiling, "safe frames must be within the ceiling");
        // Skipped when every frame of this input block came from ports marked safe; otherwise the
        // scan reports non-finite samples and samples beyond the ceiling.
        const ZSampleScan scan = mInputSafe[ch] ? ZSampleScan{} : ScanSamples(samples, n, kSampleCeiling);
        const bool held = scan.beyond;
        if (scan.nonFinite) {
            for (uint32_t k = 0; k < n; ++k)
                samples[k] = std::isfinite(samples[k]) ? samples[k] : 0.0f;
        }
        // The finite input as it arrived, for PassInput and RestoreHeldOutput.
        std::vector<float>& raw = mRaw[ch];
        const std::size_t size = raw.size();
        // Copies the block into the ring at mRawAt, wrapping. With 1280 frames, mRawAt 1024 and a
        // 1024-frame block, 256 frames go to 1024 to 1279 and 768 to 0 to 767. mRawAt itself moves
        // on only in RestoreHeldOutput.
        for (uint32_t k = 0; k < n && size > 0;) {
            const std::size_t at = (mRawAt + k) % size;
            const uint32_t run = static_cast<uint32_t>(std::min<std::size_t>(n - k, size - at));
            std::copy(samples + k, samples + k + run, raw.data() + at);
            k += run;
        }
        if (held) {
            GuardSamples(samples, n);
            // A held sample can reach the output for up to the ring length plus this block, so
            // restoring stays armed for that many frames.
            mHeldPending = static_cast<uint32_t>(size) + n;
        }
    }
}

void ZBlockProcessingBay::PassInput()
{
    const uint32_t n = static_cast<uint32_t>(mBlockSize);
    // Output is marked whole only when every channel had an output block of at least a full block.
    mPassedWhole = true;
    for (unsigned ch = 0; ch < mBlocker.GetChannelCount(); ++ch) {
        ZBuffer* block = GetOutputBlock(ch);
        const std::vector<float>& raw = mRaw[ch];
        if (!block || block->GetLength() < n) {
            mPassedWhole = false;
            continue;
        }
        if (raw.empty()) {
            // With no ring line there is no delay to apply, so the guarded input block is copied
            // directly.
            block->Copy(*GetInputBlock(ch));
            continue;
        }
        const std::size_t size = raw.size();
        // Reads latency frames behind this block's write position. With 1280 frames, latency 256
        // and mRawAt 0, reading starts at 1024, so output frame k is input frame k - 256.
        std::size_t from = (mRawAt + size - static_cast<std::size_t>(mAlgorithmLatency) % size) % size;
        for (uint32_t k = 0; k < n;) {
            const uint32_t run = static_cast<uint32_t>(std::min<std::size_t>(n - k, size - from));
            std::copy(raw.data() + from, raw.data() + from + run, block->GetData() + k);
            k += run;
            from = (from + run) % size;
        }
    }
    mPassed = true;
}

void ZBlockProcessingBay::RestoreHeldOutput()
{
    const uint32_t n = static_cast<uint32_t>(mBlockSize);
    // Passed input already came from the unclamped ring, so there is nothing to restore then.
    if (mHeldPending > 0 && !mPassed) {
        const bool replaced = ReplacesSamples();
        for (unsigned ch = 0; ch < mBlocker.GetChannelCount(); ++ch) {
            ZBuffer* block = GetOutputBlock(ch);
            const std::vector<float>& raw = mRaw[ch];
            if (!block || raw.empty() || block->GetLength() < n)
                continue;
            // The output frame k answers the input frame latency frames before it.
            const std::size_t size = raw.size();
            std::size_t from = (mRawAt + size - static_cast<std::size_t>(mAlgorithmLatency) % size) % size;
            uint32_t k = 0;
            while (k < n) {
                const uint32_t run = static_cast<uint32_t>(std::min<std::size_t>(n - k, size - from));
                RestoreHeldSamples(raw.data() + from, block->GetData() + k, run, replaced);
                k += run;
                from = (from + run) % size;
            }
        }
    }
    // Counts down by one block whether or not anything was restored, and always moves the ring
    // position on one block. Channel 0's line length serves all channels, which share one length.
    mHeldPending = mHeldPending > n ? mHeldPending - n : 0;
    mPassed = false;
    if (!mRaw[0].empty())
        mRawAt = static_cast<uint32_t>((mRawAt + n) % mRaw[0].size());
}

void ZBlockProcessingBay::ProcessBlock(int64_t, uint64_t count, int)
{
    // From here on Reset must clear the blocker and ring lines again.
    mPristine = false;
    const float* in[kMaxChannels] = {};
    float* out[kMaxChannels] = {};
    bool inSafe[kMaxChannels] = {};
    uint64_t n = count;
    const unsigned channels = mBlocker.GetChannelCount();
    for (unsigned ch = 0; ch < channels; ++ch) {
        ZSignalPort* import = GetAudioImport(static_cast<int>(ch));
        ZSignalPort* exportPort = GetAudioExport(static_cast<int>(ch));
        ZBuffer* from = import ? import->GetBuffer() : nullptr;
        ZBuffer* to = exportPort ? exportPort->GetBuffer() : nullptr;
        if (from) {
            in[ch] = from->GetData();
            // The frames handled are the fewest any connected buffer holds, so no port is read or
            // written past its end.
            n = std::min<uint64_t>(n, from->GetLength());
        }
        // A missing channel reads zeros.
        inSafe[ch] = !from || import->IsSafe();
        if (to) {
            out[ch] = to->GetData();
            n = std::min<uint64_t>(n, to->GetLength());
        }
    }
    const bool running = mBlocker.HasBlocks() && mBlocker.GetBlockSize() > 0;
    // The frames answered come from the output block in hand and from any made during this call.
    bool outSafe = running && mOutputSafe;
    if (n > 0)
        for (unsigned ch = 0; ch < channels; ++ch)
            mInputSafe[ch] = mInputSafe[ch] && inSafe[ch];
    mBlocker.Process(in, out, static_cast<uint32_t>(n), [&] {
        GuardInputBlocks();
        mPassed = false;
        ProcessFixedBlock();
        // Output is known to be in range only when the block was passed whole and no held peak was
        // left in the ring window.
        mOutputSafe = mPassed && mPassedWhole && mHeldPending == 0;
        outSafe = outSafe && mOutputSafe;
        RestoreHeldOutput();
        // What is left of this call starts the next input block.
        for (unsigned ch = 0; ch < channels; ++ch)
            mInputSafe[ch] = inSafe[ch];
    });
    const int exports = GetOutputChannelCount();
    for (int i = 0; i < exports; ++i) {
        ZSignalPort* exportPort = GetAudioExport(i);
        exportPort->SetValidCount(static_cast<uint32_t>(n));
        // An export is safe only if every output frame of this call was, its channel is within the
        // blocker's channels and it had a buffer.
        exportPort->SetSafe(outSafe && static_cast<unsigned>(i) < channels && out[i]);
    }
}

void ZBlockProcessingBay::AddFrameworkClasses()
{
    // Each class name is paired with the standard creator of its bay type.
    AddFrameworkClass("ZBlockProcessingBayClass", &MakeStandardCreator<ZBlockProcessingBay>);
    AddFrameworkClass("ZBroadBandReductionBayClass", &MakeStandardCreator<ZBroadBandReductionBay>);
    AddFrameworkClass("ZClickAndCrackleBayClass", &MakeStandardCreator<ZClickAndCrackleBay>);
    AddFrameworkClass("ZNoiseGateBayClass", &MakeStandardCreator<ZNoiseGateBay>);
    AddFrameworkClass("ZDiffBayClass", &MakeStandardCreator<ZDiffBay>);
    AddFrameworkClass("ZHumReductionBayLinPhClass", &MakeStandardCreator<ZHumReductionBayLinPh>);
}

boost::shared_ptr<ZElement> ZBlockProcessingBay::MakeFloat(const char* name, float minimum, float maximum,
                                                            float value, const char* full, const char* medium,
                                                            const char* shortLabel, int units)
{
    boost::shared_ptr<ZElement> element(new ZElement(name, ZFLOAT, GetLooper()));
    // The value becomes both the current value and the default, and the element is archived and
    // exposed.
    element->SetRange(minimum, maximum, true);
    element->SetZFloat(value, true);
    element->SetZFloatDefault(value);
    element->SetLabel(ZString(full), kLabelFull);
    // The medium label is optional, but the full and short labels are always set.
    if (medium)
        element->SetLabel(ZString(medium), kLabelMedium);
    element->SetLabel(ZString(shortLabel), kLabelShort);
    element->SetUnits(units);
    element->SetArchivable(true);
    element->SetExposed(true);
    return element;
}

} // namespace osmy
