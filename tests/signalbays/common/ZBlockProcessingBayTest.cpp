#include "ZBlockProcessingBay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace osmy;

// What reaches a bay's processing: finite samples up to +12 dBFS as they are,
// louder ones held at the ceiling, non-finite ones silence.
TEST(ZBlockProcessingBayTest, GuardSamplesBoundsWhatTheBaysSee)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float ceiling = ZBlockProcessingBay::kSampleCeiling;
    struct Row {
        float in, out;
    };
    const Row rows[] = {{0.25f, 0.25f},    {-1.0f, -1.0f},     {ceiling, ceiling}, {1e20f, ceiling},
                        {-1e30f, -ceiling}, {inf, 0.0f},        {-inf, 0.0f},
                        {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {1e-40f, 1e-40f}};
    for (const Row& row : rows) {
        float sample = row.in;
        ZBlockProcessingBay::GuardSamples(&sample, 1);
        EXPECT_EQ(sample, row.out) << row.in;
    }
}
