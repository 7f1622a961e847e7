/*
 * Checks how ZPath keeps track of its start point, current point and segment count, and how its
 * figures are stored. The geometry is read back through the path handle, or replayed into a cairo
 * context to measure it. The canvas tests then build paths through the drawing context and check
 * single pixels after filling or stroking. The region test checks bounds and emptiness when there
 * is a context with a surface, a context without one, and no context at all.
 */
#include "DrawingTestSupport.h"

#include "ZPath.h"
#include "ZRegion.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

using namespace osmy;
using namespace osmy::test;

TEST(ZPathTest, LineToFloatTracksStartCurrentAndCount)
{
    ZPath path;
    // The first LineToFloat on an empty path sets both the start and the current point to (5, 5)
    // and counts as one segment.
    path.LineToFloat(5, 5);
    EXPECT_FLOAT_EQ(path.GetStartX(), 5);
    EXPECT_FLOAT_EQ(path.GetCurrentY(), 5);
    EXPECT_EQ(path.GetSegmentCount(), 1);
    path.LineToFloat(10, 5);
    EXPECT_EQ(path.GetSegmentCount(), 2);
    EXPECT_FLOAT_EQ(path.GetCurrentX(), 10);
    EXPECT_FLOAT_EQ(path.GetStartX(), 5);
    ZPathPoint last;
    ASSERT_TRUE(path.GetPathHandle()->GetLastPoint(last));
    EXPECT_FLOAT_EQ(last.x, 10);

    // Reset keeps the points; the next line starts a new path there.
    path.Reset();
    EXPECT_EQ(path.GetSegmentCount(), 0);
    EXPECT_TRUE(path.GetPathHandle()->IsEmpty());
    EXPECT_FLOAT_EQ(path.GetCurrentX(), 10);
    path.LineToFloat(20, 20);
    EXPECT_FLOAT_EQ(path.GetStartX(), 20);
    EXPECT_EQ(path.GetSegmentCount(), 1);
}

TEST(ZPathTest, CloseAddsTheLineBackToTheStart)
{
    ZPath empty;
    // Closing a path that has no points adds nothing.
    empty.Close();
    EXPECT_TRUE(empty.GetPathHandle()->IsEmpty());

    ZPath path;
    path.LineToFloat(0, 0);
    path.LineToFloat(10, 0);
    path.LineToFloat(10, 10);
    // Close adds the line from (10, 10) back to (0, 0), so the last point is the start again.
    path.Close();
    const ZPathGeometry& geometry = *path.GetPathHandle();
    ASSERT_EQ(geometry.CountFigures(), 1);
    EXPECT_TRUE(geometry.IsFigureClosed(0));
    ZPathPoint last;
    ASSERT_TRUE(geometry.GetLastPoint(last));
    EXPECT_FLOAT_EQ(last.x, 0);
    EXPECT_FLOAT_EQ(last.y, 0);
    EXPECT_EQ(path.GetSegmentCount(), 3); // Close does not count
}

TEST(ZPathTest, AppendPathJoinsAndCounts)
{
    ZPath path;
    path.LineToFloat(0, 0);
    path.LineToFloat(1, 1);
    ZPath other;
    other.LineToFloat(3, 3);
    other.LineToFloat(6, 3);
    path.AppendPath(&other);
    // The count is 2 + 1 + 2 = 5: the two lines of each path plus the line that joins (1, 1) to
    // (3, 3).
    EXPECT_EQ(path.GetSegmentCount(), 2 + 1 + 2); // the joining line counts
    EXPECT_FLOAT_EQ(path.GetCurrentX(), 6);
    EXPECT_EQ(path.GetPathHandle()->CountFigures(), 1); // connected
    ZPathPoint first, last;
    ASSERT_TRUE(path.GetPathHandle()->GetFigureEnds(0, first, last));
    EXPECT_FLOAT_EQ(first.x, 0);
    EXPECT_FLOAT_EQ(last.x, 6);

    // Onto an empty path the other's start becomes the start.
    ZPath fresh;
    fresh.AppendPath(boost::shared_ptr<ZPath>(new ZPath(other)));
    EXPECT_FLOAT_EQ(fresh.GetStartX(), 3);
    EXPECT_EQ(fresh.GetSegmentCount(), 2);
    fresh.AppendPath(&fresh); // itself: a copy is appended
    // fresh had 2 segments; adding a joining line and the copy's 2 segments gives 5.
    EXPECT_EQ(fresh.GetSegmentCount(), 5);
}

TEST(ZPathTest, LineToIntStartsFromTheTruncatedLastPoint)
{
    ZPath path;
    // On an empty path LineToInt counts one segment but leaves the start and current point at 0.
    path.LineToInt(ZPoint(4, 4));
    EXPECT_EQ(path.GetSegmentCount(), 1);
    EXPECT_FLOAT_EQ(path.GetStartX(), 0); // start and current stay
    path.AddArc(ZPoint(0, 0), 10, 0, 45); // ends at (7.07, 7.07)
    // The arc ends at about (7.07, 7.07); the line starts from the truncated point (7, 7) and ends
    // at (20, 20).
    path.LineToInt(ZPoint(20, 20));
    EXPECT_EQ(path.GetSegmentCount(), 2);
    ZPathPoint last;
    ASSERT_TRUE(path.GetPathHandle()->GetLastPoint(last));
    EXPECT_FLOAT_EQ(last.x, 20);
}

TEST(ZPathTest, AddRectIsMirroredInTheXAxis)
{
    ZPath path;
    path.AddRect(ZRect(0, 10, 20, 30));
    // A 1 by 1 surface is enough, because cairo_path_extents measures the path itself and not what
    // is drawn.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    path.GetPathHandle()->Replay(cr);
    double x1, y1, x2, y2;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    EXPECT_DOUBLE_EQ(x1, 0);
    EXPECT_DOUBLE_EQ(x2, 20);
    // The rectangle's y range of 10 to 30 comes back as -30 to -10, so AddRect flips y.
    EXPECT_DOUBLE_EQ(y1, -30);
    EXPECT_DOUBLE_EQ(y2, -10);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(ZPathTest, MoveToStartsANewFigure)
{
    ZPath path;
    path.AddLine(ZPoint(0, 0), ZPoint(5, 0));
    // MoveTo leaves the first figure closed, and none of AddLine, MoveTo or LineTo changes the
    // segment count.
    path.MoveTo(ZPoint(10, 10));
    path.LineTo(ZPoint(15, 10));
    const ZPathGeometry& geometry = *path.GetPathHandle();
    ASSERT_EQ(geometry.CountFigures(), 2);
    EXPECT_TRUE(geometry.IsFigureClosed(0));
    EXPECT_FALSE(geometry.IsFigureClosed(1));
    EXPECT_EQ(path.GetSegmentCount(), 0);
}

// A rounded frame built as the views build it: lines and quarter arcs, joined.
TEST(ZPathTest, RoundedFrameStrokesAndFills)
{
    auto canvas = MakeCanvas(30, 30);
    const int l = 4, t = 4, r = 24, b = 20, radius = 4;
    // Each corner arc's centre is 4 pixels in from both edges; the corner pixel (4, 4) is about
    // 5.66 from that centre, which is outside radius 4, so it stays white.
    canvas->PathArc(ZPoint(l + radius, t + radius), radius, 180, 90);
    canvas->PathArc(ZPoint(r - radius, t + radius), radius, 270, 90);
    canvas->PathArc(ZPoint(r - radius, b - radius), radius, 0, 90);
    canvas->PathArc(ZPoint(l + radius, b - radius), radius, 90, 90);
    canvas->ClosePath();
    canvas->SetFillColor(ZColor(0, 0, 255, 255));
    canvas->FillPath();
    canvas->StrokePath();
    // Straight edges on the pixel rows and columns of the frame.
    EXPECT_EQ(PixelAt(*canvas, 14, t), kBlack);
    EXPECT_EQ(PixelAt(*canvas, 14, b), kBlack);
    EXPECT_EQ(PixelAt(*canvas, l, 12), kBlack);
    EXPECT_EQ(PixelAt(*canvas, r, 12), kBlack);
    // The blue fill reads back as 0xFF0000FF, which is opaque with only the blue channel set.
    EXPECT_EQ(PixelAt(*canvas, 14, 12), 0xFF0000FFu); // inside filled
    // The corners are cut.
    EXPECT_EQ(PixelAt(*canvas, l, t), kWhite);
    EXPECT_EQ(PixelAt(*canvas, r, b), kWhite);
    EXPECT_EQ(PixelAt(*canvas, 14, t - 1), kWhite);

    // ResetPath empties it: nothing more is drawn.
    canvas->ResetPath();
    // After ResetPath nothing is left in the path, so a later stroke or fill has nothing to draw.
    EXPECT_TRUE(canvas->GetCurrentPath().IsEmpty());
}

TEST(ZPathTest, ContextAddPathConnectsToTheCurrentFigure)
{
    auto canvas = MakeCanvas(20, 20);
    canvas->PathLine(ZPoint(2, 2), ZPoint(10, 2));
    ZPath rest;
    rest.AddLine(ZPoint(10, 10), ZPoint(2, 10));
    // The added path joins the current figure with a line from (10, 2) to (10, 10), but nothing
    // closes the figure back to (2, 2).
    canvas->AddPath(rest);
    canvas->StrokePath();
    EXPECT_EQ(canvas->GetCurrentPath().CountFigures(), 1);
    EXPECT_EQ(PixelAt(*canvas, 10, 6), kBlack); // the joining line
    EXPECT_EQ(PixelAt(*canvas, 2, 6), kWhite);  // not closed
}

TEST(ZPathTest, MixedCapsRoundOnlyOneEnd)
{
    auto canvas = MakeCanvas(30, 20);
    canvas->SetAntialias(true);
    canvas->SetPenWidth(6);
    // A round start and a flat end: at width 6 the round cap reaches 3 pixels past x 8, so x 6 is
    // inked, while the flat end stops at 22, so x 24 is not.
    canvas->SetPenCaps(true, false);
    canvas->DrawLine(8, 10, 22, 10);
    EXPECT_TRUE(IsInk(PixelAt(*canvas, 6, 10)));   // round start reaches back
    EXPECT_FALSE(IsInk(PixelAt(*canvas, 24, 10))); // flat end stops
}

TEST(ZRegionTest, ExcludeTranslateAndBounds)
{
    auto canvas = MakeCanvas(4, 4);
    // One null context and one context without a surface, to check how a region behaves when there
    // is nothing to measure against.
    boost::shared_ptr<ZDrawingContext> none;
    boost::shared_ptr<ZDrawingContext> bare(new ZDrawingContext);

    ZRegion region(ZRect(0, 0, 10, 10));
    EXPECT_FALSE(region.IsEmpty(canvas));
    EXPECT_EQ(region.GetBounds(canvas), ZRect(0, 0, 10, 10));
    region.Exclude(ZRegion(ZRect(0, 0, 10, 5)));
    // Excluding the top half (0, 0, 10, 5) leaves (0, 5, 10, 10); moving it by (3, -5) then gives
    // (3, 0, 13, 5).
    EXPECT_EQ(region.GetBounds(canvas), ZRect(0, 5, 10, 10));
    region.Translate(3, -5);
    EXPECT_EQ(region.GetBounds(canvas), ZRect(3, 0, 13, 5));
    region.Exclude(ZRegion(ZRect(0, 0, 20, 20)));
    EXPECT_TRUE(region.IsEmpty(canvas));

    // Without a context, or one without a surface: never empty, bounds zero.
    EXPECT_FALSE(region.IsEmpty(none));
    EXPECT_FALSE(region.IsEmpty(bare));
    EXPECT_EQ(ZRegion(ZRect(1, 1, 5, 5)).GetBounds(bare), ZRect());
    // A rectangle whose left edge, 5, is past its right edge, 1, makes an empty region.
    EXPECT_TRUE(ZRegion(ZRect(5, 5, 1, 9)).IsEmpty(canvas)); // inverted rectangle
    EXPECT_TRUE(ZRegion().IsEmpty(canvas));
}
