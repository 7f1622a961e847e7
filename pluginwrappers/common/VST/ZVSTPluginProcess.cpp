// ZVSTPlugin: audio blocks, configuration, parameters.

#include "ZVSTPlugin.h"

#include "ZAudioDocument.h"
#include "ZDenormalGuard.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPlugin.h"
#include "ZSignalLooper.h"
#include "ZVSTEditor.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace osmy {

namespace {

// A discrete host value times (choices - 1) is truncated; this much is added
// first so that a value the effect reported (choice / (choices - 1), rounded
// to float) maps back to the same choice.
constexpr float kChoiceEpsilon = 1e-4f;

// The longest slice of a host block that passes through the scratch buffer at once.
constexpr VstInt32 kMaxScratchFrames = 1 << 16;

// Rates the engine is made for; other rates are ignored.
constexpr float kMinSampleRate = 8000.0f;
constexpr float kMaxSampleRate = 192000.0f;

} // namespace

const char* ZVSTPlugin::UnitText(int units)
{
    switch (units) {
    case kUnitsPercent:
        return "%";
    case kUnitsSeconds:
        return "s";
    case kUnitsSampleFrames:
        return "smp";
    case kUnitsPhase:
        return "deg";
    case kUnitsHertz:
        return "Hz";
    case kUnitsCents:
        return "ct";
    case kUnitsDecibels:
        return "dB";
    case kUnitsMilliseconds:
        return "ms";
    default:
        return "";
    }
}

namespace {

std::string FormatNumber(float value, int precision)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc())
        return std::string();
    std::string number(text, result.ptr);
    if (!number.empty() && number[0] == '-' && number.find_first_not_of("-0.") == std::string::npos)
        number.erase(0, 1); // no "-0.00"
    return number;
}

void Silence(float** outputs, int channels, VstInt32 frames)
{
    if (!outputs)
        return;
    for (int c = 0; c < channels; ++c)
        if (outputs[c])
            std::fill(outputs[c], outputs[c] + frames, 0.0f);
}

} // namespace

// ---------------------------------------------------------------------------
// Audio

void ZVSTPlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    Render(inputs, outputs, sampleFrames, false);
}

void ZVSTPlugin::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    Render(inputs, outputs, sampleFrames, true);
}

void ZVSTPlugin::Render(float** inputs, float** outputs, VstInt32 frames, bool accumulate)
{
    if (!outputs || frames <= 0)
        return;
    ZDenormalGuard denormals;
    ZSignalLooper& looper = *mLooper;
    ZSignalLooper::AudioScope scope(looper);
    if (!scope) {
        // Reconfiguring: silence (adding nothing, for the accumulating form).
        if (!accumulate)
            Silence(outputs, 2, frames);
        return;
    }
    // Blocks longer than the configured size go through in slices of that size: a host that
    // sends more than it declared gets its audio, never silence or an exception here.
    const VstInt32 slice = std::min(std::max(1, mSliceFrames.load(std::memory_order_relaxed)),
                                    static_cast<VstInt32>(mScratch.GetLength()));
    try {
        for (VstInt32 done = 0; done < frames;) {
            const VstInt32 n = std::min(slice, frames - done);
            for (int c = 0; c < 2; ++c) {
                if (inputs && inputs[c])
                    mScratch.LoadFloat(inputs[c], 1, done, n);
                else
                    mScratch.ClearRange(0, n);
                // A channel whose FIFO has no room drops this slice.
                if (scope.GetInputSpace(c) >= n)
                    scope.WriteInput(mScratch.GetData(), n, c);
            }
            scope.DrainQueue();
            if (scope.GetOutputAvailable(0) < n)
                scope.ProcessSamples(static_cast<uint32_t>(n));
            for (int c = 0; c < 2; ++c) {
                if (!outputs[c])
                    continue;
                const bool ready = scope.GetOutputAvailable(c) >= n;
                if (ready)
                    scope.ReadOutput(mScratch.GetData(), n, c);
                if (!accumulate) {
                    if (!ready)
                        mScratch.ClearRange(0, n);
                    mScratch.StoreFloat(outputs[c], 1, done, n);
                } else if (ready) {
                    float* out = outputs[c] + done;
                    const float* samples = mScratch.GetData();
                    for (VstInt32 k = 0; k < n; ++k)
                        out[k] += samples[k];
                }
            }
            done += n;
        }
    } catch (...) {
        // Never a box or a log here: the tick reports it once.
        mProcessingFailed.store(true);
        if (!accumulate)
            Silence(outputs, 2, frames);
    }
}

VstInt32 ZVSTPlugin::processEvents(VstEvents* events)
{
    // The effect never asks for events, but hosts may send them anyway, from
    // the audio thread: only copied here, made into messages by the tick.
    if (!events)
        return 1;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = events->events[i];
        if (!event || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        ZMidiEvent copy;
        copy.status = static_cast<uint8_t>(midi->midiData[0]);
        copy.data1 = static_cast<uint8_t>(midi->midiData[1]);
        copy.data2 = static_cast<uint8_t>(midi->midiData[2]);
        copy.deltaFrames = midi->deltaFrames;
        mMidiEvents.Push(copy);
    }
    return 1;
}

boost::shared_ptr<ZMessage> ZVSTPlugin::MakeMidiMessage(const ZMidiEvent& event)
{
    uint8_t status = event.status;
    if (status < 0x80 || status >= 0xF0)
        return boost::shared_ptr<ZMessage>();
    // A note-on without velocity is a note-off.
    if ((status & 0xF0) == 0x90 && event.data2 == 0)
        status = static_cast<uint8_t>(0x80 | (status & 0x0F));
    int code = 0;
    uint8_t amount = event.data2;
    uint16_t bigAmount = 0;
    switch (status & 0xF0) {
    case 0x80:
        code = ZMIDINOTEOFF;
        break;
    case 0x90:
        code = ZMIDINOTEON;
        break;
    case 0xA0:
        code = ZMIDIPOLYPRESSURE;
        break;
    case 0xB0:
        code = ZMIDICONTROLLER;
        break;
    case 0xC0:
        code = ZMIDIPROGRAMCHANGE;
        amount = 0;
        break;
    case 0xD0:
        code = ZMIDICHANNELPRESSURE;
        amount = 0;
        break;
    default: // 0xE0
        code = ZMIDIPITCHBEND;
        bigAmount = static_cast<uint16_t>((event.data2 << 7) | event.data1);
        break;
    }
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(code));
    message->AddUInt8("Channel", static_cast<uint8_t>(status & 0x0F));
    message->AddUInt8("Which", event.data1);
    message->AddUInt8("Amount", amount);
    message->AddUInt16("BigAmount", bigAmount);
    // Keys views require a time stamp: the event's offset in its block, in frames.
    message->AddInt64("Timestamp", event.deltaFrames);
    return message;
}

void ZVSTPlugin::SendMidiMessage(const ZMidiEvent& event)
{
    if (boost::shared_ptr<ZMessage> message = MakeMidiMessage(event); message && mDocument)
        mDocument->HandleZMessage(message);
}

void ZVSTPlugin::DeliverMidi()
{
    ZMidiEvent event;
    while (mMidiEvents.Pop(event)) {
        try {
            SendMidiMessage(event);
        } catch (const ZException& error) {
            // One bad event costs only itself.
            error.Report();
        }
    }
}

// ---------------------------------------------------------------------------
// Configuration

void ZVSTPlugin::setBlockSize(VstInt32 blockSize)
{
    ApplyBlockSize(blockSize);
}

void ZVSTPlugin::ApplyBlockSize(VstInt32 blockSize)
{
    if (blockSize <= 0 || !mLooper)
        return;
    AudioEffect::setBlockSize(blockSize);
    {
        // The audio side stays out (silent) until the engine is sized again.
        ZSignalLooper::Reconfiguration reconfiguring(*mLooper);
        mLooper->SetBlockSize(static_cast<uint32_t>(blockSize));
        mLooper->Configure();
        // Larger blocks go through in slices: the scratch need not follow an absurd size.
        mScratch.SetLength(static_cast<uint32_t>(std::min(blockSize, kMaxScratchFrames)));
        mSliceFrames.store(blockSize);
    }
    CheckLatency();
}

void ZVSTPlugin::setSampleRate(float sampleRate)
{
    if (!mLooper || !std::isfinite(sampleRate) || sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
        return;
    AudioEffect::setSampleRate(sampleRate);
    if (sampleRate == mLooper->GetSampleRate())
        return;
    {
        ZSignalLooper::Reconfiguration reconfiguring(*mLooper);
        mLooper->SetSampleRate(sampleRate);
        // Tells every bay of the network the new rate, on this thread.
        mLooper->Configure();
    }
    // The editor's views hear of it once the network runs at the new rate.
    if (ZVSTEditor* editor = GetVSTEditor())
        editor->SetSampleRate(sampleRate);
    CheckLatency();
}

void ZVSTPlugin::CheckLatency()
{
    if (!mDocument)
        return;
    const int latency = mDocument->GetNetworkLatency();
    if (latency != getAeffect()->initialDelay) {
        setInitialDelay(latency);
        ReportIOChanged();
    }
}

void ZVSTPlugin::suspend()
{
    if (!mLooper)
        return;
    ZSignalLooper::Reconfiguration reconfiguring(*mLooper);
    mLooper->Configure();
    if (mDocument)
        mDocument->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZRESET)));
}

void ZVSTPlugin::resume()
{
    if (mWantsMidi)
        wantEvents();
    std::string().swap(mChunkBuffer);
}

// ---------------------------------------------------------------------------
// Parameters

float ZVSTPlugin::ToHostValue(ZElement& element)
{
    if (element.GetType() == ZDISCRETE) {
        const int last = element.CountDiscreteValues() - 1;
        // One choice (or none) has no place between 0 and 1: it reads as 0.
        return last > 0 ? std::clamp(static_cast<float>(element.GetDiscrete()) / static_cast<float>(last), 0.0f, 1.0f)
                        : 0.0f;
    }
    if (element.GetType() == ZFLOAT) {
        const float range = element.Range();
        if (!(range > 0.0f))
            return 0.0f;
        const float x = (element.GetZFloat() - element.Min()) / range;
        return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    }
    return 0.0f;
}

void ZVSTPlugin::setParameter(VstInt32 index, float value)
{
    if (index < 0 || static_cast<std::size_t>(index) >= mParameters.size() || std::isnan(value))
        return;
    // The host's echo of the report in progress.
    if (mAutomatingIndex.load(std::memory_order_acquire) == index)
        return;
    const boost::shared_ptr<ZElement>& element = mParameters[static_cast<std::size_t>(index)];
    if (!element)
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    if (element->GetType() == ZDISCRETE) {
        const int last = element->CountDiscreteValues() - 1;
        if (last <= 0)
            return;
        const int choice = std::min(last, static_cast<int>(value * static_cast<float>(last) + kChoiceEpsilon));
        mApp->SetParameterValue(element, static_cast<float>(choice));
    } else if (element->GetType() == ZFLOAT) {
        mApp->SetParameterValue(element, std::clamp(element->Min() + value * element->Range(), element->Min(),
                                                    element->Max()));
    }
}

float ZVSTPlugin::getParameter(VstInt32 index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= mParameters.size())
        return 0.0f;
    const boost::shared_ptr<ZElement>& element = mParameters[static_cast<std::size_t>(index)];
    return element ? ToHostValue(*element) : 0.0f;
}

void ZVSTPlugin::setParameterAutomated(VstInt32 index, float value)
{
    if (!hasHostCallback() || !isParameterIndex(index) || std::isnan(value))
        return;
    // The element already holds the value: only the host is told.
    mAutomatingIndex.store(index, std::memory_order_release);
    callHost(audioMasterAutomate, index, 0, nullptr, std::clamp(value, 0.0f, 1.0f));
    mAutomatingIndex.store(-1, std::memory_order_release);
}

void ZVSTPlugin::getParameterName(VstInt32 index, char* text)
{
    ZString label;
    mApp->GetParameterLabel(label, index);
    VstCopyString(text, label.ToUTF8String().c_str(), kVstParamNameRoom);
}

void ZVSTPlugin::getParameterLabel(VstInt32 index, char* text)
{
    if (index < 0 || static_cast<std::size_t>(index) >= mParameters.size() || !mParameters[static_cast<std::size_t>(index)])
        return;
    const boost::shared_ptr<ZElement>& element = mParameters[static_cast<std::size_t>(index)];
    VstCopyString(text, element->GetType() == ZFLOAT ? UnitText(element->GetUnits()) : "", kTextScratchSize);
}

std::string ZVSTPlugin::DisplayText(ZElement& element, std::size_t size, bool withUnit)
{
    if (size == 0)
        return std::string();
    const std::size_t room = size - 1;
    if (element.GetType() == ZDISCRETE) {
        boost::shared_ptr<ZString> name = element.GetDiscreteString(element.GetDiscrete());
        std::string text = name ? name->ToUTF8String() : std::string();
        // Some choice names end in a line break meant for a two-line control.
        const auto end = std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        text.erase(end, text.end());
        return text.substr(0, room);
    }
    if (element.GetType() != ZFLOAT)
        return std::string();
    const float value = element.GetZFloat();
    const std::string unit = withUnit ? UnitText(element.GetUnits()) : "";
    // The most precise form that fits with its unit, then without a space, then the number alone.
    for (int precision : {2, 1, 0}) {
        const std::string number = FormatNumber(value, precision);
        if (unit.empty()) {
            if (!number.empty() && number.size() <= room)
                return number;
            continue;
        }
        for (const char* separator : {" ", ""}) {
            const std::string text = number + separator + unit;
            if (!number.empty() && text.size() <= room)
                return text;
        }
    }
    for (int precision : {2, 1, 0}) {
        const std::string number = FormatNumber(value, precision);
        if (!number.empty() && number.size() <= room)
            return number;
    }
    // Too large for the field in fixed form.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 0);
    return std::string(text, result.ec == std::errc() ? result.ptr : text).substr(0, room);
}

void ZVSTPlugin::getParameterDisplay(VstInt32 index, char* text)
{
    if (index < 0 || static_cast<std::size_t>(index) >= mParameters.size() || !mParameters[static_cast<std::size_t>(index)])
        return;
    // The unit is the parameter's label: the display has the whole room for the number.
    const std::string display = DisplayText(*mParameters[static_cast<std::size_t>(index)], kVstMaxParamStrLen, false);
    VstCopyString(text, display.c_str(), kTextScratchSize);
}

bool ZVSTPlugin::getParameterProperties(VstInt32 index, VstParameterProperties* properties)
{
    if (!properties || index < 0 || static_cast<std::size_t>(index) >= mParameters.size())
        return false;
    const boost::shared_ptr<ZElement>& element = mParameters[static_cast<std::size_t>(index)];
    if (!element)
        return false;
    // Every parameter gives its full label here: effGetParamName has room for 7 characters only,
    // and hosts that read the properties can show (and find) the whole name.
    ZString label;
    mApp->GetParameterLabel(label, index);
    VstCopyString(properties->label, label.ToUTF8String().c_str(), sizeof properties->label);
    VstCopyString(properties->shortLabel, element->GetLabel(kLabelShort).ToUTF8String().c_str(),
                  sizeof properties->shortLabel);
    if (element->GetType() == ZDISCRETE && element->CountDiscreteValues() == 2) {
        properties->stepFloat = 1.0f;
        properties->smallStepFloat = 1.0f;
        properties->largeStepFloat = 1.0f;
        properties->flags = kVstParameterIsSwitch;
        properties->minInteger = 0;
        properties->maxInteger = 1;
        properties->stepInteger = 1;
        properties->largeStepInteger = 1;
        properties->displayIndex = static_cast<VstInt16>(index + 1);
    }
    return true;
}

} // namespace osmy
