#include "ControlTestSupport.h"

#include "ZException.h"
#include "ZScrollBar.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

// A scrolled view that records the scale messages it is handed.
class ZScaleTarget : public ZView
{
public:
    ZScaleTarget(const ZRect& frame, ZLooper* looper) : ZView("target", frame, looper, 0) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        float scale = 0;
        if (message && (message->mCode == ZSCALEHORIZONTAL || message->mCode == ZSCALEVERTICAL) &&
            message->FindFloat("Scale", &scale))
            scales.push_back(scale);
        ZView::HandleZMessage(message);
    }
    std::vector<float> scales;
};

class ZScrollBarTest : public ControlTest
{
protected:
    // A horizontal bar 200 x 16 at window (0, 50), or a vertical one 14 x 100 at (186, 0);
    // 16-pixel arrows along the horizontal bar.
    template <class Bar = ZScrollBar>
    Bar* MakeBar(int orientation)
    {
        const ZRect frame = orientation == 1 ? ZRect(0, 50, 200, 66) : ZRect(186, 0, 200, 100);
        auto bar = boost::shared_ptr<Bar>(new Bar("bar", frame, orientation, boost::shared_ptr<ZMessage>(), &app));
        return Add(bar);
    }
    ZRect Thumb(ZScrollBar* bar) { return bar->GetThumbRect(); }
};

TEST_F(ZScrollBarTest, ThumbGeometry)
{
    ZScrollBar* bar = MakeBar(1);
    EXPECT_FLOAT_EQ(bar->GetMinimumProportion(), 12.0f / 168.0f);
    struct Case
    {
        float proportion, value;
        int max;
        ZRect thumb;
    };
    const Case cases[] = {
        {0.5f, 0, 100, ZRect(16, 0, 100, 16)},
        {0.5f, 100, 100, ZRect(100, 0, 184, 16)}, // 84 pixels, ends at 184
        {0.5f, 50, 0, ZRect(16, 0, 100, 16)},     // no range: the thumb stays at the start
        {0.001f, 0, 100, ZRect(16, 0, 28, 16)},   // raised to the minimum of 12 pixels
        {0.5f, 250, 100, ZRect(100, 0, 184, 16)}, // past the range: drawn at the end
    };
    for (const Case& c : cases) {
        bar->SetScrollRange(0, c.max);
        bar->SetScrollProportion(c.proportion);
        bar->SetValue(c.value);
        EXPECT_EQ(Thumb(bar), c.thumb) << c.proportion << " " << c.value;
    }
}

TEST_F(ZScrollBarTest, PaintingNeverMovesTheValueOrTheTarget)
{
    ZScrollBar* bar = MakeBar(1);
    auto target = boost::shared_ptr<ZScaleTarget>(new ZScaleTarget(ZRect(0, 0, 100, 40), &app));
    Add(target);
    bar->SetTargetView(target.get());
    bar->SetScrollProportion(0.5f);
    bar->SetValue(80);
    EXPECT_EQ(target->GetBoundsOrigin(), ZPoint(80, 0));
    bar->SetScrollRange(0, 50); // the range shrinks under the value
    target->SetBoundsOrigin(0, 0);
    Pixel(0, 0); // paints the bar
    EXPECT_EQ(bar->GetValue(), 80.0f);
    EXPECT_EQ(target->GetBoundsOrigin(), ZPoint(0, 0));
}

TEST_F(ZScrollBarTest, ArrowsRepeatEveryFiftyMillisecondsWhileHeld)
{
    ZScrollBar* bar = MakeBar(1);
    bar->SetScrollProportion(0.5f);
    Press(190, 58); // second arrow
    EXPECT_EQ(bar->GetValue(), 1.0f); // once at once
    EXPECT_EQ(ZWindow::GetTimerPeriod(bar->GetRepeatTimer()), 50u);
    world.loop.Advance(100);
    EXPECT_EQ(bar->GetValue(), 3.0f);
    Move(100, 58); // off the arrow: the repeat stops
    world.loop.Advance(200);
    EXPECT_EQ(bar->GetValue(), 3.0f);
    Move(192, 60); // back: repeats again without a new delay
    world.loop.Advance(50);
    EXPECT_EQ(bar->GetValue(), 4.0f);
    Release(192, 60);
    EXPECT_EQ(bar->GetRepeatTimer(), 0);
    world.loop.Advance(200);
    EXPECT_EQ(bar->GetValue(), 4.0f);
    EXPECT_EQ(window->GetTrackingView(), nullptr);
}

TEST_F(ZScrollBarTest, TrackPagesAfterADelayUntilTheThumbReachesTheMouse)
{
    ZScrollBar* bar = MakeBar(1);
    bar->SetScrollProportion(0.5f);
    bar->SetSteps(1, 10);
    Press(150, 58); // the track after the thumb
    EXPECT_EQ(bar->GetValue(), 10.0f);
    EXPECT_EQ(ZWindow::GetTimerPeriod(bar->GetDelayTimer()), 500u);
    world.loop.Advance(499);
    EXPECT_EQ(bar->GetValue(), 10.0f);
    world.loop.Advance(1); // the delay gives way to the repeat
    EXPECT_EQ(bar->GetDelayTimer(), 0);
    world.loop.Advance(50);
    EXPECT_EQ(bar->GetValue(), 20.0f);
    world.loop.Advance(2000);
    EXPECT_EQ(bar->GetValue(), 60.0f); // thumb 66..150 now holds the mouse
    Release(150, 58);
}

TEST_F(ZScrollBarTest, WheelMovesFivePixelsPerNotch)
{
    ZScrollBar* vertical = MakeBar(0);
    ZScrollBar* horizontal = MakeBar(1);
    struct Case
    {
        ZScrollBar* bar;
        float start;
        std::uint16_t axis;
        int delta;
        float expected;
    };
    const Case cases[] = {
        {vertical, 50, 1, 1, 45}, {vertical, 2, 1, 1, 0},    {vertical, 50, 0, 1, 50},  {vertical, 98, 1, -1, 100},
        {horizontal, 50, 0, 1, 45}, {horizontal, 50, 1, 1, 55},
    };
    for (const Case& c : cases) {
        c.bar->SetValue(c.start);
        c.bar->MouseWheel(ZPoint(1, 1), 1, c.axis, c.delta);
        EXPECT_EQ(c.bar->GetValue(), c.expected) << c.start << " axis " << c.axis;
    }
}

TEST_F(ZScrollBarTest, ThumbDragFollowsTheMouseAndWaitsPastTheEnds)
{
    ZScrollBar* bar = MakeBar(1);
    bar->SetScrollProportion(0.5f);
    Press(30, 58); // on the thumb, 14 pixels in
    Move(72, 58);  // thumb start 58: (58 - 16) / 84 * 100
    EXPECT_EQ(bar->GetValue(), 50.0f);
    Move(199, 58); // past the end: limited
    EXPECT_EQ(bar->GetValue(), 100.0f);
    Move(190, 58); // still right of the thumb's grab point, off the thumb: waits
    EXPECT_EQ(bar->GetValue(), 100.0f);
    Release(190, 58);

    bar->SetScrollProportion(1.0f); // the thumb fills the track: nothing to divide by
    bar->SetValue(0);
    Press(50, 58);
    Move(80, 58);
    EXPECT_EQ(bar->GetValue(), 0.0f);
    Release(80, 58);
}

TEST_F(ZScrollBarTest, DetachingStopsTheTimers)
{
    ZScrollBar* bar = MakeBar(1);
    boost::shared_ptr<ZView> found;
    ASSERT_TRUE(window->GetRootView()->FindSubview("bar", found));
    Press(190, 58);
    ASSERT_NE(bar->GetRepeatTimer(), 0);
    const auto before = world.loop.GetTimerCount();
    window->GetRootView()->RemoveSubview(found);
    EXPECT_EQ(bar->GetRepeatTimer(), 0);
    EXPECT_EQ(world.loop.GetTimerCount(), before - 1);
    world.loop.Advance(200);
    EXPECT_EQ(bar->GetValue(), 1.0f);
}

TEST_F(ZScrollBarTest, DisabledWhileHeldStillEndsTracking)
{
    ZScrollBar* bar = MakeBar(1);
    Press(190, 58);
    bar->SetEnabled(false);
    Release(190, 58);
    EXPECT_EQ(window->GetTrackingView(), nullptr);
    EXPECT_FALSE(Native().HasCapture());
    EXPECT_EQ(bar->GetRepeatTimer(), 0);
}

TEST_F(ZScrollBarTest, ZoomHandleChangesTheMagnificationWithinItsLimits)
{
    auto* bar = MakeBar<ZZoomScrollBar>(1);
    auto target = boost::shared_ptr<ZScaleTarget>(new ZScaleTarget(ZRect(0, 0, 200, 40), &app));
    Add(target);
    bar->SetTargetView(target.get());
    EXPECT_EQ(bar->GetThumbRect(), ZRect(16, 0, 184, 16)); // the whole track
    Press(182, 58); // second end handle
    Move(142, 58);  // 40 pixels shorter
    EXPECT_EQ(bar->GetThumbRect(), ZRect(16, 0, 144, 16));
    ASSERT_FALSE(target->scales.empty());
    EXPECT_FLOAT_EQ(target->scales.back(), 1.0f / (1.0f * 128.0f / 168.0f));
    EXPECT_EQ(target->GetBoundsOrigin().x, 0); // thumb start minus the first arrow
    Move(10, 58); // far past: held at the two ends plus 10
    EXPECT_EQ(bar->GetThumbRect().right - bar->GetThumbRect().left, 6 + 6 + 10);
    Release(10, 58);

    Press(18, 58); // first end handle: the start moves the target's origin
    Move(38, 58);
    EXPECT_EQ(bar->GetThumbRect().left, 36);
    EXPECT_EQ(target->GetBoundsOrigin().x, 36 - 16);
    Release(38, 58);
}

TEST_F(ZScrollBarTest, CannotBeWrittenBack)
{
    ZScrollBar* bar = MakeBar(1);
    EXPECT_THROW(bar->ExtractHeader(), ZException);
    EXPECT_THROW(bar->ExtractBody(ParseWindowElement("<v/>")), ZException);
    EXPECT_EQ(bar->GetClassNameString().ToUTF8String(), "ZScrollBarClass");
}

} // namespace
} // namespace osmy
