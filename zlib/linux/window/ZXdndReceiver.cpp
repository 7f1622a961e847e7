/*
 * Receives XDND drags of URI lists on the module's windows and hands them to each window's
 * ZWinDropTarget. mDrags holds one Drag per target window: its source, last point, timestamp,
 * allowed effect and fetched paths. XdndEnter creates the Drag, XdndPosition and XdndDrop update
 * and answer it, and XdndLeave or a finished drop removes it. The paths are fetched at most once
 * per drag by converting XdndSelection into a property on the target window. A position or drop
 * that arrives before that SelectionNotify is marked pending, and Dispatch answers it once the
 * data comes. Requests go through the XCB connection, so an error from a vanished source comes
 * back to the call alone.
 */
#include "ZXdndReceiver.h"

#include "ZNativeWindow.h"
#include "ZWinDropTarget.h"

#include "ZXcbConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace osmy {

ZXdndReceiver::ZXdndReceiver(Display* display, const ZXcbConnection& xcb) : mDisplay(display), mXcb(xcb)
{
    // Atoms are interned once. Every later message check compares them by value.
    auto atom = [&](const char* name) { return XInternAtom(mDisplay, name, False); };
    mAware = atom("XdndAware");
    mEnter = atom("XdndEnter");
    mPosition = atom("XdndPosition");
    mStatus = atom("XdndStatus");
    mLeave = atom("XdndLeave");
    mDrop = atom("XdndDrop");
    mFinished = atom("XdndFinished");
    mSelection = atom("XdndSelection");
    mTypeList = atom("XdndTypeList");
    mCopy = atom("XdndActionCopy");
    mMove = atom("XdndActionMove");
    mLink = atom("XdndActionLink");
    mUriList = atom("text/uri-list");
    mProperty = atom("PURLANE_XDND_DATA");
}

void ZXdndReceiver::SetAware(unsigned long window, bool aware)
{
    if (aware) {
        const unsigned long version = kVersion;
        // XdndAware holds the receiver's protocol version as a single ATOM-typed item.
        mXcb.ChangeProperty(static_cast<xcb_window_t>(window), static_cast<xcb_atom_t>(mAware), XCB_ATOM_ATOM, 32, 1,
                            &version);
    } else {
        mXcb.DeleteProperty(static_cast<xcb_window_t>(window), static_cast<xcb_atom_t>(mAware));
        // Turning awareness off also forgets any drag in progress on that window.
        mDrags.erase(window);
    }
}

unsigned long ZXdndReceiver::ActionFor(uint32_t effect) const
{
    // Copy takes priority over move, and move over link. For example, copy|move gives
    // XdndActionCopy, and no bit gives None.
    if (effect & kDropEffectCopy)
        return mCopy;
    if (effect & kDropEffectMove)
        return mMove;
    if (effect & kDropEffectLink)
        return mLink;
    return None;
}

uint32_t ZXdndReceiver::EffectFor(unsigned long action) const
{
    if (action == mMove)
        return kDropEffectMove;
    if (action == mLink)
        return kDropEffectLink;
    return kDropEffectCopy; // copy, ask, private or none named: a copy
}

void ZXdndReceiver::SendToSource(unsigned long window, const Drag& drag, unsigned long type, long l1, long l2,
                                 long l3, long l4)
{
    xcb_client_message_event_t reply{};
    reply.response_type = XCB_CLIENT_MESSAGE;
    reply.format = 32;
    reply.window = static_cast<xcb_window_t>(drag.source);
    reply.type = static_cast<xcb_atom_t>(type);
    // Slot 0 of every message to the source is the target window. The four values that follow
    // depend on the message.
    const long items[5] = {static_cast<long>(window), l1, l2, l3, l4};
    for (int i = 0; i < 5; ++i)
        reply.data.data32[i] = static_cast<uint32_t>(items[i]);
    // The source may have gone.
    mXcb.SendEvent(static_cast<xcb_window_t>(drag.source), XCB_EVENT_MASK_NO_EVENT, &reply);
}

void ZXdndReceiver::OnEnter(unsigned long window, const long* l)
{
    // A source newer than us speaks a protocol we cannot follow: ignored, as the protocol asks.
    if (((l[1] >> 24) & 0xFF) > kVersion) {
        mDrags.erase(window);
        return;
    }
    Drag drag;
    // A new enter replaces any earlier Drag for this window, so all per-drag state starts over.
    drag.source = static_cast<unsigned long>(l[0]);
    if (l[1] & 1) {
        // More than three types: the source lists them on its window.
        for (unsigned long atom : mXcb.Property32(static_cast<xcb_window_t>(drag.source),
                                                  static_cast<xcb_atom_t>(mTypeList), XCB_ATOM_ATOM, 1024))
            drag.offersUris = drag.offersUris || atom == mUriList;
    } else {
        // With three or fewer types they sit in l[2]..l[4]. Unused slots hold None and never
        // match.
        for (int i = 2; i < 5; ++i)
            drag.offersUris = drag.offersUris || static_cast<unsigned long>(l[i]) == mUriList;
    }
    mDrags[window] = drag;
}

void ZXdndReceiver::Request(unsigned long window, Drag& drag)
{
    // Only one conversion is made per drag, so further positions while waiting do not ask again.
    if (drag.requested)
        return;
    drag.requested = true;
    mXcb.Done(xcb_convert_selection_checked(mXcb.Get(), static_cast<xcb_window_t>(window),
                                            static_cast<xcb_atom_t>(mSelection), static_cast<xcb_atom_t>(mUriList),
                                            static_cast<xcb_atom_t>(mProperty),
                                            static_cast<xcb_timestamp_t>(drag.time ? drag.time : CurrentTime)));
}

void ZXdndReceiver::ReadData(unsigned long window, Drag& drag, unsigned long property)
{
    // haveData is set even when the conversion was refused (property None). That way a pending
    // position or drop goes ahead with no paths and dataAvailable false, instead of asking again.
    drag.haveData = true;
    drag.dataAvailable = false;
    if (property == None)
        return;
    // Read whole, however long: paths are never cut.
    std::string list;
    mXcb.PropertyBytes(static_cast<xcb_window_t>(window), static_cast<xcb_atom_t>(property), &list);
    // The property is deleted once read, so the next conversion starts from nothing.
    mXcb.DeleteProperty(static_cast<xcb_window_t>(window), static_cast<xcb_atom_t>(property));
    drag.paths = ZWinDropTarget::PathsFromUriList(list);
    drag.dataAvailable = true;
}

void ZXdndReceiver::OnPosition(ZNativeWindow& window, Drag& drag)
{
    const unsigned long id = static_cast<unsigned long>(window.GetHandle());
    ZWinDropTarget* target = window.GetDropTarget();
    uint32_t effect = drag.allowed;
    bool accept = false;
    if (target != nullptr && drag.offersUris) {
        if (!drag.haveData) {
            // Answered once the data has come.
            drag.positionPending = true;
            Request(id, drag);
            // No status is sent yet. Dispatch calls this again after the SelectionNotify arrives.
            return;
        }
        const ZPoint point(drag.x, drag.y);
        ZScriptedDropData data(drag.paths, true, drag.dataAvailable);
        int32_t result = ZWinDropTarget::kFailed;
        // The first answered position sends DragEnter and later ones send DragOver. `effect` goes
        // in as the allowed effect and comes back as the target's choice.
        if (!drag.entered) {
            drag.entered = true;
            result = target->DragEnter(data, 0, point, effect);
        } else {
            result = target->DragOver(0, point, effect);
        }
        // Accepting needs kOK and an effect other than none. Without a target or a URI list the
        // status refuses with None.
        accept = result == ZWinDropTarget::kOK && effect != kDropEffectNone;
    }
    drag.positionPending = false;
    // No rectangle: ask again at every move.
    SendToSource(id, drag, mStatus, accept ? 1 : 0, 0, 0, accept ? static_cast<long>(ActionFor(effect)) : None);
}

void ZXdndReceiver::OnDrop(ZNativeWindow& window, Drag& drag)
{
    const unsigned long id = static_cast<unsigned long>(window.GetHandle());
    ZWinDropTarget* target = window.GetDropTarget();
    // A drop before the data has come waits for it, the same way a position does.
    if (target != nullptr && drag.offersUris && !drag.haveData) {
        drag.dropPending = true;
        Request(id, drag);
        return;
    }
    bool accepted = false;
    uint32_t effect = drag.allowed;
    if (target != nullptr && drag.offersUris) {
        ZScriptedDropData data(drag.paths, true, drag.dataAvailable);
        if (!drag.entered) {
            // Dropped before any position was answered: the target has not seen this drag yet.
            drag.entered = true;
            uint32_t entering = effect;
            // The result of this DragEnter is not checked. Only the Drop result decides
            // acceptance.
            target->DragEnter(data, 0, ZPoint(drag.x, drag.y), entering);
        }
        uint32_t chosen = effect;
        // XdndFinished reports the effect ChooseEffect picked, not the one Drop leaves in
        // `effect`.
        target->ChooseEffect(0, chosen);
        accepted = target->Drop(data, 0, ZPoint(drag.x, drag.y), effect) == ZWinDropTarget::kOK;
        effect = chosen;
    }
    SendToSource(id, drag, mFinished, accepted ? 1 : 0, accepted ? static_cast<long>(ActionFor(effect)) : None, 0, 0);
    // The Drag is forgotten after XdndFinished, whether or not the drop was accepted.
    mDrags.erase(id);
}

bool ZXdndReceiver::Dispatch(ZNativeWindow& window, XEvent& event)
{
    const unsigned long id = static_cast<unsigned long>(window.GetHandle());
    if (event.type == SelectionNotify) {
        // Returning false for other selections leaves them to other handlers.
        if (event.xselection.selection != mSelection)
            return false;
        auto found = mDrags.find(id);
        // A SelectionNotify that arrives after its drag has left or dropped is consumed and
        // ignored.
        if (found == mDrags.end())
            return true;
        Drag& drag = found->second;
        ReadData(id, drag, event.xselection.property);
        if (drag.dropPending)
            OnDrop(window, drag);
        else if (drag.positionPending)
            OnPosition(window, drag);
        return true;
    }
    // Anything other than a 32-bit client message is not XDND and is passed back as unhandled.
    if (event.type != ClientMessage || event.xclient.format != 32)
        return false;
    const unsigned long type = event.xclient.message_type;
    const long* l = event.xclient.data.l;
    if (type == mEnter) {
        OnEnter(id, l);
        return true;
    }
    if (type != mPosition && type != mLeave && type != mDrop)
        return false;
    auto found = mDrags.find(id);
    // Messages of another source, or without an enter first, are not ours to answer.
    if (found == mDrags.end() || found->second.source != static_cast<unsigned long>(l[0]))
        return true;
    Drag& drag = found->second;
    if (type == mPosition) {
        int x = 0, y = 0;
        // The root point is packed with x in the high 16 bits and y in the low 16. For example,
        // 0x00C80064 is (200, 100) on the root, translated into the window. If the translation
        // fails, the point stays at (0, 0).
        mXcb.Translate(static_cast<xcb_window_t>(DefaultRootWindow(mDisplay)), static_cast<xcb_window_t>(id),
                       static_cast<int>((l[2] >> 16) & 0xFFFF), static_cast<int>(l[2] & 0xFFFF), &x, &y);
        drag.x = x;
        drag.y = y;
        // l[3] is the source's timestamp and l[4] its proposed action.
        drag.time = static_cast<unsigned long>(l[3]);
        drag.allowed = EffectFor(static_cast<unsigned long>(l[4]));
        OnPosition(window, drag);
    } else if (type == mLeave) {
        // DragLeave is sent only to a target that has already seen DragEnter.
        if (drag.entered && window.GetDropTarget())
            window.GetDropTarget()->DragLeave();
        mDrags.erase(found);
    } else {
        // The drop's timestamp is in l[2].
        drag.time = static_cast<unsigned long>(l[2]);
        OnDrop(window, drag);
    }
    return true;
}

} // namespace osmy
