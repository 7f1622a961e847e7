#include "ZWindowBackend.h"

#include "ZHeadlessBackend.h"
#include "ZWindowClassTable.h"
#include "ZXlibBackend.h"
#include "ZXlibMenuTracker.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace osmy {

namespace {

ZWindowBackend* gInstalled = nullptr;
std::mutex gChooseMutex;
std::atomic<ZWindowBackend*> gChosen{nullptr};
// Whether the choice is the in-memory backend, known without touching it: the module's detach may
// run after static destructors have ended it.
bool gChoseHeadless = false;
// Plain pointer: Release may run from the module's detach after static destructors.
ZXlibMenuTracker* gTracker = nullptr;

ZHeadlessBackend& Headless()
{
    static ZHeadlessBackend headless;
    return headless;
}

} // namespace

ZWindowBackend::~ZWindowBackend()
{
    // Windows outlived by their backend must not call back into it.
    if (gInstalled == this)
        gInstalled = nullptr;
}

std::unique_ptr<ZNativeWindow> ZWindowBackend::CreateNativeWindow(const ZNativeCreateParams& params)
{
    if (!ZWindowClassTable::IsRegistered(params.className, params.instance))
        return nullptr;
    std::unique_ptr<ZNativeWindow> window = MakeWindow(params);
    if (window)
        mWindows[window->GetHandle()] = window.get();
    return window;
}

ZNativeWindow* ZWindowBackend::Find(ZWindowHandle handle) const
{
    auto it = mWindows.find(handle);
    return it == mWindows.end() ? nullptr : it->second;
}

void ZWindowBackend::Forget(ZNativeWindow* window)
{
    auto it = mWindows.find(window->GetHandle());
    if (it != mWindows.end() && it->second == window)
        mWindows.erase(it);
    mDue.erase(window->GetHandle());
    if (mFocus == window)
        mFocus = nullptr;
    if (mCapture == window)
        mCapture = nullptr;
}

void ZWindowBackend::SetFocusWindow(ZNativeWindow* window) { mFocus = window; }
void ZWindowBackend::SetCaptureWindow(ZNativeWindow* window) { mCapture = window; }

void ZWindowBackend::Schedule(ZNativeWindow* window)
{
    bool first = mDue.empty();
    mDue.insert(window->GetHandle());
    if (first)
        PaintScheduled();
}

size_t ZWindowBackend::PaintPending()
{
    std::vector<ZWindowHandle> due(mDue.begin(), mDue.end());
    mDue.clear();
    size_t painted = 0;
    for (ZWindowHandle handle : due) {
        // A paint may destroy windows: look each one up afresh.
        ZNativeWindow* window = Find(handle);
        if (window && window->HasDamage() && window->IsVisible()) {
            window->UpdateNow();
            ++painted;
        } else if (window && window->HasDamage()) {
            mDue.insert(handle); // painted once it is shown
        }
    }
    return painted;
}

std::vector<ZWindowHandle> ZWindowBackend::GetWindowHandles() const
{
    std::vector<ZWindowHandle> handles;
    handles.reserve(mWindows.size());
    for (const auto& entry : mWindows)
        handles.push_back(entry.first);
    return handles;
}

bool ZWindowBackend::DisplayConfigured()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

void ZWindowBackend::SetCurrent(ZWindowBackend* backend) { gInstalled = backend; }

ZWindowBackend* ZWindowBackend::GetInstalled() { return gInstalled; }

ZWindowBackend& ZWindowBackend::Get()
{
    if (gInstalled)
        return *gInstalled;
    if (ZWindowBackend* chosen = gChosen.load(std::memory_order_acquire))
        return *chosen;
    std::lock_guard<std::mutex> lock(gChooseMutex);
    if (!gChosen.load()) {
        // Nothing touches X without DISPLAY.
        ZXlibBackend* xlib = DisplayConfigured() ? ZXlibBackend::Open(nullptr).release() : nullptr;
        // Pop-up menus open as X windows of the same connection.
        if (xlib && !ZMenu::GetTracker()) {
            gTracker = new ZXlibMenuTracker(*xlib);
            ZMenu::SetTracker(gTracker);
        }
        gChoseHeadless = xlib == nullptr;
        gChosen.store(xlib ? static_cast<ZWindowBackend*>(xlib) : &Headless(), std::memory_order_release);
    }
    return *gChosen.load();
}

bool ZWindowBackend::Release()
{
    std::lock_guard<std::mutex> lock(gChooseMutex);
    ZWindowBackend* chosen = gChosen.load();
    if (!chosen)
        return true;
    if (gChoseHeadless) {
        // In-memory windows hold nothing outside the process: forget the choice.
        gChoseHeadless = false;
        gChosen.store(nullptr);
        return true;
    }
    if (chosen->GetWindowCount() != 0) {
        // The connection outlives the module's code: the host's I/O error handler must not
        // lead into it.
        ZXlibBackend::RestoreHostIOErrorHandler();
        return false;
    }
    if (gTracker) {
        if (ZMenu::GetTracker() == gTracker)
            ZMenu::SetTracker(nullptr);
        delete gTracker;
        gTracker = nullptr;
    }
    delete chosen;
    gChosen.store(nullptr);
    return true;
}

} // namespace osmy
