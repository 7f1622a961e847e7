// The process's X error handler is the host's: the module never sets it, not even for one call,
// and no error of its requests reaches it, whatever the host does to its windows meanwhile. The
// host here is strict as GDK is (any error that reaches it would end the process): its handler
// counts them, and the test fails on any.

#include <gtest/gtest.h>

#include "ZNativeTestClient.h"
#include "ZXvfbServer.h"

#include "ZMenu.h"
#include "ZNativeMessages.h"
#include "ZXlibBackend.h"
#include "ZXlibMenuTracker.h"

#include <cairo.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// A map state of X's, not ZNativeWindow::IsViewable.
#undef IsViewable

namespace osmy {
namespace {

using namespace test;

std::atomic<int> gErrors{0};
std::atomic<int> gLastRequest{0};

// The host's handler.
int HostHandler(Display*, XErrorEvent* error)
{
    gLastRequest = error->request_code;
    ++gErrors;
    return 0;
}

// What a host's own error trap puts in place for a moment (as gdk_x11_display_error_trap_push).
int HostTrapHandler(Display* display, XErrorEvent* error)
{
    return HostHandler(display, error);
}

bool Until(int ms, const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Paints its window in one colour from a back buffer, as an editor does.
struct PaintingClient : ZNativeWindowClient
{
    PaintingClient() : buffer(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 90)) {}
    ~PaintingClient() override { cairo_surface_destroy(buffer); }
    long WindowProc(ZWindowHandle, unsigned message, uintptr_t, intptr_t) override
    {
        if (message == wm::kPaint && window) {
            const ZRect damaged = window->BeginPaint();
            window->Present(buffer, damaged);
        }
        return 0;
    }
    ZNativeWindow* window = nullptr;
    cairo_surface_t* buffer;
};

class ZXlibHostErrorHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
        backend = ZXlibBackend::Open(server.GetDisplay().c_str());
        ASSERT_TRUE(backend);
        host = XOpenDisplay(server.GetDisplay().c_str());
        ASSERT_NE(host, nullptr);
        gErrors = 0;
        previous = XSetErrorHandler(&HostHandler);
    }
    void TearDown() override
    {
        XSetErrorHandler(previous);
        if (host)
            XCloseDisplay(host);
    }

    // Every event the server made for the module's connection so far is handled.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        return Until(5000, [&] {
            XSync(host, False);
            XSync(backend->GetDisplay(), False);
            backend->Pump();
            return condition();
        });
    }
    // A host's plug-in window inside a window of its own (as a window manager's frame holds it).
    struct HostWindows
    {
        Window frame = 0;
        Window plugin = 0;
    };
    HostWindows MakeHostWindows()
    {
        HostWindows w;
        w.frame = XCreateSimpleWindow(host, DefaultRootWindow(host), 20, 20, 300, 200, 0, 0, 0);
        w.plugin = XCreateSimpleWindow(host, w.frame, 10, 30, 200, 150, 0, 0, 0);
        XMapWindow(host, w.plugin);
        XMapWindow(host, w.frame);
        XSync(host, False);
        return w;
    }
    // An editor in the host's window, shown and painted.
    std::unique_ptr<ZNativeWindow> MakeEditor(Window parent, PaintingClient& client)
    {
        ZNativeCreateParams params = testClass.Params(&client, ZRect(0, 0, 120, 90));
        params.kind = ZNativeKind::kChild;
        params.parent = static_cast<ZWindowHandle>(parent);
        params.title = "editor";
        std::unique_ptr<ZNativeWindow> editor = backend->CreateNativeWindow(params);
        if (!editor)
            return editor;
        client.window = editor.get();
        if (!PumpUntil([&] { return editor->IsViewable() && !editor->HasDamage(); }))
            editor.reset();
        return editor;
    }

    ZXvfbServer server;
    std::unique_ptr<ZXlibBackend> backend;
    Display* host = nullptr;
    XErrorHandler previous = nullptr;
    ZScopedTestClass testClass;
};

// The host's thread sets a handler of its own while the module is at work (here: while the
// module tells its window that the window manager iconified it, the moment made certain). That
// handler is still in place afterwards: the module put nothing back over it.
TEST_F(ZXlibHostErrorHandlerTest, AHandlerTheHostSetsWhileTheModuleWorksStays)
{
    ZRecordingClient client;
    client.answer = [&](unsigned message, uintptr_t wParam, intptr_t) -> long {
        if (message == wm::kSize && wParam == wm::kSizeMinimized)
            XSetErrorHandler(&HostTrapHandler);
        return 0;
    };
    ZNativeCreateParams params = testClass.Params(&client, ZRect(10, 10, 110, 90));
    params.title = "plug-in";
    std::unique_ptr<ZNativeWindow> window = backend->CreateNativeWindow(params);
    ASSERT_TRUE(window);
    ASSERT_TRUE(PumpUntil([&] { return window->IsViewable(); }));
    const Atom wmState = XInternAtom(host, "WM_STATE", False);
    const long iconic[2] = {IconicState, None};
    XChangeProperty(host, static_cast<Window>(window->GetHandle()), wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(iconic), 2);
    auto minimized = [&] {
        for (const ZRecordingClient::Call& call : client.calls)
            if (call.message == wm::kSize && call.wParam == wm::kSizeMinimized)
                return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil(minimized));
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostTrapHandler) << "the module put another handler back";
    window.reset();
    XSync(backend->GetDisplay(), False);
    EXPECT_EQ(gErrors, 0);
}

// The host destroyed the window that holds the editor; the module has not heard of it yet and
// goes on with what an editor does. Every call fails quietly, and the editor's own end too.
TEST_F(ZXlibHostErrorHandlerTest, AnEditorWhoseParentWentRaisesNoErrorInTheHost)
{
    struct Case
    {
        const char* name;
        std::function<void(ZNativeWindow&, PaintingClient&)> call;
    };
    const Case cases[] = {
        {"paint", [](ZNativeWindow& w, PaintingClient&) { w.Invalidate(nullptr); w.UpdateNow(); }},
        {"move", [](ZNativeWindow& w, PaintingClient&) { w.Move(ZRect(5, 5, 100, 80), true); }},
        {"hide and show", [](ZNativeWindow& w, PaintingClient&) { w.Show(false); w.Show(true); }},
        {"title", [](ZNativeWindow& w, PaintingClient&) { w.SetTitle("Purlane"); }},
        {"raise", [](ZNativeWindow& w, PaintingClient&) { w.Raise(); }},
        {"cursor", [](ZNativeWindow& w, PaintingClient&) { w.SetCursor(ZCursorKind::kIBeam); }},
        {"keys taken and given back", [](ZNativeWindow& w, PaintingClient&) { w.SetTakesKeys(true); w.SetTakesKeys(false); }},
        {"pointer capture", [](ZNativeWindow& w, PaintingClient&) { w.SetCapture(); w.ReleaseCapture(); }},
        {"focus", [](ZNativeWindow& w, PaintingClient&) { w.SetFocus(); }},
        {"questions",
         [](ZNativeWindow& w, PaintingClient&) {
             w.ClientToScreen(ZPoint(1, 1));
             w.GetFrameMargins();
             w.IsViewable();
             w.IsIconic();
         }},
        {"its end", [](ZNativeWindow&, PaintingClient&) {}},
    };
    for (const Case& c : cases) {
        const HostWindows hostWindows = MakeHostWindows();
        PaintingClient client;
        std::unique_ptr<ZNativeWindow> editor = MakeEditor(hostWindows.plugin, client);
        ASSERT_TRUE(editor) << c.name;
        XDestroyWindow(host, hostWindows.frame);
        XSync(host, False);
        c.call(*editor, client);
        editor.reset();
        XSync(backend->GetDisplay(), False);
        EXPECT_EQ(gErrors, 0) << c.name << ": request " << gLastRequest;
        gErrors = 0;
        // A new editor in the window that is gone is refused, quietly too.
        ZNativeCreateParams params = testClass.Params(nullptr);
        params.kind = ZNativeKind::kChild;
        params.parent = static_cast<ZWindowHandle>(hostWindows.plugin);
        params.visible = true;
        EXPECT_FALSE(backend->CreateNativeWindow(params));
        XSync(backend->GetDisplay(), False);
        EXPECT_EQ(gErrors, 0) << c.name << ", a new editor: request " << gLastRequest;
        gErrors = 0;
        backend->Pump();
    }
}

// Menus open over an editor while the host closes its window, the window that holds it, or
// hides either (as closing a plug-in window through the window manager does), at any moment;
// meanwhile a host thread sets its handler again and again. No error reaches it, and it is still
// the host's afterwards.
TEST_F(ZXlibHostErrorHandlerTest, MenusWhoseOwnerGoesLetNoErrorThrough)
{
    // The user's side: its own connection, so that it never waits for the test's.
    Display* user = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(user, nullptr);
    ZXlibMenuTracker tracker(*backend);
    ZMenuTracker* previousTracker = ZMenu::SetTracker(&tracker);
    ZMenu menu("popupmenu", true);
    menu.InsertItem(ZString("Low"), 1, 0);
    menu.InsertItem(ZString("High"), 2, 0);
    std::atomic<bool> stop{false};
    std::thread hostThread([&] {
        while (!stop) {
            XSetErrorHandler(&HostHandler);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });

    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds && gErrors == 0; ++round) {
        const HostWindows hostWindows = MakeHostWindows();
        PaintingClient client;
        std::unique_ptr<ZNativeWindow> editor = MakeEditor(hostWindows.plugin, client);
        if (!editor) {
            ADD_FAILURE() << "round " << round << ": the editor did not show";
            break;
        }
        const int action = round % 4;
        // Destructions may land before the menu opens, while it opens, or once it shows; a hide
        // only once it shows (hidden earlier, the menu would open over nothing it could watch).
        const bool early = action < 2 && round % 8 < 4;
        std::atomic<bool> shown{false};
        std::atomic<bool> returned{false};
        bool escaped = false;
        tracker.SetShownHook([&](unsigned long) { shown = true; });
        std::thread act([&] {
            if (!early && !Until(5000, [&] { return shown.load(); }))
                return;
            switch (action) {
            case 0: XDestroyWindow(user, hostWindows.frame); break;
            case 1: XDestroyWindow(user, hostWindows.plugin); break;
            case 2: XUnmapWindow(user, hostWindows.frame); break;
            case 3: XUnmapWindow(user, hostWindows.plugin); break;
            }
            XSync(user, False);
            if (!Until(5000, [&] { return returned.load(); })) {
                escaped = true;
                const KeyCode escape = XKeysymToKeycode(user, XK_Escape);
                XTestFakeKeyEvent(user, escape, True, CurrentTime);
                XTestFakeKeyEvent(user, escape, False, CurrentTime);
                XSync(user, False);
            }
        });
        const ZPoint at = editor->ClientToScreen(ZPoint(30, 10));
        int id = -1;
        menu.TrackPopup(at.x, at.y, editor->GetHandle(), &id);
        returned = true;
        act.join();
        EXPECT_FALSE(escaped) << "round " << round << ": the menu stayed open";
        // The module hears of what happened, and the editor goes.
        PumpUntil([&] { return true; });
        editor.reset();
        if (action != 0)
            XDestroyWindow(host, hostWindows.frame);
        XSync(host, False);
        XSync(backend->GetDisplay(), False);
        backend->Pump();
        EXPECT_EQ(gErrors, 0) << "round " << round << ": request " << gLastRequest;
    }
    stop = true;
    hostThread.join();
    tracker.SetShownHook({});
    ZMenu::SetTracker(previousTracker);
    XCloseDisplay(user);
    EXPECT_EQ(gErrors, 0);
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostHandler);
}

// The menu's watch asks about each window that holds its owner and then selects the window's
// structure; when the menu ends it asks again and takes the selection away. Here the host
// destroys the window at the worst moment, just after the answer and before the select, which
// then fails: its error comes back to the watch and never reaches the host's handler.
TEST_F(ZXlibHostErrorHandlerTest, AnOwnerGoingBetweenTheWatchsAnswerAndItsSelectLetsNoErrorThrough)
{
    Display* user = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(user, nullptr);
    ZXlibMenuTracker tracker(*backend);
    ZMenuTracker* previousTracker = ZMenu::SetTracker(&tracker);
    ZMenu menu("popupmenu", true);
    menu.InsertItem(ZString("Low"), 1, 0);
    menu.InsertItem(ZString("High"), 2, 0);
    struct Case
    {
        const char* name;
        bool watching; // as the watch begins, or as it ends
        bool frame;    // the window that holds the plug-in window, or the plug-in window
    };
    const Case cases[] = {
        {"the plug-in window, as the watch begins", true, false},
        {"its frame, as the watch begins", true, true},
        {"the plug-in window, as the watch ends", false, false},
        {"its frame, as the watch ends", false, true},
    };
    for (const Case& c : cases) {
        const HostWindows hostWindows = MakeHostWindows();
        PaintingClient client;
        std::unique_ptr<ZNativeWindow> editor = MakeEditor(hostWindows.plugin, client);
        ASSERT_TRUE(editor) << c.name;
        const Window target = c.frame ? hostWindows.frame : hostWindows.plugin;
        bool went = false;
        tracker.SetOwnerWatchHook([&](unsigned long window, bool watching) {
            if (went || watching != c.watching || window != target)
                return;
            went = true;
            XDestroyWindow(user, target);
            XSync(user, False); // gone at the server before the watch's select
        });
        std::atomic<bool> shown{false};
        std::atomic<bool> returned{false};
        bool escaped = false;
        tracker.SetShownHook([&](unsigned long) { shown = true; });
        // A menu whose owner is still there is ended by the user; one whose owner went ends by
        // itself, and Escape is only a way out of a menu that stayed.
        std::thread act([&] {
            auto escape = [&] {
                const KeyCode key = XKeysymToKeycode(user, XK_Escape);
                XTestFakeKeyEvent(user, key, True, CurrentTime);
                XTestFakeKeyEvent(user, key, False, CurrentTime);
                XSync(user, False);
            };
            if (!Until(5000, [&] { return shown.load() || returned.load(); }) || returned)
                return;
            if (!c.watching)
                escape();
            else if (!Until(5000, [&] { return returned.load(); })) {
                escaped = true;
                escape();
            }
        });
        const ZPoint at = editor->ClientToScreen(ZPoint(30, 10));
        int id = -1;
        menu.TrackPopup(at.x, at.y, editor->GetHandle(), &id);
        returned = true;
        act.join();
        EXPECT_TRUE(went) << c.name << ": the watch never came to the window";
        EXPECT_FALSE(escaped) << c.name << ": the menu stayed open over an owner that went";
        PumpUntil([&] { return true; });
        editor.reset();
        if (!c.frame)
            XDestroyWindow(host, hostWindows.frame);
        XSync(host, False);
        XSync(backend->GetDisplay(), False);
        backend->Pump();
        EXPECT_EQ(gErrors, 0) << c.name << ": request " << gLastRequest;
        gErrors = 0;
    }
    tracker.SetOwnerWatchHook({});
    tracker.SetShownHook({});
    ZMenu::SetTracker(previousTracker);
    XCloseDisplay(user);
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostHandler);
}

} // namespace
} // namespace osmy
