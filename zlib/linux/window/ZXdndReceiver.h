#pragma once

// The receiving side of XDND (version 5) for the Xlib backend: a window with
// a drop target is marked XdndAware; enter, position, leave and drop messages
// from a drag source become the target's DragEnter, DragOver, DragLeave and
// Drop, with the dragged "text/uri-list" fetched from the XdndSelection and
// turned into local UTF-8 paths. Status and finished messages go back to the
// source. Runs on the thread that pumps the display. Every request names a
// window another client may destroy meanwhile (the source's, or ours with a
// host's parent): all go through XCB, whose errors come back here.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

typedef struct _XDisplay Display;
union _XEvent;

namespace osmy {

class ZNativeWindow;
class ZXcbConnection;

class ZXdndReceiver
{
public:
    static constexpr long kVersion = 5;

    ZXdndReceiver(Display* display, const ZXcbConnection& xcb);

    // Marks the X window as a drop site, or takes the mark away.
    void SetAware(unsigned long window, bool aware);
    // True when the event was an XDND message or the answer to our selection request.
    bool Dispatch(ZNativeWindow& window, _XEvent& event);
    // Forgets a window's drag (the window is going).
    void Forget(unsigned long window) { mDrags.erase(window); }

private:
    struct Drag
    {
        unsigned long source = 0;
        bool offersUris = false;
        bool requested = false;
        bool haveData = false;
        bool dataAvailable = false;
        bool entered = false;
        bool positionPending = false;
        bool dropPending = false;
        int x = 0, y = 0;
        uint32_t allowed = 0;
        unsigned long time = 0;
        std::vector<std::string> paths;
    };

    void OnEnter(unsigned long window, const long* l);
    void OnPosition(ZNativeWindow& window, Drag& drag);
    void OnDrop(ZNativeWindow& window, Drag& drag);
    void Request(unsigned long window, Drag& drag);
    void ReadData(unsigned long window, Drag& drag, unsigned long property);
    void SendToSource(unsigned long window, const Drag& drag, unsigned long type, long l1, long l2, long l3, long l4);
    unsigned long ActionFor(uint32_t effect) const;
    uint32_t EffectFor(unsigned long action) const;

    Display* mDisplay;
    const ZXcbConnection& mXcb;
    unsigned long mAware, mEnter, mPosition, mStatus, mLeave, mDrop, mFinished, mSelection, mTypeList;
    unsigned long mCopy, mMove, mLink, mUriList, mProperty;
    std::map<unsigned long, Drag> mDrags;
};

} // namespace osmy
