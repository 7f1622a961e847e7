// The Xlib backend's pump on a run loop (the module's service loop, pumped by hand here):
// a pump it posted must not reach it once it stopped pumping from the loop or is gone, as at
// a module detach that finds the service thread about to run one. And the server going away
// under open windows: nothing ends the process, the windows close as gone.

#include "ZXvfbServer.h"
#include "zlib/common/views/WindowTestSupport.h"

#include "ZXlibBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Xlib last: its macros must not reach the headers above.
#include <X11/Xlib.h>

namespace osmy {
namespace {

using namespace test;

TEST(ZXlibBackendTest, APostedPumpDoesNothingOnceTheBackendLeftTheLoopOrWent)
{
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    ZWindowWorld world;
    ZWindowTestApp app;
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    ZWindowBackend::SetCurrent(backend.get());
    ZRunLoop loop(ZRunLoop::Clock::Virtual);
    backend->AttachRunLoop(loop);

    auto window = boost::shared_ptr<ZWindow>(new ZWindow(ParseWindowElement(WindowTypeXML("", "", 120, 90)), &app));
    window->CreateNativeWindow(nullptr, ZWindowHandle{});
    window->Show();
    window->InvalidateAll(); // the paint is scheduled: a pump is posted on the loop
    ZNativeWindow* native = window->GetNativeWindow();
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(native->HasDamage());

    // Left the loop: the pump still queued there paints nothing; the backend's own pump does.
    backend->DetachRunLoop();
    loop.PumpDue();
    EXPECT_TRUE(native->HasDamage());
    backend->Pump();
    EXPECT_FALSE(native->HasDamage());

    // Posted again, then the backend is deleted before the loop's thread runs the pump.
    backend->AttachRunLoop(loop);
    window->InvalidateAll();
    ASSERT_TRUE(native->HasDamage());
    window.reset();
    ZWindowBackend::SetCurrent(&world.backend);
    backend.reset();
    loop.PumpDue(); // reaches no freed backend (the sanitizer build would report it)
    EXPECT_EQ(loop.GetTimerCount(), 0u);
}

// The host's own I/O error handlers: they count, and keep the process.
std::vector<Display*> gHostIOErrors;
int HostIOError(Display* display)
{
    gHostIOErrors.push_back(display);
    return 0;
}
void HostIOErrorExit(Display*, void*) {}

TEST(ZXlibBackendTest, LosingTheServerClosesTheWindowsAndLeavesTheHostsHandlersTheirConnections)
{
    auto server = std::make_unique<ZXvfbServer>();
    ASSERT_FALSE(server->GetDisplay().empty()) << "Xvfb did not start";
    ZWindowWorld world;
    ZWindowTestApp app;
    gHostIOErrors.clear();
    const XIOErrorHandler original = XSetIOErrorHandler(&HostIOError);
    Display* host = XOpenDisplay(server->GetDisplay().c_str());
    ASSERT_NE(host, nullptr);
    XSetIOErrorExitHandler(host, &HostIOErrorExit, nullptr);

    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server->GetDisplay().c_str());
    ASSERT_TRUE(backend);
    ZWindowBackend::SetCurrent(backend.get());
    auto window = boost::shared_ptr<ZWindow>(
        new ZWindow(ParseWindowElement(WindowTypeXML("child=\"true\"", "", 120, 90)), &app));
    const ::Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 200, 150, 0, 0, 0);
    XMapWindow(host, parent);
    XSync(host, False);
    window->CreateNativeWindow(nullptr, static_cast<ZWindowHandle>(parent));
    window->Show();
    backend->Pump();
    ASSERT_NE(window->GetNativeWindow(), nullptr);
    ASSERT_FALSE(backend->IsConnectionLost());

    server.reset(); // the X server ends
    backend->Pump();
    EXPECT_TRUE(backend->IsConnectionLost());
    EXPECT_EQ(window->GetNativeWindow(), nullptr) << "the window closed as gone";
    EXPECT_EQ(window->GetHelperHandle(), ZWindowHandle{}) << "its helper too";
    EXPECT_TRUE(gHostIOErrors.empty()) << "the module's connection is none of the host's business";

    // The window object lives on; showing, painting and pumping touch nothing, nothing new opens.
    window->InvalidateAll();
    window->Show();
    backend->Pump();
    window->CreateNativeWindow(nullptr, static_cast<ZWindowHandle>(parent));
    EXPECT_EQ(window->GetNativeWindow(), nullptr);

    // The host's connection's loss still reaches the host's handler.
    XSync(host, False);
    EXPECT_EQ(gHostIOErrors, std::vector<Display*>{host});

    window.reset();
    ZWindowBackend::SetCurrent(&world.backend);
    backend.reset();
    EXPECT_EQ(XSetIOErrorHandler(original), &HostIOError) << "the host's handler is back in place";
    XCloseDisplay(host);
}

XIOErrorHandler CurrentIOErrorHandler()
{
    XIOErrorHandler current = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(current);
    return current;
}

TEST(ZXlibBackendTest, TheHostsIOErrorHandlerIsInFrontAgainWhenTheModuleLetsGo)
{
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    const XIOErrorHandler original = XSetIOErrorHandler(&HostIOError);
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    EXPECT_NE(CurrentIOErrorHandler(), &HostIOError) << "the module's own is in front";
    // A module that goes while its connection must stay (windows left) gives the place back.
    ZXlibBackend::RestoreHostIOErrorHandler();
    EXPECT_EQ(CurrentIOErrorHandler(), &HostIOError);
    backend.reset();
    EXPECT_EQ(CurrentIOErrorHandler(), &HostIOError);
    XSetIOErrorHandler(original);
}

} // namespace
} // namespace osmy
