#include "ZModalLoop.h"

#include "ZFrameworkLock.h"
#include "ZRunLoop.h"
#include "ZWindow.h"
#include "ZWindowBackend.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace osmy {

namespace {

std::atomic<unsigned> gCancelGeneration{0};
// Loops running on other threads than the one asking; a thread's own count.
std::atomic<int> gRunning{0};
thread_local int tRunningHere = 0;

struct RunningLoop
{
    RunningLoop()
    {
        ++gRunning;
        ++tRunningHere;
    }
    ~RunningLoop()
    {
        --tRunningHere;
        --gRunning;
    }
};

} // namespace

void CancelModalLoops() { ++gCancelGeneration; }

bool WaitForModalLoops(int limitMs)
{
    // A loop needs the lock back to end: holding it, there is nothing to wait for.
    if (ZFrameworkLock::HeldByThisThread() != 0)
        return gRunning.load() <= tRunningHere;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (gRunning.load() > tRunningHere) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool RunModalLoop(ZWindow& window, const std::function<bool()>& done)
{
    ZWindowBackend& backend = ZWindowBackend::Get();
    const bool interactive = std::strcmp(backend.GetName(), "headless") != 0;
    const unsigned generation = gCancelGeneration.load();
    RunningLoop running;
    while (!done() && interactive && window.GetNativeWindow() && gCancelGeneration.load() == generation) {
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
