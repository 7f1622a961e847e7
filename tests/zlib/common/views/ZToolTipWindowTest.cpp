// The native tooltip window: fed by the window with mouse moves and its clock, it shows the
// model's tip above everything and goes when the tip pops, the pointer leaves or the window goes.

#include "WindowTestSupport.h"

#include "ZElement.h"
#include "ZMenu.h"
#include "ZPopupMenu.h"
#include "ZToolTipControl.h"
#include "ZToolTipWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A pop-up menu whose menu a click closes: the answer of a menu closed by a click elsewhere.
class ClosedByAClick : public ZMenuTracker
{
public:
    int Track(ZMenu&, int, int, ZWindowHandle) override
    {
        ++opened;
        return 0;
    }
    int opened = 0;
};

// A click on a pop-up menu control opens its menu, which takes the pointer's moves until a click
// on another control ("a") closes it. The control's tip, whose delay began before the click,
// never comes up over the other control, nor does a tip that showed stay; the other control's
// tip comes once the pointer moves on it, and the control's own after it moves there again.
TEST_F(ZToolTipWindowTest, NoTipComesForTheControlAClickOpenedAMenuFrom)
{
    ClosedByAClick tracker;
    ZMenuTracker* previous = ZMenu::SetTracker(&tracker);
    auto popup = boost::shared_ptr<ZPopupMenu>(new ZPopupMenu(
        ParseWindowElement("<view name=\"tr\" class=\"ZPopupMenuClass\"><rect name=\"bounds\" left=\"10\" top=\"50\" "
                           "width=\"80\" height=\"20\"/><tooltip type=\"short\" text=\"T/R\"/></view>"),
        &app));
    window->GetRootView()->AddSubview(popup);
    auto element = boost::shared_ptr<ZElement>(new ZElement(
        ParseWindowElement("<element name=\"Mode\" type=\"ZDISCRETE\" int32value=\"0\"><discrete name=\"Low\"/>"
                           "<discrete name=\"High\"/></element>"),
        &app));
    popup->SetElement(element);
    ZNativeWindow& native = *window->GetNativeWindow();
    auto click = [&](int x, int y, std::uint32_t time) {
        native.OnButton(1, true, ZPoint(x, y), {}, time);
        native.OnButton(1, false, ZPoint(x, y), {}, time + 10);
    };
    auto shown = [&] { return Tip() != nullptr && Tip()->IsVisible(); };
    for (int rest : {300, 1000}) { // before its tip came, and while it shows
        native.OnPointerLeft();
        native.OnMotion(ZPoint(30, 60), {});
        world.loop.Advance(rest);
        EXPECT_EQ(shown(), rest >= ZToolTipControl::kInitialDelay) << rest;
        click(30, 60, static_cast<std::uint32_t>(rest) * 10);
        EXPECT_EQ(tracker.opened, rest == 300 ? 1 : 2);
        EXPECT_FALSE(shown()) << rest;
        world.loop.Advance(2 * ZToolTipControl::kInitialDelay);
        EXPECT_FALSE(shown()) << "a tip came " << rest << " ms after the pointer last moved";
    }
    native.OnMotion(ZPoint(20, 20), {});
    world.loop.Advance(1000);
    ASSERT_TRUE(shown());
    EXPECT_EQ(Tip()->GetTitle(), "Hum Depth");
    native.OnMotion(ZPoint(30, 60), {});
    world.loop.Advance(1000);
    ASSERT_TRUE(shown());
    EXPECT_EQ(Tip()->GetTitle(), "T/R");

    popup->SetElement({});
    ZMenu::SetTracker(previous);
}

// The module-wide switch holds for every tool, those that showed by themselves too, and a
// switch turned on reaches views that attached while it was off.
TEST_F(ZToolTipWindowTest, TheSwitchTurnsEveryTipOffAndOnAgain)
{
    auto showsAfterRest = [&](int x) {
        window->GetNativeWindow()->OnMotion(ZPoint(x, 20), {});
        world.loop.Advance(1000);
        return Tip() != nullptr && Tip()->IsVisible();
    };
    ASSERT_TRUE(showsAfterRest(20));
    SetToolTipsEnabled(false);
    world.loop.Advance(ZWindow::kToolTipTickMs);
    EXPECT_FALSE(Tip()->IsVisible()) << "a tip that shows goes when the switch goes off";
    window->GetNativeWindow()->OnPointerLeft();
    EXPECT_FALSE(showsAfterRest(21));
    EXPECT_FALSE(showsAfterRest(22));
    SetToolTipsEnabled(true);
    window->GetNativeWindow()->OnPointerLeft();
    EXPECT_TRUE(showsAfterRest(20));

    // A window made while the switch was off.
    SetToolTipsEnabled(false);
    const std::string tip = "<subviews><view class=\"ZViewClass\" name=\"b\"><rect name=\"bounds\" left=\"10\" "
                            "top=\"10\" width=\"50\" height=\"20\"/><tooltip type=\"short\" text=\"Hum Q\"/></view>"
                            "</subviews>";
    window = boost::shared_ptr<ZWindow>(new ZWindow(ParseWindowElement(WindowTypeXML("", tip)), &app));
    window->CreateNativeWindow(nullptr, ZWindowHandle{});
    window->Show();
    EXPECT_FALSE(showsAfterRest(20));
    SetToolTipsEnabled(true);
    ASSERT_TRUE(showsAfterRest(21));
    EXPECT_EQ(Tip()->GetTitle(), "Hum Q");
}

// A line break starts a new line: the tip grows a line instead of drawing the break.
TEST_F(ZToolTipWindowTest, TipsLayOutSeveralLines)
{
    EXPECT_EQ(ZToolTipWindow::SplitLines("Reduction: 15.0dB\n2.9 kHz - 4.3 kHz"),
              (std::vector<std::string>{"Reduction: 15.0dB", "2.9 kHz - 4.3 kHz"}));
    EXPECT_EQ(ZToolTipWindow::SplitLines("a\r\nb\rc\td"), (std::vector<std::string>{"a", "b", "c d"}));

    boost::shared_ptr<ZView> view;
    ASSERT_TRUE(window->FindView("a", view));
    view->SetToolTip(ZString("Reduction: 15.0dB\n2.9 kHz - 4.3 kHz"));
    window->GetNativeWindow()->OnMotion(ZPoint(20, 20), {});
    world.loop.Advance(1000);
    ASSERT_NE(Tip(), nullptr);
    const ZRect rect = Tip()->GetWindowRect();
    EXPECT_EQ(rect.bottom - rect.top, ZToolTipWindow::HeightFor(2));
    EXPECT_GT(ZToolTipWindow::HeightFor(2), ZToolTipWindow::HeightFor(1));
    // Ink on both lines, none of it the box a missing glyph draws (a column of ink as tall as a line).
    world.backend.PaintPending();
    const std::vector<std::uint32_t> pixels = world.backend.GetScreenPixels(Tip()->GetHandle());
    const int width = rect.right - rect.left;
    auto inkInRows = [&](int top, int bottom) {
        int ink = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 2; x < width - 2; ++x)
                if ((pixels[static_cast<std::size_t>(y * width + x)] & 0xff) < 0x80)
                    ++ink;
        return ink;
    };
    EXPECT_GT(inkInRows(2, ZToolTipWindow::kHeight - 2), 0) << "first line";
    EXPECT_GT(inkInRows(ZToolTipWindow::kHeight - 2, rect.bottom - rect.top - 2), 0) << "second line";
}

// A tip stays on the screen: at the right edge it moves left, at the bottom it shows above the
// pointer; a long text wraps into lines no wider than a tip may be.
TEST_F(ZToolTipWindowTest, TipsStayOnTheScreenAndWrapLongTexts)
{
    // The pointer at client (20, 20) is at screen (30, 40).
    const ZPoint pointer(30, 40);
    world.backend.SetScreenRect(ZRect(0, 0, 80, 70));
    window->GetNativeWindow()->OnMotion(ZPoint(20, 20), {});
    world.loop.Advance(1000);
    ASSERT_NE(Tip(), nullptr);
    ZRect rect = Tip()->GetWindowRect();
    EXPECT_EQ(rect.right, 80) << "moved left to end at the screen's edge";
    EXPECT_GE(rect.left, 0);
    EXPECT_EQ(rect.bottom, pointer.y - ZToolTipWindow::kGapAbove) << "above the pointer";
    EXPECT_GE(rect.top, 0);

    // Words run on to further lines; a word wider than a line breaks inside itself.
    const std::string words = "Lock or group the individual reduction sliders so that moving one moves all of "
                              "the locked bands by the same step, " + std::string(120, 'x');
    int width = 0;
    const std::vector<std::string> lines = ZToolTipWindow::LayoutLines(words, width);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_LE(width, ZToolTipWindow::kMaxWidth);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_FALSE(line.empty());
        joined += line;
    }
    std::string unspaced = words;
    std::erase(unspaced, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, unspaced) << "nothing is lost at the breaks";

    world.backend.SetScreenRect(ZRect(0, 0, 1280, 1024));
    boost::shared_ptr<ZView> view;
    ASSERT_TRUE(window->FindView("a", view));
    view->SetToolTip(ZString(words.c_str()));
    window->GetNativeWindow()->OnPointerLeft();
    window->GetNativeWindow()->OnMotion(ZPoint(21, 20), {});
    world.loop.Advance(1000);
    ASSERT_TRUE(Tip()->IsVisible());
    rect = Tip()->GetWindowRect();
    EXPECT_EQ(rect.bottom - rect.top, ZToolTipWindow::HeightFor(lines.size()));
    EXPECT_EQ(rect.right - rect.left, width);
}

} // namespace
} // namespace osmy
