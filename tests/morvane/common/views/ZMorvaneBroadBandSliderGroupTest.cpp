/*
 * Checks how the broadband slider group splits a 513-bin curve into twelve bands and keeps each
 * band's value element in step with the threshold and reduction curves, in both directions. It
 * also covers lock groups, reading the copies the processing side publishes, power bars that blank
 * when the heartbeat stops, and preset loads. Most tests use a ProductWithViews whose bound group
 * is reached through group(). A change written to an element reaches the group only on
 * product.Tick(), so the tests tick between writing and checking. Element names count bands from
 * 1, while band indices passed to the group count from 0.
 */
#include "ProductViewsTestSupport.h"
#include "ZPublishedBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace osmy;
using namespace osmy::test;

namespace {

using Range = ZMorvaneBroadBandSliderGroup::BandRange;

// Half-open [first, second) bin ranges for a 513-bin curve. The widths are 5, 3, 4, 7, 10, 15, 23,
// 34, 51, 76, 114 and 171, and the last band ends at 513, so every bin belongs to exactly one
// band. Distinguish and Mean depend on this table as well.
const Range kBands513[] = {{0, 5},    {5, 8},     {8, 12},    {12, 19},   {19, 29},   {29, 44},
                           {44, 67},  {67, 101},  {101, 152}, {152, 228}, {228, 342}, {342, 513}};

class ZMorvaneBroadBandSliderGroupTest : public ::testing::Test
{
protected:
    ProductWithViews p;
    ZMorvaneBroadBandSliderGroup& group() { return *p.group; }
    // n is the 1-based element number, so BandValue("ThresholdSliderValues", 5) reads band index
    // 4.
    float BandValue(const char* prefix, int n) { return p.product.Find((prefix + std::to_string(n)).c_str())->GetZFloat(); }
};

} // namespace

TEST_F(ZMorvaneBroadBandSliderGroupTest, BandsOf513Bins)
{
    ASSERT_TRUE(p.group);
    // ComputeBandRanges is static, so the split can be checked without a bound group; the bound
    // group's GetBandRange must agree with it.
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
    // Channel 0 serves as the baseline for both channels, which only works because the two curves
    // start equal.
    const std::vector<float> before0 = p.Curve("BroadBandThresholds0");
    // Element 5 is band index 4, bins 19 to 28; HostSetZFloat takes the host's path into the
    // element.
    p.product.Find("ThresholdSliderValues5")->HostSetZFloat(-48.0f, nullptr);
    // The tick delivers the element's change notice, so the curves are rewritten only after it.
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
    // Element 12 is band 11, bins 342 to 512, whose band value starts at 15 dB.
    p.product.Find("ReductionSliderValues12")->HostSetZFloat(30.0f, nullptr);
    p.product.Tick();
    const std::vector<float> moved = p.Curve("BroadBandReductions");
    for (int i = 0; i < 513; ++i)
        EXPECT_FLOAT_EQ(moved[i], i >= 342 ? reductions[i] + 30.0f - 15.0f : reductions[i]) << i;
}

namespace {

// Curves whose bands are told apart by their level: band j at -90 + j (threshold), 20 + j (reduction).
void Distinguish(ProductWithViews& p)
{
    // Every bin of band j gets one level, so Mean returns exactly -90 + j or 20 + j, and any band
    // that moves can be seen.
    std::vector<float> thresholds(513), reductions(513);
    for (int j = 0; j < 12; ++j)
        for (int i = kBands513[j].first; i < kBands513[j].second; ++i) {
            thresholds[i] = -90.0f + static_cast<float>(j);
            reductions[i] = 20.0f + static_cast<float>(j);
        }
    p.SetCurve("BroadBandThresholds0", thresholds);
    p.SetCurve("BroadBandThresholds1", thresholds);
    p.SetCurve("BroadBandReductions", reductions);
    // Ticks so the group hears of the new curves and updates its band elements from them.
    p.product.Tick();
}

// Averages a curve over one band's half-open range. The divisor is the band's width, which is at
// least 3 in the 513-bin table, so it is never zero.
float Mean(const std::vector<float>& curve, int band)
{
    float sum = 0.0f;
    for (int i = kBands513[band].first; i < kBands513[band].second; ++i)
        sum += curve[i];
    return sum / static_cast<float>(kBands513[band].second - kBands513[band].first);
}

} // namespace

TEST_F(ZMorvaneBroadBandSliderGroupTest, LockedBandsMoveTogether)
{
    // x = 0.5 is -48 dB (threshold) or 20 dB (reduction).
    const struct {
        bool threshold;
        std::vector<int> locked;
        int moved;
        bool absolute;
        std::vector<int> changed;
    } cases[] = {
        {true, {2, 5, 7}, 5, false, {2, 5, 7}}, // relative: the same step for each
        {true, {2, 5, 7}, 3, false, {3}},       // an unlocked band moves alone
        {true, {2, 5, 7}, 7, true, {2, 5, 7}},  // absolute: all set to the value
        {false, {0, 11}, 11, false, {0, 11}},
        {false, {0, 11}, 4, true, {4}},
    };
    // Each case starts again from the distinct levels, so no change made by an earlier case
    // carries over.
    for (const auto& c : cases) {
        Distinguish(p);
        // Locks exactly the listed bands and unlocks every other band, on the side the case tests.
        for (int j = 0; j < 12; ++j) {
            const bool locked = std::find(c.locked.begin(), c.locked.end(), j) != c.locked.end();
            c.threshold ? group().SetThresholdLocked(locked, j) : group().SetReductionLocked(locked, j);
        }
        p.product.Tick();
        const char* curve = c.threshold ? "BroadBandThresholds0" : "BroadBandReductions";
        const std::vector<float> before = p.Curve(curve);
        const float value = c.threshold ? -48.0f : 20.0f;
        // The step applied in relative mode, measured on the moved band. In the first case band 5
        // has a mean of -85, so the step is 37, and locked bands 2 and 7 go from -88 and -83 to
        // -51 and -46.
        const float step = value - Mean(before, c.moved);
        c.threshold ? group().SetThresholdBand(0.5f, c.moved, c.absolute)
                    : group().SetReductionBand(0.5f, c.moved, c.absolute);
        const std::vector<float> after = p.Curve(curve);
        for (int j = 0; j < 12; ++j) {
            const bool changed = std::find(c.changed.begin(), c.changed.end(), j) != c.changed.end();
            // An unchanged band keeps its mean; an absolute move sets it to the value; a relative
            // move adds the step.
            const float expected = !changed ? Mean(before, j) : c.absolute ? value : Mean(before, j) + step;
            EXPECT_NEAR(Mean(after, j), expected, 1e-4f) << curve << " moved " << c.moved << " band " << j;
            if (changed) {
                // The band's element, numbered j + 1, must report the band's new level as well as
                // the curve.
                EXPECT_NEAR(BandValue(c.threshold ? "ThresholdSliderValues" : "ReductionSliderValues", j + 1),
                            expected, 1e-4f)
                    << "band element " << j + 1;
            }
        }
        if (c.threshold) {
            // A threshold move writes both channels' curves the same way.
            EXPECT_EQ(p.Curve("BroadBandThresholds1"), after) << "both channels";
        }
    }
}

TEST_F(ZMorvaneBroadBandSliderGroupTest, CurvesLearnedElsewhereSetTheBandValues)
{
    Distinguish(p);
    for (int j = 0; j < 12; ++j)
        EXPECT_NEAR(BandValue("ThresholdSliderValues", j + 1), -90.0f + j, 1e-4f) << j;
    // Reduction element 4 is band 3, whose level is 20 + 3 = 23 dB.
    EXPECT_NEAR(BandValue("ReductionSliderValues", 4), 23.0f, 1e-4f);
    // A channel whose maximum is below -96 dB counts as empty: the other one alone sets the values.
    p.SetCurve("BroadBandThresholds0", std::vector<float>(513, -120.0f));
    p.product.Tick();
    // Channel 0 is now all -120 dB, so element 3 (band 2) takes channel 1's -88 dB alone.
    EXPECT_NEAR(BandValue("ThresholdSliderValues", 3), -88.0f, 1e-4f);
}

// The audio thread writes the thresholds and the spectrum in place and publishes
// each whole once its block is done: the group reads the published copy, never
// the element half written; a change written on the group's side (a preset, a
// state) is read from the element.
TEST_F(ZMorvaneBroadBandSliderGroupTest, ItReadsWhatTheProcessingSidePublishesNotTheHalfWrittenElement)
{
    // Builds a curve with one flat level per band, first + j for band j.
    const auto byBand = [](float first) {
        std::vector<float> curve(513);
        for (int j = 0; j < 12; ++j)
            std::fill(curve.begin() + kBands513[j].first, curve.begin() + kBands513[j].second,
                      first + static_cast<float>(j));
        return curve;
    };
    boost::shared_ptr<ZElement> curves[] = {p.product.Find("BroadBandThresholds0"),
                                            p.product.Find("BroadBandThresholds1")};
    const std::vector<float> published = byBand(-80.0f);
    for (const boost::shared_ptr<ZElement>& curve : curves) {
        boost::shared_ptr<ZPublishedBuffer> copy = ZPublishedBuffer::Find(curve.get());
        ASSERT_TRUE(copy) << "the broadband bay publishes its thresholds";
        // Publishes a whole block of -80 + j levels as the processing side would.
        copy->Publish(published.data(), 513);
        // The element's own buffer now holds -10 everywhere, standing for the next block half
        // written; the values must not come from it.
        curve->GetZBuffer()->Fill(-10.0f); // the next block, half way through
    }
    // Only channel 0 sends a notice, yet the values come from the published copies.
    curves[0]->Changed();
    p.product.Tick();
    for (int j = 0; j < 12; ++j)
        EXPECT_NEAR(BandValue("ThresholdSliderValues", j + 1), -80.0f + j, 1e-4f) << j;
    // A second notice of a copy already taken (the group took it before its notice
    // came) brings nothing: the element, still being written, is not read.
    curves[0]->Changed();
    p.product.Tick();
    for (int j = 0; j < 12; ++j)
        EXPECT_NEAR(BandValue("ThresholdSliderValues", j + 1), -80.0f + j, 1e-4f) << "repeated notice " << j;

    // SetCurve writes on the group's side, as a preset or a state would, so these values are read
    // from the elements themselves.
    p.SetCurve("BroadBandThresholds1", byBand(-70.0f));
    p.SetCurve("BroadBandThresholds0", byBand(-70.0f));
    p.product.Tick();
    for (int j = 0; j < 12; ++j)
        EXPECT_NEAR(BandValue("ThresholdSliderValues", j + 1), -70.0f + j, 1e-4f) << "from the element " << j;

    boost::shared_ptr<ZElement> power = p.product.Find("BroadBandSpectrumPower");
    const std::vector<float> quarter(513, 0.25f);
    // Here too the published 0.25 must win over the 0.75 written in place; element 7's bar is
    // checked at index 6.
    ZPublishedBuffer::Find(power.get())->Publish(quarter.data(), 513);
    power->GetZBuffer()->Fill(0.75f);
    group().AnimationTick();
    EXPECT_FLOAT_EQ(group().GetPowerLevels()->GetZBuffer()->GetData()[6], 0.25f);
}

TEST_F(ZMorvaneBroadBandSliderGroupTest, BadValuesAndEmptyBandsChangeNothing)
{
    const std::vector<float> before = p.Curve("BroadBandThresholds0");
    // Each of these calls carries an input that must leave the curve unchanged: NaN, infinity,
    // band 12 (past the last band, 11) and band -1.
    group().ThresholdBandValueChanged(std::numeric_limits<float>::quiet_NaN(), 4);
    group().SetThresholdBand(std::numeric_limits<float>::infinity(), 4, false);
    group().SetReductionBand(0.5f, 12, false);
    group().ThresholdBandValueChanged(-20.0f, -1);
    EXPECT_EQ(p.Curve("BroadBandThresholds0"), before);

    // A group with no curves bound, and bands too short to hold a bin.
    ZMorvaneBroadBandSliderGroup lone("lone", &p.product.app);
    lone.SetThresholdBand(0.5f, 3, false);
    lone.ReductionBandValueChanged(10.0f, 3);
    lone.UpdateThresholdBandValues();
    lone.UpdatePowerLevels();
    // With four bins the bands cannot each hold one, so the first band is empty and the last spans
    // bins 2 to 4.
    const auto tiny = ZMorvaneBroadBandSliderGroup::ComputeBandRanges(4);
    EXPECT_EQ(tiny[0], Range(0, 0));
    EXPECT_EQ(tiny[11], Range(2, 4));
    // A null curve averages to 0.
    EXPECT_EQ(ZMorvaneBroadBandSliderGroup::BandMean(nullptr, Range(0, 4)), 0.0f);
}

TEST(ZMorvaneBroadBandSliderGroupSwitchTest, SwitchesStartFromTheElementsAtBinding)
{
    // Builds its own product and views instead of using the fixture, so binding can be watched as
    // it happens.
    MorvaneModule module;
    ProductViewsWorld world;
    MorvaneInstance product;
    // Both values of the help switch are tried, so a default that happens to match cannot pass the
    // test.
    for (int help : {0, 1}) {
        product.Find("SliderHelpEnabled")->SetDiscrete(help, true);
        product.Find("BroadBandThresholds0")->Disable(true);
        product.Tick();
        // The static switches are set opposite to the elements before the views exist; binding
        // must overwrite them from SliderHelpEnabled and the disabled threshold curve.
        ZMorvaneBroadBandSliderGroup::SetSliderHelpOn(help == 0);
        ZMorvaneBroadBandSliderGroup::SetThresholdSlidersDisabled(false);
        MorvaneViewsLink link;
        boost::shared_ptr<ZView> root = link.MakeResidentViews(&product.app, product.document);
        EXPECT_EQ(ZMorvaneBroadBandSliderGroup::IsSliderHelpOn(), help == 1);
        EXPECT_TRUE(ZMorvaneBroadBandSliderGroup::AreThresholdSlidersDisabled());
        // Enabling the element later must clear the switch once the tick delivers the notice.
        product.Find("BroadBandThresholds0")->Enable(true);
        product.Tick();
        EXPECT_FALSE(ZMorvaneBroadBandSliderGroup::AreThresholdSlidersDisabled()) << "ZENABLE";
    }
}

TEST_F(ZMorvaneBroadBandSliderGroupTest, PowerBarsBlankThreeFramesAfterTheHeartbeatStops)
{
    // Writes the spectrum buffer in place, with no published copy made.
    p.product.Find("BroadBandSpectrumPower")->GetZBuffer()->Fill(0.25f);
    boost::shared_ptr<ZElement> beat = p.product.Find("BBHeartbeat");
    const float* levels = group().GetPowerLevels()->GetZBuffer()->GetData();
    // Three frames, each with a new heartbeat value, keep the bars alive.
    for (int frame = 1; frame <= 3; ++frame) {
        beat->SetZFloat(static_cast<float>(frame), true);
        group().AnimationTick();
    }
    EXPECT_FLOAT_EQ(levels[6], 0.25f);
    EXPECT_GT(group().GetSlider(6)->GetDisplayedLevel(), 0.0f);
    // With the heartbeat still, the bar holds for two frames and is blank from the third frame on.
    const float expected[] = {0.25f, 0.25f, 0.0f, 0.0f};
    for (float level : expected) {
        group().AnimationTick(); // the heartbeat stands still
        EXPECT_FLOAT_EQ(levels[6], level);
    }
    // Any new heartbeat value brings the level back on the next frame.
    beat->SetZFloat(9.0f, true);
    group().AnimationTick();
    EXPECT_FLOAT_EQ(levels[6], 0.25f) << "back with the next beat";
}

TEST_F(ZMorvaneBroadBandSliderGroupTest, AMaskedPresetLoadBringsTheBandValuesAlong)
{
    Distinguish(p);
    boost::shared_ptr<ZXMLElement> saved(new ZXMLElement("saved"));
    // The saved preset holds the distinct levels set by Distinguish.
    p.product.document->WritePreset(saved);
    const std::string text(saved->GetText(), static_cast<std::size_t>(saved->GetTextLength()));
    // Flattens both channels to -96 dB and checks that band 6 followed, so the reload below has a
    // visible change to undo.
    p.SetCurve("BroadBandThresholds0", std::vector<float>(513, -96.0f));
    p.SetCurve("BroadBandThresholds1", std::vector<float>(513, -96.0f));
    p.product.Tick();
    ASSERT_NEAR(BandValue("ThresholdSliderValues", 7), -96.0f, 1e-4f);
    // Only the broadband section: the curves come back and the band values follow them.
    p.product.document->LoadModulePresetText(text.data(), text.size(), MorvaneDocument::kModuleBroadBand);
    p.product.Tick();
    for (int j = 0; j < 12; ++j)
        EXPECT_NEAR(BandValue("ThresholdSliderValues", j + 1), -90.0f + j, 1e-4f) << j;
}
