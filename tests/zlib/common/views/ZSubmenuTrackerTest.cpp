#include "ZMenu.h"
#include "ZSubmenuTracker.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace osmy {
namespace {

constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;

// "Open" (a submenu holding "Deep", itself holding "X" id 7), "Empty" (a submenu without
// items) and "Leaf" (id 1): native ids are the caller's plus one. And a tool bar group's menu:
// "Add Items" (three items) over "Remove Items" (two).
class ZSubmenuTrackerTest : public ::testing::Test
{
protected:
    ZSubmenuTrackerTest() : menu("popupmenu", true), group("popupmenu", true)
    {
        auto open = boost::make_shared<ZMenu>("Open", true);
        auto deep = boost::make_shared<ZMenu>("Deep", true);
        deep->InsertItem(ZString("X"), 7, 0);
        open->InsertSubmenu(deep, 0);
        menu.InsertSubmenu(open, 0);
        menu.InsertSubmenu(boost::make_shared<ZMenu>("Empty", true), 0);
        menu.InsertItem(ZString("Leaf"), 1, 0);

        auto add = boost::make_shared<ZMenu>("Add Items", true);
        for (int id : {10, 11, 12})
            add->InsertItem(ZString("Add"), id, 0);
        auto remove = boost::make_shared<ZMenu>("Remove Items", true);
        for (int id : {20, 21})
            remove->InsertItem(ZString("Remove"), id, 0);
        group.InsertSubmenu(add, 0);
        group.InsertSubmenu(remove, 0);
    }
    static ZPoint Middle(const ZRect& r) { return ZPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // Items are 20 px high below a 2 px border.
    static ZPoint At(const ZRect& level, int x, int index) { return ZPoint(x, level.top + 12 + 20 * index); }
    ZMenu menu;
    ZMenu group;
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
        {"Right twice: two submenus", false, {kVkDown, kVkRight, kVkRight}, 3, ZPopupMenuModel::kOpen, 0},
        {"Left closes the deepest", false, {kVkDown, kVkRight, kVkRight, kVkLeft}, 2, ZPopupMenuModel::kOpen, 0},
        {"an empty submenu stays shut", false, {kVkDown, kVkDown, kVkRight}, 1, ZPopupMenuModel::kOpen, 0},
        {"Left in a pop-up", false, {kVkLeft}, 1, ZPopupMenuModel::kOpen, 0},
        {"Right on a leaf of a pop-up", false, {kVkUp, kVkRight}, 1, ZPopupMenuModel::kOpen, 0},
        {"Left in a bar's menu", true, {kVkLeft}, 1, ZPopupMenuModel::kDismissed, -1},
        {"Right on a leaf of a bar's menu", true, {kVkUp, kVkRight}, 1, ZPopupMenuModel::kDismissed, 1},
        {"Right on a submenu's leaf", true, {kVkDown, kVkRight, kVkRight, kVkRight}, 3, ZPopupMenuModel::kDismissed, 1},
        {"Left in a submenu of a bar's menu", true, {kVkDown, kVkRight, kVkLeft}, 1, ZPopupMenuModel::kOpen, 0},
        {"Return in the deepest picks", true, {kVkDown, kVkRight, kVkRight, 13}, 3, ZPopupMenuModel::kPicked, 0},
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
    levels.OnMotion(ZPoint(first.left + 10, first.top + 12), 0);
    levels.Tick(ZSubmenuTracker::kShowDelayMs);
    ASSERT_EQ(levels.CountLevels(), 2);
    const ZRect second = levels.GetRect(1);
    EXPECT_EQ(second.right, first.left);
    EXPECT_EQ(second.top, first.top);
    // The pointer on a leaf of the menu closes it; a press outside every level ends the menu.
    levels.OnMotion(ZPoint(first.left + 10, first.top + 52), 1000);
    levels.Tick(1000 + ZSubmenuTracker::kShowDelayMs);
    EXPECT_EQ(levels.CountLevels(), 1);
    levels.OnButtonPress(ZPoint(5, 5));
    EXPECT_EQ(levels.GetState(), ZPopupMenuModel::kDismissed);
}

// A pop-up menu control 178 px right of and 219 px below its owner window's corner, the owner
// at every edge and corner of a 640x480 screen (and of its work area below a panel and beside a
// dock): the menu and its two submenus lie whole on the work area, a menu past an edge at that
// edge, each submenu level with its item and beside its menu, on the side with room.
TEST_F(ZSubmenuTrackerTest, MenusAndSubmenusKeepToTheWorkAreaAtEveryEdge)
{
    enum Across { kAtPoint, kAtLeftEdge, kAtRightEdge };
    enum Down { kBelowPoint, kAtTopEdge, kAtBottomEdge };
    enum Side { kRightOfMenu, kLeftOfMenu, kAtAreasLeft };
    struct Case {
        const char* name;
        ZPoint owner;
        Across across;
        Down down;
        Side side;
    };
    const Case cases[] = {
        {"inside", {0, 50}, kAtPoint, kBelowPoint, kRightOfMenu},
        {"left edge", {-205, 0}, kAtLeftEdge, kBelowPoint, kRightOfMenu},
        {"top edge", {0, -222}, kAtPoint, kAtTopEdge, kRightOfMenu},
        {"right edge", {600, 100}, kAtRightEdge, kBelowPoint, kLeftOfMenu},
        {"bottom edge", {0, 400}, kAtPoint, kAtBottomEdge, kRightOfMenu},
        {"top left", {-205, -222}, kAtLeftEdge, kAtTopEdge, kRightOfMenu},
        {"top right", {600, -222}, kAtRightEdge, kAtTopEdge, kLeftOfMenu},
        {"bottom left", {-205, 400}, kAtLeftEdge, kAtBottomEdge, kRightOfMenu},
        {"bottom right", {600, 400}, kAtRightEdge, kAtBottomEdge, kLeftOfMenu},
    };
    auto check = [](ZSubmenuTracker& levels, const ZRect& area, const ZPoint& at, const Case& c,
                    const std::string& where) {
        for (int key : {kVkDown, kVkRight, kVkRight})
            levels.OnKey(key);
        ASSERT_EQ(levels.CountLevels(), 3) << where;
        for (int i = 0; i < 3; ++i) {
            const ZRect r = levels.GetRect(i);
            const std::string level = where + ", level " + std::to_string(i);
            EXPECT_GE(r.left, area.left) << level;
            EXPECT_GE(r.top, area.top) << level;
            EXPECT_LE(r.right, area.right) << level;
            EXPECT_LE(r.bottom, area.bottom) << level;
            // Whole: nothing cut.
            EXPECT_EQ(r.right - r.left, levels.GetModel(i).GetWidth()) << level;
            EXPECT_EQ(r.bottom - r.top, levels.GetModel(i).GetHeight()) << level;
            if (i == 0) {
                const int x[] = {at.x, area.left, area.right - (r.right - r.left)};
                const int y[] = {at.y, area.top, area.bottom - (r.bottom - r.top)};
                EXPECT_EQ(r.left, x[c.across]) << level;
                EXPECT_EQ(r.top, y[c.down]) << level;
                continue;
            }
            const ZRect menu = levels.GetRect(i - 1);
            EXPECT_EQ(r.top, menu.top) << level; // the item it belongs to is its menu's first
            const int x[] = {menu.right, menu.left - (r.right - r.left), area.left};
            EXPECT_EQ(r.left, x[c.side]) << level;
        }
    };
    const ZPoint control(178, 219);
    for (const ZRect& area : {ZRect(0, 0, 640, 480), ZRect(48, 24, 640, 480)}) {
        for (const Case& c : cases) {
            const ZPoint at(c.owner.x + control.x, c.owner.y + control.y);
            ZSubmenuTracker levels(menu, at, area, false);
            check(levels, area, at, c, std::string(c.name) + " of (" + std::to_string(area.left) + ", " +
                                           std::to_string(area.top) + ", 640, 480)");
        }
    }
    // No room beside the menu on either side: the submenus keep to the area's left edge.
    const ZRect narrow(0, 0, 150, 480);
    const Case squeezed{"squeezed", {-78, -119}, kAtRightEdge, kBelowPoint, kAtAreasLeft};
    const ZPoint at(squeezed.owner.x + control.x, squeezed.owner.y + control.y);
    ZSubmenuTracker levels(menu, at, narrow, false);
    check(levels, narrow, at, squeezed, "a 150 px wide area");
}

// Submenus open and give way after the show delay, as native menus do: the pointer resting on
// "Add Items" opens its submenu only then; resting on "Remove Items" swaps it for that one's only
// then; a diagonal move from "Add Items" into its submenu crosses "Remove Items" and keeps the
// submenu, however long it takes while it heads there; a click on an item opens its submenu at
// once. Each case starts with "Add Items" open (the pointer 30 px inside the menu's right edge).
TEST_F(ZSubmenuTrackerTest, SubmenusFollowThePointerAfterTheShowDelay)
{
    constexpr int kDelay = ZSubmenuTracker::kShowDelayMs;
    {
        ZSubmenuTracker levels(group, ZPoint(100, 100), ZRect(0, 0, 800, 600), false);
        const ZRect menuRect = levels.GetRect(0);
        levels.OnMotion(At(menuRect, menuRect.right - 30, 0), 0);
        levels.OnMotion(At(menuRect, menuRect.right - 25, 0), 200); // moves on the item start nothing again
        levels.Tick(kDelay - 1);
        EXPECT_EQ(levels.CountLevels(), 1) << "before the delay";
        levels.Tick(kDelay);
        ASSERT_EQ(levels.CountLevels(), 2) << "after the delay";
        EXPECT_EQ(levels.GetModel(1).CountItems(), 3);
    }
    // Moves after "Add Items" opened at 400 ms; the pointer ends where it says; the submenu
    // looked at 1 ms before and at the delay after the last move.
    struct Move {
        int x;     // from the menu's right edge
        int level; // the item's level: 0 the menu, 1 the submenu
        int index;
        int at;    // ms
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
        int itemsBefore; // the open submenu's item count just before the last move's delay ran out
        int itemsAfter;  // and once it did
        int menuHighlight;
    };
    const Case cases[] = {
        {"resting on the next item", {{-30, 0, 1, 450}}, 3, 2, 1},
        {"a straight move down and back", {{-30, 0, 1, 450}, {-30, 0, 0, 600}}, 3, 3, 0},
        {"diagonal into the submenu's second item", {{-10, 0, 1, 450}, {5, 1, 1, 500}}, 3, 3, 0},
        {"heading there slowly", {{-20, 0, 1, 450}, {-12, 0, 1, 800}, {-4, 0, 1, 1150}, {5, 1, 1, 1500}}, 3, 3, 0},
        {"heading there, then resting", {{-10, 0, 1, 450}}, 3, 2, 1},
        {"leaving it, then heading there", {{-30, 0, 1, 450}, {-20, 0, 1, 600}}, 3, 2, 1},
    };
    for (const Case& c : cases) {
        ZSubmenuTracker levels(group, ZPoint(100, 100), ZRect(0, 0, 800, 600), false);
        const ZRect menuRect = levels.GetRect(0);
        levels.OnMotion(At(menuRect, menuRect.right - 30, 0), 0);
        levels.Tick(kDelay);
        ASSERT_EQ(levels.CountLevels(), 2) << c.name;
        const unsigned serial = levels.GetSerial(1);
        for (const Move& move : c.moves) {
            levels.Tick(move.at);
            const ZPoint point = At(levels.GetRect(move.level), menuRect.right + move.x, move.index);
            levels.OnMotion(ZPoint(point.x, point.y + (move.level == 0 && move.index == 1 ? -8 : 0)), move.at);
            levels.Tick(move.at);
            ASSERT_EQ(levels.CountLevels(), 2) << c.name << " at " << move.at;
            EXPECT_EQ(levels.GetSerial(1), serial)
                << c.name << " at " << move.at << ": the submenu changed before the pointer rested for the delay";
        }
        const int last = c.moves.back().at;
        levels.Tick(last + kDelay - 1);
        ASSERT_EQ(levels.CountLevels(), 2) << c.name;
        EXPECT_EQ(levels.GetModel(1).CountItems(), c.itemsBefore) << c.name;
        levels.Tick(last + kDelay);
        ASSERT_EQ(levels.CountLevels(), 2) << c.name;
        EXPECT_EQ(levels.GetModel(1).CountItems(), c.itemsAfter) << c.name;
        EXPECT_EQ(levels.GetModel(0).GetHighlight(), c.menuHighlight) << c.name;
        EXPECT_EQ(levels.GetState(), ZPopupMenuModel::kOpen) << c.name;
    }
    // A click opens the clicked item's submenu without the delay.
    ZSubmenuTracker levels(group, ZPoint(100, 100), ZRect(0, 0, 800, 600), false);
    const ZPoint remove = At(levels.GetRect(0), levels.GetRect(0).left + 20, 1);
    levels.OnMotion(remove, 0);
    levels.OnButtonPress(remove);
    levels.OnButtonRelease(remove);
    ASSERT_EQ(levels.CountLevels(), 2);
    EXPECT_EQ(levels.GetModel(1).CountItems(), 2);
    EXPECT_EQ(levels.GetState(), ZPopupMenuModel::kOpen);
}

} // namespace
} // namespace osmy
