#pragma once

// Base of a VST 1.0-level effect: owns the AEffect handed to the host, wires its entry points to
// the virtual operations below and keeps the basic settings. AudioEffectX adds the 2.x opcodes.
//
// Hosts call through the static entry points, which
//  - never let an exception through (a failed call answers 0; a failed replacing block is silence),
//  - reject parameter indexes outside [0, numParams) and program numbers outside [0, numPrograms),
//  - ignore NaN parameter values and clamp the others to [0, 1],
//  - hand text getters a zeroed scratch buffer of kTextScratchSize bytes and copy the result into
//    the host's buffer cut to that buffer's documented size (kVstMax*Len, terminator included).
// Overrides that write text therefore use VstCopyString(text, source, kTextScratchSize).

#include "AEffect.h"

namespace osmy
{

class AEffEditor;

class AudioEffect
{
public:
    static constexpr std::size_t kTextScratchSize = 256;
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr VstInt32 kDefaultBlockSize = 1024;

    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // ---- host entry points (installed in the AEffect) ----
    static VstIntPtr dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                         float opt);
    static void processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames);
    static void processClassReplacing(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames);
    static void processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs, VstInt32 sampleFrames);
    static void setParameterClass(AEffect* e, VstInt32 index, float value);
    static float getParameterClass(AEffect* e, VstInt32 index);

    // Maps an opcode to its operation; called by dispatchEffectClass after the checks above.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // ---- operations the host drives ----
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float sampleRate) { mSampleRate = sampleRate; }
    virtual void setBlockSize(VstInt32 blockSize) { mBlockSize = blockSize; }

    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    // The deprecated accumulating form: adds to the outputs. The default adds nothing.
    virtual void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*sampleFrames*/) {}
    virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/, VstInt32 /*sampleFrames*/) {}

    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }
    // A change made by the effect itself: sets it, then tells the host (audioMasterAutomate).
    virtual void setParameterAutomated(VstInt32 index, float value);

    virtual VstInt32 getProgram() { return mCurProgram; }
    virtual void setProgram(VstInt32 program) { mCurProgram = program; }
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { name[0] = '\0'; }
    virtual void getParameterLabel(VstInt32 /*index*/, char* label) { label[0] = '\0'; }
    virtual void getParameterDisplay(VstInt32 /*index*/, char* text) { text[0] = '\0'; }
    virtual void getParameterName(VstInt32 /*index*/, char* text) { text[0] = '\0'; }

    // Chunks: *data stays owned by the effect and valid until the next getChunk.
    virtual VstInt32 getChunk(void** /*data*/, bool /*isPreset*/ = false) { return 0; }
    virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*byteSize*/, bool /*isPreset*/ = false) { return 0; }

    // ---- settings ----
    virtual void setUniqueID(VstInt32 id) { mEffect.uniqueID = id; }
    virtual void setNumInputs(VstInt32 inputs) { mEffect.numInputs = inputs; }
    virtual void setNumOutputs(VstInt32 outputs) { mEffect.numOutputs = outputs; }
    virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    virtual void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    virtual void setInitialDelay(VstInt32 delay) { mEffect.initialDelay = delay > 0 ? delay : 0; }
    // The effect owns its editor: a new one (or null) deletes the previous one. Sets or clears
    // effFlagsHasEditor.
    virtual void setEditor(AEffEditor* editor);

    AEffEditor* getEditor() const { return mEditor; }
    AEffect* getAeffect() { return &mEffect; }
    float getSampleRate() const { return mSampleRate; }
    VstInt32 getBlockSize() const { return mBlockSize; }
    VstInt32 getNumPrograms() const { return mNumPrograms; }
    VstInt32 getNumParams() const { return mNumParams; }

    // ---- host services ----
    bool hasHostCallback() const { return mMaster != nullptr; }
    virtual VstInt32 getMasterVersion();   // audioMasterVersion as the host answers it (0: none)
    virtual VstInt32 getCurrentUniqueId(); // audioMasterCurrentId
    virtual void masterIdle();             // audioMasterIdle

protected:
    // Calls the host; 0 without a host callback.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void setFlag(VstInt32 flag, bool state);
    bool isParameterIndex(VstInt32 index) const { return index >= 0 && index < mNumParams; }

    // Runs a text getter on a zeroed scratch buffer and copies the result into the host's buffer.
    template <class Getter> static void copyText(void* hostBuffer, std::size_t hostSize, Getter&& getter)
    {
        char scratch[kTextScratchSize] = {};
        getter(scratch);
        scratch[kTextScratchSize - 1] = '\0';
        VstCopyString(static_cast<char*>(hostBuffer), scratch, hostSize);
    }
    // A host's input text, bounded and terminated.
    static void readHostText(const void* ptr, char (&scratch)[kTextScratchSize]);

    AEffect mEffect{};
    audioMasterCallback mMaster = nullptr;
    AEffEditor* mEditor = nullptr;
    float mSampleRate = kDefaultSampleRate;
    VstInt32 mBlockSize = kDefaultBlockSize;
    VstInt32 mNumPrograms = 0;
    VstInt32 mNumParams = 0;
    VstInt32 mCurProgram = 0;
};

} // namespace osmy
