/*
 * Runs each channel through a click processor and then a crackle processor in fixed blocks of
 * kBlock frames, with thresholds read from two control import ports and a mode element choosing
 * processed or bypassed output. The bypassed path is a per-channel dry delay line read mDelay
 * frames late, so both paths carry the same latency. After a mode switch, the side just left keeps
 * answering until the other side holds mDelay fresh frames; a per-channel counter tracks this.
 * Prepare must run before processing: it builds the processors and delay lines, sets mDelay and
 * the latency, and resets. The Detected element reports whether any channel's click processor
 * returned true outside that bridge.
 */
#include "ZClickAndCrackleBay.h"

#include "ZBuffer.h"
#include "ZClickProcessor.h"
#include "ZCrackleProcessor.h"
#include "ZDelayBuffer.h"
#include "ZElement.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPort.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace osmy {

namespace {

bool ModeHiddenFrom(const boost::shared_ptr<ZXMLElement>& element)
{
    // A missing element or attribute counts as not hidden; only the exact text "true" hides the
    // mode.
    const char* text = element ? element->GetAttribute("modehidden") : nullptr;
    return text && std::strcmp(text, "true") == 0;
}

} // namespace

// Defined here, where the processor types are complete, so the unique pointers can be destroyed.
ZClickAndCrackleBay::Channel::Channel() = default;
ZClickAndCrackleBay::Channel::~Channel() = default;

// The channel count is capped at kMaxChannels, so every per-channel array index stays in bounds.
ZClickAndCrackleBay::ZClickAndCrackleBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app)
    : ZBlockProcessingBay(element, app),
      mChannelCount(std::min(GetChannelCount(), kMaxChannels)),
      mModeHidden(ModeHiddenFrom(element))
{
    // The base constructor made the audio ports; its virtual call could not reach ours.
    CreatePorts();
    MakeElements();
}

// The elements are built anew rather than shared with the copied bay.
ZClickAndCrackleBay::ZClickAndCrackleBay(const ZClickAndCrackleBay& other)
    : ZBlockProcessingBay(other), mChannelCount(other.mChannelCount), mModeHidden(other.mModeHidden)
{
    // The copied ports came without their ranges.
    SetControlRanges();
    MakeElements();
}

ZClickAndCrackleBay::~ZClickAndCrackleBay() = default;

bool ZClickAndCrackleBay::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZClickAndCrackleBayClass") == 0)
        return true;
    return ZBlockProcessingBay::IsKindOf(className);
}

const char* ZClickAndCrackleBay::GetClassName() const
{
    return "ZClickAndCrackleBayClass";
}

boost::shared_ptr<ZBay> ZClickAndCrackleBay::Clone()
{
    return boost::shared_ptr<ZBay>(new ZClickAndCrackleBay(*this));
}

void ZClickAndCrackleBay::CreatePorts()
{
    PublishImport(new ZSignalPort("CrackleThreshold", ZPort::kControl));
    PublishImport(new ZSignalPort("ClickThreshold", ZPort::kControl));
    SetControlRanges();
}

void ZClickAndCrackleBay::SetControlRanges()
{
    // Port 0 carries the crackle threshold and port 1 the click threshold; ProcessFixedBlock reads
    // them in this order.
    if (ZPort* port = GetControlImport(0))
        port->SetControlRange(kCrackleMinDB, kMaxDB);
    if (ZPort* port = GetControlImport(1))
        port->SetControlRange(kClickMinDB, kMaxDB);
}

void ZClickAndCrackleBay::MakeElements()
{
    mMode.reset(new ZElement("ClickCrackleMode", ZDISCRETE, GetLooper()));
    mMode->AddDiscreteValue(ZString("Bypass"));
    mMode->AddDiscreteValue(ZString("On"));
    mMode->SetDiscrete(0, true);
    mMode->SetDiscreteDefault(0);
    mMode->SetLabel(ZString("Click and Crackle Mode"), kLabelFull);
    mMode->SetLabel(ZString("ClckCrckleMod"), kLabelMedium);
    mMode->SetLabel(ZString("ClCM"), kLabelShort);
    mMode->SetArchivable(true);
    mMode->SetExposed(!mModeHidden);

    mDetected.reset(new ZElement("ClickCrackleDetected", ZDISCRETE, GetLooper()));
    mDetected->AddDiscreteValue(ZString("No"));
    mDetected->AddDiscreteValue(ZString("Yes"));
    mDetected->SetDiscrete(0, true);
    mDetected->SetDiscreteDefault(0);
    mDetected->SetArchivable(false);
    mDetected->SetExposed(false);

    AddElement(mMode);
    AddElement(mDetected);
}

ZClickProcessor* ZClickAndCrackleBay::GetClickProcessor(unsigned channel) const
{
    // Also null before the first Prepare, which is what creates the processors.
    return channel < mChannelCount ? mChannels[channel].click.get() : nullptr;
}

ZCrackleProcessor* ZClickAndCrackleBay::GetCrackleProcessor(unsigned channel) const
{
    return channel < mChannelCount ? mChannels[channel].crackle.get() : nullptr;
}

// ---------------------------------------------------------------------------
// Messages and set-up

void ZClickAndCrackleBay::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // The mode is read at every block; nothing else here has a handler.
    if (message && message->mCode == ZELEMENTCHANGED)
        return;
    // Element-change notices stop here and never reach the base class.
    ZBlockProcessingBay::HandleZMessage(message);
}

void ZClickAndCrackleBay::SampleRateChanged()
{
    ZBlockProcessingBay::SampleRateChanged();
    // Processors not yet made by Prepare are skipped; Prepare gives them the rate when it makes
    // them.
    for (unsigned ch = 0; ch < mChannelCount; ++ch) {
        if (mChannels[ch].click)
            mChannels[ch].click->SetSampleRate(GetSampleRate());
        if (mChannels[ch].crackle)
            mChannels[ch].crackle->SetSampleRate(GetSampleRate());
    }
}

boost::shared_ptr<ZElement> ZClickAndCrackleBay::FindNetworkElement(const char* name)
{
    // The threshold elements are searched in the whole network's element tree, starting from the
    // topmost parent bay.
    ZBay* root = this;
    while (root->GetParent())
        root = root->GetParent();
    boost::shared_ptr<ZElement> found;
    boost::shared_ptr<ZElement> tree = root->GetElement();
    // An element with that name but another type counts as not found.
    if (tree && tree->FindChildElement(name, found) && found->GetType() == ZFLOAT)
        return found;
    return boost::shared_ptr<ZElement>();
}

void ZClickAndCrackleBay::ApplyThresholdDefault(const char* name, float minimum, bool always)
{
    boost::shared_ptr<ZElement> element = FindNetworkElement(name);
    if (!element)
        return;
    const float value = element->GetZFloat();
    const bool usable = std::isfinite(value) && value >= minimum && value <= kMaxDB;
    // With always false, a value of, say, 12 dB inside [minimum, kMaxDB] stays; NaN, or one above
    // kMaxDB, becomes kDefaultDB.
    if (always || !usable)
        element->SetZFloat(kDefaultDB, false);
    element->SetZFloatDefault(kDefaultDB);
}

void ZClickAndCrackleBay::SetDefaults()
{
    ZBlockProcessingBay::SetDefaults();
    ApplyThresholdDefault("CrackleThreshold", kCrackleMinDB, true);
    ApplyThresholdDefault("ClickThreshold", kClickMinDB, true);
}

int ZClickAndCrackleBay::CurrentMode()
{
    // Anything but "On" (a preset may carry -1 or a stale index) is bypass.
    return mMode->GetDiscrete() == 1 ? 1 : 0;
}

bool ZClickAndCrackleBay::Prepare()
{
    if (!ZBlockProcessingBay::Prepare())
        return false;
    SetBlockSize(static_cast<int>(kBlock));
    const float rate = GetSampleRate();
    for (unsigned ch = 0; ch < mChannelCount; ++ch) {
        Channel& c = mChannels[ch];
        // A processor made here is new state, so StateChanged is signalled before it is built.
        if (!c.crackle || !c.click)
            StateChanged();
        if (!c.crackle)
            c.crackle.reset(CreateZCrackleProcessor(kBlock, rate));
        if (!c.click)
            c.click.reset(CreateZClickProcessor(kBlock, rate));
        c.click->SetSampleRate(rate);
        c.crackle->SetSampleRate(rate);
    }
    // The latency is taken from channel 0 alone; every channel's processors are made with the same
    // block and rate.
    mDelay = mChannelCount > 0 ? mChannels[0].click->GetLatency() + mChannels[0].crackle->GetLatency() : 0;
    SetLatency(static_cast<int>(mDelay));
    const int mode = CurrentMode();
    for (unsigned ch = 0; ch < mChannelCount; ++ch) {
        Channel& c = mChannels[ch];
        if (!c.dry) {
            // The dry line holds twice the delay plus two blocks, room for a write of a whole
            // block ahead of a read mDelay back.
            c.dry.reset(CreateZDelayBuffer(2 * mDelay + 2 * kBlock));
            StateChanged();
        }
        // Counters start full, so the first block after Prepare needs no bridge in either mode.
        c.previousMode = mode;
        c.counter = mDelay;
    }
    // Prepare runs on every change of the host's block size: a threshold the
    // user set stays; only one a preset or host brought out of range is reset.
    ApplyThresholdDefault("CrackleThreshold", kCrackleMinDB, false);
    ApplyThresholdDefault("ClickThreshold", kClickMinDB, false);
    Reset();
    return true;
}

void ZClickAndCrackleBay::Reset()
{
    if (IsPristine())
        return;
    for (unsigned ch = 0; ch < mChannelCount; ++ch) {
        Channel& c = mChannels[ch];
        if (c.click)
            c.click->Reset();
        if (c.crackle)
            c.crackle->Reset();
        if (c.dry)
            c.dry->Clear();
    }
    // The cached value is cleared with the element, so the next detection is compared against 0.
    mDetectedValue = 0;
    mDetected->SetDiscrete(0, false);
    ZBlockProcessingBay::Reset();
}

// ---------------------------------------------------------------------------
// Processing

float ZClickAndCrackleBay::ControlValue(int index, float fallback) const
{
    ZSignalPort* port = GetControlImport(index);
    ZBuffer* buffer = port ? port->GetBuffer() : nullptr;
    // Only the block's first sample is used; a missing port, missing buffer or empty buffer gives
    // the fallback.
    return buffer && buffer->GetLength() > 0 ? buffer->GetData()[0] : fallback;
}

void ZClickAndCrackleBay::ProcessFixedBlock()
{
    // The processors hold an out-of-range or non-finite threshold at 30 dB.
    const float crackleDB = ControlValue(0, kDefaultDB);
    const float clickDB = ControlValue(1, kDefaultDB);
    const int mode = CurrentMode();
    // Each channel's block in three stages: what comes before the crackle
    // processor, the crackle processors of all channels (two at a time: their
    // recursions run side by side), what comes after. Channels share no state,
    // so this is the channel-by-channel order's result.
    bool used[kMaxChannels] = {};
    // used marks channels with all their objects present, runs marks channels whose processors run
    // this block, and held keeps the click processor's result.
    bool runs[kMaxChannels] = {};
    bool held[kMaxChannels] = {};
    for (unsigned ch = 0; ch < mChannelCount; ++ch) {
        Channel& c = mChannels[ch];
        ZBuffer* in = GetInputBlock(ch);
        ZBuffer* out = GetOutputBlock(ch);
        // A channel missing any object gets no processing or output writes this block.
        if (!c.click || !c.crackle || !c.dry || !in || !out)
            continue;
        used[ch] = true;
        c.click->SetThreshold(clickDB);
        c.crackle->SetThreshold(crackleDB);
        if (mode == 1) {
            // Switching on starts the bridge: the dry line answers until the processors have had
            // mDelay fresh frames.
            if (c.previousMode == 0)
                c.counter = 0;
            held[ch] = c.click->Process(in, out, kBlock);
            runs[ch] = true;
        } else {
            // Switching off starts the opposite bridge: the processors answer until the dry line
            // holds mDelay fresh frames.
            if (c.previousMode == 1)
                c.counter = 0;
            c.dry->Write(in);
            // The dry line was not written while on: the processors answer
            // until it holds a full delay of fresh input.
            if (c.counter < mDelay) {
                held[ch] = c.click->Process(in, out, kBlock);
                runs[ch] = true;
            }
        }
    }
    // kMaxChannels marks no channel waiting. With channels 0, 1 and 2 running, 0 waits, 1 is
    // paired with 0, and 2 is left over and processed alone.
    unsigned waiting = kMaxChannels;
    for (unsigned ch = 0; ch < mChannelCount; ++ch) {
        if (!runs[ch])
            continue;
        if (waiting == kMaxChannels) {
            waiting = ch;
            continue;
        }
        ZBuffer* first = GetOutputBlock(waiting);
        ZBuffer* second = GetOutputBlock(ch);
        // The crackle stage works in place on the click processor's output.
        ZCrackleProcessor::ProcessPair(*mChannels[waiting].crackle, first, first, *mChannels[ch].crackle, second,
                                       second, kBlock);
        waiting = kMaxChannels;
    }
    if (waiting != kMaxChannels)
        mChannels[waiting].crackle->Process(GetOutputBlock(waiting), GetOutputBlock(waiting), kBlock);
    bool detected = false;
    for (unsigned ch = 0; ch < mChannelCount; ++ch) {
        if (!used[ch])
            continue;
        Channel& c = mChannels[ch];
        ZBuffer* in = GetInputBlock(ch);
        ZBuffer* out = GetOutputBlock(ch);
        if (mode == 1) {
            if (c.counter < mDelay) {
                // The processors still hold what they had when they stopped:
                // the dry line, still filled, answers until they caught up.
                c.dry->Write(in);
                // This overwrites the processed output just made. If mDelay were 600 and kBlock
                // 256, three blocks are bridged: counter goes 0, 256, 512, 768.
                c.dry->Read(out, mDelay);
                c.counter += kBlock;
            }
            // Repairs inside the bridge are not heard: not reported either.
            else {
                detected = detected || held[ch];
            }
        } else if (runs[ch]) {
            c.counter += kBlock;
            detected = detected || held[ch];
        } else {
            // Bypass after the bridge: the input delayed by mDelay, in step with the processed
            // path's latency.
            c.dry->Read(out, mDelay);
        }
        c.previousMode = mode;
    }
    const int value = detected ? 1 : 0;
    // The element is written only on a change of value, not at every block.
    if (value != mDetectedValue) {
        mDetectedValue = value;
        mDetected->SetDiscrete(value, false);
    }
}

} // namespace osmy
