#include "ZModalLoop.h"

#include "ZFrameworkLock.h"
#include "ZRunLoop.h"
#include "ZWindow.h"
#include "ZWindowBackend.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace osmy {

bool RunModalLoop(ZWindow& window, const std::function<bool()>& done)
{
    ZWindowBackend& backend = ZWindowBackend::Get();
    const bool interactive = std::strcmp(backend.GetName(), "headless") != 0;
    while (!done() && interactive && window.GetNativeWindow()) {
        ZWindow::GetTimerLoop().PumpDue();
        backend.Pump();
        if (done())
            break;
        ZFrameworkLockRelease release;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

} // namespace osmy
