/*
 * Sends requests on the XCB connection beneath an Xlib Display, one at a time, so that the calling
 * method reads and frees each error instead of any error handler seeing it. Void requests use
 * their `_checked` form and are settled by Done. Requests with a reply go through Answer, which
 * keeps the reply only when no error came with it. Queries that need two answers send both
 * requests before waiting for either. Each request method blocks until the server answers, and on
 * an error it reports false, 0 or an empty result.
 */
#include "ZXcbConnection.h"

#include <X11/Xlib-xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace osmy {

namespace {

// Replies and errors are malloc'ed by XCB.
struct FreeDeleter
{
    // Matches XCB's malloc'ed replies and errors. std::free of a null pointer does nothing, so a
    // missing reply needs no check.
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// The reply, or null; an error is dropped here, never passed on.
template <typename Reply, typename Cookie>
Owned<Reply> Answer(Reply* (*read)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* c,
                    Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    // The reply is owned as soon as it is read, so it is freed on every path, including the error
    // path.
    Owned<Reply> reply(read(c, cookie, &error));
    std::free(error);
    return error ? nullptr : std::move(reply);
}

} // namespace

// WM_STATE is interned once here because TopLevelOf asks for it at every level of its walk.
ZXcbConnection::ZXcbConnection(Display* display)
    : mDisplay(display), mConnection(XGetXCBConnection(display)),
      mWMState(static_cast<xcb_atom_t>(XInternAtom(display, "WM_STATE", False)))
{
}

bool ZXcbConnection::Done(xcb_void_cookie_t cookie) const
{
    // xcb_request_check flushes the request and waits for it. It returns the error, or null when
    // the request succeeded.
    xcb_generic_error_t* error = xcb_request_check(mConnection, cookie);
    std::free(error);
    return error == nullptr;
}

bool ZXcbConnection::GetAttributes(xcb_window_t window, Attributes* attributes) const
{
    // Window 0 (none) is refused without a round trip to the server.
    if (!window)
        return false;
    // The root comes with the geometry: both asked at once, one wait.
    auto attributesCookie = xcb_get_window_attributes(mConnection, window);
    auto geometryCookie = xcb_get_geometry(mConnection, window);
    auto reply = Answer(&xcb_get_window_attributes_reply, mConnection, attributesCookie);
    auto geometry = Answer(&xcb_get_geometry_reply, mConnection, geometryCookie);
    if (!reply || !geometry)
        return false;
    attributes->root = geometry->root;
    attributes->visual = reply->visual;
    attributes->mapState = reply->map_state;
    attributes->yourEventMask = reply->your_event_mask;
    return true;
}

bool ZXcbConnection::Viewable(xcb_window_t window) const
{
    if (!window)
        return false;
    auto reply = Answer(&xcb_get_window_attributes_reply, mConnection, xcb_get_window_attributes(mConnection, window));
    // A window that is gone gives no reply, so it counts as not viewable.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool ZXcbConnection::GetGeometry(xcb_window_t window, Geometry* geometry) const
{
    auto reply = Answer(&xcb_get_geometry_reply, mConnection, xcb_get_geometry(mConnection, window));
    if (!reply)
        return false;
    geometry->x = reply->x;
    geometry->y = reply->y;
    geometry->width = reply->width;
    geometry->height = reply->height;
    geometry->border = reply->border_width;
    geometry->depth = reply->depth;
    return true;
}

bool ZXcbConnection::GetParent(xcb_window_t window, xcb_window_t* parent, xcb_window_t* root) const
{
    // Without a reply the output parameters are left untouched. The root is written only when the
    // caller asked for it.
    auto reply = Answer(&xcb_query_tree_reply, mConnection, xcb_query_tree(mConnection, window));
    if (!reply)
        return false;
    *parent = reply->parent;
    if (root)
        *root = reply->root;
    return true;
}

bool ZXcbConnection::Translate(xcb_window_t from, xcb_window_t to, int x, int y, int* toX, int* toY) const
{
    // The protocol carries x and y as 16-bit values, so coordinates outside -32768..32767 do not
    // survive the cast.
    auto reply = Answer(&xcb_translate_coordinates_reply, mConnection,
                        xcb_translate_coordinates(mConnection, from, to, static_cast<std::int16_t>(x),
                                                  static_cast<std::int16_t>(y)));
    if (!reply)
        return false;
    *toX = reply->dst_x;
    *toY = reply->dst_y;
    return true;
}

xcb_window_t ZXcbConnection::TopLevelOf(xcb_window_t window) const
{
    xcb_window_t managed = 0;
    // Walks up at most 64 levels and gives 0 if the walk goes further. Each step sends a
    // zero-length WM_STATE read (type only, no data) and a tree query together, then waits for
    // both.
    for (int depth = 0; window && depth < 64; ++depth) {
        auto stateCookie = xcb_get_property(mConnection, 0, window, mWMState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
        auto treeCookie = xcb_query_tree(mConnection, window);
        auto state = Answer(&xcb_get_property_reply, mConnection, stateCookie);
        auto tree = Answer(&xcb_query_tree_reply, mConnection, treeCookie);
        if (!state || !tree)
            return 0;
        // The root itself has no top level.
        if (window == tree->root)
            return 0;
        // This is overwritten whenever a higher window also has WM_STATE, so the outermost managed
        // window wins.
        if (state->type != XCB_ATOM_NONE)
            managed = window;
        // Example: editor E inside host H (which has WM_STATE), H inside frame F, and F a child of
        // root R. E has no state, so the walk goes to H. H sets managed=H, so the walk goes to F.
        // F's parent is R, so H is returned. If no window had WM_STATE, F would be returned.
        if (tree->parent == tree->root)
            return managed ? managed : window;
        window = tree->parent;
    }
    return 0;
}

std::vector<unsigned long> ZXcbConnection::Property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                      std::uint32_t length) const
{
    std::vector<unsigned long> items;
    auto reply = Answer(&xcb_get_property_reply, mConnection,
                        xcb_get_property(mConnection, 0, window, property, type, 0, length));
    // A wrong format or type gives an empty result, and so does a missing property (type None).
    // `length` counts 32-bit items, as the protocol does.
    if (!reply || reply->format != 32 || reply->type != type)
        return items;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so dividing by 4 gives the item count. Items are widened to
    // unsigned long, the way Xlib hands them out.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    items.assign(values, values + count);
    return items;
}

bool ZXcbConnection::HasProperty(xcb_window_t window, xcb_atom_t property) const
{
    auto reply = Answer(&xcb_get_property_reply, mConnection,
                        xcb_get_property(mConnection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    // A zero-length read returns only the type. None means the property does not exist.
    return reply && reply->type != XCB_ATOM_NONE;
}

bool ZXcbConnection::PropertyBytes(xcb_window_t window, xcb_atom_t property, std::string* bytes) const
{
    bytes->clear();
    std::uint32_t offset = 0; // in 32-bit units, as the protocol counts
    for (;;) {
        auto reply = Answer(&xcb_get_property_reply, mConnection,
                            xcb_get_property(mConnection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset,
                                             65536));
        if (!reply) {
            // Bytes already gathered from earlier pieces are dropped, so a failed read never
            // leaves a partial value.
            bytes->clear();
            return false;
        }
        // A missing property (format 0), or one that is not made of 8-bit items, returns true with
        // whatever was read so far. On the first pass that is nothing.
        if (reply->format != 8)
            return true;
        const int length = xcb_get_property_value_length(reply.get());
        bytes->append(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<size_t>(length));
        if (reply->bytes_after == 0)
            return true;
        // Example: for a 300000-byte property, the first reply holds 262144 bytes with 37856 left
        // after it. The offset becomes 65536, and the second reply holds the rest with bytes_after
        // 0.
        offset += static_cast<std::uint32_t>(length) / 4;
    }
}

bool ZXcbConnection::ChangeProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                                    std::uint32_t count, const void* data) const
{
    // XCB takes 32-bit items as 32 bits (Xlib's are longs).
    std::vector<std::uint32_t> words;
    // For 8-bit and 16-bit formats the data passes through unchanged, and `count` is always the
    // number of items.
    if (format == 32) {
        const auto* longs = static_cast<const unsigned long*>(data);
        words.assign(longs, longs + count);
        data = words.data();
    }
    return Done(xcb_change_property_checked(mConnection, XCB_PROP_MODE_REPLACE, window, property, type, format, count,
                                            data));
}

bool ZXcbConnection::DeleteProperty(xcb_window_t window, xcb_atom_t property) const
{
    return Done(xcb_delete_property_checked(mConnection, window, property));
}

bool ZXcbConnection::SelectInput(xcb_window_t window, std::uint32_t mask) const
{
    return Done(xcb_change_window_attributes_checked(mConnection, window, XCB_CW_EVENT_MASK, &mask));
}

bool ZXcbConnection::SetInputFocus(xcb_window_t window, std::uint8_t revertTo, std::uint32_t* sequence) const
{
    const xcb_void_cookie_t cookie =
        xcb_set_input_focus_checked(mConnection, revertTo, window, XCB_CURRENT_TIME);
    if (sequence)
        *sequence = cookie.sequence;
    return Done(cookie);
}

bool ZXcbConnection::SendEvent(xcb_window_t window, std::uint32_t mask, const void* event) const
{
    char bytes[32];
    // Exactly 32 bytes are copied, so `event` must point to at least that many.
    std::memcpy(bytes, event, sizeof bytes);
    return Done(xcb_send_event_checked(mConnection, 0, window, mask, bytes));
}

bool ZXcbConnection::Map(xcb_window_t window) const
{
    return Done(xcb_map_window_checked(mConnection, window));
}

bool ZXcbConnection::MapRaised(xcb_window_t window) const
{
    // Raised first, as XMapRaised asks in one request.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    const xcb_void_cookie_t raise =
        xcb_configure_window_checked(mConnection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    const xcb_void_cookie_t map = xcb_map_window_checked(mConnection, window);
    // Both requests are sent before either is waited on. The map's error is read even when the
    // raise failed, so neither error is left behind, and the result is true only if both
    // succeeded.
    const bool raised = Done(raise);
    return Done(map) && raised;
}

bool ZXcbConnection::Unmap(xcb_window_t window) const
{
    return Done(xcb_unmap_window_checked(mConnection, window));
}

bool ZXcbConnection::Raise(xcb_window_t window) const
{
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    return Done(xcb_configure_window_checked(mConnection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above));
}

bool ZXcbConnection::MoveResize(xcb_window_t window, int x, int y, int width, int height) const
{
    // Values follow the mask's bit order: x, y, width, height. A negative x or y keeps its
    // two's-complement bits, which the server reads as a signed 16-bit value.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                    static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    return Done(xcb_configure_window_checked(mConnection, window,
                                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                                 XCB_CONFIG_WINDOW_HEIGHT,
                                             values));
}

bool ZXcbConnection::Destroy(xcb_window_t window) const
{
    return Done(xcb_destroy_window_checked(mConnection, window));
}

xcb_atom_t ZXcbConnection::Atom(const char* name) const
{
    // Xlib keeps the atoms it interned: no round trip after the first.
    return static_cast<xcb_atom_t>(XInternAtom(mDisplay, name, False));
}

} // namespace osmy
