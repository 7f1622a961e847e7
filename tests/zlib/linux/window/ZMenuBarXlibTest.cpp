#include "ZXvfbServer.h"
#include "zlib/common/views/WindowTestSupport.h"

#include "ZDocumentManager.h"
#include "ZMenu.h"
#include "ZMenuBarModel.h"
#include "ZXlibBackend.h"
#include "ZXlibMenuTracker.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <functional>

// Xlib last: its macros must not reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

namespace osmy {
namespace {

using namespace test;

void Key(Display* display, KeySym keysym, bool press)
{
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press, CurrentTime);
}

// An MDI frame on a server: its menu bar is drawn above the client area, in which its children
// lie; a click on the bar and Alt with a mnemonic open the window menu through the X pop-up, and
// the child picked there by its number comes to the top.
TEST(ZMenuBarXlibTest, FrameDrawsItsBarAndOpensItsWindowMenu)
{
    ZWindowWorld world;
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    Display* user = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(user, nullptr);
    ZWindowBackend::SetCurrent(backend.get());
    ZXlibMenuTracker tracker(*backend);
    ZMenuTracker* previous = ZMenu::SetTracker(&tracker);
    ZWindowManager::InstallMaker();
    auto pumpUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 400; ++i) {
            XSync(user, False);
            backend->Pump();
            if (done())
                return true;
            usleep(5000);
        }
        return false;
    };
    {
        ZMDITestApp app;
        app.Start();
        ASSERT_TRUE(app.IsBuilt());
        for (auto [type, name] : {std::pair{"Frame", "F"}, {"Media File", "One"}, {"Media File", "Two"}})
            app.GetDocumentManager()->AddDocument(MakeDocument(&app, type, name));
        app.DrainQueue();
        auto* manager = dynamic_cast<ZWindowManager*>(app.GetWindowManager());
        ASSERT_NE(manager, nullptr);
        boost::shared_ptr<ZWindow> frame = manager->GetWindow(0);
        ASSERT_EQ(frame->GetMDIChildren().size(), 2u);
        ZWindow* one = frame->GetMDIChildren()[0];
        ZWindow* two = frame->GetMDIChildren()[1];
        const Window frameWindow = static_cast<Window>(frame->GetHandle());
        const int bar = ZMenuBarModel::kHeight;

        // The bar across the top, the client below it; the children are windows of the frame
        // placed in its client area, the active one on top.
        auto pixel = [&](int x, int y) {
            XImage* image = XGetImage(user, frameWindow, x, y, 1, 1, AllPlanes, ZPixmap);
            unsigned long value = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0x123456;
            if (image)
                XDestroyImage(image);
            return value;
        };
        ASSERT_TRUE(pumpUntil([&] { return pixel(395, 3) == 0xF2F2F2; })) << std::hex << pixel(395, 3);
        EXPECT_EQ(pixel(395, bar + 5), 0u); // the frame's own (empty, black) client area
        auto stacking = [&] {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            XQueryTree(user, frameWindow, &root, &parent, &children, &count);
            std::vector<Window> order(children, children + count);
            if (children)
                XFree(children);
            return order;
        };
        const Window oneWindow = static_cast<Window>(one->GetHandle());
        const Window twoWindow = static_cast<Window>(two->GetHandle());
        EXPECT_EQ(stacking(), (std::vector<Window>{oneWindow, twoWindow}));
        XWindowAttributes attributes;
        XGetWindowAttributes(user, oneWindow, &attributes);
        EXPECT_EQ(attributes.y, bar);
        EXPECT_EQ(attributes.map_state, IsViewable);

        // A click on "&Windows" opens its submenu below the item; "1" picks the first child.
        int frameX = 0, frameY = 0;
        Window ignored = 0;
        XTranslateCoordinates(user, frameWindow, DefaultRootWindow(user), 0, 0, &frameX, &frameY, &ignored);
        const ZRect item = frame->GetMenuBarModel()->GetItemRect(1);
        std::vector<std::pair<int, int>> opened;
        tracker.SetShownHook([&](unsigned long popup) {
            XWindowAttributes shown;
            XGetWindowAttributes(user, popup, &shown);
            opened.emplace_back(shown.x, shown.y);
            const KeySym pick = opened.size() == 1 ? XK_1 : XK_2;
            Key(user, pick, true);
            Key(user, pick, false);
            XSync(user, False);
        });
        XTestFakeMotionEvent(user, 0, frameX + item.left + 4, frameY + 5, CurrentTime);
        XTestFakeButtonEvent(user, 1, True, CurrentTime);
        XTestFakeButtonEvent(user, 1, False, CurrentTime);
        ASSERT_TRUE(pumpUntil([&] { return frame->GetActiveMDIChild() == one; }));
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], std::make_pair(frameX + item.left, frameY + bar));
        EXPECT_EQ(stacking().back(), oneWindow);
        EXPECT_EQ(app.GetCurrentDocument().get(), one->GetDocument());

        // Alt+W from the keyboard opens the same menu; "2" picks the second child.
        XSetInputFocus(user, frameWindow, RevertToParent, CurrentTime);
        XSync(user, False);
        Key(user, XK_Alt_L, true);
        Key(user, XK_w, true);
        Key(user, XK_w, false);
        Key(user, XK_Alt_L, false);
        ASSERT_TRUE(pumpUntil([&] { return frame->GetActiveMDIChild() == two; }));
        EXPECT_EQ(opened.size(), 2u);
        EXPECT_EQ(stacking().back(), twoWindow);
        tracker.SetShownHook({});
    }
    ZMenu::SetTracker(previous);
    ZApp::SetWindowManagerMaker(nullptr);
    ZWindowBackend::SetCurrent(&world.backend);
    XCloseDisplay(user);
}

// A menu of the bar with a submenu: Right opens the submenu beside its item, and Right on an item
// without one moves to the bar's next menu, Left there to the previous one; Left in a submenu
// closes only it, and a pick in it reaches the command list.
TEST(ZMenuBarXlibTest, ArrowsMoveAlongTheBarAndThroughSubmenus)
{
    ZWindowWorld world;
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    Display* user = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(user, nullptr);
    ZWindowBackend::SetCurrent(backend.get());
    ZXlibMenuTracker tracker(*backend);
    ZMenuTracker* previous = ZMenu::SetTracker(&tracker);
    ZWindowManager::InstallMaker();
    {
        ZMDITestApp app;
        app.Start();
        ASSERT_TRUE(app.IsBuilt());
        app.GetDocumentManager()->AddDocument(MakeDocument(&app, "Frame", "F"));
        app.DrainQueue();
        auto* manager = dynamic_cast<ZWindowManager*>(app.GetWindowManager());
        ASSERT_NE(manager, nullptr);
        boost::shared_ptr<ZWindow> frame = manager->GetWindow(0);
        ZMenuBarModel* bar = frame->GetMenuBarModel();
        ASSERT_NE(bar, nullptr);
        // "&File" holds "&Mark" and now "&Recent", whose one item runs "Mark" (menu id 300) too.
        auto recent = boost::make_shared<ZMenu>("&Recent", true);
        recent->InsertItem(ZString("&Mark"), 299, 0);
        bar->GetEntry(0)->submenu->InsertSubmenu(recent, 0);
        const Window frameWindow = static_cast<Window>(frame->GetHandle());
        auto pumpUntil = [&](const std::function<bool()>& done) {
            for (int i = 0; i < 400; ++i) {
                XSync(user, False);
                backend->Pump();
                app.DrainQueue();
                if (done())
                    return true;
                usleep(5000);
            }
            return false;
        };
        XWindowAttributes frameShown{};
        ASSERT_TRUE(pumpUntil([&] {
            XGetWindowAttributes(user, frameWindow, &frameShown);
            return frameShown.map_state == IsViewable;
        }));
        int frameX = 0, frameY = 0;
        Window ignored = 0;
        XTranslateCoordinates(user, frameWindow, DefaultRootWindow(user), 0, 0, &frameX, &frameY, &ignored);

        auto keys = [&](std::initializer_list<KeySym> keysyms) {
            for (KeySym keysym : keysyms) {
                Key(user, keysym, true);
                Key(user, keysym, false);
            }
        };
        // Each step runs when the next menu window is on the screen.
        const std::vector<std::function<void()>> steps = {
            [&] { keys({XK_Down, XK_Down, XK_Right}); }, // "&File": onto "&Recent", which opens
            [&] { keys({XK_Right}); },                    // "&Recent": its item has no submenu
            [&] { keys({XK_Left}); },                     // "&Windows": back to "&File"
            [&] { keys({XK_Down, XK_Down, XK_Right}); },
            [&] { keys({XK_Left, XK_Right}); },           // "&Recent" closes and opens again
            [&] { keys({XK_Return}); },
        };
        std::vector<XWindowAttributes> shown;
        tracker.SetShownHook([&](unsigned long popup) {
            XWindowAttributes attributes;
            XGetWindowAttributes(user, popup, &attributes);
            shown.push_back(attributes);
            if (shown.size() <= steps.size())
                steps[shown.size() - 1]();
            XSync(user, False);
        });
        const ZRect file = bar->GetItemRect(0);
        XTestFakeMotionEvent(user, 0, frameX + file.left + 4, frameY + 5, CurrentTime);
        XTestFakeButtonEvent(user, 1, True, CurrentTime);
        XTestFakeButtonEvent(user, 1, False, CurrentTime);
        ASSERT_TRUE(pumpUntil([&] { return app.marks == 1; }));
        ASSERT_EQ(shown.size(), steps.size());
        const int barBottom = frameY + ZMenuBarModel::kHeight;
        const int fileX = frameX + file.left;
        const int recentX = fileX + shown[0].width;
        const std::vector<std::pair<int, int>> expected = {
            {fileX, barBottom},   {recentX, barBottom + 20}, {frameX + bar->GetItemRect(1).left, barBottom},
            {fileX, barBottom},   {recentX, barBottom + 20}, {recentX, barBottom + 20}};
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(std::make_pair(shown[i].x, shown[i].y), expected[i]) << "window " << i;
        EXPECT_EQ(bar->GetHighlight(), -1);
        EXPECT_FALSE(frame->MenuBarHasKeys());
        tracker.SetShownHook({});
    }
    ZMenu::SetTracker(previous);
    ZApp::SetWindowManagerMaker(nullptr);
    ZWindowBackend::SetCurrent(&world.backend);
    XCloseDisplay(user);
}

// Top-level windows are arranged over the current desktop's work area where a window manager
// announces one, else over the screen.
TEST(ZXlibWorkAreaTest, CurrentDesktopsWorkAreaOrTheScreen)
{
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    Display* wm = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(wm, nullptr);
    const int screen = DefaultScreen(wm);
    EXPECT_EQ(backend->GetWorkArea(), ZRect(0, 0, DisplayWidth(wm, screen), DisplayHeight(wm, screen)));
    long areas[] = {0, 0, 640, 480, 10, 30, 600, 400};
    long desktop = 1;
    XChangeProperty(wm, DefaultRootWindow(wm), XInternAtom(wm, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(areas), 8);
    XChangeProperty(wm, DefaultRootWindow(wm), XInternAtom(wm, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&desktop), 1);
    XSync(wm, False);
    EXPECT_EQ(backend->GetWorkArea(), ZRect(10, 30, 610, 430));
    XCloseDisplay(wm);
}

} // namespace
} // namespace osmy
