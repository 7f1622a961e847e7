// The native tooltip window: fed by the window with mouse moves and its clock, it shows the
// model's tip above everything and goes when the tip pops, the pointer leaves or the window goes.

#include "WindowTestSupport.h"

#include "ZToolTipControl.h"
#include "ZToolTipWindow.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

class ZToolTipWindowTest : public ::testing::Test
{
protected:
    ZToolTipWindowTest()
    {
        SetToolTipsEnabled(true);
        const std::string tip = "<subviews><view class=\"ZViewClass\" name=\"a\"><rect name=\"bounds\" left=\"10\" top=\"10\" "
                                "width=\"50\" height=\"20\"/><tooltip type=\"short\" text=\"Hum Depth\"/></view>"
                                "<view class=\"ZViewClass\" name=\"b\"><rect name=\"bounds\" left=\"100\" top=\"10\" "
                                "width=\"50\" height=\"20\"/><tooltip type=\"short\" text=\"\"/></view></subviews>";
        window = boost::shared_ptr<ZWindow>(new ZWindow(ParseWindowElement(WindowTypeXML("", tip)), &app));
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        window->Show();
    }
    ZNativeWindow* Tip() const
    {
        return window->GetToolTipWindow() ? window->GetToolTipWindow()->GetNativeWindow() : nullptr;
    }

    ZWindowWorld world;
    ZWindowTestApp app;
    boost::shared_ptr<ZWindow> window;
};

TEST_F(ZToolTipWindowTest, ShowsTheTipAfterItsDelayAndHidesItWhenItPops)
{
    ASSERT_NE(window->GetToolTipControl(), nullptr);
    window->GetNativeWindow()->OnMotion(ZPoint(20, 20), {});
    world.loop.Advance(700);
    EXPECT_EQ(Tip(), nullptr) << "no tip before the initial delay";
    world.loop.Advance(200);
    ASSERT_NE(Tip(), nullptr);
    EXPECT_TRUE(Tip()->IsVisible());
    EXPECT_EQ(Tip()->GetKind(), ZNativeKind::kToolTip);
    EXPECT_EQ(Tip()->GetTitle(), "Hum Depth");
    // Below and right of the pointer, in screen coordinates (the window sits at 10, 20).
    const ZRect rect = Tip()->GetWindowRect();
    EXPECT_EQ(rect.left, 10 + 20 + ZToolTipWindow::kOffset);
    EXPECT_EQ(rect.top, 20 + 20 + ZToolTipWindow::kOffset);
    EXPECT_GT(rect.right - rect.left, 2 * ZToolTipWindow::kPadding);
    world.backend.PaintPending();
    EXPECT_EQ(world.backend.GetScreenPixels(Tip()->GetHandle()).size(),
              static_cast<std::size_t>((rect.right - rect.left) * (rect.bottom - rect.top)))
        << "the tip was painted";

    world.loop.Advance(ZToolTipControl::kAutoPopDelay + 200);
    EXPECT_FALSE(Tip()->IsVisible()) << "popped";
}

TEST_F(ZToolTipWindowTest, AToolWithoutTextShowsTheWindowsName)
{
    window->GetNativeWindow()->OnMotion(ZPoint(110, 20), {});
    world.loop.Advance(1000);
    ASSERT_NE(Tip(), nullptr);
    EXPECT_TRUE(Tip()->IsVisible());
    EXPECT_EQ(window->GetToolTipControl()->GetShownText().ToUTF8String(), "w");
    EXPECT_EQ(Tip()->GetTitle(), "w");
}

TEST_F(ZToolTipWindowTest, GoesWhenThePointerLeavesOrTheWindowGoes)
{
    window->GetNativeWindow()->OnMotion(ZPoint(20, 20), {});
    world.loop.Advance(1000);
    ASSERT_NE(Tip(), nullptr);
    ASSERT_TRUE(Tip()->IsVisible());
    window->GetNativeWindow()->OnPointerLeft();
    EXPECT_FALSE(Tip()->IsVisible());

    window->GetNativeWindow()->OnMotion(ZPoint(20, 20), {});
    world.loop.Advance(1000);
    ASSERT_TRUE(Tip()->IsVisible());
    ASSERT_EQ(world.backend.GetWindowCount(), 2u) << "the window and its tip";
    window->DestroyNativeWindow();
    EXPECT_EQ(window->GetToolTipWindow(), nullptr);
    EXPECT_EQ(world.backend.GetWindowCount(), 0u);
    world.loop.Advance(1000); // no timer fires into the gone tip
}

} // namespace
} // namespace osmy
