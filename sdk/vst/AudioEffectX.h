#pragma once

// Base of a VST 2.4 effect: AudioEffect plus the 2.x opcodes (events, parameter properties, names,
// category, capabilities, editor keys) and the 2.x host services (I/O change, edit gestures).

#include "AEffEditor.h"
#include "AEffectX.h"
#include "AudioEffect.h"

namespace osmy
{

class AudioEffectX : public AudioEffect
{
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override = default;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // ---- operations the host drives (2.x) ----
    virtual VstInt32 processEvents(VstEvents* /*events*/) { return 0; }
    virtual bool canParameterBeAutomated(VstInt32 /*index*/) { return true; }
    virtual bool string2parameter(VstInt32 /*index*/, char* /*text*/) { return false; }
    virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) { return false; }
    virtual bool getInputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
    virtual bool getOutputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
    virtual VstPlugCategory getPlugCategory() { return kPlugCategUnknown; }
    // The deprecated combined call; by default the two separate ones, rate first.
    virtual bool setBlockSizeAndSampleRate(VstInt32 blockSize, float sampleRate);
    virtual bool setBypass(bool /*onOff*/) { return false; }
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 /*index*/, VstIntPtr /*value*/, void* /*ptr*/, float /*opt*/)
    {
        return 0;
    }
    // 1: yes, -1: no, 0: don't know.
    virtual VstInt32 canDo(char* /*text*/) { return 0; }
    // 0: unknown (default), 1: no tail, else the tail in samples.
    virtual VstInt32 getGetTailSize() { return 0; }
    // Fills *properties (zeroed by the dispatcher); the texts are cut to their fields.
    virtual bool getParameterProperties(VstInt32 /*index*/, VstParameterProperties* /*properties*/) { return false; }
    virtual bool keysRequired() { return false; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual bool setProcessPrecision(VstInt32 /*precision*/) { return false; }
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }

    // ---- settings ----
    virtual void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
    virtual void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    virtual void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

    // ---- host services (2.x) ----
    // audioMasterIOChanged: the inputs, outputs or initial delay changed. True when the host took it.
    virtual bool ioChanged();
    // audioMasterBeginEdit / audioMasterEndEdit around a gesture on parameter index.
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    virtual bool updateDisplay();
    virtual VstInt32 canHostDo(char* text);
    // Into text of kVstMaxVendorStrLen / kVstMaxProductStrLen bytes.
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual VstInt32 getHostVendorVersion();
    // The deprecated request for MIDI events (audioMasterWantMidi).
    virtual void wantEvents(VstInt32 filter = 1);
    virtual bool sendVstEventsToHost(VstEvents* events);

private:
    bool hostText(VstInt32 opcode, char* text, std::size_t size);
};

} // namespace osmy
