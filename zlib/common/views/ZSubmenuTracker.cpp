#include "ZSubmenuTracker.h"

#include "ZMenu.h"

#include <algorithm>

namespace osmy {

namespace {

constexpr int kEscape = 27;
constexpr int kLeft = 37;
constexpr int kRight = 39;

bool InsideRect(const ZRect& r, const ZPoint& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The move from `from` to `to`, carried on, meets the side of `target` that faces it: the pointer
// heads into that submenu.
bool HeadsInto(const ZPoint& from, const ZPoint& to, const ZRect& target)
{
    const long dx = to.x - from.x;
    const long dy = to.y - from.y;
    long edge = 0;
    if (from.x < target.left && dx > 0)
        edge = target.left;
    else if (from.x >= target.right && dx < 0)
        edge = target.right;
    else
        return false;
    // Where the line reaches the edge, as y * dx (dx keeps its sign on both sides).
    const long run = edge - from.x;
    const long y = from.y * dx + dy * run;
    const long top = static_cast<long>(target.top) * dx;
    const long bottom = static_cast<long>(target.bottom) * dx;
    return dx > 0 ? y >= top && y <= bottom : y <= top && y >= bottom;
}

} // namespace

ZSubmenuTracker::ZSubmenuTracker(ZMenu& menu, const ZPoint& at, const ZRect& area, bool fromBar)
    : mArea(area), mFromBar(fromBar)
{
    Level first = MakeLevel(menu, at.x, at.y);
    if (first.model->CountItems() > 0)
        mLevels.push_back(std::move(first));
    else
        mState = ZPopupMenuModel::kDismissed;
}

ZSubmenuTracker::~ZSubmenuTracker() = default;

ZSubmenuTracker::Level ZSubmenuTracker::MakeLevel(ZMenu& menu, int x, int y)
{
    Level level;
    level.model = std::make_unique<ZPopupMenuModel>(menu);
    level.serial = ++mSerials;
    // Kept on the area, every edge: a menu past the right or bottom edge moves leftward or upward,
    // one past the left or top edge (an owner partly off the screen) moves in to that edge; one
    // taller or wider than the area is cut to it (the keys still reach every item).
    const int width = std::max(0, std::min(level.model->GetWidth(), mArea.right - mArea.left));
    const int height = std::max(0, std::min(level.model->GetHeight(), mArea.bottom - mArea.top));
    x = std::clamp(x, mArea.left, std::max(mArea.left, mArea.right - width));
    y = std::clamp(y, mArea.top, std::max(mArea.top, mArea.bottom - height));
    level.rect = ZRect(x, y, x + width, y + height);
    return level;
}

int ZSubmenuTracker::LevelAt(const ZPoint& screen) const
{
    for (int i = CountLevels() - 1; i >= 0; --i)
        if (InsideRect(mLevels[static_cast<std::size_t>(i)].rect, screen))
            return i;
    return -1;
}

ZPoint ZSubmenuTracker::Local(int level, const ZPoint& screen) const
{
    const ZRect& r = mLevels[static_cast<std::size_t>(level)].rect;
    return ZPoint(screen.x - r.left, screen.y - r.top);
}

void ZSubmenuTracker::CloseFrom(int level)
{
    if (level >= 1 && level < CountLevels())
        mLevels.erase(mLevels.begin() + level, mLevels.end());
}

void ZSubmenuTracker::OpenSubmenu(int level, bool fromKeyboard)
{
    CloseFrom(level + 1);
    ZPopupMenuModel& parent = GetModel(level);
    boost::shared_ptr<ZMenu> submenu = parent.GetHighlightedSubmenu();
    if (!submenu || CountLevels() >= kMaxLevels)
        return;
    // Beside its item, its first item level with it: on the side its menu opened toward (the
    // right at first), else on the other; with room on neither, on the left, moved in to the
    // area's left edge.
    const Level& above = mLevels[static_cast<std::size_t>(level)];
    const ZRect from = above.rect;
    const ZRect item = parent.GetItemRect(parent.GetHighlight());
    Level next = MakeLevel(*submenu, from.right, from.top + item.top - 2);
    if (next.model->CountItems() == 0)
        return;
    const int width = next.rect.right - next.rect.left;
    const bool roomRight = from.right + width <= mArea.right;
    const bool roomLeft = from.left - width >= mArea.left;
    next.leftward = above.leftward ? roomLeft || !roomRight : !roomRight;
    const int left = next.leftward ? std::max(mArea.left, from.left - width) : from.right;
    next.rect = ZRect(left, next.rect.top, left + width, next.rect.bottom);
    next.menu = submenu;
    next.parentItem = parent.GetHighlight();
    if (fromKeyboard)
        next.model->HighlightFirst();
    mLevels.push_back(std::move(next));
}

void ZSubmenuTracker::Follow(int level)
{
    ZPopupMenuModel& model = GetModel(level);
    if (model.GetState() == ZPopupMenuModel::kPicked) {
        mPicked = model.GetPickedId();
        mState = ZPopupMenuModel::kPicked;
    } else if (model.GetState() == ZPopupMenuModel::kDismissed) {
        Dismiss();
    }
}

void ZSubmenuTracker::CancelPending()
{
    const int level = mPendingLevel;
    mPendingLevel = -1;
    if (level >= 0 && level + 1 < CountLevels())
        GetModel(level).SetHighlight(mLevels[static_cast<std::size_t>(level + 1)].parentItem);
}

void ZSubmenuTracker::OnMotion(const ZPoint& screen, std::int64_t nowMs)
{
    if (mState != ZPopupMenuModel::kOpen)
        return;
    const ZPoint from = mLast;
    const bool moved = mHasLast;
    mLast = screen;
    mHasLast = true;
    // Outside every level the deepest one loses its highlight and the open submenus stay.
    const int at = LevelAt(screen);
    const int level = at >= 0 ? at : CountLevels() - 1;
    ZPopupMenuModel& model = GetModel(level);
    const int before = model.GetHighlight();
    model.OnMotion(Local(level, screen));
    if (at < 0)
        return;
    // The pointer reached a submenu (or went back up): what waited in another level is off.
    if (mPendingLevel >= 0 && mPendingLevel != level)
        CancelPending();
    const int highlight = model.GetHighlight();
    if (level + 1 < CountLevels()) {
        const Level& child = mLevels[static_cast<std::size_t>(level + 1)];
        if (highlight == child.parentItem) {
            mPendingLevel = -1; // back on the open submenu's own item
            return;
        }
        // Another item: the open submenu gives way to it after the delay, which starts again
        // with every move that heads into the submenu.
        if (mPendingLevel != level || (moved && HeadsInto(from, screen, child.rect))) {
            mPendingLevel = level;
            mPendingDue = nowMs + kShowDelayMs;
        }
        return;
    }
    // Nothing open here: an item's submenu opens once the pointer stayed on it for the delay.
    if (highlight != before || mPendingLevel != level) {
        mPendingLevel = model.GetHighlightedSubmenu() ? level : -1;
        mPendingDue = nowMs + kShowDelayMs;
    }
}

void ZSubmenuTracker::Tick(std::int64_t nowMs)
{
    if (mState != ZPopupMenuModel::kOpen || mPendingLevel < 0 || nowMs < mPendingDue)
        return;
    const int level = mPendingLevel;
    mPendingLevel = -1;
    // Only where the pointer still is.
    if (level >= CountLevels() || LevelAt(mLast) != level)
        return;
    CloseFrom(level + 1);
    if (GetModel(level).GetHighlightedSubmenu())
        OpenSubmenu(level, false);
}

void ZSubmenuTracker::OnButtonPress(const ZPoint& screen)
{
    if (mState != ZPopupMenuModel::kOpen)
        return;
    const int level = LevelAt(screen);
    if (level < 0) {
        Dismiss();
        return;
    }
    GetModel(level).OnButtonPress(Local(level, screen));
}

void ZSubmenuTracker::OnButtonRelease(const ZPoint& screen)
{
    if (mState != ZPopupMenuModel::kOpen)
        return;
    const int level = LevelAt(screen);
    if (level < 0)
        return;
    ZPopupMenuModel& model = GetModel(level);
    const ZPoint local = Local(level, screen);
    model.OnButtonRelease(local);
    Follow(level);
    // A click on an item with a submenu opens it at once.
    const int item = model.GetHighlight();
    if (mState != ZPopupMenuModel::kOpen || !model.GetHighlightedSubmenu() || model.ItemAt(local) != item)
        return;
    mPendingLevel = -1;
    if (level + 1 < CountLevels() && mLevels[static_cast<std::size_t>(level + 1)].parentItem == item)
        return;
    OpenSubmenu(level, false);
}

void ZSubmenuTracker::OnKey(int virtualKey)
{
    if (mState != ZPopupMenuModel::kOpen)
        return;
    CancelPending();
    const int deepest = CountLevels() - 1;
    ZPopupMenuModel& model = GetModel(deepest);
    switch (virtualKey) {
    case kEscape:
        if (deepest > 0)
            CloseFrom(deepest);
        else
            Dismiss();
        return;
    case kLeft:
        if (deepest > 0) {
            CloseFrom(deepest);
        } else if (mFromBar) {
            Dismiss();
            mBarStep = -1;
        }
        return;
    case kRight:
        if (model.GetHighlightedSubmenu()) {
            OpenSubmenu(deepest, true);
        } else if (mFromBar) {
            Dismiss();
            mBarStep = 1;
        }
        return;
    default:
        model.OnKey(virtualKey);
        if (model.TakeOpenRequest())
            OpenSubmenu(deepest, true);
        Follow(deepest);
        return;
    }
}

void ZSubmenuTracker::Dismiss()
{
    if (mState != ZPopupMenuModel::kOpen)
        return;
    mState = ZPopupMenuModel::kDismissed;
    mPicked = 0;
}

} // namespace osmy
