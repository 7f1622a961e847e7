/*
 * Bridges the C-level AEffect structure to the AudioEffect class. The constructor fills mEffect
 * with static entry points and stores this in its object field; each entry point recovers the
 * instance through EffectOf, rejects bad arguments, and calls a virtual member inside try/catch so
 * that no exception reaches the host. The member dispatcher turns opcodes into virtual calls after
 * range and null checks, and forwards editor opcodes to the owned AEffEditor. Calls back to the
 * host go through callHost, which answers 0 when there is no host callback. effClose ends the
 * object's life: the instance is deleted before the call returns.
 */
#include "AudioEffect.h"

#include "AEffEditor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace osmy
{

namespace
{
// Null when the AEffect is null or its object field was cleared, which makes every entry point
// return early.
AudioEffect* EffectOf(AEffect* e)
{
    return e ? static_cast<AudioEffect*>(e->object) : nullptr;
}

// Zeroes sampleFrames samples on each of numOutputs channels, skipping null channel pointers, so a
// failed replacing call hands the host silence instead of whatever the buffers held.
void ClearOutputs(AEffect* e, float** outputs, VstInt32 sampleFrames)
{
    if (!e || !outputs || sampleFrames <= 0)
        return;
    for (VstInt32 c = 0; c < e->numOutputs; ++c)
        if (outputs[c])
            std::fill(outputs[c], outputs[c] + sampleFrames, 0.0f);
}
} // namespace

// Negative counts become 0, so with numPrograms -3 the effSetProgram check value < mNumPrograms
// rejects every program.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : mMaster(audioMaster), mNumPrograms(std::max<VstInt32>(numPrograms, 0)),
      mNumParams(std::max<VstInt32>(numParams, 0))
{
    mEffect.magic = kEffectMagic;
    mEffect.dispatcher = &AudioEffect::dispatchEffectClass;
    mEffect.process = &AudioEffect::processClass;
    mEffect.setParameter = &AudioEffect::setParameterClass;
    mEffect.getParameter = &AudioEffect::getParameterClass;
    mEffect.numPrograms = mNumPrograms;
    mEffect.numParams = mNumParams;
    mEffect.numInputs = 2;
    mEffect.numOutputs = 2;
    mEffect.flags = 0;
    mEffect.ioRatio = 1.0f;
    // The back-pointer EffectOf reads; it is in place before the host can call any entry point.
    mEffect.object = this;
    mEffect.uniqueID = VstFourCC('N', 'o', 'E', 'f');
    mEffect.version = 1;
    mEffect.processReplacing = &AudioEffect::processClassReplacing;
    mEffect.processDoubleReplacing = &AudioEffect::processClassDoubleReplacing;
}

AudioEffect::~AudioEffect()
{
    delete mEditor;
    mEditor = nullptr;
    mEffect.object = nullptr;
}

// ---- host entry points ----

VstIntPtr AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                           float opt)
{
    AudioEffect* effect = EffectOf(e);
    if (!effect)
        return 0;
    // The virtual close path runs first through dispatcher, then the instance is deleted even if
    // that threw; delete requires the effect to have been created with new.
    if (opcode == effClose)
    {
        // The effect deletes itself; the host must not touch the AEffect afterwards.
        try
        {
            effect->dispatcher(opcode, index, value, ptr, opt);
        }
        catch (...)
        {
        }
        delete effect;
        return 1;
    }
    try
    {
        return effect->dispatcher(opcode, index, value, ptr, opt);
    }
    catch (...)
    {
        // Any exception becomes the neutral answer 0.
        return 0;
    }
}

void AudioEffect::processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    AudioEffect* effect = EffectOf(e);
    // Null inputs are accepted only when the effect declares no inputs.
    if (!effect || !outputs || (!inputs && e->numInputs > 0) || sampleFrames <= 0)
        return;
    try
    {
        effect->process(inputs, outputs, sampleFrames);
    }
    catch (...)
    {
        // Accumulating: leaving the outputs as they are adds nothing.
    }
}

void AudioEffect::processClassReplacing(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    AudioEffect* effect = EffectOf(e);
    if (!effect || !outputs || (!inputs && e->numInputs > 0) || sampleFrames <= 0)
        return;
    try
    {
        effect->processReplacing(inputs, outputs, sampleFrames);
    }
    catch (...)
    {
        // A throw may leave outputs half written; replacing semantics call for a full block, so
        // the block is cleared to silence.
        ClearOutputs(e, outputs, sampleFrames);
    }
}

void AudioEffect::processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs,
                                              VstInt32 sampleFrames)
{
    AudioEffect* effect = EffectOf(e);
    if (!effect || !outputs || (!inputs && e->numInputs > 0) || sampleFrames <= 0)
        return;
    try
    {
        effect->processDoubleReplacing(inputs, outputs, sampleFrames);
    }
    catch (...)
    {
        // Repeats ClearOutputs for double buffers, which that helper's float** parameter cannot
        // take.
        for (VstInt32 c = 0; c < e->numOutputs; ++c)
            if (outputs[c])
                std::fill(outputs[c], outputs[c] + sampleFrames, 0.0);
    }
}

void AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value)
{
    AudioEffect* effect = EffectOf(e);
    // NaN is dropped rather than clamped; other values are clamped, so 1.5 arrives as 1.0 and -0.2
    // as 0.0.
    if (!effect || !effect->isParameterIndex(index) || std::isnan(value))
        return;
    try
    {
        effect->setParameter(index, std::clamp(value, 0.0f, 1.0f));
    }
    catch (...)
    {
    }
}

float AudioEffect::getParameterClass(AEffect* e, VstInt32 index)
{
    AudioEffect* effect = EffectOf(e);
    if (!effect || !effect->isParameterIndex(index))
        return 0.0f;
    try
    {
        return effect->getParameter(index);
    }
    catch (...)
    {
        return 0.0f;
    }
}

// ---- opcodes ----

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        if (value >= 0 && value < mNumPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
    {
        if (!ptr)
            return 0;
        // Host text is first cut into this local scratch buffer so setProgramName always receives
        // a terminated string.
        char name[kTextScratchSize];
        readHostText(ptr, name);
        setProgramName(name);
        return 0;
    }
    case effGetProgramName:
        if (ptr)
            copyText(ptr, kVstMaxProgNameLen, [&](char* t) { getProgramName(t); });
        return 0;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        if (!ptr)
            return 0;
        if (!isParameterIndex(index))
        {
            // An out-of-range index still yields a terminated empty text, so the host never reads
            // old buffer contents as a name.
            static_cast<char*>(ptr)[0] = '\0';
            return 0;
        }
        // Names get kVstParamNameRoom (64 bytes); label and display get only 8.
        copyText(ptr, opcode == effGetParamName ? kVstParamNameRoom : kVstMaxParamStrLen, [&](char* t) {
            if (opcode == effGetParamLabel)
                getParameterLabel(index, t);
            else if (opcode == effGetParamDisplay)
                getParameterDisplay(index, t);
            else
                getParameterName(index, t);
        });
        return 0;
    case effSetSampleRate:
        // Rejects NaN, infinity, zero and negative rates.
        if (std::isfinite(opt) && opt > 0.0f)
            setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        // value is 64 bits wide; 4294967296 is refused here rather than wrapped by the cast to
        // VstInt32.
        if (value > 0 && value <= INT_MAX)
            setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        // Any nonzero value resumes, not only 1.
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        return (mEditor && ptr) ? mEditor->getRect(static_cast<ERect**>(ptr)) : 0;
    case effEditOpen:
        return mEditor ? mEditor->open(ptr) : 0;
    case effEditClose:
        if (mEditor)
            mEditor->close();
        return 0;
    case effEditIdle:
        if (mEditor)
            mEditor->idle();
        return 0;
    case effGetChunk:
        if (!ptr)
            return 0;
        *static_cast<void**>(ptr) = nullptr;
        // *ptr is cleared first so a getChunk that stores nothing leaves the host a null pointer;
        // index 1 asks for a preset, 0 for a bank.
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        if (value <= 0 || value > INT_MAX || !ptr) // an empty chunk holds no state to load
            return 0;
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
        return 0;
    }
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    if (!isParameterIndex(index) || std::isnan(value))
        return;
    // Clamped before both uses, so the effect and the host see the same value.
    value = std::clamp(value, 0.0f, 1.0f);
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::setEditor(AEffEditor* editor)
{
    // Takes ownership: the previous editor is deleted unless the same pointer is passed again,
    // which would otherwise delete the live editor.
    if (editor != mEditor)
        delete mEditor;
    mEditor = editor;
    // Keeps effFlagsHasEditor in step with whether an editor exists.
    setFlag(effFlagsHasEditor, editor != nullptr);
}

VstInt32 AudioEffect::getMasterVersion()
{
    // The host answers with a VstIntPtr; the cast keeps its low 32 bits.
    return static_cast<VstInt32>(callHost(audioMasterVersion));
}

VstInt32 AudioEffect::getCurrentUniqueId()
{
    return static_cast<VstInt32>(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Without a host callback every host query answers 0.
    return mMaster ? mMaster(&mEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    // Sets or clears only the given bits: with flags 0x11, clearing effFlagsHasEditor (0x01)
    // leaves 0x10.
    if (state)
        mEffect.flags |= flag;
    else
        mEffect.flags &= ~flag;
}

void AudioEffect::readHostText(const void* ptr, char (&scratch)[kTextScratchSize])
{
    const char* text = static_cast<const char*>(ptr);
    // Counts at most kTextScratchSize - 1 bytes, so a longer host text is cut and scratch[n]
    // always has room for the terminating zero.
    std::size_t n = text ? strnlen(text, kTextScratchSize - 1) : 0;
    if (n)
        std::memcpy(scratch, text, n);
    scratch[n] = '\0';
}

} // namespace osmy
