// The VST adapter in process, over the plug-in test description: its parameters are
// x (float 0..1), y (discrete Off/Low/High) and w (float -1..1). The application's ticks run on a
// virtual run loop, so what reaches the host and when is exact.

#include "support/ZAlertCapture.h"

#include "ZElement.h"
#include "ZMessageRegistry.h"
#include "ZPlugin.h"
#include "ZPluginAudioDocument.h"
#include "ZPluginModule.h"
#include "ZClassRegistry.h"
#include "ZRunLoop.h"
#include "ZVSTPlugin.h"
#include "ZVSTSetParameterFn.h"

#include <gtest/gtest.h>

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
    static std::vector<std::string> log;
    static AEffect* echoTo;
    static float echoValue;

    static VstIntPtr Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float opt)
    {
        switch (opcode) {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterAutomate:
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

bool gAppDestroyed = false;

class TestPlugin : public ZPlugin
{
public:
    TestPlugin() { GetClassRegistry()->RegisterStandard<ZPluginAudioDocument>("TestPluginDocumentClass"); }
    ~TestPlugin() override { gAppDestroyed = true; }
};

std::unique_ptr<ZPlugin> StartPlugin(ZRunLoop& loop, const char* description)
{
    ZPluginModule::Attach(nullptr);
    std::unique_ptr<ZPlugin> app(new TestPlugin);
    app->SetAppResourceName(ZString(description));
    app->SetRunLoop(&loop);
    app->PostCode(ZLOOPERSTART);
    app->DrainQueue();
    if (app->GetCurrentDocument())
        app->CollectExposedElements(app->GetCurrentDocument());
    return app;
}

class ZVSTPluginTest : public ::testing::Test
{
protected:
    ZVSTPluginTest()
    {
        Host::log.clear();
        Host::echoTo = nullptr;
        mEffect = new ZVSTPlugin(&Host::Callback, StartPlugin(mLoop, "plugin_app.xml"));
        mEffect->GetApp()->CreateLooperWindow();
        ZLooper::SetIdleHook(&ZVSTPlugin::IdleTick);
        mAEffect = mEffect->getAeffect();
    }
    ~ZVSTPluginTest() override
    {
        Host::echoTo = nullptr;
        mAEffect->dispatcher(mAEffect, effClose, 0, 0, nullptr, 0.0f); // the effect deletes itself
        ZLooper::SetIdleHook(nullptr);
    }
    boost::shared_ptr<ZElement> Element(int index) { return mEffect->GetApp()->GetParameter(index); }
    void Set(int index, float value) { mAEffect->setParameter(mAEffect, index, value); }
    float Get(int index) { return mAEffect->getParameter(mAEffect, index); }
    void Tick() { mLoop.Advance(42); }

    ZRunLoop mLoop{ZRunLoop::Clock::Virtual};
    ZVSTPlugin* mEffect = nullptr;
    AEffect* mAEffect = nullptr;
};

} // namespace

TEST_F(ZVSTPluginTest, ChoicesAndRangesNormaliseBothWays)
{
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
    Set(1, Get(1));
    EXPECT_EQ(y->GetDiscrete(), 1);

    auto w = Element(2); // -1 .. 1
    Set(2, 0.75f);
    EXPECT_FLOAT_EQ(w->GetZFloat(), 0.5f);
    EXPECT_FLOAT_EQ(Get(2), 0.75f);
    // Out of range clamps; NaN and bad indexes change nothing.
    Set(2, 7.0f);
    EXPECT_FLOAT_EQ(w->GetZFloat(), 1.0f);
    Set(2, std::numeric_limits<float>::quiet_NaN());
    Set(-1, 0.0f);
    Set(3, 0.0f);
    EXPECT_FLOAT_EQ(w->GetZFloat(), 1.0f);
    EXPECT_EQ(Get(3), 0.0f);
}

TEST_F(ZVSTPluginTest, HostChangesAreNotEchoedEditorChangesAreReportedInsideTheirGesture)
{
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
    app->EndParameterEdit(x);
    Tick();
    EXPECT_EQ(Host::log, (std::vector<std::string>{"begin0", "set0=" + std::to_string(0.75f), "end0"}));

    // A discrete element reports its choice over its last choice.
    Host::log.clear();
    Element(1)->SetDiscrete(2, false);
    Tick();
    EXPECT_EQ(Host::log, (std::vector<std::string>{"set1=" + std::to_string(1.0f)}));
}

TEST_F(ZVSTPluginTest, TheHostsEchoOfAReportIsIgnored)
{
    Host::echoTo = mAEffect;
    Host::echoValue = 0.1f; // a host that hands back something else than it was told
    auto x = Element(0);
    x->SetZFloat(0.6f, false);
    Tick();
    ASSERT_EQ(Host::log.size(), 1u);
    EXPECT_FLOAT_EQ(x->GetZFloat(), 0.6f);
    // Outside a report the same call is a host write.
    Set(0, 0.1f);
    EXPECT_FLOAT_EQ(x->GetZFloat(), 0.1f);
}

TEST_F(ZVSTPluginTest, TextsShowValuesAndFitTheHostsBuffers)
{
    char text[64];
    std::memset(text, 'X', sizeof text);
    mAEffect->dispatcher(mAEffect, effGetParamDisplay, 1, 0, text, 0.0f);
    EXPECT_STREQ(text, "Off");
    Set(2, 0.25f);
    std::memset(text, 'X', sizeof text);
    mAEffect->dispatcher(mAEffect, effGetParamDisplay, 2, 0, text, 0.0f);
    EXPECT_STREQ(text, "-0.50");
    EXPECT_EQ(text[kVstMaxParamStrLen], 'X') << "nothing past the documented 8 bytes";

    ZElement number("n", ZFLOAT, nullptr);
    number.SetRange(-144.0f, 20000.0f, true);
    number.SetUnits(kUnitsDecibels);
    const struct {
        float value;
        const char* shown;
    } numbers[] = {{-20.0f, "-20.0dB"}, {0.5f, "0.50 dB"}, {-96.0f, "-96.0dB"}, {-0.001f, "0.00 dB"},
                   {-144.0f, "-144 dB"}, {12345.0f, "12345dB"}, {-12345.6f, "-12346"}};
    for (const auto& n : numbers) {
        number.SetZFloat(n.value, true);
        EXPECT_EQ(ZVSTPlugin::DisplayText(number, kVstMaxParamStrLen), n.shown) << n.value;
    }

    VstParameterProperties properties{};
    ASSERT_EQ(mAEffect->dispatcher(mAEffect, effGetParameterProperties, 0, 0, &properties, 0.0f), 1);
    EXPECT_STREQ(properties.label, "x");
    EXPECT_EQ(properties.flags, 0) << "only two-choice switches are flagged";
}

TEST_F(ZVSTPluginTest, AnElementThatCannotBeAutomatedIsReportedNotSent)
{
    ZAlertCapture alerts;
    boost::shared_ptr<ZElement> position(new ZElement("p", ZPOS, nullptr));
    ZVSTSetParameterFn fn(mEffect);
    fn.SetParameter(position, 0);
    EXPECT_TRUE(Host::log.empty());
    ASSERT_EQ(alerts.Count(), 1u);
    EXPECT_NE(alerts.At(0).text.find("non-automatable element"), std::string::npos);
}

TEST(ZVSTPluginStartTest, AFailedStartLeavesNothingBehind)
{
    // An application without an audio document: the effect cannot be made, and the application goes with it.
    ZRunLoop loop{ZRunLoop::Clock::Virtual};
    std::unique_ptr<ZPlugin> app = StartPlugin(loop, "no_such_description.xml");
    gAppDestroyed = false;
    EXPECT_THROW(ZVSTPlugin(&Host::Callback, std::move(app)), ZException);
    EXPECT_TRUE(gAppDestroyed);

    // A description that cannot be built: main answers null and the host goes on.
    ZAlertCapture alerts;
    EXPECT_EQ(ZVSTPlugin::Create(&Host::Callback), nullptr);
    EXPECT_GE(alerts.Count(), 1u);
    EXPECT_EQ(ZVSTPlugin::Create(nullptr), nullptr);
    ZLooper::SetIdleHook(nullptr);
}

TEST(ZPluginModuleTest, DetachDestroysTheMessageRegistryAndAttachMakesItAgain)
{
    ZPluginModule::Attach(nullptr);
    ASSERT_NE(GetMessageRegistry(), nullptr);
    ZPluginModule::Detach();
    EXPECT_EQ(GetMessageRegistry(), nullptr);
    EXPECT_FALSE(ZPluginModule::IsAttached());
    // A host may load the module again in the same process.
    ZPluginModule::Attach(nullptr);
    EXPECT_NE(GetMessageRegistry(), nullptr);
    EXPECT_TRUE(ZPluginModule::IsAttached());
    ZRunLoop loop(ZRunLoop::Clock::Virtual);
    EXPECT_TRUE(StartPlugin(loop, "plugin_app.xml")->GetCurrentDocument());
}
