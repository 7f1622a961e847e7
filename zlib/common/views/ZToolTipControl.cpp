/*
 * Keeps the tooltip state of one window as plain data for the native layer to read: which view's
 * tip shows, its text and its screen position. Rectangle tools go through a timed cycle.
 * MouseMoved makes the tool under the pointer pending and records when the pointer began resting
 * there, Tick shows its tip after the initial or reshow delay and hides it after the auto-pop
 * delay, and HideTip stamps mHiddenAt so the next tip can use the shorter delay. Tracking tools
 * skip the timers: TrackActivate shows or clears them directly, and their views set the position
 * and text. Time is only what callers pass in, so delays pass only as Tick and MouseMoved are
 * called.
 */
#include "ZToolTipControl.h"

#include "ZView.h"
#include "ZWindow.h"

#include <algorithm>

namespace osmy {

ZToolTipControl::ZToolTipControl(ZWindow* window) : mWindow(window) {}

void ZToolTipControl::SetDelays(int initialMs, int autoPopMs, int reshowMs)
{
    mInitial = initialMs;
    mAutoPop = autoPopMs;
    mReshow = reshowMs;
}

void ZToolTipControl::AddTool(ZView* view, const ZRect& rect, bool track)
{
    if (view == nullptr)
        return;
    // Removing first keeps one tool per view, so adding the same view again replaces its rectangle
    // and kind instead of leaving a second entry behind the one FindTool returns.
    RemoveTool(view);
    Tool tool;
    tool.view = view;
    tool.rect = rect;
    tool.track = track;
    mTools.push_back(tool);
}

void ZToolTipControl::RemoveTool(ZView* view)
{
    mTools.erase(std::remove_if(mTools.begin(), mTools.end(), [view](const Tool& t) { return t.view == view; }),
                 mTools.end());
    // Clearing the shown and pending views keeps Tick and the getters from using a view that no
    // longer has a tool.
    if (mShown == view) {
        mShown = nullptr;
        mText = ZString();
    }
    if (mPending == view)
        mPending = nullptr;
}

const ZToolTipControl::Tool* ZToolTipControl::FindTool(const ZView* view) const
{
    for (const Tool& tool : mTools)
        if (tool.view == view)
            return &tool;
    return nullptr;
}

void ZToolTipControl::TrackActivate(ZView* view, bool on)
{
    for (Tool& tool : mTools) {
        if (tool.view != view || !tool.track)
            continue;
        tool.tracking = on;
        // Only a tracking tool whose view is visible with tips on shows. Turning one off, or on
        // while it cannot show, clears the tip only when that view's tip is the one showing.
        if (on && view->IsVisible() && view->ShowsToolTip()) {
            // The control asks for the text once, when the tip appears.
            ZPoint mouse = mWindow != nullptr ? mWindow->GetLastMousePoint() : ZPoint();
            ZPoint origin = view->GetWindowOrigin();
            mShown = view;
            // The window's last mouse point minus the view's window origin gives a point in the
            // view's own coordinates: a mouse at (120, 40) over a view at (100, 30) asks for the
            // text at (20, 10).
            mText = TextOf(view, ZPoint(mouse.x - origin.x, mouse.y - origin.y));
        } else if (mShown == view) {
            mShown = nullptr;
            mText = ZString();
        }
    }
}

void ZToolTipControl::TrackPosition(const ZPoint& screen)
{
    mPosition = screen;
}

void ZToolTipControl::SetToolText(ZView* view, const ZString& text)
{
    // Text for any view but the shown one is dropped, so a tracking tool's text has effect only
    // after the tool is activated.
    if (mShown == view)
        mText = text;
}

ZView* ZToolTipControl::ToolViewAt(const ZPoint& client) const
{
    if (mWindow == nullptr || !mWindow->GetRootView())
        return nullptr;
    ZView* found = nullptr;
    // The search starts at the deepest view under the point and climbs through the parents. Views
    // without a tool and tracking tools are passed over, so a child with no tool lets its
    // ancestor's rectangle answer.
    if (!mWindow->GetRootView()->FindViewAt(client, found))
        return nullptr;
    for (ZView* v = found; v != nullptr; v = v->GetParent()) {
        const Tool* tool = FindTool(v);
        if (tool == nullptr || tool->track)
            continue;
        // Hidden views, and views whose tips are switched off, answer for nothing.
        if (!v->IsVisible() || !v->ShowsToolTip())
            return nullptr;
        const ZRect& r = tool->rect;
        // Both bounds are inclusive, so a point on the rectangle's edge counts as inside.
        if (r.left <= client.x && client.x <= r.right && r.top <= client.y && client.y <= r.bottom)
            return v;
    }
    return nullptr;
}

void ZToolTipControl::MouseMoved(const ZPoint& client, std::int64_t nowMs)
{
    if (!mActive)
        return;
    ZView* view = ToolViewAt(client);
    // A showing rectangle tip stays while the pointer is still over its tool. Moving to any other
    // tool, or to none, hides it at once, and that starts the reshow window.
    if (mShown != nullptr && !FindTool(mShown)->track) {
        if (view == mShown)
            return;
        HideTip(nowMs);
    }
    // The resting time restarts only when the pending view changes, so small moves within one tool
    // do not delay its tip. The point is still updated, so the text is asked for where the pointer
    // last was.
    if (view != mPending) {
        mPending = view;
        mPendingSince = nowMs;
    }
    mPendingPoint = client;
    Tick(nowMs);
}

void ZToolTipControl::MouseLeftWindow()
{
    mPending = nullptr;
    // Unlike HideTip, this leaves mHiddenAt as it was, so the reshow delay is still measured from
    // the last tip HideTip took away.
    if (mShown != nullptr && !FindTool(mShown)->track) {
        mShown = nullptr;
        mText = ZString();
    }
}

void ZToolTipControl::MouseButton(std::int64_t nowMs)
{
    mPending = nullptr;
    if (mShown != nullptr && !FindTool(mShown)->track)
        HideTip(nowMs);
}

void ZToolTipControl::HideAll()
{
    for (Tool& tool : mTools)
        tool.tracking = false;
    mShown = nullptr;
    mText = ZString();
    mPending = nullptr;
}

void ZToolTipControl::Tick(std::int64_t nowMs)
{
    // While a tip shows, Tick only checks whether it must go; a new tip is considered on a later
    // call, once nothing shows.
    if (mShown != nullptr) {
        const Tool* tool = FindTool(mShown);
        if (tool != nullptr && tool->track && !mShown->ShowsToolTip()) {
            mShown = nullptr; // switched off while it showed
            mText = ZString();
            return;
        }
        if (tool != nullptr && !tool->track &&
            (!mShown->IsVisible() || !mShown->ShowsToolTip() || nowMs - mShownAt >= mAutoPop)) {
            HideTip(nowMs);
            mPending = nullptr; // the tip does not come back until the mouse moves to another tool
        }
        return;
    }
    if (mPending == nullptr || !mActive)
        return;
    // Soon after a tip went away the next one comes after the shorter reshow delay.
    bool reshow = mHiddenAt >= 0 && mPendingSince - mHiddenAt < mReshow;
    // With the defaults (800 initial, 500 reshow), a tip hidden at 10000 and a rest beginning at
    // 10300 gives 300 < 500, so the next tip shows at 10800. A rest beginning at 10600 gives 600,
    // so it waits the full initial delay, until 11400.
    int delay = reshow ? mReshow : mInitial;
    if (nowMs - mPendingSince >= delay && mPending->IsVisible() && mPending->ShowsToolTip())
        ShowFor(mPending, mPendingPoint, nowMs);
}

void ZToolTipControl::ShowFor(ZView* view, const ZPoint& client, std::int64_t nowMs)
{
    ZPoint origin = view->GetWindowOrigin();
    mShown = view;
    mText = TextOf(view, ZPoint(client.x - origin.x, client.y - origin.y));
    mShownAt = nowMs;
    // The tip is placed at the client point where the pointer rested, converted to screen
    // coordinates.
    mPosition = mWindow->ClientToScreen(client);
}

ZString ZToolTipControl::TextOf(ZView* view, const ZPoint& point) const
{
    // A tool with nothing to say still names the window it belongs to.
    ZString text = view->GetToolTipText(point, 0);
    if (text.IsEmpty() && mWindow != nullptr)
        text = ZString(mWindow->GetName());
    return text;
}

void ZToolTipControl::HideTip(std::int64_t nowMs)
{
    mShown = nullptr;
    mText = ZString();
    // This time feeds the reshow check in Tick; it starts at -1, meaning no tip has gone yet.
    mHiddenAt = nowMs;
}

} // namespace osmy
