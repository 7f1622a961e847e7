#include "ZXlibMenuTracker.h"

#include "ZBitmap.h"
#include "ZFrameworkLock.h"
#include "ZKeyTable.h"
#include "ZPopupMenuModel.h"
#include "ZTrace.h"
#include "ZXlibBackend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace osmy {

namespace {

std::atomic<unsigned> gCancelGeneration{0};
// Nothing here has a static destructor: a host that calls exit() may close an editor after the
// module's statics are gone.
std::mutex gMutex;
int gOpen = 0;                    // under gMutex: pop-ups open, on any thread
std::atomic<int> gClosing{0};     // changed under gMutex: BeginClose not yet ended
thread_local bool tTracking = false;

constexpr int kPollMs = 10;

// Waits for the display's input without the framework lock: the host's calls go on meanwhile.
// Xlib is used only with the lock held, so the display is never used by two threads at once.
void WaitForInput(Display* display)
{
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    ZFrameworkLockRelease release;
    poll(&fd, 1, kPollMs);
}

// A pop-up counted as open for its tracking's length; refused while an editor closes.
class OpenRecord {
public:
    OpenRecord()
    {
        std::lock_guard<std::mutex> lock(gMutex);
        mAdmitted = gClosing.load() == 0;
        if (mAdmitted) {
            ++gOpen;
            tTracking = true;
        }
    }
    ~OpenRecord()
    {
        if (!mAdmitted)
            return;
        std::lock_guard<std::mutex> lock(gMutex);
        --gOpen;
        tTracking = false;
    }
    OpenRecord(const OpenRecord&) = delete;
    OpenRecord& operator=(const OpenRecord&) = delete;
    bool Admitted() const { return mAdmitted; }

private:
    bool mAdmitted = false;
};

// The pop-up window and its grabs; released however the tracking ends.
class PopupWindow {
public:
    PopupWindow(const ZXlibBackend& backend, int x, int y, int width, int height) : mDisplay(backend.GetDisplay())
    {
        Display* display = mDisplay;
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(display, screen);
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                                FocusChangeMask | StructureNotifyMask;
        mWindow = XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        mGC = XCreateGC(display, mWindow, 0, nullptr);
        XMapRaised(display, mWindow);
        // Grabs need a viewable window. A server that goes away meanwhile maps nothing: no
        // blocking wait for it.
        XEvent event;
        while (!XCheckIfEvent(display, &event, &IsMapped, reinterpret_cast<XPointer>(&mWindow)) &&
               !backend.IsConnectionLost())
            WaitForInput(display);
        mPointer = XGrabPointer(display, mWindow, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        mKeyboard = XGrabKeyboard(display, mWindow, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        if (!mKeyboard)
            XSetInputFocus(display, mWindow, RevertToParent, CurrentTime);
        XFlush(display);
    }
    ~PopupWindow()
    {
        if (mPointer)
            XUngrabPointer(mDisplay, CurrentTime);
        if (mKeyboard)
            XUngrabKeyboard(mDisplay, CurrentTime);
        XFreeGC(mDisplay, mGC);
        XDestroyWindow(mDisplay, mWindow);
        XSync(mDisplay, False);
        // Whatever the server still had for the pop-up has no window left to go to.
        XEvent event;
        while (XCheckWindowEvent(mDisplay, mWindow, ~0L, &event)) {
        }
    }
    PopupWindow(const PopupWindow&) = delete;
    PopupWindow& operator=(const PopupWindow&) = delete;

    Window GetWindow() const { return mWindow; }

    void Show(ZBitmap& image)
    {
        cairo_surface_t* surface = image.GetSurface();
        const int screen = DefaultScreen(mDisplay);
        const int depth = DefaultDepth(mDisplay, screen);
        if (!surface || (depth != 24 && depth != 32))
            return;
        cairo_surface_flush(surface);
        XImage* ximage = XCreateImage(mDisplay, DefaultVisual(mDisplay, screen), static_cast<unsigned>(depth), ZPixmap,
                                      0, reinterpret_cast<char*>(cairo_image_surface_get_data(surface)),
                                      static_cast<unsigned>(image.GetWidth()), static_cast<unsigned>(image.GetHeight()),
                                      32, cairo_image_surface_get_stride(surface));
        if (!ximage)
            return;
        XPutImage(mDisplay, mWindow, mGC, ximage, 0, 0, 0, 0, static_cast<unsigned>(image.GetWidth()),
                  static_cast<unsigned>(image.GetHeight()));
        ximage->data = nullptr; // the pixels belong to the image
        XDestroyImage(ximage);
        XFlush(mDisplay);
    }

private:
    static Bool IsMapped(Display*, XEvent* event, XPointer window)
    {
        return event->type == MapNotify && event->xmap.window == *reinterpret_cast<Window*>(window);
    }

    Display* mDisplay;
    Window mWindow = 0;
    GC mGC = nullptr;
    bool mPointer = false;
    bool mKeyboard = false;
};

bool IsInput(int type)
{
    return type == ButtonPress || type == ButtonRelease || type == MotionNotify || type == KeyPress ||
           type == KeyRelease || type == EnterNotify || type == LeaveNotify;
}

} // namespace

ZXlibMenuTracker::ZXlibMenuTracker(ZXlibBackend& backend) : mBackend(backend) {}

ZXlibMenuTracker::~ZXlibMenuTracker() = default;

void ZXlibMenuTracker::CancelAll()
{
    gCancelGeneration.fetch_add(1, std::memory_order_acq_rel);
}

bool ZXlibMenuTracker::BeginClose(int limitMs)
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gClosing.fetch_add(1);
    }
    CancelAll();
    auto othersOpen = [] {
        std::lock_guard<std::mutex> lock(gMutex);
        return gOpen - (tTracking ? 1 : 0) > 0;
    };
    // A pop-up needs the lock back to end: holding it, there is nothing to wait for.
    if (ZFrameworkLock::HeldByThisThread() != 0)
        return !othersOpen();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (othersOpen()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ZXlibMenuTracker::EndClose()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gClosing.load() > 0)
        gClosing.fetch_sub(1);
}

int ZXlibMenuTracker::Track(ZMenu& menu, int screenX, int screenY, ZWindowHandle owner)
{
    Display* display = mBackend.GetDisplay();
    if (!display || mOpen || mBackend.IsConnectionLost())
        return 0;
    const unsigned generation = gCancelGeneration.load(std::memory_order_acquire);
    OpenRecord record;
    if (!record.Admitted())
        return 0;
    ZPopupMenuModel model(menu);
    if (model.CountItems() == 0)
        return 0;

    // Kept on the screen: a menu near the right or bottom edge opens leftward or upward.
    const int screen = DefaultScreen(display);
    const int screenWidth = DisplayWidth(display, screen);
    const int screenHeight = DisplayHeight(display, screen);
    // A menu taller or wider than the screen is cut to it (the keys still reach every item).
    const int width = std::min(model.GetWidth(), screenWidth);
    const int height = std::min(model.GetHeight(), screenHeight);
    int x = screenX;
    int y = screenY;
    if (x + width > screenWidth)
        x = std::max(0, screenWidth - width);
    if (y + height > screenHeight)
        y = std::max(0, screenHeight - height);

    // Events for the module's own windows wait until the menu is gone.
    XFlush(display);
    std::vector<XEvent> waiting;
    ZBitmap image(width, height, static_cast<ZDrawingContext*>(nullptr), 0, false);
    mOpen = true;
    {
        PopupWindow popup(mBackend, x, y, width, height);
        const Window window = popup.GetWindow();
        model.Render(image);
        popup.Show(image);
        if (mShown)
            mShown(window);
        const Window ownerWindow = static_cast<Window>(owner);
        while (model.GetState() == ZPopupMenuModel::kOpen) {
            // Cancelled, an editor closing, or the server went away (its socket would wake the
            // poll forever).
            if (gCancelGeneration.load(std::memory_order_acquire) != generation || gClosing.load() > 0 ||
                mBackend.IsConnectionLost()) {
                model.Dismiss();
                break;
            }
            if (!XPending(display)) {
                WaitForInput(display);
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            const int highlight = model.GetHighlight();
            if (event.xany.window == window) {
                switch (event.type) {
                case Expose:
                    if (event.xexpose.count == 0)
                        popup.Show(image);
                    break;
                case MotionNotify:
                    model.OnMotion(ZPoint(event.xmotion.x_root - x, event.xmotion.y_root - y));
                    break;
                case ButtonPress:
                    model.OnButtonPress(ZPoint(event.xbutton.x_root - x, event.xbutton.y_root - y));
                    break;
                case ButtonRelease:
                    model.OnButtonRelease(ZPoint(event.xbutton.x_root - x, event.xbutton.y_root - y));
                    break;
                case KeyPress: {
                    KeySym keysym = XLookupKeysym(&event.xkey, 0);
                    model.OnKey(ZKeyTable::VirtualKeyFromKeysym(static_cast<std::uint32_t>(keysym)));
                    break;
                }
                case FocusOut:
                    if (event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab)
                        model.OnFocusLost();
                    break;
                case UnmapNotify:
                case DestroyNotify:
                    model.Dismiss();
                    break;
                default:
                    break;
                }
            } else {
                // A press on another of the module's windows lies outside the menu.
                if (event.type == ButtonPress)
                    model.OnButtonPress(ZPoint(event.xbutton.x_root - x, event.xbutton.y_root - y));
                const bool ownerGoes = (event.type == DestroyNotify || event.type == UnmapNotify) &&
                                       (event.xany.window == ownerWindow || ownerWindow == 0);
                if (ownerGoes || event.type == ClientMessage)
                    model.Dismiss();
                if (!IsInput(event.type))
                    waiting.push_back(event);
            }
            if (model.GetHighlight() != highlight && model.GetState() == ZPopupMenuModel::kOpen) {
                model.Render(image);
                popup.Show(image);
            }
        }
    }
    mOpen = false;
    // Back in order, ahead of anything newer.
    for (auto it = waiting.rbegin(); it != waiting.rend(); ++it)
        XPutBackEvent(display, &*it);
    XFlush(display);
    return model.GetState() == ZPopupMenuModel::kPicked ? model.GetPickedId() : 0;
}

} // namespace osmy
