/*
 * Checks that these headers lay out the effect interface exactly as a host reads it. One test
 * builds a minimal effect and reads the raw bytes of its AEffect at fixed offsets. Others pin the
 * sizes of the shared structures and the numbers of opcodes, flags, key codes and string limits,
 * and check how VstCopyString truncates. The offsets step by 8 between the procedure fields, so
 * they assume 8-byte pointers.
 */
#include "AEffectX.h"
#include "AudioEffectX.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace osmy;

namespace
{
// Takes a null host callback, with 3 programs and 5 parameters; those two counts come back at
// offsets 40 and 44 below.
class NullEffect : public AudioEffectX
{
public:
    NullEffect() : AudioEffectX(nullptr, 3, 5) {}
    // Does nothing, since no test here runs audio through this effect.
    void processReplacing(float**, float**, VstInt32) override {}
};

// Copies sizeof(T) bytes from the given byte offset instead of casting the pointer, so a field at
// any offset can be read without alignment or aliasing trouble; offset plus sizeof(T) must stay
// within the 192 bytes of AEffect.
template <class T> T At(const AEffect* e, std::size_t offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(e) + offset, sizeof v);
    return v;
}
} // namespace

// What a host reads from the raw bytes of the structure, at the interface's offsets.
TEST(VstAbiTest, HostSeesTheEffectFieldsAtTheirOffsets)
{
    // Each setter gets a value no other field holds, so a field read from the wrong offset cannot
    // match by chance.
    NullEffect effect;
    effect.setUniqueID(VstFourCC('P', 'L', 'P', 'r'));
    effect.setNumInputs(1);
    effect.setNumOutputs(2);
    // canProcessReplacing and programsAreChunks set flags 16 and 32, which is why offset 56 must
    // read 16 | 32 = 48.
    effect.canProcessReplacing();
    effect.programsAreChunks();
    effect.setInitialDelay(7211);
    const AEffect* e = effect.getAeffect();

    EXPECT_EQ(sizeof(AEffect), 192u);
    EXPECT_EQ(At<VstInt32>(e, 0), 0x56737450); // 'VstP'
    EXPECT_EQ(At<AEffectDispatcherProc>(e, 8), &AudioEffect::dispatchEffectClass);
    EXPECT_EQ(At<AEffectProcessProc>(e, 16), &AudioEffect::processClass);
    EXPECT_EQ(At<AEffectSetParameterProc>(e, 24), &AudioEffect::setParameterClass);
    EXPECT_EQ(At<AEffectGetParameterProc>(e, 32), &AudioEffect::getParameterClass);
    EXPECT_EQ(At<VstInt32>(e, 40), 3);
    EXPECT_EQ(At<VstInt32>(e, 44), 5);
    EXPECT_EQ(At<VstInt32>(e, 48), 1);
    EXPECT_EQ(At<VstInt32>(e, 52), 2);
    EXPECT_EQ(At<VstInt32>(e, 56), 16 | 32);
    EXPECT_EQ(At<VstInt32>(e, 80), 7211);
    // The object pointer is compared as AudioEffect*, so the expected address is that of the base
    // subobject the structure stores.
    EXPECT_EQ(At<void*>(e, 96), static_cast<AudioEffect*>(&effect));
    // VstFourCC packs the first character into the highest byte, so 'P','L','P','r' reads back as
    // 0x504C5072.
    EXPECT_EQ(At<VstInt32>(e, 112), 0x504C5072); // 'PLPr'
    EXPECT_EQ(At<AEffectProcessProc>(e, 120), &AudioEffect::processClassReplacing);
    EXPECT_EQ(At<AEffectProcessDoubleProc>(e, 128), &AudioEffect::processClassDoubleReplacing);
}

TEST(VstAbiTest, StructureSizesMatchTheInterface)
{
    EXPECT_EQ(sizeof(ERect), 8u);
    EXPECT_EQ(sizeof(VstKeyCode), 8u);
    EXPECT_EQ(sizeof(VstEvent), 32u);
    EXPECT_EQ(sizeof(VstMidiEvent), 32u);
    EXPECT_EQ(sizeof(VstMidiSysexEvent), 48u);
    EXPECT_EQ(sizeof(VstEvents), 32u);
    EXPECT_EQ(sizeof(VstParameterProperties), 152u);
    EXPECT_EQ(sizeof(VstPinProperties), 128u);
}

// Numbers fixed by the interface that hosts send or answer; enums with implicit numbering drift
// silently when an entry is added, so the published values are pinned here.
TEST(VstAbiTest, OpcodesFlagsAndLimitsHaveThePublishedValues)
{
    // Widening every value to long long lets enumerators of different enums and plain constants
    // share one table.
    struct Case
    {
        long long actual;
        long long expected;
        const char* what;
    };
    const Case cases[] = {
        {effOpen, 0, "effOpen"},
        {effClose, 1, "effClose"},
        {effSetProgram, 2, "effSetProgram"},
        {effGetParamName, 8, "effGetParamName"},
        {effSetSampleRate, 10, "effSetSampleRate"},
        {effMainsChanged, 12, "effMainsChanged"},
        {effEditGetRect, 13, "effEditGetRect"},
        {effEditIdle, 19, "effEditIdle"},
        {effGetChunk, 23, "effGetChunk"},
        {effSetChunk, 24, "effSetChunk"},
        {effProcessEvents, 25, "effProcessEvents"},
        {effGetProgramNameIndexed, 29, "effGetProgramNameIndexed"},
        {effGetPlugCategory, 35, "effGetPlugCategory"},
        {effSetBlockSizeAndSampleRate, 43, "effSetBlockSizeAndSampleRate"},
        {effGetEffectName, 45, "effGetEffectName"},
        {effGetVendorString, 47, "effGetVendorString"},
        {effCanDo, 51, "effCanDo"},
        {effGetParameterProperties, 56, "effGetParameterProperties"},
        {effKeysRequired, 57, "effKeysRequired"},
        {effGetVstVersion, 58, "effGetVstVersion"},
        {effEditKeyDown, 59, "effEditKeyDown"},
        {effStartProcess, 71, "effStartProcess"},
        {effSetProcessPrecision, 77, "effSetProcessPrecision"},
        {effGetNumMidiOutputChannels, 79, "effGetNumMidiOutputChannels"},
        {audioMasterAutomate, 0, "audioMasterAutomate"},
        {audioMasterVersion, 1, "audioMasterVersion"},
        {audioMasterWantMidi, 6, "audioMasterWantMidi"},
        {audioMasterIOChanged, 13, "audioMasterIOChanged"},
        {audioMasterGetVendorString, 32, "audioMasterGetVendorString"},
        {audioMasterGetProductString, 33, "audioMasterGetProductString"},
        {audioMasterCanDo, 37, "audioMasterCanDo"},
        {audioMasterBeginEdit, 43, "audioMasterBeginEdit"},
        {audioMasterEndEdit, 44, "audioMasterEndEdit"},
        {effFlagsHasEditor, 1, "effFlagsHasEditor"},
        {effFlagsCanMono, 8, "effFlagsCanMono"},
        {effFlagsCanReplacing, 16, "effFlagsCanReplacing"},
        {effFlagsProgramChunks, 32, "effFlagsProgramChunks"},
        {effFlagsIsSynth, 256, "effFlagsIsSynth"},
        {effFlagsCanDoubleReplacing, 4096, "effFlagsCanDoubleReplacing"},
        {kPlugCategEffect, 1, "kPlugCategEffect"},
        {kVstParameterIsSwitch, 1, "kVstParameterIsSwitch"},
        {kVstMidiType, 1, "kVstMidiType"},
        {VKEY_BACK, 1, "VKEY_BACK"},
        {VKEY_NUMPAD5, 29, "VKEY_NUMPAD5"},
        {VKEY_F12, 51, "VKEY_F12"},
        {kVstMaxParamStrLen, 8, "kVstMaxParamStrLen"},
        {kVstMaxProgNameLen, 24, "kVstMaxProgNameLen"},
        {kVstMaxVendorStrLen, 64, "kVstMaxVendorStrLen"},
        {kVstMaxProductStrLen, 64, "kVstMaxProductStrLen"},
        {kVstMaxEffectNameLen, 32, "kVstMaxEffectNameLen"},
        {kVstMaxLabelLen, 64, "kVstMaxLabelLen"},
        {kVstMaxShortLabelLen, 8, "kVstMaxShortLabelLen"},
        {kVstMaxCategLabelLen, 24, "kVstMaxCategLabelLen"},
        {kVstVersion, 2400, "kVstVersion"},
    };
    // The name is streamed into each failure, so a drifted value is reported by name.
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(VstAbiTest, CopyStringCutsToTheBufferSizeAndTerminates)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // A size of 4 leaves room for 3 characters and the terminator, so "Bro" is written and
    // buffer[4] must keep its 'x'.
    VstCopyString(buffer, "BroadBandContinuousAnalyze", 4);
    EXPECT_STREQ(buffer, "Bro");
    EXPECT_EQ(buffer[4], 'x');
    // A null source yields an empty, terminated string.
    VstCopyString(buffer, nullptr, sizeof buffer);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'q';
    VstCopyString(buffer, "abc", 0); // nothing may be written
    EXPECT_EQ(buffer[0], 'q');
}
