/*
 * Exercises MorvaneViewsLink on a ZLabelButton in a headless product window: the cast from a view
 * to a label button, then the label, latch, tool tip and global tool-tip switch, each checked on
 * the button itself.
 */
#include "ProductViewsTestSupport.h"

#include "ZBitmapButton.h"

using namespace osmy;
using namespace osmy::test;

TEST(MorvaneViewsLinkTest, TheDocumentReachesTheLearnButtonThroughTheLink)
{
    ProductWindow w;
    boost::shared_ptr<ZLabelButton> learn(new ZLabelButton(
        w.Xml("<view name=\"BroadBandLearnNoiseButton\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"60\" "
              "height=\"20\"/></view>"),
        &w.product.app));
    w.Add(learn);
    MorvaneViewsLink link;
    const boost::shared_ptr<ZView> view = learn;
    boost::shared_ptr<ZLabelButton> button = link.AsLabelButton(view);
    ASSERT_EQ(button, learn);
    link.SetLabelText(button, ZString("Extract"));
    EXPECT_EQ(learn->GetLabelText().ToStdString(), "Extract");
    link.SetLatch(button, true);
    EXPECT_TRUE(learn->IsLatched());
    link.SetLatch(button, false);
    EXPECT_FALSE(learn->IsLatched());
    link.SetToolTip(view, ZString("Extract noise profile in < 30 second snapshot"));
    EXPECT_EQ(learn->GetToolTip().ToStdString(), "Extract noise profile in < 30 second snapshot");
    // The global switch every view consults.
    link.SetToolTipsEnabled(false);
    EXPECT_FALSE(learn->ShowsToolTip());
    link.SetToolTipsEnabled(true);
    EXPECT_TRUE(learn->ShowsToolTip());
    // A plain ZView is not a label button, so the cast yields an empty pointer.
    EXPECT_FALSE(link.AsLabelButton(boost::shared_ptr<ZView>(new ZView("plain", &w.product.app, 0))));
}
