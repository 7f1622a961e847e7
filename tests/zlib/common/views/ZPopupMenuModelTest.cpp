/*
 * Tests a pop-up menu model that lays out a ZMenu's entries, moves through open, picked and
 * dismissed states on mouse, key and focus input, and paints its highlight into a bitmap. The
 * fixture builds one four-entry menu. Each test makes a fresh model from that menu, feeds it
 * events, and checks item rectangles, state, the picked native id and sampled pixels. A picked id
 * is the id given to InsertItem plus one, and 0 means nothing was picked.
 */
#include "ZBitmap.h"
#include "ZMenu.h"
#include "ZPopupMenuModel.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

// "A", a separator, "B" greyed, "C": native ids 1, -, 3, 4.
class ZPopupMenuModelTest : public ::testing::Test
{
protected:
    // The menu is rebuilt for every test, so a model never sees state left over from an earlier
    // test.
    ZPopupMenuModelTest() : menu("popupmenu", true)
    {
        // The second argument is the caller id: 0 here, then 2 and 3 below, which give native ids
        // 1, 3 and 4.
        menu.InsertItem(ZString("A\tCtrl+A"), 0, 0);
        menu.InsertSeparator(0);
        menu.InsertItem(ZString("B"), 2, 0);
        menu.InsertItem(ZString("C"), 3, 0);
        // Greys "B" by its caller id 2, which is menu index 2 because the separator holds index 1.
        menu.EnableItem(2, false);
    }
    // Integer midpoint of a rectangle. For the first item's rect (2, 2, w - 2, 22) the y
    // coordinate is 12.
    static ZPoint Middle(const ZRect& r) { return ZPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    ZMenu menu;
};

TEST_F(ZPopupMenuModelTest, LayoutStacksItemsAndSeparators)
{
    ZPopupMenuModel model(menu);
    ASSERT_EQ(model.CountItems(), 4);
    // Items sit 2 pixels inside each edge and are 20 pixels tall, so the first one spans y 2 to
    // 22.
    EXPECT_EQ(model.GetItemRect(0), ZRect(2, 2, model.GetWidth() - 2, 22));
    EXPECT_EQ(model.GetItemRect(1).bottom - model.GetItemRect(1).top, ZPopupMenuModel::kSeparatorHeight);
    // The height is a 2-pixel top inset, three 20-pixel items, the 8-pixel separator and a 2-pixel
    // bottom inset, 72 in all.
    EXPECT_EQ(model.GetHeight(), 2 + 3 * 20 + 8 + 2);
    EXPECT_EQ(model.ItemAt(Middle(model.GetItemRect(3))), 3);
    // A point left of the pop-up hits no item, so ItemAt returns -1.
    EXPECT_EQ(model.ItemAt(ZPoint(-1, 5)), -1);
}

TEST_F(ZPopupMenuModelTest, ClicksPickOnlyAfterTheOpeningRelease)
{
    struct Step {
        enum Kind { kMove, kPress, kRelease } kind;
        int item; // -1: outside the pop-up
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        ZPopupMenuModel::State state;
        int picked;
    };
    // The release that opened the menu picks nothing. A press or a move on a pickable item
    // followed by a release picks it. Greyed items and separators leave the menu open. A press
    // outside dismisses it whatever the release that follows.
    const Case cases[] = {
        {"opening release", {{Step::kRelease, 0}}, ZPopupMenuModel::kOpen, 0},
        {"move then release", {{Step::kMove, 3}, {Step::kRelease, 3}}, ZPopupMenuModel::kPicked, 4},
        {"click", {{Step::kPress, 0}, {Step::kRelease, 0}}, ZPopupMenuModel::kPicked, 1},
        {"greyed item", {{Step::kPress, 2}, {Step::kRelease, 2}}, ZPopupMenuModel::kOpen, 0},
        {"separator", {{Step::kPress, 1}, {Step::kRelease, 1}}, ZPopupMenuModel::kOpen, 0},
        {"press outside", {{Step::kPress, -1}, {Step::kRelease, 0}}, ZPopupMenuModel::kDismissed, 0},
    };
    for (const Case& c : cases) {
        // A new model per case, so each case starts from the just-opened state.
        ZPopupMenuModel model(menu);
        for (const Step& s : c.steps) {
            // The "outside" point is 5 pixels past the right edge, inside the first item's rows.
            const ZPoint p = s.item < 0 ? ZPoint(model.GetWidth() + 5, 3) : Middle(model.GetItemRect(s.item));
            if (s.kind == Step::kMove)
                model.OnMotion(p);
            else if (s.kind == Step::kPress)
                model.OnButtonPress(p);
            else
                model.OnButtonRelease(p);
        }
        EXPECT_EQ(model.GetState(), c.state) << c.name;
        EXPECT_EQ(model.GetPickedId(), c.picked) << c.name;
    }
}

TEST_F(ZPopupMenuModelTest, KeysSkipWhatCannotBePicked)
{
    ZPopupMenuModel model(menu);
    // Key 40 moves the highlight forward. From no highlight it lands on item 0.
    model.OnKey(40);
    EXPECT_EQ(model.GetHighlight(), 0);
    model.OnKey(40); // past the separator and the greyed item
    EXPECT_EQ(model.GetHighlight(), 3);
    model.OnKey(40); // wraps
    EXPECT_EQ(model.GetHighlight(), 0);
    // Key 38 moves backward and wraps from item 0 to item 3, passing over the greyed item and the
    // separator.
    model.OnKey(38);
    EXPECT_EQ(model.GetHighlight(), 3);
    // Key 13 picks the highlighted item, whose native id is 4.
    model.OnKey(13);
    EXPECT_EQ(model.GetState(), ZPopupMenuModel::kPicked);
    EXPECT_EQ(model.GetPickedId(), 4);

    ZPopupMenuModel escaped(menu);
    // Key 27 closes the menu without a pick.
    escaped.OnKey(27);
    EXPECT_EQ(escaped.GetState(), ZPopupMenuModel::kDismissed);
    ZPopupMenuModel unfocused(menu);
    unfocused.OnKey(13); // nothing highlighted: nothing picked
    EXPECT_EQ(unfocused.GetState(), ZPopupMenuModel::kOpen);
    // Losing focus dismisses even a menu with nothing highlighted.
    unfocused.OnFocusLost();
    EXPECT_EQ(unfocused.GetState(), ZPopupMenuModel::kDismissed);
}

TEST_F(ZPopupMenuModelTest, RenderShowsTheHighlight)
{
    ZPopupMenuModel model(menu);
    // A bitmap the size of the model with no drawing context, rendered into directly.
    ZBitmap image(model.GetWidth(), model.GetHeight(), static_cast<ZDrawingContext*>(nullptr), 0, false);
    model.OnMotion(Middle(model.GetItemRect(3)));
    model.Render(image);
    // Pixels are read only between LockPixels and UnlockPixels.
    image.LockPixels(true);
    // Both samples sit 6 pixels in from the right edge and 2 pixels below the item's top. One is
    // on the highlighted item and one on an unhighlighted item.
    const std::uint32_t lit = image.GetPixel(model.GetWidth() - 6, model.GetItemRect(3).top + 2);
    const std::uint32_t plain = image.GetPixel(model.GetWidth() - 6, model.GetItemRect(0).top + 2);
    image.UnlockPixels();
    EXPECT_EQ(lit, 0xff337accu);
    EXPECT_EQ(plain, 0xfff2f2f2u);
}

} // namespace
} // namespace osmy
