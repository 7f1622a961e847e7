/*
 * Lines the untouched input up with the processed signal and outputs either the processed signal
 * or the part the processing removed, with optional power spectra of both. The constructor reads
 * the description and makes the ports and elements. Prepare must run before processing: it finds
 * the chain latency, sizes the delay lines to it and makes the spectrum objects once. ProcessBlock
 * writes each channel's input into its line, reads it back `latency` samples late and feeds both
 * signals to the frame converters. mLinesEmpty is shared by ProcessBlock, EmptyLines and
 * MakeChannelBuffers so that lines nothing was written to are not cleared again.
 */
#include "ZDiffBay.h"

#include "ZBuffer.h"
#include "ZBufferSizeConverter.h"
#include "ZDelayBuffer.h"
#include "ZElement.h"
#include "ZFourierTransform.h"
#include "ZGain.h"
#include "ZPort.h"
#include "ZSignalWindow.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cstring>

namespace osmy {

namespace {

// A missing element reads as -1 and a zero or negative count gives 0 channels, so no ports are
// made; larger counts are capped, so 5 gives 2.
unsigned DiffChannelsFrom(const boost::shared_ptr<ZXMLElement>& element)
{
    const int32_t n = element ? element->GetIntAttribute("numchannels") : -1;
    return n > 0 ? std::min(static_cast<unsigned>(n), ZDiffBay::kMaxChannels) : 0u;
}

// Without a description element, spectra are computed as well.
bool ComputeFFTFrom(const boost::shared_ptr<ZXMLElement>& element)
{
    // Absent reads as -1: spectra unless the description says 0.
    return !element || element->GetIntAttribute("computeFFT") != 0;
}

} // namespace

ZDiffBay::Channel::Channel() = default;
ZDiffBay::Channel::~Channel() = default;

ZDiffBay::ZDiffBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app)
    : ZSignalBay(element, app), mChannelCount(DiffChannelsFrom(element)), mComputeFFT(ComputeFFTFrom(element))
{
    MakePorts();
    MakeElements();
}

// The clone makes its own elements. Its lines, gain and transform start empty and are made by its
// own Prepare.
ZDiffBay::ZDiffBay(const ZDiffBay& other)
    : ZSignalBay(other), mChannelCount(other.mChannelCount), mComputeFFT(other.mComputeFFT)
{
    // The ZBay copy has cloned the ports.
    MakeElements();
}

ZDiffBay::~ZDiffBay() = default;

bool ZDiffBay::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZDiffBayClass") == 0)
        return true;
    return ZSignalBay::IsKindOf(className);
}

const char* ZDiffBay::GetClassName() const
{
    return "ZDiffBayClass";
}

boost::shared_ptr<ZXMLElement> ZDiffBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bay"));
    element->SetAttribute("name", GetName());
    element->SetAttribute("class", "ZSignalBayClass");
    return element;
}

boost::shared_ptr<ZBay> ZDiffBay::Clone()
{
    return boost::shared_ptr<ZBay>(new ZDiffBay(*this));
}

// All "input" imports come first, then all "processedinput" imports, so import ch is a dry input
// and import mChannelCount + ch is its processed partner; FindChainLatency and ProcessBlock depend
// on this order.
void ZDiffBay::MakePorts()
{
    for (unsigned ch = 0; ch < mChannelCount; ++ch)
        PublishImport(new ZSignalPort("input", ZPort::kAudio));
    for (unsigned ch = 0; ch < mChannelCount; ++ch)
        PublishImport(new ZSignalPort("processedinput", ZPort::kAudio));
    for (unsigned ch = 0; ch < mChannelCount; ++ch)
        PublishExport(new ZSignalPort("output", ZPort::kAudio));
}

void ZDiffBay::MakeElements()
{
    // Index 0 is "Off" and 1 is "On"; ProcessBlock treats only index 1 as noise-only.
    mMode.reset(new ZElement("NoiseOnlyMode", ZDISCRETE, GetLooper()));
    mMode->AddDiscreteValue(ZString("Off"));
    mMode->AddDiscreteValue(ZString("On"));
    mMode->SetDiscrete(0, true);
    mMode->SetLabel(ZString("Noise Only Mode"), kLabelFull);
    mMode->SetLabel(ZString("NosOnlMod"), kLabelMedium);
    mMode->SetLabel(ZString("NsOM"), kLabelShort);
    mMode->SetArchivable(true);
    mMode->SetExposed(true);

    // Both spectra hold kBins values for display and are neither archived nor exposed.
    mInputSpectrum.reset(new ZElement("InputSpectrum", ZBUFFER, GetLooper(), kBins));
    mProcessedSpectrum.reset(new ZElement("ProcessedSpectrum", ZBUFFER, GetLooper(), kBins));
    for (auto* spectrum : {&mInputSpectrum, &mProcessedSpectrum}) {
        (*spectrum)->SetZBufferRange(0.0f, 1.0f);
        (*spectrum)->SetArchivable(false);
        (*spectrum)->SetExposed(false);
    }
    AddElement(mMode);
    AddElement(mInputSpectrum);
    AddElement(mProcessedSpectrum);
}

// ---------------------------------------------------------------------------
// Set-up

int ZDiffBay::FindChainLatency()
{
    // With no channels there are no imports to follow.
    if (mChannelCount == 0)
        return 0;
    // Only channel 0's routes are walked, from its processed import up to the producer of its dry
    // input; all channels use the result.
    const ZRouteEntry* dry = GetImport(0)->GetRoute(0);
    return LatencyAhead(GetImport(static_cast<int>(mChannelCount)), dry ? dry->port : nullptr);
}

void ZDiffBay::MakeChannelBuffers()
{
    // Block sizes below 1 are raised to 1. The line holds the latency plus one host block, so a
    // block of 512 with a latency of 4651 gives a line of 5163.
    const unsigned block = static_cast<unsigned>(std::max(1, GetMaxBuffer()));
    const unsigned delay = block + static_cast<unsigned>(mChainLatency);
    // A non-null mAligned shows the lines were made before.
    if (mAligned && block == mMadeBlock && delay == mMadeDelay) {
        // The same sizes again: emptied lines are what new ones would be.
        EmptyLines();
        return;
    }
    mMadeBlock = block;
    mMadeDelay = delay;
    // New lines are empty, so nothing is left for EmptyLines to clear.
    mLinesEmpty = true;
    for (unsigned ch = 0; ch < mChannelCount; ++ch) {
        Channel& c = mChannels[ch];
        c.delay.reset(CreateZDelayBuffer(delay));
        // Without spectra the converters stay null, and ProcessBlock's `frames` check then leaves
        // the spectra alone.
        if (mComputeFFT) {
            c.inputFrames.reset(CreateZBufferSizeConverter(block, kFrame));
            c.processedFrames.reset(CreateZBufferSizeConverter(block, kFrame));
        }
    }
    // One aligned buffer serves every channel in turn.
    mAligned.reset(new ZBuffer(block, "aligned input"));
}

void ZDiffBay::AllocateBuffers()
{
    ZSignalBay::AllocateBuffers();
    // Before the first Prepare there is nothing to size.
    if (mGain)
        MakeChannelBuffers();
}

bool ZDiffBay::Prepare()
{
    if (!ZSignalBay::Prepare())
        return false;
    // The latency must be known before MakeChannelBuffers, because it sets the line length.
    mChainLatency = FindChainLatency();
    if (!mGain)
        mGain.reset(CreateZGain(false));
    MakeChannelBuffers();
    // The spectrum objects are made on the first Prepare only; later Prepares reuse them.
    if (mComputeFFT && !mTransform) {
        mTransform.reset(CreateZFourierTransform(10, ZFourierTransform::kForward, 1));
        mWindow.reset(CreateZSignalWindow(kFrame, ZSignalWindow::kKaiser, 90.0f));
        mFrame.reset(new ZBuffer(kFrame, "spectrum frame"));
        mRe.reset(new ZBuffer(kBins, "spectrum re"));
        mIm.reset(new ZBuffer(kBins, "spectrum im"));
        mInputPower.reset(new ZBuffer(kBins, "input power"));
        mProcessedPower.reset(new ZBuffer(kBins, "processed power"));
        const float sum = mWindow->GetSum();
        // A window sum of 0 would divide by zero, so the scale falls back to 1. ProcessBlock
        // squares it because it scales power.
        mWindowScale = sum != 0.0f ? 2.0f * kFrame / sum : 1.0f;
    }
    // The delay happens inside the bay, on the dry path only, so the bay itself reports none.
    SetLatency(0);
    SetDefaults();
    Reset();
    return true;
}

void ZDiffBay::SetDefaults() {}

void ZDiffBay::EmptyLines()
{
    // ProcessBlock clears mLinesEmpty, so the clears run only after something was written.
    if (mLinesEmpty)
        return;
    mLinesEmpty = true;
    for (unsigned ch = 0; ch < mChannelCount; ++ch) {
        Channel& c = mChannels[ch];
        if (c.delay)
            c.delay->Clear();
        if (c.inputFrames)
            c.inputFrames->Reset();
        if (c.processedFrames)
            c.processedFrames->Reset();
    }
}

void ZDiffBay::Reset()
{
    EmptyLines();
    // Before MakeChannelBuffers has run there are no lines, and the flag stays false until they
    // are made.
    mLinesEmpty = mAligned != nullptr;
    ZSignalBay::Reset();
}

// ---------------------------------------------------------------------------
// Processing

bool ZDiffBay::AddFrame(ZBufferSizeConverter& frames, ZBuffer& power, unsigned channel, bool read)
{
    // Frames keep their places whether or not anyone reads the spectrum, so a
    // reader that attaches sees from its first frame what it would have seen
    // all along; only the copy out and the transform are left out.
    if (!read) {
        // Skipping every complete frame keeps the converter at the same place it would reach if it
        // were read.
        while (frames.Skip()) {
        }
        return false;
    }
    // No complete frame yet: the power buffer is left as it was.
    if (!frames.Read(mFrame.get()))
        return false;
    // At most one transform per signal and call: the rest of a long host block is dropped.
    while (frames.Read(mFrame.get())) {
    }
    mWindow->ApplyInPlace(mFrame.get());
    mTransform->TransformReal(mFrame.get(), mRe.get(), mIm.get());
    // The power is the sum over channels of re² + im²; ProcessBlock divides it by the channel
    // count later.
    if (channel == 0)
        mGain->MultiplyTo(mRe.get(), mRe.get(), &power);
    else
        mGain->MultiplyAdd(mRe.get(), mRe.get(), &power);
    mGain->MultiplyAdd(mIm.get(), mIm.get(), &power);
    return true;
}

void ZDiffBay::ProcessBlock(int64_t, uint64_t count, int)
{
    // The lines now hold data, so the next EmptyLines has to clear them.
    mLinesEmpty = false;
    // Anything but "On" (a preset may carry -1 or a stale index) outputs the processed signal.
    const bool noiseOnly = mMode->GetDiscrete() == 1;
    // Spectra are computed for their readers (the views attach as handlers).
    const bool inputRead = mInputSpectrum->HasHandlers();
    const bool processedRead = mProcessedSpectrum->HasHandlers();
    // These record whether any channel added a frame during this call; the spectra are published
    // only then.
    bool inputFrame = false;
    bool processedFrame = false;
    for (unsigned ch = 0; ch < mChannelCount; ++ch) {
        ZSignalPort* inPort = GetAudioImport(static_cast<int>(ch));
        ZSignalPort* processedPort = GetAudioImport(static_cast<int>(mChannelCount + ch));
        ZSignalPort* outPort = GetAudioExport(static_cast<int>(ch));
        Channel& c = mChannels[ch];
        ZBuffer* in = inPort ? inPort->GetBuffer() : nullptr;
        ZBuffer* processed = processedPort ? processedPort->GetBuffer() : nullptr;
        ZBuffer* out = outPort ? outPort->GetOwnBuffer() : nullptr;
        // A channel missing a buffer outputs no valid frames and writes nothing to its line, so
        // that line does not move on in this call.
        if (!in || !processed || !out || !c.delay || !mAligned) {
            if (outPort) {
                outPort->SetBuffer(out);
                outPort->SetValidCount(0);
            }
            continue;
        }
        // The smallest length bounds every copy, so a host count of 1024 with an aligned buffer of
        // 512 processes 512 frames.
        const unsigned n = static_cast<unsigned>(std::min<uint64_t>(
            {count, in->GetLength(), processed->GetLength(), out->GetLength(), mAligned->GetLength()}));
        const bool frames = mComputeFFT && mTransform && c.inputFrames && c.processedFrames;
        const unsigned latency = static_cast<unsigned>(mChainLatency);
        if (n > 0) {
            // The block is written before it is read. With a latency of 0 the read returns the
            // samples just written, so the aligned input equals the input.
            c.delay->WriteSamples(in, n);
            if (noiseOnly) {
                // The aligned buffer is filled only when the difference needs it.
                c.delay->ReadDelayed(mAligned.get(), latency, n);
                if (frames)
                    c.inputFrames->WriteSamples(mAligned.get(), n);
            } else if (frames) {
                // Only the spectrum wants the aligned input: straight from the line.
                c.delay->ForDelayed(latency, n,
                                    [&](const float* samples, unsigned k) { c.inputFrames->WriteFrames(samples, k); });
            }
        }

        if (frames) {
            c.processedFrames->WriteSamples(processed, n);
            // AddFrame is called before the `||` so that it runs for every channel even after an
            // earlier channel has already set the flag.
            inputFrame = AddFrame(*c.inputFrames, *mInputPower, ch, inputRead) || inputFrame;
            processedFrame = AddFrame(*c.processedFrames, *mProcessedPower, ch, processedRead) || processedFrame;
        }

        if (noiseOnly) {
            float* o = out->GetData();
            const float* p = processed->GetData();
            const float* a = mAligned->GetData();
            for (unsigned k = 0; k < n; ++k)
                o[k] = a[k] - p[k];
            outPort->SetBuffer(out);
        } else {
            // The processed frames are handed on, not copied: the consumer reads
            // them in this cycle, before their producer runs again.
            outPort->SetBuffer(processed);
        }
        outPort->SetValidCount(n);
    }
    if (mComputeFFT && mTransform && mChannelCount > 0) {
        // The squared window scale goes with power, and dividing by the channel count turns the
        // channel sum into a mean; with 2 channels the factor is mWindowScale² / 2.
        const float scale = mWindowScale * mWindowScale / static_cast<float>(mChannelCount);
        if (inputFrame) {
            mGain->Gain(mInputPower.get(), scale);
            mInputSpectrum->SetZBuffer(*mInputPower, false);
        }
        if (processedFrame) {
            mGain->Gain(mProcessedPower.get(), scale);
            mProcessedSpectrum->SetZBuffer(*mProcessedPower, false);
        }
    }
}

} // namespace osmy
