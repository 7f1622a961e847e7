#include "ZMenu.h"
#include "ZSubmenuTracker.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace osmy {
namespace {

constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;

// "Open" (a submenu holding "Deep", itself holding "X" id 7), "Empty" (a submenu without
// items) and "Leaf" (id 1): native ids are the caller's plus one.
class ZSubmenuTrackerTest : public ::testing::Test
{
protected:
    ZSubmenuTrackerTest() : menu("popupmenu", true)
    {
        auto open = boost::make_shared<ZMenu>("Open", true);
        auto deep = boost::make_shared<ZMenu>("Deep", true);
        deep->InsertItem(ZString("X"), 7, 0);
        open->InsertSubmenu(deep, 0);
        menu.InsertSubmenu(open, 0);
        menu.InsertSubmenu(boost::make_shared<ZMenu>("Empty", true), 0);
        menu.InsertItem(ZString("Leaf"), 1, 0);
    }
    static ZPoint Middle(const ZRect& r) { return ZPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    ZMenu menu;
};

// Keys from the first item: only an enabled submenu with items opens, a level deeper each time;
// Left closes the deepest only, and from a menu bar's menu Left and Right on a leaf leave it for
// the bar's neighbours, while a pop-up keeps them.
TEST_F(ZSubmenuTrackerTest, KeysOpenAndCloseLevelsAndLeaveForTheBar)
{
    struct Case {
        const char* name;
        bool fromBar;
        std::vector<int> keys;
        int levels;
        ZPopupMenuModel::State state;
        int barStep;
    };
    const Case cases[] = {
        {"Right twice: two submenus", false, {kDown, kRight, kRight}, 3, ZPopupMenuModel::kOpen, 0},
        {"Left closes the deepest", false, {kDown, kRight, kRight, kLeft}, 2, ZPopupMenuModel::kOpen, 0},
        {"an empty submenu stays shut", false, {kDown, kDown, kRight}, 1, ZPopupMenuModel::kOpen, 0},
        {"Left in a pop-up", false, {kLeft}, 1, ZPopupMenuModel::kOpen, 0},
        {"Right on a leaf of a pop-up", false, {kUp, kRight}, 1, ZPopupMenuModel::kOpen, 0},
        {"Left in a bar's menu", true, {kLeft}, 1, ZPopupMenuModel::kDismissed, -1},
        {"Right on a leaf of a bar's menu", true, {kUp, kRight}, 1, ZPopupMenuModel::kDismissed, 1},
        {"Right on a submenu's leaf", true, {kDown, kRight, kRight, kRight}, 3, ZPopupMenuModel::kDismissed, 1},
        {"Left in a submenu of a bar's menu", true, {kDown, kRight, kLeft}, 1, ZPopupMenuModel::kOpen, 0},
        {"Return in the deepest picks", true, {kDown, kRight, kRight, 13}, 3, ZPopupMenuModel::kPicked, 0},
    };
    for (const Case& c : cases) {
        ZSubmenuTracker levels(menu, ZPoint(10, 10), ZRect(0, 0, 800, 600), c.fromBar);
        for (int key : c.keys)
            levels.OnKey(key);
        EXPECT_EQ(levels.CountLevels(), c.levels) << c.name;
        EXPECT_EQ(levels.GetState(), c.state) << c.name;
        EXPECT_EQ(levels.GetBarStep(), c.barStep) << c.name;
        EXPECT_EQ(levels.GetPickedId(), c.state == ZPopupMenuModel::kPicked ? 8 : 0) << c.name;
    }
}

// A submenu with no room on the right of its menu opens on its left, level with its item.
TEST_F(ZSubmenuTrackerTest, SubmenuOpensLeftwardAtTheScreensEdge)
{
    ZSubmenuTracker levels(menu, ZPoint(260, 40), ZRect(0, 0, 300, 200), false);
    const ZRect first = levels.GetRect(0);
    levels.OnMotion(ZPoint(first.left + 10, first.top + 12));
    ASSERT_EQ(levels.CountLevels(), 2);
    const ZRect second = levels.GetRect(1);
    EXPECT_EQ(second.right, first.left);
    EXPECT_EQ(second.top, first.top);
    // The pointer on a leaf of the menu closes it; a press outside every level ends the menu.
    levels.OnMotion(ZPoint(first.left + 10, first.top + 52));
    EXPECT_EQ(levels.CountLevels(), 1);
    levels.OnButtonPress(ZPoint(5, 5));
    EXPECT_EQ(levels.GetState(), ZPopupMenuModel::kDismissed);
}

} // namespace
} // namespace osmy
