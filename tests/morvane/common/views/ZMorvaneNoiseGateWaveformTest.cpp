/*
 * Checks ZMorvaneNoiseGateWaveform: the static math for band height, threshold from drag distance
 * and button fade, then the live view. In the live view the band follows the threshold element, a
 * drag on one of the band's lines sets the threshold, the pause button fades and toggles playing,
 * and the monitor levels build a history envelope. The fixture builds a 264 × 79 view with a faint
 * pause bitmap and binds NoiseGateThreshold. SetThreshold ticks so the view receives the notice
 * before a check.
 */
#include "ProductViewsTestSupport.h"

#include "ZBitmap.h"
#include "ZMorvaneNoiseGateWaveform.h"

#include <cmath>

using namespace osmy;
using namespace osmy::test;

namespace {

class ZMorvaneNoiseGateWaveformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.reset(new ZMorvaneNoiseGateWaveform(
            w.Xml("<view name=\"NoiseGateWaveform\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"264\" height=\"79\"/>"
                  "<bitmap type=\"pausefaint\" id=\"NoiseGatePauseButtonFaint.png\"/></view>"),
            &w.product.app));
        w.Add(view);
        threshold = w.product.Find("NoiseGateThreshold");
    }
    void SetThreshold(float db)
    {
        threshold->SetZFloat(db, false);
        // Without the tick, the view would not yet know of the new threshold.
        w.product.Tick();
    }

    ProductWindow w;
    boost::shared_ptr<ZMorvaneNoiseGateWaveform> view;
    boost::shared_ptr<ZElement> threshold;
};

} // namespace

TEST(ZMorvaneNoiseGateWaveformMathTest, BandAndDragAndFade)
{
    const struct {
        float db;
        int half;
    } bands[] = {{0.0f, 35}, {-20.0f, 3}, {-60.0f, 0}};
    for (const auto& b : bands)
        EXPECT_EQ(ZMorvaneNoiseGateWaveform::ThresholdHalfHeight(b.db, 79), b.half) << b.db;
    // Ten pixels from the middle give 20·log10(285) - 60 dB; at zero distance the result is not
    // finite.
    EXPECT_NEAR(ZMorvaneNoiseGateWaveform::ThresholdForDistance(10, 79), 20.0f * std::log10(285.0f) - 60.0f, 1e-4f);
    EXPECT_FALSE(std::isfinite(ZMorvaneNoiseGateWaveform::ThresholdForDistance(0, 79)));
    const struct {
        std::int64_t elapsed;
        float alpha;
    } fades[] = {{0, 1.0f}, {375000, 0.5f}, {750000, 0.0f}, {750001, 0.0f}};
    for (const auto& f : fades)
        EXPECT_FLOAT_EQ(ZMorvaneNoiseGateWaveform::FadeAlpha(f.elapsed), f.alpha) << f.elapsed;
}

TEST_F(ZMorvaneNoiseGateWaveformTest, TheBandFollowsTheThresholdAndItsLinesDrag)
{
    SetThreshold(0.0f);
    // The band is centred on row 39: ±35 rows at 0 dB, a single line at -60 dB.
    EXPECT_EQ(view->GetThresholdBand(), ZRect(2, 4, 261, 74));
    SetThreshold(-60.0f);
    EXPECT_EQ(view->GetThresholdBand(), ZRect(2, 39, 261, 39)) << "one line at the middle";

    // A half height of 3 puts the lines at rows 36 and 42.
    SetThreshold(-20.0f); // band 36..42
    // Row 35 misses the upper line at 36 by one row, so the press starts no drag and the move
    // changes nothing.
    w.Press(100, 35);     // one pixel off the upper line
    w.Move(100, 29);
    w.Release(100, 29);
    EXPECT_EQ(threshold->GetZFloat(), -20.0f) << "a click beside a line grabs nothing";
    EXPECT_FALSE(view->IsDragging());

    w.Press(100, 36);
    EXPECT_TRUE(view->IsDragging());
    // Row 29 is ten rows above the middle, so the threshold must match ThresholdForDistance(10,
    // 79).
    w.Move(100, 29); // 10 pixels above the middle
    EXPECT_NEAR(threshold->GetZFloat(), 20.0f * std::log10(285.0f) - 60.0f, 1e-4f);
    w.Release(100, 29);
    EXPECT_FALSE(view->IsDragging());
    EXPECT_FALSE(view->IsTracking());
}

TEST_F(ZMorvaneNoiseGateWaveformTest, ButtonFadesAndReentryClearsTheFadeTimer)
{
    view->MouseEntered(ZPoint{20, 60});
    EXPECT_TRUE(view->IsShown());
    view->MouseLeft();
    // Leaving the view starts a fade timer, whose id is nonzero.
    const int fade = view->GetFadeTimer();
    EXPECT_NE(fade, 0);
    view->MouseEntered(ZPoint{20, 60});
    // Entering again stops the fade and resets the stored id to 0.
    EXPECT_EQ(view->GetFadeTimer(), 0) << "the stopped timer's id is not kept";
    view->MouseLeft();
    w.world.clock.Advance(800);
    // A redraw after the clock has moved past the fade hides the button and drops its timer.
    w.Pixel(0, 0); // a redraw after the fade hides the button and stops its timer
    EXPECT_FALSE(view->IsShown());
    EXPECT_EQ(view->GetFadeTimer(), 0);

    // Clicking the button toggles playing; paused, the history timer redraws nothing.
    w.Press(20, 60);
    w.Release(20, 60);
    EXPECT_FALSE(view->IsPlaying());
    // Once paused, the history timer reports that nothing was redrawn.
    EXPECT_FALSE(view->HandleTimer(static_cast<std::uint32_t>(view->GetHistoryTimer())));
}

TEST_F(ZMorvaneNoiseGateWaveformTest, MonitorLevelsDrawAnEnvelope)
{
    boost::shared_ptr<ZElement> monitor = w.product.Find("NoiseGateMonitor0");
    w.product.Find("NoiseGateWaveformChannelView")->SetDiscrete(0, false);
    // 300 notices, each appending a full level, are more than the view's 264 columns.
    for (int i = 0; i < 300; ++i) {
        monitor->SetZFloat(1.0f, false);
        w.product.Tick(); // each notice appends one level
    }
    ASSERT_TRUE(view->HandleTimer(static_cast<std::uint32_t>(view->GetHistoryTimer())));
    ZBitmap& history = *view->GetHistoryBitmap(0);
    history.LockPixels(true);
    // The alpha of the newest column's top row must be full.
    EXPECT_EQ(history.GetPixel(263, 1) >> 24, 255u) << "a full level fills the height at the newest column";
    history.UnlockPixels();
}
