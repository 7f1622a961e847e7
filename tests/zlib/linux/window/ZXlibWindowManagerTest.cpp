// What the Xlib layer asks of and hears from a window manager: activation from the X focus (a
// top-level window's own; an embedded window follows its host's top-level window), iconify and
// restore as the manager reports them in WM_STATE, the always-on-top state, and the keyboard
// focus going back when a dialog closes. With twm where the behaviour depends on a manager.

#include "ZTwmServer.h"
#include "ZXvfbServer.h"
#include "zlib/common/views/WindowTestSupport.h"

#include "ZXlibBackend.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Xlib last: its macros must not reach the headers above.
#include "ZXTestUser.h"

namespace osmy {
namespace {

using namespace test;
using Log = std::vector<std::string>;

// Records its activation and the paints that go with it, in order.
class ZActivationWindow : public ZWindow
{
public:
    using ZWindow::ZWindow;
    void OnActivate() override { log.push_back("activate"); }
    void OnDeactivate() override { log.push_back("deactivate"); }
    void UpdateNow() override
    {
        log.push_back("update");
        ZWindow::UpdateNow();
    }
    Log log;
};

class ZXlibWindowManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
        backend = ZXlibBackend::Open(server.GetDisplay().c_str());
        ASSERT_TRUE(backend);
        ZWindowBackend::SetCurrent(backend.get());
        user = std::make_unique<ZXTestUser>(server.GetDisplay());
        ASSERT_NE(user->GetDisplay(), nullptr);
        // Away from every window: no pointer crossing moves the focus unless a test does.
        XWarpPointer(user->GetDisplay(), None, user->Root(), 0, 0, 0, 0, 630, 470);
        XSync(user->GetDisplay(), False);
    }
    void TearDown() override
    {
        windows.clear();
        ZWindowBackend::SetCurrent(&world.backend);
    }

    boost::shared_ptr<ZActivationWindow> Make(const std::string& attributes, ZWindowHandle parent = {},
                                              ZWindow* owner = nullptr)
    {
        auto window = boost::shared_ptr<ZActivationWindow>(
            new ZActivationWindow(ParseWindowElement(WindowTypeXML(attributes, "", 120, 90)), &app));
        window->SetParentWindow(owner);
        window->CreateNativeWindow(owner, parent);
        window->Show();
        windows.push_back(window);
        return window;
    }
    static Window XWindow(const ZWindow& window) { return static_cast<Window>(window.GetHandle()); }

    // Every event the server made for the module's connection so far is handled.
    void Settle()
    {
        XSync(user->GetDisplay(), False);
        XSync(backend->GetDisplay(), False);
        backend->Pump();
    }
    bool PumpUntil(const std::function<bool()>& condition, int ms = 5000)
    {
        return ZXTestUser::Until(ms, [&] {
            Settle();
            return condition();
        });
    }
    long WMState(Window window)
    {
        const Atom wmState = XInternAtom(user->GetDisplay(), "WM_STATE", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long state = WithdrawnState;
        if (XGetWindowProperty(user->GetDisplay(), window, wmState, 0, 2, False, wmState, &type, &format,
                               &count, &after, &data) == Success &&
            data && count >= 1)
            state = reinterpret_cast<const long*>(data)[0];
        if (data)
            XFree(data);
        return state;
    }
    // The client messages sent to the root since the last call (the test selected them).
    std::vector<XClientMessageEvent> RootMessages()
    {
        Settle();
        std::vector<XClientMessageEvent> messages;
        while (XPending(user->GetDisplay())) {
            XEvent event;
            XNextEvent(user->GetDisplay(), &event);
            if (event.type == ClientMessage)
                messages.push_back(event.xclient);
        }
        return messages;
    }
    Window HostWindow(int x, int y)
    {
        Window host = XCreateSimpleWindow(user->GetDisplay(), user->Root(), x, y, 200, 150, 0, 0, 0);
        XStoreName(user->GetDisplay(), host, "host");
        XMapWindow(user->GetDisplay(), host);
        XSync(user->GetDisplay(), False);
        return host;
    }

    ZWindowWorld world;
    ZWindowTestApp app;
    ZXvfbServer server;
    std::unique_ptr<ZXlibBackend> backend;
    std::unique_ptr<ZXTestUser> user;
    std::vector<boost::shared_ptr<ZWindow>> windows;
};

TEST_F(ZXlibWindowManagerTest, TopLevelWindowsAreActiveWhileTheFocusIsTheirsInOrderWithTheirPaint)
{
    auto a = Make("title=\"A\"");
    auto b = Make("title=\"B\"");
    ASSERT_TRUE(PumpUntil([&] { return user->Viewable(XWindow(*a)) && user->Viewable(XWindow(*b)); }));
    a->log.clear();
    b->log.clear();

    user->Focus(XWindow(*a));
    ASSERT_TRUE(PumpUntil([&] { return !a->log.empty(); }));
    EXPECT_EQ(a->log, (Log{"activate", "update"}));
    // The focus moving inside the window, or to a grab (a pop-up menu's), leaves it active.
    Window inner = XCreateSimpleWindow(user->GetDisplay(), XWindow(*a), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(user->GetDisplay(), inner);
    user->Focus(inner);
    XGrabKeyboard(user->GetDisplay(), user->Root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XUngrabKeyboard(user->GetDisplay(), CurrentTime);
    Settle();
    EXPECT_EQ(a->log, (Log{"activate", "update"}));

    user->Focus(XWindow(*b));
    ASSERT_TRUE(PumpUntil([&] { return !b->log.empty() && a->log.size() == 4; }));
    EXPECT_EQ(a->log, (Log{"activate", "update", "update", "deactivate"}));
    EXPECT_EQ(b->log, (Log{"activate", "update"}));
}

TEST_F(ZXlibWindowManagerTest, AnEmbeddedWindowFollowsItsHostsTopLevelWindow)
{
    const Window host = HostWindow(40, 30);
    const Window inner = XCreateSimpleWindow(user->GetDisplay(), host, 10, 20, 160, 120, 0, 0, 0);
    XMapWindow(user->GetDisplay(), inner);
    const Window other = HostWindow(300, 30);
    user->Focus(host);

    // Shown in a host's window that is active already: active from the start.
    auto editor = Make("child=\"true\"", static_cast<ZWindowHandle>(inner));
    ASSERT_TRUE(
        PumpUntil([&] { return std::count(editor->log.begin(), editor->log.end(), "activate") == 1; }));
    editor->log.clear();

    user->Focus(other);
    ASSERT_TRUE(PumpUntil([&] { return editor->log.size() == 2; }));
    user->Focus(host);
    ASSERT_TRUE(PumpUntil([&] { return editor->log.size() == 4; }));
    // A text edit in the editor takes the keyboard focus from the host's window: still active.
    editor->FocusHelperWindow();
    Settle();
    EXPECT_EQ(user->FocusWindow(), XWindow(*editor));
    EXPECT_EQ(editor->log, (Log{"update", "deactivate", "activate", "update"}));
}

TEST_F(ZXlibWindowManagerTest, WithoutAManagerRequestsGoToTheRootAndOnlyTheWindowsOwnStateChanges)
{
    auto window = Make("title=\"Main\"");
    ASSERT_TRUE(PumpUntil([&] { return user->Viewable(XWindow(*window)); }));
    Display* display = user->GetDisplay();
    XSelectInput(display, user->Root(), SubstructureNotifyMask);
    RootMessages();

    // Iconify is a request (ICCCM WM_CHANGE_STATE): nobody takes it, and the window stays.
    window->Minimize();
    auto messages = RootMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message_type, XInternAtom(display, "WM_CHANGE_STATE", False));
    EXPECT_EQ(messages[0].window, XWindow(*window));
    EXPECT_EQ(messages[0].data.l[0], IconicState);
    EXPECT_TRUE(user->Viewable(XWindow(*window)));
    EXPECT_TRUE(window->IsVisible());
    // Not iconic: restoring asks nothing.
    window->RestoreFromIcon();
    EXPECT_TRUE(RootMessages().empty());

    // Out of the always-on-top layer: the manager is asked, and the window's own list loses it.
    const Atom states[] = {XInternAtom(display, "_NET_WM_STATE_ABOVE", False),
                           XInternAtom(display, "_NET_WM_STATE_MODAL", False)};
    XChangeProperty(display, XWindow(*window), XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(states), 2);
    XSync(display, False);
    window->ClearTopmost();
    messages = RootMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message_type, XInternAtom(display, "_NET_WM_STATE", False));
    EXPECT_EQ(messages[0].data.l[0], 0); // remove
    EXPECT_EQ(static_cast<Atom>(messages[0].data.l[1]), states[0]);
    EXPECT_EQ(user->AtomProperty(XWindow(*window), "_NET_WM_STATE"),
              std::vector<std::string>{"_NET_WM_STATE_MODAL"});
}

TEST_F(ZXlibWindowManagerTest, UnderAManagerMinimizeIconifiesAndRestoreShowsAndActivates)
{
    ZTwmServer twm(server.GetDisplay());
    ASSERT_TRUE(twm.Started());
    auto window = Make("title=\"Main\"");
    const Window native = XWindow(*window);
    ASSERT_TRUE(PumpUntil([&] { return WMState(native) == NormalState && user->Viewable(native); }, 10000))
        << "twm did not manage the window";

    window->Minimize();
    ASSERT_TRUE(PumpUntil([&] { return WMState(native) == IconicState; }));
    EXPECT_FALSE(user->Viewable(native));
    EXPECT_TRUE(window->IsVisible()); // iconic, not hidden
    window->log.clear();

    window->RestoreFromIcon();
    ASSERT_TRUE(PumpUntil([&] { return WMState(native) == NormalState && user->Viewable(native); }));
    // twm activates no window on request: the window takes the focus itself.
    ASSERT_TRUE(PumpUntil([&] { return !window->log.empty(); }));
    EXPECT_EQ(window->log, (Log{"activate", "update"}));
    EXPECT_EQ(user->FocusWindow(), native);
}

// Records the codes of the messages a window routes.
class ZCodeLog : public ZMessageHook
{
public:
    void HandleMessage(boost::shared_ptr<ZMessage> message) override { codes.push_back(message->mCode); }
    std::vector<int> codes;
};

// Under twm, the application's window manager with a plain window "main", a tool window and an MDI
// frame, each open, managed and logging the iconify, restore and size messages it routes.
class ZXlibWindowGroup
{
public:
    static constexpr size_t kMain = 0, kTools = 1, kFrame = 2;

    explicit ZXlibWindowGroup(ZWindowTestApp& app) : app(app) { ZWindowManager::InstallMaker(); }
    // The windows go while the backend lives.
    ~ZXlibWindowGroup()
    {
        app.AddWindowManager(ParseWindowElement("<windowmanager name=\"none\"/>"));
        ZApp::SetWindowManagerMaker(nullptr);
    }
    void Open()
    {
        auto type = [](const char* name, const char* kind, int left) {
            return std::string("<windowtype name=\"") + name + "\" class=\"ZWindowClass\" " + kind + "><rect left=\"" +
                   std::to_string(left) + "\" top=\"40\" width=\"100\" height=\"80\"/></windowtype>";
        };
        app.AddWindowManager(ParseWindowElement("<windowmanager name=\"main\"><windowtypes>" + type("main", "", 20) +
                                                type("tools", "tool=\"true\"", 200) +
                                                type("frame", "mdiframe=\"true\"", 380) +
                                                "</windowtypes></windowmanager>"));
        manager = dynamic_cast<ZWindowManager*>(app.GetWindowManager());
        ASSERT_NE(manager, nullptr);
        for (const char* name : {"main", "tools", "frame"}) {
            boost::shared_ptr<ZMessage> open(new ZMessage(ZWINNEW));
            open->AddDocument("Document", boost::shared_ptr<ZDocument>());
            open->AddString("WindowName", ZString(name));
            manager->HandleZMessage(open);
        }
        ASSERT_EQ(manager->GetWindowCount(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            natives.push_back(static_cast<Window>(manager->GetWindow(i)->GetHandle()));
            logs.push_back(boost::make_shared<ZCodeLog>());
            for (unsigned code : {ZWINMINIMIZE, ZWINRESTORE, ZSIZED})
                manager->GetWindow(i)->AddMessageHook(code, logs.back());
        }
    }
    void ClearLogs()
    {
        for (auto& log : logs)
            log->codes.clear();
    }

    ZWindowTestApp& app;
    ZWindowManager* manager = nullptr;
    std::vector<Window> natives;
    std::vector<boost::shared_ptr<ZCodeLog>> logs;
};

// The user iconifies one of an application's windows through the manager: the application's
// window manager iconifies its other frame and tool windows. Shown again, it brings them back,
// and each but the frame hears the restore before its size: a frame's size concerns its client
// area alone.
TEST_F(ZXlibWindowManagerTest, IconifyingOneWindowIconifiesTheApplicationsOthersAndShowingItRestoresThem)
{
    ZTwmServer twm(server.GetDisplay());
    ASSERT_TRUE(twm.Started());
    ZXlibWindowGroup group(app);
    ASSERT_NO_FATAL_FAILURE(group.Open());
    const std::vector<Window>& natives = group.natives;
    auto all = [&](long state) {
        return std::all_of(natives.begin(), natives.end(), [&](Window w) {
            return WMState(w) == state && user->Viewable(w) == (state == NormalState);
        });
    };
    ASSERT_TRUE(PumpUntil([&] { return all(NormalState); }, 10000)) << "twm did not manage the windows";
    group.ClearLogs();

    // From another client, as a pager or the user's click on the manager's iconify button would.
    XIconifyWindow(user->GetDisplay(), natives[0], DefaultScreen(user->GetDisplay()));
    ASSERT_TRUE(PumpUntil([&] { return all(IconicState); }));
    // The last change may have come after the pump that saw it: its notice is handled now.
    Settle();
    const std::vector<int> none;
    const std::vector<int> minimized{ZWINMINIMIZE};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(group.logs[i]->codes, i == ZXlibWindowGroup::kFrame ? none : minimized) << "window " << i;
    group.ClearLogs();

    XMapWindow(user->GetDisplay(), natives[0]);
    ASSERT_TRUE(PumpUntil([&] { return all(NormalState); }));
    ASSERT_TRUE(PumpUntil([&] { return group.logs[ZXlibWindowGroup::kTools]->codes.size() == 2; }));
    Settle();
    const std::vector<int> restored{ZWINRESTORE, ZSIZED};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(group.logs[i]->codes, i == ZXlibWindowGroup::kFrame ? none : restored) << "window " << i;
}

// The user iconifies the MDI frame: it goes to its icon alone, hearing nothing of it, and comes
// back alone. The application's other windows stay as they are.
TEST_F(ZXlibWindowManagerTest, IconifyingTheFrameLeavesTheApplicationsOtherWindows)
{
    ZTwmServer twm(server.GetDisplay());
    ASSERT_TRUE(twm.Started());
    ZXlibWindowGroup group(app);
    ASSERT_NO_FATAL_FAILURE(group.Open());
    const std::vector<Window>& natives = group.natives;
    const Window frame = natives[ZXlibWindowGroup::kFrame];
    // A window of another client, to know when twm has handled what came before.
    const Window other = HostWindow(500, 300);
    auto normal = [&](Window w) { return WMState(w) == NormalState && user->Viewable(w); };
    ASSERT_TRUE(PumpUntil([&] { return std::all_of(natives.begin(), natives.end(), normal) && normal(other); },
                          10000))
        << "twm did not manage the windows";
    group.ClearLogs();

    XIconifyWindow(user->GetDisplay(), frame, DefaultScreen(user->GetDisplay()));
    ASSERT_TRUE(PumpUntil([&] { return WMState(frame) == IconicState; }));
    Settle();
    // Whatever the module asked of twm on the frame's notice came before this.
    XIconifyWindow(user->GetDisplay(), other, DefaultScreen(user->GetDisplay()));
    ASSERT_TRUE(PumpUntil([&] { return WMState(other) == IconicState; }));
    EXPECT_TRUE(normal(natives[ZXlibWindowGroup::kMain]));
    EXPECT_TRUE(normal(natives[ZXlibWindowGroup::kTools]));

    XMapWindow(user->GetDisplay(), frame);
    ASSERT_TRUE(PumpUntil([&] { return normal(frame); }));
    Settle();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(group.logs[i]->codes, std::vector<int>{}) << "window " << i;
    XDestroyWindow(user->GetDisplay(), other);
}

// A dialog opened from an editor in a host's window takes the keyboard focus; when it closes, the
// focus goes back to where it was: the host's window, or under twm the pointer's window
// (PointerRoot). The server alone would leave it to no window.
TEST_F(ZXlibWindowManagerTest, TheFocusGoesBackWhenADialogCloses)
{
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "twm" : "no window manager");
        std::unique_ptr<ZTwmServer> twm;
        if (managed)
            twm = std::make_unique<ZTwmServer>(server.GetDisplay());
        const Window host = HostWindow(60, 40);
        auto editor = Make("child=\"true\"", static_cast<ZWindowHandle>(host));
        if (managed) {
            ASSERT_TRUE(PumpUntil([&] { return WMState(host) == NormalState; }, 10000))
                << "twm did not start";
            // The pointer in the host's window; the dialog will not come under it (it is centred
            // over the editor), so no crossing moves the focus later.
            user->MoveTo(host, 190, 140);
        } else {
            user->Focus(host);
        }
        // twm leaves the keys to follow the pointer into a window that asks nothing of the focus.
        const Window before = managed ? PointerRoot : host;
        ASSERT_TRUE(PumpUntil([&] { return user->FocusWindow() == before; }));

        auto dialog = Make("dialog=\"true\" resize=\"false\" title=\"Save Preset\"", {}, editor.get());
        dialog->SetFocus();
        const Window native = XWindow(*dialog);
        ASSERT_TRUE(PumpUntil([&] { return user->FocusWindow() == native; }));
        // Escape: the dialog hides, then goes.
        dialog->Hide();
        windows.pop_back();
        dialog.reset();
        EXPECT_TRUE(PumpUntil([&] { return user->FocusWindow() == before; }, 3000))
            << "the focus went to " << user->FocusWindow();
        windows.clear();
        editor.reset();
        XDestroyWindow(user->GetDisplay(), host);
        XWarpPointer(user->GetDisplay(), None, user->Root(), 0, 0, 0, 0, 630, 470);
        Settle();
    }
}

} // namespace
} // namespace osmy
