/*
 * Tests a plug-in application that the host drives: what start-up builds, the exposed parameter
 * list, how changes reach the host, how host values are converted, private fonts, and what happens
 * when the driver model cannot be built. HostLog stands in for the host by recording each callback
 * as a word plus an index. The fixture starts a TestPlugin on a virtual-clock run loop, and Expose
 * must run before any host call so that the parameter list and callback exist. Changes made by the
 * editor reach the host only when Tick advances the loop.
 */
#include "DocumentTestSupport.h"
#include "ExpectZException.h"
#include "support/ZAlertCapture.h"
#include "support/ZAllocationGuard.h"
#include "support/ZFileTestDir.h"

#include "ZAudioDocument.h"
#include "ZAudioManager.h"
#include "ZBay.h"
#include "ZOutputBay.h"
#include "ZPlugin.h"
#include "ZPluginAudioDocument.h"
#include "ZPort.h"
#include "ZPrivateFonts.h"
#include "ZRunLoop.h"
#include "ZSignalBay.h"
#include "ZSignalDriver.h"
#include "ZSignalLooper.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace osmy;
using namespace osmy::test;

namespace {

// The host side as a log: "begin0", "set0", "end0".
class HostLog : public ZSetParameterFn
{
public:
    // The element is ignored and only the index is logged, so the tests compare just the order and
    // the positions of the calls.
    void SetParameter(const boost::shared_ptr<ZElement>&, int index) override { Add("set", index); }
    void BeginEdit(int index) override { Add("begin", index); }
    void EndEdit(int index) override { Add("end", index); }
    std::vector<std::string> log;

private:
    // Builds entries such as "set" with index 2, which gives "set2".
    void Add(const char* what, int index) { log.push_back(what + std::to_string(index)); }
};

// Registers ZPluginAudioDocument under the class name, so the document made at start can be cast
// to ZPluginAudioDocument, as the start-up test checks.
class TestPlugin : public ZPlugin
{
public:
    TestPlugin() { GetClassRegistry()->RegisterStandard<ZPluginAudioDocument>("TestPluginDocumentClass"); }
    ~TestPlugin() override = default;

    // Starts the application the way its looper does.
    void Start()
    {
        // DrainQueue handles the posted start code at once, so the document, audio manager and
        // looper exist when Start returns; without it the code would still be waiting in the
        // queue.
        PostCode(ZLOOPERSTART);
        DrainQueue();
    }
    std::string fontFolder;

protected:
    // Tests set fontFolder before CreateLooperWindow, which is when the fonts are loaded.
    std::string GetPrivateFontFolder() override { return fontFolder; }
};

// Declared as the fixture's first member so the module and framework classes are ready before the
// loop and the application are built.
struct ModuleSetUp
{
    ModuleSetUp()
    {
        PrepareModule();
        ZSignalBay::AddFrameworkClasses();
    }
};

// The plug-in of the test description, started: its document has the tree
// A(x exposed, y exposed, z), w exposed, and exposed ZPOS and ZBUFFER elements.
class ZPluginTest : public ::testing::Test
{
protected:
    // The resource and run loop must be set before Start, and the window must exist before the
    // current document is read.
    ZPluginTest()
    {
        mApp.SetAppResourceName(ZString("plugin_app.xml"));
        mApp.SetRunLoop(&mLoop);
        mApp.Start();
        mApp.CreateLooperWindow();
        mDocument = mApp.GetCurrentDocument();
        mHost.reset(new HostLog);
    }
    // SetIdleHook is called on the class, so the hook is cleared here to keep it from reaching
    // into the next test.
    ~ZPluginTest() override { ZLooper::SetIdleHook(nullptr); }

    void Expose()
    {
        mApp.CollectExposedElements(mDocument);
        mApp.SetParameterCallback(mHost);
    }
    // found starts empty, so an unknown name gives an empty pointer.
    boost::shared_ptr<ZElement> Find(const char* name)
    {
        boost::shared_ptr<ZElement> found;
        mDocument->FindChildElement(name, found);
        return found;
    }
    // Advancing the virtual clock runs the loop's timed work, which includes reporting pending
    // changes to the host.
    void Tick() { mLoop.Advance(42); }

    ModuleSetUp mModule;
    // Declared before mApp so it is destroyed after the application, which keeps the loop alive
    // for the application's window.
    ZRunLoop mLoop{ZRunLoop::Clock::Virtual};
    TestPlugin mApp;
    boost::shared_ptr<ZDocument> mDocument;
    boost::shared_ptr<HostLog> mHost;
};

} // namespace

TEST_F(ZPluginTest, StartUpBuildsAHostDrivenEngineAndAttachesTheDocument)
{
    ASSERT_FALSE(mApp.HasStartFailed());
    ASSERT_TRUE(mApp.GetPluginAudioManager());
    EXPECT_EQ(mApp.GetPluginAudioManager()->GetDriverModelName()->ToUTF8String(), "");
    boost::shared_ptr<ZSignalLooper> looper = mApp.GetSignalLooper();
    ASSERT_TRUE(looper);
    ASSERT_TRUE(looper->GetDriver());
    // A silent driver would run the network on its own; the host's calls must drive it instead.
    EXPECT_FALSE(boost::dynamic_pointer_cast<ZSilentDriver>(looper->GetDriver())) << "the host drives the network";
    // The driver stays stopped until the host starts processing.
    EXPECT_TRUE(looper->GetDriver()->IsStopped());

    auto document = boost::dynamic_pointer_cast<ZPluginAudioDocument>(mDocument);
    ASSERT_TRUE(document);
    // A mono output network feeds both channels of the output bay.
    ZBay* network = document->GetOutputNetwork().get();
    // The network is mono, so import 0 and import 1 of the output bay each have one route, both to
    // the network's export 0.
    for (int c = 0; c < 2; ++c) {
        ZPort* port = looper->GetOutputBay()->GetImport(c);
        ASSERT_EQ(port->CountRoutes(), 1) << c;
        EXPECT_EQ(port->GetRoute(0)->bay, network);
        EXPECT_EQ(port->GetRoute(0)->port, network->GetExport(0));
    }
    EXPECT_EQ(looper->GetSampleRate(), 44100.0f);
}

// The list is built depth first from exposed leaves only: x and y under A, then w, then the added
// child; A, z and the exposed parent are left out because they are not exposed leaves.
TEST_F(ZPluginTest, ExposedListHoldsTheExposedFloatAndDiscreteLeavesDepthFirst)
{
    // A float with children of its own is never a parameter.
    boost::shared_ptr<ZElement> parent(new ZElement("parent", ZFLOAT, nullptr));
    boost::shared_ptr<ZElement> child(new ZElement("child", ZFLOAT, nullptr));
    parent->SetExposed(true);
    child->SetExposed(true);
    parent->AddChildElement(child);
    mDocument->AddChildElement(parent);

    Expose();
    std::vector<std::string> names;
    for (int i = 0; i < mApp.GetParameterCount(); ++i)
        names.push_back(mApp.GetParameter(i)->GetName());
    // These positions are the parameter indices the host sees, so w is index 2.
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "w", "child"}));

    ZString label("unchanged");
    EXPECT_EQ(mApp.GetParameterLabel(label, 2).ToUTF8String(), "w");
    // -1, the count itself (4) and a far index are all out of range and give an empty pointer and
    // an empty label.
    for (int bad : {-1, 4, 1000}) {
        EXPECT_FALSE(mApp.GetParameter(bad)) << bad;
        EXPECT_TRUE(mApp.GetParameterLabel(label, bad).IsEmpty()) << bad;
    }
}

TEST_F(ZPluginTest, HostChangesAreNotEchoedAndOtherChangesAreReportedAtTheTick)
{
    Expose();
    auto x = Find("x");
    // The value is written straight away but marked as the host's own, so the next tick clears the
    // change flag without calling the host.
    mApp.SetParameterValue(x, 0.25f);
    EXPECT_EQ(x->GetZFloat(), 0.25f);
    Tick();
    EXPECT_TRUE(mHost->log.empty()) << "a host's own change is not reported back";
    EXPECT_FALSE(x->IsChanged());

    // An editor change is held until the next tick and then reported once as "set" at x's index 0.
    x->SetZFloat(0.5f, false); // the editor
    EXPECT_TRUE(mHost->log.empty()) << "reported at the tick, not at once";
    Tick();
    EXPECT_EQ(mHost->log, (std::vector<std::string>{"set0"}));
}

TEST_F(ZPluginTest, EditsReachTheHostAsBeginValueEndEvenForAClickShorterThanATick)
{
    Expose();
    auto x = Find("x");
    // Begin and end go to the host at once, but the value goes at the tick; the tick sends the
    // pending value before the end, so a click shorter than a tick still reaches the host in
    // order.
    mApp.BeginParameterEdit(x);
    x->SetZFloat(0.7f, false);
    mApp.EndParameterEdit(x);
    Tick();
    EXPECT_EQ(mHost->log, (std::vector<std::string>{"begin0", "set0", "end0"}));

    // A drag over ticks: each tick's value, then the last one before the end.
    mHost->log.clear();
    // The drag spans two ticks: the first tick reports 0.1, and EndParameterEdit sends the pending
    // 0.2 before "end0".
    mApp.BeginParameterEdit(x);
    x->SetZFloat(0.1f, false);
    Tick();
    x->SetZFloat(0.2f, false);
    mApp.EndParameterEdit(x);
    Tick();
    EXPECT_EQ(mHost->log, (std::vector<std::string>{"begin0", "set0", "set0", "end0"}));

    // A host's own write inside an edit is not reported.
    mHost->log.clear();
    mApp.BeginParameterEdit(x);
    // The host's own write marks nothing to report, so only begin and end reach the log.
    mApp.SetParameterValue(x, 0.3f);
    mApp.EndParameterEdit(x);
    Tick();
    EXPECT_EQ(mHost->log, (std::vector<std::string>{"begin0", "end0"}));
}

TEST_F(ZPluginTest, DiscreteValuesAreTruncatedClampedAndNaNIsRefused)
{
    Expose();
    auto y = Find("y");
    auto x = Find("x");
    // These cases show y's top value is 2: 99 and +inf clamp to it.
    y->SetDiscrete(2, true);
    EXPECT_EQ(mApp.GetParameterValue(y), 2.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value;
        int expected;
    } cases[] = {{1.7f, 1}, {99.0f, 2}, {-5.0f, 0}, {inf, 2}, {-inf, 0}, {0.0f, 0}, {nan, 0}};
    for (const Case& c : cases) {
        mApp.SetParameterValue(y, c.value);
        EXPECT_EQ(y->GetDiscrete(), c.expected) << c.value;
    }
    mApp.SetParameterValue(x, 0.4f);
    // For a float, NaN is refused and the previous 0.4 stays.
    mApp.SetParameterValue(x, nan);
    EXPECT_EQ(x->GetZFloat(), 0.4f);
    EXPECT_EQ(mApp.GetParameterValue(x), 0.4f);
    // z is not exposed, so the host reads 0 for it.
    EXPECT_EQ(mApp.GetParameterValue(Find("z")), 0.0f) << "not listed";
}

TEST_F(ZPluginTest, HostSetsAndGetsWithoutAllocating)
{
    Expose();
    auto x = Find("x");
    auto y = Find("y");
    // The elements are looked up before arming, so the guard counts only the set and get calls.
    ZAllocationGuard guard;
    guard.Arm();
    for (int i = 0; i < 100; ++i) {
        mApp.SetParameterValue(x, static_cast<float>(i) / 100.0f);
        mApp.SetParameterValue(y, static_cast<float>(i % 3));
        (void)mApp.GetParameterValue(x);
    }
    guard.Disarm();
    EXPECT_EQ(guard.GetAllocations(), 0u);
    EXPECT_EQ(guard.GetFrees(), 0u);
}

TEST_F(ZPluginTest, CollectingTwiceListsAndReportsBothPositions)
{
    Expose();
    // A second collection appends instead of replacing, giving 6 entries with w at 2 and 5; each
    // report then goes to every position the element holds.
    mApp.CollectExposedElements(mDocument);
    ASSERT_EQ(mApp.GetParameterCount(), 6);
    Find("w")->SetZFloat(0.5f, false);
    Tick();
    EXPECT_EQ(mHost->log, (std::vector<std::string>{"set2", "set5"}));
    mHost->log.clear();
    mApp.BeginParameterEdit(Find("w"));
    EXPECT_EQ(mHost->log, (std::vector<std::string>{"begin2", "begin5"}));
}

TEST_F(ZPluginTest, WithoutACallbackNothingIsReportedAndNothingFails)
{
    // No callback is set: the tick still clears the change flag and the value stays, with no host
    // to call.
    mApp.CollectExposedElements(mDocument);
    auto x = Find("x");
    mApp.BeginParameterEdit(x);
    x->SetZFloat(0.9f, false);
    mApp.EndParameterEdit(x);
    Tick();
    EXPECT_FALSE(x->IsChanged());
    EXPECT_EQ(mApp.GetParameterValue(x), 0.9f);
}

TEST_F(ZPluginTest, AudioManagerElementMustBeAnAudioManager)
{
    ZSignalLooper* before = mApp.GetSignalLooper().get();
    // A tag other than audiomanager throws with code -1, and the existing signal looper is kept.
    ExpectZException([&] { mApp.AddAudioManager(ParseElement("<windowmanager />")); }, -1,
                     "ZApp::AddAudioManager, XML tag is not a <audiomanager>.");
    EXPECT_EQ(mApp.GetSignalLooper().get(), before);
}

TEST(ZPluginFontsTest, PrivateFontsComeFromTheFolderBesideTheModule)
{
    // This test has no fixture, so it prepares the module itself.
    ModuleSetUp module;
    const std::filesystem::path face = "/usr/share/fonts/truetype/fonts-atarismall/AtariSmall.ttf";
    if (!std::filesystem::exists(face))
        GTEST_SKIP() << "fonts-atarismall is not installed";
    ZFileTestDir dir;
    std::filesystem::create_directories(dir.Path("fonts"));
    std::filesystem::copy_file(face, dir.Path("fonts") + "/AtariSmall.ttf");
    {
        // Any face in the folder answers for its own family only: a stand-in under its
        // own name does not give the user-interface typeface.
        ZRunLoop loop(ZRunLoop::Clock::Virtual); // outlives the application's window
        TestPlugin app;
        app.SetRunLoop(&loop);
        app.fontFolder = dir.Path("fonts");
        app.CreateLooperWindow();
        auto fonts = ZPrivateFontCollection::Current();
        ASSERT_TRUE(fonts);
        EXPECT_TRUE(fonts->FindFace("Atari"));
        // A face answers only for its own family, so the user-interface typeface is not found
        // while only this file is present.
        EXPECT_FALSE(fonts->FindFace(ZPlugin::kUserInterfaceTypeface));
        ZLooper::SetIdleHook(nullptr);
    }
    // The collection belongs to the application and is gone once the application is destroyed.
    EXPECT_FALSE(ZPrivateFontCollection::Current()) << "the application's fonts outlived it";
    // The same face, copied under the user-interface file name, must now answer for the
    // user-interface typeface.
    std::filesystem::copy_file(face, dir.Path("fonts") + "/" + ZPlugin::kUserInterfaceFontFile);
    // Runs two starts in a row to show that a later application loads the fonts again.
    for (int start = 0; start < 2; ++start) {
        // The user-interface font file answers for the typeface the layouts name, whatever
        // family the face inside carries, at every start of an application.
        ZRunLoop loop(ZRunLoop::Clock::Virtual); // outlives the application's window
        TestPlugin app;
        app.SetRunLoop(&loop);
        app.fontFolder = dir.Path("fonts");
        app.CreateLooperWindow();
        auto fonts = ZPrivateFontCollection::Current();
        ASSERT_TRUE(fonts);
        auto ui = fonts->FindFace("vosk 5PT"); // family names are matched without case
        ASSERT_TRUE(ui) << "start " << start;
        // The family reported is the one the layouts name, and the path is the file in the folder,
        // whatever the face inside calls itself.
        EXPECT_EQ(ui->GetFamily(), "Vosk 5pt");
        EXPECT_EQ(ui->GetPath(), dir.Path("fonts") + "/Vosk 5pt.ttf");
        EXPECT_TRUE(fonts->FindFace("Atari"));
        ZLooper::SetIdleHook(nullptr);
    }
    {
        // No folder: the application still starts, without private fonts.
        ZRunLoop loop(ZRunLoop::Clock::Virtual); // outlives the application's window
        TestPlugin app;
        app.SetRunLoop(&loop);
        // A folder that does not exist gives no private fonts but still gives a window.
        app.fontFolder = dir.Path("missing");
        app.CreateLooperWindow();
        EXPECT_TRUE(app.HasWindow());
        ZLooper::SetIdleHook(nullptr);
    }
}

TEST(ZPluginDriverModelTest, AModelThatCannotBeBuiltFailsTheInstanceInsteadOfRunningASilentThread)
{
    ModuleSetUp module;
    // The maker returns an empty pointer, so no driver can be built.
    ZPluginAudioManager::SetDriverMakerForTest([] { return boost::shared_ptr<ZSignalDriver>(); });
    {
        ZAlertCapture alerts;
        TestPlugin app;
        app.SetAppResourceName(ZString("plugin_app.xml"));
        app.Start();
        // Start fails and no looper is made, instead of falling back to a silent driver.
        EXPECT_TRUE(app.HasStartFailed());
        EXPECT_FALSE(app.GetSignalLooper());
        ZLooper::SetIdleHook(nullptr);
    }
    {
        // Standalone: the silent driver runs the network instead, after telling the user.
        ZPluginAudioManager::SetSilentFallback(true);
        ZAlertCapture alerts;
        ZPluginAudioManager manager(ParseElement("<audiomanager />"), nullptr);
        manager.BuildDriverModel({}, {}, {}, 44100.0f, 2, 16, 44100.0f, 2, 16);
        ZPluginAudioManager::SetSilentFallback(false);
        // The fallback tells the user once, with an error alert, before it runs the silent driver.
        ASSERT_EQ(alerts.Count(), 1u);
        EXPECT_EQ(alerts.At(0).caption, "Error");
        EXPECT_EQ(alerts.At(0).text, "Cannot Find Sound Device.");
        ASSERT_TRUE(manager.GetSignalLooper());
        auto silent = boost::dynamic_pointer_cast<ZSilentDriver>(manager.GetSignalLooper()->GetDriver());
        ASSERT_TRUE(silent);
        // The silent driver is running, unlike a host-driven one, and uses a block size of 512.
        EXPECT_FALSE(silent->IsStopped());
        EXPECT_EQ(manager.GetSignalLooper()->GetBlockSize(), 512u);
    }
    // Clears the maker so later tests build real drivers.
    ZPluginAudioManager::SetDriverMakerForTest(nullptr);
}
