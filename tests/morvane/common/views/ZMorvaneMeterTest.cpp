/*
 * Checks ZMorvaneMeter: the static mapping from a dB value to the right edge of the bar, and a
 * live meter that follows HumBandPower and paints its bar red. The meter must also stay a
 * framework ZMeter in class name and type.
 */
#include "ProductViewsTestSupport.h"

#include "ZMorvaneMeter.h"

#include <limits>

using namespace osmy;
using namespace osmy::test;

// right = 5 + 3.2 × (dB + 50), clamped to 5..165; -25 dB gives 5 + 80 = 85. NaN and anything at or
// below -50 dB give 5, and anything above 0 dB gives 165.
TEST(ZMorvaneMeterTest, BarWidthsOfTheShippedSkin)
{
    // 165 pixels: 3.2 pixels per dB from x = 5.
    const struct {
        float db;
        int right;
    } cases[] = {{0.0f, 165}, {-25.0f, 85}, {-50.0f, 5}, {-80.0f, 5}, {6.0f, 165},
                 {std::numeric_limits<float>::quiet_NaN(), 5}};
    for (const auto& c : cases)
        EXPECT_EQ(ZMorvaneMeter::BarRight(c.db, 165), c.right) << c.db;
}

TEST(ZMorvaneMeterTest, FollowsHumBandPower)
{
    ProductWindow w;
    boost::shared_ptr<ZMorvaneMeter> meter(new ZMorvaneMeter(
        w.Xml("<view name=\"HumMeter\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"165\" height=\"26\"/></view>"),
        &w.product.app));
    w.Add(meter);
    boost::shared_ptr<ZElement> power = w.product.Find("HumBandPower");
    EXPECT_EQ(meter->GetShownValue(), power->GetZFloat()) << "starts from the element";
    EXPECT_STREQ(meter->GetClassNameString().ToStdString().c_str(), "ZMeterClass");
    EXPECT_NE(dynamic_cast<ZMeter*>(meter.get()), nullptr) << "the framework meter's messages and construction";

    power->SetZFloat(-25.0f, false);
    w.product.Tick();
    EXPECT_EQ(meter->GetShownValue(), -25.0f);
    const std::uint32_t red = 0xFFF01925u;
    // At -25 dB the bar ends at 85 exclusive, so pixel 84 is red and pixel 86 is not; pixel 4 lies
    // before the bar's start at 5.
    EXPECT_EQ(w.Pixel(84, 12), red);
    EXPECT_NE(w.Pixel(86, 12), red);
    EXPECT_NE(w.Pixel(4, 12), red);
    // ExtractHeader is expected to throw for this meter.
    EXPECT_THROW(meter->ExtractHeader(), ZException);
}
