/*
 * Tests ZScrollView, which wraps a target view with a horizontal and a vertical ZScrollBar. It
 * shows each bar only when the target overflows in that direction, and derives each bar's range,
 * proportion and page step from the view and target sizes. The bars move the target's bounds
 * origin, and wheel input over the target scrolls the vertical bar. The fixture registers the
 * class and enlarges the root view. MakeHelp builds the view from XML with a 409 x 1400 target and
 * line steps of 1 and 14.
 */
#include "ControlTestSupport.h"

#include "ZException.h"
#include "ZScrollBar.h"
#include "ZScrollView.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

class ZScrollViewTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // Registers ZScrollViewClass with the app so the class named in the XML can be made.
        app.GetClassRegistry()->RegisterStandard<ZScrollView>("ZScrollViewClass");
        // A root of 500 x 200 is large enough for the scroll views these tests build and resize.
        window->GetRootView()->SetSize(500, 200);
    }
    // The help text's arrangement: a 409 x 1400 target in a 423 x 86 view, vertical steps of 14.
    ZScrollView* MakeHelp(int width = 423, int height = 86, const std::string& target = "ZViewClass")
    {
        const std::string xml =
            "<view name=\"scroll\" class=\"ZScrollViewClass\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"" +
            std::to_string(width) + "\" height=\"" + std::to_string(height) +
            "\"/><scrollsteps horz=\"1\" vert=\"14\"/><targetview><view name=\"help\" class=\"" + target +
            "\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"409\" height=\"1400\"/></view></targetview></view>";
        // Built from the parsed XML, added to the window, and returned as a plain pointer. The
        // window keeps the view alive.
        auto view = boost::shared_ptr<ZScrollView>(new ZScrollView(ParseWindowElement(xml), &app));
        return Add(view);
    }
};

TEST_F(ZScrollViewTest, HelpTextShowsOnlyTheVerticalBar)
{
    ZScrollView* scroll = MakeHelp();
    ASSERT_TRUE(scroll->GetTarget());
    ZScrollBar* h = scroll->GetHorizontalBar();
    ZScrollBar* v = scroll->GetVerticalBar();
    ASSERT_TRUE(h && v);
    EXPECT_FALSE(h->IsVisible()); // 423 - 14 = 409 covers the target's width
    EXPECT_TRUE(v->IsVisible());
    // The vertical bar is 14 pixels wide along the right edge and runs the full height because
    // there is no horizontal bar.
    EXPECT_EQ(v->GetFrame(), ZRect(409, 0, 423, 86));
    int min = -1, max = -1;
    v->GetScrollRange(min, max);
    EXPECT_EQ(min, 0);
    // The maximum is the target height minus the visible height: 1400 - 86 = 1314.
    EXPECT_EQ(max, 1314); // the last row can be scrolled into view
    // The proportion is the visible fraction, 86 / 1400, unless the bar's minimum thumb proportion
    // is larger.
    EXPECT_FLOAT_EQ(v->GetProportion(), std::max(86.0f / 1400.0f, v->GetMinimumProportion()));
    int line = 0, page = 0;
    v->GetSteps(&line, &page);
    EXPECT_EQ(line, 14);
    // The line step comes from scrollsteps vert="14", and the page step is the visible height, 86.
    EXPECT_EQ(page, 86);

    // One arrow click scrolls 14 pixels, one track click 86; the end shows the last row.
    Click(416, 80);
    EXPECT_EQ(scroll->GetTarget()->GetBoundsOrigin(), ZPoint(0, 14));
    Click(416, 60);
    EXPECT_EQ(scroll->GetTarget()->GetBoundsOrigin(), ZPoint(0, 100));
    v->SetValue(1314);
    // At the maximum, the target's bounds show its last 86 rows.
    EXPECT_EQ(scroll->GetTarget()->GetBounds(), ZRect(0, 1314, 409, 1400));
}

TEST_F(ZScrollViewTest, WheelOverTheTargetScrollsTheVerticalBar)
{
    ZScrollView* scroll = MakeHelp();
    ZScrollBar* v = scroll->GetVerticalBar();
    v->SetValue(50);
    // One wheel notch at a point over the target moves the vertical bar from 50 to 45, and the
    // target's origin follows.
    Native().OnWheel(ZPoint(100, 40), 1, {});
    EXPECT_EQ(v->GetValue(), 45.0f);
    EXPECT_EQ(scroll->GetTarget()->GetBoundsOrigin().y, 45);
}

TEST_F(ZScrollViewTest, WheelMessageNeedsEveryItem)
{
    ZScrollView* scroll = MakeHelp();
    const char* items[] = {"WheelPoint", "MouseMods", "WheelAxis", "WheelDelta"};
    // Each pass leaves out one of the four items. The exception message names the item that is
    // missing.
    for (int leave = 0; leave < 4; ++leave) {
        auto m = boost::shared_ptr<ZMessage>(new ZMessage(ZMOUSEWHEEL_CODE));
        if (leave != 0) m->AddPoint("WheelPoint", ZPoint(1, 1));
        if (leave != 1) m->AddUInt32("MouseMods", 1);
        if (leave != 2) m->AddUInt16("WheelAxis", 1);
        if (leave != 3) m->AddInt32("WheelDelta", 1);
        try {
            scroll->HandleZMessage(m);
            ADD_FAILURE() << items[leave];
        } catch (const ZException& e) {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), std::string("Couldn't find ") + items[leave] + " in Message");
        }
    }
}

TEST_F(ZScrollViewTest, GrowingUntilTheTargetFitsHidesBothBarsAndPullsTheOriginBack)
{
    ZScrollView* scroll = MakeHelp();
    scroll->GetVerticalBar()->SetValue(1314);
    // At 450 x 1450 the target fits both ways, so both bars hide and the origin scrolled to 1314
    // returns to 0.
    scroll->SetSize(450, 1450);
    EXPECT_FALSE(scroll->GetHorizontalBar()->IsVisible());
    EXPECT_FALSE(scroll->GetVerticalBar()->IsVisible());
    EXPECT_EQ(scroll->GetTarget()->GetBounds(), ZRect(0, 0, 409, 1400));

    // Narrower than the target, both bars show and each one leaves room for the other: 200 - 14
    // across and 86 - 16 down.
    scroll->SetSize(200, 86); // narrower than the target: both bars again
    EXPECT_TRUE(scroll->GetHorizontalBar()->IsVisible());
    EXPECT_TRUE(scroll->GetVerticalBar()->IsVisible());
    EXPECT_EQ(scroll->GetHorizontalBar()->GetWidth(), 200 - 14);
    EXPECT_EQ(scroll->GetVerticalBar()->GetHeight(), 86 - 16);
}

TEST_F(ZScrollViewTest, WithoutATargetNoBarsUntilOneIsSet)
{
    auto view = boost::shared_ptr<ZScrollView>(new ZScrollView(
        ParseWindowElement("<view name=\"s\" class=\"ZScrollViewClass\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
                           "width=\"100\" height=\"50\"/></view>"),
        &app));
    ZScrollView* scroll = Add(view);
    EXPECT_FALSE(scroll->GetTarget());
    // A 300 x 40 target in a 100 x 50 view overflows only horizontally, so only the horizontal bar
    // shows.
    auto target = boost::shared_ptr<ZView>(new ZView("t", ZRect(0, 0, 300, 40), &app, 0));
    scroll->SetTarget(target);
    EXPECT_TRUE(scroll->GetHorizontalBar()->IsVisible());
    EXPECT_FALSE(scroll->GetVerticalBar()->IsVisible());
    EXPECT_EQ(scroll->GetHorizontalBar()->GetTargetView(), target.get());

    // Detached, the bars go; attached again, they come back.
    window->GetRootView()->RemoveSubview(view);
    EXPECT_EQ(scroll->GetHorizontalBar(), nullptr);
    window->GetRootView()->AddSubview(view);
    ASSERT_NE(scroll->GetHorizontalBar(), nullptr);
    EXPECT_TRUE(scroll->GetHorizontalBar()->IsVisible());
}

TEST_F(ZScrollViewTest, ZoomScrollViewMakesZoomBars)
{
    auto view = boost::shared_ptr<ZZoomScrollView>(new ZZoomScrollView("z", ZRect(0, 0, 100, 50), &app));
    ZZoomScrollView* zoom = Add(view);
    // The zoom variant makes ZZoomScrollBar bars and still counts as a ZScrollViewClass.
    EXPECT_TRUE(dynamic_cast<ZZoomScrollBar*>(zoom->GetHorizontalBar()));
    EXPECT_TRUE(zoom->IsKindOf("ZScrollViewClass"));
    EXPECT_EQ(zoom->GetClassNameString().ToUTF8String(), "ZZoomScrollViewClass");
    EXPECT_THROW(zoom->ExtractHeader(), ZException);
}

} // namespace
} // namespace osmy
