#include "ZServiceThread.h"

#include "ZFrameworkLock.h"
#include "ZRunLoop.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace osmy {

namespace {

struct Service
{
    ZRunLoop loop{ZRunLoop::Clock::Steady};
    std::thread thread;
    std::atomic<bool> finished{false};
    bool joined = false; // under gServiceMutex
};

// How long a shutdown called with the framework lock held waits for the thread to end.
constexpr auto kLockedShutdownGrace = std::chrono::milliseconds(500);

std::mutex gServiceMutex;
// Never destroyed by a static destructor: a joinable thread must be joined by
// Shutdown, not torn down at exit while it may still be dispatching.
Service* gService = nullptr;
// Loops of earlier services stay allocated: a caller may still hold a reference.
std::vector<std::unique_ptr<Service>>* gRetired = nullptr;

} // namespace

ZRunLoop& ZServiceThread::GetRunLoop()
{
    std::lock_guard<std::mutex> lock(gServiceMutex);
    if (!gService) {
        gService = new Service;
        gService->loop.SetDispatchLock(&ZFrameworkLock::GetMutex());
        Service* service = gService;
        service->thread = std::thread([service] {
            pthread_setname_np(pthread_self(), "osmy service");
            service->loop.Run();
            service->finished.store(true, std::memory_order_release);
        });
    }
    return gService->loop;
}

bool ZServiceThread::IsRunning()
{
    std::lock_guard<std::mutex> lock(gServiceMutex);
    return gService != nullptr;
}

bool ZServiceThread::IsServiceThread()
{
    std::lock_guard<std::mutex> lock(gServiceMutex);
    return gService && gService->thread.get_id() == std::this_thread::get_id();
}

void ZServiceThread::Shutdown()
{
    Service* service;
    {
        std::lock_guard<std::mutex> lock(gServiceMutex);
        service = gService;
        gService = nullptr;
        if (!service)
            return;
        if (!gRetired)
            gRetired = new std::vector<std::unique_ptr<Service>>;
        gRetired->emplace_back(service);
    }
    service->loop.Quit();
    if (service->thread.get_id() == std::this_thread::get_id()) {
        service->thread.detach(); // called from a dispatch: the loop ends after it
        return;
    }
    if (ZFrameworkLock::HeldByThisThread() > 0) {
        // A process ending from inside a call into the module (a host's handler calling exit):
        // the thread may be waiting for the lock this thread holds, and unload must not wait
        // forever. A thread that does not end within the grace is left to end with the process
        // (its loop is never freed).
        const auto end = std::chrono::steady_clock::now() + kLockedShutdownGrace;
        while (!service->finished.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!service->finished.load(std::memory_order_acquire)) {
            service->thread.detach();
            return;
        }
    }
    service->thread.join();
    std::lock_guard<std::mutex> lock(gServiceMutex);
    service->joined = true;
}

void ZServiceThread::ReleaseRetired()
{
    std::lock_guard<std::mutex> lock(gServiceMutex);
    if (!gRetired)
        return;
    std::erase_if(*gRetired, [](const std::unique_ptr<Service>& service) { return service->joined; });
    if (gRetired->empty()) {
        delete gRetired;
        gRetired = nullptr;
    }
}

} // namespace osmy
