// Dialog and tool windows opened from an editor inside a host's window, as a window manager
// reads them: owned by the host's top-level window, typed, modal only for a dialog, titled in
// UTF-8, fixed in size when the description says resize="false", centred over the editor.

#include "ZXvfbServer.h"
#include "zlib/common/views/WindowTestSupport.h"

#include "ZXlibBackend.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace osmy
