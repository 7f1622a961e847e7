#pragma once

// A host's plug-in window on an X connection of the test's own: it holds the keyboard focus as
// a host's window does, records the keys the server gives it, and drives the pointer and the
// keyboard through XTest as a user would. The editor under test runs on its own connection
// (pumped by the module's service thread), so everything here waits for the server or the
// editor with a bound instead of assuming an order.
//
// Needs libXtst. Includes Xlib: include it after every other header.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace osmy::test {

class ZXKeyHost
{
public:
    ZXKeyHost(const std::string& display, int width, int height)
    {
        mDisplay = XOpenDisplay(display.c_str());
        if (!mDisplay)
            return;
        mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, 0, 0);
        XSelectInput(mDisplay, mWindow, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(mDisplay, mWindow);
        XEvent event;
        do
            XWindowEvent(mDisplay, mWindow, StructureNotifyMask, &event);
        while (event.type != MapNotify);
        Focus();
    }
    ~ZXKeyHost()
    {
        if (mDisplay) {
            XDestroyWindow(mDisplay, mWindow);
            XCloseDisplay(mDisplay);
        }
    }
    ZXKeyHost(const ZXKeyHost&) = delete;
    ZXKeyHost& operator=(const ZXKeyHost&) = delete;

    bool IsOpen() const { return mDisplay != nullptr; }
    Display* GetDisplay() const { return mDisplay; }
    ::Window GetWindow() const { return mWindow; }

    // The host's window takes the keyboard focus (as a host's window the user clicked in).
    void Focus()
    {
        XSetInputFocus(mDisplay, mWindow, RevertToPointerRoot, CurrentTime);
        XSync(mDisplay, False);
        TakeKeys();
    }
    ::Window FocusWindow() const
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(mDisplay, &focus, &revert);
        return focus;
    }

    // A click at (x, y) of a window (the editor's, found on the server).
    void Click(::Window in, int x, int y)
    {
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(mDisplay, in, DefaultRootWindow(mDisplay), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(mDisplay, DefaultScreen(mDisplay), rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
        XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
        XSync(mDisplay, False);
    }
    // A key pressed and released wherever the server sends it.
    void Type(KeySym keysym)
    {
        const KeyCode code = XKeysymToKeycode(mDisplay, keysym);
        XTestFakeKeyEvent(mDisplay, code, True, CurrentTime);
        XTestFakeKeyEvent(mDisplay, code, False, CurrentTime);
        XSync(mDisplay, False);
    }

    // The keys (unshifted keysyms) pressed in the host's window since the last call.
    std::vector<KeySym> TakeKeys()
    {
        while (XPending(mDisplay) > 0) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            if (event.type == KeyPress && event.xkey.window == mWindow)
                mKeys.push_back(XLookupKeysym(&event.xkey, 0));
        }
        std::vector<KeySym> keys;
        keys.swap(mKeys);
        return keys;
    }
    // Polls the condition every few milliseconds; false when it did not hold within `ms`.
    static bool WaitUntil(int ms, const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    Display* mDisplay = nullptr;
    ::Window mWindow = 0;
    std::vector<KeySym> mKeys;
};

} // namespace osmy::test
