#include "ZServiceThread.h"

#include "ZFrameworkLock.h"
#include "ZRunLoop.h"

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
    bool joined = false; // under gServiceMutex
};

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
    if (service->thread.get_id() == std::this_thread::get_id())
        service->thread.detach(); // called from a dispatch: the loop ends after it
    else {
        service->thread.join();
        std::lock_guard<std::mutex> lock(gServiceMutex);
        service->joined = true;
    }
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
