#pragma once

#include "ZMessage.h"
#include "ZNativeMessages.h"
#include "ZPoint.h"
#include "ZRect.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace osmy {

class ZWindowBackend;
class ZWinDropTarget;

// What a native window calls for every message it produces: the stand-in for
// the window procedure reached through the user-data slot. Returns 0 or more
// when handled, -1 for default processing.
class ZNativeWindowClient
{
public:
    virtual long WindowProc(ZWindowHandle handle, unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
    virtual ~ZNativeWindowClient() = default;
};

enum class ZNativeKind { kPlain, kChild, kTool, kDialog, kMDIFrame, kMDIChild, kHelper, kToolTip };

// Cursor shapes views ask for (the view cursor numbers map onto these).
enum class ZCursorKind { kArrow, kIBeam, kWait, kCross, kHand, kUpArrow, kSizeNWSE, kSizeNESW, kSizeWE, kSizeNS, kSizeAll };

// Modifier state carried by an input event.
struct ZNativeModifiers
{
    bool shift = false;
    bool control = false;
    bool alt = false;
};

struct ZNativeCreateParams
{
    std::string className;
    uintptr_t instance = 0;
    ZNativeKind kind = ZNativeKind::kPlain;
    ZWindowHandle parent{};  // host window of a child; owner of a dialog or tool window; else 0
    ZRect rect;              // outer rectangle in the parent's client or screen coordinates
    std::string title;       // UTF-8
    bool visible = false;
    bool modal = false;     // a dialog that keeps its owner's input while it is open
    bool fixedSize = false; // the user cannot resize it
    int frameTop = 0;       // rows at the top that the window draws itself (its menu bar): not client area
    ZNativeWindowClient* client = nullptr; // the creation parameter
};

// One native window, backend-neutral: geometry, visibility, title, damage and
// paint scheduling, focus, capture, cursor, and the translation of input into
// the window procedure's messages. Backends subclass it for what reaches a
// screen (map, move, present, grab); the headless backend keeps it in memory.
//
// Messages go to the client synchronously, on the thread that owns the
// window. The client pointer is cleared (SetClient(nullptr)) before the
// object that implements it goes, so later events reach nobody.
class ZNativeWindow
{
public:
    ZNativeWindow(ZWindowBackend& backend, ZWindowHandle handle, const ZNativeCreateParams& params);
    virtual ~ZNativeWindow();
    ZNativeWindow(const ZNativeWindow&) = delete;
    ZNativeWindow& operator=(const ZNativeWindow&) = delete;

    ZWindowHandle GetHandle() const { return mHandle; }
    ZNativeKind GetKind() const { return mKind; }
    ZWindowHandle GetParent() const { return mParent; }
    const std::string& GetClassName() const { return mClassName; }
    ZWindowBackend& GetBackend() const { return mBackend; }
    void SetClient(ZNativeWindowClient* client) { mClient = client; }
    ZNativeWindowClient* GetClient() const { return mClient; }
    // Gone from the screen (destroyed by its parent's owner); native calls then do nothing.
    bool IsDestroyed() const { return mDestroyed; }

    // Geometry: the window's rectangle in its parent's (or the screen's) coordinates; an MDI
    // child's in its frame's client area. The client area lies below the frame top.
    ZRect GetWindowRect() const { return mRect; }
    ZRect GetClientRect() const
    {
        return ZRect(0, 0, mRect.right - mRect.left, std::max(0, mRect.bottom - mRect.top - mFrameTop));
    }
    int GetFrameTop() const { return mFrameTop; }
    void Move(const ZRect& rect, bool repaint);
    virtual ZPoint ClientToScreen(const ZPoint& point) const;
    void Show(bool show);
    bool IsVisible() const { return mVisible; }
    void SetTitle(const std::string& utf8);
    const std::string& GetTitle() const { return mTitle; }
    void Raise();
    // A top-level window, which a window manager arranges (a window inside a host's window or
    // another of ours, a helper or a tip is none).
    bool IsTopLevel() const;

    // What a top-level window asks of the window manager; an embedded window belongs to its
    // host and is left alone. Minimize iconifies a visible window; RestoreFromIcon maps, raises
    // and asks to activate a window the manager keeps iconified, and leaves any other as it is.
    void Minimize();
    void RestoreFromIcon();
    // On the screen: the window and every window around it are shown (a host that hides its
    // window hides an editor inside it). In memory: shown and not destroyed.
    bool IsViewable() const { return !mDestroyed && NativeIsViewable(); }
    // The widths (left, top, right, bottom) of the window manager's frame around the top-level
    // window that holds this one; zero without a frame.
    ZRect GetFrameMargins() const { return mDestroyed ? ZRect() : NativeFrameMargins(); }
    // A top-level window as its manager reports it; another window as SetIconic left it.
    bool IsIconic() const { return !mDestroyed && (IsTopLevel() ? NativeIsIconic() : mIconic); }
    // The window became an icon (its manager iconified it; an MDI child shrank to its caption):
    // kSize with kSizeMinimized. Back from it: kSize restored, with the client size. Sizes in
    // between reach nobody: the client keeps the size it had.
    void SetIconic(bool iconic);
    // Leaves the always-on-top layer.
    void ClearTopmost();

    // Damage and painting. Invalidate adds damage (the whole client area for
    // null) and schedules a paint; a paint sends kPaint when damage is pending.
    // Damage that comes while the client paints stays for the next paint.
    void Invalidate(const ZRect* rect);
    bool HasDamage() const { return !mDamage.empty(); }
    void UpdateNow();
    // For the client's paint handling: the bounds of the pending damage
    // (clipped to the client area), which is then cleared. exposed, when given, says
    // whether any of it came from the screen (OnExpose) rather than from Invalidate;
    // parts, when given, receives the damaged rectangles the bounds were made of.
    ZRect BeginPaint(bool* exposed = nullptr, std::vector<ZRect>* parts = nullptr);
    // Copies a rectangle of an image surface (ARGB32, client-sized) to the screen.
    void Present(cairo_surface_t* buffer, const ZRect& rect);
    // Copies an image of the frame top (window-wide) to the top of the window.
    void PresentFrame(cairo_surface_t* image);

    // Keyboard focus, pointer capture and cursor. The keyboard focus of a window embedded
    // in a host's window (kChild) stays the framework's own: on the screen the keys are the
    // host's unless the window takes them (SetTakesKeys).
    void SetFocus();
    bool HasFocus() const;
    // An embedded window takes the keys only while it asks for them (a view that edits text
    // has the focus): it then selects key input and takes the screen's keyboard focus, and
    // gives the focus back to the window that had it when it lets go. Any other window
    // always takes keys, and ignores this.
    void SetTakesKeys(bool on);
    bool TakesKeys() const { return mKind != ZNativeKind::kChild || mTakesKeys; }
    void SetCapture();
    void ReleaseCapture();
    bool HasCapture() const;
    void SetCursor(ZCursorKind cursor);
    ZCursorKind GetCursor() const { return mCursor; }

    // Input, as the backends (or tests) inject it. Points are window coordinates: below a frame
    // top they reach the client in client coordinates; a press on the frame top is kNCLButtonDown
    // (window coordinates) and an exposure there kNCPaint.
    // button: 1 left, 2 middle, 3 right. Times in milliseconds, for double clicks.
    void OnButton(int button, bool press, const ZPoint& point, ZNativeModifiers mods, uint64_t timeMs);
    void OnMotion(const ZPoint& point, ZNativeModifiers mods);
    // notches: +1 away from the user, -1 toward; sent as multiples of 120.
    void OnWheel(const ZPoint& point, int notches, ZNativeModifiers mods);
    // A key press: its keysym and the character it types (0 for none).
    void OnKey(uint32_t keysym, char32_t character, bool press, ZNativeModifiers mods);
    void OnFocusIn();
    void OnFocusOut(ZWindowHandle gainer);
    // The window (a top-level one, or the host's top-level window around an embedded one)
    // became the active window or stopped being it: kActivate once per change.
    void OnActivation(bool active);
    bool IsActive() const { return mActive; }
    void OnConfigure(const ZRect& rect);
    void OnExpose(const ZRect& rect);
    void OnCloseRequest();
    void OnDestroyed();
    void OnCaptureLost();
    void OnPointerLeft();

    // Files dragged onto the window reach this target (owned by the window
    // object; null for none). The backend announces the window as a drop site.
    void SetDropTarget(ZWinDropTarget* target);
    ZWinDropTarget* GetDropTarget() const { return mDropTarget; }

    // Sends a message to the client; -1 without one.
    long Send(unsigned message, uintptr_t wParam, intptr_t lParam);

    // The module-wide keyboard state as the last event left it (GetKeyState's stand-in).
    static bool IsKeyDown(uint8_t virtualKey);
    static void SetKeyState(ZNativeModifiers mods);
    // Double-click time and distance as the framework expects them.
    static constexpr uint64_t kDoubleClickMs = 500;
    static constexpr int kDoubleClickSlop = 2;

protected:
    // What a screen backend does; the in-memory defaults do nothing.
    virtual void NativeMove(const ZRect&) {}
    virtual void NativeShow(bool) {}
    virtual void NativeSetTitle(const std::string&) {}
    virtual void NativeRaise() {}
    virtual void NativePresent(cairo_surface_t*, const ZRect&) {}
    virtual void NativePresentFrame(cairo_surface_t*) {}
    virtual void NativeSetFocus() {}
    virtual bool NativeGrab() { return true; }
    virtual void NativeUngrab() {}
    virtual void NativeSetCursor(ZCursorKind) {}
    virtual void NativeSetDropTarget(bool) {}
    virtual void NativeSetTakesKeys(bool) {}
    virtual void NativeMinimize() {}
    virtual void NativeRestoreFromIcon() {}
    virtual bool NativeIsIconic() const { return false; }
    virtual bool NativeIsViewable() const { return mVisible; }
    virtual ZRect NativeFrameMargins() const { return ZRect(); }
    virtual void NativeClearTopmost() {}
    // Marks the window gone without native calls (the server already destroyed it).
    void MarkDestroyed() { mDestroyed = true; }

private:
    uintptr_t MouseKeyState(ZNativeModifiers mods) const;
    // A window point made a client point; false when it lies on the frame top.
    bool ToClient(ZPoint& point) const;
    void SendSize();

    ZWindowBackend& mBackend;
    ZWindowHandle mHandle;
    ZNativeKind mKind;
    ZWindowHandle mParent;
    int mFrameTop = 0;
    std::string mClassName;
    ZNativeWindowClient* mClient;
    ZWinDropTarget* mDropTarget = nullptr;
    ZRect mRect;
    std::string mTitle;
    bool mVisible = false;
    bool mDestroyed = false;
    bool mTakesKeys = false;
    bool mActive = false;
    bool mIconic = false;
    ZCursorKind mCursor = ZCursorKind::kArrow;
    std::vector<ZRect> mDamage;
    bool mExposed = false;       // part of mDamage came from OnExpose
    unsigned mPaintsBegun = 0;   // BeginPaint calls, to tell a client that painted
    unsigned mButtonsDown = 0;
    // The double-click sequence: a press that follows a press of the same
    // button close in time and place becomes a double click, once.
    int mLastPressButton = 0;
    uint64_t mLastPressTime = 0;
    ZPoint mLastPressPoint;
    bool mLastPressWasDouble = false;
    bool mPointerInside = false;
};

} // namespace osmy
