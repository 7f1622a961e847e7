// The VST editor in process, over a small editor description (a 450 x 452 child window with a
// knob on parameter "w" and a number field on "x"): headless native windows, window timers and
// ticks on a virtual clock; and on an Xvfb server of the test's own, pumped by the module's
// service thread, for where the keys go.

#include "support/ZAlertCapture.h"

#include "ZClassRegistry.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZFrameworkLock.h"
#include "ZHeadlessBackend.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPlugin.h"
#include "ZPluginAudioDocument.h"
#include "ZPluginModule.h"
#include "ZRunLoop.h"
#include "ZVSTEditor.h"
#include "ZModuleEditorServices.h"
#include "ZVSTPlugin.h"
#include "ZView.h"
#include "ZWindow.h"
#include "ZXlibBackend.h"
#include "zlib/linux/window/ZXvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros must not reach the headers above.
#include "zlib/linux/window/ZXKeyRouting.h"

using namespace osmy;

namespace {

// The host: what the effect reported, and on which thread.
struct EditorHost
{
    static std::vector<std::string> log;
    static std::vector<std::thread::id> threads;

    static VstIntPtr Callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float opt)
    {
        switch (opcode) {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterAutomate:
            Record("set" + std::to_string(index) + "=" + std::to_string(opt));
            return 1;
        case audioMasterBeginEdit:
            Record("begin" + std::to_string(index));
            return 1;
        case audioMasterEndEdit:
            Record("end" + std::to_string(index));
            return 1;
        case audioMasterGetVendorString:
        case audioMasterGetProductString:
            std::strcpy(static_cast<char*>(ptr), "test host");
            return 1;
        default:
            return 0;
        }
    }
    static void Record(const std::string& what)
    {
        log.push_back(what);
        threads.push_back(std::this_thread::get_id());
    }
};
std::vector<std::string> EditorHost::log;
std::vector<std::thread::id> EditorHost::threads;

// A knob as the product's controls behave: press begins the edit, a drag up raises the value
// (50 px for the whole range), release ends it. It records the key messages it gets as focus.
class TestKnobView : public ZView
{
public:
    TestKnobView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message && (message->mCode == ZKEYDOWN || message->mCode == ZTEXTINPUT))
            keys.push_back(message);
        if (message && message->mCode == ZSAMPLERATECHANGED)
            rates.push_back(message);
        ZView::HandleZMessage(message);
    }
    void MouseDown(const ZPoint& point, std::uint32_t) override
    {
        mStart = point;
        SetTracking(true, true);
    }
    void MouseMoved(const ZPoint& point, std::uint32_t) override
    {
        if (boost::shared_ptr<ZElement> element = GetElement())
            element->SetZFloat(std::clamp(static_cast<float>(mStart.y - point.y) / 50.0f, -1.0f, 1.0f), false);
    }
    void MouseUp(const ZPoint&, std::uint32_t) override
    {
        if (IsTracking())
            SetTracking(false, true);
    }

    std::vector<boost::shared_ptr<ZMessage>> keys;
    std::vector<boost::shared_ptr<ZMessage>> rates;

private:
    ZPoint mStart{0, 0};
};

class TestEditorPlugin : public ZPlugin
{
public:
    TestEditorPlugin()
    {
        GetClassRegistry()->RegisterStandard<ZPluginAudioDocument>("TestPluginDocumentClass");
        GetClassRegistry()->RegisterStandard<TestKnobView>("TestKnobViewClass");
        ZModuleEditorServices::RegisterViewClasses(this);
    }
};

std::unique_ptr<ZPlugin> StartEditorPlugin(ZRunLoop& loop, const char* description)
{
    std::unique_ptr<ZPlugin> app(new TestEditorPlugin);
    app->SetAppResourceName(ZString(description));
    app->SetRunLoop(&loop);
    app->PostCode(ZLOOPERSTART);
    app->DrainQueue();
    if (app->GetCurrentDocument())
        app->CollectExposedElements(app->GetCurrentDocument());
    return app;
}

// The module as a host loads it, with headless windows and the test's clock.
struct EditorWorld
{
    EditorWorld()
    {
        ZPluginModule::Attach(nullptr);
        ZWindowBackend::SetCurrent(&backend);
        ZWindow::SetTimerLoop(&loop);
        ZModuleEditorServices::AttachModule();
    }
    ~EditorWorld()
    {
        ZModuleEditorServices::DetachModule();
        ZWindow::SetTimerLoop(nullptr);
        ZWindowBackend::SetCurrent(nullptr);
    }
    ZHeadlessBackend backend;
    ZRunLoop loop{ZRunLoop::Clock::Virtual};
};

class ZVSTEditorTest : public ::testing::Test
{
protected:
    ZVSTEditorTest()
    {
        EditorHost::log.clear();
        EditorHost::threads.clear();
        mEffect = new ZVSTPlugin(&EditorHost::Callback, StartEditorPlugin(world.loop, "vst_editor_app.xml"));
        mAEffect = mEffect->getAeffect();
    }
    ~ZVSTEditorTest() override
    {
        if (mAEffect)
            Dispatch(effClose); // the effect deletes itself
    }
    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return mAEffect->dispatcher(mAEffect, opcode, index, value, ptr, opt);
    }
    void* Parent() { return reinterpret_cast<void*>(uintptr_t{0x4200001}); }
    ZWindow* Window() { return mEffect->GetVSTEditor()->GetWindow(); }
    TestKnobView* Knob()
    {
        boost::shared_ptr<ZView> view;
        EXPECT_TRUE(Window()->FindView("knob", view));
        return dynamic_cast<TestKnobView*>(view.get());
    }

    EditorWorld world;
    ZVSTPlugin* mEffect = nullptr;
    AEffect* mAEffect = nullptr;
};

} // namespace

TEST_F(ZVSTEditorTest, OpensAsOneChildOfTheHostsWindowPerOpenAndLeavesNoneAfterClose)
{
    EXPECT_NE(mAEffect->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    ASSERT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 452);
    EXPECT_EQ(rect->right, 450);

    const std::size_t before = world.backend.GetWindowCount();
    for (int cycle = 0; cycle < 5; ++cycle) {
        ASSERT_EQ(Dispatch(effEditOpen, 0, 0, Parent()), 1);
        ZNativeWindow* native = Window()->GetNativeWindow();
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->GetParent(), static_cast<ZWindowHandle>(reinterpret_cast<uintptr_t>(Parent())));
        EXPECT_TRUE(Window()->IsVisible());
        const ZWindowHandle handle = native->GetHandle();
        // A host that opens twice keeps its one window.
        ASSERT_EQ(Dispatch(effEditOpen, 0, 0, Parent()), 1);
        EXPECT_EQ(Window()->GetHandle(), handle);
        Dispatch(effEditIdle);
        EXPECT_EQ(world.backend.GetScreenPixels(handle).size(), 450u * 452u) << "painted";
        Dispatch(effEditClose);
        EXPECT_EQ(Window()->GetNativeWindow(), nullptr);
        EXPECT_EQ(world.backend.Find(handle), nullptr);
        EXPECT_EQ(world.backend.GetWindowCount(), before) << "cycle " << cycle;
    }
    // Idle and keys without an open editor touch nothing.
    EXPECT_EQ(Dispatch(effEditIdle), 1);

    // The host destroys its window before close: the window goes with it, close and the next open work.
    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, Parent()), 1);
    Window()->GetNativeWindow()->OnDestroyed();
    Dispatch(effEditIdle);
    Dispatch(effEditClose);
    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, Parent()), 1);
    EXPECT_NE(Window()->GetNativeWindow(), nullptr);
    Dispatch(effEditClose);
    EXPECT_EQ(world.backend.GetWindowCount(), before);
}

TEST_F(ZVSTEditorTest, KeysReachTheFocusViewThroughThePinnedMap)
{
    const std::map<uint8_t, uint8_t> pinned = {{1, 8},   {2, 9},   {9, 35},  {10, 36}, {11, 37}, {12, 38},
                                               {13, 39}, {14, 40}, {22, 46}, {54, 16}, {55, 17}};
    EXPECT_EQ(mEffect->GetVSTEditor()->GetKeyMap(), pinned);

    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, Parent()), 1);
    TestKnobView* knob = Knob();
    ASSERT_NE(knob, nullptr);
    // Without a focus view no key is used: the host keeps them all.
    EXPECT_EQ(Dispatch(effEditKeyDown, 'a', 0), 0);
    EXPECT_EQ(Dispatch(effEditKeyDown, 0, 11), 0) << "left";
    EXPECT_TRUE(knob->keys.empty());
    Window()->SetFocusView(knob);

    for (const auto& [virt, key] : pinned) {
        knob->keys.clear();
        ASSERT_EQ(Dispatch(effEditKeyDown, 0, virt), 1) << int(virt);
        ASSERT_EQ(knob->keys.size(), 1u);
        uint8_t sent = 0;
        int32_t shift = -1;
        EXPECT_EQ(knob->keys[0]->mCode, ZKEYDOWN);
        EXPECT_TRUE(knob->keys[0]->FindUInt8("Key", &sent));
        EXPECT_TRUE(knob->keys[0]->FindInt32("shift", &shift));
        EXPECT_EQ(sent, key) << int(virt);
        EXPECT_EQ(shift, virt == 54 ? 1 : 0) << int(virt);
    }

    // Text keys: the numeric pad, enter, return, decimal and plain characters.
    struct Text
    {
        VstInt32 character;
        uint8_t virt;
        std::string text;
    };
    std::vector<Text> texts = {{0, 19, "\x03"}, {0, 4, "\r"}, {0, 38, "."}, {'a', 0, "a"}, {'Z', 0, "Z"}};
    for (uint8_t virt = 24; virt <= 33; ++virt)
        texts.push_back({0, virt, std::string(1, static_cast<char>('0' + virt - 24))});
    for (const Text& t : texts) {
        knob->keys.clear();
        ASSERT_EQ(Dispatch(effEditKeyDown, t.character, t.virt), 1) << int(t.virt);
        ASSERT_EQ(knob->keys.size(), 1u);
        ZString text;
        EXPECT_EQ(knob->keys[0]->mCode, ZTEXTINPUT);
        EXPECT_TRUE(knob->keys[0]->FindString("Text", &text));
        EXPECT_EQ(text.ToUTF8String(), t.text) << int(t.virt);
    }

    // The host keeps the space bar and keys that type nothing.
    knob->keys.clear();
    EXPECT_EQ(Dispatch(effEditKeyDown, 0, 7), 0);
    EXPECT_EQ(Dispatch(effEditKeyDown, ' ', 0), 0);
    EXPECT_EQ(Dispatch(effEditKeyDown, 0, 40), 0) << "F1";
    EXPECT_TRUE(knob->keys.empty());
    Dispatch(effEditClose);
}

TEST_F(ZVSTEditorTest, AKnobDragReachesTheHostAsAGestureOnTheThreadThatCallsEditorIdle)
{
    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, Parent()), 1);
    // The drag arrives on another thread (as the X pump on the service thread), with the lock held.
    std::thread pump([this] {
        ZFrameworkLockGuard lock;
        ZNativeWindow* native = Window()->GetNativeWindow();
        native->OnButton(1, true, ZPoint(120, 120), {}, 1000);
        native->OnMotion(ZPoint(120, 110), {});
        world.loop.Advance(42); // a tick finds the first value; the host has not idled since
        native->OnMotion(ZPoint(120, 95), {});
        world.loop.Advance(42);
        native->OnButton(1, false, ZPoint(120, 95), {}, 1200);
    });
    pump.join();
    EXPECT_TRUE(EditorHost::log.empty()) << "nothing reaches the host from a thread it did not call on";

    Dispatch(effEditIdle);
    // The values found while the host was away: only the latest of the gesture.
    EXPECT_EQ(EditorHost::log, (std::vector<std::string>{"begin2", "set2=" + std::to_string(0.75f), "end2"}));
    for (std::thread::id id : EditorHost::threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_FLOAT_EQ(mEffect->GetApp()->GetParameter(2)->GetZFloat(), 0.5f);

    // A drag on the host's thread, pumped by its editor idle, goes out within that idle.
    EditorHost::log.clear();
    ZNativeWindow* native = Window()->GetNativeWindow();
    {
        ZFrameworkLockGuard lock;
        native->OnButton(1, true, ZPoint(120, 120), {}, 5000);
        native->OnMotion(ZPoint(120, 145), {});
        native->OnButton(1, false, ZPoint(120, 145), {}, 5200);
    }
    Dispatch(effEditIdle);
    EXPECT_EQ(EditorHost::log, (std::vector<std::string>{"begin2", "set2=" + std::to_string(0.25f), "end2"}));
    Dispatch(effEditClose);
}

TEST_F(ZVSTEditorTest, TheWindowHearsOfANewSampleRate)
{
    TestKnobView* knob = Knob();
    ASSERT_NE(knob, nullptr);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f); // no change: nothing new
    ASSERT_EQ(knob->rates.size(), 1u);
    float rate = 0.0f;
    EXPECT_TRUE(knob->rates[0]->FindFloat("rate", &rate));
    EXPECT_EQ(rate, 48000.0f);
}

TEST_F(ZVSTEditorTest, CloseDuringADragEndsTheGesture)
{
    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, Parent()), 1);
    Window()->GetNativeWindow()->OnButton(1, true, ZPoint(120, 120), {}, 1000);
    Dispatch(effEditClose);
    Dispatch(effIdle);
    EXPECT_EQ(EditorHost::log, (std::vector<std::string>{"begin2", "end2"}));
}

TEST(ZVSTEditorLayerTest, AnEditorWindowThatCannotBeMadeFailsTheEffectCleanly)
{
    EditorWorld world;
    std::unique_ptr<ZPlugin> app = StartEditorPlugin(world.loop, "vst_editor_broken.xml");
    ASSERT_NE(app->GetCurrentDocument(), nullptr) << "the processing side loaded";
    try {
        ZVSTPlugin effect(&EditorHost::Callback, std::move(app));
        ADD_FAILURE() << "an effect without its editor";
    } catch (const ZException& error) {
        EXPECT_EQ(error.GetMessage().ToUTF8String(), "Could Not Create The VST Editor Layer.");
    }
}

// The editor as a host shows it: a child of the host's X window, its connection pumped by the
// module's service thread, the host's idle calls on the test's thread.
TEST(ZVSTEditorXlibTest, KeysGoToTheHostsWindowUnlessTheEditorEditsText)
{
    test::ZXvfbServer server;
    if (server.GetDisplay().empty())
        GTEST_SKIP() << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    test::ZXKeyHost host(server.GetDisplay(), 500, 500);
    ASSERT_TRUE(host.IsOpen());

    ZPluginModule::Attach(nullptr);
    ZWindowBackend::SetCurrent(backend.get());
    {
        ZFrameworkLockGuard lock;
        ZModuleEditorServices::AttachModule(); // window timers on the service loop, as in a host
    }
    ZRunLoop appLoop(ZRunLoop::Clock::Virtual);
    auto* effect = new ZVSTPlugin(&EditorHost::Callback, StartEditorPlugin(appLoop, "vst_editor_app.xml"));
    AEffect* aeffect = effect->getAeffect();
    auto dispatch = [&](VstInt32 opcode, void* ptr = nullptr) { return aeffect->dispatcher(aeffect, opcode, 0, 0, ptr, 0.0f); };
    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(host.GetWindow()));

    ASSERT_EQ(dispatch(effEditOpen, parent), 1);
    test::ZXKeyRoutingEditor editor;
    editor.window = effect->GetVSTEditor()->GetWindow();
    editor.knob = ZPoint(120, 120);
    editor.edit = ZPoint(230, 110);
    editor.editName = "edit";
    editor.idle = [&] { dispatch(effEditIdle); };
    test::CheckKeyRouting(host, editor);

    // The host's own key calls still reach the focus view.
    {
        boost::shared_ptr<ZView> edit;
        ZFrameworkLockGuard lock;
        ASSERT_TRUE(editor.window->FindView("edit", edit));
        edit->SetFocus(true);
    }
    EXPECT_EQ(aeffect->dispatcher(aeffect, effEditKeyDown, '7', 0, nullptr, 0.0f), 1);
    {
        boost::shared_ptr<ZView> edit;
        ZFrameworkLockGuard lock;
        ASSERT_TRUE(editor.window->FindView("edit", edit));
        EXPECT_NE(dynamic_cast<ZTextEdit*>(edit.get())->GetText().ToStdString().find('7'), std::string::npos);
    }

    dispatch(effEditClose);
    dispatch(effClose); // the effect deletes itself
    {
        ZFrameworkLockGuard lock;
        ZModuleEditorServices::DetachModule();
    }
    ZWindowBackend::SetCurrent(nullptr);
    backend.reset();
}
