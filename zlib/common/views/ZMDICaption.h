#pragma once

#include "ZPoint.h"
#include "ZRect.h"

#include <cstdint>
#include <string>

namespace osmy {

class ZBitmap;
class ZWindow;

// The caption an MDI child draws across its top, in the rows its native window keeps for
// itself: the child's title, a drag that moves the child within its frame's client area, and
// minimise, maximise and close boxes, which act as system commands (kSysCommand) when released
// on them. Minimised, the child is a strip of its caption at the bottom of the client area;
// maximised, it fills that area and its title joins the frame's. Either box gives the child its
// earlier place back when its state is the box's own.
class ZMDICaption {
public:
    static constexpr int kHeight = 18;
    static constexpr int kStripWidth = 160;
    enum State { kNormal, kMinimized, kMaximized };
    enum Part { kNone, kTitle, kMinimizeBox, kMaximizeBox, kCloseBox };

    explicit ZMDICaption(ZWindow& child);
    ~ZMDICaption();
    ZMDICaption(const ZMDICaption&) = delete;
    ZMDICaption& operator=(const ZMDICaption&) = delete;

    State GetState() const { return mState; }
    // In the child's window coordinates (the caption's top left is the window's).
    ZRect GetPartRect(Part part) const;
    Part PartAt(const ZPoint& point) const;

    void Minimize();
    void Maximize();
    void Restore();
    // Leaves the maximised state where the child is (the frame arranged its children).
    void ForgetMaximized();
    void Paint() const;
    void Render(ZBitmap& image) const;

    // A native message of an MDI child or frame that concerns captions: true when it was
    // handled here, false when the window goes on with it.
    static bool Intercept(ZWindow& window, unsigned message, uintptr_t wParam, intptr_t lParam);
    // The frame's children, the active one or a title changed: the frame's title joins the
    // maximised active child's, and the captions show which child is active.
    static void FrameChanged(ZWindow& frame);

private:
    ZWindow* Frame() const;
    void Become(State state, const ZRect& outer);
    ZRect StripRect() const;
    void Press(const ZPoint& point);
    void Drag(const ZPoint& framePoint) const;
    void Release(const ZPoint& framePoint);
    void EndGrab();
    static void FitToFrame(ZWindow& frame);

    ZWindow& mChild;
    State mState = kNormal;
    ZRect mRestore;     // the outer rectangle to go back to
    Part mPressed = kNone;
    ZPoint mPressAt;    // the press, in the frame's client coordinates
    ZRect mPressRect;   // the child's rectangle then
};

} // namespace osmy
