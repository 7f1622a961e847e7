/*
 * Checks the breakpoint curve used for fades. Its points lie between x 0 and 1, and the two end
 * points are fixed in x. Editing calls keep the points in x order, and evaluation gives either the
 * plain value or its square root, read from a table or computed exactly. Hit tests and rendering
 * into buffers, as a gain or as a crossfade, are checked too, and edits are verified through the
 * point list that PointsOf copies out.
 */
#include "AudioDataTestSupport.h"

#include "zlib/common/ExpectZException.h"

#include "ZEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace osmy;
using namespace osmy::test;

namespace {

// Copies each point's x and y in index order, so tests can compare the whole curve at once.
std::vector<std::pair<float, float>> PointsOf(const ZEnvelope& e)
{
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < e.GetPointCount(); ++i)
        points.emplace_back(e.GetPoint(i)->mX, e.GetPoint(i)->mY);
    return points;
}

using Points = std::vector<std::pair<float, float>>;

} // namespace

TEST(ZEnvelopeTest, ANewCurveIsFlatAndARaisedEndMakesARamp)
{
    // A new curve has only its two end points, both at y 0.
    ZEnvelope e;
    EXPECT_EQ(PointsOf(e), (Points{{0, 0}, {1, 0}}));
    for (float x : {0.0f, 0.3f, 0.999f})
        EXPECT_EQ(e.Evaluate(x, true, false), 0.0f);
    // x 1 matches the end point, so that point is replaced and the count stays 2.
    e.AddPoint(1.0f, 1.0f);
    EXPECT_EQ(e.GetPointCount(), 2);
    // The second flag picks the plain value (true) or its square root (false): at 0.5 the ramp
    // gives 0.5 and sqrt(0.5), and at 0.25 the root is 0.5.
    EXPECT_EQ(e.Evaluate(0.5f, true, false), 0.5f);
    EXPECT_FLOAT_EQ(e.Evaluate(0.5f, false, false), std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(e.Evaluate(0.25f, true, true), 0.25f);
    EXPECT_FLOAT_EQ(e.Evaluate(0.25f, false, true), 0.5f);
    EXPECT_EQ(e.GetMaxY(), 1.0f);
}

TEST(ZEnvelopeTest, PointsAreInsertedReplacedDeletedAndMovedWithinTheirNeighbours)
{
    ZEnvelope e;
    e.AddPoint(0.5f, 0.25f);
    e.AddPoint(0.5f, 0.75f); // same x: replaces
    EXPECT_EQ(PointsOf(e), (Points{{0, 0}, {0.5f, 0.75f}, {1, 0}}));
    // The two end points cannot be deleted and index 7 is out of range, so the count stays 3.
    e.DeletePoint(0);
    e.DeletePoint(2);
    e.DeletePoint(7);
    EXPECT_EQ(e.GetPointCount(), 3);

    e.MovePoint(2, 0.3f, 1.0f); // the last point keeps its x
    e.MovePoint(1, 2.0f, 0.3f); // limited to the next point's x
    e.MovePoint(0, 0.9f, 0.4f); // the first point keeps its x
    EXPECT_EQ(PointsOf(e), (Points{{0, 0.4f}, {1, 0.3f}, {1, 1}}));
    // The middle point, though moved to x 1, can still be deleted.
    e.DeletePoint(1);
    EXPECT_EQ(PointsOf(e), (Points{{0, 0.4f}, {1, 1}}));
    EXPECT_FALSE(e.GetPoint(2));
    EXPECT_FALSE(e.GetPoint(-1));

    auto copy = e.GetPoint(0);
    copy->mY = 9.0f;
    EXPECT_EQ(e.GetPoint(0)->mY, 0.4f) << "GetPoint hands out a copy";
}

TEST(ZEnvelopeTest, OutOfRangeXIsLimitedToTheUnitInterval)
{
    ZEnvelope e;
    e.AddPoint(-3.0f, 0.6f); // replaces the point at 0
    e.AddPoint(7.0f, 0.2f);  // replaces the point at 1
    // A NaN x and an infinite y are both refused and leave the curve as it was.
    e.AddPoint(std::nanf(""), 0.5f);
    e.AddPoint(0.5f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(PointsOf(e), (Points{{0, 0.6f}, {1, 0.2f}}));
    // At x 1 the table read matches x just under 1, and any x beyond 1 reads as 1.
    EXPECT_FLOAT_EQ(e.Evaluate(1.0f, true, false), e.Evaluate(0.9999f, true, false));
    EXPECT_FLOAT_EQ(e.Evaluate(4.0f, true, false), e.Evaluate(1.0f, true, false));
    // An x below 0 reads the first point's y.
    EXPECT_EQ(e.Evaluate(-2.0f, true, false), 0.6f);
    // With two points there is one segment, 0, and an x past 1 still finds it.
    EXPECT_EQ(e.FindSegment(5.0f, -1.0f, 1.0f), 0);
}

TEST(ZEnvelopeTest, NegativeYGivesARootOfZeroNotNaN)
{
    ZEnvelope e;
    // The curve runs from -1 to 1, so its first half is negative.
    e.MovePoint(0, 0.0f, -1.0f);
    e.MovePoint(1, 1.0f, 1.0f);
    for (float x : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        const float table = e.Evaluate(x, false, false);
        const float exact = e.Evaluate(x, false, true);
        EXPECT_FALSE(std::isnan(table)) << x;
        EXPECT_FALSE(std::isnan(exact)) << x;
        EXPECT_GE(table, 0.0f);
    }
    // At 0.25 the value is -0.5, and the root of a negative value is 0, not NaN.
    EXPECT_EQ(e.Evaluate(0.25f, false, true), 0.0f);
    EXPECT_EQ(e.Evaluate(0.25f, true, false), -0.5f);
}

TEST(ZEnvelopeTest, DragSegmentKeepsBothEndsInsideTheUnitRange)
{
    ZEnvelope e;
    e.MovePoint(0, 0.0f, 0.9f);
    e.MovePoint(1, 1.0f, 0.5f);
    // DragSegment shifts the segment so that its value at x 0.5 becomes the given y, 0.7 + 0.3.
    // The upper end, at 0.9, can only rise to 1, so both ends rise by 0.1.
    e.DragSegment(0.5f, 0.7f + 0.3f); // +0.3 wanted, only +0.1 fits
    EXPECT_EQ(PointsOf(e), (Points{{0, 1.0f}, {1, 0.6f}}));
    e.DragSegment(0.5f, -1.0f); // down until the lower end reaches 0
    // The lower end, at 0.6, limits the drop to 0.6, leaving ends of 0.4 and 0 and a midpoint of
    // 0.2.
    EXPECT_NEAR(e.GetPoint(0)->mY, 0.4f, 1e-6f);
    EXPECT_EQ(e.GetPoint(1)->mY, 0.0f);
    EXPECT_NEAR(e.Evaluate(0.5f, true, false), 0.2f, 1e-4f);
}

TEST(ZEnvelopeTest, HitTests)
{
    ZEnvelope e;
    e.AddPoint(0.5f, 0.5f);
    // The point at (0.5, 0.5) is 0.02 from the probe in x: within a 0.1 tolerance but outside
    // 0.01.
    EXPECT_EQ(e.FindPoint(0.52f, 0.49f, 0.1f), 1);
    EXPECT_EQ(e.FindPoint(0.52f, 0.49f, 0.01f), -1);
    // (0.25, 0.25) lies on the line from (0, 0) to (0.5, 0.5), which is segment 0.
    EXPECT_EQ(e.FindSegment(0.25f, 0.25f, 0.01f), 0);
    EXPECT_EQ(e.FindSegment(0.25f, -5.0f, 0.01f), 0) << "any y below the line passes";
    // At x 0.75, segment 1 runs from 0.5 down to 0 and stands at 0.25, so y 0.6 lies above it and
    // misses, while y 0.25 hits.
    EXPECT_EQ(e.FindSegment(0.75f, 0.6f, 0.01f), -1);
    EXPECT_EQ(e.FindSegment(0.75f, 0.25f, 0.01f), 1);
}

TEST(ZEnvelopeTest, RenderGainAndCrossfadeWalkTheTable)
{
    ZEnvelope e;
    e.AddPoint(1.0f, 1.0f);
    ZBuffer table(ZEnvelope::kTableSize, "t");
    // Render over 0 to 1 fills the table-sized buffer so that entry j matches Evaluate(j / 4096).
    EXPECT_TRUE(e.Render(table, 0.0f, 1.0f, true, false));
    for (int j = 0; j < ZEnvelope::kTableSize; j += 511)
        EXPECT_EQ(table.GetData()[j], e.Evaluate(j / 4096.0f, true, false)) << j;
    ZBuffer skipped(4, "s");
    skipped.Fill(7.0f);
    // With the last flag set, Render reports true but leaves the 7.0 fill.
    EXPECT_TRUE(e.Render(skipped, 0.0f, 1.0f, true, true));
    EXPECT_EQ(skipped.GetData()[0], 7.0f);

    ZBuffer in(4, "in"), a(4, "a"), b(4, "b"), out(4, "out");
    in.Fill(2.0f);
    a.Fill(1.0f);
    b.Fill(-1.0f);
    // ApplyGain multiplies in by the ramp. The 4-frame buffer steps x by 0.25, so frame 2 sits at
    // 0.5 and gets 2 * 0.5.
    EXPECT_FALSE(e.ApplyGain(out, in, 0.0f, 1.0f, true, false));
    EXPECT_EQ(out.GetData()[2], 2.0f * 0.5f);
    // At x 0, out is b's -1; at x 0.5, the halves of 1 and -1 cancel to 0.
    EXPECT_FALSE(e.Crossfade(out, a, b, 0.0f, 1.0f, true, false));
    EXPECT_EQ(out.GetData()[0], -1.0f);
    EXPECT_EQ(out.GetData()[2], 0.0f);
    ZBuffer past(8, "p");
    EXPECT_TRUE(e.Render(past, 0.5f, 3.0f, true, false)) << "x past 1 counts as 1: nothing beyond the table";
    // Over 0.5 to 1 in 8 steps of 1/16, entry 7 lies at 0.5 + 7/16 = 0.9375.
    EXPECT_EQ(past.GetData()[7], e.Evaluate(0.9375f, true, false));
}

TEST(ZEnvelopeTest, XMLCopyAndCloneEvaluateAlike)
{
    auto xml = ParseXML("<fadeinenv><point x=\"0\" y=\"0\"/><point x=\"0.5\" y=\"0.8\"/><other x=\"0.2\" y=\"1\"/>"
                        "<point x=\"1\" y=\"1\"/></fadeinenv>");
    ZEnvelope e(xml);
    // Only point elements are read, so the other element at x 0.2 is skipped.
    EXPECT_EQ(PointsOf(e), (Points{{0, 0}, {0.5f, 0.8f}, {1, 1}}));
    e.Update();
    // The clone must evaluate exactly like e and then change independently of it.
    auto clone = e.Clone();
    for (float x : {0.0f, 0.1f, 0.5f, 0.77f})
        EXPECT_EQ(clone->Evaluate(x, false, false), e.Evaluate(x, false, false)) << x;
    clone->MovePoint(1, 0.5f, 0.0f);
    EXPECT_EQ(e.GetPoint(1)->mY, 0.8f);
    // Header and body extraction and Restore all throw a ZException with code -2; Restore's
    // message names Load.
    ExpectZException([&] { e.ExtractHeader(); }, -2, "ZEnvelope::ExtractHeader");
    ExpectZException([&] { e.ExtractBody(xml); }, -2, "ZEnvelope::ExtractBody");
    ExpectZException([&] { e.Restore(xml); }, -2, "ZEnvelope::Load");
}
