#include <gtest/gtest.h>

#include "ZXvfbServer.h"
#include "zlib/common/views/WindowTestSupport.h"

#include "ZElement.h"
#include "ZFrameworkLock.h"
#include "ZMenu.h"
#include "ZPopupMenu.h"
#include "ZXlibBackend.h"
#include "ZXlibMenuTracker.h"

// After gtest: Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>

namespace osmy {
namespace {

using namespace test;

bool WindowExists(Display* display, Window window)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count; ++i)
        found = found || children[i] == window;
    if (children)
        XFree(children);
    return found;
}

void Key(Display* host, KeySym keysym)
{
    const KeyCode code = XKeysymToKeycode(host, keysym);
    XTestFakeKeyEvent(host, code, True, CurrentTime);
    XTestFakeKeyEvent(host, code, False, CurrentTime);
}

void ClickAt(Display* host, int x, int y)
{
    XTestFakeMotionEvent(host, 0, x, y, CurrentTime);
    XTestFakeButtonEvent(host, 1, True, CurrentTime);
    XTestFakeButtonEvent(host, 1, False, CurrentTime);
}

// A real pop-up on Xvfb, opened at (100, 100) and driven from a second connection.
TEST(ZXlibMenuTrackerTest, PopupOpensOverTheScreenAndCloses)
{
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    Display* host = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(host, nullptr);

    ZMenu menu("popupmenu", true);
    menu.InsertItem(ZString("Low"), 1, 0);
    menu.InsertItem(ZString("Mid"), 2, 0);
    menu.InsertItem(ZString("High"), 3, 0);
    ZXlibMenuTracker tracker(*backend);
    ZMenuTracker* previous = ZMenu::SetTracker(&tracker);

    // Items are 20 px high below a 2 px border: the third's middle is 52 px down.
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<void()> act;
        bool picked;
        int id;
    };
    const Case cases[] = {
        {"Escape", {}, [&] { Key(host, XK_Escape); }, false, 0},
        {"press outside", {}, [&] { ClickAt(host, 500, 400); }, false, 0},
        {"click on the third item", {},
         [&] {
             XTestFakeMotionEvent(host, 0, 130, 120, CurrentTime);
             ClickAt(host, 130, 152);
         },
         true, 3},
        {"keys", {}, [&] { Key(host, XK_Down); Key(host, XK_Down); Key(host, XK_Return); }, true, 2},
        // Another client holds the keyboard: the pop-up takes the focus instead, and closes when it loses it.
        {"focus taken",
         [&] {
             XGrabKeyboard(host, DefaultRootWindow(host), False, GrabModeAsync, GrabModeAsync, CurrentTime);
         },
         [&] {
             XUngrabKeyboard(host, CurrentTime);
             XSetInputFocus(host, PointerRoot, RevertToPointerRoot, CurrentTime);
         },
         false, 0},
        {"editor closing", {}, [&] { std::thread([] { ZXlibMenuTracker::CancelAll(); }).join(); }, false, 0},
    };
    for (const Case& c : cases) {
        XTestFakeMotionEvent(host, 0, 110, 105, CurrentTime); // the opening click's position
        if (c.before)
            c.before();
        XSync(host, False);
        Window shown = 0;
        tracker.SetShownHook([&](unsigned long window) {
            shown = window;
            EXPECT_TRUE(tracker.IsOpen());
            EXPECT_TRUE(WindowExists(host, window)) << c.name;
            XWindowAttributes attributes;
            XGetWindowAttributes(host, window, &attributes);
            EXPECT_TRUE(attributes.override_redirect) << c.name;
            EXPECT_EQ(attributes.map_state, IsViewable) << c.name;
            c.act();
            XSync(host, False);
        });
        int id = -1;
        EXPECT_EQ(menu.TrackPopup(100, 100, ZWindowHandle{}, &id), c.picked) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
        ASSERT_NE(shown, 0u) << c.name;
        XSync(host, False);
        // Nothing of the pop-up is left once tracking returns.
        EXPECT_FALSE(tracker.IsOpen());
        EXPECT_FALSE(WindowExists(host, shown)) << c.name;
    }

    // A menu taller than the 640x480 screen is cut to it and kept on it.
    ZMenu tall("popupmenu", true);
    for (int i = 0; i < 100; ++i)
        tall.InsertItem(ZString("Item"), i, 0);
    XWindowAttributes tallShown{};
    tracker.SetShownHook([&](unsigned long window) {
        XGetWindowAttributes(host, window, &tallShown);
        Key(host, XK_Escape);
        XSync(host, False);
    });
    int tallId = -1;
    EXPECT_FALSE(tall.TrackPopup(600, 300, ZWindowHandle{}, &tallId));
    EXPECT_EQ(tallShown.height, 480);
    EXPECT_EQ(tallShown.y, 0);
    EXPECT_LE(tallShown.x + tallShown.width, 640);

    // The editor's window goes while the menu is open: the menu closes, and the window's own
    // notice waits for the module's pump instead of running inside the menu.
    Display* display = backend->GetDisplay();
    XSetWindowAttributes attributes{};
    attributes.event_mask = StructureNotifyMask;
    Window editor = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWEventMask, &attributes);
    XSync(display, False);
    tracker.SetShownHook([&](unsigned long) {
        XDestroyWindow(host, editor);
        XSync(host, False);
    });
    int id = -1;
    EXPECT_FALSE(menu.TrackPopup(100, 100, static_cast<ZWindowHandle>(editor), &id));
    XEvent event;
    EXPECT_TRUE(XCheckTypedWindowEvent(display, editor, DestroyNotify, &event));

    ZMenu::SetTracker(previous);
    XCloseDisplay(host);
}

// A menu tracked by a thread that holds the framework lock (the module's service thread) waits
// for input without it; a close ends the menu, is waited for, and lets none open until it ends.
TEST(ZXlibMenuTrackerTest, WaitsWithoutTheFrameworkLockAndEndsBeforeAClose)
{
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    ZMenu menu("popupmenu", true);
    menu.InsertItem(ZString("Low"), 1, 0);
    ZXlibMenuTracker tracker(*backend);
    ZMenuTracker* previous = ZMenu::SetTracker(&tracker);

    std::atomic<bool> shown{false};
    tracker.SetShownHook([&](unsigned long) { shown = true; });
    std::atomic<int> windows{0};
    std::thread service([&] {
        ZFrameworkLockGuard lock;
        int id = -1;
        EXPECT_FALSE(menu.TrackPopup(100, 100, ZWindowHandle{}, &id));
        // A click still queued while the close goes on opens nothing.
        tracker.SetShownHook([&](unsigned long) { ++windows; });
        EXPECT_FALSE(menu.TrackPopup(100, 100, ZWindowHandle{}, &id));
    });
    while (!shown)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The host's call into the module gets its turn.
    bool locked = false;
    for (int i = 0; i < 5000 && !locked; ++i) {
        locked = ZFrameworkLock::GetMutex().try_lock();
        if (!locked)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(locked) << "the open menu kept the framework lock";
    if (locked)
        ZFrameworkLock::GetMutex().unlock();
    EXPECT_TRUE(ZXlibMenuTracker::BeginClose(5000));
    service.join();
    EXPECT_EQ(windows, 0);
    ZXlibMenuTracker::EndClose();

    // Once the close has ended, menus open again.
    tracker.SetShownHook([&](unsigned long) { ZXlibMenuTracker::CancelAll(); ++windows; });
    int id = -1;
    EXPECT_FALSE(menu.TrackPopup(100, 100, ZWindowHandle{}, &id));
    EXPECT_EQ(windows, 1);
    ZMenu::SetTracker(previous);
}

// The pop-up menu control of an editor inside a host's X window: a click opens the X pop-up at the
// control's string rectangle on the screen, and the item clicked there becomes the element's choice.
TEST(ZXlibMenuTrackerTest, PopupMenuControlPicksThroughTheXPopup)
{
    ZWindowWorld world;
    ZWindowTestApp app;
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    Display* host = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(host, nullptr);
    Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 30, 40, 200, 150, 0, 0, 0);
    XMapWindow(host, parent);
    XSync(host, False);

    ZWindowBackend::SetCurrent(backend.get());
    ZXlibMenuTracker tracker(*backend);
    ZMenuTracker* previous = ZMenu::SetTracker(&tracker);
    {
        auto window = boost::shared_ptr<ZWindow>(
            new ZWindow(ParseWindowElement(WindowTypeXML("child=\"true\"", "", 120, 90)), &app));
        auto popup = boost::shared_ptr<ZPopupMenu>(new ZPopupMenu(
            ParseWindowElement("<view name=\"p\" class=\"ZPopupMenuClass\"><rect name=\"bounds\" left=\"10\" "
                               "top=\"10\" width=\"100\" height=\"20\"/><rect name=\"stringrect\" left=\"4\" "
                               "top=\"3\" width=\"50\" height=\"14\"/></view>"),
            &app));
        window->GetRootView()->AddSubview(popup);
        auto element = boost::shared_ptr<ZElement>(new ZElement(
            ParseWindowElement("<element name=\"Mode\" type=\"ZDISCRETE\" int32value=\"0\"><discrete name=\"Low\"/>"
                               "<discrete name=\"Mid\"/><discrete name=\"High\"/></element>"),
            &app));
        popup->SetElement(element);
        window->CreateNativeWindow(nullptr, static_cast<ZWindowHandle>(parent));
        window->Show();
        Window editor = static_cast<Window>(window->GetHandle());
        XSync(backend->GetDisplay(), False);
        backend->Pump();

        int originX = 0, originY = 0;
        Window unused;
        XTranslateCoordinates(host, editor, DefaultRootWindow(host), 0, 0, &originX, &originY, &unused);
        int shownX = -1, shownY = -1;
        tracker.SetShownHook([&](unsigned long shown) {
            XWindowAttributes attributes;
            XGetWindowAttributes(host, shown, &attributes);
            shownX = attributes.x;
            shownY = attributes.y;
            // The third item, 52 px below the pop-up's top.
            XTestFakeMotionEvent(host, 0, shownX + 20, shownY + 30, CurrentTime);
            XTestFakeMotionEvent(host, 0, shownX + 20, shownY + 52, CurrentTime);
            XTestFakeButtonEvent(host, 1, True, CurrentTime);
            XTestFakeButtonEvent(host, 1, False, CurrentTime);
            XSync(host, False);
        });
        XTestFakeMotionEvent(host, 0, originX + 40, originY + 20, CurrentTime);
        XTestFakeButtonEvent(host, 1, True, CurrentTime);
        XTestFakeButtonEvent(host, 1, False, CurrentTime);
        XSync(host, False);
        for (int i = 0; i < 400 && element->GetDiscrete() != 2; ++i) {
            XSync(backend->GetDisplay(), False);
            backend->Pump();
            usleep(5000);
        }
        EXPECT_EQ(element->GetDiscrete(), 2);
        EXPECT_EQ(shownX, originX + 14);
        EXPECT_EQ(shownY, originY + 13);
        EXPECT_FALSE(tracker.IsOpen());
        popup->SetElement({});
        window.reset();
        backend->Pump();
    }
    ZMenu::SetTracker(previous);
    ZWindowBackend::SetCurrent(&world.backend);
    XCloseDisplay(host);
}

} // namespace
} // namespace osmy
