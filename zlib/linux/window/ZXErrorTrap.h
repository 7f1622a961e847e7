#pragma once

// Include after the framework's headers: Xlib's macros come with it.

#include <X11/Xlib.h>

namespace osmy {

// Catches X errors for the length of one call, then puts the previous
// handler (the host's) back.
class ZXErrorTrap
{
public:
    explicit ZXErrorTrap(Display* display) : mDisplay(display)
    {
        XSync(mDisplay, False);
        sTrapped = false;
        mPrevious = XSetErrorHandler(TrapHandler);
    }
    ~ZXErrorTrap() { Release(); }
    ZXErrorTrap(const ZXErrorTrap&) = delete;
    ZXErrorTrap& operator=(const ZXErrorTrap&) = delete;
    // Waits for the server's answer; true when the call failed.
    bool Failed()
    {
        Release();
        return sTrapped;
    }

private:
    static int TrapHandler(Display*, XErrorEvent*)
    {
        sTrapped = true;
        return 0;
    }
    void Release()
    {
        if (!mReleased) {
            XSync(mDisplay, False);
            XSetErrorHandler(mPrevious);
            mReleased = true;
        }
    }
    static inline thread_local bool sTrapped = false;
    Display* mDisplay;
    XErrorHandler mPrevious = nullptr;
    bool mReleased = false;
};

} // namespace osmy
