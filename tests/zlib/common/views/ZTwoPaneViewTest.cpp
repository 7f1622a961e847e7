#include "WindowTestSupport.h"

#include "ZException.h"
#include "ZPluginWindow.h"
#include "ZTwoPaneView.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace osmy {
namespace {

using namespace test;

class ZTwoPaneViewTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZWindowTestApp app;
    boost::shared_ptr<ZWindow> window;
    boost::shared_ptr<ZTwoPaneView> twoPane;
    std::vector<boost::shared_ptr<ZRecordingWindowView>> panes;

    // Maximum 163, minimum 70, gap 4, 250 high, with the given number of panes; in the editor's kind
    // of window (whose views are detached when it closes) when asked.
    void Open(int paneCount, bool editorWindow = false)
    {
        const auto description = ParseWindowElement(WindowTypeXML("", "", 200, 300));
        window.reset(editorWindow ? new ZPluginWindow(description, &app) : new ZWindow(description, &app));
        twoPane.reset(new ZTwoPaneView(
            ParseWindowElement("<view name=\"two\" class=\"ZTwoPaneViewClass\" upperpanemax=\"163\" "
                               "upperpanemin=\"70\" seperatorsize=\"4\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
                               "width=\"200\" height=\"250\"/></view>"),
            &app));
        panes.clear();
        for (int i = 0; i < paneCount; ++i) {
            panes.push_back(boost::shared_ptr<ZRecordingWindowView>(
                new ZRecordingWindowView(i == 0 ? "upper" : "lower", ZRect(0, 0, 200, 10), &app, 0)));
            twoPane->AddSubview(panes.back());
        }
        window->GetRootView()->AddSubview(twoPane);
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        window->Show();
    }
    void Click(int x, int y)
    {
        static uint64_t clock = 0;
        window->GetNativeWindow()->OnButton(1, true, ZPoint(x, y), {}, clock += 1000);
        window->GetNativeWindow()->OnButton(1, false, ZPoint(x, y), {}, clock += 10);
    }
};

TEST_F(ZTwoPaneViewTest, LabelClickAnimatesTheGapBetweenMaximumAndMinimum)
{
    Open(2);
    EXPECT_EQ(panes[0]->GetHeight(), 163);
    EXPECT_EQ(panes[1]->GetHeight(), 83);
    EXPECT_EQ(panes[1]->GetFrame().top, 167);
    EXPECT_EQ(twoPane->GetLabelRect(), ZRect(0, 167, 100, 183)); // under the gap
    Click(50, 170);
    EXPECT_EQ(twoPane->GetDirection(), 2);
    EXPECT_EQ(ZWindow::GetTimerPeriod(twoPane->GetTimer()), 33u);
    EXPECT_EQ(std::count(panes[1]->codes.begin(), panes[1]->codes.end(), ZMOUSEDOWN), 0); // the label comes first
    world.loop.Advance(33 * 11);
    EXPECT_EQ(twoPane->GetUpperHeight(), 75);
    world.loop.Advance(33); // the twelfth tick moves the last 5 pixels
    EXPECT_EQ(twoPane->GetUpperHeight(), 70);
    EXPECT_EQ(twoPane->GetDirection(), 0);
    EXPECT_EQ(twoPane->GetTimer(), 0);
    EXPECT_EQ(panes[1]->GetHeight(), 176);
    EXPECT_EQ(twoPane->GetLabelRect(), ZRect(0, 54, 100, 70)); // on the gap from above

    Click(50, 60); // back towards the maximum
    EXPECT_EQ(twoPane->GetDirection(), 1);
    world.loop.Advance(33 * 20);
    EXPECT_EQ(twoPane->GetUpperHeight(), 163);
}

// An editor closed while the gap moves must not reopen with the panes stuck half way and the label
// hidden for good: the move the user asked for is finished when the view leaves its window.
TEST_F(ZTwoPaneViewTest, ClosedWhileMovingReopensAtTheTarget)
{
    Open(2, true);
    Click(50, 170); // shrinking towards the minimum
    world.loop.Advance(33 * 3);
    ASSERT_EQ(twoPane->GetUpperHeight(), 163 - 24);
    window->Hide();
    window->DetachViews();
    window->DestroyNativeWindow();
    EXPECT_EQ(twoPane->GetTimer(), 0);
    EXPECT_EQ(twoPane->GetDirection(), 0);
    EXPECT_EQ(twoPane->GetUpperHeight(), 70);

    window->CreateNativeWindow(nullptr, ZWindowHandle{});
    window->Show();
    EXPECT_EQ(panes[0]->GetHeight(), 70);
    EXPECT_EQ(panes[1]->GetHeight(), 176);
    EXPECT_EQ(panes[1]->GetFrame().top, 74);
    EXPECT_EQ(twoPane->GetLabelRect(), ZRect(0, 54, 100, 70));
    world.loop.Advance(33 * 20);
    EXPECT_EQ(twoPane->GetUpperHeight(), 70); // nothing left running
    Click(50, 60);
    EXPECT_EQ(twoPane->GetDirection(), 1);
}

TEST_F(ZTwoPaneViewTest, ClickOutsideTheLabelGoesToThePaneInItsOwnCoordinates)
{
    Open(2);
    window->GetNativeWindow()->OnButton(1, true, ZPoint(150, 200), {}, 5000);
    ASSERT_EQ(panes[1]->codes.back(), ZMOUSEDOWN);
    ZPoint point;
    ASSERT_TRUE(panes[1]->last->FindPoint("ClickPoint", &point));
    EXPECT_EQ(point, ZPoint(150, 33));
    EXPECT_EQ(twoPane->GetDirection(), 0);
}

TEST_F(ZTwoPaneViewTest, PaneCountRules)
{
    Open(1); // only the pane that exists is laid out
    EXPECT_EQ(panes[0]->GetHeight(), 163);
    Open(0);
    EXPECT_EQ(twoPane->CountSubviews(), 0);

    window.reset(new ZWindow(ParseWindowElement(WindowTypeXML("", "", 200, 300)), &app));
    auto three = boost::shared_ptr<ZTwoPaneView>(new ZTwoPaneView(
        ParseWindowElement("<view name=\"t\" upperpanemax=\"163\" upperpanemin=\"70\" seperatorsize=\"4\"/>"), &app));
    for (int i = 0; i < 3; ++i)
        three->AddSubview(boost::shared_ptr<ZView>(new ZView("p", ZRect(0, 0, 10, 10), &app, 0)));
    try {
        window->GetRootView()->AddSubview(three);
        window->AttachViews();
        FAIL();
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Too many children for ZTwoPaneView");
    }
}

} // namespace
} // namespace osmy
