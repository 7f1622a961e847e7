/*
 * Tests the credits roll view's background layout and its two timers. The background image is
 * taller than the view, and it is cut into one or two pieces as the offset wraps. While the view
 * is shown, the background drifts two pixels per 66 ms tick. The credits scroll only after a
 * click, and hiding the view stops both.
 */
#include "ProductViewsTestSupport.h"

#include "MorvaneCreditsRoll.h"
#include "ZBitmap.h"

using namespace osmy;
using namespace osmy::test;

namespace {

const char kCreditsXml[] =
    "<view name=\"CreditsRoll\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"423\" height=\"163\"/>"
    "<bitmap type=\"scrollingbackground\" id=\"Bubbles.png\"/>"
    "<bitmap type=\"gradient\" id=\"LaunchAreaTopWindowGradient.png\"/>"
    "<creditslist><credittext text=\"v. 2\" style=\"bold\" align=\"center\"/><credittext text=\"Osmy\"/>"
    "</creditslist></view>";

} // namespace

TEST(MorvaneCreditsRollTest, TheBackgroundWrapsInTheView)
{
    using Layout = MorvaneCreditsRoll::BackgroundLayout;
    // The 545-pixel background in the 163-pixel view.
    const struct {
        // Each case gives the background offset, the expected piece count, and the source bottoms
        // of the first and second pieces.
        int offset, count, firstBottom, secondBottom;
    } cases[] = {{0, 1, 163, 0}, {381, 1, 544, 0}, {382, 2, 545, 0}, {500, 2, 545, 118}, {545, 2, 545, 163}};
    for (const auto& c : cases) {
        const Layout layout = MorvaneCreditsRoll::LayoutBackground(c.offset, 545, 163);
        ASSERT_EQ(layout.count, c.count) << c.offset;
        EXPECT_EQ(layout.pieces[0].srcTop, c.offset);
        EXPECT_EQ(layout.pieces[0].srcBottom, c.firstBottom) << c.offset;
        if (c.count == 2) {
            EXPECT_EQ(layout.pieces[0].dstBottom, 545 - c.offset) << c.offset;
            EXPECT_EQ(layout.pieces[1].srcBottom, c.secondBottom) << c.offset;
            EXPECT_EQ(layout.pieces[1].dstTop, 545 - c.offset);
            EXPECT_EQ(layout.pieces[1].dstBottom, 163);
        }
    }
    EXPECT_EQ(MorvaneCreditsRoll::LayoutBackground(0, 0, 163).count, 0) << "no image, no layer";
}

TEST(MorvaneCreditsRollTest, DriftsWhileShownAndRollsOnlyAfterAClick)
{
    ProductWindow w;
    boost::shared_ptr<MorvaneCreditsRoll> roll(new MorvaneCreditsRoll(w.Xml(kCreditsXml), &w.product.app));
    roll->MouseDown(ZPoint{10, 10}, 0);
    EXPECT_EQ(roll->GetRollTimer(), 0) << "a click outside a window starts nothing";
    ASSERT_TRUE(roll->GetScrollingBackground());
    ASSERT_EQ(roll->GetScrollingBackground()->GetHeight(), 545);

    w.Add(roll);
    roll->Show();
    ASSERT_NE(roll->GetBackgroundTimer(), 0);
    // Two pixels from 544 pass the image height, and the offset restarts at 0 instead of carrying
    // the excess.
    roll->SetBackgroundOffset(544);
    w.world.clock.Advance(66);
    EXPECT_EQ(roll->GetBackgroundOffset(), 0) << "546 wraps to 0 at the tick";
    w.world.clock.Advance(66 * 3);
    EXPECT_EQ(roll->GetBackgroundOffset(), 6);
    EXPECT_EQ(roll->GetScrollOffset(), 0) << "the credits stand still";

    w.Press(10, 10);
    w.Release(10, 10);
    ASSERT_NE(roll->GetRollTimer(), 0);
    // Two 66 ms ticks move the credits one pixel each.
    w.world.clock.Advance(66 * 2);
    EXPECT_EQ(roll->GetScrollOffset(), 2) << "no start delay";

    roll->Hide();
    EXPECT_EQ(roll->GetRollTimer(), 0);
    EXPECT_EQ(roll->GetBackgroundTimer(), 0);
    EXPECT_EQ(roll->GetScrollOffset(), 0);
    // Hiding rewinds the credits but keeps the background offset.
    const int kept = roll->GetBackgroundOffset();
    roll->Show();
    w.world.clock.Advance(66);
    EXPECT_EQ(roll->GetBackgroundOffset(), kept + 2) << "the drift goes on from where it stopped";
    EXPECT_EQ(roll->GetScrollOffset(), 0);
    EXPECT_NE(w.Pixel(200, 80), 0u);
}
