/*
 * Keeps one window's geometry, visibility, damage, focus, capture and cursor state, and turns
 * backend input events into window-procedure messages that Send delivers synchronously to the
 * client. Each Native* hook is skipped once the window is destroyed, while the stored state keeps
 * changing. Painting runs in a cycle: Invalidate or OnExpose queue damage and ask the backend to
 * schedule the window. The backend's pass calls UpdateNow, which sends kPaint, and the client
 * takes the damage with BeginPaint. Focus and capture live in the backend and are shared by all
 * its windows; the modifier state is one module-wide atomic.
 */
#include "ZNativeWindow.h"

#include "ZException.h"
#include "ZKeyTable.h"
#include "ZTrace.h"
#include "ZWindowBackend.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace osmy {

namespace {

// One keyboard per module, like the system's key state.
std::atomic<unsigned> gKeyState{0};
constexpr unsigned kShiftBit = 1, kControlBit = 2, kNativeAltBit = 4;

// With no overlap the result is inverted. For example, (0,0,10,10) and (20,0,30,10) give left 20
// and right 10, which IsEmpty then reports as empty.
ZRect Intersect(const ZRect& a, const ZRect& b)
{
    return ZRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom));
}

// A zero width or height also counts as empty.
bool IsEmpty(const ZRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Packs x and y with wm::MakeLong, the same packing the size message uses.
intptr_t PointParam(const ZPoint& point) { return static_cast<intptr_t>(wm::MakeLong(point.x, point.y)); }

} // namespace

// A negative frameTop is clamped to 0, so client-area arithmetic never shifts points upward.
ZNativeWindow::ZNativeWindow(ZWindowBackend& backend, ZWindowHandle handle, const ZNativeCreateParams& params)
    : mBackend(backend), mHandle(handle), mKind(params.kind), mParent(params.parent),
      mFrameTop(std::max(0, params.frameTop)), mClassName(params.className), mClient(params.client),
      mRect(params.rect), mTitle(params.title), mVisible(params.visible)
{
}

// Clearing the client first makes any Send during teardown return -1. Forget drops the window from
// the backend's map, its due set, and its focus and capture slots.
ZNativeWindow::~ZNativeWindow()
{
    mClient = nullptr;
    mBackend.Forget(this);
}

// Only Shift, Control and Menu are tracked; every other key reads as up.
bool ZNativeWindow::IsKeyDown(uint8_t virtualKey)
{
    unsigned state = gKeyState.load(std::memory_order_relaxed);
    switch (virtualKey) {
    case vk::kShift: return state & kShiftBit;
    case vk::kControl: return state & kControlBit;
    case vk::kMenu: return state & kNativeAltBit;
    default: return false;
    }
}

// Replaces all three bits at once, so a modifier missing from mods reads as released. Every input
// handler calls this first.
void ZNativeWindow::SetKeyState(ZNativeModifiers mods)
{
    gKeyState.store((mods.shift ? kShiftBit : 0) | (mods.control ? kControlBit : 0) | (mods.alt ? kNativeAltBit : 0),
                    std::memory_order_relaxed);
}

// Without a client, and after a caught exception, the result is -1, which callers treat as "not
// handled".
long ZNativeWindow::Send(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    ZNativeWindowClient* client = mClient;
    if (!client)
        return -1;
    // An error while a message is handled is reported; the message then gets
    // default processing and the window stays usable.
    try {
        return client->WindowProc(mHandle, message, wParam, lParam);
    } catch (const ZException& error) {
        error.Report();
    } catch (const std::exception& error) {
        ZTRACE("ZNativeWindow: message %u failed: %s\n", message, error.what());
    }
    return -1;
}

ZPoint ZNativeWindow::ClientToScreen(const ZPoint& point) const
{
    // For example, rect left 10, top 20 and frameTop 24, with point (5,5), start at (15,49) before
    // any parents are added.
    ZPoint origin(mRect.left + point.x, mRect.top + mFrameTop + point.y);
    // Only a child lies in its parent (an MDI child in its frame's client area); a dialog's or
    // tool's "parent" is its owner.
    for (const ZNativeWindow* window = this;
         window->mKind == ZNativeKind::kChild || window->mKind == ZNativeKind::kMDIChild;) {
        // If a parent handle is unknown, the walk stops and the offsets gathered so far are
        // returned.
        const ZNativeWindow* parent = mBackend.Find(window->mParent);
        if (!parent)
            break;
        origin.x += parent->mRect.left;
        origin.y += parent->mRect.top + parent->mFrameTop;
        window = parent;
    }
    return origin;
}

void ZNativeWindow::Move(const ZRect& rect, bool repaint)
{
    // Size compares width and height, while move compares the origin; one change can set both.
    bool resized = rect.right - rect.left != mRect.right - mRect.left ||
                   rect.bottom - rect.top != mRect.bottom - mRect.top;
    bool moved = rect.left != mRect.left || rect.top != mRect.top;
    mRect = rect;
    // mRect is updated even when destroyed, so the geometry getters stay current.
    if (!mDestroyed)
        NativeMove(rect);
    if (moved)
        Send(wm::kMove, 0, PointParam(ZPoint(rect.left, rect.top)));
    // No kSize while iconic; SetIconic sends the size when the window comes back.
    if (resized && !mIconic)
        SendSize();
    if (repaint)
        Invalidate(nullptr);
}

void ZNativeWindow::Show(bool show)
{
    if (mVisible == show)
        return;
    mVisible = show;
    if (!mDestroyed)
        NativeShow(show);
    if (show) {
        // Showing damages the whole client area, so the first paint after a show covers
        // everything.
        Invalidate(nullptr);
    } else {
        // A hidden window loses the pointer it held.
        if (HasCapture())
            OnCaptureLost();
        // Capture loss is reported before the pointer leaves, so kCaptureChanged precedes
        // kMouseLeave.
        if (mPointerInside)
            OnPointerLeft();
    }
}

void ZNativeWindow::SetTitle(const std::string& utf8)
{
    mTitle = utf8;
    if (!mDestroyed)
        NativeSetTitle(utf8);
}

void ZNativeWindow::Raise()
{
    if (!mDestroyed)
        NativeRaise();
}

bool ZNativeWindow::IsTopLevel() const
{
    // kChild, kMDIChild, kHelper and kToolTip are not top-level.
    return mKind == ZNativeKind::kPlain || mKind == ZNativeKind::kTool || mKind == ZNativeKind::kDialog ||
           mKind == ZNativeKind::kMDIFrame;
}

void ZNativeWindow::Minimize()
{
    // One already iconic asks nothing again (its iconify told the window manager to iconify all).
    if (!mDestroyed && mVisible && IsTopLevel() && !NativeIsIconic())
        NativeMinimize();
}

void ZNativeWindow::RestoreFromIcon()
{
    // A destroyed window returns here, because IsIconic is false once destroyed.
    if (!IsTopLevel() || !IsIconic())
        return;
    // Marks the window visible without calling NativeShow; the restore hook maps it.
    mVisible = true;
    NativeRestoreFromIcon();
}

void ZNativeWindow::ClearTopmost()
{
    if (!mDestroyed && IsTopLevel())
        NativeClearTopmost();
}

void ZNativeWindow::Invalidate(const ZRect* rect)
{
    ZRect area = GetClientRect();
    if (rect)
        area = Intersect(area, *rect);
    // Damage lying wholly outside the client area adds nothing and schedules nothing.
    if (IsEmpty(area))
        return;
    // Rectangles are appended without merging, so duplicates are allowed; BeginPaint takes their
    // union.
    mDamage.push_back(area);
    mBackend.Schedule(this);
}

ZRect ZNativeWindow::BeginPaint(bool* exposed, std::vector<ZRect>* parts)
{
    // The count lets UpdateNow tell whether the client's kPaint handler called BeginPaint.
    ++mPaintsBegun;
    if (exposed)
        *exposed = mExposed;
    mExposed = false;
    if (parts) {
        parts->clear();
        // Each part is clipped separately; a part left outside a shrunken client area comes out
        // inverted.
        for (const ZRect& r : mDamage)
            parts->push_back(Intersect(r, GetClientRect()));
    }
    if (mDamage.empty())
        return ZRect(0, 0, 0, 0);
    // Union of all damage. For example, (0,0,10,10) and (20,5,30,15) give (0,0,30,15), which is
    // then clipped to the client area.
    ZRect bounds = mDamage.front();
    for (const ZRect& r : mDamage) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    // The list is cleared here, so Invalidate calls made later in the same kPaint handler start
    // new damage.
    mDamage.clear();
    return Intersect(bounds, GetClientRect());
}

void ZNativeWindow::UpdateNow()
{
    if (mDamage.empty() || mDestroyed)
        return;
    // A window nobody paints still takes its damage away, so it is never due again. Damage
    // that came while the client painted (an exposure read or a view invalidated meanwhile)
    // is not in this frame: it stays, scheduled, for the next.
    const unsigned begun = mPaintsBegun;
    // If the client returns -1 or never called BeginPaint, this default BeginPaint discards the
    // damage. Otherwise the window would stay due on every pass.
    if (Send(wm::kPaint, 0, 0) < 0 || mPaintsBegun == begun)
        BeginPaint();
}

void ZNativeWindow::Present(cairo_surface_t* buffer, const ZRect& rect)
{
    if (!mDestroyed && buffer && !IsEmpty(rect))
        NativePresent(buffer, rect);
}

void ZNativeWindow::PresentFrame(cairo_surface_t* image)
{
    // Windows without a frame top have nothing to present.
    if (!mDestroyed && image && mFrameTop > 0)
        NativePresentFrame(image);
}

bool ZNativeWindow::ToClient(ZPoint& point) const
{
    // The frame top keeps what lands on it, except while the window holds the pointer.
    point.y -= mFrameTop;
    // The point is shifted either way. With frameTop 24, y 10 becomes -14 and counts as frame top
    // unless this window holds capture.
    return point.y >= 0 || HasCapture();
}

void ZNativeWindow::SetFocus()
{
    ZNativeWindow* previous = mBackend.GetFocus();
    if (previous == this)
        return;
    // The old window hears kKillFocus, naming the gainer, before the backend records the new
    // focus.
    if (previous)
        previous->OnFocusOut(mHandle);
    mBackend.SetFocusWindow(this);
    // An embedded window never takes the host's keys by being clicked: see SetTakesKeys.
    if (!mDestroyed && mKind != ZNativeKind::kChild)
        NativeSetFocus();
    // wParam is the previous focus's handle, or 0 if no window had focus.
    Send(wm::kSetFocus, previous ? static_cast<uintptr_t>(previous->mHandle) : 0, 0);
}

bool ZNativeWindow::HasFocus() const { return mBackend.GetFocus() == this; }

void ZNativeWindow::SetTakesKeys(bool on)
{
    // Only kChild windows track this; TakesKeys is always true for any other kind.
    if (mKind != ZNativeKind::kChild || mTakesKeys == on)
        return;
    mTakesKeys = on;
    if (!mDestroyed)
        NativeSetTakesKeys(on);
}

void ZNativeWindow::SetCapture()
{
    ZNativeWindow* previous = mBackend.GetCapture();
    if (previous == this)
        return;
    if (previous)
        previous->OnCaptureLost();
    // A destroyed window records capture without a grab. If NativeGrab fails, no window holds
    // capture, because the previous one has already been told it lost it.
    if (mDestroyed || NativeGrab())
        mBackend.SetCaptureWindow(this);
}

void ZNativeWindow::ReleaseCapture()
{
    // A release asked for by the window itself is not a loss: no message.
    if (mBackend.GetCapture() != this)
        return;
    mBackend.SetCaptureWindow(nullptr);
    if (!mDestroyed)
        NativeUngrab();
}

bool ZNativeWindow::HasCapture() const { return mBackend.GetCapture() == this; }

void ZNativeWindow::SetCursor(ZCursorKind cursor)
{
    if (mCursor == cursor)
        return;
    mCursor = cursor;
    if (!mDestroyed)
        NativeSetCursor(cursor);
}

// Bits 1, 2 and 4 of mButtonsDown are buttons 1, 2 and 3, as OnButton sets them.
uintptr_t ZNativeWindow::MouseKeyState(ZNativeModifiers mods) const
{
    uintptr_t state = 0;
    if (mods.shift)
        state |= wm::kMkShift;
    if (mods.control)
        state |= wm::kMkControl;
    if (mButtonsDown & 1)
        state |= wm::kMkLButton;
    if (mButtonsDown & 2)
        state |= wm::kMkMButton;
    if (mButtonsDown & 4)
        state |= wm::kMkRButton;
    return state;
}

void ZNativeWindow::OnButton(int button, bool press, const ZPoint& windowPoint, ZNativeModifiers mods,
                             uint64_t timeMs)
{
    // Buttons outside 1 to 3 are dropped entirely, before the key state is updated.
    if (button < 1 || button > 3)
        return;
    SetKeyState(mods);
    // For example, button 3 gives bit 4.
    unsigned bit = 1u << (button - 1);
    ZPoint point = windowPoint;
    // The release of a press in the client area is the client's wherever it happens.
    if (!ToClient(point) && (press || !(mButtonsDown & bit))) {
        if (press && button == 1)
            Send(wm::kNCLButtonDown, 0, PointParam(windowPoint));
        return;
    }
    static constexpr unsigned kDown[] = {wm::kLButtonDown, wm::kMButtonDown, wm::kRButtonDown};
    static constexpr unsigned kUp[] = {wm::kLButtonUp, wm::kMButtonUp, wm::kRButtonUp};
    static constexpr unsigned kDouble[] = {wm::kLButtonDoubleClick, wm::kMButtonDoubleClick,
                                           wm::kRButtonDoubleClick};
    if (!press) {
        // The bit is cleared before Send, so the up message's key state no longer lists this
        // button.
        mButtonsDown &= ~bit;
        Send(kUp[button - 1], MouseKeyState(mods), PointParam(point));
        return;
    }
    // A double click ends the sequence: clicks at 1000, 1400 and 1600 ms within 2 px give down,
    // double, down. The timeMs >= test keeps a backwards clock from wrapping the unsigned
    // difference.
    bool isDouble = !mLastPressWasDouble && mLastPressButton == button && timeMs >= mLastPressTime &&
                    timeMs - mLastPressTime <= kDoubleClickMs &&
                    std::abs(point.x - mLastPressPoint.x) <= kDoubleClickSlop &&
                    std::abs(point.y - mLastPressPoint.y) <= kDoubleClickSlop;
    mLastPressButton = button;
    mLastPressTime = timeMs;
    mLastPressPoint = point;
    mLastPressWasDouble = isDouble;
    // The press is recorded before activation is asked, so an eaten press still counts as held and
    // as the last press.
    mButtonsDown |= bit;
    if (Send(wm::kMouseActivate, 0, 0) == wm::kNoActivateAndEat)
        return;
    // MouseKeyState now includes the button being pressed.
    Send(isDouble ? kDouble[button - 1] : kDown[button - 1], MouseKeyState(mods), PointParam(point));
}

void ZNativeWindow::OnMotion(const ZPoint& windowPoint, ZNativeModifiers mods)
{
    SetKeyState(mods);
    ZPoint point = windowPoint;
    if (!ToClient(point)) {
        // Onto the menu bar: the client's views hear that the pointer left them.
        if (mPointerInside)
            OnPointerLeft();
        return;
    }
    // OnPointerLeft clears this flag, which Show and OnMotion consult before sending kMouseLeave.
    mPointerInside = true;
    Send(wm::kMouseMove, MouseKeyState(mods), PointParam(point));
}

void ZNativeWindow::OnWheel(const ZPoint& windowPoint, int notches, ZNativeModifiers mods)
{
    SetKeyState(mods);
    ZPoint point = windowPoint;
    if (!ToClient(point))
        return;
    // The wheel message carries a screen point and the delta in the high word.
    ZPoint screen = ClientToScreen(point);
    // For example, notches -1 gives -120, truncated to 16 bits and shifted into the high word. The
    // low word holds the mouse key state.
    uintptr_t wParam = (static_cast<uintptr_t>(static_cast<uint16_t>(notches * wm::kWheelDelta)) << 16) |
                       MouseKeyState(mods);
    Send(wm::kMouseWheel, wParam, PointParam(screen));
}

void ZNativeWindow::OnKey(uint32_t keysym, char32_t character, bool press, ZNativeModifiers mods)
{
    // The host's keys (a screen backend sends them on to the host's window).
    if (!TakesKeys())
        return;
    // An unmapped keysym gives 0: no key messages are sent, but its character can still be.
    uint8_t key = ZKeyTable::VirtualKeyFromKeysym(keysym);
    // The modifier keys themselves change the state they report.
    if (key == vk::kShift)
        mods.shift = press;
    else if (key == vk::kControl)
        mods.control = press;
    else if (key == vk::kMenu)
        mods.alt = press;
    SetKeyState(mods);
    if (!press) {
        if (key)
            Send(wm::kKeyUp, key, 0);
        return;
    }
    if (key) {
        // The key-down may close the window (Enter or Escape in a dialog): nothing of it is used
        // once it has gone.
        ZWindowBackend& backend = mBackend;
        const ZWindowHandle handle = mHandle;
        Send(wm::kKeyDown, key, 1);
        // Find compares pointers only, so a deleted window is never dereferenced; mDestroyed is
        // read only when this object is still registered.
        if (backend.Find(handle) != this || mDestroyed)
            return;
    }
    // The character that key types, as a Unicode code point; Control and Alt
    // combinations type nothing here (they are commands).
    if (!character || mods.control || mods.alt)
        return;
    Send(wm::kChar, static_cast<uintptr_t>(character), 1);
}

void ZNativeWindow::OnFocusIn()
{
    // Focus already here sends nothing.
    if (mBackend.GetFocus() == this)
        return;
    ZNativeWindow* previous = mBackend.GetFocus();
    mBackend.SetFocusWindow(this);
    // Unlike SetFocus, this neither sends kKillFocus to the previous window nor calls native
    // focus; the screen has already moved focus.
    Send(wm::kSetFocus, previous ? static_cast<uintptr_t>(previous->mHandle) : 0, 0);
}

void ZNativeWindow::OnFocusOut(ZWindowHandle gainer)
{
    if (mBackend.GetFocus() == this)
        mBackend.SetFocusWindow(nullptr);
    // kKillFocus is sent even when this window did not hold focus.
    Send(wm::kKillFocus, static_cast<uintptr_t>(gainer), 0);
}

void ZNativeWindow::OnActivation(bool active)
{
    // A destroyed window can still be deactivated, but never activated.
    if (mActive == active || (active && mDestroyed))
        return;
    mActive = active;
    Send(wm::kActivate, active ? 1 : 0, 0);
}

void ZNativeWindow::OnConfigure(const ZRect& rect)
{
    bool resized = rect.right - rect.left != mRect.right - mRect.left ||
                   rect.bottom - rect.top != mRect.bottom - mRect.top;
    bool moved = rect.left != mRect.left || rect.top != mRect.top;
    mRect = rect;
    if (moved)
        Send(wm::kMove, 0, PointParam(ZPoint(rect.left, rect.top)));
    if (resized && !mIconic)
        SendSize();
}

void ZNativeWindow::SetIconic(bool iconic)
{
    if (mIconic == iconic)
        return;
    mIconic = iconic;
    // Each flip sends kSize with the current client size, even if the size is unchanged.
    SendSize();
}

void ZNativeWindow::SendSize()
{
    const ZRect client = GetClientRect();
    // The client rectangle starts at 0, so right and bottom are the width and height.
    Send(wm::kSize, mIconic ? wm::kSizeMinimized : wm::kSizeRestored,
         static_cast<intptr_t>(wm::MakeLong(client.right, client.bottom)));
}

void ZNativeWindow::OnExpose(const ZRect& rect)
{
    // Any exposure reaching into the frame top asks the client to draw it.
    if (rect.top < mFrameTop)
        Send(wm::kNCPaint, 0, 0);
    // For example, frameTop 24 turns an exposure of (0,10,100,50) into (0,-14,100,26), which
    // Invalidate clips to (0,0,100,26).
    const ZRect client(rect.left, rect.top - mFrameTop, rect.right, rect.bottom - mFrameTop);
    const size_t before = mDamage.size();
    Invalidate(&client);
    // mExposed is set only when Invalidate kept some damage.
    if (mDamage.size() != before)
        mExposed = true;
}

void ZNativeWindow::OnCloseRequest() { Send(wm::kClose, 0, 0); }

void ZNativeWindow::OnDestroyed()
{
    if (mDestroyed)
        return;
    // The flags are set before any message, so handlers already see a destroyed, hidden, inactive
    // window.
    mDestroyed = true;
    mVisible = false;
    mActive = false;
    if (mBackend.GetCapture() == this) {
        mBackend.SetCaptureWindow(nullptr);
        Send(wm::kCaptureChanged, 0, 0);
    }
    if (mBackend.GetFocus() == this)
        mBackend.SetFocusWindow(nullptr);
    // Dropping the damage leaves nothing for a later paint pass to send.
    mDamage.clear();
    mExposed = false;
    Send(wm::kDestroy, 0, 0);
}

void ZNativeWindow::OnCaptureLost()
{
    if (mBackend.GetCapture() != this)
        return;
    mBackend.SetCaptureWindow(nullptr);
    if (!mDestroyed)
        NativeUngrab();
    // Clearing the held buttons makes a later release on the frame top stay non-client.
    mButtonsDown = 0;
    Send(wm::kCaptureChanged, 0, 0);
}

void ZNativeWindow::OnPointerLeft()
{
    mPointerInside = false;
    Send(wm::kMouseLeave, 0, 0);
}

void ZNativeWindow::SetDropTarget(ZWinDropTarget* target)
{
    const bool was = mDropTarget != nullptr;
    mDropTarget = target;
    // The hook runs only when the window goes between no target and some target; swapping one
    // target for another makes no native call.
    if (was != (target != nullptr) && !mDestroyed)
        NativeSetDropTarget(target != nullptr);
}

} // namespace osmy
