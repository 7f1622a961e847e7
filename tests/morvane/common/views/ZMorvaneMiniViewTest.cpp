#include "ProductViewsTestSupport.h"

#include "ZMorvaneMiniViews.h"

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
