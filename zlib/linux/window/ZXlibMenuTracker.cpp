#include "ZXlibMenuTracker.h"

#include "ZBitmap.h"
#include "ZFrameworkLock.h"
#include "ZKeyTable.h"
#include "ZPopupMenuModel.h"
#include "ZSubmenuTracker.h"
#include "ZTrace.h"
#include "ZXlibBackend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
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
    PopupWindow(const ZXlibBackend& backend, const ZRect& rect, bool grab) : mDisplay(backend.GetDisplay())
    {
        Display* display = mDisplay;
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(display, screen);
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                                FocusChangeMask | StructureNotifyMask;
        mWindow = XCreateWindow(display, RootWindow(display, screen), rect.left, rect.top,
                                static_cast<unsigned>(rect.right - rect.left),
                                static_cast<unsigned>(rect.bottom - rect.top), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        mGC = XCreateGC(display, mWindow, 0, nullptr);
        XMapRaised(display, mWindow);
        // Grabs need a viewable window. A server that goes away meanwhile maps nothing: no
        // blocking wait for it.
        XEvent event;
        while (!XCheckIfEvent(display, &event, &IsMapped, reinterpret_cast<XPointer>(&mWindow)) &&
               !backend.IsConnectionLost())
            WaitForInput(display);
        if (!grab) {
            XFlush(display);
            return;
        }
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

// One level on the screen: its window and the picture drawn for it.
struct ShownLevel {
    ShownLevel(const ZXlibBackend& backend, const ZRect& rect, unsigned levelSerial, bool grab)
        : popup(backend, rect, grab),
          image(rect.right - rect.left, rect.bottom - rect.top, static_cast<ZDrawingContext*>(nullptr), 0, false),
          serial(levelSerial)
    {
    }
    void Render(ZPopupMenuModel& model)
    {
        model.Render(image);
        highlight = model.GetHighlight();
        Present();
    }
    void Present() { popup.Show(image); }

    PopupWindow popup;
    ZBitmap image;
    unsigned serial;
    int highlight = -1;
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
    int barStep = 0;
    return TrackLevels(menu, screenX, screenY, owner, false, &barStep);
}

int ZXlibMenuTracker::TrackBarMenu(ZMenu& menu, int screenX, int screenY, ZWindowHandle owner, int* barStep)
{
    return TrackLevels(menu, screenX, screenY, owner, true, barStep);
}

int ZXlibMenuTracker::TrackLevels(ZMenu& menu, int screenX, int screenY, ZWindowHandle owner, bool fromBar,
                                  int* barStep)
{
    *barStep = 0;
    Display* display = mBackend.GetDisplay();
    if (!display || mOpen || mBackend.IsConnectionLost())
        return 0;
    const unsigned generation = gCancelGeneration.load(std::memory_order_acquire);
    OpenRecord record;
    if (!record.Admitted())
        return 0;
    const int screen = DefaultScreen(display);
    ZSubmenuTracker levels(menu, ZPoint(screenX, screenY),
                           ZRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)), fromBar);
    if (levels.CountLevels() == 0)
        return 0;

    // Events for the module's own windows wait until the menu is gone.
    XFlush(display);
    std::vector<XEvent> waiting;
    mOpen = true;
    {
        // One window per open level; the first holds the grabs (its pointer grab reports the
        // others' events to them).
        std::vector<std::unique_ptr<ShownLevel>> shown;
        auto follow = [&] {
            std::size_t keep = 0;
            while (keep < shown.size() && keep < static_cast<std::size_t>(levels.CountLevels()) &&
                   shown[keep]->serial == levels.GetSerial(static_cast<int>(keep)))
                ++keep;
            while (shown.size() > keep)
                shown.pop_back();
            for (std::size_t i = 0; i < shown.size(); ++i) {
                ZPopupMenuModel& model = levels.GetModel(static_cast<int>(i));
                if (shown[i]->highlight != model.GetHighlight())
                    shown[i]->Render(model);
            }
            while (shown.size() < static_cast<std::size_t>(levels.CountLevels())) {
                const int level = static_cast<int>(shown.size());
                shown.push_back(std::make_unique<ShownLevel>(mBackend, levels.GetRect(level),
                                                             levels.GetSerial(level), level == 0));
                shown.back()->Render(levels.GetModel(level));
                if (mShown)
                    mShown(shown.back()->popup.GetWindow());
            }
        };
        follow();
        auto levelOf = [&](Window window) {
            for (std::size_t i = 0; i < shown.size(); ++i)
                if (shown[i]->popup.GetWindow() == window)
                    return static_cast<int>(i);
            return -1;
        };
        const Window ownerWindow = static_cast<Window>(owner);
        while (levels.GetState() == ZPopupMenuModel::kOpen) {
            // Cancelled, an editor closing, or the server went away (its socket would wake the
            // poll forever).
            if (gCancelGeneration.load(std::memory_order_acquire) != generation || gClosing.load() > 0 ||
                mBackend.IsConnectionLost()) {
                levels.Dismiss();
                break;
            }
            if (!XPending(display)) {
                WaitForInput(display);
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            const int level = levelOf(event.xany.window);
            if (level >= 0) {
                switch (event.type) {
                case Expose:
                    if (event.xexpose.count == 0)
                        shown[static_cast<std::size_t>(level)]->Present();
                    break;
                case MotionNotify:
                    levels.OnMotion(ZPoint(event.xmotion.x_root, event.xmotion.y_root));
                    break;
                case ButtonPress:
                    levels.OnButtonPress(ZPoint(event.xbutton.x_root, event.xbutton.y_root));
                    break;
                case ButtonRelease:
                    levels.OnButtonRelease(ZPoint(event.xbutton.x_root, event.xbutton.y_root));
                    break;
                case KeyPress: {
                    KeySym keysym = XLookupKeysym(&event.xkey, 0);
                    levels.OnKey(ZKeyTable::VirtualKeyFromKeysym(static_cast<std::uint32_t>(keysym)));
                    break;
                }
                case FocusOut:
                    if (level == 0 && event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab)
                        levels.OnFocusLost();
                    break;
                case UnmapNotify:
                case DestroyNotify:
                    levels.Dismiss();
                    break;
                default:
                    break;
                }
            } else {
                // A press on another of the module's windows lies outside the menu.
                if (event.type == ButtonPress)
                    levels.OnButtonPress(ZPoint(event.xbutton.x_root, event.xbutton.y_root));
                const bool ownerGoes = (event.type == DestroyNotify || event.type == UnmapNotify) &&
                                       (event.xany.window == ownerWindow || ownerWindow == 0);
                if (ownerGoes || event.type == ClientMessage)
                    levels.Dismiss();
                if (!IsInput(event.type))
                    waiting.push_back(event);
            }
            if (levels.GetState() == ZPopupMenuModel::kOpen)
                follow();
        }
    }
    mOpen = false;
    // Back in order, ahead of anything newer.
    for (auto it = waiting.rbegin(); it != waiting.rend(); ++it)
        XPutBackEvent(display, &*it);
    XFlush(display);
    *barStep = levels.GetBarStep();
    return levels.GetState() == ZPopupMenuModel::kPicked ? levels.GetPickedId() : 0;
}

} // namespace osmy
