/*
 * Tests the zoom scroll bar on its own, then the zoom scroll view that owns a pair of such bars.
 * Bar tests check part hit-testing, how the scroll proportion turns into a zoom and a scroll range
 * for a target view, thumb dragging, drawing, and refusal to write back. View tests check bar
 * layout around the zoom box, zoom-box drags clamped to 1..10, resetting with Alt-release, the
 * items mouse messages must carry, and where the scale arrows are drawn. ZZoomTarget records every
 * scale message and mouse-up it receives, so tests can see what reached the target.
 */
#include "ControlTestSupport.h"

#include "ZException.h"
#include "ZMessageRegistry.h"
#include "ZNyquistZoomScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace osmy {
namespace {

using namespace test;

// A target that records the scale messages and mouse-ups it is handed.
class ZZoomTarget : public ZView
{
public:
    ZZoomTarget(const ZRect& frame, ZLooper* looper) : ZView("target", frame, looper, 0) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        // Only ZSCALEHORIZONTAL or ZSCALEVERTICAL messages that carry a "Scale" float are
        // recorded. A null message is skipped here and still passed on.
        float scale = 0;
        if (message && (message->mCode == ZSCALEHORIZONTAL || message->mCode == ZSCALEVERTICAL) &&
            message->FindFloat("Scale", &scale))
            scales.push_back(scale);
        // Forwarding to ZView keeps the base handling for every message, recorded or not.
        ZView::HandleZMessage(message);
    }
    // Counting mouse-ups shows whether a release reached the target rather than being kept by the
    // zoom view.
    void MouseUp(const ZPoint&, std::uint32_t) override { ++ups; }
    std::vector<float> scales;
    int ups = 0;
};

// ---------------------------------------------------------------------------

class ZNyquistZoomScrollBarTest : public ControlTest
{
protected:
    // A horizontal bar 200 x 14 at window (0, 50), or a vertical one 14 x 100 at (186, 0).
    ZNyquistZoomScrollBar* MakeBar(int orientation)
    {
        // Orientation 1 is horizontal. The ZRect values are left, top, right, bottom, so the
        // horizontal bar is 200 x 14 and the vertical bar 14 x 100.
        const ZRect frame = orientation == 1 ? ZRect(0, 50, 200, 64) : ZRect(186, 0, 200, 100);
        auto bar = boost::shared_ptr<ZNyquistZoomScrollBar>(
            new ZNyquistZoomScrollBar("bar", frame, orientation, boost::shared_ptr<ZMessage>(), &app));
        return Add(bar);
    }
};

TEST_F(ZNyquistZoomScrollBarTest, PartsAreFoundInTheirOrderWithEdgesIncluded)
{
    ZNyquistZoomScrollBar* h = MakeBar(1);
    ZNyquistZoomScrollBar* v = MakeBar(0);
    // Each arrow is 14 long, so the track runs from 14 to 186, 172 pixels, and with no target the
    // thumb fills it.
    EXPECT_EQ(h->GetThumbRect(), ZRect(14, 0, 186, 14)); // the thumb spans the track
    EXPECT_EQ(v->GetThumbRect(), ZRect(0, 14, 14, 86));
    // A thumb of half the track, so both track parts show.
    const ZRect half(60, 0, 140, 14);
    // A proportion of 80/172 gives an 80-wide thumb centred in the track: 14 + (172 - 80) / 2 =
    // 60.
    h->SetScrollProportion(80.0f / 172.0f);
    ASSERT_EQ(h->GetThumbRect(), half);
    struct Case {
        ZNyquistZoomScrollBar* bar;
        ZPoint point;
        int part;
    };
    const Case cases[] = {
        {h, ZPoint(5, 0), ZScrollBar::kTrackBefore}, // the first arrow starts at y = 1
        {h, ZPoint(5, 1), ZScrollBar::kFirstArrow},
        {h, ZPoint(14, 14), ZScrollBar::kFirstArrow},
        {h, ZPoint(186, 0), ZScrollBar::kSecondArrow}, // the second arrow starts at y = 0
        {h, ZPoint(200, 14), ZScrollBar::kSecondArrow},
        {h, ZPoint(30, 5), ZScrollBar::kTrackBefore},
        {h, ZPoint(60, 5), ZScrollBar::kTrackBefore}, // the thumb's edge belongs to the track first
        {h, ZPoint(61, 5), ZScrollBar::kThumb},
        {h, ZPoint(141, 5), ZScrollBar::kTrackAfter},
        {v, ZPoint(7, 1), ZScrollBar::kFirstArrow},
        {v, ZPoint(7, 0), ZScrollBar::kTrackBefore},
        {v, ZPoint(0, 86), ZScrollBar::kSecondArrow},
        {v, ZPoint(7, 50), ZScrollBar::kThumb},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bar->HitTest(c.point), c.part) << c.point.x << "," << c.point.y;
    // Only parts 1 and 2 report a size of 14. Every other part number from 0 to 7 reports 0, along
    // both the width and the height.
    for (int part = 0; part <= 7; ++part) {
        const int expected = (part == 1 || part == 2) ? 14 : 0;
        EXPECT_EQ(h->GetPartWidth(part), expected);
        EXPECT_EQ(v->GetPartHeight(part), expected);
    }
}

TEST_F(ZNyquistZoomScrollBarTest, ZoomLeavesTheZoomBoxMarginOutOfAHorizontalTarget)
{
    ZNyquistZoomScrollBar* h = MakeBar(1);
    ZNyquistZoomScrollBar* v = MakeBar(0);
    struct Case {
        ZNyquistZoomScrollBar* bar;
        ZRect target;
        float proportion;
        float zoom;
        int max;
    };
    // The range maximum is zoom times the target's length less the zoom-box margin, minus the
    // bar's length, and never below 0. The margin is 31 across a horizontal target and 14 down a
    // vertical one. For example, 2 * (231 - 31) - 200 = 200, while the 31-wide target gives 0
    // rather than -200.
    const Case cases[] = {
        {h, ZRect(0, 0, 231, 10), 1.0f, 1.0f, 0},    // target = bar + 31: no zoom, no range
        {h, ZRect(0, 0, 231, 10), 0.5f, 2.0f, 200},  // 2 * 200 - 200
        {h, ZRect(0, 0, 431, 10), 0.25f, 2.0f, 600}, // 1 / (2 * 0.25); 2 * 400 - 200
        {v, ZRect(0, 0, 10, 200), 0.25f, 2.0f, 272}, // 2 * (200 - 14) - 100
        {h, ZRect(0, 0, 31, 10), 0.5f, 1.0f, 0},     // nothing left to magnify
    };
    for (const Case& c : cases) {
        auto target = boost::shared_ptr<ZZoomTarget>(new ZZoomTarget(c.target, &app));
        // The bar receives a raw pointer to the target.
        c.bar->SetTargetView(target.get());
        c.bar->SetScrollProportion(c.proportion);
        EXPECT_FLOAT_EQ(c.bar->GetZoom(), c.zoom) << c.target.right << " " << c.proportion;
        int min = -1, max = -1;
        c.bar->GetScrollRange(min, max);
        EXPECT_EQ(min, 0);
        EXPECT_EQ(max, c.max) << c.target.right << " " << c.proportion;
        // Every proportion change sends the resulting zoom to the target as a scale message.
        ASSERT_FALSE(target->scales.empty());
        EXPECT_FLOAT_EQ(target->scales.back(), c.zoom);
        // The target is cleared before it is destroyed at the end of the iteration.
        c.bar->SetTargetView(nullptr);
    }
}

TEST_F(ZNyquistZoomScrollBarTest, PressOnTheThumbsEndDragsItWithoutResizing)
{
    ZNyquistZoomScrollBar* h = MakeBar(1);
    auto target = boost::shared_ptr<ZZoomTarget>(new ZZoomTarget(ZRect(0, 0, 431, 40), &app));
    h->SetTargetView(target.get());
    // The 431-wide target makes the zoom depend on the thumb, so a resize would show up as a zoom
    // change.
    h->SetScrollProportion(80.0f / 172.0f);
    for (int end = 0; end < 2; ++end) {
        const ZRect before = h->GetThumbRect();
        // The press lands one pixel inside the thumb's left or right end. The bar sits at y
        // 50..64, so y 55 is inside it.
        const int x = end == 0 ? before.left + 1 : before.right - 1;
        Press(x, 55);
        EXPECT_EQ(h->GetPressedPart(), ZScrollBar::kThumb) << x;
        Move(x + 20, 55);
        Release(x + 20, 55);
        const ZRect after = h->GetThumbRect();
        // Dragging 20 pixels moves the thumb but keeps its width, so its ends act as part of the
        // thumb rather than as resize handles.
        EXPECT_EQ(after.right - after.left, before.right - before.left) << x;
        // Releasing ends the bar's tracking.
        EXPECT_EQ(window->GetTrackingView(), nullptr);
    }
}

TEST_F(ZNyquistZoomScrollBarTest, DrawsItsOwnTrackArrowsAndThumb)
{
    ZNyquistZoomScrollBar* h = MakeBar(1);
    h->SetScrollProportion(80.0f / 172.0f);
    h->Invalidate();
    EXPECT_EQ(Pixel(11, 50 + 12), Word(ZColor(141, 141, 141, 255)));     // first arrow's face
    EXPECT_EQ(Pixel(6, 50 + 7), Word(ZColor(51, 51, 51, 255)));         // its triangle
    EXPECT_EQ(Pixel(200 - 7, 50 + 7), Word(ZColor(51, 51, 51, 255)));   // the second's
    EXPECT_EQ(Pixel(60, 50 + 7), Word(ZColor(98, 98, 98, 255)));        // the thumb's outline
    // The track is cached as an image the size of the whole bar.
    ASSERT_NE(h->GetTrackImage(), nullptr);
    EXPECT_EQ(h->GetTrackImage()->GetWidth(), 200);
    EXPECT_EQ(h->GetTrackImage()->GetHeight(), 14);
}

TEST_F(ZNyquistZoomScrollBarTest, CannotBeWrittenBack)
{
    ZNyquistZoomScrollBar* h = MakeBar(1);
    for (int which = 0; which < 2; ++which) {
        try {
            if (which == 0)
                h->ExtractHeader();
            else
                h->ExtractBody(ParseWindowElement("<v/>"));
            ADD_FAILURE();
        } catch (const ZException& e) {
            // Both writers fail with code -2, and each message names the method it belongs to.
            EXPECT_EQ(e.GetCode(), -2);
            EXPECT_EQ(e.GetMessage().ToStdString(), which == 0 ? "Implement ExtractHeader\n" : "Implement ExtractBody\n");
        }
    }
    EXPECT_TRUE(h->IsKindOf("ZZoomScrollBarClass"));
}

// ---------------------------------------------------------------------------

class ZNyquistZoomScrollViewTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // Growing the root to 500 x 400 lets the 400 x 300 view and its bars fit inside.
        window->GetRootView()->SetSize(500, 400);
    }
    // A 400 x 300 view at the window's origin scrolling a target of the given size.
    ZNyquistZoomScrollView* MakeView(int targetWidth = 800, int targetHeight = 600, int height = 300)
    {
        const std::string xml = "<view name=\"graph\" class=\"ZNyquistZoomScrollViewClass\"><rect name=\"bounds\" "
                                "left=\"0\" top=\"0\" width=\"400\" height=\"" +
                                std::to_string(height) + "\"/></view>";
        auto view = FromXML<ZNyquistZoomScrollView>(xml);
        target = boost::shared_ptr<ZZoomTarget>(new ZZoomTarget(ZRect(0, 0, targetWidth, targetHeight), &app));
        // The view shares ownership of the target, and the fixture keeps a pointer so tests can
        // read what the target recorded.
        view->SetTarget(target);
        return Add(view);
    }
    void ReleaseWithAlt(int x, int y)
    {
        ZNativeModifiers mods;
        mods.alt = true;
        // Button 1 goes up with Alt held. Each event moves the fixture's clock on by 10.
        Native().OnButton(1, false, ZPoint(x, y), mods, mClock += 10);
    }
    boost::shared_ptr<ZZoomTarget> target;
};

TEST_F(ZNyquistZoomScrollViewTest, BarsLeaveRoomForTheZoomBoxAndAlwaysShow)
{
    // A target that fits entirely.
    ZNyquistZoomScrollView* view = MakeView(100, 100);
    ZScrollBar* h = view->GetHorizontalBar();
    ZScrollBar* v = view->GetVerticalBar();
    ASSERT_TRUE(h && v);
    // The horizontal bar leaves 31 pixels at the left for the zoom box and 14 at the right for the
    // vertical bar. The vertical bar stops above the bottom 14-pixel row.
    EXPECT_EQ(h->GetFrame(), ZRect(31, 286, 386, 300));
    EXPECT_EQ(v->GetFrame(), ZRect(386, 0, 400, 286));
    EXPECT_EQ(h->GetResizeFlags(), 11);
    EXPECT_EQ(v->GetResizeFlags(), 14);
    EXPECT_TRUE(h->IsVisible());
    EXPECT_TRUE(v->IsVisible());
    EXPECT_TRUE(h->IsKindOf("ZNyquistZoomScrollBarClass"));
    // The zoom box covers the corner where the two bars meet.
    EXPECT_EQ(view->ZoomBoxRect(), ZRect(1, 272, 32, 297));
    EXPECT_EQ(h->GetValue(), 0.0f);

    // Without a target the steps stay at the bar's length less its arrows.
    auto bare = FromXML<ZNyquistZoomScrollView>(
        "<view name=\"bare\" class=\"ZNyquistZoomScrollViewClass\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
        "width=\"400\" height=\"300\"/></view>");
    Add(bare);
    int line = 0, page = 0;
    bare->GetHorizontalBar()->GetSteps(&line, &page);
    EXPECT_EQ(line, 1);
    // With no target, a page is the bar's length less its two arrows. The horizontal bar is 386 -
    // 31 = 355 long, so the page is 327; the vertical bar's page is 258.
    EXPECT_EQ(page, 355 - 28);
    bare->GetVerticalBar()->GetSteps(&line, &page);
    EXPECT_EQ(page, 286 - 28);
}

TEST_F(ZNyquistZoomScrollViewTest, APressInTheZoomBoxStartsAZoomDrag)
{
    ZNyquistZoomScrollView* view = MakeView();
    struct Case {
        int x, y;
        bool zooms;
    };
    // Both corners, (1, 272) and (32, 297), count as inside the box. The points just outside it on
    // the left, right and top do not.
    const Case cases[] = {
        {1, 272, true}, {32, 297, true}, {31, 290, true}, // also on the horizontal bar: the box wins
        {0, 280, false}, {33, 280, false}, {20, 271, false},
    };
    for (const Case& c : cases) {
        Press(c.x, c.y);
        EXPECT_EQ(view->IsZooming(), c.zooms) << c.x << "," << c.y;
        if (c.zooms) {
            EXPECT_EQ(window->GetTrackingView(), view);
            // A press that zooms is handled by the view, so the horizontal bar records no pressed
            // part.
            EXPECT_EQ(view->GetHorizontalBar()->GetPressedPart(), ZScrollBar::kNone);
        }
        Release(c.x, c.y);
        EXPECT_FALSE(view->IsZooming());
        EXPECT_EQ(window->GetTrackingView(), nullptr);
    }
}

TEST_F(ZNyquistZoomScrollViewTest, DraggingSetsTheZoomsWithinOneToTen)
{
    ZNyquistZoomScrollView* view = MakeView();
    ZScrollBar* h = view->GetHorizontalBar();
    ZScrollBar* v = view->GetVerticalBar();
    struct Step {
        int dx, dy; // from the last point; up is negative y
        float hz, vz;
    };
    // Each move changes the zoom by the distance from the previous point divided by 200, and the
    // result is clamped to 1..10 at every step. For example, 200 right gives 1 + 1 = 2. After
    // reaching the clamp at 10, 100 left gives 9.5 rather than being measured from the press
    // point.
    const Step steps[] = {
        {200, -100, 2.0f, 1.5f},
        {3000, 0, 10.0f, 1.5f}, // held at the top
        {-100, 0, 9.5f, 1.5f},
        {-5000, 2000, 1.0f, 1.0f}, // held at the bottom
        {-50, 10, 1.0f, 1.0f},
    };
    int x = 10, y = 280;
    Press(x, y);
    for (const Step& s : steps) {
        x += s.dx;
        y += s.dy;
        Move(x, y);
        EXPECT_FLOAT_EQ(view->GetHorizontalZoom(), s.hz) << s.dx;
        EXPECT_FLOAT_EQ(view->GetVerticalZoom(), s.vz) << s.dy;
        // Each bar's proportion is always the reciprocal of its zoom.
        EXPECT_FLOAT_EQ(h->GetProportion(), 1.0f / s.hz);
        EXPECT_FLOAT_EQ(v->GetProportion(), 1.0f / s.vz);
    }
    EXPECT_FALSE(target->scales.empty());
    Release(x, y);
}

TEST_F(ZNyquistZoomScrollViewTest, AltReleaseReturnsBothZoomsToOne)
{
    ZNyquistZoomScrollView* view = MakeView();
    ZScrollBar* h = view->GetHorizontalBar();
    ZScrollBar* v = view->GetVerticalBar();
    auto zoomIn = [&] {
        Press(10, 280);
        Move(210, 180);
    };
    zoomIn();
    Release(210, 180); // without Alt the zooms stay
    EXPECT_FLOAT_EQ(view->GetHorizontalZoom(), 2.0f);
    EXPECT_FLOAT_EQ(view->GetVerticalZoom(), 1.5f);

    // Scrolling first shows that the reset also returns the bar's value to 0.
    h->SetValue(40.0f);
    Press(10, 280);
    ReleaseWithAlt(10, 280);
    EXPECT_FLOAT_EQ(view->GetHorizontalZoom(), 1.0f);
    EXPECT_FLOAT_EQ(view->GetVerticalZoom(), 1.0f);
    EXPECT_FLOAT_EQ(h->GetProportion(), 1.0f);
    EXPECT_FLOAT_EQ(v->GetProportion(), 1.0f);
    EXPECT_EQ(h->GetValue(), 0.0f);

    // An Alt-click on the target, which does not track, resets after the target's release.
    zoomIn();
    Release(210, 180);
    // This press lands on the target, away from the zoom box and the bars.
    Press(100, 100);
    ReleaseWithAlt(100, 100);
    EXPECT_EQ(target->ups, 1);
    EXPECT_FLOAT_EQ(view->GetHorizontalZoom(), 1.0f);

    // An Alt-release ending a drag on a bar goes to the bar alone.
    zoomIn();
    Release(210, 180);
    const ZRect thumb = h->GetThumbRect();
    // The thumb rect is in the bar's own coordinates, and the bar starts at x 31. Row 293 lies
    // inside the bar's 286..300 rows.
    Press(31 + thumb.left + 5, 293);
    EXPECT_EQ(window->GetTrackingView(), h);
    ReleaseWithAlt(31 + thumb.left + 5, 293);
    // Because the bar was tracking, the Alt-release reached only the bar, so the zoom stayed at 2.
    EXPECT_FLOAT_EQ(view->GetHorizontalZoom(), 2.0f);
}

TEST_F(ZNyquistZoomScrollViewTest, MouseMessagesNeedTheirItems)
{
    ZNyquistZoomScrollView* view = MakeView();
    struct Case {
        int code;
        const char* point;
        bool withPoint, withMods;
        const char* text;
    };
    // Each case leaves out one required item; the error text names the item that is missing.
    const Case cases[] = {
        {ZMOUSEDOWN, "ClickPoint", false, true, "Couldn't find ClickPoint in Message"},
        {ZMOUSEDOWN, "ClickPoint", true, false, "Couldn't find MouseMods in Message"},
        {ZMOUSEUP, "UpPoint", false, true, "Couldn't find UpPoint in Message"},
        {ZMOUSEUP, "UpPoint", true, false, "Couldn't find MouseMods in Message"},
    };
    for (const Case& c : cases) {
        auto m = boost::shared_ptr<ZMessage>(new ZMessage(c.code));
        if (c.withPoint)
            m->AddPoint(c.point, ZPoint(10, 280));
        if (c.withMods)
            m->AddUInt32("MouseMods", 0);
        try {
            view->HandleZMessage(m);
            ADD_FAILURE() << c.text;
        } catch (const ZException& e) {
            EXPECT_EQ(e.GetMessage().ToStdString(), c.text);
            EXPECT_EQ(e.GetCode(), -1);
        }
    }
    // A message that throws does not leave a zoom drag started.
    EXPECT_FALSE(view->IsZooming());
    EXPECT_THROW(view->ExtractHeader(), ZException);
    EXPECT_THROW(view->ExtractBody(ParseWindowElement("<v/>")), ZException);
}

TEST_F(ZNyquistZoomScrollViewTest, ScaleArrowsAreCentredInTheZoomBox)
{
    // At 100 high the horizontal bar sits at row 86 and the zoom box starts at row 72.
    ZNyquistZoomScrollView* view = MakeView(800, 600, 100); // fits the window's back buffer
    const ZColor red(255, 0, 0, 255);
    view->SetScaleArrows(Solid(9, 7, red));
    window->InvalidateAll();
    // x = 1 + 15 - 4 = 12, y = 72 + 12 - 3 = 81; 9 x 7, over the bar where they meet.
    EXPECT_EQ(Pixel(12, 81), Word(red));
    EXPECT_EQ(Pixel(20, 87), Word(red));
    // The pixels just left of and just below the 9 x 7 arrows must not be red.
    EXPECT_NE(Pixel(11, 81), Word(red));
    EXPECT_NE(Pixel(21, 88), Word(red));
}

} // namespace
} // namespace osmy
