/*
 * Draws the credits over a background image that drifts continuously, with a gradient and a well
 * mask laid on top. Two window timers drive it. The background timer starts in ViewShown and
 * advances the image two rows per tick. The roll timer starts on a click and advances the credits
 * one row per tick. ViewHidden and DetachedFromWindow stop both timers, and hiding also returns
 * the credits to the top.
 */
#include "MorvaneCreditsRoll.h"

#include "MorvaneViewSupport.h"
#include "ZBitmap.h"
#include "ZWindow.h"

namespace osmy {

MorvaneCreditsRoll::MorvaneCreditsRoll(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZCreditsRoll(element, looper)
{
    LoadTypedBitmaps(element, looper,
                     {{"scrollingbackground", &mScrollingBackground}, {"wellmask", &mWellMask}, {"gradient", &mGradient}});
    // An image that did not load is no background: the layer is left out.
    if (mScrollingBackground && mScrollingBackground->GetHeight() <= 0)
        mScrollingBackground.reset();
}

MorvaneCreditsRoll::~MorvaneCreditsRoll()
{
    // Only the background timer is stopped here, and only while a window exists, since the timer
    // belongs to that window.
    if (mBackgroundTimer != 0 && GetWindow())
        GetWindow()->StopTimer(mBackgroundTimer);
    mBackgroundTimer = 0;
}

boost::shared_ptr<ZXMLElement> MorvaneCreditsRoll::ExtractHeader()
{
    ThrowNoExtractHeader();
}

void MorvaneCreditsRoll::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ThrowNoExtractBody();
}

void MorvaneCreditsRoll::AttachedToWindow()
{
    RenderLines(); // the credits stand still until a click
}

void MorvaneCreditsRoll::ViewShown()
{
    ZWindow* window = GetWindow();
    if (!window)
        return;
    // A second show restarts the drift instead of adding a timer.
    if (mBackgroundTimer != 0)
        window->StopTimer(mBackgroundTimer);
    mBackgroundTimer = window->StartTimer(kTickMicroseconds);
}

void MorvaneCreditsRoll::ViewHidden()
{
    if (ZWindow* window = GetWindow()) {
        if (mRollTimer != 0)
            window->StopTimer(mRollTimer);
        if (mBackgroundTimer != 0)
            window->StopTimer(mBackgroundTimer);
    }
    mRollTimer = 0;
    mBackgroundTimer = 0;
    // Resetting the scroll offset makes the next show start the credits from the top.
    SetScrollOffset(0);
}

void MorvaneCreditsRoll::DetachedFromWindow()
{
    if (mBackgroundTimer != 0 && GetWindow())
        GetWindow()->StopTimer(mBackgroundTimer);
    mBackgroundTimer = 0;
    if (GetWindow() && mRollTimer != 0)
        GetWindow()->StopTimer(mRollTimer);
    mRollTimer = 0;
}

void MorvaneCreditsRoll::MouseDown(const ZPoint&, std::uint32_t)
{
    StartRolling(kTickMicroseconds);
}

bool MorvaneCreditsRoll::HandleTimer(std::uint32_t id)
{
    // Both timers arrive here by id; an id that matches neither is reported as unhandled by
    // returning false.
    if (mRollTimer != 0 && id == static_cast<std::uint32_t>(mRollTimer)) {
        // No start delay: the roll moves from the first tick.
        int offset = GetScrollOffset() + 1;
        if (offset > GetRollHeight())
            offset = 0;
        SetScrollOffset(offset);
        Invalidate();
        return true;
    }
    if (mBackgroundTimer != 0 && id == static_cast<std::uint32_t>(mBackgroundTimer)) {
        if (mScrollingBackground) {
            mBackgroundOffset += 2;
            // The offset runs from 0 up to the image height inclusive, then wraps to 0. At 66666
            // microseconds per tick, that is about 30 rows a second.
            if (mBackgroundOffset > mScrollingBackground->GetHeight())
                mBackgroundOffset = 0;
        }
        Invalidate();
        return true;
    }
    return false;
}

MorvaneCreditsRoll::BackgroundLayout MorvaneCreditsRoll::LayoutBackground(int b, int bh, int h)
{
    BackgroundLayout layout;
    if (bh <= 0 || h <= 0)
        return layout;
    // Example with bh 100 and h 30: at b 10, which is below 70, image rows 10 to 40 fill the view.
    // At b 80 the image wraps: rows 80 to 100 fill view rows 0 to 20, and rows 0 to 10 fill view
    // rows 20 to 30. At b equal to 70 the second piece is empty.
    if (b < bh - h) {
        layout.count = 1;
        layout.pieces[0] = {b, b + h, 0, h};
    } else {
        layout.count = 2;
        layout.pieces[0] = {b, bh, 0, bh - b};
        layout.pieces[1] = {0, b + h - bh, bh - b, h};
    }
    return layout;
}

void MorvaneCreditsRoll::Draw(const ZRect& update)
{
    // Order matters: the base background, then the drifting image, the gradient, the credits from
    // the base class, and finally the well mask over everything.
    DrawBackground(update);
    if (mScrollingBackground) {
        const ZRect bounds = GetBounds();
        const int w = bounds.right - bounds.left;
        const int bw = mScrollingBackground->GetWidth();
        const BackgroundLayout layout =
            LayoutBackground(mBackgroundOffset, mScrollingBackground->GetHeight(), bounds.bottom - bounds.top);
        for (int i = 0; i < layout.count; ++i) {
            const BackgroundPiece& p = layout.pieces[i];
            // The source width bw is stretched to the view width w, while rows are copied at their
            // own scale.
            DrawBitmapRect(mScrollingBackground.get(), 0, p.srcTop, bw, p.srcBottom, 0, p.dstTop, w, p.dstBottom);
        }
    }
    if (mGradient)
        DrawBitmap(mGradient, ZPoint{0, 0});
    ZCreditsRoll::Draw(update);
    if (mWellMask)
        DrawBitmap(mWellMask, ZPoint{0, 0});
}

} // namespace osmy
