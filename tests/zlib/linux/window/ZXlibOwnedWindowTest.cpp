// Dialog and tool windows opened from an editor inside a host's window, as a window manager
// reads them: owned by the host's top-level window, typed, modal only for a dialog, titled in
// UTF-8, fixed in size when the description says resize="false", centred over the editor, and
// kept on the screen with their window manager's frame.

#include "ZTwmServer.h"
#include "ZXvfbServer.h"
#include "zlib/common/views/WindowTestSupport.h"

#include "ZXlibBackend.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Xlib last: its macros must not reach the headers above.
#include "ZXTestUser.h"

namespace osmy {
namespace {

using namespace test;

class ZXlibOwnedWindowTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZWindowTestApp app;
};

TEST_F(ZXlibOwnedWindowTest, DialogsAndToolWindowsBelongToTheHostsTopLevelWindow)
{
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    ZXTestUser user(server.GetDisplay());
    ASSERT_NE(user.GetDisplay(), nullptr);
    // The host's top-level window, with a frame of its own around the editor's parent.
    Window host = XCreateSimpleWindow(user.GetDisplay(), user.Root(), 40, 30, 300, 240, 0, 0, 0);
    Window inner = XCreateSimpleWindow(user.GetDisplay(), host, 10, 20, 200, 160, 0, 0, 0);
    XMapWindow(user.GetDisplay(), inner);
    XMapWindow(user.GetDisplay(), host);
    XSync(user.GetDisplay(), False);

    ZWindowBackend::SetCurrent(backend.get());
    auto editor = boost::shared_ptr<ZWindow>(
        new ZWindow(ParseWindowElement(WindowTypeXML("child=\"true\"", "", 200, 160)), &app));
    editor->CreateNativeWindow(nullptr, static_cast<ZWindowHandle>(inner));
    editor->Show();

    struct Case
    {
        const char* attributes;
        const char* type;
        bool modal;
        bool fixed;
    };
    const Case cases[] = {
        {"dialog=\"true\" resize=\"false\" title=\"Save Preset\"", "_NET_WM_WINDOW_TYPE_DIALOG", true, true},
        {"tool=\"true\" title=\"Presets\"", "_NET_WM_WINDOW_TYPE_UTILITY", false, false},
    };
    for (const Case& c : cases) {
        auto window = boost::shared_ptr<ZWindow>(
            new ZWindow(ParseWindowElement(WindowTypeXML(c.attributes, "", 100, 60)), &app));
        window->SetParentWindow(editor.get());
        window->CreateNativeWindow(editor.get(), ZWindowHandle{});
        window->Show();
        XSync(backend->GetDisplay(), False);
        const Window native = static_cast<Window>(window->GetHandle());
        EXPECT_EQ(user.TransientFor(native), host) << c.attributes;
        EXPECT_EQ(user.AtomProperty(native, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{c.type});
        EXPECT_EQ(user.AtomProperty(native, "_NET_WM_STATE").size(), c.modal ? 1u : 0u) << c.attributes;
        EXPECT_EQ(user.TextProperty(native, "_NET_WM_NAME"), window->GetTitle().ToUTF8String()) << c.attributes;
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(user.GetDisplay(), native, &hints, &supplied));
        EXPECT_EQ((hints.flags & (PMinSize | PMaxSize)) != 0, c.fixed) << c.attributes;
        if (c.fixed) {
            EXPECT_EQ(hints.min_width, 100);
            EXPECT_EQ(hints.max_height, 60);
        }
        // Centred over the editor (at 10, 20 in the host's inner window): its middle at
        // (40 + 10 + 10 + 100, 30 + 20 + 20 + 80).
        ASSERT_TRUE(ZXTestUser::Until(2000, [&] {
            backend->Pump();
            const std::vector<int> r = user.ScreenRect(native);
            return r.size() == 4 && r[0] + r[2] / 2 == 160 && r[1] + r[3] / 2 == 150;
        })) << c.attributes;
    }
    editor.reset();
    ZWindowBackend::SetCurrent(&world.backend);
}

// A dialog over an editor near the edge of a small screen lies on it whole: with a window manager,
// its frame too (twm puts a frame's corner where the window asks to be, and the frame is as wide
// as the one around the host's window).
TEST_F(ZXlibOwnedWindowTest, ADialogOverAnEditorNearTheEdgeStaysOnTheScreen)
{
    struct Case
    {
        const char* screen;
        int hostX, hostY;
        bool manager;
    };
    const Case cases[] = {
        {"640x480", 400, 220, false}, {"640x480", 400, 220, true}, {"800x600", 560, 340, false},
        {"800x600", 560, 340, true},  {"640x480", -200, -150, false}, {"800x600", 700, 20, true},
    };
    for (const Case& c : cases) {
        const std::string where = std::string(c.screen) + ", host at " + std::to_string(c.hostX) + ", " +
                                  std::to_string(c.hostY) + (c.manager ? ", twm" : "");
        ZXvfbServer server(ZXvfbServer::Lifetime::Test, 24, c.screen);
        ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
        std::optional<ZTwmServer> twm;
        if (c.manager) {
            twm.emplace(server.GetDisplay());
            ASSERT_TRUE(twm->Started());
        }
        std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
        ASSERT_TRUE(backend);
        ZXTestUser user(server.GetDisplay());
        ASSERT_NE(user.GetDisplay(), nullptr);
        const int width = std::stoi(c.screen);
        const int height = std::stoi(std::string(c.screen).substr(std::string(c.screen).find('x') + 1));
        Window host = XCreateSimpleWindow(user.GetDisplay(), user.Root(), c.hostX, c.hostY, 450, 452, 0, 0, 0);
        XMapWindow(user.GetDisplay(), host);
        XSync(user.GetDisplay(), False);
        // The outermost window around a window: its frame under a manager, else itself.
        auto outer = [&](Window window) {
            for (Window up = window;;) {
                Window root = 0, parent = 0;
                Window* children = nullptr;
                unsigned count = 0;
                if (!XQueryTree(user.GetDisplay(), up, &root, &parent, &children, &count))
                    return window;
                if (children)
                    XFree(children);
                if (parent == root)
                    return up;
                up = parent;
            }
        };
        if (c.manager) {
            ASSERT_TRUE(ZXTestUser::Until(10000, [&] { return outer(host) != host && user.Viewable(host); }))
                << "twm did not manage the host's window";
        }

        ZWindowBackend::SetCurrent(backend.get());
        auto editor = boost::shared_ptr<ZWindow>(
            new ZWindow(ParseWindowElement(WindowTypeXML("child=\"true\"", "", 450, 452)), &app));
        editor->CreateNativeWindow(nullptr, static_cast<ZWindowHandle>(host));
        editor->Show();
        auto dialog = boost::shared_ptr<ZWindow>(new ZWindow(
            ParseWindowElement(WindowTypeXML("dialog=\"true\" resize=\"false\" title=\"Load Preset\"", "", 420, 330)),
            &app));
        dialog->SetParentWindow(editor.get());
        dialog->CreateNativeWindow(editor.get(), ZWindowHandle{});
        dialog->Show();
        const Window native = static_cast<Window>(dialog->GetHandle());
        std::vector<int> frame;
        EXPECT_TRUE(ZXTestUser::Until(5000, [&] {
            backend->Pump();
            if (!user.Viewable(native) || (c.manager && outer(native) == native))
                return false;
            // The frame's border too: a child of the root lies at its border's corner.
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(user.GetDisplay(), outer(native), &attributes))
                return false;
            frame = {attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                     attributes.height + 2 * attributes.border_width};
            return frame[0] >= 0 && frame[1] >= 0 && frame[0] + frame[2] <= width && frame[1] + frame[3] <= height;
        })) << where << ": the dialog's " << (c.manager ? "frame" : "window") << " lies at "
            << (frame.size() == 4 ? std::to_string(frame[0]) + ", " + std::to_string(frame[1]) + ", " +
                                        std::to_string(frame[2]) + " x " + std::to_string(frame[3])
                                  : std::string("nowhere"))
            << " on " << c.screen;
        dialog.reset();
        editor.reset();
        ZWindowBackend::SetCurrent(&world.backend);
    }
}

} // namespace
} // namespace osmy
