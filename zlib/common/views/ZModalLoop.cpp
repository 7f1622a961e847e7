#include "ZModalLoop.h"

#include "ZApp.h"
#include "ZFrameworkLock.h"
#include "ZRunLoop.h"
#include "ZWindow.h"
#include "ZNativeWindow.h"
#include "ZWindowBackend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace osmy {

namespace {

struct RunningLoop
{
    ZApp* app;
    ZWindow* window;
    std::thread::id thread;
    bool cancelled; // under gMutex
};

// Nothing here has a static destructor: a host that calls exit() destroys a module's statics
// before the module's detach runs, and that detach still cancels the loops. The lists are
// allocated only while they hold entries (none is left when the module is unloaded).
std::mutex gMutex;
std::vector<RunningLoop*>* gLoops = nullptr; // under gMutex
std::vector<ZApp*>* gClosing = nullptr;      // under gMutex; one entry per CancelModalLoops(app)
int gAllClosing = 0;                         // under gMutex; CancelModalLoops(nullptr) not yet allowed again
std::atomic<unsigned> gCancelGeneration{0};

template <typename T> void Add(std::vector<T>*& list, T entry)
{
    if (!list)
        list = new std::vector<T>;
    list->push_back(entry);
}

// Removes the first entry equal to `entry`, or every one with `all`.
template <typename T> void Remove(std::vector<T>*& list, T entry, bool all)
{
    if (!list)
        return;
    if (all) {
        list->erase(std::remove(list->begin(), list->end(), entry), list->end());
    } else if (auto it = std::find(list->begin(), list->end(), entry); it != list->end()) {
        list->erase(it);
    }
    if (list->empty()) {
        delete list;
        list = nullptr;
    }
}

bool Closing(ZApp* app)
{
    return gAllClosing > 0 || (gClosing && std::find(gClosing->begin(), gClosing->end(), app) != gClosing->end());
}

class LoopRecord
{
public:
    explicit LoopRecord(ZWindow& window) : mLoop{window.GetApp(), &window, std::this_thread::get_id(), false}
    {
        std::lock_guard<std::mutex> lock(gMutex);
        mLoop.cancelled = Closing(mLoop.app);
        Add(gLoops, &mLoop);
    }
    ~LoopRecord()
    {
        std::lock_guard<std::mutex> lock(gMutex);
        Remove(gLoops, &mLoop, true);
    }
    bool Cancelled() const
    {
        std::lock_guard<std::mutex> lock(gMutex);
        return mLoop.cancelled;
    }

private:
    RunningLoop mLoop;
};

int LoopsOfOtherThreads(ZApp* app)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gLoops)
        return 0;
    const auto self = std::this_thread::get_id();
    return static_cast<int>(std::count_if(gLoops->begin(), gLoops->end(), [&](const RunningLoop* loop) {
        return loop->thread != self && (!app || loop->app == app);
    }));
}

// The window of the innermost modal loop this thread runs for another application than `app`
// (null: none).
ZWindow* OtherLoopOfThisThread(ZApp* app)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gLoops)
        return nullptr;
    const auto self = std::this_thread::get_id();
    for (auto it = gLoops->rbegin(); it != gLoops->rend(); ++it)
        if ((*it)->thread == self)
            return (*it)->app != app ? (*it)->window : nullptr;
    return nullptr;
}

} // namespace

bool YieldToOpenModalLoop(ZApp* app)
{
    ZWindow* open = OtherLoopOfThisThread(app);
    if (!open)
        return false;
    // Below on this thread's stack: alive while this runs.
    if (ZNativeWindow* native = open->GetNativeWindow())
        native->Raise();
    return true;
}

void CancelModalLoops() { ++gCancelGeneration; }

void CancelModalLoops(ZApp* app)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (app)
        Add(gClosing, app);
    else
        ++gAllClosing;
    if (gLoops)
        for (RunningLoop* loop : *gLoops)
            if (!app || loop->app == app)
                loop->cancelled = true;
}

void AllowModalLoops(ZApp* app)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!app) {
        gAllClosing = std::max(0, gAllClosing - 1);
        return;
    }
    Remove(gClosing, app, false);
}

bool WaitForModalLoops(int limitMs, ZApp* app)
{
    // A loop needs the lock back to end: holding it, there is nothing to wait for.
    if (ZFrameworkLock::HeldByThisThread() != 0)
        return LoopsOfOtherThreads(app) == 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (LoopsOfOtherThreads(app) > 0) {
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
    // Inside another application's loop this one could not end before it, nor it before this
    // one: the user would face a dialog that does not answer.
    if (YieldToOpenModalLoop(window.GetApp()))
        return done();
    const unsigned generation = gCancelGeneration.load();
    LoopRecord running(window);
    // The window the dialog belongs to at the end of its owners (a question over the file dialog
    // belongs to the editor too): a host that hides it (closes its plug-in window without closing
    // the editor) hides the dialog with it, as cancelled. That window is the one whose input
    // opened the dialog, on the screen then: shown but no longer on the screen, it was hidden.
    ZWindow* owner = window.GetParentWindow();
    for (int depth = 0; owner && owner->GetParentWindow() && depth < 16; ++depth)
        owner = owner->GetParentWindow();
    auto ownerShown = [&] {
        ZNativeWindow* native = owner ? owner->GetNativeWindow() : nullptr;
        return !native || !native->IsVisible() || native->IsViewable();
    };
    // The owner is asked last: a closing editor cancels the loop before it goes.
    auto goesOn = [&] {
        return !done() && interactive && window.GetNativeWindow() && !running.Cancelled() &&
               gCancelGeneration.load() == generation && ownerShown();
    };
    // A drag in another window (the button whose click opened the dialog) ends now: its
    // pointer grab would keep every click from the dialog.
    if (ZNativeWindow* captured = backend.GetCapture(); captured && captured != window.GetNativeWindow())
        captured->OnCaptureLost();
    while (goesOn()) {
        ZWindow::GetTimerLoop().PumpDue();
        backend.Pump();
        if (!goesOn())
            break;
        ZFrameworkLockRelease release;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

} // namespace osmy
