/*
 * Draws its own caption across an MDI child and handles it: the title, a drag that moves the child
 * inside the frame's client area, and minimise, maximise and close boxes. The static Intercept
 * sees both child and frame messages. A non-client press on a child calls Press, which makes the
 * frame capture the pointer and records itself in gGrab. The frame's later moves, releases and
 * capture loss are then forwarded to that caption's Drag, Release and EndGrab. Become switches the
 * State and remembers the normal rectangle in mRestore. FrameChanged rebuilds the frame title and
 * repaints every caption.
 */
#include "ZMDICaption.h"

#include "ZBitmap.h"
#include "ZFont.h"
#include "ZNativeMessages.h"
#include "ZWindow.h"

#include <algorithm>

namespace osmy {

namespace {

constexpr int kBox = 16;
constexpr int kGap = 2;

// The caption whose press holds the pointer: one at a time, as the pointer is one.
ZMDICaption* gGrab = nullptr;

// lParam carries the point as signed low and high halves, which become x and y.
ZPoint PointOf(intptr_t lParam)
{
    return ZPoint(wm::SignedLow(static_cast<uintptr_t>(lParam)), wm::SignedHigh(static_cast<uintptr_t>(lParam)));
}

bool Inside(const ZRect& r, const ZPoint& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

} // namespace

ZMDICaption::ZMDICaption(ZWindow& child) : mChild(child) {}

ZMDICaption::~ZMDICaption()
{
    if (gGrab == this)
        EndGrab();
}

ZWindow* ZMDICaption::Frame() const { return mChild.GetMDIFrame(); }

ZRect ZMDICaption::GetPartRect(Part part) const
{
    const ZNativeWindow* native = mChild.GetNativeWindow();
    const int width = native ? native->GetWindowRect().right - native->GetWindowRect().left : 0;
    int fromRight = 0;
    switch (part) {
    case kCloseBox: fromRight = 0; break;
    case kMaximizeBox: fromRight = 1; break;
    case kMinimizeBox: fromRight = 2; break;
    // The title's width is clamped at 0 when the boxes run past the left edge, as they do for a
    // width of 0.
    case kTitle: return ZRect(0, 0, std::max(0, GetPartRect(kMinimizeBox).left), kHeight);
    case kNone: return ZRect(0, 0, 0, 0);
    }
    // Boxes count from the right, close first. Example: width 300 puts close at 282..298, maximise
    // at 264..280 and minimise at 246..262, each 2..16 high, with the title at 0..246.
    const int right = width - kGap - fromRight * (kBox + kGap);
    return ZRect(right - kBox, kGap, right, kHeight - kGap);
}

ZMDICaption::Part ZMDICaption::PartAt(const ZPoint& point) const
{
    // Boxes are tested before the full-width strip, so the 2-pixel gaps between boxes still count
    // as title.
    for (Part part : {kCloseBox, kMaximizeBox, kMinimizeBox})
        if (Inside(GetPartRect(part), point))
            return part;
    const ZNativeWindow* native = mChild.GetNativeWindow();
    const int width = native ? native->GetWindowRect().right - native->GetWindowRect().left : 0;
    return Inside(ZRect(0, 0, width, kHeight), point) ? kTitle : kNone;
}

void ZMDICaption::Minimize()
{
    // StripRect dereferences the frame's native window, so both are checked here.
    if (mState != kMinimized && Frame() && Frame()->GetNativeWindow())
        Become(kMinimized, StripRect());
}

void ZMDICaption::Maximize()
{
    if (mState != kMaximized && Frame() && Frame()->GetNativeWindow())
        Become(kMaximized, Frame()->GetNativeWindow()->GetClientRect());
}

void ZMDICaption::Restore()
{
    // mRestore is saved only when leaving kNormal, so going from maximised to minimised and then
    // restoring returns to the last normal place.
    if (mState != kNormal)
        Become(kNormal, mRestore);
}

void ZMDICaption::ForgetMaximized()
{
    if (mState != kMaximized)
        return;
    // Only the state changes, not the child's position. The frame title is rebuilt because a
    // maximised child's title no longer joins it.
    mState = kNormal;
    if (ZWindow* frame = Frame())
        FrameChanged(*frame);
}

void ZMDICaption::Become(State state, const ZRect& outer)
{
    ZNativeWindow* native = mChild.GetNativeWindow();
    ZWindow* frame = Frame();
    if (!native || !frame)
        return;
    const ZRect target = outer;
    if (mState == kNormal)
        mRestore = native->GetWindowRect();
    const State was = mState;
    mState = state;
    if (state == kMinimized) {
        // kSize minimised first: the child keeps its size (and its ZWINMINIMIZE to itself).
        native->SetIconic(true);
        native->Move(target, true);
    } else {
        if (was == kMinimized) {
            // Out of the strip before the restore, which then carries the child's own size.
            native->Move(target, false);
            native->SetIconic(false);
        }
        mChild.PlaceOuter(target);
    }
    FrameChanged(*frame);
}

ZRect ZMDICaption::StripRect() const
{
    ZWindow* frame = Frame();
    const ZRect area = frame->GetNativeWindow()->GetClientRect();
    // Along the bottom, in the first place no other strip takes.
    int slot = 0;
    // The search repeats until a whole pass finds no other minimised child at the slot's left
    // edge. Example: strips at 0 and 160 give slot 2, that is 320..480 along the bottom. Only left
    // edges are compared.
    for (bool taken = true; taken;) {
        taken = false;
        for (ZWindow* other : frame->GetMDIChildren()) {
            const ZMDICaption* caption = other->mCaption.get();
            if (other != &mChild && caption && caption->mState == kMinimized && other->GetNativeWindow() &&
                other->GetNativeWindow()->GetWindowRect().left == slot * kStripWidth)
                taken = true;
        }
        slot += taken ? 1 : 0;
    }
    return ZRect(slot * kStripWidth, area.bottom - kHeight, (slot + 1) * kStripWidth, area.bottom);
}

void ZMDICaption::Press(const ZPoint& point)
{
    ZWindow* frame = Frame();
    ZNativeWindow* native = mChild.GetNativeWindow();
    if (!frame || !native || !frame->GetNativeWindow())
        return;
    // As a click inside it does, a press on the caption makes the child the active one.
    frame->ActivateMDIChild(&mChild);
    mChild.SetFocus();
    const Part part = PartAt(point);
    // A maximised child stays where it is.
    if (part == kNone || (part == kTitle && mState == kMaximized))
        return;
    const ZRect r = native->GetWindowRect();
    mPressed = part;
    // The press is stored in frame coordinates because the child moves during a drag while the
    // capturing frame does not.
    mPressAt = ZPoint(r.left + point.x, r.top + point.y);
    mPressRect = r;
    // The frame holds the pointer until the release: it stays put while the child moves under it.
    ZNativeWindow* holder = frame->GetNativeWindow();
    // Only one caption can hold the grab, so an earlier holder gives up its capture first.
    if (gGrab && gGrab != this)
        gGrab->EndGrab();
    gGrab = this;
    holder->SetCapture();
    // If the frame could not take capture, the press is dropped so Drag and Release see nothing
    // pressed.
    if (!holder->HasCapture()) {
        gGrab = nullptr;
        mPressed = kNone;
    }
}

void ZMDICaption::Drag(const ZPoint& framePoint) const
{
    ZWindow* frame = Frame();
    ZNativeWindow* native = mChild.GetNativeWindow();
    if (mPressed != kTitle || !frame || !native || !frame->GetNativeWindow())
        return;
    const ZRect area = frame->GetNativeWindow()->GetClientRect();
    const int width = mPressRect.right - mPressRect.left;
    const int height = mPressRect.bottom - mPressRect.top;
    // Kept inside the client area (at its top left when the child is the larger).
    const int left = std::max(0, std::min(mPressRect.left + framePoint.x - mPressAt.x, area.right - width));
    const int top = std::max(0, std::min(mPressRect.top + framePoint.y - mPressAt.y, area.bottom - height));
    native->Move(ZRect(left, top, left + width, top + height), false);
}

void ZMDICaption::Release(const ZPoint& framePoint)
{
    // The part is read before EndGrab clears mPressed.
    const Part part = mPressed;
    EndGrab();
    ZNativeWindow* native = mChild.GetNativeWindow();
    if (part == kNone || part == kTitle || !native)
        return;
    // A box acts when the release is on it.
    const ZRect r = native->GetWindowRect();
    // The release point is converted from frame coordinates to the child's own.
    if (PartAt(ZPoint(framePoint.x - r.left, framePoint.y - r.top)) != part)
        return;
    uintptr_t command = wm::kScClose;
    if (part == kMinimizeBox)
        command = mState == kMinimized ? wm::kScRestore : wm::kScMinimize;
    else if (part == kMaximizeBox)
        command = mState == kMaximized ? wm::kScRestore : wm::kScMaximize;
    // The child may close: nothing of this caption is used after.
    native->Send(wm::kSysCommand, command, 0);
}

void ZMDICaption::EndGrab()
{
    // mPressed is cleared even for a caption without the grab. gGrab is cleared before the capture
    // is released, so a nested EndGrab for this caption finds nothing left to release.
    mPressed = kNone;
    if (gGrab != this)
        return;
    gGrab = nullptr;
    if (ZWindow* frame = Frame())
        if (ZNativeWindow* holder = frame->GetNativeWindow())
            holder->ReleaseCapture();
}

void ZMDICaption::Paint() const
{
    ZNativeWindow* native = mChild.GetNativeWindow();
    if (!native)
        return;
    const ZRect r = native->GetWindowRect();
    // The bitmap matches the window's width, kept at least 1, and is the caption's height.
    ZBitmap image(std::max(1, r.right - r.left), kHeight, static_cast<ZDrawingContext*>(nullptr), 0, false);
    Render(image);
    native->PresentFrame(image.GetSurface());
}

void ZMDICaption::Render(ZBitmap& image) const
{
    const ZWindow* frame = Frame();
    const bool active = frame && frame->GetActiveMDIChild() == &mChild;
    image.SetAntialias(false);
    image.SetFillColor(active ? ZColor(51, 122, 204, 255) : ZColor(150, 160, 175, 255));
    image.FillRect(0, 0, image.GetWidth(), kHeight);
    const ZNativeWindow* native = mChild.GetNativeWindow();
    const std::string title = native ? native->GetTitle() : std::string();
    image.SetFont(boost::shared_ptr<ZFont>(new ZFont(ZString("Arial"), 11)));
    image.SetTextNoWrap(true);
    image.SetPenColor(ZColor(255, 255, 255, 255));
    const ZRect text = GetPartRect(kTitle);
    // The title is inset 4 pixels on each side and stops 4 pixels before the minimise box.
    image.DrawString(ZString(title.c_str(), kCodePageUTF8), ZRect(4, 2, text.right - 4, kHeight), 0, 1, 0);
    image.SetPenWidth(1);
    for (Part part : {kMinimizeBox, kMaximizeBox, kCloseBox}) {
        const ZRect r = GetPartRect(part);
        image.SetFillColor(ZColor(236, 236, 236, 255));
        image.FillRect(r.left, r.top, r.right, r.bottom);
        image.SetPenColor(ZColor(0, 0, 0, 255));
        // Glyphs are inset inside each box. A box that restores shows two offset overlapping
        // frames, minimise shows a bottom line and maximise shows a single frame.
        const int l = r.left + 4, t = r.top + 3, right = r.right - 5, b = r.bottom - 4;
        const bool restores = (part == kMinimizeBox && mState == kMinimized) ||
                              (part == kMaximizeBox && mState == kMaximized);
        if (part == kCloseBox) {
            image.DrawCross(l, t, right, b);
        } else if (restores) {
            image.FrameRect(l + 2, t, right, b - 2);
            image.FrameRect(l, t + 2, right - 2, b);
        } else if (part == kMinimizeBox) {
            image.DrawLine(l, b, right, b);
        } else {
            image.FrameRect(l, t, right, b);
        }
    }
}

bool ZMDICaption::Intercept(ZWindow& window, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    if (ZMDICaption* caption = window.mCaption.get()) {
        switch (message) {
        case wm::kNCLButtonDown:
            // The press is consumed even when a modal state keeps it from acting.
            if (!window.IsModalDisabled())
                caption->Press(PointOf(lParam));
            return true;
        case wm::kNCPaint:
            caption->Paint();
            return true;
        case wm::kSize:
            // The caption is repainted at the new width, but false lets the window handle the size
            // as well.
            caption->Paint();
            return false;
        case wm::kSysCommand:
            // The low four bits of the command are masked off before matching.
            switch (wParam & 0xFFF0) {
            case wm::kScMinimize: caption->Minimize(); return true;
            case wm::kScMaximize: caption->Maximize(); return true;
            case wm::kScRestore: caption->Restore(); return true;
            // Close goes through the window's own kClose handling, not straight to destruction.
            case wm::kScClose: window.WindowProc(window.GetHandle(), wm::kClose, 0, 0); return true;
            default: return false;
            }
        default:
            return false;
        }
    }
    if (!window.IsMDIFrame())
        return false;
    if (message == wm::kSize) {
        // An iconify leaves the client area as it was.
        if (wParam != wm::kSizeMinimized)
            FitToFrame(window);
        return false;
    }
    // Pointer messages are only captured for the frame that holds a child's grab.
    if (!gGrab || gGrab->Frame() != &window)
        return false;
    // The frame holds the pointer for a child's caption.
    switch (message) {
    case wm::kMouseMove:
        gGrab->Drag(PointOf(lParam));
        return true;
    case wm::kLButtonUp:
        gGrab->Release(PointOf(lParam));
        return true;
    case wm::kCaptureChanged:
        gGrab->EndGrab();
        // Capture loss ends the grab, but the frame still sees the message.
        return false;
    case wm::kLButtonDown: case wm::kRButtonDown: case wm::kMButtonDown:
    case wm::kLButtonDoubleClick: case wm::kRButtonDoubleClick: case wm::kMButtonDoubleClick:
    case wm::kRButtonUp: case wm::kMButtonUp: case wm::kMouseWheel:
        // Other buttons and the wheel are swallowed while a caption holds the pointer.
        return true;
    default:
        return false;
    }
}

void ZMDICaption::FitToFrame(ZWindow& frame)
{
    const ZRect area = frame.GetNativeWindow()->GetClientRect();
    for (ZWindow* child : frame.GetMDIChildren()) {
        const ZMDICaption* caption = child->mCaption.get();
        ZNativeWindow* native = child->GetNativeWindow();
        if (!caption || !native)
            continue;
        // Maximised children refill the new client area, and minimised strips move to its new
        // bottom, keeping their horizontal slot. Normal children stay where they are.
        if (caption->mState == kMaximized) {
            child->PlaceOuter(area);
        } else if (caption->mState == kMinimized) {
            const ZRect r = native->GetWindowRect();
            native->Move(ZRect(r.left, area.bottom - kHeight, r.right, area.bottom), true);
        }
    }
}

void ZMDICaption::FrameChanged(ZWindow& frame)
{
    std::string title = frame.mOwnTitle;
    ZWindow* active = frame.GetActiveMDIChild();
    if (active && active->mCaption && active->mCaption->mState == kMaximized && active->GetNativeWindow())
        title += (title.empty() ? "[" : " - [") + active->GetNativeWindow()->GetTitle() + "]";
    // The title is set only when it differs, so an unchanged title is not rewritten.
    if (ZNativeWindow* native = frame.GetNativeWindow(); native && native->GetTitle() != title)
        native->SetTitle(title);
    // Every caption is repainted because the active colour may have moved from one child to
    // another.
    for (ZWindow* child : frame.GetMDIChildren())
        if (child->mCaption)
            child->mCaption->Paint();
}

} // namespace osmy
