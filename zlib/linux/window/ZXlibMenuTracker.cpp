#include "ZXlibMenuTracker.h"

#include "ZBitmap.h"
#include "ZFrameworkLock.h"
#include "ZHandler.h"
#include "ZKeyTable.h"
#include "ZNativeWindow.h"
#include "ZPopupMenuModel.h"
#include "ZSubmenuTracker.h"
#include "ZTrace.h"
#include "ZXlibBackend.h"
#include "ZXcbConnection.h"
#include "ZXlibPixelFormat.h"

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

// A pop-up on the screen, on some thread, and the application its owner window belongs to.
struct OpenMenu {
    const ZApp* app = nullptr;
    std::thread::id thread;
    std::atomic<bool> cancelled{false};
};

// Nothing here has a static destructor: a host that calls exit() may close an editor after the
// module's statics are gone.
std::mutex gMutex;
std::vector<OpenMenu*>* gOpen = nullptr;          // under gMutex: pop-ups open, on any thread
std::vector<const ZApp*>* gClosing = nullptr;     // under gMutex: one entry per BeginClose(app)
int gAllClosing = 0;                              // under gMutex: BeginClose(null) not yet ended

constexpr int kPollMs = 10;

// A close of this application (null: of every one) ends the pop-up. A pop-up whose owner's
// application is not known ends with any close.
bool Concerns(const ZApp* closing, const OpenMenu& menu)
{
    return !closing || !menu.app || menu.app == closing;
}

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits for the display's input without the framework lock: the host's calls go on meanwhile.
// Xlib is used only with the lock held, so the display is never used by two threads at once.
void WaitForInput(Display* display)
{
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    ZFrameworkLockRelease release;
    poll(&fd, 1, kPollMs);
}

// A pop-up counted as open for its tracking's length; refused while its application (or every
// one) closes.
class OpenRecord {
public:
    explicit OpenRecord(const ZApp* app)
    {
        mMenu.app = app;
        mMenu.thread = std::this_thread::get_id();
        std::lock_guard<std::mutex> lock(gMutex);
        mAdmitted = gAllClosing == 0;
        if (gClosing)
            for (const ZApp* closing : *gClosing)
                mAdmitted = mAdmitted && !Concerns(closing, mMenu);
        if (!mAdmitted)
            return;
        if (!gOpen)
            gOpen = new std::vector<OpenMenu*>;
        gOpen->push_back(&mMenu);
    }
    ~OpenRecord()
    {
        if (!mAdmitted)
            return;
        std::lock_guard<std::mutex> lock(gMutex);
        gOpen->erase(std::remove(gOpen->begin(), gOpen->end(), &mMenu), gOpen->end());
        if (gOpen->empty()) {
            delete gOpen;
            gOpen = nullptr;
        }
    }
    OpenRecord(const OpenRecord&) = delete;
    OpenRecord& operator=(const OpenRecord&) = delete;
    bool Admitted() const { return mAdmitted; }
    bool Cancelled() const { return mMenu.cancelled.load(std::memory_order_acquire); }

private:
    OpenMenu mMenu;
    bool mAdmitted = false;
};

// The pop-ups of other threads that a close of this application ends.
int OthersOpen(const ZApp* app)
{
    std::lock_guard<std::mutex> lock(gMutex);
    int count = 0;
    if (gOpen)
        for (const OpenMenu* menu : *gOpen)
            count += menu->thread != std::this_thread::get_id() && Concerns(app, *menu) ? 1 : 0;
    return count;
}

// The application of the module's window that owns the pop-up; null when it is not known.
const ZApp* OwnerApp(const ZXlibBackend& backend, ZWindowHandle owner)
{
    const ZNativeWindow* window = owner != ZWindowHandle{} ? backend.Find(owner) : nullptr;
    auto* handler = window ? dynamic_cast<ZHandler*>(window->GetClient()) : nullptr;
    return handler ? handler->GetApp() : nullptr;
}

// The owner window and the windows that hold it, up to the root's child (a window manager's
// frame, a host's top-level window): a move of any of them moves the owner on the screen, an
// unmap of any (an iconify) hides it. Their structure events are selected on the module's
// connection while the pop-up is open; each client selects its own, so the host's stay as they
// are. Every one of them may go at any moment (the host closes its plug-in window): all is asked
// through XCB, whose errors come back here.
class OwnerWatch {
public:
    using Hook = std::function<void(unsigned long window, bool watching)>;

    OwnerWatch(const ZXcbConnection& xcb, Window owner, const Hook& hook) : mXcb(xcb), mOwner(owner), mHook(hook)
    {
        if (!owner)
            return;
        for (xcb_window_t window = static_cast<xcb_window_t>(owner); window;) {
            ZXcbConnection::Attributes attributes;
            if (!xcb.GetAttributes(window, &attributes) || window == attributes.root)
                break;
            mRoot = attributes.root;
            mChain.push_back(window);
            if (!(attributes.yourEventMask & StructureNotifyMask)) {
                // The window may go between the answer and the select: the select's error is ours.
                if (mHook)
                    mHook(window, true);
                if (xcb.SelectInput(window, attributes.yourEventMask | StructureNotifyMask))
                    mSelected.push_back(window);
            }
            xcb_window_t parent = 0;
            if (!xcb.GetParent(window, &parent))
                break;
            window = parent;
        }
        Origin(&mOrigin);
    }
    ~OwnerWatch()
    {
        // Only what the watch added goes: the backend may have selected a host's window's focus
        // meanwhile (an editor opened from the host's thread). A host's window may be gone.
        for (Window window : mSelected) {
            ZXcbConnection::Attributes attributes;
            if (!mXcb.GetAttributes(static_cast<xcb_window_t>(window), &attributes))
                continue;
            if (mHook)
                mHook(window, false);
            mXcb.SelectInput(static_cast<xcb_window_t>(window), attributes.yourEventMask & ~StructureNotifyMask);
        }
    }
    OwnerWatch(const OwnerWatch&) = delete;
    OwnerWatch& operator=(const OwnerWatch&) = delete;

    bool Holds(Window window) const { return std::find(mChain.begin(), mChain.end(), window) != mChain.end(); }
    // The owner is no longer where the pop-up opened over it (or is gone).
    bool Moved() const
    {
        ZPoint now;
        return !Origin(&now) || now.x != mOrigin.x || now.y != mOrigin.y;
    }

private:
    bool Origin(ZPoint* origin) const
    {
        return mRoot && mXcb.Translate(static_cast<xcb_window_t>(mOwner), mRoot, 0, 0, &origin->x, &origin->y);
    }

    const ZXcbConnection& mXcb;
    Window mOwner;
    const Hook& mHook;
    xcb_window_t mRoot = 0;
    ZPoint mOrigin;
    std::vector<Window> mChain;
    std::vector<Window> mSelected; // the windows whose structure the watch selected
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
        XWindowAttributes created{};
        if (XGetWindowAttributes(display, mWindow, &created))
            mFormat = ZXlibPixelFormat(created.visual, created.depth);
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
        // The window is viewable, yet the server's answer is read here all the same.
        if (!mKeyboard)
            backend.GetXcb().SetInputFocus(static_cast<xcb_window_t>(mWindow), XCB_INPUT_FOCUS_PARENT);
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

    // In the window's own visual, as the module's windows present their back buffers.
    void Show(ZBitmap& image)
    {
        cairo_surface_t* surface = image.GetSurface();
        if (!surface)
            return;
        cairo_surface_flush(surface);
        mFormat.Put(mDisplay, mWindow, mGC, cairo_image_surface_get_data(surface), image.GetWidth(), image.GetHeight(),
                    cairo_image_surface_get_stride(surface), ZRect(0, 0, image.GetWidth(), image.GetHeight()), 0, 0);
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
    ZXlibPixelFormat mFormat;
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

// Events of the module's other windows that go through while a pop-up is open, as a native
// menu's loop lets them: the windows repaint what the server lost and follow a new size. The
// others that are no input wait (a close, a destruction: nothing may go while the pop-up's
// owner is in the middle of its click).
bool PassesThrough(int type)
{
    return type == Expose || type == GraphicsExpose || type == NoExpose || type == ConfigureNotify;
}

// Where menus are kept: the work area, as the system's menus keep off panels and docks; the
// screen where the work area announced lies off it.
ZRect MenuArea(const ZXlibBackend& backend)
{
    Display* display = backend.GetDisplay();
    const int screen = DefaultScreen(display);
    const ZRect whole(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
    const ZRect area = backend.GetWorkArea().Intersect(whole);
    return area.right > area.left && area.bottom > area.top ? area : whole;
}

} // namespace

ZXlibMenuTracker::ZXlibMenuTracker(ZXlibBackend& backend) : mBackend(backend) {}

ZXlibMenuTracker::~ZXlibMenuTracker() = default;

void ZXlibMenuTracker::CancelAll()
{
    gCancelGeneration.fetch_add(1, std::memory_order_acq_rel);
}

bool ZXlibMenuTracker::BeginClose(int limitMs, const ZApp* app)
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (app) {
            if (!gClosing)
                gClosing = new std::vector<const ZApp*>;
            gClosing->push_back(app);
        } else {
            ++gAllClosing;
        }
        if (gOpen)
            for (OpenMenu* menu : *gOpen)
                if (Concerns(app, *menu))
                    menu->cancelled.store(true, std::memory_order_release);
    }
    // A pop-up needs the lock back to end: holding it, there is nothing to wait for.
    if (ZFrameworkLock::HeldByThisThread() != 0)
        return OthersOpen(app) == 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (OthersOpen(app) > 0) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ZXlibMenuTracker::EndClose(const ZApp* app)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!app) {
        gAllClosing = std::max(0, gAllClosing - 1);
        return;
    }
    if (!gClosing)
        return;
    if (auto it = std::find(gClosing->begin(), gClosing->end(), app); it != gClosing->end())
        gClosing->erase(it);
    if (gClosing->empty()) {
        delete gClosing;
        gClosing = nullptr;
    }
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
    OpenRecord record(OwnerApp(mBackend, owner));
    if (!record.Admitted())
        return 0;
    ZSubmenuTracker levels(menu, ZPoint(screenX, screenY), MenuArea(mBackend), fromBar);
    if (levels.CountLevels() == 0)
        return 0;

    XFlush(display);
    // The other events of the module's windows that must not run inside the menu wait until it
    // is gone.
    std::vector<XEvent> waiting;
    const Window ownerWindow = static_cast<Window>(owner);
    mOpen = true;
    {
        const OwnerWatch watch(mBackend.GetXcb(), ownerWindow, mOwnerWatchHook);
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
        while (levels.GetState() == ZPopupMenuModel::kOpen) {
            // Cancelled, its editor closing, or the server went away (its socket would wake the
            // poll forever).
            if (gCancelGeneration.load(std::memory_order_acquire) != generation || record.Cancelled() ||
                mBackend.IsConnectionLost()) {
                levels.Dismiss();
                break;
            }
            // A submenu whose delay ran out opens or closes.
            levels.Tick(NowMs());
            follow();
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
                    levels.OnMotion(ZPoint(event.xmotion.x_root, event.xmotion.y_root), NowMs());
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
                // The owner hidden (unmapped, iconified with the window holding it), gone or
                // moved: the menu would stay behind where it is no longer, as a native one does not.
                const Window about = event.xany.window;
                const bool hidden = (event.type == DestroyNotify || event.type == UnmapNotify) &&
                                    (about == ownerWindow || ownerWindow == 0 || watch.Holds(about));
                const bool moved = (event.type == ConfigureNotify || event.type == ReparentNotify) &&
                                   watch.Holds(about) && watch.Moved();
                if (hidden || moved || event.type == ClientMessage)
                    levels.Dismiss();
                if (PassesThrough(event.type))
                    mBackend.DispatchAndPaint(&event);
                else if (!IsInput(event.type))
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
