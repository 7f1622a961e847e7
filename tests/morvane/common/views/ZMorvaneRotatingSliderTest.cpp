/*
 * Checks the group's per-band rotating sliders with the group placed at the window's origin.
 * Covered are thumb hit tests in each ThresholdVsReduction mode, reduction drags, lock buttons,
 * Alt-click reset, tooltip texts, power-bar decay, releasing element handlers, and host gesture
 * notices. The group starts with every band locked, reductions at 15 dB and thresholds at -96 dB.
 * Band b's slider begins at x = 23·b, so 23·b + 15 is the reduction side and 23·b + 5 the
 * threshold side.
 */
#include "ProductViewsTestSupport.h"

#include "ZNativeWindow.h"
#include "ZSignalLooper.h"
#include "ZToolTipControl.h"

#include <string>

#include <algorithm>
#include <iterator>

using namespace osmy;
using namespace osmy::test;

namespace {

// The group at the window's origin: band b's slider spans x 23 b .. 23 b + 22.
class ZMorvaneRotatingSliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        group.reset(new ZMorvaneBroadBandSliderGroup("BroadBandSliderGroup", &w.product.app));
        w.Add(group);
        // The tick lets the new group bind to its elements before any test starts.
        w.product.Tick();
    }
    ZMorvaneRotatingSlider& Slider(int band) { return *group->GetSlider(band); }
    void Mode(int m)
    {
        // Sets the display mode (0, 1 or 2); the thumbs' rectangles change with it.
        w.product.Find("ThresholdVsReduction")->SetDiscrete(m, false);
        w.product.Tick();
    }
    float Value(const char* prefix, int n) { return w.product.Find((prefix + std::to_string(n)).c_str())->GetZFloat(); }

    ProductWindow w;
    boost::shared_ptr<ZMorvaneBroadBandSliderGroup> group;
};

} // namespace

TEST_F(ZMorvaneRotatingSliderTest, ThumbRectanglesAreHitWithTheirEdges)
{
    // Reduction 15 dB: y = int((1 - 15/40) * 88) = 55; threshold -96 dB: y = 88.
    const struct {
        int mode;
        ZPoint point;
        bool reduction, threshold;
    } cases[] = {
        {1, {11, 55}, true, false},  // "T / R": the reduction thumb is tested first
        {1, {10, 88}, false, true},  {1, {22, 64}, true, false}, {1, {22, 65}, false, false},
        {2, {0, 88}, false, true},   // "Reduction": the threshold thumb only at x = 0
        {2, {1, 88}, false, false},  {0, {22, 55}, true, false}, {0, {21, 55}, false, false},
    };
    // In mode 1 the reduction thumb spans rows 55 to 64 inclusive. In mode 0 it is hit at x = 22
    // but not at 21, and in mode 2 the threshold thumb is hit only at x = 0.
    for (const auto& c : cases) {
        Mode(c.mode);
        ZMorvaneRotatingSlider& s = Slider(0);
        EXPECT_EQ(ZMorvaneRotatingSlider::HitInclusive(s.GetReductionThumbRect(), c.point), c.reduction)
            << "mode " << c.mode << " at " << c.point.x << "," << c.point.y;
        // The threshold thumb counts only when the reduction thumb misses, in the same order as
        // the slider's own test.
        EXPECT_EQ(!c.reduction && ZMorvaneRotatingSlider::HitInclusive(s.GetThresholdThumbRect(), c.point),
                  c.threshold)
            << "mode " << c.mode << " at " << c.point.x << "," << c.point.y;
    }
}

TEST_F(ZMorvaneRotatingSliderTest, DraggingFollowsThePointerAndEndsTheEdits)
{
    // Unlock everything: band 3 moves alone.
    for (int j = 0; j < 12; ++j)
        group->SetReductionLocked(false, j);
    w.product.Tick();
    const int x = 23 * 3 + 15;
    const struct {
        int y;
        float db;
    } drags[] = {{0, 40.0f}, {44, 20.0f}, {88, 0.0f}, {120, 0.0f}, {-5, 40.0f}};
    w.Press(x, 55);
    EXPECT_TRUE(Slider(3).IsDraggingReduction());
    // A drag on band 3 edits the element numbered 4.
    EXPECT_EQ(Slider(3).GetElement(), w.product.Find("ReductionSliderValues4"));
    for (const auto& d : drags) {
        w.Move(x, d.y);
        EXPECT_NEAR(Value("ReductionSliderValues", 4), d.db, 1e-4f) << d.y;
    }
    EXPECT_NEAR(Value("ReductionSliderValues", 5), 15.0f, 1e-4f) << "its neighbour stays";
    // Released at another row; the gesture must still end, with no tracking view and no mouse
    // capture left.
    w.Release(x, 10);
    EXPECT_FALSE(Slider(3).IsDraggingReduction());
    EXPECT_EQ(w.window->GetTrackingView(), nullptr);
    EXPECT_FALSE(w.Native().HasCapture());
}

TEST_F(ZMorvaneRotatingSliderTest, ADisabledSliderStillEndsItsGesture)
{
    w.Press(15, 55);
    ASSERT_TRUE(Slider(0).IsTracking());
    // Disabling the slider in the middle of a gesture must not strand the tracking view or the
    // capture.
    Slider(0).SetEnabled(false);
    w.Release(15, 55);
    EXPECT_FALSE(Slider(0).IsTracking());
    EXPECT_EQ(w.window->GetTrackingView(), nullptr);
    EXPECT_FALSE(w.Native().HasCapture());
}

TEST_F(ZMorvaneRotatingSliderTest, LockButtonsToggleOnlyWhenPressAndReleaseAreInside)
{
    // "T / R": threshold lock (3, 96, 10, 108), reduction lock (10, 96, 18, 108).
    ASSERT_TRUE(Slider(2).IsThresholdLocked()) << "every band starts locked";
    const int left = 23 * 2;
    // x = 51 lies inside the threshold lock at 3..10 from the slider's left edge.
    w.Press(left + 5, 100);
    // Released at row 115, below the button's bottom at 108, so no toggle.
    w.Release(left + 5, 115);
    w.product.Tick();
    EXPECT_TRUE(Slider(2).IsThresholdLocked()) << "released outside";
    w.Press(left + 5, 100);
    // Row 108 and x = left + 4 still count as inside, since the edges are included.
    w.Release(left + 4, 108);
    w.product.Tick();
    EXPECT_FALSE(Slider(2).IsThresholdLocked());
    // The group's lock buffer records band 2 as unlocked.
    EXPECT_EQ(group->GetThresholdLocks()->GetZBuffer()->GetData()[2], 0.0f);
    w.Press(left + 15, 100);
    w.Release(left + 15, 100);
    w.product.Tick();
    EXPECT_FALSE(Slider(2).IsReductionLocked());
}

TEST_F(ZMorvaneRotatingSliderTest, AltClickResetsTheBandAndItsLockedBands)
{
    // 0.75 of 40 dB is 30 dB, and with every band locked every band follows.
    group->SetReductionBand(0.75f, 0, false); // all locked: every band to 30 dB
    w.product.Tick();
    ASSERT_NEAR(Value("ReductionSliderValues", 12), 30.0f, 1e-4f);
    const int y = Slider(5).PositionOfValue(0.75f);
    // Modifier 8 is the Alt press; it resets instead of starting a drag.
    w.Press(23 * 5 + 15, y, 8);
    EXPECT_FALSE(Slider(5).IsTracking()) << "no tracking with Alt";
    w.Release(23 * 5 + 15, y, 8);
    // Elements 1, 6 and 12 (the first band, the clicked band and the last band) all return to 15
    // dB, because every band is locked.
    for (int n : {1, 6, 12})
        EXPECT_NEAR(Value("ReductionSliderValues", n), 15.0f, 1e-4f) << n;
}

TEST_F(ZMorvaneRotatingSliderTest, TooltipTexts)
{
    Mode(1);
    // Band 1 covers bins 5 to 8; row 40 shows a thumb's value and row 100 a lock button's help.
    EXPECT_EQ(Slider(1).GetToolTipText(ZPoint{15, 40}, 0).ToStdString(), "Reduction: 15.0dB\n215 Hz - 344 Hz");
    EXPECT_EQ(Slider(0).GetToolTipText(ZPoint{5, 40}, 0).ToStdString(), "Threshold: -96.0dB\n0 Hz - 215 Hz");
    EXPECT_EQ(Slider(11).GetToolTipText(ZPoint{5, 40}, 0).ToStdString(), "Threshold: -96.0dB\n14.7 kHz - 22.0 kHz");
    EXPECT_EQ(Slider(1).GetToolTipText(ZPoint{15, 100}, 0).ToStdString(), "Lock/group individual reduction sliders");
    EXPECT_EQ(Slider(1).GetToolTipText(ZPoint{5, 100}, 0).ToStdString(), "Lock/group individual threshold sliders");
    // While dragging, the change since the press with its sign.
    for (int j = 0; j < 12; ++j)
        group->SetReductionLocked(false, j);
    w.product.Tick();
    // Band 1 is pressed at its 15 dB row and dragged to row 44 (20 dB), so the tip shows +5.0dB
    // since the press.
    w.Press(23 + 15, 55);
    w.Move(23 + 15, 44);
    EXPECT_EQ(Slider(1).GetToolTipText(ZPoint{15, 44}, 0).ToStdString(), "Reduction: 20.0dB (+5.0dB)\n215 Hz - 344 Hz");
    w.Release(23 + 15, 44);
    // At 48 kHz the bands sit higher.
    w.product.app.GetSignalLooper()->SetSampleRate(48000.0f);
    EXPECT_EQ(Slider(1).GetToolTipText(ZPoint{15, 40}, 0).ToStdString(), "Reduction: 20.0dB\n234 Hz - 374 Hz");
}

// The tip names the value as it is: a press on a thumb turns whatever showed (a lock button's
// tip) into the value, each move of the drag shows the new value beside the pointer, and the
// release leaves the value reached.
TEST_F(ZMorvaneRotatingSliderTest, ADragShowsTheValueAsItMoves)
{
    // The help switch is class-wide, so the test turns it back off at its end to keep other tests
    // unaffected.
    ZMorvaneBroadBandSliderGroup::SetSliderHelpOn(true);
    group->AddToolTipTools();
    Mode(1);
    for (int j = 0; j < 12; ++j)
        group->SetThresholdLocked(false, j);
    w.product.Tick();
    // The threshold side of band 2.
    const int x = 23 * 2 + 5;
    ZToolTipControl* tips = nullptr;
    auto shown = [&]() -> std::string {
        tips = w.window->GetToolTipControl();
        return tips && tips->IsShowing() && tips->GetShownView() == &Slider(2) ? tips->GetShownText().ToStdString()
                                                                                : std::string();
    };
    w.Move(x, 100);
    EXPECT_EQ(shown(), "Lock/group individual threshold sliders");
    w.Move(x, 90);
    w.Press(x, 90);
    // Threshold = -96 × y / 88: the press at row 90 reads -96 dB, row 44 reads -48 and row 66
    // reads -72, each with the change since the press.
    EXPECT_EQ(shown().substr(0, 28), "Threshold: -96.0dB (+0.0dB)\n");
    w.Move(x, 44);
    EXPECT_EQ(shown().substr(0, 29), "Threshold: -48.0dB (+48.0dB)\n");
    const ZPoint at44 = tips->GetTipPosition();
    w.Move(x, 66);
    EXPECT_EQ(shown().substr(0, 29), "Threshold: -72.0dB (+24.0dB)\n");
    // The pointer moved 22 rows down, and the tip moved with it.
    EXPECT_EQ(tips->GetTipPosition().y - at44.y, 22) << "the tip follows the pointer";
    w.Release(x, 66);
    EXPECT_NEAR(Value("ThresholdSliderValues", 3), -72.0f, 1e-3f);
    EXPECT_EQ(shown().substr(0, 19), "Threshold: -72.0dB\n");
    ZMorvaneBroadBandSliderGroup::SetSliderHelpOn(false);
}

TEST_F(ZMorvaneRotatingSliderTest, PowerBarJumpsUpAndFallsWithTheTimeSinceItsPeak)
{
    // A slider of its own: the group's frames would feed it too.
    ZMorvaneRotatingSlider s("alone", ZRect(0, 0, 22, 117), &w.product.app);
    s.SetPowerLevel(1.0f);
    EXPECT_FLOAT_EQ(s.GetDisplayedLevel(), 1.0f);
    s.SetPowerLevel(0.0f);
    w.world.clock.Advance(500);
    s.SetPowerLevel(0.0f);
    // A lower input falls from the level shown before, losing the time since the peak over a 2 s
    // scale: 1 - 0.5/2 = 0.75.
    EXPECT_FLOAT_EQ(s.GetDisplayedLevel(), 0.75f) << "0.5 s of a 2 s fall";
    w.world.clock.Advance(500);
    s.SetPowerLevel(0.0f);
    // Measured from the peak again, one second has passed: 0.75 - 1/2 = 0.25.
    EXPECT_FLOAT_EQ(s.GetDisplayedLevel(), 0.25f) << "the whole second since the peak, again";
    s.SetPowerLevel(0.001f);
    // A higher input jumps straight up: (96 + 10·log10(0.001)) / 96 = 66/96, and 1.0 likewise maps
    // to 96/96.
    EXPECT_FLOAT_EQ(s.GetDisplayedLevel(), 66.0f / 96.0f);
}

TEST_F(ZMorvaneRotatingSliderTest, LetsGoOfAllThreeElements)
{
    const char* names[] = {"ThresholdVsReduction", "ThresholdSliderValues1", "ReductionSliderValues1"};
    std::vector<int> before;
    for (const char* name : names)
        before.push_back(w.product.Find(name)->CountHandlers());
    // Each of the three elements must lose exactly one handler.
    Slider(0).DetachElements();
    for (std::size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(w.product.Find(names[i])->CountHandlers(), before[i] - 1) << names[i];
}

namespace {

// What the plug-in tells the host about gestures: "begin 31", "end 31" (exposed parameter indices).
class GestureRecorder : public ZSetParameterFn
{
public:
    void SetParameter(const boost::shared_ptr<ZElement>&, int) override {}
    void BeginEdit(int index) override { calls.push_back("begin " + std::to_string(index)); }
    void EndEdit(int index) override { calls.push_back("end " + std::to_string(index)); }
    std::vector<std::string> calls;
};

} // namespace

TEST_F(ZMorvaneRotatingSliderTest, EveryLockedBandThatMovesIsAGestureForTheHost)
{
    w.product.app.CollectExposedElements(w.product.app.GetCurrentDocument());
    auto host = boost::make_shared<GestureRecorder>();
    w.product.app.SetParameterCallback(host);
    for (int j = 0; j < 12; ++j)
        group->SetReductionLocked(j == 2 || j == 3 || j == 9, j);
    w.product.Tick();
    // Reduction band n is host parameter 27 + n.
    w.Press(23 * 3 + 15, 55);
    w.Move(23 * 3 + 15, 44);
    w.Release(23 * 3 + 15, 44);
    std::vector<std::string> begins, ends;
    for (const std::string& call : host->calls)
        (call.rfind("begin", 0) == 0 ? begins : ends).push_back(call);
    // Sorted, because the test does not fix the order in which the bands report.
    std::sort(begins.begin(), begins.end());
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(begins, (std::vector<std::string>{"begin 30", "begin 31", "begin 37"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"end 30", "end 31", "end 37"}));
    for (int n : {3, 4, 10})
        EXPECT_NEAR(Value("ReductionSliderValues", n), 20.0f, 1e-4f) << n;
    EXPECT_NEAR(Value("ReductionSliderValues", 5), 15.0f, 1e-4f);
    // Clears the callback so the recorder is not called after the test.
    w.product.app.SetParameterCallback(boost::shared_ptr<ZSetParameterFn>());
}
