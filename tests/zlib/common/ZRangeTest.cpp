/*
 * Tests ZRange as half-open frame ranges [start, end): intersection, splitting around an overlap,
 * adjusting, union and containment, including 64-bit frame values.
 */
#include "ZRange.h"

#include <gtest/gtest.h>

using namespace osmy;

namespace {

// Ranges written as [start, end).
ZRange R(int64_t start, int64_t end)
{
    // The second argument is the end, not the length.
    return ZRange(start, end);
}

} // namespace

// Intersect returns an empty pointer when the ranges only touch, have a gap between them, or when
// either one has zero length; the order of the two ranges does not matter.
TEST(ZRangeTest, IntersectIsTheSharedStretchAndNothingForATouchOrAGap)
{
    struct Row
    {
        ZRange a, b;
        bool overlaps;
        ZRange expected;
    };
    const Row rows[] = {
        {R(0, 10), R(5, 20), true, R(5, 10)},
        {R(5, 20), R(0, 10), true, R(5, 10)},
        {R(0, 10), R(2, 4), true, R(2, 4)},
        {R(0, 10), R(10, 20), false, {}},  // touching ends share no frame
        {R(0, 10), R(20, 30), false, {}},
        {R(5, 5), R(0, 10), false, {}},    // a zero-length range overlaps nothing
        {R(0, 10), R(5, 5), false, {}},
    };
    for (const Row& row : rows) {
        boost::shared_ptr<ZRange> got = row.a.Intersect(&row.b);
        ASSERT_EQ(static_cast<bool>(got), row.overlaps) << row.a.GetStart() << " " << row.b.GetStart();
        if (got) {
            EXPECT_EQ(*got, row.expected);
        }
    }
    // A null argument also gives an empty pointer.
    EXPECT_FALSE(R(0, 10).Intersect(static_cast<const ZRange*>(nullptr)));
}

// Split returns the piece before the overlap from the earlier-starting range and the piece after
// it from the later-ending one; for example [0,10) and [5,20) give [0,5) and [10,20).
TEST(ZRangeTest, SplitKeepsThePiecesOutsideTheOverlap)
{
    struct Row
    {
        ZRange a, b;
        ZRange before, after;
    };
    const Row rows[] = {
        {R(0, 10), R(5, 20), R(0, 5), R(10, 20)},
        {R(5, 20), R(0, 10), R(0, 5), R(10, 20)},
        {R(0, 10), R(20, 30), R(0, 10), R(20, 30)}, // apart: both whole
        {R(0, 100), R(40, 60), R(0, 40), R(60, 100)}, // containment keeps the trailing piece
        {R(40, 60), R(0, 100), R(0, 40), R(60, 100)},
        {R(0, 10), R(0, 4), R(0, 0), R(4, 10)},     // equal starts: this one is "before"
    };
    for (const Row& row : rows) {
        boost::shared_ptr<ZRange> before, after;
        row.a.Split(row.b, before, after);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(*before, row.before) << row.a.GetStart() << ".." << row.a.GetEnd();
        EXPECT_EQ(*after, row.after) << row.a.GetStart() << ".." << row.a.GetEnd();
    }
    boost::shared_ptr<ZRange> untouched(new ZRange(R(7, 8))), other(new ZRange(R(9, 9)));
    // Identical ranges leave no piece outside the overlap, so both outputs keep their earlier
    // values.
    R(0, 10).Split(R(0, 10), untouched, other);
    EXPECT_EQ(*untouched, R(7, 8));
    EXPECT_EQ(*other, R(9, 9));
}

TEST(ZRangeTest, AdjustUnionAndContains)
{
    ZRange r = ZRange::FromStartLength(100, 50);
    // The start moves by the first value and the end moves back by the second: [100,150) becomes
    // [80,180), a length of 100.
    r.Adjust(-20, -30);
    EXPECT_EQ(r, ZRange::FromStartLength(80, 100));
    // Start 280 with end 180 would give a negative length, so the length is held at 0.
    r.Adjust(200, 0); // past the end: empty, never negative
    EXPECT_EQ(r.GetStart(), 280);
    EXPECT_EQ(r.GetLength(), 0);

    // Union covers the gap between the ranges: [0,10) and [30,40) give [0,40).
    EXPECT_EQ(*R(0, 10).Union(R(30, 40)), R(0, 40));
    EXPECT_EQ(*R(30, 40).Union(R(0, 10)), R(0, 40));

    // 2^40 shows that starts, ends and positions are kept in 64 bits.
    const int64_t big = int64_t{1} << 40; // frames beyond 32 bits
    EXPECT_TRUE(R(big, big + 2).Contains(big + 1));
    EXPECT_FALSE(R(big, big + 2).Contains(big + 2));
    EXPECT_FALSE(R(0, 10).Contains(-1));
}
