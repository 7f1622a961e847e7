#include "ZXdndReceiver.h"

#include "ZNativeWindow.h"
#include "ZWinDropTarget.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace osmy {

ZXdndReceiver::ZXdndReceiver(Display* display) : mDisplay(display)
{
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
        const long version = kVersion;
        XChangeProperty(mDisplay, window, mAware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
    } else {
        XDeleteProperty(mDisplay, window, mAware);
        mDrags.erase(window);
    }
}

unsigned long ZXdndReceiver::ActionFor(uint32_t effect) const
{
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
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.display = mDisplay;
    reply.xclient.window = drag.source;
    reply.xclient.message_type = type;
    reply.xclient.format = 32;
    reply.xclient.data.l[0] = static_cast<long>(window);
    reply.xclient.data.l[1] = l1;
    reply.xclient.data.l[2] = l2;
    reply.xclient.data.l[3] = l3;
    reply.xclient.data.l[4] = l4;
    XSendEvent(mDisplay, drag.source, False, NoEventMask, &reply);
    XFlush(mDisplay);
}

void ZXdndReceiver::OnEnter(unsigned long window, const long* l)
{
    // A source newer than us speaks a protocol we cannot follow: ignored, as the protocol asks.
    if (((l[1] >> 24) & 0xFF) > kVersion) {
        mDrags.erase(window);
        return;
    }
    Drag drag;
    drag.source = static_cast<unsigned long>(l[0]);
    if (l[1] & 1) {
        // More than three types: the source lists them on its window.
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(mDisplay, drag.source, mTypeList, 0, 1024, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr && format == 32) {
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                drag.offersUris = drag.offersUris || atoms[i] == mUriList;
        }
        if (data)
            XFree(data);
    } else {
        for (int i = 2; i < 5; ++i)
            drag.offersUris = drag.offersUris || static_cast<unsigned long>(l[i]) == mUriList;
    }
    mDrags[window] = drag;
}

void ZXdndReceiver::Request(unsigned long window, Drag& drag)
{
    if (drag.requested)
        return;
    drag.requested = true;
    XConvertSelection(mDisplay, mSelection, mUriList, mProperty, window, drag.time ? drag.time : CurrentTime);
    XFlush(mDisplay);
}

void ZXdndReceiver::ReadData(unsigned long window, Drag& drag, unsigned long property)
{
    drag.haveData = true;
    drag.dataAvailable = false;
    if (property == None)
        return;
    // Read whole, however long: paths are never cut.
    std::string list;
    long offset = 0;
    for (;;) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(mDisplay, window, property, offset, 65536, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success) {
            list.clear();
            break;
        }
        if (data != nullptr && format == 8)
            list.append(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        if (format != 8 || after == 0)
            break;
        offset += static_cast<long>(count / 4);
    }
    XDeleteProperty(mDisplay, window, property);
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
            return;
        }
        const ZPoint point(drag.x, drag.y);
        ZScriptedDropData data(drag.paths, true, drag.dataAvailable);
        int32_t result = ZWinDropTarget::kFailed;
        if (!drag.entered) {
            drag.entered = true;
            result = target->DragEnter(data, 0, point, effect);
        } else {
            result = target->DragOver(0, point, effect);
        }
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
            target->DragEnter(data, 0, ZPoint(drag.x, drag.y), entering);
        }
        uint32_t chosen = effect;
        target->ChooseEffect(0, chosen);
        accepted = target->Drop(data, 0, ZPoint(drag.x, drag.y), effect) == ZWinDropTarget::kOK;
        effect = chosen;
    }
    SendToSource(id, drag, mFinished, accepted ? 1 : 0, accepted ? static_cast<long>(ActionFor(effect)) : None, 0, 0);
    mDrags.erase(id);
}

bool ZXdndReceiver::Dispatch(ZNativeWindow& window, XEvent& event)
{
    const unsigned long id = static_cast<unsigned long>(window.GetHandle());
    if (event.type == SelectionNotify) {
        if (event.xselection.selection != mSelection)
            return false;
        auto found = mDrags.find(id);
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
        Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(mDisplay, DefaultRootWindow(mDisplay), id, static_cast<int>((l[2] >> 16) & 0xFFFF),
                              static_cast<int>(l[2] & 0xFFFF), &x, &y, &child);
        drag.x = x;
        drag.y = y;
        drag.time = static_cast<unsigned long>(l[3]);
        drag.allowed = EffectFor(static_cast<unsigned long>(l[4]));
        OnPosition(window, drag);
    } else if (type == mLeave) {
        if (drag.entered && window.GetDropTarget())
            window.GetDropTarget()->DragLeave();
        mDrags.erase(found);
    } else {
        drag.time = static_cast<unsigned long>(l[2]);
        OnDrop(window, drag);
    }
    return true;
}

} // namespace osmy
