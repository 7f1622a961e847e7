/*
 * Checks how ZBox places its children. Row builds a horizontal box of plain views with given
 * lengths, flex weights and width limits, then runs SizeChanged. Lefts and Widths read the results
 * back in subview order. Other tests cover cross-axis alignment, box limits summed from visible
 * children, building from XML, and the ZBOXREDISTIBUTE message. ZSplitterBarTest drags a bar
 * inside a window, while a ResizeListener parent counts ZCHILDRESIZED notices.
 */
#include "ControlTestSupport.h"

#include "ZBox.h"
#include "ZException.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

// A child: fixed when flex is 0 (its length is `length`), else flexible within min..max.
struct Child
{
    // The child's starting width, and the width it keeps when flex is 0.
    int length;
    int flex;
    // The defaults 1 and 10000 leave a flexible child practically unbounded unless a case narrows
    // them.
    int min = 1;
    int max = 10000;
};

class ZBoxTest : public ControlTest
{
protected:
    boost::shared_ptr<ZBox> Row(int width, int height, const std::vector<Child>& children, int packing = 0)
    {
        // Judging by the cases, packing 0 starts children at the left, 1 packs them at the end and
        // 2 centres them.
        auto box = boost::make_shared<ZBox>("box", ZRect(0, 0, width, height), ZBox::kHorizontal, packing, &app);
        int i = 0;
        for (const Child& c : children) {
            // Children are named c0, c1 and so on, each 10 high.
            auto v = boost::make_shared<ZView>(std::string("c").append(std::to_string(i++)).c_str(), ZRect(0, 0, c.length, 10), &app, 0);
            v->SetFlex(c.flex);
            v->SetMinWidth(c.min);
            v->SetMaxWidth(c.max);
            box->AddSubview(v);
        }
        // Layout is applied here, before the box is returned.
        box->SizeChanged();
        return box;
    }
    static std::vector<int> Lefts(ZBox& box)
    {
        std::vector<int> out;
        for (int i = 0; i < box.CountSubviews(); ++i) {
            boost::shared_ptr<ZView> v;
            box.GetSubview(i, v);
            out.push_back(v->GetFrame().left);
        }
        return out;
    }
    static std::vector<int> Widths(ZBox& box)
    {
        std::vector<int> out;
        for (int i = 0; i < box.CountSubviews(); ++i) {
            boost::shared_ptr<ZView> v;
            box.GetSubview(i, v);
            out.push_back(v->GetWidth());
        }
        return out;
    }
};

TEST_F(ZBoxTest, SizingSharesTheRoomByWeightWithinLimits)
{
    // Worked numbers. With 300 wide and one fixed child of 100, 200 is left and weights 1:1 give
    // 100 each. In the second case weights 1:2 would give the last child 133, but its maximum caps
    // it at 50 and the rest goes to the middle child (150). 100 over three weights is 33 remainder
    // 1, which goes to the first child (34).
    struct Case
    {
        const char* what;
        int width;
        std::vector<Child> children;
        int packing;
        std::vector<int> widths;
        std::vector<int> lefts;
    } const cases[] = {
        {"equal weights", 300, {{100, 0}, {5, 1}, {5, 1}}, 0, {100, 100, 100}, {0, 100, 200}},
        {"second stops at its maximum", 300, {{100, 0}, {5, 1}, {5, 2, 1, 50}}, 0, {100, 150, 50}, {0, 100, 250}},
        {"remainder to the first", 100, {{5, 1}, {5, 1}, {5, 1}}, 0, {34, 33, 33}, {0, 34, 67}},
        {"remainder counted off on a fixed child", 102, {{2, 0}, {5, 1}, {5, 1}, {5, 1}}, 0, {2, 33, 33, 33}, {0, 2, 35, 68}},
        {"minimums overflow", 50, {{5, 1, 40}, {5, 1, 30}}, 0, {40, 30}, {0, 40}},
        {"centre packing", 200, {{50, 0}, {30, 0}}, 2, {50, 30}, {60, 110}},
        {"end packing", 200, {{50, 0}, {30, 0}}, 1, {50, 30}, {120, 170}},
    };
    for (const Case& c : cases) {
        auto box = Row(c.width, 40, c.children, c.packing);
        EXPECT_EQ(Widths(*box), c.widths) << c.what;
        EXPECT_EQ(Lefts(*box), c.lefts) << c.what;
    }
}

// The box is 100 x 50 and the child 30 x 10. Centre puts the top at (50 - 10) / 2 = 20 and end at
// 40. Stretch fills 50 unless capped: a maximum of 20 is centred at top 15, and a minimum of 60
// overflows to top -5.
TEST_F(ZBoxTest, ChildrenAreAlignedAcrossTheBox)
{
    struct Case
    {
        int align;
        int minHeight, maxHeight;
        int top, height;
    } const cases[] = {
        {ZView::kAlignCentre, 1, 10000, 20, 10},
        {ZView::kAlignBegin, 1, 10000, 0, 10},
        {ZView::kAlignEnd, 1, 10000, 40, 10},
        {ZView::kAlignStretch, 1, 10000, 0, 50},
        {ZView::kAlignStretch, 1, 20, 15, 20},
        {ZView::kAlignStretch, 60, 100, -5, 60},
    };
    for (const Case& c : cases) {
        auto box = boost::make_shared<ZBox>("box", ZRect(0, 0, 100, 50), ZBox::kHorizontal, 0, &app);
        auto v = boost::make_shared<ZView>("v", ZRect(0, 0, 30, 10), &app, 0);
        v->SetAlign(c.align);
        v->SetMinHeight(c.minHeight);
        v->SetMaxHeight(c.maxHeight);
        box->AddSubview(v);
        box->SizeChanged();
        EXPECT_EQ(v->GetFrame().top, c.top) << c.align << " " << c.maxHeight;
        EXPECT_EQ(v->GetHeight(), c.height) << c.align << " " << c.maxHeight;
    }
}

// Fixed children add their length to both sums, e.g. a minimum of 100 + 20 + 7 = 127. Hiding the
// fixed 100 drops the minimum to 27.
TEST_F(ZBoxTest, LimitsComeFromTheVisibleChildren)
{
    auto box = Row(300, 40, {{100, 0}, {5, 1, 20, 80}, {7, 0}});
    box->SizeChanged();
    EXPECT_EQ(box->GetMinWidth(), 100 + 20 + 7);
    EXPECT_EQ(box->GetMaxWidth(), 100 + 80 + 7);
    EXPECT_EQ(box->GetMinHeight(), 1);
    EXPECT_EQ(box->GetMaxHeight(), 10000);
    boost::shared_ptr<ZView> fixed;
    box->GetSubview(0, fixed);
    fixed->Hide();
    EXPECT_EQ(box->GetMinWidth(), 27);

    auto column = boost::make_shared<ZBox>("col", ZRect(0, 0, 50, 200), ZBox::kVertical, 0, &app);
    column->SetMinHeight(33);
    EXPECT_EQ(column->GetMinHeight(), 33); // without subviews: its own
}

// A vertical box packed at the end holds a view, a debug spacer and a splitter. The unknown
// <bogus/> tag is skipped, which leaves three subviews.
TEST_F(ZBoxTest, DescriptionBuildsViewsSpacersAndSplitters)
{
    auto box = FromXML<ZBox>(
        "<view name=\"b\" class=\"ZBoxClass\" orient=\"vertical\" packing=\"end\"><rect name=\"bounds\" left=\"0\" "
        "top=\"0\" width=\"60\" height=\"100\"/><boxviews><view name=\"a\" class=\"ZViewClass\"><rect name=\"bounds\" "
        "left=\"0\" top=\"0\" width=\"60\" height=\"20\"/></view><spacer flex=\"1\" debug=\"true\"/><splitter size=\"6\" "
        "grippy=\"true\"/><bogus/></boxviews></view>");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetOrientation(), ZBox::kVertical);
    EXPECT_EQ(box->GetPacking(), ZBox::kPackEnd);
    ASSERT_EQ(box->CountSubviews(), 3);
    boost::shared_ptr<ZView> spacer, bar;
    box->GetSubview(1, spacer);
    box->GetSubview(2, bar);
    // The spacer's debug flag gives it a red background.
    EXPECT_EQ(spacer->GetMaxHeight(), 0); // no "maxsize": stays at 0
    EXPECT_TRUE(spacer->GetDrawsBackground());
    EXPECT_EQ(spacer->GetBackgroundColor(), ZColor(255, 0, 0, 255));
    auto splitter = boost::dynamic_pointer_cast<ZSplitterBar>(bar);
    ASSERT_TRUE(splitter);
    // A splitter in a vertical box runs horizontally, and its size attribute sets its height.
    EXPECT_EQ(splitter->GetOrientation(), ZBox::kHorizontal);
    EXPECT_TRUE(splitter->IsGrippy());
    EXPECT_EQ(splitter->GetHeight(), 6);
    // Extracting a header from this box throws a ZException.
    EXPECT_THROW(box->ExtractHeader(), ZException);

    struct Case
    {
        const char* view;
        const char* text;
    } const bad[] = {
        {"<view name=\"x\"/>", "ERROR (ZView::LayoutSubviews) no class name found in XML!\n"},
        {"<view name=\"x\" class=\"NoSuchClass\"/>",
         "ERROR (ZView::LayoutSubviews) 'NoSuchClass' class (name='x') found in XML, unable to make instance!\n"},
    };
    // A child view with no class, or with an unknown class, aborts the whole build with a
    // ZException of code -1 and the exact message shown.
    for (const Case& c : bad) {
        try {
            FromXML<ZBox>(std::string("<view name=\"b\" class=\"ZBoxClass\"><boxviews>") + c.view +
                          "</boxviews></view>");
            ADD_FAILURE() << c.view;
        } catch (const ZException& e) {
            EXPECT_EQ(e.GetMessage().ToStdString(), c.text);
            EXPECT_EQ(e.GetCode(), -1);
        }
    }
}

// The row is 200 wide. The two fixed children (50 each, limits 40..70) leave 100 for the flexible
// one.
TEST_F(ZBoxTest, RedistributionKeepsWithinLimitsAndNeedsItsItems)
{
    auto box = Row(200, 40, {{50, 0, 40, 70}, {50, 0, 40, 70}, {20, 1}});
    auto redistribute = [&](int mode, std::vector<std::pair<const char*, int>> items) {
        auto m = boost::make_shared<ZMessage>(ZBOXREDISTIBUTE);
        if (mode >= 0)
            m->AddItem<ZResizeTargetMode>("Mode", static_cast<ZResizeTargetMode>(mode));
        for (auto& [k, v] : items)
            m->AddInt32(k, v);
        box->HandleZMessage(m);
    };
    // Mode 2 moves 10 from View2 to View1: 50, 50 becomes 60, 40.
    redistribute(2, {{"View1", 0}, {"View2", 1}, {"Offset", 10}});
    EXPECT_EQ(Widths(*box), (std::vector<int>{60, 40, 100}));
    // From 60, 40 an offset of 5 would give 65, 35, below View2's minimum of 40, so nothing
    // changes.
    redistribute(2, {{"View1", 0}, {"View2", 1}, {"Offset", 5}}); // 35 is below the minimum
    EXPECT_EQ(Widths(*box), (std::vector<int>{60, 40, 100}));
    redistribute(2, {{"View1", 0}, {"View2", 2}, {"Offset", 1}}); // a flexible view
    redistribute(0, {{"View", 7}, {"Offset", 1}});                 // no such view
    EXPECT_EQ(Widths(*box), (std::vector<int>{60, 40, 100}));
    // Mode 0 with one view grows View 1 from 40 to 45, and the flexible child absorbs it, 100
    // becoming 95.
    redistribute(0, {{"View", 1}, {"Offset", 5}});
    EXPECT_EQ(Widths(*box), (std::vector<int>{60, 45, 95}));

    struct Case
    {
        int mode;
        std::vector<std::pair<const char*, int>> items;
        const char* text;
    } const missing[] = {
        {-1, {{"Offset", 1}}, "Couldn't find mode in Message"},
        {0, {{"View", 1}}, "Couldn't find Offset in Message"},
        {1, {{"Offset", 1}}, "Couldn't find View in Message"},
        {2, {{"Offset", 1}, {"View2", 1}}, "Couldn't find View1 in Message"},
        {2, {{"Offset", 1}, {"View1", 1}}, "Couldn't find View2 in Message"},
    };
    // Each missing item aborts with its own message, checked in the order mode, Offset, View,
    // View1, View2.
    for (const Case& c : missing) {
        try {
            redistribute(c.mode, c.items);
            ADD_FAILURE() << c.text;
        } catch (const ZException& e) {
            EXPECT_EQ(e.GetMessage().ToStdString(), c.text);
        }
    }
}

// A view that counts the ZCHILDRESIZED notices of its children.
class ResizeListener : public ZView
{
public:
    ResizeListener(const char* name, const ZRect& frame, ZLooper* looper) : ZView(name, frame, looper, 0) {}
    // Incremented once per notice, so a drag that resizes the box shows 1.
    void ChildResized() override { ++resized; }
    int resized = 0;
};

class ZSplitterBarTest : public ZBoxTest
{
protected:
    // A 50 x 40 side view whose width may range from 20 to 100.
    static std::string Side(const char* name)
    {
        return std::string("<view name=\"") + name + "\" class=\"ZViewClass\"><rect name=\"bounds\" left=\"0\" "
               "top=\"0\" width=\"50\" height=\"40\"/><constraint minwidth=\"20\" maxwidth=\"100\"/></view>";
    }
    // In a window: a listener holding a horizontal box [A 50, bar 6, B 50] at (0, 0), 106 x 40.
    ZBox* Split(const std::string& splitter)
    {
        auto parent = boost::make_shared<ResizeListener>("parent", ZRect(0, 0, 200, 100), &app);
        // listener is read by the tests, and parentView keeps the parent alive so it can be
        // removed from the root view after each case.
        listener = parent.get();
        parentView = parent;
        auto box = FromXML<ZBox>(
            "<view name=\"box\" class=\"ZBoxClass\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"106\" "
            "height=\"40\"/><constraint minwidth=\"50\" maxwidth=\"300\"/><boxviews>" +
            Side("A") + splitter + Side("B") +
            "</boxviews></view>");
        parent->AddSubview(box);
        Add(parent);
        return box.get();
    }
    // One press, one move and one release along y = 20, halfway down the 40-high box.
    void Drag(int from, int to)
    {
        Press(from, 20);
        Move(to, 20);
        Release(to, 20);
    }
    ResizeListener* listener = nullptr;
    boost::shared_ptr<ZView> parentView;
};

// The bar covers x 50..56, so a drag from 53 grabs it. By default A gains what B loses. With
// before or after set to "none", that side keeps its width. With after set to "grow", B keeps 50
// and the box widens to 116, which sends one notice to the parent. A drag of 40 would shrink B to
// 10, below its minimum of 20, so it is refused.
TEST_F(ZSplitterBarTest, DragsInEachMode)
{
    struct Case
    {
        const char* splitter;
        int drag;
        std::vector<int> widths; // A, bar, B
        int boxWidth;
        int resized;
    } const cases[] = {
        {"<splitter size=\"6\"/>", 10, {60, 6, 40}, 106, 0},
        {"<splitter size=\"6\"/>", -10, {40, 6, 60}, 106, 0},
        {"<splitter size=\"6\" before=\"none\"/>", 10, {50, 6, 40}, 106, 0},
        {"<splitter size=\"6\" after=\"none\"/>", 10, {60, 6, 50}, 106, 0},
        {"<splitter size=\"6\" after=\"grow\"/>", 10, {60, 6, 50}, 116, 1},
        {"<splitter size=\"6\" before=\"farthest\" after=\"farthest\"/>", 10, {60, 6, 40}, 106, 0},
        {"<splitter size=\"6\"/>", 40, {50, 6, 50}, 106, 0}, // B would be 10: refused
    };
    for (const Case& c : cases) {
        ZBox* box = Split(c.splitter);
        Drag(53, 53 + c.drag);
        EXPECT_EQ(Widths(*box), c.widths) << c.splitter << " " << c.drag;
        EXPECT_EQ(box->GetWidth(), c.boxWidth) << c.splitter;
        EXPECT_EQ(listener->resized, c.resized) << c.splitter;
        EXPECT_EQ(window->GetTrackingView(), nullptr);
        window->GetRootView()->RemoveSubview(parentView);
    }
}

TEST_F(ZSplitterBarTest, BarFollowsTheBoundaryAndShowsItsGrip)
{
    ZBox* box = Split("<splitter size=\"6\" grippy=\"true\"/>");
    boost::shared_ptr<ZView> bar;
    box->GetSubview(1, bar);
    EXPECT_EQ(bar->GetFrame().left, 50);
    Press(53, 20);
    EXPECT_EQ(window->GetCursor(), 8); // west-east sizing over a vertical bar
    Move(58, 20);
    // The bar moves by the distance since the previous move, so the two steps add up to 10 and the
    // bar ends at left 60.
    Move(63, 20); // two steps of 5, each since the last one
    Release(63, 20);
    EXPECT_EQ(window->GetCursor(), 5);
    EXPECT_EQ(bar->GetFrame().left, 60);
    EXPECT_EQ(Widths(*box), (std::vector<int>{60, 6, 40}));
    boost::shared_ptr<ZView> grip;
    bar->FindSubview("grippy", grip);
    ASSERT_TRUE(grip);
    EXPECT_TRUE(grip->IsVisible());
    // The grip spans the bar's full 40 height and is 4 wide.
    EXPECT_EQ(grip->GetHeight(), 40);
    EXPECT_EQ(grip->GetWidth(), 4);

    // A ZMOUSEMOVED message sent to the bar without a MovePoint item throws.
    auto move = boost::make_shared<ZMessage>(ZMOUSEMOVED);
    move->AddUInt32("MouseMods", 0);
    try {
        bar->HandleZMessage(move);
        ADD_FAILURE();
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetMessage().ToStdString(), "Couldn't find MovePoint in message");
    }
}

} // namespace
} // namespace osmy
