#pragma once

#include "ZNativeWindow.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace osmy {

// A source of native windows. The headless backend keeps them in memory
// (tests, scanners, hosts without a display); the Xlib backend puts them on an
// X server. The layer in use is chosen once: the one a test installs with
// SetCurrent, else Xlib when DISPLAY names a server that answers, else headless.
// Without DISPLAY nothing touches X.
//
// Every call is made on the thread that owns the windows (the module's
// service thread in hosts, the test's own thread under the manual pump).
class ZWindowBackend
{
public:
    virtual ~ZWindowBackend();
    virtual const char* GetName() const = 0;

    // A new native window; null when its class is not registered for the
    // instance or the system refuses it. The caller owns it.
    std::unique_ptr<ZNativeWindow> CreateNativeWindow(const ZNativeCreateParams& params);
    // The live window with that handle, or null.
    ZNativeWindow* Find(ZWindowHandle handle) const;
    size_t GetWindowCount() const { return mWindows.size(); }

    // Keyboard focus and pointer capture are one per backend, as on a desktop.
    ZNativeWindow* GetFocus() const { return mFocus; }
    ZNativeWindow* GetCapture() const { return mCapture; }

    // The screen, in screen coordinates: tips are kept on it. In memory it is 1280 x 1024
    // unless SetScreenRect (tests) gives another.
    virtual ZRect GetScreenRect() const { return mScreenRect; }
    void SetScreenRect(const ZRect& rect) { mScreenRect = rect; }

    // Paints every window with pending damage; returns how many were painted.
    size_t PaintPending();
    // Reads pending input and runs it through the windows; paints the damage.
    virtual void Pump() { PaintPending(); }
    // Where top-level windows are arranged, in screen coordinates: the desktop's work area.
    virtual ZRect GetWorkArea() const { return mWorkArea; }
    // The work area of a backend without a screen (tests).
    void SetWorkArea(const ZRect& area) { mWorkArea = area; }

    static ZWindowBackend& Get();
    // Module detach: lets go of the chosen backend (closing the X connection)
    // when it holds no window; the next Get chooses afresh. False when windows
    // remain (the backend is kept for them).
    static bool Release();
    // Installs a backend for the module (tests); null returns to the automatic choice.
    static void SetCurrent(ZWindowBackend* backend);
    // The backend SetCurrent installed, or null.
    static ZWindowBackend* GetInstalled();
    // True when DISPLAY names a display (it may still not answer).
    static bool DisplayConfigured();

protected:
    ZWindowBackend() = default;
    virtual std::unique_ptr<ZNativeWindow> MakeWindow(const ZNativeCreateParams& params) = 0;
    // A paint became due; a screen backend arranges for PaintPending to run.
    virtual void PaintScheduled() {}
    // The handles of the live windows.
    std::vector<ZWindowHandle> GetWindowHandles() const;

private:
    friend class ZNativeWindow;
    void Forget(ZNativeWindow* window);
    void SetFocusWindow(ZNativeWindow* window);
    void SetCaptureWindow(ZNativeWindow* window);
    void Schedule(ZNativeWindow* window);

    std::map<ZWindowHandle, ZNativeWindow*> mWindows;
    std::set<ZWindowHandle> mDue;
    ZNativeWindow* mFocus = nullptr;
    ZNativeWindow* mCapture = nullptr;
    ZRect mWorkArea{0, 0, 1024, 768};
    ZRect mScreenRect{0, 0, 1280, 1024};
};

} // namespace osmy
