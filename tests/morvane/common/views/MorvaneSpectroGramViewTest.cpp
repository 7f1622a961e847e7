/*
 * Tests the hum tab's spectrogram frame. The static helpers for scale labels, button hit tests and
 * the fade curve are checked as pure arithmetic. The other tests build the frame from the layout
 * string inside a headless product window, through a fixture that adds it with ProductWindow::Add,
 * which attaches it and hands it the product document.
 */
#include "ProductViewsTestSupport.h"

#include "MorvaneSpectroGramView.h"
#include "MorvaneViewClasses.h"
#include "ZSpectrogramDataView.h"

using namespace osmy;
using namespace osmy::test;

namespace {

// The hum tab's spectrogram as the layout gives it.
const char kHumSpectrogram[] =
    "<view class=\"MorvaneSpectroGramViewClass\" name=\"HumSpectroGram\" maxdisplayfrequency=\"1000.0\">"
    "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"426\" height=\"94\"/>"
    "<bitmap type=\"clearfaint\" id=\"SpectroGramClearButtonFaint.png\"/>"
    "<bitmap type=\"pausefaint\" id=\"NoiseGatePauseButtonFaint.png\"/>"
    "<targetview><view class=\"ZSpectrogramDataViewClass\" name=\"SpectroGramImage\" maxdisplayfrequency=\"1000.0\">"
    "<element inputdata=\"InputSpectrum\" processeddata=\"ProcessedSpectrum\"/>"
    "<rect name=\"bounds\" left=\"1\" top=\"0\" width=\"421\" height=\"80\"/><history width=\"844\" height=\"78\"/>"
    "</view></targetview></view>";

class MorvaneSpectroGramViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registered before the view is built, since its target view names
        // ZSpectrogramDataViewClass, one of the classes this call adds.
        RegisterMorvaneViewClasses(&w.product.app);
        view.reset(new MorvaneSpectroGramView(w.Xml(kHumSpectrogram), &w.product.app));
        w.Add(view);
    }
    ProductWindow w;
    boost::shared_ptr<MorvaneSpectroGramView> view;
};

} // namespace

TEST(MorvaneSpectroGramViewMathTest, ScaleLabelsFollowTheRate)
{
    const struct {
        float maximum, rate;
        const char* texts[4];
    } cases[] = {{1000.0f, 48000.0f, {"800Hz", "600Hz", "400Hz", "200Hz"}},
                 {0.0f, 44100.0f, {"17KHz", "13KHz", "8KHz", "4KHz"}},
                 {0.0f, 48000.0f, {"19KHz", "14KHz", "9KHz", "4KHz"}}};
    for (const auto& c : cases) {
        // With maximum 0 the expected texts are four-fifths down to one-fifth of half the rate,
        // cut to whole kilohertz: 0.8 × 22050 = 17640 shows as 17KHz. With maximum 1000 the same
        // steps give 800Hz to 200Hz, and rows fall every 15 pixels, from 15 to 60.
        const auto labels = MorvaneSpectroGramView::ScaleLabels(c.maximum, c.rate, 94);
        ASSERT_EQ(labels.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(labels[k].text, c.texts[k]) << c.maximum << " " << c.rate;
            EXPECT_EQ(labels[k].y, 15 * (k + 1));
        }
    }
}

TEST(MorvaneSpectroGramViewMathTest, ButtonsIncludeTheirEdgesAndFadeIn750Milliseconds)
{
    const struct {
        int x, y;
        bool clear, play;
    } cases[] = {{97, 69, true, false}, {98, 69, false, false},  {97, 70, false, false},
                 {55, 49, true, false}, {149, 49, false, true},  {150, 49, false, false}};
    // Each pair brackets an edge: the clear button takes x 97 and y 69 but not 98 or 70, and the
    // play button takes x 149 but not 150.
    for (const auto& c : cases) {
        EXPECT_EQ(MorvaneSpectroGramView::OverClear(ZPoint{c.x, c.y}), c.clear) << c.x << "," << c.y;
        EXPECT_EQ(MorvaneSpectroGramView::OverPlay(ZPoint{c.x, c.y}), c.play) << c.x << "," << c.y;
    }
    // 375000 is half of 750000 and gives half strength; one unit past 750000 the buttons are fully
    // gone.
    EXPECT_FLOAT_EQ(MorvaneSpectroGramView::FadeAlpha(375000), 0.5f);
    EXPECT_FLOAT_EQ(MorvaneSpectroGramView::FadeAlpha(750001), 0.0f);
}

TEST_F(MorvaneSpectroGramViewTest, PlayPauseIsTheSharedElement)
{
    ZSpectrogramDataView* data = view->GetDataView();
    ASSERT_NE(data, nullptr);
    // The frame reports its base's class name, not the one it is registered under.
    EXPECT_STREQ(view->GetClassNameString().ToStdString().c_str(), "ZZoomScrollViewClass");
    EXPECT_EQ(view->GetTarget().get(), data) << "the target view is the picture";
    boost::shared_ptr<ZElement> playing = w.product.Find("SpectrogramPlaying");
    ASSERT_EQ(playing->GetDiscrete(), 1);
    // (120, 55) lies inside the play button; the click clears SpectrogramPlaying, and each tick
    // passes the element's state on to the data view.
    w.Press(120, 55);
    w.Release(120, 55);
    w.product.Tick();
    EXPECT_EQ(playing->GetDiscrete(), 0);
    EXPECT_FALSE(data->IsPlaying()) << "the data view froze";
    playing->SetDiscrete(1, false);
    w.product.Tick();
    EXPECT_TRUE(data->IsPlaying());
}

TEST_F(MorvaneSpectroGramViewTest, ButtonsFadeOutAfterThePointerLeaves)
{
    view->MouseEntered(ZPoint{100, 50});
    view->MouseMoved(ZPoint{100, 50}, 0);
    EXPECT_TRUE(view->IsShown());
    EXPECT_FLOAT_EQ(view->CurrentAlpha(), 1.0f);
    view->MouseLeft();
    // Leaving starts a timer instead of hiding at once; 375 on the virtual clock is half the 750
    // ms fade, hence alpha 0.5.
    ASSERT_NE(view->GetFadeTimer(), 0);
    w.world.clock.Advance(375);
    EXPECT_FLOAT_EQ(view->CurrentAlpha(), 0.5f);
    view->MouseEntered(ZPoint{100, 50}); // back during the fade: full strength, no timer
    EXPECT_EQ(view->GetFadeTimer(), 0);
    EXPECT_FLOAT_EQ(view->CurrentAlpha(), 1.0f);
    view->MouseLeft();
    w.world.clock.Advance(800);
    // Pixel repaints pending damage; after 800 on the clock, that paint finds the view hidden and
    // its timer cleared.
    w.Pixel(0, 0);
    EXPECT_FALSE(view->IsShown());
    EXPECT_EQ(view->GetFadeTimer(), 0);
}

TEST_F(MorvaneSpectroGramViewTest, ItsOwnZoomBarRunsAlongTheBottomWhileAttached)
{
    auto* bar = dynamic_cast<MorvaneSpectroGramScrollBar*>(view->GetHorizontalBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(view->GetVerticalBar(), nullptr) << "the picture never scrolls vertically";
    boost::shared_ptr<ZView> named;
    ASSERT_TRUE(view->FindSubview("horizbar", named));
    EXPECT_EQ(named.get(), bar);
    const ZRect f = bar->GetFrame();
    // The bar takes the bottom 16 rows, 78 to 94, of the 94-high frame across its full 426 width.
    EXPECT_EQ(f, ZRect(0, 78, 426, 94));
    EXPECT_EQ(bar->GetResizeFlags(), 11);
    EXPECT_EQ(bar->GetValue(), 0.0f);
    EXPECT_EQ(bar->GetOrientation(), 1);

    // Wheel messages go to the scrolling part, which checks their items.
    boost::shared_ptr<ZMessage> wheel(new ZMessage(ZMOUSEWHEEL_CODE));
    // A bare wheel message throws for its missing WheelPoint item, which shows that it reached the
    // scrolling code.
    try {
        view->HandleZMessage(wheel);
        FAIL();
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetMessage().ToStdString(), "Couldn't find WheelPoint in Message");
    }

    // Removing the frame from the root drops the bar, so the bar exists only while the frame is
    // attached.
    w.window->GetRootView()->RemoveSubview(view);
    EXPECT_EQ(view->GetHorizontalBar(), nullptr);
}

TEST_F(MorvaneSpectroGramViewTest, TheBarZoomsAndScrollsThePicture)
{
    ZScrollBar* bar = view->GetHorizontalBar();
    ZSpectrogramDataView* data = view->GetDataView();
    ASSERT_TRUE(bar && data);
    bar->Show();
    // Half the track: the picture is magnified about twice and the origin follows the thumb.
    bar->SetScrollProportion(0.5f);
    const float zoom = static_cast<ZZoomScrollBar*>(bar)->GetZoom();
    EXPECT_EQ(data->GetHorizontalScale(), zoom);
    EXPECT_GT(zoom, 1.9f);
    EXPECT_LT(zoom, 2.1f);
    bar->SetValue(0.0f);
    const int left = data->GetBoundsOrigin().x;
    // The origin moves by the bar value divided by the zoom: 100 / ~2 puts it near 50.
    bar->SetValue(100.0f);
    EXPECT_EQ(data->GetBoundsOrigin().x, static_cast<int>(100.0f / zoom)) << "was " << left;
    EXPECT_EQ(data->GetBoundsOrigin().y, 0);
}

TEST_F(MorvaneSpectroGramViewTest, TheBarDrawsASlimTrackAndNoArrows)
{
    ZScrollBar* bar = view->GetHorizontalBar();
    ASSERT_NE(bar, nullptr);
    bar->Show();
    bar->Invalidate();
    const int y = 78; // the bar's top in the window
    // Unzoomed, the thumb fills the bar: a light top line, a grey body and a dark lower edge.
    const struct {
        int row;
        std::uint32_t rgb;
    } thumb[] = {{2, 0xC7C7C7u}, {5, 0xAFAFAFu}, {13, 0x848484u}, {14, 0x090909u}};
    // The alpha byte is masked off so only the colour is compared; x 200 is mid-bar, inside the
    // thumb.
    for (const auto& t : thumb)
        EXPECT_EQ(w.Pixel(200, y + t.row) & 0xFFFFFFu, t.rgb) << "row " << t.row;
    // Zoomed in at the left, the slim track shows right of the thumb: black at y 9, faint white at y 11.
    bar->SetScrollProportion(0.25f);
    bar->Invalidate();
    EXPECT_EQ(w.Pixel(400, y + 9) & 0xFFFFFFu, 0u);
    const std::uint32_t faint = w.Pixel(400, y + 11);
    // Only the low byte, the blue channel, must lie strictly between 0x40 and 0xFF.
    EXPECT_GT(faint & 0xFFu, 0x40u);
    EXPECT_LT(faint & 0xFFu, 0xFFu);
    EXPECT_EQ(MorvaneSpectroGramScrollBar::GripperLeft(10, 51, 8), 26);
    EXPECT_EQ(MorvaneSpectroGramScrollBar::GripperLeft(10, 10, 8), 6) << "halving rounds toward zero";
}

TEST_F(MorvaneSpectroGramViewTest, AMouseDownWithoutItsItemsIsRefused)
{
    boost::shared_ptr<ZMessage> down(new ZMessage(ZMOUSEDOWN));
    down->AddPoint("ClickPoint", ZPoint{10, 10});
    // A mouse-down carrying only ClickPoint throws for the missing MouseMods, so both items are
    // needed.
    try {
        view->HandleZMessage(down);
        FAIL();
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetMessage().ToStdString(), "Couldn't find MouseMods in Message");
    }
    ZView* found = nullptr;
    // A hit at (200, 40), over the picture, returns the frame itself.
    EXPECT_TRUE(view->FindViewAt(ZPoint{200, 40}, found));
    EXPECT_EQ(found, view.get()) << "the picture's clicks come to the frame";
}
