#include <gtest/gtest.h>

#include "ZTwmServer.h"
#include "ZXvfbServer.h"
#include "zlib/common/views/WindowTestSupport.h"

#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZFrameworkLock.h"
#include "ZMenu.h"
#include "ZPopupMenu.h"
#include "ZToolbar.h"
#include "ZXlibBackend.h"
#include "ZXlibMenuTracker.h"

// After gtest: Xlib's macros would clash with its names.
#include "ZXTestUser.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>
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

// The context menu of a tool bar group is a pop-up with the submenus "Add Items" and "Remove
// Items". A submenu shows beside its item, opened by hovering it or by Right (or Return); Left
// and Escape close only it, the pointer on another item opens that one's instead, and a pick in
// it ends the whole menu with the item's id, as a pick in the menu itself would.
TEST(ZXlibMenuTrackerTest, ToolbarGroupMenuReachesItsItemsThroughSubmenus)
{
    ZWindowWorld world;
    ZWindowTestApp app;
    app.AddCommandList(ParseWindowElement("<commandlist><command name=\"About\" target=\"app\">"
                                          "<message id=\"ZABOUT\" /></command></commandlist>"));
    ZToolbar toolbar(ParseWindowElement("<toolbarmanager name=\"tools\"><toolbargroups><toolbargroup name=\"Edit\">"
                                        "<toolbaritem name=\"About\" id=\"5\" /><toolbaritem name=\"Plain\" "
                                        "id=\"6\" /></toolbargroup></toolbargroups></toolbarmanager>"),
                     &app);
    boost::shared_ptr<ZMenu> menu = toolbar.FindToolbarGroup(ZString("Edit"))->buttons.at(5)->menu;
    ASSERT_TRUE(menu);
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    Display* host = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(host, nullptr);
    ZXlibMenuTracker tracker(*backend);
    ZMenuTracker* previous = ZMenu::SetTracker(&tracker);

    // "Add Items", "Remove Items", a separator, "Load Toolbar...", "Save Toolbar...", each item
    // 20 px high below a 2 px border; the menu opens at (100, 100).
    auto itemY = [](const XWindowAttributes& shown, int index) { return shown.y + 12 + 20 * index; };
    auto moveTo = [&](const XWindowAttributes& shown, int index) {
        XTestFakeMotionEvent(host, 0, shown.x + 20, itemY(shown, index), CurrentTime);
    };
    // Each step runs when the next window (the menu, then each submenu opened) is on the screen.
    using Step = std::function<void(const std::vector<XWindowAttributes>&)>;
    const int remove = ZToolbar::kRemoveItemOffset;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool picked;
        int id;
        std::vector<int> rows; // each window's top, in items of the menu below its top
    };
    const Case cases[] = {
        {"hover, then a click in the submenu",
         {[&](auto& s) { moveTo(s[0], 0); },
          [&](auto& s) {
              moveTo(s[1], 1);
              ClickAt(host, s[1].x + 20, itemY(s[1], 1));
          }},
         true, 6, {0, 0}},
        {"Right, then Return on the submenu's first item",
         {[&](auto&) { Key(host, XK_Down); Key(host, XK_Right); }, [&](auto&) { Key(host, XK_Return); }},
         true, 5, {0, 0}},
        {"Left closes only the submenu: the next one opens",
         {[&](auto&) { Key(host, XK_Down); Key(host, XK_Right); },
          [&](auto&) { Key(host, XK_Left); Key(host, XK_Down); Key(host, XK_Right); },
          [&](auto&) { Key(host, XK_Down); Key(host, XK_Return); }},
         true, 6 + remove, {0, 0, 1}},
        {"Escape closes only the submenu: the menu's own item is picked",
         {[&](auto&) { Key(host, XK_Down); Key(host, XK_Return); },
          [&](auto&) { Key(host, XK_Escape); Key(host, XK_Up); Key(host, XK_Return); }},
         true, 4, {0, 0}},
        {"the pointer moves to another item with a submenu",
         {[&](auto& s) { moveTo(s[0], 0); }, [&](auto& s) { moveTo(s[0], 1); },
          [&](auto& s) {
              moveTo(s[2], 0);
              ClickAt(host, s[2].x + 20, itemY(s[2], 0));
          }},
         true, 5 + remove, {0, 0, 1}},
        {"a press outside ends the whole menu",
         {[&](auto&) { Key(host, XK_Down); Key(host, XK_Right); }, [&](auto&) { ClickAt(host, 600, 460); }},
         false, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        XTestFakeMotionEvent(host, 0, 90, 90, CurrentTime); // the opening click's position
        XSync(host, False);
        std::vector<XWindowAttributes> shown;
        std::vector<Window> windows;
        tracker.SetShownHook([&](unsigned long window) {
            XWindowAttributes attributes;
            XGetWindowAttributes(host, window, &attributes);
            EXPECT_EQ(attributes.map_state, IsViewable) << c.name;
            shown.push_back(attributes);
            windows.push_back(window);
            if (shown.size() <= c.steps.size())
                c.steps[shown.size() - 1](shown);
            XSync(host, False);
        });
        int id = -1;
        EXPECT_EQ(menu->TrackPopup(100, 100, ZWindowHandle{}, &id), c.picked) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
        ASSERT_EQ(shown.size(), c.steps.size()) << c.name;
        // The submenus lie beside the menu, their first item level with the item they belong to.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].x, i == 0 ? 100 : shown[0].x + shown[0].width) << c.name << " window " << i;
            EXPECT_EQ(shown[i].y, 100 + 20 * c.rows[i]) << c.name << " window " << i;
        }
        XSync(host, False);
        for (Window window : windows)
            EXPECT_FALSE(WindowExists(host, window)) << c.name;
    }
    tracker.SetShownHook({});
    ZMenu::SetTracker(previous);
    XCloseDisplay(host);
}

// Pop-ups keep to the work area the window manager announces, on every edge: a menu opened at a
// point off the 640x480 screen, or too near a panel, shows whole on that area.
TEST(ZXlibMenuTrackerTest, PopupKeepsToTheWorkArea)
{
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    Display* host = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(host, nullptr);
    // A panel above, a dock on the left and on the right, a bar below: (10, 30) to (610, 430).
    long area[] = {10, 30, 600, 400};
    XChangeProperty(host, DefaultRootWindow(host), XInternAtom(host, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
    XSync(host, False);

    ZMenu menu("popupmenu", true);
    menu.InsertItem(ZString("Noise"), 1, 0);
    menu.InsertItem(ZString("Reduction"), 2, 0);
    ZXlibMenuTracker tracker(*backend);
    ZMenuTracker* previous = ZMenu::SetTracker(&tracker);
    struct Case {
        ZPoint at;
        int x; // where the menu shows; -1: its right edge on the area's
        int y; // -1: its bottom edge on the area's
    };
    const Case cases[] = {
        {{-22, 19}, 10, 30}, {{-27, 219}, 10, 219}, {{178, -3}, 178, 30},
        {{630, 470}, -1, -1}, {{300, 420}, 300, -1}, {{200, 100}, 200, 100},
    };
    for (const Case& c : cases) {
        XWindowAttributes shown{};
        tracker.SetShownHook([&](unsigned long window) {
            XGetWindowAttributes(host, window, &shown);
            Key(host, XK_Escape);
            XSync(host, False);
        });
        int id = -1;
        EXPECT_FALSE(menu.TrackPopup(c.at.x, c.at.y, ZWindowHandle{}, &id));
        const std::string where = "opened at " + std::to_string(c.at.x) + ", " + std::to_string(c.at.y);
        ASSERT_GT(shown.width, 0) << where;
        EXPECT_EQ(shown.x, c.x < 0 ? 610 - shown.width : c.x) << where;
        EXPECT_EQ(shown.y, c.y < 0 ? 430 - shown.height : c.y) << where;
    }
    tracker.SetShownHook({});
    ZMenu::SetTracker(previous);
    XCloseDisplay(host);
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

// An editor of one colour inside a host's window, on the Xlib backend.
class ZHostedEditor
{
public:
    static constexpr unsigned long kColour = 0xC81E28; // (200, 30, 40)

    ZHostedEditor(ZApp* app, Window parent)
    {
        window = boost::shared_ptr<ZWindow>(
            new ZWindow(ParseWindowElement(WindowTypeXML("child=\"true\"", "", 120, 90)), app));
        window->GetRootView()->AddSubview(boost::shared_ptr<ZView>(new Solid(app)));
        window->CreateNativeWindow(nullptr, static_cast<ZWindowHandle>(parent));
        window->Show();
        mNative = static_cast<Window>(window->GetHandle());
    }
    ~ZHostedEditor() { window.reset(); }
    ZHostedEditor(const ZHostedEditor&) = delete;
    ZHostedEditor& operator=(const ZHostedEditor&) = delete;

    Window Native() const { return mNative; }
    // The editor's top-left corner on the screen.
    ZPoint Origin(Display* display) const
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, Native(), DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return ZPoint(x, y);
    }
    // The screen shows the editor's colour at these points of it.
    bool Shows(Display* display, const std::vector<ZPoint>& points) const
    {
        const ZPoint origin = Origin(display);
        for (const ZPoint& p : points) {
            XImage* image = XGetImage(display, DefaultRootWindow(display), origin.x + p.x, origin.y + p.y, 1, 1,
                                      AllPlanes, ZPixmap);
            if (!image)
                return false;
            const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
            XDestroyImage(image);
            if (pixel != kColour)
                return false;
        }
        return true;
    }

    boost::shared_ptr<ZWindow> window;

private:
    Window mNative = 0;
    class Solid : public ZView
    {
    public:
        explicit Solid(ZApp* app) : ZView("solid", ZRect(0, 0, 120, 90), app, 0) {}
        void Draw(const ZRect&) override
        {
            auto dc = GetDrawingContext();
            dc->SetFillColor(ZColor(200, 30, 40, 255));
            dc->FillRect(0, 0, GetWidth(), GetHeight());
        }
    };
};

// Pumps the module's connection until the condition holds; false when it never does.
bool PumpUntil(ZXlibBackend& backend, const std::function<bool()>& done, int ms = 5000)
{
    return ZXTestUser::Until(ms, [&] {
        XSync(backend.GetDisplay(), False);
        backend.Pump();
        return done();
    });
}

// A menu over the editor, open on the test's thread while a user thread acts on the screen:
// true when the menu closed by itself within 5 s after the action (else Escape closes it).
class ZMenuOverEditor
{
public:
    ZMenuOverEditor(ZXlibMenuTracker& tracker, ZXTestUser& user) : mTracker(tracker), mUser(user)
    {
        mMenu.InsertItem(ZString("Low"), 1, 0);
        mMenu.InsertItem(ZString("Mid"), 2, 0);
        mMenu.InsertItem(ZString("High"), 3, 0);
    }
    // `act` runs on the user thread once the menu shows, and may check what it sees meanwhile.
    bool ClosesAfter(const ZPoint& at, Window owner, const std::function<void()>& act)
    {
        std::atomic<bool> shown{false};
        std::atomic<bool> returned{false};
        bool closed = false;
        mTracker.SetShownHook([&](unsigned long) { shown = true; });
        std::thread user([&] {
            if (!ZXTestUser::Until(5000, [&] { return shown.load(); }))
                return;
            act();
            XSync(mUser.GetDisplay(), False);
            closed = ZXTestUser::Until(5000, [&] { return returned.load(); });
            if (!closed) {
                Key(mUser.GetDisplay(), XK_Escape);
                XSync(mUser.GetDisplay(), False);
            }
        });
        int id = -1;
        EXPECT_FALSE(mMenu.TrackPopup(at.x, at.y, static_cast<ZWindowHandle>(owner), &id));
        returned = true;
        user.join();
        mTracker.SetShownHook({});
        EXPECT_TRUE(shown);
        return closed;
    }

private:
    ZXlibMenuTracker& mTracker;
    ZXTestUser& mUser;
    ZMenu mMenu{"popupmenu", true};
};

// Points all over the editor, where a menu opened at (60, 10) of it lies too.
const std::vector<ZPoint> kEditorPoints = {{5, 5}, {20, 20}, {70, 20}, {100, 60}, {60, 85}, {115, 5}};

// A menu is open over an editor in a host's window. The editor repaints what the server lost
// meanwhile (under a window of another client's that came and went); the host moving its window
// closes the menu, which would stay behind where the editor is no longer, and the editor shows
// whole at its new place.
TEST(ZXlibMenuTrackerTest, TheEditorRepaintsUnderAnOpenMenuThatClosesWhenTheHostsWindowMoves)
{
    ZWindowWorld world;
    ZWindowTestApp app;
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    ZXTestUser host(server.GetDisplay());
    ASSERT_NE(host.GetDisplay(), nullptr);
    Display* display = host.GetDisplay();
    Window parent = XCreateSimpleWindow(display, host.Root(), 30, 40, 200, 150, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    ZWindowBackend::SetCurrent(backend.get());
    ZXlibMenuTracker tracker(*backend);
    ZMenuTracker* previous = ZMenu::SetTracker(&tracker);
    {
        ZHostedEditor editor(&app, parent);
        ASSERT_TRUE(PumpUntil(*backend, [&] { return editor.Shows(display, kEditorPoints); }));
        const ZPoint origin = editor.Origin(display);
        bool repainted = false;
        ZMenuOverEditor menu(tracker, host);
        const bool closed = menu.ClosesAfter(ZPoint(origin.x + 60, origin.y + 10), editor.Native(), [&] {
            // A window of another client over the editor's left part, shown and gone.
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            attributes.background_pixel = 0x0000FF;
            Window cover = XCreateWindow(display, host.Root(), origin.x, origin.y, 50, 50, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
            XMapRaised(display, cover);
            XSync(display, False);
            ZXTestUser::Until(5000, [&] { return !editor.Shows(display, {{20, 20}}); });
            XDestroyWindow(display, cover);
            XSync(display, False);
            repainted = ZXTestUser::Until(5000, [&] { return editor.Shows(display, {{5, 5}, {20, 20}, {45, 45}}); });
            XMoveWindow(display, parent, 90, 110);
        });
        EXPECT_TRUE(repainted) << "the editor did not repaint while the menu was open";
        EXPECT_TRUE(closed) << "the menu stayed open when its window moved";
        EXPECT_TRUE(PumpUntil(*backend, [&] { return editor.Shows(display, kEditorPoints); }));
        EXPECT_NE(editor.Origin(display).x, origin.x);
    }
    backend->Pump();
    ZMenu::SetTracker(previous);
    ZWindowBackend::SetCurrent(&world.backend);
}

// Under a window manager the user iconifies the host's window while a menu is open over the
// editor in it: the menu closes, as a native one does; restored, the editor shows whole.
TEST(ZXlibMenuTrackerTest, IconifyingTheHostsWindowClosesTheMenu)
{
    ZWindowWorld world;
    ZWindowTestApp app;
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    ZTwmServer twm(server.GetDisplay());
    ASSERT_TRUE(twm.Started());
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    ZXTestUser host(server.GetDisplay());
    ASSERT_NE(host.GetDisplay(), nullptr);
    Display* display = host.GetDisplay();
    Window parent = XCreateSimpleWindow(display, host.Root(), 30, 40, 200, 150, 0, 0, 0);
    XStoreName(display, parent, "host");
    XMapWindow(display, parent);
    XSync(display, False);
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    auto state = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long value = WithdrawnState;
        if (XGetWindowProperty(display, parent, wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                               &data) == Success &&
            data && count >= 1)
            value = reinterpret_cast<const long*>(data)[0];
        if (data)
            XFree(data);
        return value;
    };
    ASSERT_TRUE(ZXTestUser::Until(10000, [&] { return state() == NormalState && host.Viewable(parent); }))
        << "twm did not manage the host's window";
    ZWindowBackend::SetCurrent(backend.get());
    ZXlibMenuTracker tracker(*backend);
    ZMenuTracker* previous = ZMenu::SetTracker(&tracker);
    {
        ZHostedEditor editor(&app, parent);
        ASSERT_TRUE(PumpUntil(*backend, [&] { return editor.Shows(display, kEditorPoints); }));
        const ZPoint origin = editor.Origin(display);
        ZMenuOverEditor menu(tracker, host);
        EXPECT_TRUE(menu.ClosesAfter(ZPoint(origin.x + 60, origin.y + 10), editor.Native(), [&] {
            XIconifyWindow(display, parent, DefaultScreen(display));
        })) << "the menu stayed open over the iconified window";
        ASSERT_TRUE(ZXTestUser::Until(5000, [&] { return state() == IconicState; }));
        XMapWindow(display, parent);
        ASSERT_TRUE(ZXTestUser::Until(5000, [&] { return state() == NormalState && host.Viewable(parent); }));
        EXPECT_TRUE(PumpUntil(*backend, [&] { return editor.Shows(display, kEditorPoints); }))
            << "the editor did not show whole again";
    }
    backend->Pump();
    ZMenu::SetTracker(previous);
    ZWindowBackend::SetCurrent(&world.backend);
}

// Two instances' editors, each with its own application: closing one ends its menus only. The
// other's menu, open on the service thread, stays open through the close; a menu of the closing
// one does not open meanwhile; the other's close then ends its menu.
TEST(ZXlibMenuTrackerTest, ClosingOneInstanceLeavesAnotherInstancesMenuOpen)
{
    ZWindowWorld world;
    ZWindowTestApp closing;
    ZWindowTestApp staying;
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    ZXTestUser host(server.GetDisplay());
    ASSERT_NE(host.GetDisplay(), nullptr);
    Display* display = host.GetDisplay();
    Window parent = XCreateSimpleWindow(display, host.Root(), 30, 40, 300, 150, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    ZWindowBackend::SetCurrent(backend.get());
    ZXlibMenuTracker tracker(*backend);
    ZMenuTracker* previous = ZMenu::SetTracker(&tracker);
    {
        ZHostedEditor closingEditor(&closing, parent);
        ZHostedEditor stayingEditor(&staying, parent);
        XSync(backend->GetDisplay(), False);
        backend->Pump();
        ZMenu menu("popupmenu", true);
        menu.InsertItem(ZString("Low"), 1, 0);

        std::atomic<unsigned long> shown{0};
        tracker.SetShownHook([&](unsigned long window) { shown = window; });
        std::atomic<bool> returned{false};
        std::thread service([&] {
            ZFrameworkLockGuard lock;
            int id = -1;
            EXPECT_FALSE(menu.TrackPopup(100, 100, static_cast<ZWindowHandle>(stayingEditor.Native()), &id));
            returned = true;
        });
        ASSERT_TRUE(ZXTestUser::Until(5000, [&] { return shown.load() != 0; }));
        EXPECT_TRUE(ZXlibMenuTracker::BeginClose(5000, &closing));
        EXPECT_FALSE(returned) << "the other instance's menu closed";
        EXPECT_TRUE(host.Viewable(shown.load()));
        {
            // Refused before it shows (the open menu waits for the lock meanwhile).
            ZFrameworkLockGuard lock;
            ZXlibMenuTracker second(*backend);
            int opened = 0;
            second.SetShownHook([&](unsigned long) { ++opened; });
            ZMenu::SetTracker(&second);
            int id = -1;
            EXPECT_FALSE(menu.TrackPopup(100, 100, static_cast<ZWindowHandle>(closingEditor.Native()), &id));
            EXPECT_EQ(opened, 0);
            ZMenu::SetTracker(&tracker);
        }
        EXPECT_TRUE(ZXlibMenuTracker::BeginClose(5000, &staying));
        service.join();
        EXPECT_TRUE(returned);
        ZXlibMenuTracker::EndClose(&staying);
        ZXlibMenuTracker::EndClose(&closing);
        tracker.SetShownHook({});
    }
    backend->Pump();
    ZMenu::SetTracker(previous);
    ZWindowBackend::SetCurrent(&world.backend);
}

} // namespace
} // namespace osmy
