#include "ProductViewsTestSupport.h"

#include <cmath>

using namespace osmy;
using namespace osmy::test;

namespace {

using Range = ZMorvaneBroadBandSliderGroup::BandRange;

const Range kBands513[] = {{0, 5},    {5, 8},     {8, 12},    {12, 19},   {19, 29},   {29, 44},
                           {44, 67},  {67, 101},  {101, 152}, {152, 228}, {228, 342}, {342, 513}};

class ZMorvaneBroadBandSliderGroupTest : public ::testing::Test
{
protected:
    ProductWithViews p;
    ZMorvaneBroadBandSliderGroup& group() { return *p.group; }
    float BandValue(const char* prefix, int n) { return p.product.Find((prefix + std::to_string(n)).c_str())->GetZFloat(); }
};

} // namespace

TEST_F(ZMorvaneBroadBandSliderGroupTest, BandsOf513Bins)
{
    ASSERT_TRUE(p.group);
    const auto ranges = ZMorvaneBroadBandSliderGroup::ComputeBandRanges(513);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(ranges[i], kBands513[i]) << "band " << i;
        EXPECT_EQ(group().GetBandRange(i), kBands513[i]) << "bound band " << i;
    }
    // Before binding (or with no curve) every band is empty.
    for (const Range& r : ZMorvaneBroadBandSliderGroup::ComputeBandRanges(0))
        EXPECT_EQ(r, Range(0, 0));
}

TEST_F(ZMorvaneBroadBandSliderGroupTest, AHostBandValueMovesOnlyThatBandOfBothCurves)
{
    const std::vector<float> before0 = p.Curve("BroadBandThresholds0");
    p.product.Find("ThresholdSliderValues5")->HostSetZFloat(-48.0f, nullptr);
    p.product.Tick();
    for (const char* name : {"BroadBandThresholds0", "BroadBandThresholds1"}) {
        const std::vector<float> after = p.Curve(name);
        for (int i = 0; i < 513; ++i)
            if (i >= 19 && i < 29)
                EXPECT_NEAR(after[i], -48.0f, 1e-4f) << name << " " << i;
            else
                EXPECT_EQ(after[i], before0[i]) << name << " " << i;
    }
    // The reduction curve follows its own band elements: band 12 only.
    const std::vector<float> reductions = p.Curve("BroadBandReductions");
    p.product.Find("ReductionSliderValues12")->HostSetZFloat(30.0f, nullptr);
    p.product.Tick();
    const std::vector<float> moved = p.Curve("BroadBandReductions");
    for (int i = 0; i < 513; ++i)
        EXPECT_FLOAT_EQ(moved[i], i >= 342 ? reductions[i] + 30.0f - 15.0f : reductions[i]) << i;
}
