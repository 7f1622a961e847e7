#include "ZXvfbServer.h"
#include "zlib/common/views/WindowTestSupport.h"

#include "ZDocumentManager.h"
#include "ZMDICaption.h"
#include "ZMenuBarModel.h"
#include "ZXlibBackend.h"

#include <gtest/gtest.h>

#include <functional>

// Xlib last: its macros must not reach the headers above.
#include "ZXTestUser.h"

namespace osmy {
namespace {

using namespace test;

// An MDI child on a server draws its caption above its client area; a drag on the caption (the
// frame takes the pointer from the child's own grab) moves the child in the frame's client
// area, up to its edge, and the release lets the pointer go.
TEST(ZMDICaptionXlibTest, TheCaptionIsDrawnAndADragOnItMovesTheChild)
{
    ZWindowWorld world;
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    ZXTestUser user(server.GetDisplay());
    ASSERT_NE(user.GetDisplay(), nullptr);
    ZWindowBackend::SetCurrent(backend.get());
    ZWindowManager::InstallMaker();
    auto pumpUntil = [&](const std::function<bool()>& done) {
        return ZXTestUser::Until(5000, [&] {
            XSync(user.GetDisplay(), False);
            backend->Pump();
            return done();
        });
    };
    {
        ZMDITestApp app;
        app.Start();
        ASSERT_TRUE(app.IsBuilt());
        for (auto [type, name] : {std::pair{"Frame", "F"}, {"Media File", "One"}})
            app.GetDocumentManager()->AddDocument(MakeDocument(&app, type, name));
        app.DrainQueue();
        auto* manager = dynamic_cast<ZWindowManager*>(app.GetWindowManager());
        ASSERT_NE(manager, nullptr);
        boost::shared_ptr<ZWindow> frame = manager->GetWindow(0);
        ASSERT_EQ(frame->GetMDIChildren().size(), 1u);
        ZWindow* one = frame->GetMDIChildren()[0];
        const Window frameWindow = static_cast<Window>(frame->GetHandle());
        const Window oneWindow = static_cast<Window>(one->GetHandle());
        const int bar = ZMenuBarModel::kHeight;
        const int caption = ZMDICaption::kHeight;

        auto pixel = [&](Window window, int x, int y) {
            XImage* image = XGetImage(user.GetDisplay(), window, x, y, 1, 1, AllPlanes, ZPixmap);
            unsigned long value = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0x123456;
            if (image)
                XDestroyImage(image);
            return value;
        };
        // The active child's caption, left of its boxes; its client area (black) below it.
        ASSERT_TRUE(pumpUntil([&] { return pixel(oneWindow, 100, 1) == 0x337ACC; }))
            << std::hex << pixel(oneWindow, 100, 1);
        EXPECT_EQ(pixel(oneWindow, 100, caption + 5), 0u);

        auto position = [&] {
            XWindowAttributes attributes{};
            XGetWindowAttributes(user.GetDisplay(), oneWindow, &attributes);
            return ZPoint(attributes.x, attributes.y);
        };
        ASSERT_EQ(position(), ZPoint(0, bar));
        user.Press(oneWindow, 30, 8);
        ASSERT_TRUE(pumpUntil([&] { return frame->GetNativeWindow()->HasCapture(); }));
        user.MoveTo(frameWindow, 30 + 50, bar + 8 + 40);
        ASSERT_TRUE(pumpUntil([&] { return position() == ZPoint(50, bar + 40); }))
            << position().x << ", " << position().y;
        // Past the frame's bottom right corner: at the client area's edge (400 x 300).
        user.MoveTo(frameWindow, 600, 500);
        ASSERT_TRUE(pumpUntil([&] { return position() == ZPoint(400 - 160, bar + 300 - 100 - caption); }))
            << position().x << ", " << position().y;
        user.Release();
        ASSERT_TRUE(pumpUntil([&] { return !frame->GetNativeWindow()->HasCapture(); }));
        EXPECT_EQ(one->GetPosition(), ZPoint(240, 300 - 100 - caption));
        // No grab is left behind: another client can take the pointer.
        XSync(backend->GetDisplay(), False);
        EXPECT_EQ(XGrabPointer(user.GetDisplay(), user.Root(), False, ButtonPressMask, GrabModeAsync,
                               GrabModeAsync, None, None, CurrentTime),
                  GrabSuccess);
        XUngrabPointer(user.GetDisplay(), CurrentTime);
    }
    ZApp::SetWindowManagerMaker(nullptr);
    ZWindowBackend::SetCurrent(&world.backend);
}

} // namespace
} // namespace osmy
