#pragma once

#include "ZRunLoop.h"
#include "ZWindowBackend.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

typedef struct _XDisplay Display;

namespace osmy {

class ZXcbConnection;
class ZXdndReceiver;

// Native windows on an X server through one Display connection of the
// module's own (never the host's). A window is top-level, or a child of a
// host's X window given as its parent. Each window paints from its back
// buffer: with MIT-SHM where the server offers it, XPutImage otherwise.
//
// The process-wide X error handler belongs to the host and is never touched:
// every request that may fail (on another client's window, on a window of
// ours a host can destroy with its parent, a shared-memory attach) goes
// through XCB on this connection (ZXcbConnection), whose errors come back to
// the call. Windows select structure notifications, so a parent destroyed by
// the host shows as the window's own destruction (kDestroy) and nothing
// touches it afterwards.
//
// Losing the server never ends nor hangs the host: the module's connection's
// I/O errors go to handlers of its own (the process-wide one passes other
// connections' errors on to the handler it replaced), which return. The
// backend then closes its windows as gone (kDestroy), makes no new ones, and
// never uses the connection again; pumps return at once.
class ZXlibBackend : public ZWindowBackend, private ZTimerTarget
{
public:
    // Connects to the display (null: DISPLAY); null when it does not answer.
    static std::unique_ptr<ZXlibBackend> Open(const char* displayName);
    ~ZXlibBackend() override;
    const char* GetName() const override { return "xlib"; }

    Display* GetDisplay() const { return mDisplay; }
    // The same connection's XCB side, for the requests that may fail.
    const ZXcbConnection& GetXcb() const { return *mXcb; }
    bool UsesSharedMemory() const { return mShm; }
    // Puts the host's process-wide I/O error handler back in front, when the module's own is
    // still there (a module that goes while a connection of its must stay open).
    static void RestoreHostIOErrorHandler();
    // The server went away (or the connection broke): nothing is drawn or read any more.
    bool IsConnectionLost() const { return mLost.load(std::memory_order_acquire); }
    // Turns MIT-SHM off (before any window is made), to exercise XPutImage.
    void DisableSharedMemory() { mShm = false; }

    // The default screen's size (the root window).
    ZRect GetScreenRect() const override;
    // Reads every pending event and runs it through its window, then paints.
    void Pump() override;
    // One event read by an open pop-up menu's loop that must not wait for it (an exposure, a
    // window's new size or place): run through its window as the pump does, then what it
    // damaged is painted at once.
    void DispatchAndPaint(void* event);
    ZRect GetWorkArea() const override;
    // Pumps from the loop's thread every few milliseconds (the module's service thread).
    void AttachRunLoop(ZRunLoop& loop);
    // Stops pumping from the loop (before the loop goes, at module detach). A pump posted
    // earlier and still queued, or taken by the loop's thread, then does nothing.
    void DetachRunLoop();

protected:
    std::unique_ptr<ZNativeWindow> MakeWindow(const ZNativeCreateParams& params) override;
    void PaintScheduled() override;

private:
    explicit ZXlibBackend(Display* display);
    void OnTimer(uint32_t id) override;
    void PaintPosted();
    void DispatchEvent(void* event);
    // Title, owner, kind, modal state and size hints of a top-level window, for window managers;
    // returns the owner's top-level window (0 for none).
    unsigned long SetTopLevelHints(unsigned long window, const ZNativeCreateParams& params);
    // An embedded window is active while its host's top-level window is: that window's focus
    // changes are read too.
    void WatchActivation(ZNativeWindow& window, unsigned long parent);
    // Another embedded window than `except` follows that top-level window.
    bool IsWatched(unsigned long top, const ZNativeWindow* except) const;
    // A focus change that makes a top-level window active or inactive (its own, or the host's
    // around an embedded one).
    void DispatchActivation(const void* focusEvent);
    // A dialog that asked for the keyboard focus before it was viewable gets it now.
    void WindowMapped(ZNativeWindow& window);
    unsigned long GetCursor(ZCursorKind kind);
    // Xlib's I/O error handlers, process-wide and per connection.
    static int OnIOError(Display* display);
    static void OnIOErrorExit(Display* display, void* backend);
    // Under the connections' lock.
    static void RestoreHostIOErrorHandlerLocked();
    // Once the loss is known: the windows go as destroyed by the server.
    void CloseLostWindows();

    friend class ZXlibWindow;
    Display* mDisplay;
    std::unique_ptr<ZXcbConnection> mXcb;
    bool mShm = false;
    std::atomic<bool> mLost{false};
    bool mLostWindowsClosed = false;
    unsigned long mDeleteAtom = 0;
    std::unique_ptr<ZXdndReceiver> mXdnd;
    std::map<ZCursorKind, unsigned long> mCursors;
    // Shared with the pumps posted on the loop, which may run after the backend stopped
    // pumping from it or is gone: they pump only while it names the backend.
    struct PumpToken
    {
        std::recursive_mutex mutex;
        ZXlibBackend* backend = nullptr;
    };
    ZRunLoop* mLoop = nullptr;
    std::shared_ptr<PumpToken> mPumpToken;
    bool mPumpPosted = false;
    // A window whose visual takes no true colour was made: why, until the next pump says so.
    bool mCannotDrawSaid = false;
    std::string mCannotDraw;
};

} // namespace osmy
