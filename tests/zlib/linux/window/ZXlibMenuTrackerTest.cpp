#include <gtest/gtest.h>

#include "ZXvfbServer.h"

#include "ZMenu.h"
#include "ZXlibBackend.h"
#include "ZXlibMenuTracker.h"

// After gtest: Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>
#include <thread>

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

} // namespace
} // namespace osmy
