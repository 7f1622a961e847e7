#include "ZWindowBackend.h"

#include "ZHeadlessBackend.h"
#include "ZWindowClassTable.h"
#include "ZXlibBackend.h"
#include "ZXlibMenuTracker.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace osmy {

namespace {

ZWindowBackend* gInstalled = nullptr;
std::once_flag gChooseOnce;
ZWindowBackend* gChosen = nullptr;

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

bool ZWindowBackend::DisplayConfigured()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

void ZWindowBackend::SetCurrent(ZWindowBackend* backend) { gInstalled = backend; }

ZWindowBackend& ZWindowBackend::Get()
{
    if (gInstalled)
        return *gInstalled;
    std::call_once(gChooseOnce, [] {
        // The choice lives as long as the module; nothing touches X without DISPLAY.
        if (DisplayConfigured()) {
            static ZXlibBackend* xlib = ZXlibBackend::Open(nullptr).release();
            gChosen = xlib;
            // Pop-up menus open as X windows of the same connection.
            if (xlib && !ZMenu::GetTracker()) {
                static ZXlibMenuTracker tracker(*xlib);
                ZMenu::SetTracker(&tracker);
            }
        }
        if (!gChosen) {
            static ZHeadlessBackend headless;
            gChosen = &headless;
        }
    });
    return *gChosen;
}

} // namespace osmy
