// The VST adapter in process, over the plug-in test description: its parameters are
// x (float 0..1), y (discrete Off/Low/High) and w (float -1..1). The application's ticks run on a
// virtual run loop, so what reaches the host and when is exact.

#include "support/ZAlertCapture.h"
#include "support/ZAllocationGuard.h"

#include "ZBWKeys.h"
#include "ZElement.h"
#include "ZMidiManager.h"
#include "ZXMLDocument.h"
#include "ZMessageRegistry.h"
#include "ZPlugin.h"
#include "ZPluginAudioDocument.h"
#include "ZPluginModule.h"
#include "ZClassRegistry.h"
#include "ZRunLoop.h"
#include "ZVSTPlugin.h"
#include "ZVSTSetParameterFn.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace osmy;

namespace {

// The host: a log of what the effect reported, and an optional echo of automation.
struct Host
{
    // Each report the effect made to the host, as text and in order; the fixture clears it before
    // every test, so a test's expectations see only its own reports.
    static std::vector<std::string> log;
    // When non-null, automation reports for this effect are handed straight back to it through
    // setParameter, from inside the report; only TheHostsEchoOfAReportIsIgnored sets it, and the
    // fixture resets it in both constructor and destructor.
    static AEffect* echoTo;
    // The value handed back, which need not be the value that was reported.
    static float echoValue;

    // Answers the version query, logs automate, begin-edit and end-edit with their index, fills
    // vendor and product strings, and answers 0 to every other opcode.
    static VstIntPtr Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float opt)
    {
        switch (opcode) {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterAutomate:
            // std::to_string prints six decimals, so 0.75f logs as "set0=0.750000"; the tests
            // build their expected strings the same way so the texts match exactly.
            log.push_back("set" + std::to_string(index) + "=" + std::to_string(opt));
            // Hosts often hand an automation value straight back.
            if (echoTo && effect == echoTo)
                effect->setParameter(effect, index, echoValue);
            return 1;
        case audioMasterBeginEdit:
            log.push_back("begin" + std::to_string(index));
            return 1;
        case audioMasterEndEdit:
            log.push_back("end" + std::to_string(index));
            return 1;
        case audioMasterGetVendorString:
        case audioMasterGetProductString:
            // Writes into the buffer the effect passed in ptr.
            std::strcpy(static_cast<char*>(ptr), "test host");
            return 1;
        default:
            return 0;
        }
    }
};
std::vector<std::string> Host::log;
AEffect* Host::echoTo = nullptr;
float Host::echoValue = 0.0f;

// Set by TestPlugin's destructor; AFailedStartLeavesNothingBehind clears it after building its app
// and checks it after the failed construction.
bool gAppDestroyed = false;

// The plug-in document, recording the MIDI messages it is handed.
class MidiRecordingDocument : public ZPluginAudioDocument
{
public:
    using ZPluginAudioDocument::ZPluginAudioDocument;
    // Keeps every message whose code lies in the MIDI range (146 to 152 in the table below), then
    // passes it on so the document behaves as it otherwise would.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message && message->GetCode() >= ZMIDINOTEON && message->GetCode() <= ZMIDIPITCHBEND)
            midi.push_back(message);
        ZPluginAudioDocument::HandleZMessage(message);
    }
    // The recorded MIDI messages, in the order the document received them.
    std::vector<boost::shared_ptr<ZMessage>> midi;
};

class TestPlugin : public ZPlugin
{
public:
    // Registering under the class name the description uses makes its document a
    // MidiRecordingDocument.
    TestPlugin() { GetClassRegistry()->RegisterStandard<MidiRecordingDocument>("TestPluginDocumentClass"); }
    ~TestPlugin() override { gAppDestroyed = true; }
};

// Builds an application as the effect expects to receive it: the module attached, the description
// named, the loop set, and the start message run at once by draining the queue instead of waiting
// for the loop.
std::unique_ptr<ZPlugin> StartPlugin(ZRunLoop& loop, const char* description)
{
    ZPluginModule::Attach(nullptr);
    std::unique_ptr<ZPlugin> app(new TestPlugin);
    app->SetAppResourceName(ZString(description));
    app->SetRunLoop(&loop);
    app->PostCode(ZLOOPERSTART);
    app->DrainQueue();
    // Gathers the parameters the effect will expose only when a document loaded; a missing
    // description still returns the application, with no document.
    if (app->GetCurrentDocument())
        app->CollectExposedElements(app->GetCurrentDocument());
    return app;
}

class ZVSTPluginTest : public ::testing::Test
{
protected:
    // Each test gets a fresh effect over plugin_app.xml, with the log cleared, echo off and the
    // looper idle hook pointed at the adapter's tick.
    ZVSTPluginTest()
    {
        Host::log.clear();
        Host::echoTo = nullptr;
        mEffect = new ZVSTPlugin(&Host::Callback, StartPlugin(mLoop, "plugin_app.xml"));
        mEffect->GetApp()->CreateLooperWindow();
        ZLooper::SetIdleHook(&ZVSTPlugin::IdleTick);
        mAEffect = mEffect->getAeffect();
    }
    // Echo goes off before effClose; effClose deletes the effect, so there is no delete here, and
    // the idle hook is cleared only once the effect is gone.
    ~ZVSTPluginTest() override
    {
        Host::echoTo = nullptr;
        mAEffect->dispatcher(mAEffect, effClose, 0, 0, nullptr, 0.0f); // the effect deletes itself
        ZLooper::SetIdleHook(nullptr);
    }
    // The application's parameter at the host's index: 0 is x, 1 is y, 2 is w.
    boost::shared_ptr<ZElement> Element(int index) { return mEffect->GetApp()->GetParameter(index); }
    // Calls go through the AEffect function pointers, as a host's would.
    void Set(int index, float value) { mAEffect->setParameter(mAEffect, index, value); }
    float Get(int index) { return mAEffect->getParameter(mAEffect, index); }
    // Advancing the virtual clock by 42 runs one application tick, where changes are found and
    // queued MIDI becomes messages.
    void Tick() { mLoop.Advance(42); }
    // The host's idle call: what the ticks found for the host goes out now.
    void HostIdle() { mAEffect->dispatcher(mAEffect, effIdle, 0, 0, nullptr, 0.0f); }

    // A virtual clock moves only on Advance, so ticks happen exactly where a test calls Tick.
    ZRunLoop mLoop{ZRunLoop::Clock::Virtual};
    ZVSTPlugin* mEffect = nullptr;
    AEffect* mAEffect = nullptr;
};

} // namespace

TEST_F(ZVSTPluginTest, ChoicesAndRangesNormaliseBothWays)
{
    // The three parameters of plugin_app.xml: x, y and w.
    ASSERT_EQ(mAEffect->numParams, 3);
    auto y = Element(1);
    // Three choices: x (n - 1) truncated.
    const struct {
        float host;
        int choice;
        float readBack;
    } choices[] = {{0.0f, 0, 0.0f}, {0.49f, 0, 0.0f}, {0.5f, 1, 0.5f}, {0.99f, 1, 0.5f}, {1.0f, 2, 1.0f}};
    for (const auto& c : choices) {
        Set(1, c.host);
        EXPECT_EQ(y->GetDiscrete(), c.choice) << c.host;
        EXPECT_EQ(Get(1), c.readBack) << c.host;
    }
    // What the effect reports maps back to the same choice.
    y->SetDiscrete(1, true);
    // The reported value, written back, lands on the same choice.
    Set(1, Get(1));
    EXPECT_EQ(y->GetDiscrete(), 1);

    auto w = Element(2); // -1 .. 1
    // w spans −1..1: 0.75 maps to −1 + 0.75 × 2 = 0.5, and reading gives 0.75 again.
    Set(2, 0.75f);
    EXPECT_FLOAT_EQ(w->GetZFloat(), 0.5f);
    EXPECT_FLOAT_EQ(Get(2), 0.75f);
    // Out of range clamps; NaN and bad indexes change nothing.
    Set(2, 7.0f);
    EXPECT_FLOAT_EQ(w->GetZFloat(), 1.0f);
    // A NaN value and the indexes −1 and 3 (one past numParams) are ignored; w stays at its
    // clamped 1.
    Set(2, std::numeric_limits<float>::quiet_NaN());
    Set(-1, 0.0f);
    Set(3, 0.0f);
    EXPECT_FLOAT_EQ(w->GetZFloat(), 1.0f);
    // An index out of range reads as 0.
    EXPECT_EQ(Get(3), 0.0f);
}

TEST_F(ZVSTPluginTest, HostChangesAreNotEchoedEditorChangesAreReportedInsideTheirGesture)
{
    // A host write, even across two ticks, produces no automation report.
    Set(0, 0.25f);
    Tick();
    Tick();
    EXPECT_TRUE(Host::log.empty()) << "the host is not told its own change";
    EXPECT_FLOAT_EQ(Element(0)->GetZFloat(), 0.25f);

    // The editor: press, drag, release shorter than a tick.
    ZPlugin* app = mEffect->GetApp();
    auto x = Element(0);
    app->BeginParameterEdit(x);
    x->SetZFloat(0.75f, false);
    // The whole gesture falls inside one tick, yet the host hears begin, the final value and end,
    // in that order, at its next idle call.
    app->EndParameterEdit(x);
    Tick();
    EXPECT_TRUE(Host::log.empty()) << "made outside a host call: waits for the host's idle";
    HostIdle();
    EXPECT_EQ(Host::log, (std::vector<std::string>{"begin0", "set0=" + std::to_string(0.75f), "end0"}));

    // A discrete element reports its choice over its last choice.
    Host::log.clear();
    // A discrete report is choice / (choices − 1): choice 2 of 3 gives 2 / 2 = 1.0; with no edit
    // begun there is no begin or end.
    Element(1)->SetDiscrete(2, false);
    Tick();
    HostIdle();
    EXPECT_EQ(Host::log, (std::vector<std::string>{"set1=" + std::to_string(1.0f)}));
}

TEST_F(ZVSTPluginTest, TheHostsEchoOfAReportIsIgnored)
{
    // While the effect reports x = 0.6 the callback writes 0.1 back; x keeping 0.6 and the log
    // holding only the single set show the write made during the report is dropped.
    Host::echoTo = mAEffect;
    Host::echoValue = 0.1f; // a host that hands back something else than it was told
    auto x = Element(0);
    x->SetZFloat(0.6f, false);
    Tick();
    HostIdle();
    ASSERT_EQ(Host::log.size(), 1u);
    EXPECT_FLOAT_EQ(x->GetZFloat(), 0.6f);
    // Outside a report the same call is a host write.
    Set(0, 0.1f);
    EXPECT_FLOAT_EQ(x->GetZFloat(), 0.1f);
}

TEST_F(ZVSTPluginTest, TextsShowValuesAndFitTheHostsBuffers)
{
    char text[64];
    // Filling with 'X' shows exactly how many bytes the effect writes.
    std::memset(text, 'X', sizeof text);
    mAEffect->dispatcher(mAEffect, effGetParamDisplay, 1, 0, text, 0.0f);
    EXPECT_STREQ(text, "Off");
    // 0.25 on w's −1..1 range is −0.5, shown with two decimals.
    Set(2, 0.25f);
    std::memset(text, 'X', sizeof text);
    mAEffect->dispatcher(mAEffect, effGetParamDisplay, 2, 0, text, 0.0f);
    EXPECT_STREQ(text, "-0.50");
    // The text and its terminator stay inside kVstMaxParamStrLen bytes; the byte at that index is
    // untouched.
    EXPECT_EQ(text[kVstMaxParamStrLen], 'X') << "nothing past the documented 8 bytes";

    // A standalone decibel element, to test formatting outside the description.
    ZElement number("n", ZFLOAT, nullptr);
    number.SetRange(-144.0f, 20000.0f, true);
    number.SetUnits(kUnitsDecibels);
    const struct {
        float value;
        const char* shown;
    } numbers[] = {{-20.0f, "-20.0dB"}, {0.5f, "0.50 dB"}, {-96.0f, "-96.0dB"}, {-0.001f, "0.00 dB"},
                   {-144.0f, "-144 dB"}, {12345.0f, "12345dB"}, {-12345.6f, "-12346"}};
    // Each expected text fits in 8 bytes: the space before "dB" goes first, then the unit
    // ("-12346"); −0.001 shows no minus sign.
    for (const auto& n : numbers) {
        number.SetZFloat(n.value, true);
        EXPECT_EQ(ZVSTPlugin::DisplayText(number, kVstMaxParamStrLen), n.shown) << n.value;
    }

    VstParameterProperties properties{};
    // Index 0 is the float x, so its label is "x" and it carries no flags.
    ASSERT_EQ(mAEffect->dispatcher(mAEffect, effGetParameterProperties, 0, 0, &properties, 0.0f), 1);
    EXPECT_STREQ(properties.label, "x");
    EXPECT_EQ(properties.flags, 0) << "only two-choice switches are flagged";
}

TEST_F(ZVSTPluginTest, AnElementThatCannotBeAutomatedIsReportedNotSent)
{
    ZAlertCapture alerts;
    // A position element has no normalised value to send, so SetParameter raises one alert and the
    // host hears nothing.
    boost::shared_ptr<ZElement> position(new ZElement("p", ZPOS, nullptr));
    ZVSTSetParameterFn fn(mEffect);
    fn.SetParameter(position, 0);
    EXPECT_TRUE(Host::log.empty());
    ASSERT_EQ(alerts.Count(), 1u);
    EXPECT_NE(alerts.At(0).text.find("non-automatable element"), std::string::npos);
}

namespace {

// A host's event list: MIDI events made from (status, data 1, data 2), and a
// non-MIDI event in front that the effect skips.
class HostEvents
{
public:
    explicit HostEvents(const std::vector<std::array<int, 3>>& bytes)
    {
        mMidi.resize(bytes.size());
        // Room for the list header plus n + 1 event pointers, written past the header's declared
        // array.
        mStorage.resize(sizeof(VstEvents) + (bytes.size() + 1) * sizeof(VstEvent*));
        auto* list = reinterpret_cast<VstEvents*>(mStorage.data());
        list->numEvents = static_cast<VstInt32>(bytes.size() + 1);
        // The leading SysEx event counts in numEvents but is not MIDI, so the effect must skip it.
        mOther.type = kVstSysExType;
        list->events[0] = &mOther;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            mMidi[i].type = kVstMidiType;
            mMidi[i].byteSize = sizeof(VstMidiEvent);
            // Each event gets its own frame offset, i.
            mMidi[i].deltaFrames = static_cast<VstInt32>(i);
            for (int b = 0; b < 3; ++b)
                mMidi[i].midiData[b] = static_cast<char>(bytes[i][static_cast<std::size_t>(b)]);
            list->events[i + 1] = reinterpret_cast<VstEvent*>(&mMidi[i]);
        }
    }
    // The list points into mMidi and mOther, so a HostEvents must stay in place and outlive every
    // dispatch that uses it.
    VstEvents* Get() { return reinterpret_cast<VstEvents*>(mStorage.data()); }

private:
    std::vector<unsigned char> mStorage;
    std::vector<VstMidiEvent> mMidi;
    VstEvent mOther{};
};

std::string Describe(const ZMessage& message)
{
    uint8_t channel = 0, which = 0, amount = 0;
    uint16_t big = 0;
    // Starting at −1 means a message without a timestamp, or with a negative one, counts as
    // incomplete.
    int64_t timestamp = -1;
    const bool complete = message.FindUInt8("Channel", &channel) && message.FindUInt8("Which", &which) &&
                          message.FindUInt8("Amount", &amount) && message.FindUInt16("BigAmount", &big) &&
                          message.FindInt64("Timestamp", &timestamp) && timestamp >= 0;
    // Any missing field turns the whole text into "incomplete", which fails the comparison against
    // the table.
    if (!complete)
        return "incomplete";
    return std::to_string(message.GetCode()) + " ch" + std::to_string(channel) + " which" + std::to_string(which) +
           " amount" + std::to_string(amount) + " big" + std::to_string(big);
}

class ZVSTPluginMidiTest : public ZVSTPluginTest
{
protected:
    MidiRecordingDocument& Document()
    {
        // A reference dynamic_cast throws std::bad_cast if the effect's document is not the
        // recording one.
        return dynamic_cast<MidiRecordingDocument&>(*mEffect->GetDocument());
    }
    VstIntPtr Send(HostEvents& events)
    {
        return mAEffect->dispatcher(mAEffect, effProcessEvents, 0, 0, events.Get(), 0.0f);
    }
    std::vector<std::string> Received()
    {
        std::vector<std::string> texts;
        for (const auto& m : Document().midi)
            texts.push_back(Describe(*m));
        return texts;
    }
};

} // namespace

TEST_F(ZVSTPluginMidiTest, EventsBecomeMessagesAtTheTickInOrder)
{
    const struct
    {
        std::array<int, 3> bytes;
        const char* message; // null: none
    } table[] = {
        {{0x93, 60, 100}, "146 ch3 which60 amount100 big0"},
        {{0x92, 61, 0}, "147 ch2 which61 amount0 big0"}, // note-on without velocity
        {{0x80, 62, 40}, "147 ch0 which62 amount40 big0"},
        {{0xA1, 63, 70}, "148 ch1 which63 amount70 big0"},
        {{0xBF, 7, 127}, "149 ch15 which7 amount127 big0"},
        {{0xC4, 12, 99}, "150 ch4 which12 amount0 big0"},
        {{0xD5, 80, 33}, "151 ch5 which80 amount0 big0"},
        {{0xE0, 0x00, 0x40}, "152 ch0 which0 amount64 big8192"}, // the centre
        {{0xE6, 0x7F, 0x7F}, "152 ch6 which127 amount127 big16383"},
        {{0x7F, 1, 2}, nullptr}, // a data byte
        {{0xF0, 1, 2}, nullptr}, // system messages
        {{0xF8, 0, 0}, nullptr},
        {{0xFF, 0, 0}, nullptr},
    };
    std::vector<std::array<int, 3>> bytes;
    std::vector<std::string> expected;
    for (const auto& row : table) {
        bytes.push_back(row.bytes);
        if (row.message)
            expected.push_back(row.message);
    }
    HostEvents events(bytes);
    ZAlertCapture alerts;
    test::ZAllocationGuard guard;
    // The guard is armed only around the audio-thread call: it must neither allocate nor free.
    guard.Arm();
    const VstIntPtr result = Send(events);
    guard.Disarm();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(guard.GetAllocations(), 0u);
    EXPECT_EQ(guard.GetFrees(), 0u);
    // Events are only queued on the audio call; messages are made at the next tick.
    EXPECT_TRUE(Document().midi.empty()) << "nothing is made on the audio thread";

    Tick();
    EXPECT_EQ(Received(), expected);
    EXPECT_EQ(mEffect->GetDroppedMidiEvents(), 0u);
    EXPECT_EQ(alerts.Count(), 0u) << "the document takes the messages without complaint";

    // Each event once: the next tick hands on nothing new.
    Tick();
    // A second tick delivers nothing again: each event becomes exactly one message.
    EXPECT_EQ(Document().midi.size(), expected.size());
}

// An application with a MIDI manager, for a keys view fed from the host.
class KeysApp : public ZPlugin
{
public:
    // A manager of its own, so the keys view has a MIDI manager to update.
    ZMidiManager* GetMidiManager() override { return &manager; }
    ZMidiManager manager{"midi", nullptr};
};

TEST_F(ZVSTPluginMidiTest, AHostNoteReachesAKeysView)
{
    // 0x91 is note-on on channel 1; a note-on with velocity 0 arrives as a note-off.
    HostEvents events({{0x90, 60, 100}, {0x91, 64, 90}, {0x90, 60, 0}}); // the last: velocity 0, a note-off
    Send(events);
    Tick();
    const auto messages = Document().midi;
    ASSERT_EQ(messages.size(), 3u);

    // Made after the ticks: a second application must not take the effect's place.
    KeysApp keysApp;
    const std::string xml = "<view name=\"keys\" class=\"ZMidiBWKeysView\"/>";
    ZXMLDocument description(xml.data(), static_cast<int>(xml.size()));
    // The keys view belongs to keysApp, not to the effect's application.
    ZMidiBWKeysView keys(description.GetChild(0), &keysApp);
    keys.HandleZMessage(messages[0]);
    keys.HandleZMessage(messages[1]);
    EXPECT_TRUE(keys.IsNoteOn(60));
    EXPECT_TRUE(keys.IsNoteOn(64));
    // Note state is tracked in the manager as well as in the view.
    EXPECT_TRUE(keysApp.manager.IsNoteOn(64));
    keys.HandleZMessage(messages[2]);
    EXPECT_FALSE(keys.IsNoteOn(60));
    EXPECT_FALSE(keysApp.manager.IsNoteOn(60));
}

TEST_F(ZVSTPluginMidiTest, EventsBeyondTheQueuesRoomAreDroppedAndCounted)
{
    std::vector<std::array<int, 3>> bytes(ZVSTPlugin::kMidiQueueSize + 5);
    // i % 128 keeps the controller number a valid data byte.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = {0xB0, static_cast<int>(i % 128), 1};
    HostEvents events(bytes);
    Send(events);
    // The five events past kMidiQueueSize are counted at the audio call itself, before any tick.
    EXPECT_EQ(mEffect->GetDroppedMidiEvents(), 5u);
    Tick();
    // The queue's whole capacity arrives at the tick; the last delivered is event kMidiQueueSize −
    // 1, so the first ones were kept.
    ASSERT_EQ(Document().midi.size(), ZVSTPlugin::kMidiQueueSize);
    // The first ones came, in order.
    EXPECT_EQ(Describe(*Document().midi.back()),
              "149 ch0 which" + std::to_string((ZVSTPlugin::kMidiQueueSize - 1) % 128) + " amount1 big0");

    // Room again after the tick; the idle call delivers too.
    HostEvents more({{0x90, 1, 1}});
    Send(more);
    // The idle call hands queued events to the document as a tick does.
    mAEffect->dispatcher(mAEffect, effIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(Describe(*Document().midi.back()), "146 ch0 which1 amount1 big0");
    // The drop count is cumulative: neither tick nor idle resets it.
    EXPECT_EQ(mEffect->GetDroppedMidiEvents(), 5u);

    // Odd lists change nothing.
    EXPECT_EQ(mAEffect->dispatcher(mAEffect, effProcessEvents, 0, 0, nullptr, 0.0f), 0);
    VstEvents empty{};
    empty.numEvents = -3;
    EXPECT_EQ(mAEffect->dispatcher(mAEffect, effProcessEvents, 0, 0, &empty, 0.0f), 1);
}

TEST_F(ZVSTPluginMidiTest, TheEffectDoesNotAskForMidi)
{
    char receive[] = "receiveVstMidiEvent";
    // The effect accepts events through effProcessEvents but neither claims MIDI input nor flags
    // itself a synth.
    EXPECT_EQ(mAEffect->dispatcher(mAEffect, effCanDo, 0, 0, receive, 0.0f), 0);
    EXPECT_EQ(mAEffect->flags & effFlagsIsSynth, 0);
}

TEST(ZVSTPluginStartTest, AFailedStartLeavesNothingBehind)
{
    // An application without an audio document: the effect cannot be made, and the application goes with it.
    ZRunLoop loop{ZRunLoop::Clock::Virtual};
    std::unique_ptr<ZPlugin> app = StartPlugin(loop, "no_such_description.xml");
    // Cleared after StartPlugin, so only the destruction inside the failed constructor can set it.
    gAppDestroyed = false;
    // The constructor throws and destroys the application it was handed.
    EXPECT_THROW(ZVSTPlugin(&Host::Callback, std::move(app)), ZException);
    EXPECT_TRUE(gAppDestroyed);

    // A description that cannot be built: main answers null and the host goes on.
    ZAlertCapture alerts;
    // Create answers null and raises at least one alert instead of throwing to the host.
    EXPECT_EQ(ZVSTPlugin::Create(&Host::Callback), nullptr);
    EXPECT_GE(alerts.Count(), 1u);
    EXPECT_EQ(ZVSTPlugin::Create(nullptr), nullptr);
    // No fixture here, so the idle hook is cleared by hand.
    ZLooper::SetIdleHook(nullptr);
}

TEST(ZPluginModuleTest, DetachDestroysTheMessageRegistryAndAttachMakesItAgain)
{
    ZPluginModule::Attach(nullptr);
    ASSERT_NE(GetMessageRegistry(), nullptr);
    // Detach destroys the registry and leaves the module detached.
    ZPluginModule::Detach();
    EXPECT_EQ(GetMessageRegistry(), nullptr);
    EXPECT_FALSE(ZPluginModule::IsAttached());
    // A host may load the module again in the same process.
    ZPluginModule::Attach(nullptr);
    EXPECT_NE(GetMessageRegistry(), nullptr);
    EXPECT_TRUE(ZPluginModule::IsAttached());
    ZRunLoop loop(ZRunLoop::Clock::Virtual);
    // After a second Attach an application starts and loads its document again.
    EXPECT_TRUE(StartPlugin(loop, "plugin_app.xml")->GetCurrentDocument());
}
