/*
 * Tests the VST effect base class through the C entry points a host uses: the AEffect's
 * dispatcher, setParameter, getParameter and processReplacing. FakeHost records every callback the
 * effect makes. RecordingEffect and KeyEditor write into a shared Log which overridden operation
 * each opcode reached, and each test compares that log with what it expects. The overrides return
 * texts longer than any host buffer, a fixed chunk and fixed values, so a test can see where the
 * dispatcher cuts, limits or drops input before the effect gets it. The fake host's records and
 * text are globals, and the fixture clears them before each test.
 */
#include "AEffEditor.h"
#include "AudioEffectX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace osmy;

namespace
{
// ---- a fake host that records every callback ----
struct HostCall
{
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

std::vector<HostCall> gHostCalls;
std::string gHostText; // what the host writes for string requests

// Answers 2400 to the version request, copies gHostText into the given buffer for vendor and
// product requests, and answers 1 to every other opcode.
VstIntPtr FakeHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    gHostCalls.push_back({opcode, index, value, opt});
    switch (opcode)
    {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
        std::strcpy(static_cast<char*>(ptr), gHostText.c_str());
        return 1;
    default:
        return 1;
    }
}

// ---- an effect that records which operation the dispatcher reached ----
struct Log
{
    // Operation names in the order they were reached; floats and ints collect the numeric
    // arguments.
    std::vector<std::string> calls;
    std::vector<float> floats;
    std::vector<VstInt32> ints;
    // RecordingEffect's destructor sets this to true when it is not null, so a test can see the
    // effect was deleted.
    bool* destroyed = nullptr;
};

const std::string kLong(200, 'L'); // longer than every documented buffer

class KeyEditor : public AEffEditor
{
public:
    KeyEditor(AudioEffect* e, Log& log, bool* deleted = nullptr) : AEffEditor(e), mLog(log), mDeleted(deleted) {}
    ~KeyEditor() override
    {
        if (mDeleted)
            *mDeleted = true;
    }
    // Hands out its own rectangle; the editor test reads bottom as 300, the third value of mRect.
    bool getRect(ERect** rect) override
    {
        *rect = &mRect;
        return true;
    }
    bool open(void* ptr) override
    {
        // The base call stores the parent pointer that getSystemWindow returns afterwards.
        AEffEditor::open(ptr);
        mLog.calls.push_back("open");
        return true;
    }
    bool onKeyDown(VstKeyCode& key) override
    {
        mLog.calls.push_back("keydown");
        // Replaces ints instead of appending, so the editor test sees only the key's three values.
        mLog.ints = {key.character, key.virt, key.modifier};
        return true;
    }
    ERect mRect{0, 0, 300, 400};

private:
    Log& mLog;
    bool* mDeleted;
};

class RecordingEffect : public AudioEffectX
{
public:
    static constexpr VstInt32 kParams = 4;
    // Two programs and kParams parameters. The callback defaults to FakeHost and may be null, as
    // in the orphan test.
    RecordingEffect(Log& log, audioMasterCallback host = FakeHost) : AudioEffectX(host, 2, kParams), mLog(log) {}
    ~RecordingEffect() override
    {
        if (mLog.destroyed)
            *mLog.destroyed = true;
    }

    void open() override { mLog.calls.push_back("open"); }
    void close() override { mLog.calls.push_back("close"); }
    void suspend() override { mLog.calls.push_back("suspend"); }
    void resume() override { mLog.calls.push_back("resume"); }
    void setSampleRate(float r) override
    {
        mLog.calls.push_back("rate");
        mLog.floats.push_back(r);
    }
    void setBlockSize(VstInt32 n) override
    {
        mLog.calls.push_back("block");
        mLog.ints.push_back(n);
    }
    // Writes 0.5 to the first output before any throw, so the exceptions test can tell whether the
    // outputs were silenced afterwards.
    void processReplacing(float**, float** outputs, VstInt32 n) override
    {
        for (VstInt32 k = 0; k < n; ++k)
            outputs[0][k] = 0.5f;
        if (mThrowInProcess)
            throw std::runtime_error("failed block");
    }
    void setParameter(VstInt32 index, float value) override
    {
        mLog.calls.push_back("set" + std::to_string(index));
        mLog.floats.push_back(value);
    }
    float getParameter(VstInt32 index) override
    {
        mLog.calls.push_back("get" + std::to_string(index));
        return 0.25f;
    }
    void setProgram(VstInt32 p) override
    {
        mLog.calls.push_back("program" + std::to_string(p));
        // Calls the base so the program is stored and effGetProgram can read it back.
        AudioEffectX::setProgram(p);
    }
    void setProgramName(char* name) override { mLog.calls.push_back(std::string("name:") + name); }
    // Each text getter writes the 200 'L's, limited only by kTextScratchSize, so the length the
    // host sees comes from the dispatcher's cut.
    void getProgramName(char* t) override { VstCopyString(t, kLong.c_str(), kTextScratchSize); }
    void getParameterLabel(VstInt32, char* t) override { VstCopyString(t, kLong.c_str(), kTextScratchSize); }
    void getParameterDisplay(VstInt32, char* t) override { VstCopyString(t, kLong.c_str(), kTextScratchSize); }
    void getParameterName(VstInt32, char* t) override { VstCopyString(t, kLong.c_str(), kTextScratchSize); }
    bool getProgramNameIndexed(VstInt32, VstInt32, char* t) override
    {
        VstCopyString(t, kLong.c_str(), kTextScratchSize);
        return true;
    }
    bool getEffectName(char* t) override { return VstCopyString(t, kLong.c_str(), kTextScratchSize); }
    bool getVendorString(char* t) override { return VstCopyString(t, kLong.c_str(), kTextScratchSize); }
    bool getProductString(char* t) override { return VstCopyString(t, kLong.c_str(), kTextScratchSize); }
    bool getParameterProperties(VstInt32 index, VstParameterProperties* p) override
    {
        p->flags = kVstParameterIsSwitch;
        // displayIndex is index + 1, so index 2 must arrive as 3.
        p->displayIndex = static_cast<VstInt16>(index + 1);
        // An override that fills every byte of the texts: the dispatcher still terminates them.
        std::memset(p->label, 'A', sizeof p->label);
        std::memset(p->shortLabel, 'S', sizeof p->shortLabel);
        std::memset(p->categoryLabel, 'C', sizeof p->categoryLabel);
        return true;
    }
    VstInt32 getChunk(void** data, bool isPreset) override
    {
        mLog.calls.push_back(isPreset ? "getchunk-preset" : "getchunk-bank");
        *data = mChunk;
        // Always the four bytes "abcd"; the chunk test reads them back through the pointer it
        // passes.
        return sizeof mChunk;
    }
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override
    {
        // Logs exactly size bytes, so a size of 2 over "xyz" records "xy".
        mLog.calls.push_back(std::string(isPreset ? "setchunk-preset:" : "setchunk-bank:") +
                             std::string(static_cast<char*>(data), size));
        return 1;
    }
    VstInt32 processEvents(VstEvents* events) override
    {
        mLog.calls.push_back("events" + std::to_string(events->numEvents));
        return 1;
    }
    VstPlugCategory getPlugCategory() override { return kPlugCategEffect; }
    bool keysRequired() override { return true; }
    VstInt32 canDo(char* text) override { return std::string(text) == "receiveVstMidiEvent" ? -1 : 0; }
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override
    {
        // Throwing before the base dispatcher lets the exceptions test check that the C entry
        // point still returns to the host.
        if (mThrowInDispatcher)
            throw std::runtime_error("failed call");
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }

    bool mThrowInProcess = false;
    bool mThrowInDispatcher = false;

private:
    Log& mLog;
    char mChunk[4] = {'a', 'b', 'c', 'd'};
};

class AudioEffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gHostCalls.clear();
        gHostText.clear();
    }
    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f)
    {
        // Goes through the AEffect's C dispatcher, as a host does, instead of calling the C++
        // method.
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    Log log;
    // log is declared before effect, which keeps a reference to it, and e is taken from effect
    // once effect is built. This member order is what makes the initializations valid.
    RecordingEffect effect{log};
    AEffect* e = effect.getAeffect();
};
} // namespace

TEST_F(AudioEffectTest, DispatcherReachesTheOperationOfEachOpcode)
{
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(effSetBlockSize, 0, 441);
    // Mains on reaches resume, and mains off reaches suspend.
    Dispatch(effMainsChanged, 0, 1);
    Dispatch(effMainsChanged, 0, 0);
    // One call sets both values: it logs rate then block, with 96000 and 64.
    Dispatch(effSetBlockSizeAndSampleRate, 0, 64, nullptr, 96000.0f);
    Dispatch(effSetProgram, 0, 1);
    char name[] = "Init";
    Dispatch(effSetProgramName, 0, 0, name);
    EXPECT_EQ(Dispatch(effGetProgram), 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open", "rate", "block", "resume", "suspend", "rate", "block",
                                                   "program1", "name:Init"}));
    EXPECT_EQ(log.floats, (std::vector<float>{48000.0f, 96000.0f}));
    EXPECT_EQ(log.ints, (std::vector<VstInt32>{441, 64}));

    EXPECT_EQ(Dispatch(effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(Dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(Dispatch(effKeysRequired), 0); // keys wanted answers 0
    // Index 3 lies within the four parameters, so the answer is 1.
    EXPECT_EQ(Dispatch(effCanBeAutomated, 3), 1);
    char canDo[] = "receiveVstMidiEvent";
    EXPECT_EQ(Dispatch(effCanDo, 0, 0, canDo), -1);
    EXPECT_EQ(Dispatch(9999), 0);
}

TEST_F(AudioEffectTest, ChunksAndEventsPassThroughWithTheirFlags)
{
    void* data = reinterpret_cast<void*>(0x1);
    // The index chooses the kind: 1 reaches the preset chunk and 0 the bank chunk, as the final
    // log shows. The result is the chunk's size.
    EXPECT_EQ(Dispatch(effGetChunk, 1, 0, &data), 4);
    EXPECT_EQ(std::string(static_cast<char*>(data), 4), "abcd");
    EXPECT_EQ(Dispatch(effGetChunk, 0, 0, &data), 4);
    char text[] = "xyz";
    // value is the size handed to setChunk: 3 over "xyz" logs all three bytes, and 2 logs "xy".
    EXPECT_EQ(Dispatch(effSetChunk, 1, 3, text), 1);
    EXPECT_EQ(Dispatch(effSetChunk, 0, 2, text), 1);
    // Empty chunks, sizes no chunk can have, and a missing buffer never reach the effect.
    EXPECT_EQ(Dispatch(effSetChunk, 1, 0, text), 0);
    EXPECT_EQ(Dispatch(effSetChunk, 0, -1, text), 0);
    EXPECT_EQ(Dispatch(effSetChunk, 0, VstIntPtr(1) << 32, text), 0);
    EXPECT_EQ(Dispatch(effSetChunk, 0, 5, nullptr), 0);
    EXPECT_EQ(Dispatch(effGetChunk, 0, 0, nullptr), 0);

    VstMidiEvent midi{};
    midi.type = kVstMidiType;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&midi);
    EXPECT_EQ(Dispatch(effProcessEvents, 0, 0, &events), 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"getchunk-preset", "getchunk-bank", "setchunk-preset:xyz",
                                                   "setchunk-bank:xy", "events1"}));
}

TEST_F(AudioEffectTest, EditorOpcodesReachTheEditorAndSetTheFlag)
{
    EXPECT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x42)), 0); // no editor yet
    bool deleted = false;
    auto* editor = new KeyEditor(&effect, log, &deleted);
    // Setting an editor raises effFlagsHasEditor in the AEffect that the host reads.
    effect.setEditor(editor);
    EXPECT_TRUE(e->flags & effFlagsHasEditor);

    ERect* rect = nullptr;
    EXPECT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->bottom, 300);
    EXPECT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x42)), 1);
    EXPECT_EQ(editor->getSystemWindow(), reinterpret_cast<void*>(0x42));
    // index carries the character, value the virtual key and opt the modifier, and all three
    // arrive in the editor.
    EXPECT_EQ(Dispatch(effEditKeyDown, 'a', VKEY_SHIFT, nullptr, MODIFIER_SHIFT), 1);
    EXPECT_EQ(log.ints, (std::vector<VstInt32>{'a', VKEY_SHIFT, MODIFIER_SHIFT}));
    Dispatch(effEditClose);
    EXPECT_FALSE(editor->isOpen());

    // Replacing the editor deletes the old one and clears the flag, so a key down afterwards
    // answers 0.
    effect.setEditor(nullptr); // the effect owned it
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(e->flags & effFlagsHasEditor);
    EXPECT_EQ(Dispatch(effEditKeyDown, 'a'), 0);
}

// Every text reaches the host cut to its buffer's documented size, terminator included, and not
// one byte beyond it is written.
TEST_F(AudioEffectTest, TextsAreCutToEachHostBufferSize)
{
    struct Case
    {
        VstInt32 opcode;
        std::size_t size;
    };
    const Case cases[] = {{effGetProgramName, kVstMaxProgNameLen},    {effGetParamLabel, kVstMaxParamStrLen},
                          {effGetParamDisplay, kVstMaxParamStrLen},   {effGetParamName, kVstParamNameRoom},
                          {effGetProgramNameIndexed, kVstMaxProgNameLen}, {effGetEffectName, kVstMaxEffectNameLen},
                          {effGetVendorString, kVstMaxVendorStrLen},  {effGetProductString, kVstMaxProductStrLen}};
    for (const Case& c : cases)
    {
        // The '#' fill shows both where the terminator lands and that the byte just past the
        // documented size stays untouched.
        std::vector<char> host(512, '#');
        Dispatch(c.opcode, 1, 0, host.data());
        // For example, a buffer of kVstMaxProgNameLen bytes holds kVstMaxProgNameLen - 1
        // characters, with the terminator at index size - 1.
        EXPECT_EQ(std::strlen(host.data()), c.size - 1) << "opcode " << c.opcode;
        EXPECT_EQ(host[c.size], '#') << "opcode " << c.opcode;
    }

    VstParameterProperties props;
    // Filling the struct with '#' first shows which bytes the dispatcher sets: future[0] reads 0
    // although the override never writes it.
    std::memset(&props, '#', sizeof props);
    ASSERT_EQ(Dispatch(effGetParameterProperties, 2, 0, &props), 1);
    EXPECT_EQ(std::strlen(props.label), kVstMaxLabelLen - 1);
    EXPECT_EQ(std::strlen(props.shortLabel), kVstMaxShortLabelLen - 1);
    EXPECT_EQ(std::strlen(props.categoryLabel), kVstMaxCategLabelLen - 1);
    EXPECT_EQ(props.flags, kVstParameterIsSwitch);
    EXPECT_EQ(props.displayIndex, 3);
    EXPECT_EQ(props.future[0], 0); // untouched fields arrive zeroed
}

TEST_F(AudioEffectTest, ParameterCallsOutsideTheRangeNeverReachTheEffect)
{
    // Tries one index below the range, the first index past it (kParams is 4, so indices run 0 to
    // 3) and the largest VstInt32.
    for (VstInt32 index : {-1, RecordingEffect::kParams, std::numeric_limits<VstInt32>::max()})
    {
        e->setParameter(e, index, 0.5f);
        EXPECT_EQ(e->getParameter(e, index), 0.0f);
        char text[16] = "unchanged";
        Dispatch(effGetParamName, index, 0, text);
        // The name buffer is set to an empty string instead of being left as it was.
        EXPECT_STREQ(text, "");
        VstParameterProperties props{};
        EXPECT_EQ(Dispatch(effGetParameterProperties, index, 0, &props), 0);
        EXPECT_EQ(Dispatch(effCanBeAutomated, index), 0);
    }
    Dispatch(effSetProgram, 0, 2); // two programs: 0 and 1
    Dispatch(effSetProgram, 0, -1);
    // Nothing reached the effect: neither the parameter calls nor the two program calls, so the
    // program stays 0.
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(Dispatch(effGetProgram), 0);
}

TEST_F(AudioEffectTest, ParameterValuesAreClampedAndNaNIgnored)
{
    // NaN is dropped, so no set0 is logged; 1.5 and -0.5 are limited to 1 and 0.
    e->setParameter(e, 0, std::nanf(""));
    e->setParameter(e, 1, 1.5f);
    e->setParameter(e, 2, -0.5f);
    e->setParameter(e, 3, 0.75f);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"set1", "set2", "set3"}));
    EXPECT_EQ(log.floats, (std::vector<float>{1.0f, 0.0f, 0.75f}));
    EXPECT_EQ(e->getParameter(e, 3), 0.25f);
}

TEST_F(AudioEffectTest, SampleRatesAndBlockSizesNoHostCouldMeanAreIgnored)
{
    Dispatch(effSetSampleRate, 0, 0, nullptr, 0.0f);
    Dispatch(effSetSampleRate, 0, 0, nullptr, -44100.0f);
    Dispatch(effSetSampleRate, 0, 0, nullptr, std::nanf(""));
    Dispatch(effSetBlockSize, 0, 0);
    Dispatch(effSetBlockSize, 0, -64);
    // Block sizes of 0, of -64 and of 2^40, beyond VstInt32's range, are dropped, as are the zero,
    // negative and NaN rates above.
    Dispatch(effSetBlockSize, 0, VstIntPtr(1) << 40);
    // With an unusable block size, the combined call drops its sample rate as well, and the log
    // stays empty.
    Dispatch(effSetBlockSizeAndSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(AudioEffectTest, AutomatedChangeIsSetThenReportedToTheHost)
{
    // The effect's own setParameter runs first, then one audioMasterAutomate with the index in
    // index and the value in opt.
    effect.setParameterAutomated(2, 0.5f);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"set2"}));
    ASSERT_EQ(gHostCalls.size(), 1u);
    EXPECT_EQ(gHostCalls[0].opcode, audioMasterAutomate);
    EXPECT_EQ(gHostCalls[0].index, 2);
    EXPECT_EQ(gHostCalls[0].opt, 0.5f);

    gHostCalls.clear();
    // Index 4 is past the last parameter, so no host call is made.
    effect.setParameterAutomated(RecordingEffect::kParams, 0.5f);
    EXPECT_TRUE(gHostCalls.empty());

    effect.beginEdit(1);
    effect.endEdit(1);
    effect.ioChanged();
    ASSERT_EQ(gHostCalls.size(), 3u);
    EXPECT_EQ(gHostCalls[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(gHostCalls[0].index, 1);
    EXPECT_EQ(gHostCalls[1].opcode, audioMasterEndEdit);
    EXPECT_EQ(gHostCalls[2].opcode, audioMasterIOChanged);
    // Reads the 2400 that FakeHost answers to audioMasterVersion.
    EXPECT_EQ(effect.getMasterVersion(), 2400);
}

TEST_F(AudioEffectTest, WithoutHostCallbackHostServicesAnswerNothing)
{
    Log quiet;
    RecordingEffect orphan(quiet, nullptr);
    // Without a callback the value still reaches the effect's setParameter; only the host services
    // answer false or 0.
    orphan.setParameterAutomated(0, 0.5f);
    EXPECT_FALSE(orphan.ioChanged());
    EXPECT_FALSE(orphan.beginEdit(0));
    EXPECT_EQ(orphan.getMasterVersion(), 0);
    EXPECT_EQ(quiet.calls, (std::vector<std::string>{"set0"}));
}

TEST_F(AudioEffectTest, HostStringsAreCutToTheirDocumentedSize)
{
    // 100 characters exceed the vendor buffer, so the copy handed back must be cut to
    // kVstMaxVendorStrLen - 1 characters, with the next byte still '#'.
    gHostText = std::string(100, 'V');
    std::vector<char> text(128, '#');
    EXPECT_TRUE(effect.getHostVendorString(text.data()));
    EXPECT_EQ(std::strlen(text.data()), kVstMaxVendorStrLen - 1);
    EXPECT_EQ(text[kVstMaxVendorStrLen], '#');
}

TEST_F(AudioEffectTest, ExceptionsNeverReachTheHost)
{
    float in0[4] = {}, in1[4] = {}, out0[4], out1[4];
    // out0 starts unset and out1 holds 9.0, and processReplacing writes 0.5 into out0 before
    // throwing. Every sum is 0 only if both outputs are zeroed after the throw.
    std::fill(std::begin(out1), std::end(out1), 9.0f);
    float* ins[] = {in0, in1};
    float* outs[] = {out0, out1};
    effect.mThrowInProcess = true;
    e->processReplacing(e, ins, outs, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(out0[k] + out1[k], 0.0f); // a failed block is silence

    effect.mThrowInDispatcher = true;
    // The exception is caught at the C entry point, which answers 0.
    EXPECT_EQ(Dispatch(effGetVstVersion), 0);
}

TEST(AudioEffectCloseTest, CloseDeletesTheEffect)
{
    Log log;
    bool destroyed = false;
    bool editorDeleted = false;
    log.destroyed = &destroyed;
    auto* effect = new RecordingEffect(log);
    effect->setEditor(new KeyEditor(effect, log, &editorDeleted));
    AEffect* e = effect->getAeffect();
    // effClose calls close, deletes the effect and with it the editor it owns, and answers 1, so
    // the test does not delete the effect itself.
    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(editorDeleted);
    // The editor logs nothing when deleted, so "close" is the only entry.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"close"}));
}
