/*
 * Builds string views from XML and checks them in two ways. One test reads back window pixels to
 * see that the bottom two rows carry the underline colour, which is white when the XML gives none.
 * The other checks that writing the view back out throws.
 */
#include "ProductViewsTestSupport.h"

#include "ZMorvaneStringView.h"

using namespace osmy;
using namespace osmy::test;

TEST(ZMorvaneStringViewTest, UnderlinesTheLastTwoRows)
{
    ProductWindow w;
    const struct {
        const char* colour;
        int height;
        std::uint32_t pixel;
    } cases[] = {{"", 20, 0xFFFFFFFFu},
                 {"<underlinecolor red=\"255\" green=\"0\" blue=\"0\" alpha=\"255\"/>", 20, 0xFFFF0000u},
                 {"<underlinecolor red=\"0\" green=\"0\" blue=\"255\" alpha=\"255\"/>", 2, 0xFF0000FFu}};
    int left = 0;
    // Each case gets its own view, 40 wide and placed 50 pixels right of the last, so left runs 0,
    // 50, 100 and no two views overlap.
    for (const auto& c : cases) {
        boost::shared_ptr<ZMorvaneStringView> view(new ZMorvaneStringView(
            w.Xml("<view name=\"s\" text=\"Label\"><rect name=\"bounds\" left=\"" + std::to_string(left) +
                  "\" top=\"0\" width=\"40\" height=\"" + std::to_string(c.height) + "\"/>" + c.colour + "</view>"),
            &w.product.app));
        w.Add(view);
        // The view keeps its own width limits (the text's): probes stay near its left edge.
        EXPECT_EQ(w.Pixel(left + 5, c.height - 1), c.pixel) << c.colour;
        EXPECT_EQ(w.Pixel(left + 5, c.height - 2), c.pixel) << c.colour;
        // With a height of 2 there is no third row to probe.
        if (c.height > 3) {
            EXPECT_NE(w.Pixel(left + 5, c.height - 3), c.pixel) << "only two rows";
        }
        left += 50;
    }
}

TEST(ZMorvaneStringViewTest, CannotBeWrittenBack)
{
    ProductWindow w;
    ZMorvaneStringView view(w.Xml("<view name=\"s\"/>"), &w.product.app);
    try {
        view.ExtractHeader();
        FAIL() << "no header";
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetCode(), -2);
        EXPECT_EQ(e.GetMessage().ToStdString(), "Implement ExtractHeader\n");
    }
    EXPECT_THROW(view.ExtractBody(w.Xml("<view/>")), ZException);
    // The class name string the view reports differs from its C++ type name, and the test pins the
    // reported one.
    EXPECT_STREQ(view.GetClassNameString().ToStdString().c_str(), "ZStringViewClass");
}
