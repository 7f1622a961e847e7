#include "ZXlibBackend.h"

#include "ZAlert.h"
#include "ZKeyTable.h"
#include "ZTrace.h"
#include "ZXcbConnection.h"
#include "ZXdndReceiver.h"
#include "ZXlibPixelFormat.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <xcb/shm.h>
#include <cairo.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace osmy {

namespace {

// WM_NAME in the locale's encoding for old window managers, _NET_WM_NAME in UTF-8 for the others.
void StoreTitle(const ZXcbConnection& xcb, ::Window window, const std::string& title)
{
    xcb.ChangeProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, static_cast<uint32_t>(title.size()),
                       title.data());
    xcb.ChangeProperty(window, xcb.Atom("_NET_WM_NAME"), xcb.Atom("UTF8_STRING"), 8,
                       static_cast<uint32_t>(title.size()), title.data());
}

::Window FocusHolder(Display* display)
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

// ICCCM's WM_STATE as the window manager keeps it: WithdrawnState without a manager (or window).
long WindowManagerState(const ZXcbConnection& xcb, ::Window window)
{
    const xcb_atom_t wmState = xcb.Atom("WM_STATE");
    const std::vector<unsigned long> state = xcb.Property32(window, wmState, wmState, 2);
    return state.empty() ? WithdrawnState : static_cast<long>(state.front());
}

// True when the running window manager says it takes the root message of that name.
bool ManagerSupports(const ZXcbConnection& xcb, Display* display, const char* name)
{
    const std::vector<unsigned long> supported =
        xcb.Property32(DefaultRootWindow(display), xcb.Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
    return std::find(supported.begin(), supported.end(), xcb.Atom(name)) != supported.end();
}

// A message to the window manager about a window of ours, as the EWMH sends them.
void SendRootMessage(Display* display, ::Window window, const char* name, long l0, long l1, long l2, long l3)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, name, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

// The module's connections, for the process-wide I/O error handler, which belongs to the host:
// ours is put in front of it while the module has a connection, and passes on every other
// connection's errors. Plain pointers only: the module's detach may run after static destructors.
std::mutex gConnectionsMutex;
std::vector<std::pair<Display*, void*>>* gConnections = nullptr;
XIOErrorHandler gPreviousIOErrorHandler = nullptr;
bool gIOErrorHandlerInstalled = false;

ZNativeModifiers ModsFromState(unsigned state)
{
    ZNativeModifiers mods;
    mods.shift = state & ShiftMask;
    mods.control = state & ControlMask;
    mods.alt = state & Mod1Mask;
    return mods;
}

constexpr long kKeyMask = KeyPressMask | KeyReleaseMask;
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | kKeyMask |
                            FocusChangeMask | StructureNotifyMask | LeaveWindowMask | EnterWindowMask;
// A window embedded in a host's window selects keys only while it takes them: the server then
// hands the keys typed over it to the host's window, as if the editor were not there.
constexpr long kEmbeddedEventMask = kEventMask & ~kKeyMask;

} // namespace

class ZXlibWindow : public ZNativeWindow
{
public:
    ZXlibWindow(ZXlibBackend& backend, ::Window window, const ZNativeCreateParams& params)
        : ZNativeWindow(backend, static_cast<ZWindowHandle>(window), params), mX(backend), mXcb(*backend.mXcb),
          mWindow(window)
    {
    }

    ~ZXlibWindow() override
    {
        mX.mXdnd->Forget(mWindow);
        FreeImage();
        Display* display = mX.mDisplay;
        // On a lost connection only what Xlib holds on our side is freed (the GC's memory):
        // nothing reaches the server, and the calls return at once.
        const bool lost = mX.IsConnectionLost();
        if (!IsDestroyed() && !lost) {
            const bool focused = HoldsFocus();
            // Gone already when the host destroyed the parent and the news is still on its way.
            mXcb.Destroy(mWindow);
            if (focused)
                ReturnFocus();
            const ZWindowHandle top = static_cast<ZWindowHandle>(mWatchedTop);
            if (mWatchedTop && !mX.Find(top) && !mX.IsWatched(mWatchedTop, this))
                mXcb.SelectInput(mWatchedTop, NoEventMask);
        }
        // The module's own: they go with the connection when it is lost.
        if (mGC)
            XFreeGC(display, mGC);
        if (mPixmap && !lost)
            XFreePixmap(display, mPixmap);
        if (!lost)
            XFlush(display);
    }

    void ServerDestroyed() { OnDestroyed(); }

    // An MDI child lies in its frame's client area, below the frame's menu bar.
    int ParentTop() const
    {
        if (GetKind() != ZNativeKind::kMDIChild)
            return 0;
        const ZNativeWindow* frame = mX.Find(GetParent());
        return frame ? frame->GetFrameTop() : 0;
    }

    // The host's top-level window whose activation an embedded window follows (0 for none).
    ::Window GetWatchedTop() const { return mWatchedTop; }
    void SetWatchedTop(::Window top) { mWatchedTop = top; }
    // The top-level window a dialog or tool window belongs to (0 for none).
    void SetOwnerTop(::Window top) { mOwnerTop = top; }

    // Takes the keyboard focus, remembering who had it for when this window goes.
    void TakeFocus()
    {
        // PointerRoot too: a manager that leaves the keys to follow the pointer (twm) gets that back.
        const ::Window focus = FocusHolder(mX.mDisplay);
        if (focus != mWindow && focus != None)
            mFocusReturn = focus;
        // Refused while the window is not viewable yet.
        mXcb.SetInputFocus(mWindow, XCB_INPUT_FOCUS_PARENT);
    }
    // Once mapped, a window that was asked to be active takes the focus.
    bool TakeFocusWhenMapped()
    {
        const bool wanted = mFocusWhenMapped;
        mFocusWhenMapped = false;
        return wanted;
    }

    // A key the window does not take, sent on to the host's window as it came (in the host
    // window's coordinates); the host's window may be gone.
    void ForwardKey(XKeyEvent key)
    {
        const ::Window parent = static_cast<::Window>(GetParent());
        if (IsDestroyed() || !parent)
            return;
        const ZRect rect = GetWindowRect();
        xcb_key_press_event_t event{};
        event.response_type = static_cast<uint8_t>(key.type);
        event.detail = static_cast<xcb_keycode_t>(key.keycode);
        event.time = static_cast<xcb_timestamp_t>(key.time);
        event.root = static_cast<xcb_window_t>(key.root);
        event.event = static_cast<xcb_window_t>(parent);
        event.child = static_cast<xcb_window_t>(key.subwindow);
        event.root_x = static_cast<int16_t>(key.x_root);
        event.root_y = static_cast<int16_t>(key.y_root);
        event.event_x = static_cast<int16_t>(key.x + rect.left);
        event.event_y = static_cast<int16_t>(key.y + rect.top);
        event.state = static_cast<uint16_t>(key.state);
        event.same_screen = key.same_screen ? 1 : 0;
        mXcb.SendEvent(parent, key.type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }

    // A focus change the window caused itself before its latest take of the keyboard focus is
    // old news: it must not end the edit that took the focus since.
    bool IsStaleFocusEvent(const XFocusChangeEvent& focus) const
    {
        // Request numbers as the protocol counts them (32 bits, wrapping).
        const bool older =
            mTookFocus && static_cast<int32_t>(static_cast<uint32_t>(focus.serial) - mTakeSerial) < 0;
        return GetKind() == ZNativeKind::kChild && (focus.detail == NotifyPointer || older);
    }

    // A child of a host's window lies wherever the host put its window: ask the server.
    ZPoint ClientToScreen(const ZPoint& point) const override
    {
        if (IsDestroyed())
            return ZNativeWindow::ClientToScreen(point);
        int x = 0;
        int y = 0;
        if (!mXcb.Translate(mWindow, DefaultRootWindow(mX.mDisplay), point.x, point.y + GetFrameTop(), &x, &y))
            return ZNativeWindow::ClientToScreen(point);
        return ZPoint(x, y);
    }

protected:
    void NativeMove(const ZRect& r) override
    {
        mXcb.MoveResize(mWindow, r.left, r.top + ParentTop(), std::max(1, r.right - r.left),
                        std::max(1, r.bottom - r.top));
    }

    void NativeShow(bool show) override
    {
        if (show) {
            mXcb.MapRaised(mWindow);
            return;
        }
        const bool focused = HoldsFocus();
        mXcb.Unmap(mWindow);
        if (focused)
            ReturnFocus();
    }

    void NativeMinimize() override
    {
        // A message to the root about the window: nothing in it can fail.
        XIconifyWindow(mX.mDisplay, mWindow, DefaultScreen(mX.mDisplay));
    }

    bool NativeIsIconic() const override { return WindowManagerState(mXcb, mWindow) == IconicState; }

    bool NativeIsViewable() const override { return mXcb.Viewable(mWindow); }

    ZRect NativeFrameMargins() const override
    {
        Display* display = mX.mDisplay;
        const ::Window top = mXcb.TopLevelOf(mWindow);
        if (!top)
            return ZRect();
        // A window manager that says how wide its frame is.
        const std::vector<unsigned long> extents =
            mXcb.Property32(top, mXcb.Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
        if (extents.size() == 4)
            return ZRect(static_cast<int>(extents[0]), static_cast<int>(extents[2]), static_cast<int>(extents[1]),
                         static_cast<int>(extents[3]));
        // Else the frame is the window the manager put it in: the root's child above it.
        const ::Window root = DefaultRootWindow(display);
        xcb_window_t outer = static_cast<xcb_window_t>(top);
        for (int depth = 0; depth < 64; ++depth) {
            xcb_window_t parent = 0;
            if (!mXcb.GetParent(outer, &parent))
                return ZRect();
            if (parent == root || !parent)
                break;
            outer = parent;
        }
        if (outer == top)
            return ZRect();
        int x = 0, y = 0;
        ZXcbConnection::Geometry o, t;
        if (!mXcb.Translate(static_cast<xcb_window_t>(top), outer, 0, 0, &x, &y) || !mXcb.GetGeometry(outer, &o) ||
            !mXcb.GetGeometry(static_cast<xcb_window_t>(top), &t))
            return ZRect();
        const int left = o.border + x;
        const int upper = o.border + y;
        const int right = o.width + 2 * o.border - left - t.width;
        const int lower = o.height + 2 * o.border - upper - t.height;
        return ZRect(std::max(0, left), std::max(0, upper), std::max(0, right), std::max(0, lower));
    }

    void NativeRestoreFromIcon() override
    {
        Display* display = mX.mDisplay;
        // Mapping an iconic window asks the manager to show it again (ICCCM 4.1.4).
        mXcb.MapRaised(mWindow);
        SendRootMessage(display, mWindow, "_NET_ACTIVE_WINDOW", 1, CurrentTime, 0, 0);
        // A manager that does not activate windows on request leaves the focus where it is.
        if (!ManagerSupports(mXcb, display, "_NET_ACTIVE_WINDOW")) {
            if (mXcb.Viewable(mWindow))
                TakeFocus();
            else
                mFocusWhenMapped = true;
        }
    }

    void NativeClearTopmost() override
    {
        Display* display = mX.mDisplay;
        const xcb_atom_t netState = mXcb.Atom("_NET_WM_STATE");
        const xcb_atom_t above = mXcb.Atom("_NET_WM_STATE_ABOVE");
        if (IsVisible())
            SendRootMessage(display, mWindow, "_NET_WM_STATE", 0 /* remove */, static_cast<long>(above), 0,
                            1);
        // A window the manager does not hold (withdrawn, or no manager) keeps its own state.
        std::vector<unsigned long> states = mXcb.Property32(mWindow, netState, XCB_ATOM_ATOM, 64);
        if (std::erase(states, above) > 0)
            mXcb.ChangeProperty(mWindow, netState, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(states.size()),
                                states.data());
    }

    void NativeSetTitle(const std::string& title) override
    {
        StoreTitle(mXcb, mWindow, title);
    }

    void NativeRaise() override
    {
        mXcb.Raise(mWindow);
    }

    void NativeSetFocus() override
    {
        if (IsVisible())
            TakeFocus();
    }

    bool NativeGrab() override
    {
        xcb_connection_t* c = mXcb.Get();
        xcb_generic_error_t* error = nullptr;
        xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
            c,
            xcb_grab_pointer(c, 0, mWindow, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            &error);
        const bool grabbed = reply && !error && reply->status == XCB_GRAB_STATUS_SUCCESS;
        free(reply);
        free(error);
        return grabbed;
    }

    void NativeUngrab() override
    {
        XUngrabPointer(mX.mDisplay, CurrentTime);
        XFlush(mX.mDisplay);
    }

    void NativeSetTakesKeys(bool on) override
    {
        mXcb.SelectInput(mWindow, on ? kEventMask : kEmbeddedEventMask);
        const ::Window focus = FocusHolder(mX.mDisplay);
        if (on) {
            // Whoever has the focus now gets it back when the edit ends.
            if (focus != mWindow)
                mReturnFocus = focus > PointerRoot ? focus : 0;
            if (IsVisible()) {
                mXcb.SetInputFocus(mWindow, XCB_INPUT_FOCUS_PARENT, &mTakeSerial);
                mTookFocus = true;
            }
        } else if (focus == mWindow) {
            // The focus is still the edit's: back to the host's window that had it, else the parent.
            const ::Window parent = static_cast<::Window>(GetParent());
            const ::Window target = mReturnFocus ? mReturnFocus : parent;
            if (target && !mXcb.SetInputFocus(target, XCB_INPUT_FOCUS_PARENT) && target != parent && parent)
                mXcb.SetInputFocus(parent, XCB_INPUT_FOCUS_PARENT);
        }
        mReturnFocus = on ? mReturnFocus : 0;
    }

    void NativeSetDropTarget(bool on) override
    {
        mX.mXdnd->SetAware(mWindow, on);
    }

    void NativeSetCursor(ZCursorKind kind) override
    {
        const uint32_t cursor = static_cast<uint32_t>(mX.GetCursor(kind));
        mXcb.Done(xcb_change_window_attributes_checked(mXcb.Get(), mWindow, XCB_CW_CURSOR, &cursor));
    }

    void NativePresent(cairo_surface_t* buffer, const ZRect& rect) override
    {
        cairo_surface_flush(buffer);
        int width = cairo_image_surface_get_width(buffer);
        int height = cairo_image_surface_get_height(buffer);
        int stride = cairo_image_surface_get_stride(buffer);
        ZRect r(std::max(0, rect.left), std::max(0, rect.top), std::min(width, rect.right),
                std::min(height, rect.bottom));
        if (r.right <= r.left || r.bottom <= r.top)
            return;
        if (!mFormat.CanDraw())
            return; // said once when the window was made
        unsigned char* data = cairo_image_surface_get_data(buffer);
        Display* display = mX.mDisplay;
        const int top = GetFrameTop();
        if (!EnsurePixmap(width, height + top))
            return;
        if (mX.mShm && EnsureShmImage(width, height)) {
            if (mFormat.IsBackBufferLayout(*mImage)) {
                for (int y = r.top; y < r.bottom; ++y)
                    std::memcpy(mImage->data + static_cast<size_t>(y) * mImage->bytes_per_line + r.left * 4,
                                data + static_cast<size_t>(y) * stride + r.left * 4,
                                static_cast<size_t>(r.right - r.left) * 4);
            } else {
                mFormat.Write(data, stride, r, *mImage, r.left, r.top);
            }
            XShmPutImage(display, mPixmap, mGC, mImage, r.left, r.top, r.left, r.top + top, r.right - r.left,
                         r.bottom - r.top, False);
        } else {
            mFormat.Put(display, mPixmap, mGC, data, width, height, stride, r, r.left, r.top + top);
        }
        // Waiting for the copy also means the server has read the shared image.
        if (!CopyToWindow(ZRect(r.left, r.top + top, r.right, r.bottom + top)))
            ZTRACE("ZXlibWindow: present failed\n");
    }

    void NativePresentFrame(cairo_surface_t* frame) override
    {
        cairo_surface_flush(frame);
        if (!mFormat.CanDraw())
            return;
        const int width = cairo_image_surface_get_width(frame);
        const int height = std::min(cairo_image_surface_get_height(frame), GetFrameTop());
        if (width <= 0 || height <= 0)
            return;
        if (!EnsurePixmap(width, height))
            return;
        mFormat.Put(mX.mDisplay, mPixmap, mGC, cairo_image_surface_get_data(frame), width, height,
                    cairo_image_surface_get_stride(frame), ZRect(0, 0, width, height), 0, 0);
        CopyToWindow(ZRect(0, 0, width, height));
    }

public:
    // The window's visual, read once it exists (a child's is its host window's).
    void SetPixelFormat(const ZXlibPixelFormat& format) { mFormat = format; }
    const ZXlibPixelFormat& GetPixelFormat() const { return mFormat; }

private:
    // The keyboard focus is this top-level window's, as it goes from the screen.
    bool HoldsFocus() const { return IsTopLevel() && FocusHolder(mX.mDisplay) == mWindow; }

    // The focus goes back to the window that had it before this one took it (or to the pointer's
    // window, as it was), or else to the window this one belongs to: without it the server would
    // leave it to no window, and a manager that moves it only on pointer crossings would leave
    // it so until the pointer moves to another window.
    void ReturnFocus()
    {
        for (::Window target : {mFocusReturn, mOwnerTop}) {
            if (target == PointerRoot) {
                mXcb.SetInputFocus(XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT);
                break;
            }
            // Another client's window, which may go at any time (between the two requests too).
            if (target && target != mWindow && mXcb.Viewable(target) &&
                mXcb.SetInputFocus(target, XCB_INPUT_FOCUS_PARENT))
                break;
        }
        mFocusReturn = 0;
    }

    // The back buffer goes to the window through a pixmap of the module's: only the copy names
    // the window, which may be gone with its host's parent, and its error comes back here.
    bool EnsurePixmap(int width, int height)
    {
        if (mPixmap && mPixmapWidth >= width && mPixmapHeight >= height)
            return true;
        width = std::max(width, mPixmapWidth);
        height = std::max(height, mPixmapHeight);
        Display* display = mX.mDisplay;
        xcb_connection_t* c = mXcb.Get();
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        // Made on the root: only the depth must be the window's.
        if (!mXcb.Done(xcb_create_pixmap_checked(c, static_cast<uint8_t>(mFormat.GetDepth()), pixmap,
                                                 static_cast<xcb_drawable_t>(DefaultRootWindow(display)),
                                                 static_cast<uint16_t>(width), static_cast<uint16_t>(height))))
            return false;
        if (mPixmap)
            XFreePixmap(display, mPixmap);
        mPixmap = pixmap;
        mPixmapWidth = width;
        mPixmapHeight = height;
        if (!mGC) {
            // The pixmap is complete: a copy from it needs no exposure events.
            XGCValues values{};
            values.graphics_exposures = False;
            mGC = XCreateGC(display, mPixmap, GCGraphicsExposures, &values);
        }
        return true;
    }

    bool CopyToWindow(const ZRect& r)
    {
        XFlushGC(mX.mDisplay, mGC);
        return mXcb.Done(xcb_copy_area_checked(mXcb.Get(), static_cast<xcb_drawable_t>(mPixmap), mWindow,
                                               static_cast<xcb_gcontext_t>(XGContextFromGC(mGC)),
                                               static_cast<int16_t>(r.left), static_cast<int16_t>(r.top),
                                               static_cast<int16_t>(r.left), static_cast<int16_t>(r.top),
                                               static_cast<uint16_t>(r.right - r.left),
                                               static_cast<uint16_t>(r.bottom - r.top)));
    }

    bool EnsureShmImage(int width, int height)
    {
        if (mImage && mImage->width == width && mImage->height == height)
            return true;
        FreeImage();
        Display* display = mX.mDisplay;
        XImage* image = XShmCreateImage(display, mFormat.GetVisual(), static_cast<unsigned>(mFormat.GetDepth()), ZPixmap,
                                        nullptr, &mShmInfo, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (!image)
            return false;
        mShmInfo.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
        if (mShmInfo.shmid < 0) {
            XDestroyImage(image);
            return false;
        }
        mShmInfo.shmaddr = image->data = static_cast<char*>(shmat(mShmInfo.shmid, nullptr, 0));
        mShmInfo.readOnly = False;
        bool attached = false;
        if (mShmInfo.shmaddr != reinterpret_cast<char*>(-1)) {
            // Refused by a server that cannot reach our memory (another host, another IPC
            // namespace). The segment's id is what XShmPutImage and XShmDetach name.
            xcb_connection_t* c = mXcb.Get();
            const xcb_shm_seg_t segment = xcb_generate_id(c);
            attached = mXcb.Done(xcb_shm_attach_checked(c, segment, static_cast<uint32_t>(mShmInfo.shmid), 0));
            mShmInfo.shmseg = segment;
        }
        // Marked for removal at once: it goes when both sides detach.
        shmctl(mShmInfo.shmid, IPC_RMID, nullptr);
        if (!attached) {
            if (mShmInfo.shmaddr != reinterpret_cast<char*>(-1))
                shmdt(mShmInfo.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            mX.mShm = false; // the server cannot share memory with us: XPutImage from now on
            return false;
        }
        mImage = image;
        return true;
    }

    void FreeImage()
    {
        if (!mImage)
            return;
        if (!mX.IsConnectionLost())
            XShmDetach(mX.mDisplay, &mShmInfo);
        shmdt(mShmInfo.shmaddr);
        mImage->data = nullptr;
        XDestroyImage(mImage);
        mImage = nullptr;
    }

    ZXlibBackend& mX;
    const ZXcbConnection& mXcb;
    ::Window mWindow;
    GC mGC = nullptr;
    ::Pixmap mPixmap = 0;
    int mPixmapWidth = 0;
    int mPixmapHeight = 0;
    XImage* mImage = nullptr;
    XShmSegmentInfo mShmInfo{};
    ZXlibPixelFormat mFormat;
    // The window that had the keyboard focus when this one took it.
    ::Window mReturnFocus = 0;
    // The request that last took the keyboard focus.
    uint32_t mTakeSerial = 0;
    bool mTookFocus = false;
    // A top-level window's: who had the keyboard focus before it took it, and its owner.
    ::Window mFocusReturn = 0;
    ::Window mOwnerTop = 0;
    bool mFocusWhenMapped = false;
    ::Window mWatchedTop = 0;
};

std::unique_ptr<ZXlibBackend> ZXlibBackend::Open(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    return std::unique_ptr<ZXlibBackend>(new ZXlibBackend(display));
}

ZXlibBackend::ZXlibBackend(Display* display) : mDisplay(display)
{
    int major = 0, minor = 0;
    Bool pixmaps = False;
    mShm = XShmQueryVersion(mDisplay, &major, &minor, &pixmaps);
    // A remote display cannot share our memory even when it offers the extension.
    const char* name = DisplayString(mDisplay);
    if (name && name[0] != ':' && std::strncmp(name, "unix:", 5) != 0)
        mShm = false;
    mDeleteAtom = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
    mXcb = std::make_unique<ZXcbConnection>(mDisplay);
    mXdnd = std::make_unique<ZXdndReceiver>(mDisplay, *mXcb);
    {
        std::lock_guard<std::mutex> lock(gConnectionsMutex);
        if (!gConnections)
            gConnections = new std::vector<std::pair<Display*, void*>>;
        gConnections->emplace_back(mDisplay, this);
        if (!gIOErrorHandlerInstalled) {
            gPreviousIOErrorHandler = XSetIOErrorHandler(&ZXlibBackend::OnIOError);
            gIOErrorHandlerInstalled = true;
        }
    }
    // Xlib's own exit handler would end the host's process.
    XSetIOErrorExitHandler(mDisplay, &ZXlibBackend::OnIOErrorExit, this);
}

ZXlibBackend::~ZXlibBackend()
{
    DetachRunLoop();
    if (!IsConnectionLost()) {
        for (auto& [kind, cursor] : mCursors)
            XFreeCursor(mDisplay, cursor);
    }
    mXdnd.reset();
    mXcb.reset();
    // Closing a lost connection only frees it: no request reaches the server.
    XCloseDisplay(mDisplay);
    std::lock_guard<std::mutex> lock(gConnectionsMutex);
    if (!gConnections)
        return;
    std::erase_if(*gConnections, [this](const std::pair<Display*, void*>& c) { return c.second == this; });
    if (!gConnections->empty())
        return;
    delete gConnections;
    gConnections = nullptr;
    RestoreHostIOErrorHandlerLocked();
}

void ZXlibBackend::RestoreHostIOErrorHandler()
{
    std::lock_guard<std::mutex> lock(gConnectionsMutex);
    RestoreHostIOErrorHandlerLocked();
}

void ZXlibBackend::RestoreHostIOErrorHandlerLocked()
{
    // The host's handler comes back, unless someone put one of their own in front of ours since:
    // theirs may pass errors on to ours, which then stays (and passes them on in turn).
    if (!gIOErrorHandlerInstalled)
        return;
    XIOErrorHandler current = XSetIOErrorHandler(gPreviousIOErrorHandler);
    if (current != &ZXlibBackend::OnIOError) {
        XSetIOErrorHandler(current);
        return;
    }
    gIOErrorHandlerInstalled = false;
}

int ZXlibBackend::OnIOError(Display* display)
{
    XIOErrorHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(gConnectionsMutex);
        if (gConnections) {
            for (const auto& [connection, backend] : *gConnections) {
                if (connection == display) {
                    static_cast<ZXlibBackend*>(backend)->mLost.store(true, std::memory_order_release);
                    return 0;
                }
            }
        }
        previous = gPreviousIOErrorHandler;
    }
    // Another connection of the process (the host's): its handler decides.
    return previous ? previous(display) : 0;
}

void ZXlibBackend::OnIOErrorExit(Display* display, void* backend)
{
    // Returning keeps the process; the connection is never used again.
    static_cast<ZXlibBackend*>(backend)->mLost.store(true, std::memory_order_release);
    // Xlib keeps the display locked for this thread, for the exit it expects: a call from any
    // other thread (the close, at the latest) would wait for it forever.
    XUnlockDisplay(display);
}

void ZXlibBackend::CloseLostWindows()
{
    if (mLostWindowsClosed)
        return;
    mLostWindowsClosed = true;
    ZTRACE("ZXlibBackend: the X server went away; the module's windows are closed\n");
    // A window's going may take others with it (its helper): look each one up again.
    for (ZWindowHandle handle : GetWindowHandles())
        if (ZNativeWindow* window = Find(handle))
            static_cast<ZXlibWindow*>(window)->ServerDestroyed();
}

unsigned long ZXlibBackend::GetCursor(ZCursorKind kind)
{
    auto it = mCursors.find(kind);
    if (it != mCursors.end())
        return it->second;
    unsigned shape = XC_left_ptr;
    switch (kind) {
    case ZCursorKind::kIBeam: shape = XC_xterm; break;
    case ZCursorKind::kWait: shape = XC_watch; break;
    case ZCursorKind::kCross: shape = XC_crosshair; break;
    case ZCursorKind::kHand: shape = XC_hand2; break;
    case ZCursorKind::kUpArrow: shape = XC_center_ptr; break;
    case ZCursorKind::kSizeNWSE: shape = XC_bottom_right_corner; break;
    case ZCursorKind::kSizeNESW: shape = XC_bottom_left_corner; break;
    case ZCursorKind::kSizeWE: shape = XC_sb_h_double_arrow; break;
    case ZCursorKind::kSizeNS: shape = XC_sb_v_double_arrow; break;
    case ZCursorKind::kSizeAll: shape = XC_fleur; break;
    case ZCursorKind::kArrow: break;
    }
    unsigned long cursor = XCreateFontCursor(mDisplay, shape);
    mCursors[kind] = cursor;
    return cursor;
}

std::unique_ptr<ZNativeWindow> ZXlibBackend::MakeWindow(const ZNativeCreateParams& params)
{
    if (IsConnectionLost())
        return nullptr;
    int screen = DefaultScreen(mDisplay);
    ::Window parent = static_cast<::Window>(params.parent);
    const bool inParent = params.kind == ZNativeKind::kChild || params.kind == ZNativeKind::kMDIChild;
    if (!parent || !inParent)
        parent = RootWindow(mDisplay, screen);
    // An MDI child's position is in its frame's client area, below the frame's menu bar.
    int top = params.rect.top;
    if (params.kind == ZNativeKind::kMDIChild)
        if (const ZNativeWindow* frame = Find(params.parent))
            top += frame->GetFrameTop();
    int width = std::max(1, params.rect.right - params.rect.left);
    int height = std::max(1, params.rect.bottom - params.rect.top);
    const bool topLevel = parent == RootWindow(mDisplay, screen);
    uint32_t eventMask = params.kind == ZNativeKind::kChild ? kEmbeddedEventMask : kEventMask;
    // A top-level window hears its WM_STATE change: the manager iconified it, or showed it again.
    if (topLevel)
        eventMask |= PropertyChangeMask;
    // In the order of their bits: no background (the back buffer covers everything: no
    // server-side erase), north-west gravity, override-redirect (tool tips), the events.
    uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK;
    std::vector<uint32_t> values = {XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_NORTH_WEST};
    if (params.kind == ZNativeKind::kToolTip) {
        mask |= XCB_CW_OVERRIDE_REDIRECT;
        values.push_back(1);
    }
    values.push_back(eventMask);
    xcb_connection_t* c = mXcb->Get();
    const xcb_window_t window = xcb_generate_id(c);
    // The parent may be a host window that is already gone.
    if (!mXcb->Done(xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, window, static_cast<xcb_window_t>(parent),
                                              static_cast<int16_t>(params.rect.left), static_cast<int16_t>(top),
                                              static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, mask,
                                              values.data())))
        return nullptr;
    ::Window ownerTop = 0;
    if (topLevel) {
        // A window of the module's under the root: only the module destroys it.
        XSetWMProtocols(mDisplay, window, &mDeleteAtom, 1);
        ownerTop = SetTopLevelHints(window, params);
    } else {
        mXcb->ChangeProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                             static_cast<uint32_t>(params.title.size()), params.title.data());
    }
    auto native = std::make_unique<ZXlibWindow>(*this, window, params);
    native->SetOwnerTop(ownerTop);
    // Drawn in the window's own visual (a child's is its host window's). A host window may go
    // at any time, and the new window with it.
    ZXcbConnection::Attributes created;
    ZXcbConnection::Geometry geometry;
    bool known = false;
    if (mXcb->GetAttributes(window, &created) && mXcb->GetGeometry(window, &geometry)) {
        XVisualInfo wanted{};
        wanted.visualid = created.visual;
        int count = 0;
        if (XVisualInfo* found = XGetVisualInfo(mDisplay, VisualIDMask, &wanted, &count)) {
            known = count > 0;
            if (known)
                native->SetPixelFormat(ZXlibPixelFormat(found[0].visual, geometry.depth));
            XFree(found);
        }
    }
    if (known && !native->GetPixelFormat().CanDraw() && !mCannotDrawSaid) {
        // Said once per connection, from the next pump: the alert may open a window itself.
        mCannotDrawSaid = true;
        mCannotDraw = native->GetPixelFormat().WhyNotDrawn();
    }
    if (params.kind == ZNativeKind::kChild)
        WatchActivation(*native, parent);
    if (params.visible) {
        mXcb->Map(window);
        native->Invalidate(nullptr);
    }
    XFlush(mDisplay);
    return native;
}

unsigned long ZXlibBackend::SetTopLevelHints(unsigned long window, const ZNativeCreateParams& params)
{
    ::Window owner = 0;
    StoreTitle(*mXcb, window, params.title);
    const bool dialog = params.kind == ZNativeKind::kDialog;
    const bool tool = params.kind == ZNativeKind::kTool;
    if (dialog || tool) {
        // Owned by the top-level window that holds the owner (an editor sits in a host's
        // window): a window manager keeps it above that window and moves it along.
        if (params.parent != ZWindowHandle{}) {
            owner = mXcb->TopLevelOf(static_cast<xcb_window_t>(params.parent));
            if (owner)
                XSetTransientForHint(mDisplay, window, owner);
        }
        Atom type = XInternAtom(mDisplay, dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_UTILITY", False);
        XChangeProperty(mDisplay, window, XInternAtom(mDisplay, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
        if (params.modal) {
            Atom modal = XInternAtom(mDisplay, "_NET_WM_STATE_MODAL", False);
            XChangeProperty(mDisplay, window, XInternAtom(mDisplay, "_NET_WM_STATE", False), XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&modal), 1);
        }
    }
    // The position was chosen (centred over the owner): a window manager keeps it.
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return owner;
    hints->flags = PPosition | USPosition;
    hints->x = params.rect.left;
    hints->y = params.rect.top;
    if (params.fixedSize) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = std::max(1, params.rect.right - params.rect.left);
        hints->min_height = hints->max_height = std::max(1, params.rect.bottom - params.rect.top);
    }
    XSetWMNormalHints(mDisplay, window, hints);
    XFree(hints);
    return owner;
}

void ZXlibBackend::WatchActivation(ZNativeWindow& window, unsigned long parent)
{
    const ::Window top = mXcb->TopLevelOf(static_cast<xcb_window_t>(parent));
    if (!top)
        return;
    static_cast<ZXlibWindow&>(window).SetWatchedTop(top);
    // The host's window tells this connection of its focus too; a top-level window of our own
    // already does.
    if (!Find(static_cast<ZWindowHandle>(top)))
        mXcb->SelectInput(static_cast<xcb_window_t>(top), FocusChangeMask);
}

bool ZXlibBackend::IsWatched(unsigned long top, const ZNativeWindow* except) const
{
    for (ZWindowHandle handle : GetWindowHandles()) {
        const ZNativeWindow* window = Find(handle);
        if (window && window != except && window->GetKind() == ZNativeKind::kChild &&
            static_cast<const ZXlibWindow*>(window)->GetWatchedTop() == top)
            return true;
    }
    return false;
}

void ZXlibBackend::DispatchActivation(const void* raw)
{
    const XFocusChangeEvent& focus = *static_cast<const XFocusChangeEvent*>(raw);
    // A grab (a pop-up menu's) moves no activation, nor does the focus moving within the
    // window or following the pointer over it.
    if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab)
        return;
    if (focus.detail != NotifyAncestor && focus.detail != NotifyVirtual && focus.detail != NotifyNonlinear &&
        focus.detail != NotifyNonlinearVirtual)
        return;
    // A handler may close windows: each one is looked up again.
    for (ZWindowHandle handle : GetWindowHandles()) {
        ZNativeWindow* window = Find(handle);
        if (!window)
            continue;
        const bool itself = handle == static_cast<ZWindowHandle>(focus.window) && window->IsTopLevel();
        const bool embedded = window->GetKind() == ZNativeKind::kChild &&
                              static_cast<ZXlibWindow*>(window)->GetWatchedTop() == focus.window;
        if (itself || embedded)
            window->OnActivation(focus.type == FocusIn);
    }
}

ZRect ZXlibBackend::GetScreenRect() const
{
    if (IsConnectionLost())
        return ZWindowBackend::GetScreenRect();
    const int screen = DefaultScreen(mDisplay);
    return ZRect(0, 0, DisplayWidth(mDisplay, screen), DisplayHeight(mDisplay, screen));
}

void ZXlibBackend::Pump()
{
    mPumpPosted = false;
    if (!mCannotDraw.empty())
        ShowAlert(kAlertWarning, "Editor", std::exchange(mCannotDraw, std::string()));
    while (!IsConnectionLost() && XPending(mDisplay)) {
        XEvent event;
        XNextEvent(mDisplay, &event);
        DispatchEvent(&event);
    }
    if (!IsConnectionLost())
        PaintPending();
    if (!IsConnectionLost())
        XFlush(mDisplay);
    if (IsConnectionLost())
        CloseLostWindows();
}

void ZXlibBackend::DispatchAndPaint(void* event)
{
    if (IsConnectionLost())
        return;
    DispatchEvent(event);
    if (!IsConnectionLost())
        PaintPending();
    if (!IsConnectionLost())
        XFlush(mDisplay);
}

void ZXlibBackend::DispatchEvent(void* raw)
{
    XEvent& event = *static_cast<XEvent*>(raw);
    if (event.type == MappingNotify) {
        // A new keyboard layout: keys are read through it from now on (it names no window).
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    // The activation comes before the keyboard focus's own messages.
    if (event.type == FocusIn || event.type == FocusOut)
        DispatchActivation(&event.xfocus);
    ZNativeWindow* window = Find(static_cast<ZWindowHandle>(event.xany.window));
    if (!window)
        return;
    if (event.type == ClientMessage || event.type == SelectionNotify) {
        // Drag messages name another client's window, which may be gone by now: the receiver
        // asks through XCB.
        if (mXdnd->Dispatch(*window, event))
            return;
    }
    switch (event.type) {
    case Expose:
        window->OnExpose(ZRect(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                               event.xexpose.y + event.xexpose.height));
        break;
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        ZPoint point(b.x, b.y);
        ZNativeModifiers mods = ModsFromState(b.state);
        if (b.button >= 1 && b.button <= 3)
            window->OnButton(static_cast<int>(b.button), event.type == ButtonPress, point, mods, b.time);
        else if ((b.button == 4 || b.button == 5) && event.type == ButtonPress)
            window->OnWheel(point, b.button == 4 ? 1 : -1, mods);
        break;
    }
    case MotionNotify:
        window->OnMotion(ZPoint(event.xmotion.x, event.xmotion.y), ModsFromState(event.xmotion.state));
        break;
    case KeyPress:
    case KeyRelease: {
        if (!window->TakesKeys()) {
            static_cast<ZXlibWindow*>(window)->ForwardKey(event.xkey);
            break;
        }
        char text[16];
        KeySym keysym = 0;
        XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        if (keysym == NoSymbol && event.type == KeyPress) {
            // A key mapped a moment ago: Xlib drops a mapping change noted while it was reading
            // an earlier one, so a key without a keysym reads the map again once.
            XMappingEvent mapping{};
            mapping.type = MappingNotify;
            mapping.display = mDisplay;
            mapping.request = MappingKeyboard;
            mapping.first_keycode = static_cast<int>(event.xkey.keycode);
            mapping.count = 1;
            XRefreshKeyboardMapping(&mapping);
            XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        }
        // The key's own identity does not depend on Shift for letters and digits.
        KeySym base = XLookupKeysym(&event.xkey, 0);
        uint32_t identity = static_cast<uint32_t>(keysym ? keysym : base);
        char32_t character = ZKeyTable::UnicodeFromKeysym(static_cast<uint32_t>(keysym));
        window->OnKey(identity, character, event.type == KeyPress, ModsFromState(event.xkey.state));
        break;
    }
    case FocusIn:
        if (event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab &&
            !static_cast<ZXlibWindow*>(window)->IsStaleFocusEvent(event.xfocus))
            window->OnFocusIn();
        break;
    case FocusOut:
        if (event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab &&
            event.xfocus.detail != NotifyInferior && !static_cast<ZXlibWindow*>(window)->IsStaleFocusEvent(event.xfocus))
            window->OnFocusOut(ZWindowHandle{});
        break;
    case LeaveNotify:
        // Another client's grab, or the end of a grab we did not release, takes the pointer away.
        if (event.xcrossing.mode != NotifyNormal && window->HasCapture())
            window->OnCaptureLost();
        window->OnPointerLeft();
        break;
    case ConfigureNotify: {
        const int top = event.xconfigure.y - static_cast<ZXlibWindow*>(window)->ParentTop();
        window->OnConfigure(ZRect(event.xconfigure.x, top, event.xconfigure.x + event.xconfigure.width,
                                  top + event.xconfigure.height));
        break;
    }
    case DestroyNotify:
        if (event.xdestroywindow.window == event.xdestroywindow.event)
            static_cast<ZXlibWindow*>(window)->ServerDestroyed();
        break;
    case MapNotify:
        if (event.xmap.window == event.xmap.event)
            WindowMapped(*window);
        break;
    case UnmapNotify:
        if (window->HasCapture())
            window->OnCaptureLost();
        break;
    case ClientMessage:
        if (static_cast<unsigned long>(event.xclient.data.l[0]) == mDeleteAtom)
            window->OnCloseRequest();
        break;
    case PropertyNotify:
        if (event.xproperty.atom == XInternAtom(mDisplay, "WM_STATE", False) && window->IsTopLevel()) {
            const long state = WindowManagerState(*mXcb, event.xproperty.window);
            // Withdrawn is the window's own hiding: neither iconified nor restored.
            if (state == IconicState || state == NormalState)
                window->SetIconic(state == IconicState);
        }
        break;
    default:
        break;
    }
}

ZRect ZXlibBackend::GetWorkArea() const
{
    Display* display = mDisplay;
    const int screen = DefaultScreen(display);
    ZRect area(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
    if (IsConnectionLost())
        return area;
    // The current desktop's rectangle of _NET_WORKAREA, where a window manager sets one.
    auto cardinals = [&](const char* name) {
        std::vector<long> values;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, RootWindow(display, screen), XInternAtom(display, name, False), 0, 1024, False,
                               XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && data)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
        if (data)
            XFree(data);
        return values;
    };
    const std::vector<long> desktop = cardinals("_NET_CURRENT_DESKTOP");
    const std::vector<long> areas = cardinals("_NET_WORKAREA");
    const std::size_t at = 4 * static_cast<std::size_t>(desktop.empty() ? 0 : std::max(0L, desktop[0]));
    if (at + 4 <= areas.size() && areas[at + 2] > 0 && areas[at + 3] > 0)
        area = ZRect(static_cast<int>(areas[at]), static_cast<int>(areas[at + 1]),
                     static_cast<int>(areas[at] + areas[at + 2]), static_cast<int>(areas[at + 1] + areas[at + 3]));
    return area;
}

void ZXlibBackend::WindowMapped(ZNativeWindow& window)
{
    auto& xwindow = static_cast<ZXlibWindow&>(window);
    if (window.IsDestroyed())
        return;
    // An embedded window shows in a host's window that may be active already.
    if (const ::Window top = xwindow.GetWatchedTop()) {
        const ::Window focus = FocusHolder(mDisplay);
        if (focus > PointerRoot && (focus == top || mXcb->TopLevelOf(static_cast<xcb_window_t>(focus)) == top))
            window.OnActivation(true);
        return;
    }
    // A top-level window the framework gave the focus (a dialog: its text field takes the
    // keys), or asked to be active, could not take it before the server showed it.
    const ZNativeKind kind = window.GetKind();
    const bool wanted = xwindow.TakeFocusWhenMapped();
    if ((kind != ZNativeKind::kDialog && kind != ZNativeKind::kTool && kind != ZNativeKind::kPlain) ||
        !(wanted || window.HasFocus()))
        return;
    xwindow.TakeFocus();
}

void ZXlibBackend::AttachRunLoop(ZRunLoop& loop)
{
    if (mLoop == &loop)
        return;
    DetachRunLoop();
    mLoop = &loop;
    mPumpToken = std::make_shared<PumpToken>();
    mPumpToken->backend = this;
    loop.StartTimer(this, 1, 10);
}

void ZXlibBackend::DetachRunLoop()
{
    if (mLoop)
        mLoop->StopTimers(this);
    mLoop = nullptr;
    if (mPumpToken) {
        // Waits for a posted pump running on the loop's thread without the framework lock.
        std::lock_guard<std::recursive_mutex> lock(mPumpToken->mutex);
        mPumpToken->backend = nullptr;
    }
    mPumpToken.reset();
    mPumpPosted = false;
}

void ZXlibBackend::OnTimer(uint32_t) { Pump(); }

void ZXlibBackend::PaintScheduled()
{
    if (mLoop && !mPumpPosted) {
        mPumpPosted = true;
        // The task may run after this backend is gone (the loop's thread took it just before
        // a detach deleted the backend): it reaches the backend only through the token.
        mLoop->Post([token = mPumpToken] {
            std::lock_guard<std::recursive_mutex> lock(token->mutex);
            if (token->backend)
                token->backend->PaintPosted();
        });
    }
}

void ZXlibBackend::PaintPosted()
{
    // Only the paint: input waits for the timer's pump. A click may open a modal dialog, whose
    // loop lets go of the framework lock while it waits; it must not hold the token meanwhile
    // (a detach waits for the token with the framework lock held).
    mPumpPosted = false;
    PaintPending();
    XFlush(mDisplay);
}

} // namespace osmy
