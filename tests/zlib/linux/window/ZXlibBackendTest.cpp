// The Xlib backend's pump on a run loop (the module's service loop, pumped by hand here):
// a pump it posted must not reach it once it stopped pumping from the loop or is gone, as at
// a module detach that finds the service thread about to run one.

#include "ZXvfbServer.h"
#include "zlib/common/views/WindowTestSupport.h"

#include "ZXlibBackend.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace osmy
