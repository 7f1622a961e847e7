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

// A held sample comes back at the output: exactly when the processing left it
// alone, with the processing's change added otherwise; a repair (replaced)
// stays. Samples within the ceiling are never touched.
TEST(ZBlockProcessingBayTest, HeldSamplesComeBackAtTheOutput)
{
    const float c = ZBlockProcessingBay::kSampleCeiling;
    struct Row {
        float raw, processed;
        bool replaced;
        float out;
    };
    const Row rows[] = {
        {0.5f, 0.25f, false, 0.25f},          {-c, -3.0f, false, -3.0f},
        {6.0f, c, false, 6.0f},               {-1e30f, -c, false, -1e30f},
        {3e38f, c, false, 3e38f},             {67108872.0f, c, false, 67108872.0f},
        {4.0000005f, c, false, 4.0000005f},   {10.0f, c - 1.0f, false, 9.0f},
        {-10.0f, -c + 0.5f, false, -9.5f},    {10.0f, 0.25f, true, 0.25f},
        {10.0f, c, true, 10.0f},              {-1e20f, -c, true, -1e20f},
    };
    for (const Row& row : rows) {
        float out = row.processed;
        ZBlockProcessingBay::RestoreHeldSamples(&row.raw, &out, 1, row.replaced);
        EXPECT_EQ(out, row.out) << row.raw << " processed to " << row.processed << (row.replaced ? " (repair)" : "");
    }
}
