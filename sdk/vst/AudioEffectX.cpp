/*
 * Turns the 2.x opcodes into calls of AudioEffectX's virtual operations, and wraps the 2.x host
 * services around callHost. dispatcher checks each opcode's arguments first (null pointers,
 * parameter and pin indexes, block size and rate). It then runs the operation on zeroed local
 * storage and terminates or cuts what was written before copying it to the host, answering 0 when
 * a check or the operation fails. Opcodes it does not handle go on to AudioEffect::dispatcher. The
 * host services answer false or 0 when the host answers 0, which is also what callHost gives
 * without a host callback.
 */
#include "AudioEffectX.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace osmy
{

namespace
{
// Text arrays inside a structure the effect filled: always terminated.
template <std::size_t N> void Terminate(char (&field)[N])
{
    // Forces the last byte to a terminator, so an override that filled the whole array still hands
    // the host a terminated text.
    field[N - 1] = '\0';
}
} // namespace

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effProcessEvents:
        // A null event list answers 0 without calling processEvents.
        return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return isParameterIndex(index) && canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
    {
        if (!isParameterIndex(index))
            return 0;
        // The null-pointer probe still passes through the index check above, so a bad index
        // answers 0 even to the probe.
        if (!ptr) // the host asks whether text input is supported
            return string2parameter(index, nullptr) ? 1 : 0;
        char text[kTextScratchSize];
        // The host's text is copied into a bounded, terminated local buffer before
        // string2parameter can touch it.
        readHostText(ptr, text);
        return string2parameter(index, text) ? 1 : 0;
    }
    case effGetProgramNameIndexed:
    {
        if (!ptr)
            return 0;
        bool known = false;
        // value carries the category and index the program; copyText zeroes the scratch and cuts
        // the name to kVstMaxProgNameLen.
        copyText(ptr, kVstMaxProgNameLen,
                 [&](char* t) { known = getProgramNameIndexed(static_cast<VstInt32>(value), index, t); });
        return known ? 1 : 0;
    }
    case effGetInputProperties:
    case effGetOutputProperties:
    {
        // Pin indexes are checked against the current counts in mEffect, so a change made with
        // setNumInputs or setNumOutputs takes effect at once.
        const VstInt32 pins = opcode == effGetInputProperties ? mEffect.numInputs : mEffect.numOutputs;
        if (!ptr || index < 0 || index >= pins)
            return 0;
        // Zeroed so that any field the override leaves alone reaches the host as zeros rather than
        // stack contents.
        VstPinProperties properties{};
        const bool known = opcode == effGetInputProperties ? getInputProperties(index, &properties)
                                                           : getOutputProperties(index, &properties);
        if (!known)
            return 0;
        Terminate(properties.label);
        Terminate(properties.shortLabel);
        // The host's structure is written only when the override answered true; on false it is
        // left untouched.
        std::memcpy(ptr, &properties, sizeof properties);
        return 1;
    }
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBlockSizeAndSampleRate:
        // VstIntPtr can be wider than VstInt32, so block sizes above INT32_MAX are refused before
        // the cast, as are sizes of 0 or less and rates that are NaN, infinite or not positive.
        if (value <= 0 || value > INT32_MAX || !std::isfinite(opt) || opt <= 0.0f)
            return 0;
        return setBlockSizeAndSampleRate(static_cast<VstInt32>(value), opt) ? 1 : 0;
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
    {
        if (!ptr)
            return 0;
        bool known = false;
        // Each text opcode gets its own host buffer size, while the override always writes into
        // the full scratch buffer.
        const std::size_t size = opcode == effGetEffectName     ? kVstMaxEffectNameLen
                                 : opcode == effGetVendorString ? kVstMaxVendorStrLen
                                                                : kVstMaxProductStrLen;
        copyText(ptr, size, [&](char* t) {
            known = opcode == effGetEffectName     ? getEffectName(t)
                    : opcode == effGetVendorString ? getVendorString(t)
                                                   : getProductString(t);
        });
        return known ? 1 : 0;
    }
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
    {
        if (!ptr)
            return 0;
        char text[kTextScratchSize];
        readHostText(ptr, text);
        // canDo's 1, -1 or 0 goes to the host unchanged.
        return canDo(text);
    }
    case effGetTailSize:
        return getGetTailSize();
    case effGetParameterProperties:
    {
        if (!ptr || !isParameterIndex(index))
            return 0;
        // Zeroed so fields and flags the override does not set read as absent.
        VstParameterProperties properties{};
        if (!getParameterProperties(index, &properties))
            return 0;
        Terminate(properties.label);
        Terminate(properties.shortLabel);
        Terminate(properties.categoryLabel);
        std::memcpy(ptr, &properties, sizeof properties);
        return 1;
    }
    case effKeysRequired:
        return keysRequired() ? 0 : 1; // the interface asks the inverse: 1 means "no keys needed"
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp:
    {
        if (!mEditor)
            return 0;
        // The host passes the character in index, the virtual key in value and the modifiers in
        // opt; each is narrowed into VstKeyCode in that order.
        VstKeyCode key{index, static_cast<unsigned char>(value), static_cast<unsigned char>(opt)};
        return (opcode == effEditKeyDown ? mEditor->onKeyDown(key) : mEditor->onKeyUp(key)) ? 1 : 0;
    }
    case effSetEditKnobMode:
        // Without an editor the knob mode is refused with 0.
        return (mEditor && mEditor->setKnobMode(static_cast<VstInt32>(value))) ? 1 : 0;
    case effBeginSetProgram:
        return beginSetProgram() ? 1 : 0;
    case effEndSetProgram:
        return endSetProgram() ? 1 : 0;
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetProcessPrecision:
        return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    default:
        // Anything not handled here, including the 1.0 opcodes, goes to the base dispatcher with
        // its own checks.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

bool AudioEffectX::setBlockSizeAndSampleRate(VstInt32 blockSize, float sampleRate)
{
    // The rate is set before the size, so an override of setBlockSize already sees the new rate.
    setSampleRate(sampleRate);
    setBlockSize(blockSize);
    return true;
}

bool AudioEffectX::ioChanged()
{
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::beginEdit(VstInt32 index)
{
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::updateDisplay()
{
    return callHost(audioMasterUpdateDisplay) != 0;
}

VstInt32 AudioEffectX::canHostDo(char* text)
{
    // A null text answers 0 without calling the host.
    return text ? static_cast<VstInt32>(callHost(audioMasterCanDo, 0, 0, text)) : 0;
}

bool AudioEffectX::hostText(VstInt32 opcode, char* text, std::size_t size)
{
    if (!text)
        return false;
    // The host writes into a roomy buffer; only `size` bytes reach the caller.
    char scratch[kTextScratchSize] = {};
    // The host may write more than size bytes; it writes into the scratch, which is terminated and
    // then cut to the caller's size.
    const bool known = callHost(opcode, 0, 0, scratch) != 0;
    scratch[kTextScratchSize - 1] = '\0';
    VstCopyString(text, scratch, size);
    return known;
}

bool AudioEffectX::getHostVendorString(char* text)
{
    return hostText(audioMasterGetVendorString, text, kVstMaxVendorStrLen);
}

bool AudioEffectX::getHostProductString(char* text)
{
    return hostText(audioMasterGetProductString, text, kVstMaxProductStrLen);
}

VstInt32 AudioEffectX::getHostVendorVersion()
{
    return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion));
}

void AudioEffectX::wantEvents(VstInt32 filter)
{
    // The filter travels as the value argument; the host's answer is dropped.
    callHost(audioMasterWantMidi, 0, filter);
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
    // A null list answers false without calling the host.
    return events && callHost(audioMasterProcessEvents, 0, 0, events) != 0;
}

} // namespace osmy
