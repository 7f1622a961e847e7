/*
 * Opens a window on an X server through libX11, which is loaded with dlopen at run time, with each
 * Xlib function used bound by name into a table of function pointers. The constructor checks
 * DISPLAY, loads and binds the library, opens the display, then creates, names, registers for
 * WM_DELETE_WINDOW and maps one top-level window. Every later call goes through that table on the
 * same display and window. Resize and Children sync with the server first, so it has already
 * processed the object's earlier requests. CloseRequested drains queued events and latches the
 * close request.
 */
#include "ZDaeHostWindow.h"

#include "ZHostError.h"

#include <dlfcn.h>

#include <cstdlib>

namespace osmy
{

namespace
{
// The few Xlib calls the host makes, by their C signatures (XID is an unsigned long).
using XID = unsigned long;
// Laid out in Xlib's XWindowAttributes field order so XGetWindowAttributes can fill it; Children
// reads only x, y, width, height and map_state.
struct XWindowAttributesPrefix
{
    int x, y, width, height, border_width, depth;
    void* visual;
    XID root;
    int c_class, bit_gravity, win_gravity, backing_store;
    unsigned long backing_planes, backing_pixel;
    int save_under;
    XID colormap;
    int map_installed, map_state;
    long all_event_masks, your_event_mask, do_not_propagate_mask;
    int override_redirect;
    void* screen;
};
constexpr int kIsViewable = 2;
// The start of a ClientMessage event as Xlib lays it out, in an event buffer of Xlib's size.
struct XClientMessagePrefix
{
    int type;
    unsigned long serial;
    int send_event;
    void* display;
    XID window;
    XID message_type;
    int format;
    long data[5];
};
constexpr int kClientMessage = 33;
// NextEvent writes a whole event of whatever type arrives, so the buffer is padded to 24 longs,
// while only the ClientMessage view is read.
union XEventBuffer
{
    XClientMessagePrefix client;
    long pad[24];
};
} // namespace

// Filled by dlsym in the constructor, owned by the object and deleted in the destructor; each
// function takes the display as void*.
struct ZDaeHostWindow::Api
{
    void* (*OpenDisplay)(const char*);
    int (*CloseDisplay)(void*);
    XID (*DefaultRootWindow)(void*);
    XID (*CreateSimpleWindow)(void*, XID, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long);
    int (*MapWindow)(void*, XID);
    int (*ResizeWindow)(void*, XID, unsigned, unsigned);
    int (*DestroyWindow)(void*, XID);
    int (*Sync)(void*, int);
    int (*QueryTree)(void*, XID, XID*, XID*, XID**, unsigned*);
    int (*GetWindowAttributes)(void*, XID, XWindowAttributesPrefix*);
    int (*Free)(void*);
    XID (*InternAtom)(void*, const char*, int);
    int (*SetWMProtocols)(void*, XID, XID*, int);
    int (*StoreName)(void*, XID, const char*);
    int (*Pending)(void*);
    int (*NextEvent)(void*, XEventBuffer*);
};

ZDaeHostWindow::ZDaeHostWindow(int width, int height)
{
    // Checked before libX11 is loaded so an unset or empty DISPLAY gives its own message;
    // OpenDisplay(nullptr) later reads the same variable.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        throw ZHostError("no X display (set DISPLAY)");
    // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps Xlib's symbols out of the
    // global namespace used by libraries loaded later.
    mLibrary = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!mLibrary)
        throw ZHostError("libX11.so.6 cannot be loaded");
    mApi = new Api;
    // Casts the dlsym result to the pointer's own type and throws naming the missing symbol, so a
    // partial libX11 fails here and not at first use.
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(mLibrary, name));
        if (!fn)
            throw ZHostError(std::string("libX11 has no ") + name);
    };
    // A throwing constructor runs no destructor, so the table and library are released here before
    // the error is rethrown.
    try
    {
        bind(mApi->OpenDisplay, "XOpenDisplay");
        bind(mApi->CloseDisplay, "XCloseDisplay");
        bind(mApi->DefaultRootWindow, "XDefaultRootWindow");
        bind(mApi->CreateSimpleWindow, "XCreateSimpleWindow");
        bind(mApi->MapWindow, "XMapWindow");
        bind(mApi->ResizeWindow, "XResizeWindow");
        bind(mApi->DestroyWindow, "XDestroyWindow");
        bind(mApi->Sync, "XSync");
        bind(mApi->QueryTree, "XQueryTree");
        bind(mApi->GetWindowAttributes, "XGetWindowAttributes");
        bind(mApi->Free, "XFree");
        bind(mApi->InternAtom, "XInternAtom");
        bind(mApi->SetWMProtocols, "XSetWMProtocols");
        bind(mApi->StoreName, "XStoreName");
        bind(mApi->Pending, "XPending");
        bind(mApi->NextEvent, "XNextEvent");
        mDisplay = mApi->OpenDisplay(nullptr);
        if (!mDisplay)
            throw ZHostError(std::string("cannot open X display ") + display);
    }
    catch (...)
    {
        delete mApi;
        dlclose(mLibrary);
        throw;
    }
    // Sizes of zero or less become 1, e.g. 0 by 300 is created as 1 by 300; border width and both
    // pixel values are zero.
    mWindow = mApi->CreateSimpleWindow(mDisplay, mApi->DefaultRootWindow(mDisplay), 0, 0,
                                       static_cast<unsigned>(width > 0 ? width : 1),
                                       static_cast<unsigned>(height > 0 ? height : 1), 0, 0, 0);
    mApi->StoreName(mDisplay, mWindow, "purlane-dae-host editor");
    // Without it a window manager's close would end this process's connection.
    mDeleteAtom = mApi->InternAtom(mDisplay, "WM_DELETE_WINDOW", 0);
    mApi->SetWMProtocols(mDisplay, mWindow, &mDeleteAtom, 1);
    mApi->MapWindow(mDisplay, mWindow);
    // Waits until the server has processed the requests, so the window exists there before its id
    // is handed on.
    mApi->Sync(mDisplay, 0);
}

ZDaeHostWindow::~ZDaeHostWindow()
{
    mApi->DestroyWindow(mDisplay, mWindow);
    mApi->Sync(mDisplay, 0);
    mApi->CloseDisplay(mDisplay);
    delete mApi;
    // libX11 stays loaded: its handlers may still be registered with the process.
}

// Uses the same clamp to at least 1 as the constructor, then syncs so a following Children call
// sees the new size.
void ZDaeHostWindow::Resize(int width, int height)
{
    mApi->ResizeWindow(mDisplay, mWindow, static_cast<unsigned>(width > 0 ? width : 1),
                       static_cast<unsigned>(height > 0 ? height : 1));
    mApi->Sync(mDisplay, 0);
}

bool ZDaeHostWindow::CloseRequested()
{
    // Reads only events already queued, so the call never blocks; any event that is not a
    // ClientMessage to this window carrying the delete atom is discarded.
    while (mApi->Pending(mDisplay) > 0)
    {
        XEventBuffer event{};
        mApi->NextEvent(mDisplay, &event);
        if (event.client.type == kClientMessage && event.client.window == mWindow &&
            static_cast<unsigned long>(event.client.data[0]) == mDeleteAtom)
            mCloseRequested = true;
    }
    // The flag is never reset, so once set every later call returns true even with no events
    // pending.
    return mCloseRequested;
}

std::vector<ZDaeHostWindow::Child> ZDaeHostWindow::Children()
{
    // Flushes and waits for this connection's own requests, such as a resize, so the tree query
    // reflects them.
    mApi->Sync(mDisplay, 0);
    XID root = 0, parent = 0;
    XID* children = nullptr;
    unsigned count = 0;
    std::vector<Child> result;
    // A failed tree query yields an empty list.
    if (!mApi->QueryTree(mDisplay, mWindow, &root, &parent, &children, &count))
        return result;
    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributesPrefix attributes{};
        Child child;
        child.window = children[i];
        // When attributes cannot be read, the child is still listed with zero geometry and mapped
        // false.
        if (mApi->GetWindowAttributes(mDisplay, children[i], &attributes))
        {
            child.x = attributes.x;
            child.y = attributes.y;
            child.width = attributes.width;
            child.height = attributes.height;
            child.mapped = attributes.map_state == kIsViewable;
        }
        result.push_back(child);
    }
    // Xlib allocates the id array and it is released with XFree; it is null when there are no
    // children.
    if (children)
        mApi->Free(children);
    return result;
}

} // namespace osmy
