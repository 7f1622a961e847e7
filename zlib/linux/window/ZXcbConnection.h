#pragma once

// Include after the framework's headers: Xlib's macros come with it.

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace osmy {

// The XCB side of the module's own Xlib connection, for every request that may fail: one on a
// window of another client (a host's window, its ancestors, a window manager's frame, a drag
// source), or on a window of the module's that goes when a host destroys its parent.
//
// Xlib hands the error of any request it made to the process-wide error handler, which is the
// host's (GDK's ends the process), and swapping that handler for a call races with the host's
// threads. These requests are XCB's instead: a void request is made `_checked` and its error is
// read and dropped by Done(); a request with a reply returns its error with the reply. Either
// way the error comes back to the call that caused it and goes nowhere else, and the process's
// handler is never touched. Never make an unchecked void request here: its error would arrive
// among the events, which Xlib reads, and reach the host's handler.
//
// Used like Xlib, only with the framework lock held. Each call waits for the server's answer.
class ZXcbConnection
{
public:
    explicit ZXcbConnection(Display* display);

    xcb_connection_t* Get() const { return mConnection; }

    // Waits for the answer to a `_checked` request and drops its error: true when it was done.
    bool Done(xcb_void_cookie_t cookie) const;

    struct Attributes
    {
        xcb_window_t root = 0;
        xcb_visualid_t visual = 0;
        std::uint8_t mapState = XCB_MAP_STATE_UNMAPPED;
        std::uint32_t yourEventMask = 0;
    };
    bool GetAttributes(xcb_window_t window, Attributes* attributes) const;
    // Mapped with all its ancestors; false for a window that is gone (or none).
    bool Viewable(xcb_window_t window) const;
    struct Geometry
    {
        int x = 0, y = 0;
        int width = 0, height = 0;
        int border = 0;
        int depth = 0;
    };
    bool GetGeometry(xcb_window_t window, Geometry* geometry) const;
    bool GetParent(xcb_window_t window, xcb_window_t* parent, xcb_window_t* root = nullptr) const;
    // (x, y) of `from` in `to`'s coordinates.
    bool Translate(xcb_window_t from, xcb_window_t to, int x, int y, int* toX, int* toY) const;
    // The window that holds `window` at the top (an editor inside a host's window): on the way
    // up, the outermost window a window manager manages (it has WM_STATE), else the root's
    // child (without a manager). 0 when the window is gone.
    xcb_window_t TopLevelOf(xcb_window_t window) const;

    // The items of a 32-bit property of that type (none when the window or property is missing).
    std::vector<unsigned long> Property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                          std::uint32_t length) const;
    bool HasProperty(xcb_window_t window, xcb_atom_t property) const;
    // A property of 8-bit items read whole, however long; false when it cannot be read.
    bool PropertyBytes(xcb_window_t window, xcb_atom_t property, std::string* bytes) const;
    // 32-bit items are given as unsigned longs, as Xlib takes them.
    bool ChangeProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                        std::uint32_t count, const void* data) const;
    bool DeleteProperty(xcb_window_t window, xcb_atom_t property) const;

    bool SelectInput(xcb_window_t window, std::uint32_t mask) const;
    // `sequence`: the request's number, to tell the focus events it causes from older ones.
    bool SetInputFocus(xcb_window_t window, std::uint8_t revertTo, std::uint32_t* sequence = nullptr) const;
    // A 32-byte event, as the protocol sends it.
    bool SendEvent(xcb_window_t window, std::uint32_t mask, const void* event) const;
    bool Map(xcb_window_t window) const;
    bool MapRaised(xcb_window_t window) const;
    bool Unmap(xcb_window_t window) const;
    bool Raise(xcb_window_t window) const;
    bool MoveResize(xcb_window_t window, int x, int y, int width, int height) const;
    bool Destroy(xcb_window_t window) const;

    xcb_atom_t Atom(const char* name) const;

private:
    Display* mDisplay;
    xcb_connection_t* mConnection;
    xcb_atom_t mWMState;
};

} // namespace osmy
