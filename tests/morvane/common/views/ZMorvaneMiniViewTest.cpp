#include "ProductViewsTestSupport.h"

#include "ZMorvaneMiniViews.h"

#include <cmath>
#include <vector>

using namespace osmy;
using namespace osmy::test;

TEST(ZMorvaneMiniViewTest, BarWidths)
{
    const struct {
        float fraction;
        int width;
    } cases[] = {{0.0f, 0}, {1.0f, 64}, {0.5f, 32}, {-0.2f, 0}, {1.5f, 64}};
    for (const auto& c : cases)
        EXPECT_EQ(ZMorvaneMiniView::BarWidth(c.fraction), c.width) << c.fraction;
}

TEST(ZMorvaneMiniViewTest, EveryRowOfTheClickViewStartsEmptyAtItsMinimum)
{
    ProductWindow w;
    boost::shared_ptr<ZMorvaneMiniClickCrackleView> view(new ZMorvaneMiniClickCrackleView(
        w.Xml("<view name=\"ClickCrackleMiniView\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"87\" height=\"49\"/></view>"),
        &w.product.app));
    w.Add(view);
    view->SetPenColor(ZColor(255, 0, 0, 255));
    boost::shared_ptr<ZElement> click = w.product.Find("ClickThreshold");
    const std::uint32_t red = 0xFFFF0000u;
    const struct {
        float value;
        bool barAt20;
    } cases[] = {{click->Min(), false}, {click->Max(), true}};
    for (const auto& c : cases) {
        click->SetZFloat(c.value, false);
        w.product.Tick();
        view->Invalidate();
        EXPECT_EQ(w.Pixel(20, 20) == red, c.barAt20) << c.value;
    }
}

TEST(ZMorvaneMiniViewTest, TheBroadbandViewRedrawsOnlyWhenSomethingChanged)
{
    ProductWindow w;
    boost::shared_ptr<ZMorvaneMiniBroadBandView> view(new ZMorvaneMiniBroadBandView(
        w.Xml("<view name=\"BroadBandMiniView\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"87\" height=\"49\"/></view>"),
        &w.product.app));
    w.Add(view);
    w.Pixel(0, 0);
    view->AnimationTick();
    w.Pixel(0, 0); // drawn once with the current values
    view->SetNeedsRedraw(false);
    view->AnimationTick();
    EXPECT_FALSE(view->NeedsRedraw());
    w.product.Find("ThresholdSliderValues3")->SetZFloat(-20.0f, false);
    view->AnimationTick();
    EXPECT_TRUE(view->NeedsRedraw());
}

// A change of a broadband setting (a loaded preset, a recall, automation) shows in the summary as
// soon as its notice comes, as in the other summaries: no animation frame runs here (the window's
// clock stands still) and no tab is switched.
TEST(ZMorvaneMiniViewTest, TheBroadbandViewFollowsItsElementsAtOnce)
{
    ProductWindow w;
    boost::shared_ptr<ZMorvaneMiniBroadBandView> view(new ZMorvaneMiniBroadBandView(
        w.Xml("<view name=\"BroadBandMiniView\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"87\" height=\"49\"/></view>"),
        &w.product.app));
    view->SetBackgroundColor(ZColor(0, 0, 0, 255)); // under the white texts, as the tab's face is
    view->SetDrawsBackground(true);
    w.Add(view);
    auto picture = [&w] {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < 49; ++y)
            for (int x = 0; x < 87; ++x)
                pixels.push_back(w.Pixel(x, y));
        return pixels;
    };
    // The four settings as a loaded preset has them, then a band at the other end of its range.
    const struct {
        const char* name;
        float value;
    } changes[] = {{"BBAdaptTime", 1.5f},      {"BBFloorOffset", -3.2f},       {"BroadBandAttack", 12.5f},
                   {"BroadBandRelease", 33.3f}, {"ThresholdSliderValues4", NAN}, {"ReductionSliderValues9", NAN}};
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> before = picture();
        boost::shared_ptr<ZElement> element = w.product.Find(c.name);
        ASSERT_TRUE(element);
        float value = c.value;
        if (std::isnan(value))
            value = element->GetNormalizedValue() < 0.5f ? element->Max() : element->Min();
        ASSERT_NE(element->GetZFloat(), value);
        element->SetZFloat(value, false);
        w.product.Tick(); // the change notice
        const std::vector<std::uint32_t> shown = picture();
        EXPECT_NE(shown, before) << "the summary still shows the old value";
        w.window->InvalidateAll();
        EXPECT_EQ(shown, picture()) << "the summary differs from a fresh picture";
    }
}
