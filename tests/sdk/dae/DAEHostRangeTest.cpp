// The host's signed 32-bit range mappings and the controls built on them.

#include "CPluginControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace osmy::dae;

TEST(DAEHostRangeTest, ContinuousValuesMapToTheWholeRangeAndAreLimitedToTheInterval)
{
    // Each row gives a value, the interval's two ends, and the host value the value must map to.
    const struct {
        double value, minimum, maximum;
        std::int32_t host;
    } cases[] = {
        {20.0, 20.0, 196.0, kHostValueMin},  {196.0, 20.0, 196.0, kHostValueMax},
        {500.0, 20.0, 196.0, kHostValueMax}, {-5.0, 20.0, 196.0, kHostValueMin},
        {0.5, 0.0, 1.0, 0},                  {1.0, 1.0, 0.0, kHostValueMin}, // interval given the other way round
        {0.0, 1.0, 0.0, kHostValueMax},      {3.0, 3.0, 3.0, kHostValueMin}, // empty interval
        {std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0, kHostValueMin},
    };
    // Traced: 0.5 lies halfway through 0..1 and maps to 0, the middle of the host range. 500 and
    // -5 fall outside 20..196 and are limited to its ends. With the ends swapped, 1.0 maps to the
    // minimum and 0.0 to the maximum. An empty interval and NaN both read as the minimum.
    for (const auto& c : cases)
        EXPECT_EQ(DAEHostRange::FromContinuous(c.value, c.minimum, c.maximum), c.host)
            << c.value << " in " << c.minimum << ".." << c.maximum;
}

TEST(DAEHostRangeTest, ThreeChoicesRoundTripWithRounding)
{
    const struct {
        int choice;
        std::int32_t host;
    } cases[] = {{0, kHostValueMin}, {1, -1}, {2, kHostValueMax}};
    // The three choices sit at the minimum, at -1 and at the maximum, and each must come back to
    // its own choice through ToDiscrete.
    for (const auto& c : cases) {
        EXPECT_EQ(DAEHostRange::FromDiscrete(c.choice, 3), c.host) << c.choice;
        EXPECT_EQ(DAEHostRange::ToDiscrete(c.host, 3), c.choice) << c.host;
    }
    // Values between the choices' host values go to the nearest choice.
    EXPECT_EQ(DAEHostRange::ToDiscrete(-1073741825, 3), 0);
    // Together with the line above, this places the boundary between choices 0 and 1 between
    // -1073741825 (read as 0) and -1073741823 (read as 1).
    EXPECT_EQ(DAEHostRange::ToDiscrete(-1073741823, 3), 1);
    EXPECT_EQ(DAEHostRange::ToDiscrete(1073741824, 3), 2);
    // Out-of-range choices are limited; one choice has no place and reads as the minimum.
    EXPECT_EQ(DAEHostRange::FromDiscrete(7, 3), kHostValueMax);
    EXPECT_EQ(DAEHostRange::FromDiscrete(-2, 3), kHostValueMin);
    // With a single choice, FromDiscrete gives the minimum and ToDiscrete gives 0 for any host
    // value, here the maximum.
    EXPECT_EQ(DAEHostRange::FromDiscrete(0, 1), kHostValueMin);
    EXPECT_EQ(DAEHostRange::ToDiscrete(kHostValueMax, 1), 0);
}

TEST(DAEHostRangeTest, ControlsKeepTheirValuesThroughTheHostRange)
{
    CPluginControl_Discrete harmonics(0, "Harmonics", 0, 8, 2);
    // Every choice from 0 to 8 must read back unchanged after passing through the host range.
    for (int choice = 0; choice <= 8; ++choice) {
        harmonics.SetDiscrete(choice);
        EXPECT_EQ(harmonics.GetDiscrete(), choice);
    }
    CPluginControl_Linear frequency(0, "Frequency", 20.0, 196.0, 0.1, 60.0, CPluginControl_Linear::DecimalPrefixes());
    // The control starts at its default of 60 within 20..196. Setting the host maximum must then
    // read back as exactly 196, the top of the interval.
    EXPECT_NEAR(frequency.GetContinuous(), 60.0, 1e-6);
    frequency.SetHostValue(kHostValueMax);
    EXPECT_DOUBLE_EQ(frequency.GetContinuous(), 196.0);
    CPluginControl_OnOff bypass(FourCC('b', 'y', 'p', 'a'), "Master Bypass\nBypass", false);
    // An on/off control made off reports kOff as its host value.
    EXPECT_EQ(bypass.GetHostValue(), CPluginControl_OnOff::kOff);
    EXPECT_FALSE(bypass.IsOn());
}
