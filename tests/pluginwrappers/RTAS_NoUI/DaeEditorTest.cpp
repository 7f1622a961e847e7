// The DAE editor in process: the editor application over a small editor
// description (tests/fixtures/apps/rtas_view.xml), its proxies, its document's
// rules, the edit path through the host's controls, and the child window
// placed in a host port, on the headless window backend; and where the keys
// go with the editor in a host's X window on an Xvfb server of the test's own.

#include "CTemplateCustomUI.h"
#include "CTemplateProcess.h"
#include "DAE_PluginWindow.h"
#include "MorvaneEditorLink.h"
#include "MorvaneProduct.h"
#include "ZBuffer.h"
#include "ZDAEViewDocument.h"
#include "ZDAEViewElement.h"
#include "ZException.h"
#include "ZFrameworkLock.h"
#include "ZHandler.h"
#include "ZHeadlessBackend.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZNativeWindow.h"
#include "ZPluginDAEView.h"
#include "ZPluginModule.h"
#include "ZRunLoop.h"
#include "ZModuleEditorServices.h"
#include "ZView.h"
#include "ZServiceThread.h"
#include "ZWindow.h"
#include "ZXlibBackend.h"
#include "engine/ZDaePort.h"
#include "zlib/linux/window/ZXvfbServer.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// Xlib last: its macros must not reach the headers above.
#include "zlib/linux/window/ZXKeyRouting.h"

using namespace osmy;

namespace {

class RecordingHost : public dae::IDAEHostProcess
{
public:
    using Event = std::tuple<char, std::int32_t, std::int32_t>;
    void ControlValueChanged(std::int32_t control, std::int32_t value) override { events.emplace_back('v', control, value); }
    void TouchBegan(std::int32_t control) override { events.emplace_back('t', control, 0); }
    void TouchEnded(std::int32_t control) override { events.emplace_back('r', control, 0); }
    std::vector<Event> events;
};

struct Released {
    void operator()(CTemplateProcessRTAS* process) const { process->Release(); }
};

// Counts the change notices it gets through the looper's queue.
class ChangeCounter : public ZHandler
{
public:
    explicit ChangeCounter(ZLooper* looper) : ZHandler("counter", looper) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message && message->mCode == ZELEMENTCHANGED)
            ++changes;
    }
    int changes = 0;
};
using Process = std::unique_ptr<CTemplateProcessRTAS, Released>;

// The module's window layer on the headless backend with a virtual clock, and the host's
// extension library loaded (it answers for ports and brackets the drawing).
class DaeEditorTest : public ::testing::Test
{
protected:
    DaeEditorTest() : mLoop(ZRunLoop::Clock::Virtual)
    {
        ZPluginModule::Attach(&RegisterMorvaneCommands);
        ZWindowBackend::SetCurrent(&mBackend);
        ZWindow::SetTimerLoop(&mLoop);
        {
            ZFrameworkLockGuard lock;
            ZModuleEditorServices::AttachModule();
        }
        // What the module's group registers at its initialisation.
        dae::RegisterCustomViewFactory(CTemplateProcess::kCustomViewName, &NewTemplateNoUIView);
        static void* extension = dlopen(DAE_TEST_EXTENSION_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
        EXPECT_NE(extension, nullptr) << dlerror();
    }
    ~DaeEditorTest() override
    {
        ZWindow::SetTimerLoop(nullptr);
        ZWindowBackend::SetCurrent(nullptr);
    }

    Process Start()
    {
        Process process(new CTemplateProcessRTAS());
        EXPECT_EQ(process->Initialize(&mHost, 64, 44100.0), dae::kDAENoErr);
        EXPECT_TRUE(process->HasEditor());
        return process;
    }
    static int IndexOf(ITemplateProcess& bridge, const char* name)
    {
        for (int i = 0; i < bridge.GetParameterCount(); ++i)
            if (std::string(bridge.GetViewDocument()->GetProxy(i)->GetName()) == name)
                return i;
        return -1;
    }

    ZHeadlessBackend mBackend;
    ZRunLoop mLoop;
    RecordingHost mHost;
};

} // namespace

TEST_F(DaeEditorTest, ProxiesStandForTheParametersAndHoldNoValueOfTheirOwn)
{
    Process process = Start();
    ITemplateProcess& bridge = *process;
    ZDAEViewDocument* document = bridge.GetViewDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->CountProxies(), bridge.GetParameterCount());
    for (int i = 0; i < bridge.GetParameterCount(); ++i) {
        boost::shared_ptr<ZDAEViewElement> proxy = document->GetProxy(i);
        SCOPED_TRACE(proxy->GetName());
        EXPECT_EQ(proxy->GetTarget(), bridge.GetProcessingApp()->GetParameter(i));
        EXPECT_EQ(proxy->GetType(), proxy->GetTarget()->GetType());
        EXPECT_EQ(document->FindParameterIndex(proxy.get()), i);
        EXPECT_EQ(bridge.GetViewApp()->GetParameter(i), proxy);
        // What the proxy shows is what the host's control holds.
        float host = -1.0f;
        process->PullControlValue(i + 2, &host);
        if (proxy->GetType() == ZFLOAT) {
            EXPECT_EQ(proxy->Min(), proxy->GetTarget()->Min());
            EXPECT_EQ(proxy->Max(), proxy->GetTarget()->Max());
            EXPECT_EQ(proxy->GetZFloatDefault(), proxy->GetTarget()->GetZFloatDefault());
            EXPECT_FLOAT_EQ(proxy->GetZFloat(), host);
            EXPECT_FLOAT_EQ(proxy->GetNormalizedValue(), (host - proxy->Min()) / (proxy->Max() - proxy->Min()));
        } else {
            EXPECT_EQ(proxy->CountDiscreteValues(), proxy->GetTarget()->CountDiscreteValues());
            EXPECT_EQ(proxy->GetDiscrete(), static_cast<int>(host));
        }
    }
    EXPECT_EQ(bridge.GetViewApp()->GetParameter(bridge.GetParameterCount()), nullptr);
    EXPECT_EQ(bridge.GetViewApp()->GetParameterCount(), 0);

    // A float proxy set to a value stores nothing: it reads back the host control (quantised
    // by the host's 32-bit range), and the processing element took the value through it.
    const int click = IndexOf(bridge, "ClickThreshold");
    ASSERT_GE(click, 0);
    boost::shared_ptr<ZDAEViewElement> proxy = document->GetProxy(click);
    const float value = proxy->Min() + 0.37f * (proxy->Max() - proxy->Min());
    proxy->SetZFloat(value, false); // a silent one only sets the host control (see below)
    float host = 0.0f;
    process->PullControlValue(click + 2, &host);
    EXPECT_EQ(proxy->GetZFloat(), host);
    EXPECT_NEAR(host, value, 1e-3f * (proxy->Max() - proxy->Min()));
    EXPECT_NEAR(proxy->GetTarget()->GetZFloat(), value, 1e-3f * (proxy->Max() - proxy->Min()));
    // The range stays the target's whatever the host holds.
    EXPECT_EQ(proxy->Range(), proxy->GetTarget()->Range());
    // A clamped set (a wheel turn, a key) is limited to that range and reaches the host.
    proxy->SetZFloatClamped(proxy->Max() + 10.0f, false);
    process->PullControlValue(click + 2, &host);
    EXPECT_FLOAT_EQ(host, proxy->Max());
    EXPECT_FLOAT_EQ(proxy->GetNormalizedValue(), 1.0f);
}

TEST_F(DaeEditorTest, ProxyOperationsOfTheWrongKindThrowTheirTexts)
{
    Process process = Start();
    ZDAEViewDocument* document = process->GetViewDocument();
    boost::shared_ptr<ZDAEViewElement> discrete, continuous;
    for (int i = 0; i < document->CountProxies(); ++i)
        (document->GetProxy(i)->GetType() == ZDISCRETE ? discrete : continuous) = document->GetProxy(i);
    ASSERT_TRUE(discrete && continuous);
    using Call = std::function<void(ZDAEViewElement&)>;
    const std::vector<std::tuple<const char*, bool, Call>> cases = {
        {"SetDiscrete() called on a non discrete element.", true, [](ZDAEViewElement& e) { e.SetDiscrete(0, false); }},
        {"GetDiscrete() called on a non discrete element.", true, [](ZDAEViewElement& e) { e.GetDiscrete(); }},
        {"CountDiscreteValues() called on a non discrete element.", true,
         [](ZDAEViewElement& e) { e.CountDiscreteValues(); }},
        {"GetDiscreteString() called on a non discrete element.", true,
         [](ZDAEViewElement& e) { e.GetDiscreteString(0); }},
        {"GetDiscreteDefault() called on a non discrete element.", true,
         [](ZDAEViewElement& e) { e.GetDiscreteDefault(); }},
        {"SetZFloat() called on a non float element.", false, [](ZDAEViewElement& e) { e.SetZFloat(0, false); }},
        {"GetZFloat() called on a non float element.", false, [](ZDAEViewElement& e) { e.GetZFloat(); }},
        {"GetZFloatDefault() called on a non float element.", false, [](ZDAEViewElement& e) { e.GetZFloatDefault(); }},
        {"Range() called on a non float element.", false, [](ZDAEViewElement& e) { e.Range(); }},
        {"Min() called on a non float element.", false, [](ZDAEViewElement& e) { e.Min(); }},
        {"Max() called on a non float element.", false, [](ZDAEViewElement& e) { e.Max(); }},
    };
    for (const auto& [text, onFloat, call] : cases) {
        SCOPED_TRACE(text);
        ZDAEViewElement& wrong = onFloat ? *continuous : *discrete;
        try {
            call(wrong);
            ADD_FAILURE() << "no exception";
        } catch (const ZException& error) {
            EXPECT_EQ(error.GetMessage().ToStdString(), text);
        }
    }
    for (ZDAEViewElement* proxy : {discrete.get(), continuous.get()}) {
        try {
            proxy->SetRange(0, 1, true);
            ADD_FAILURE() << "no exception";
        } catch (const ZException& error) {
            EXPECT_EQ(error.GetMessage().ToStdString(), "SetRange() called on a ZDAEViewElement.");
        }
    }
}

TEST_F(DaeEditorTest, ViewDocumentClassTestComparesWholeNames)
{
    Process process = Start();
    ZDAEViewDocument* document = process->GetViewDocument();
    const std::vector<std::pair<const char*, bool>> cases = {
        {"MorvaneDAEViewDocumentClass", true},   {"MorvaneDAEViewDocumentClas", false},
        {"MorvaneDAEViewDocumentClassX", false}, {"morvanedaeviewdocumentclass", false},
        {"ZDAEViewDocumentClass", true},         {"ZPluginAudioDocumentClass", true},
        {"ZDocumentClass", true},                {"", false},
        {nullptr, false},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name ? name : "(null)");
        EXPECT_EQ(document->IsKindOf(name), expected);
    }
}

// A host value equal to the element's tells the element's handlers nothing, but the editor's
// proxy is still told (so the editor shows what the host holds); a changed one tells both once.
TEST_F(DaeEditorTest, EqualHostValuesNotifyOnlyTheProxy)
{
    Process process = Start();
    ITemplateProcess& bridge = *process;
    process->Idle();
    for (const char* name : {"HumMode", "ClickThreshold"}) {
        SCOPED_TRACE(name);
        const int i = IndexOf(bridge, name);
        ASSERT_GE(i, 0);
        boost::shared_ptr<ZDAEViewElement> proxy = bridge.GetViewDocument()->GetProxy(i);
        const boost::shared_ptr<ZElement>& target = proxy->GetTarget();
        const bool discrete = target->GetType() == ZDISCRETE;
        ChangeCounter onTarget(bridge.GetProcessingApp()), onProxy(bridge.GetViewApp());
        target->AddHandler(&onTarget);
        proxy->AddHandler(&onProxy);
        auto hostSets = [&](float value) {
            // What the host applies from the audio thread or its own: the bridge's setter.
            if (discrete)
                bridge.SetDiscreteParameter(i, static_cast<int>(value));
            else
                bridge.SetFloatParameter(i, value);
            process->Idle();
            process->Idle();
        };
        const float now = discrete ? static_cast<float>(target->GetDiscrete()) : target->GetZFloat();
        hostSets(now);
        EXPECT_EQ(onTarget.changes, 0);
        EXPECT_EQ(onProxy.changes, 1);
        const float other = discrete ? (now == 0.0f ? 1.0f : 0.0f) : target->Min() + 0.5f * target->Range();
        ASSERT_NE(other, now);
        hostSets(other);
        EXPECT_EQ(onTarget.changes, 1);
        EXPECT_EQ(onProxy.changes, 2);
        target->RemoveHandler(&onTarget);
        proxy->RemoveHandler(&onProxy);
    }
}

// The host's state (the extension library's entry 521) is polled at each idle call and kept;
// while the host holds the SDK's idle state the host is not asked and the last value stays.
TEST_F(DaeEditorTest, HostStateFollowsTheHostAtIdle)
{
    void* extension = dlopen(DAE_TEST_EXTENSION_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(extension, nullptr);
    auto setState = reinterpret_cast<void (*)(std::int32_t)>(dlsym(extension, "DigiExtSetHostState"));
    auto polls = reinterpret_cast<int (*)()>(dlsym(extension, "DigiExtHostStatePolls"));
    dlclose(extension);
    ASSERT_TRUE(setState && polls);
    Process process = Start();
    setState(0);
    process->Idle();
    EXPECT_EQ(process->GetHostState(), 0);
    for (std::int32_t state : {5, -3, 0x7FFFFFFF}) {
        setState(state);
        const int before = polls();
        process->Idle();
        EXPECT_EQ(polls(), before + 1);
        EXPECT_EQ(process->GetHostState(), state);
    }
    process->SetIdleState(true);
    setState(9);
    const int before = polls();
    for (int k = 0; k < 3; ++k)
        process->Idle();
    EXPECT_EQ(polls(), before) << "asked while the SDK's idle state holds";
    EXPECT_EQ(process->GetHostState(), 0x7FFFFFFF);
    process->SetIdleState(false);
    process->Idle();
    EXPECT_EQ(process->GetHostState(), 9);
    setState(0);
}

TEST_F(DaeEditorTest, EditPathRunsThroughTheHostControlWithoutEcho)
{
    Process process = Start();
    ITemplateProcess& bridge = *process;
    process->Idle();
    mHost.events.clear();
    boost::shared_ptr<ZWindow> window = bridge.GetViewWindow();
    ASSERT_TRUE(window);
    boost::shared_ptr<ZView> knob;
    ASSERT_TRUE(window->FindView("ClickKnob", knob));
    const int click = IndexOf(bridge, "ClickThreshold");
    const std::int32_t control = click + 2;
    // The view is bound to the proxy, not to the processing element.
    ASSERT_EQ(knob->GetElement(), bridge.GetViewDocument()->GetProxy(click));
    boost::shared_ptr<ZElement> target = bridge.GetProcessingApp()->GetParameter(click);

    {
        ZFrameworkLockGuard lock; // as the service thread holds it while it dispatches
        window->SetTrackingView(true, knob.get(), true); // the mouse press
        const float value = target->Min() + 0.25f * (target->Max() - target->Min());
        knob->GetElement()->SetZFloat(value, false);
        EXPECT_NEAR(target->GetZFloat(), value, 1e-3f * (target->Max() - target->Min()));
        window->SetTrackingView(false, knob.get(), true); // the release
    }
    // Nothing reaches the host before its idle call; then touch, value, release, and no echo.
    EXPECT_TRUE(mHost.events.empty());
    process->Idle();
    process->Idle();
    std::int32_t hostValue = 0;
    process->GetControlValue(control, &hostValue);
    const std::vector<RecordingHost::Event> expected = {
        {'t', control, 0}, {'v', control, hostValue}, {'r', control, 0}};
    EXPECT_EQ(mHost.events, expected);
}

// A silent write on a band value's proxy (the editor's band values following the thresholds as the
// reducer moves them, at the service thread's tick) only sets the host control: neither the
// processing element nor the host hears of it, so the curves the reducer works on never move at
// the block a tick happens to meet. A notice of the proxy after it (a band dragged) sends it on.
TEST_F(DaeEditorTest, ASilentBandValueStaysWithTheHostControlUntilItsNotice)
{
    Process process = Start();
    ITemplateProcess& bridge = *process;
    process->Idle();
    mHost.events.clear();
    const int band = IndexOf(bridge, "ThresholdSliderValues3");
    ASSERT_GE(band, 0);
    boost::shared_ptr<ZDAEViewElement> proxy = bridge.GetViewDocument()->GetProxy(band);
    const boost::shared_ptr<ZElement>& target = proxy->GetTarget();
    boost::shared_ptr<ZElement> curve;
    ASSERT_TRUE(bridge.GetProcessingApp()->GetCurrentDocument()->FindElement("BroadBandThresholds0", curve));
    const auto values = [&curve] {
        const ZBuffer* bins = curve->GetZBuffer();
        return std::vector<float>(bins->GetData(), bins->GetData() + bins->GetLength());
    };
    const std::vector<float> before = values();
    const float old = target->GetZFloat(), value = old + 20.0f;
    ChangeCounter onTarget(bridge.GetProcessingApp());
    target->AddHandler(&onTarget);
    {
        ZFrameworkLockGuard lock; // as the service thread holds it while it dispatches
        proxy->SetZFloat(value, true);
    }
    EXPECT_NEAR(proxy->GetZFloat(), value, 1e-3f) << "the editor shows it";
    process->Idle();
    process->Idle();
    EXPECT_EQ(target->GetZFloat(), old);
    EXPECT_EQ(onTarget.changes, 0);
    EXPECT_TRUE(values() == before) << "the thresholds moved";
    EXPECT_TRUE(mHost.events.empty());

    {
        ZFrameworkLockGuard lock;
        proxy->NotifyChanged(nullptr, false);
    }
    EXPECT_NEAR(target->GetZFloat(), value, 1e-3f);
    process->Idle();
    process->Idle();
    EXPECT_EQ(onTarget.changes, 1);
    EXPECT_FALSE(values() == before) << "the band moved the thresholds";
    std::int32_t hostValue = 0;
    process->GetControlValue(band + 2, &hostValue);
    EXPECT_EQ(mHost.events, (std::vector<RecordingHost::Event>{{'v', band + 2, hostValue}}));
    target->RemoveHandler(&onTarget);
}

// The follower's silent band write, then a host change: the host's value stands, and a later
// notice of the proxy (a band drag's, say) does not write the stale follower value back.
TEST_F(DaeEditorTest, AHostChangeEndsASilentBandValue)
{
    Process process = Start();
    ITemplateProcess& bridge = *process;
    process->Idle();
    const int band = IndexOf(bridge, "ThresholdSliderValues3");
    ASSERT_GE(band, 0);
    boost::shared_ptr<ZDAEViewElement> proxy = bridge.GetViewDocument()->GetProxy(band);
    const boost::shared_ptr<ZElement>& target = proxy->GetTarget();
    const float old = target->GetZFloat();
    const float kept = old + 20.0f, fromHost = old + 10.0f;
    ASSERT_LE(kept, target->Max());
    {
        ZFrameworkLockGuard lock;
        proxy->SetZFloat(kept, true);
    }
    ASSERT_EQ(process->SetControlValue(band + 2, dae::DAEHostRange::FromContinuous(fromHost, target->Min(), target->Max())),
              dae::kDAENoErr);
    process->Idle();
    process->Idle();
    const float hostValue = target->GetZFloat();
    ASSERT_NEAR(hostValue, fromHost, 0.01f);
    EXPECT_NEAR(proxy->GetZFloat(), hostValue, 1e-3f) << "the editor shows the host's value";

    mHost.events.clear();
    ChangeCounter onTarget(bridge.GetProcessingApp());
    target->AddHandler(&onTarget);
    {
        ZFrameworkLockGuard lock;
        proxy->NotifyChanged(nullptr, false);
    }
    process->Idle();
    process->Idle();
    EXPECT_TRUE(mHost.events.empty()) << "the host control was written again";
    EXPECT_EQ(onTarget.changes, 0);
    EXPECT_EQ(target->GetZFloat(), hostValue);
    target->RemoveHandler(&onTarget);
}

TEST_F(DaeEditorTest, MousePressOnAButtonEditsThroughTheHostControl)
{
    Process process = Start();
    ITemplateProcess& bridge = *process;
    const int mode = IndexOf(bridge, "NoiseOnlyMode");
    ASSERT_GE(mode, 0);
    boost::shared_ptr<ZElement> target = bridge.GetProcessingApp()->GetParameter(mode);
    ASSERT_EQ(target->CountDiscreteValues(), 2);
    ASSERT_EQ(target->GetDiscrete(), 0);

    // The editor open in a host window.
    ZNativeCreateParams params;
    const ZWindowClassRecord record = ZWindow::GetWindowClass();
    params.className = record.className;
    params.instance = record.instance;
    params.rect = ZRect(0, 0, 200, 120);
    std::unique_ptr<ZNativeWindow> host = mBackend.CreateNativeWindow(params);
    ASSERT_TRUE(host);
    ASSERT_NE(process->GetEditorView(), nullptr);
    ZDaePort port;
    port.window = static_cast<std::uintptr_t>(host->GetHandle());
    ASSERT_EQ(process->SetEditorPort(&port), dae::kDAENoErr);
    ZNativeWindow* native = bridge.GetViewWindow()->GetNativeWindow();
    ASSERT_NE(native, nullptr);
    process->Idle();
    mHost.events.clear();

    const std::int32_t control = mode + 2;
    {
        ZFrameworkLockGuard lock; // as the service thread holds it while it dispatches X input
        native->OnButton(1, true, ZPoint(120, 15), {}, 1000);
        bridge.GetViewApp()->DrainQueue();
        native->OnButton(1, false, ZPoint(120, 15), {}, 1100);
        bridge.GetViewApp()->DrainQueue();
    }
    // The release turned the button on: through the host's control into the processing element.
    EXPECT_EQ(target->GetDiscrete(), 1);
    process->Idle();
    process->Idle();
    std::int32_t hostValue = 0;
    process->GetControlValue(control, &hostValue);
    EXPECT_EQ(hostValue, dae::DAEHostRange::FromDiscrete(1, 2));
    const std::vector<RecordingHost::Event> expected = {
        {'t', control, 0}, {'v', control, hostValue}, {'r', control, 0}};
    EXPECT_EQ(mHost.events, expected);
    ASSERT_EQ(process->SetEditorPort(nullptr), dae::kDAENoErr);
}

TEST_F(DaeEditorTest, HostChangesReachTheEditorAndItsRules)
{
    // The product's rules talk to the views through the editor link; this one records.
    struct Link : MorvaneEditorLink {
        // Only the editor application has a window here (the processing document runs the
        // same kind of rules for the other modules' editors).
        bool HasCurrentWindow(ZApp* app) override { return app && app == editor; }
        boost::shared_ptr<ZView> FindView(ZApp*, const char* name) override
        {
            asked.push_back(name);
            return view;
        }
        boost::shared_ptr<ZLabelButton> AsLabelButton(const boost::shared_ptr<ZView>& v) override
        {
            // Never dereferenced: it only tells the rule that the view is a label button.
            return boost::shared_ptr<ZLabelButton>(v, reinterpret_cast<ZLabelButton*>(v.get()));
        }
        void SetLabelText(const boost::shared_ptr<ZLabelButton>&, const ZString& text) override
        {
            labels.push_back(text.ToStdString());
        }
        void SetLatch(const boost::shared_ptr<ZLabelButton>&, bool on) override { latches.push_back(on); }
        void SetToolTip(const boost::shared_ptr<ZView>&, const ZString& text) override
        {
            tips.push_back(text.ToStdString());
        }
        void SetToolTipsEnabled(bool on) override { tooltips.push_back(on); }
        boost::shared_ptr<ZView> view{new ZView("v", ZRect(0, 0, 1, 1), nullptr, 0)};
        std::vector<std::string> asked, labels, tips;
        std::vector<bool> latches, tooltips;
        ZApp* editor = nullptr;
    };
    auto link = boost::make_shared<Link>();
    boost::shared_ptr<MorvaneEditorLink> previous = MorvaneEditorLink::Install(link);

    Process process = Start();
    ITemplateProcess& bridge = *process;
    link->editor = bridge.GetViewApp();
    auto setHost = [&](const char* name, int choice) {
        const int i = IndexOf(bridge, name);
        ASSERT_GE(i, 0) << name;
        const int count = bridge.GetViewDocument()->GetProxy(i)->CountDiscreteValues();
        ASSERT_EQ(process->SetControlValue(i + 2, dae::DAEHostRange::FromDiscrete(choice, count)), dae::kDAENoErr);
        process->Idle();
        process->Idle();
    };
    auto proxy = [&](const char* name) { return bridge.GetViewDocument()->GetProxy(IndexOf(bridge, name)); };

    // At the start the adaptive-only settings follow the mode the host holds.
    EXPECT_EQ(proxy("BBFloorOffset")->IsEnabled(), proxy("BroadBandAdaptive")->GetDiscrete() != 0);
    // Adaptive off: the adaptive-only settings are disabled in the editor.
    setHost("BroadBandAdaptive", 0);
    EXPECT_FALSE(proxy("BBFloorOffset")->IsEnabled());
    EXPECT_FALSE(proxy("BBAdaptTime")->IsEnabled());
    setHost("BroadBandAdaptive", 1);
    EXPECT_TRUE(proxy("BBFloorOffset")->IsEnabled());
    EXPECT_TRUE(proxy("BBAdaptTime")->IsEnabled());
    setHost("BroadBandAdaptive", 0);
    EXPECT_FALSE(proxy("BBFloorOffset")->IsEnabled());
    // The first host value equalled the mode at the start: the editor is still told, and shows
    // the same again.
    EXPECT_EQ(link->labels, (std::vector<std::string>{"Learn", "Extract", "Learn"}));
    EXPECT_EQ(link->latches, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(link->tips, (std::vector<std::string>{"Learn noise profile in < 1 second snapshot",
                                                    "Extract noise profile in < 30 second snapshot",
                                                    "Learn noise profile in < 1 second snapshot"}));

    // Lock-all fills the whole lock array the editor shows (an array of the processing
    // document, made there by the band slider group that lives from the start: no parameter).
    boost::shared_ptr<ZDocument> processing = bridge.GetProcessingApp()->GetCurrentDocument();
    boost::shared_ptr<ZElement> array, found, lockAll;
    ASSERT_TRUE(processing->FindChildElement("ThresholdLockedArray", array));
    ASSERT_TRUE(bridge.GetViewDocument()->FindElement("ThresholdLockedArray", found));
    EXPECT_EQ(found, array);
    ASSERT_TRUE(bridge.GetViewDocument()->FindElement("BroadBandThresholdLockAll", lockAll));
    ZBuffer* buffer = array->GetZBuffer();
    ASSERT_TRUE(buffer && buffer->GetLength() == 12);
    for (int on : {1, 0}) {
        lockAll->SetDiscrete(on, true);
        lockAll->NotifyChanged(nullptr, false);
        process->Idle();
        for (std::uint32_t k = 0; k < buffer->GetLength(); ++k)
            ASSERT_EQ(buffer->GetData()[k], on ? 1.0f : 0.0f) << k;
    }

    boost::shared_ptr<ZElement> tooltips;
    ASSERT_TRUE(bridge.GetViewDocument()->FindElement("ToolTipsEnabled", tooltips));
    for (int on : {0, 1}) {
        tooltips->SetDiscrete(on, true);
        tooltips->NotifyChanged(nullptr, false);
        process->Idle();
    }
    EXPECT_EQ(link->tooltips, (std::vector<bool>{false, true}));
    MorvaneEditorLink::Install(previous);
}

TEST_F(DaeEditorTest, EditorOpensInThePortClosesAndReopens)
{
    Process process = Start();
    ITemplateProcess& bridge = *process;
    boost::shared_ptr<ZWindow> window = bridge.GetViewWindow();
    ASSERT_TRUE(window);
    ASSERT_NE(dynamic_cast<DAE_PluginWindow*>(window.get()), nullptr);

    dae::IDAEView* view = process->GetEditorView();
    ASSERT_NE(view, nullptr);
    std::int16_t width = 0, height = 0;
    view->GetSize(&width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 120);
    dae::DAERect rect;
    ASSERT_EQ(process->GetEditorRect(&rect), dae::kDAENoErr);
    EXPECT_EQ(std::make_tuple(rect.top, rect.left, rect.bottom, rect.right), std::make_tuple(0, 0, 120, 200));
    ITemplateCustomUI* ui = process->GetCustomUI();
    ASSERT_NE(ui, nullptr);

    // The host's plug-in window, as a window of the framework's class.
    ZNativeCreateParams params;
    const ZWindowClassRecord record = ZWindow::GetWindowClass();
    params.className = record.className;
    params.instance = record.instance;
    params.kind = ZNativeKind::kPlain;
    params.rect = ZRect(0, 0, 300, 200);
    std::unique_ptr<ZNativeWindow> host = mBackend.CreateNativeWindow(params);
    ASSERT_TRUE(host);

    // The port's origin decides where the child goes: negative bounds are scrolled into view.
    const std::vector<std::tuple<std::int16_t, std::int16_t, int, int>> ports = {
        {-30, -20, 20, 30}, {-5, 10, 0, 0}, {0, 0, 0, 0}};
    ZWindowHandle previous{};
    for (const auto& [top, left, x, y] : ports) {
        SCOPED_TRACE(testing::Message() << "port at left " << left << ", top " << top);
        ZDaePort port;
        port.window = static_cast<std::uintptr_t>(host->GetHandle());
        port.top = top;
        port.left = left;
        ASSERT_EQ(process->SetEditorPort(&port), dae::kDAENoErr);
        ZNativeWindow* native = window->GetNativeWindow();
        ASSERT_NE(native, nullptr);
        EXPECT_NE(native->GetHandle(), previous); // made anew at each opening
        previous = native->GetHandle();
        EXPECT_EQ(native->GetParent(), host->GetHandle());
        EXPECT_EQ(native->GetWindowRect(), ZRect(x, y, x + 200, y + 120));
        EXPECT_TRUE(native->IsVisible());
        view->Draw(); // the host draws its view: nothing of its own, inside the bracket
        auto draws = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "DigiExtCompletedDraws"));
        ASSERT_NE(draws, nullptr);
        EXPECT_GT(draws(), 0);

        ASSERT_EQ(process->SetEditorPort(nullptr), dae::kDAENoErr);
        EXPECT_EQ(window->GetNativeWindow(), nullptr);
        EXPECT_EQ(window->GetPosition(), ZPoint(0, 0));
        // The same window and custom UI serve the next opening.
        EXPECT_EQ(bridge.GetViewWindow(), window);
        EXPECT_EQ(process->GetCustomUI(), ui);
        view = process->GetEditorView();
        ASSERT_NE(view, nullptr);
    }
    // A host may release the process with the editor still open: its native child goes with it.
    ZDaePort port;
    port.window = static_cast<std::uintptr_t>(host->GetHandle());
    ASSERT_EQ(process->SetEditorPort(&port), dae::kDAENoErr);
    const ZWindowHandle child = window->GetNativeWindow()->GetHandle();
    window.reset(); // the editor application owns its window
    process.reset();
    EXPECT_EQ(mBackend.Find(child), nullptr);
}

// The editor in the host's X window, its connection pumped by the module's service thread: the
// keys it does not use are the host's, as with the VST editor.
TEST(DaeEditorXlibTest, KeysGoToTheHostsWindowUnlessTheEditorEditsText)
{
    test::ZXvfbServer server;
    if (server.GetDisplay().empty())
        GTEST_SKIP() << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    test::ZXKeyHost xhost(server.GetDisplay(), 300, 200);
    ASSERT_TRUE(xhost.IsOpen());

    ZPluginModule::Attach(&RegisterMorvaneCommands);
    ZWindowBackend::SetCurrent(backend.get());
    ZWindow::SetTimerLoop(&ZServiceThread::GetRunLoop());
    {
        ZFrameworkLockGuard lock;
        ZModuleEditorServices::AttachModule();
    }
    dae::RegisterCustomViewFactory(CTemplateProcess::kCustomViewName, &NewTemplateNoUIView);
    static void* extension = dlopen(DAE_TEST_EXTENSION_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(extension, nullptr) << dlerror();
    RecordingHost host;
    {
        Process process(new CTemplateProcessRTAS());
        ASSERT_EQ(process->Initialize(&host, 64, 44100.0), dae::kDAENoErr);
        ASSERT_NE(process->GetEditorView(), nullptr);
        ZDaePort port;
        port.window = static_cast<std::uintptr_t>(xhost.GetWindow());
        ASSERT_EQ(process->SetEditorPort(&port), dae::kDAENoErr);

        test::ZXKeyRoutingEditor editor;
        editor.window = process->GetViewWindow().get();
        editor.knob = ZPoint(30, 30);
        editor.edit = ZPoint(90, 80);
        editor.editName = "ThresholdEdit";
        test::CheckKeyRouting(xhost, editor);

        ASSERT_EQ(process->SetEditorPort(nullptr), dae::kDAENoErr);
    }
    {
        ZFrameworkLockGuard lock;
        ZModuleEditorServices::DetachModule();
    }
    ZWindow::SetTimerLoop(nullptr);
    ZWindowBackend::SetCurrent(nullptr);
    backend.reset();
}
