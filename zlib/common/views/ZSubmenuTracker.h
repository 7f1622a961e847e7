#pragma once

#include "ZPoint.h"
#include "ZPopupMenuModel.h"
#include "ZRect.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace osmy {

class ZMenu;

// An open pop-up menu with its open submenus, apart from any window: the levels
// on the screen (the menu first, each submenu beside its item), which level
// gets the input, and how the whole menu ends. The pointer resting on an item
// with a submenu for the show delay, a click on it, or Right, Return or its
// mnemonic on it, opens the submenu; the pointer on another item of the same
// menu closes it after the delay, and not while the pointer heads into it (so
// a diagonal move into a submenu may cross other items); Left or Escape closes
// only the deepest one; a pick in any level ends the whole menu with that
// item's native id; a press outside every level dismisses it. The native
// pop-up shows one window per level and feeds it input in screen coordinates
// and the time of a clock of its own, which this class never reads.
class ZSubmenuTracker {
public:
    // Deeper levels are not opened: a menu that contains itself ends somewhere.
    static constexpr int kMaxLevels = 16;
    // How long the pointer stays before a submenu opens or gives way to another item's (the
    // system's default menu show delay).
    static constexpr int kShowDelayMs = 400;

    // The menu at a point of the screen; it and its submenus are kept on the area (the work
    // area, in screen coordinates), as the system keeps its menus. A menu bar's menu (fromBar)
    // also ends on Left in it and on Right over an item without a submenu, asking for the bar's
    // neighbour.
    ZSubmenuTracker(ZMenu& menu, const ZPoint& at, const ZRect& area, bool fromBar);
    ~ZSubmenuTracker();
    ZSubmenuTracker(const ZSubmenuTracker&) = delete;
    ZSubmenuTracker& operator=(const ZSubmenuTracker&) = delete;

    // 0 for a menu without items: nothing to show.
    int CountLevels() const { return static_cast<int>(mLevels.size()); }
    ZPopupMenuModel& GetModel(int level) { return *mLevels[static_cast<std::size_t>(level)].model; }
    // Where the level lies on the screen (it may be cut to the area).
    ZRect GetRect(int level) const { return mLevels[static_cast<std::size_t>(level)].rect; }
    // Differs for every level opened, so a level closed and another opened in its place tell apart.
    unsigned GetSerial(int level) const { return mLevels[static_cast<std::size_t>(level)].serial; }

    // Times in milliseconds, of any steady clock.
    void OnMotion(const ZPoint& screen, std::int64_t nowMs);
    // Time passed: a submenu whose delay ran out opens or closes.
    void Tick(std::int64_t nowMs);
    void OnButtonPress(const ZPoint& screen);
    void OnButtonRelease(const ZPoint& screen);
    // Windows virtual-key codes, as ZPopupMenuModel::OnKey, with Left and Right.
    void OnKey(int virtualKey);
    void OnFocusLost() { Dismiss(); }
    void Dismiss();

    ZPopupMenuModel::State GetState() const { return mState; }
    // The native id picked in any level; 0 when dismissed or still open.
    int GetPickedId() const { return mPicked; }
    // -1 or +1 when a menu bar's menu ended to move along the bar, else 0.
    int GetBarStep() const { return mBarStep; }

private:
    struct Level {
        boost::shared_ptr<ZMenu> menu; // keeps a submenu alive while it shows (null for the first)
        std::unique_ptr<ZPopupMenuModel> model;
        ZRect rect;
        unsigned serial = 0;
        int parentItem = -1; // the item of the level above that it belongs to
        bool leftward = false; // opened on the left of the level above: its own submenus follow
    };
    Level MakeLevel(ZMenu& menu, int x, int y);
    // The deepest level holding the point, or -1.
    int LevelAt(const ZPoint& screen) const;
    ZPoint Local(int level, const ZPoint& screen) const;
    // Opens the submenu of the level's highlighted item as the next level.
    void OpenSubmenu(int level, bool fromKeyboard);
    void CloseFrom(int level);
    void Follow(int level);
    // A change waiting for its delay is off; a menu whose submenu stays shows its item again.
    void CancelPending();

    std::vector<Level> mLevels;
    ZRect mArea;
    bool mFromBar = false;
    unsigned mSerials = 0;
    ZPopupMenuModel::State mState = ZPopupMenuModel::kOpen;
    int mPicked = 0;
    int mBarStep = 0;
    // After the delay, the level's open submenu follows its highlighted item (-1: nothing waits).
    int mPendingLevel = -1;
    std::int64_t mPendingDue = 0;
    ZPoint mLast;
    bool mHasLast = false;
};

} // namespace osmy
