/*
 * Lays out two stacked child panes with a fixed gap between them and animates the boundary when
 * the label is clicked. Heights come from the element's attributes, and the upper pane starts at
 * its maximum. HandleZMessage routes a mouse down on the label to MouseDown, which picks the other
 * end as the target and starts a window timer. Each HandleTimer tick moves the upper height by
 * mStep toward the target, lays the panes out again and asks for a redraw, stopping the timer on
 * arrival. While the boundary moves, DrawOverSubviews leaves the label out.
 */
#include "ZTwoPaneView.h"

#include "ZBitmap.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZWindow.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cstring>

namespace osmy {

ZTwoPaneView::ZTwoPaneView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZView(element, looper),
      mUpperMax(element ? element->GetIntAttribute("upperpanemax") : -1),
      mUpperMin(element ? element->GetIntAttribute("upperpanemin") : -1),
      mSeparator(element ? element->GetIntAttribute("seperatorsize") : -1),
      mUpperHeight(mUpperMax)
{
    // Without an element, the bounds and gap are -1 and no label bitmaps load.
    if (!element)
        return;
    const int count = element->CountChildren();
    for (int i = 0; i < count; ++i) {
        auto child = element->GetChild(i);
        if (!child || !child->IsTag("bitmap"))
            continue;
        const char* type = child->GetAttribute("type");
        const char* id = child->GetAttribute("id");
        if (!type || !id)
            continue;
        // Only bitmap children with both a type and an id are used; a later child of the same type
        // replaces the earlier bitmap.
        if (std::strcmp(type, "seemorelower") == 0)
            mLowerLabel.reset(new ZBitmap(ZString(id), GetApp()));
        else if (std::strcmp(type, "seemoreupper") == 0)
            mUpperLabel.reset(new ZBitmap(ZString(id), GetApp()));
    }
}

ZTwoPaneView::~ZTwoPaneView() { StopTimer(); }

bool ZTwoPaneView::IsKindOf(const char* className) const
{
    return (className && std::strcmp(className, "ZTwoPaneViewClass") == 0) || ZView::IsKindOf(className);
}

void ZTwoPaneView::StopTimer()
{
    // Clearing mTimer even without a window keeps HandleTimer from acting on an id that no longer
    // runs.
    if (mTimer != 0 && GetWindow())
        GetWindow()->StopTimer(mTimer);
    mTimer = 0;
}

ZRect ZTwoPaneView::GetLabelRect() const
{
    const bool image = mUpperLabel && mUpperLabel->HasImage();
    // Without an upper image the label takes 100 × 16 pixels.
    const int w = image ? mUpperLabel->GetWidth() : 100;
    const int h = image ? mUpperLabel->GetHeight() : 16;
    // Below the midpoint the label sits at the bottom of the upper pane, otherwise just under the
    // gap. Example: min 50, max 250, gap 6 and a 16-pixel label give y 34 to 50 at height 50 and y
    // 256 to 272 at height 250.
    if (mUpperHeight < mUpperMin + (mUpperMax - mUpperMin) / 2)
        return ZRect(0, mUpperHeight - h, w, mUpperHeight);
    return ZRect(0, mUpperHeight + mSeparator, w, mUpperHeight + mSeparator + h);
}

void ZTwoPaneView::LayoutPanes()
{
    // Only the panes that exist are laid out.
    boost::shared_ptr<ZView> upper;
    boost::shared_ptr<ZView> lower;
    if (GetSubview(0, upper) && upper)
        upper->SetSize(upper->GetWidth(), mUpperHeight);
    if (GetSubview(1, lower) && lower) {
        // The lower pane takes the rest of this view's height below the gap and is moved so its
        // top follows the boundary.
        lower->SetSize(lower->GetWidth(), GetHeight() - mSeparator - mUpperHeight);
        lower->SetFrameOrigin(ZPoint(lower->GetFrame().left, mSeparator + mUpperHeight));
    }
}

void ZTwoPaneView::AttachedToWindow()
{
    // More than two subviews stops attachment with an exception before any layout.
    if (CountSubviews() > 2)
        ZTHROW(ZException::kFailed, "Too many children for ZTwoPaneView");
    LayoutPanes();
}

void ZTwoPaneView::DetachedFromWindow()
{
    StopTimer();
    // Closed while the gap moves: the move ends where it was going, so the next opening shows the
    // panes the user asked for with the label, not a half-way layout without it.
    if (mDirection != 0) {
        mUpperHeight = mTargetHeight;
        mDirection = 0;
        LayoutPanes();
    }
}

void ZTwoPaneView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message || message->mCode != ZMOUSEDOWN) {
        ZView::HandleZMessage(message);
        return;
    }
    ZPoint p;
    std::uint32_t mods = 0;
    // Both fields must be present; a message without them throws.
    if (!message->FindPoint("ClickPoint", &p))
        ZTHROW(ZException::kFailed, "Couldn't find ClickPoint in Message");
    if (!message->FindUInt32("MouseMods", &mods))
        ZTHROW(ZException::kFailed, "Couldn't find MouseMods in Message");
    const ZRect label = GetLabelRect();
    const bool onLabel = p.x >= label.left && p.x <= label.right && p.y >= label.top && p.y <= label.bottom;
    // A click off the label goes to the visible pane under it, with the point moved into the
    // pane's coordinates. A click on the label, or where no pane is, goes to MouseDown.
    if (!onLabel) {
        if (ZView* pane = FindVisibleSubviewAt(p)) {
            auto down = boost::shared_ptr<ZMessage>(new ZMessage(ZMOUSEDOWN));
            down->AddPoint("ClickPoint", ZPoint(p.x - pane->GetFrame().left, p.y - pane->GetFrame().top));
            down->AddUInt32("MouseMods", mods);
            pane->HandleZMessage(down);
            return;
        }
    }
    MouseDown(p, mods);
}

void ZTwoPaneView::MouseDown(const ZPoint& p, std::uint32_t)
{
    const ZRect label = GetLabelRect();
    if (p.x < label.left || p.x > label.right || p.y < label.top || p.y > label.bottom)
        return;
    StopTimer();
    // Only at the exact maximum does the boundary head for the minimum; from any other height,
    // including mid-move, it heads for the maximum. Direction 1 grows the upper pane and direction
    // 2 shrinks it.
    mTargetHeight = mUpperHeight == mUpperMax ? mUpperMin : mUpperMax;
    mDirection = mTargetHeight == mUpperMax ? 1 : 2;
    if (GetWindow())
        mTimer = GetWindow()->StartTimer(kTickMicroseconds);
}

bool ZTwoPaneView::HandleTimer(std::uint32_t id)
{
    if (mTimer == 0 || id != static_cast<std::uint32_t>(mTimer))
        return false;
    // min and max stop the step at the target: from 246 toward 250 with step 8, the height becomes
    // 250, not 254.
    if (mDirection == 1)
        mUpperHeight = std::min(mUpperHeight + mStep, mTargetHeight);
    else if (mDirection == 2)
        mUpperHeight = std::max(mUpperHeight - mStep, mTargetHeight);
    // Arrival ends the animation, so DrawOverSubviews draws the label again.
    if (mUpperHeight == mTargetHeight) {
        StopTimer();
        mDirection = 0;
    }
    LayoutPanes();
    MarkSubtreeForRedraw();
    ZView* parent = GetParent();
    if (!parent) {
        Invalidate();
        return true;
    }
    // The gap shows the parent's picture where a pane was: the parent redraws under this view's frame
    // only, and the siblings overlapping it draw again on top. The parent's whole picture drawn over
    // itself would thicken its translucent rounded edges and cover siblings that do not draw again.
    const ZRect frame = GetFrame();
    for (int i = 0; i < parent->CountSubviews(); ++i) {
        boost::shared_ptr<ZView> sibling;
        if (parent->GetSubview(i, sibling) && sibling && sibling.get() != this && sibling->GetFrame().Intersects(frame)) {
            sibling->SetNeedsRedraw(true);
            sibling->MarkSubtreeForRedraw();
        }
    }
    parent->InvalidateRect(frame); // a frame is in its parent's own coordinates
    return true;
}

void ZTwoPaneView::DrawOverSubviews(const ZRect&)
{
    if (mDirection != 0)
        return;
    const ZRect r = GetLabelRect();
    // A label whose top lies above the boundary is at the upper pane's bottom and shows the upper
    // image; one under the gap shows the lower image.
    const boost::shared_ptr<ZBitmap>& image = r.top < mUpperHeight ? mUpperLabel : mLowerLabel;
    if (image && image->HasImage())
        DrawBitmapRect(image.get(), 0, 0, image->GetWidth(), image->GetHeight(), r.left, r.top, r.right, r.bottom);
}

} // namespace osmy
