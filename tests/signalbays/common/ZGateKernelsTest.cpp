#include "ZGateKernels.h"

#include "ZCpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace osmy::gatekernels;

// The packed gate gains against the plain ones over offsets, lengths, ratios and
// thresholds, with envelopes at and around the threshold, zero, subnormal,
// negative and NaN, and runs above the threshold; settings outside the packed form's range take the plain one.
TEST(ZGateKernelsTest, PackedGainsFollowThePlainForm)
{
    std::vector<float> env;
    uint32_t seed = 7;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1664525u + 1013904223u;
        env.push_back(std::pow(10.0f, -12.0f + 12.5f * static_cast<float>(seed >> 8) / 16777216.0f));
    }
    env[2] = 0.0f;
    env[5] = std::numeric_limits<float>::denorm_min();
    env[6] = -0.5f;
    env[7] = std::numeric_limits<float>::quiet_NaN();
    env[9] = std::numeric_limits<float>::infinity();
    std::fill(env.begin() + 100, env.begin() + 140, 20.0f); // whole groups open at every threshold
    const struct {
        float thresholdDb, ratio;
    } settings[] = {{-40.0f, 2.0f}, {-60.0f, 5.0f}, {-20.0f, 1.0f}, {0.0f, 1.5f}, {10.0f, 3.0f}, {-30.0f, 0.5f}};
    for (const auto& s : settings) {
        const float threshold = std::pow(10.0f, s.thresholdDb / 10.0f);
        env[10] = threshold;
        env[11] = std::nextafter(threshold, 0.0f);
        for (unsigned offset : {0u, 1u, 3u}) {
            for (unsigned n : {0u, 1u, 4u, 5u, 7u, 512u}) {
                SCOPED_TRACE(testing::Message() << "threshold " << s.thresholdDb << " ratio " << s.ratio << " offset "
                                                << offset << " length " << n);
                std::vector<float> plain(n), packed(n);
                GateGainsPlain(env.data() + offset, plain.data(), n, threshold, s.ratio);
                GateGainsPacked(env.data() + offset, packed.data(), n, threshold, s.ratio);
                for (unsigned k = 0; k < n; ++k)
                    EXPECT_NEAR(packed[k], plain[k], 2e-6f * (1.0f + plain[k])) << k << " envelope " << env[offset + k];
            }
        }
    }
}

// The AVX2 gains against the SSE2 ones, bit for bit, over offsets and lengths
// (groups of eight, of four and scalar tails) and settings either form refuses.
TEST(ZGateKernelsTest, WideGainsGiveThePackedBits)
{
    if (!osmy::CpuHasAvx2())
        GTEST_SKIP() << "no AVX2 on this CPU: the SSE2 form is the one used";
    std::vector<float> env;
    uint32_t seed = 11;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1664525u + 1013904223u;
        env.push_back(std::pow(10.0f, -12.0f + 12.5f * static_cast<float>(seed >> 8) / 16777216.0f));
    }
    env[3] = 0.0f;
    env[12] = std::numeric_limits<float>::denorm_min();
    env[13] = -0.5f;
    env[14] = std::numeric_limits<float>::quiet_NaN();
    env[15] = std::numeric_limits<float>::infinity();
    std::fill(env.begin() + 100, env.begin() + 140, 20.0f); // whole groups open at every threshold
    const struct {
        float thresholdDb, ratio;
    } settings[] = {{-40.0f, 2.0f}, {-60.0f, 5.0f}, {-20.0f, 1.0f}, {10.0f, 3.0f}, {-30.0f, 0.5f}};
    for (const auto& s : settings) {
        const float threshold = std::pow(10.0f, s.thresholdDb / 10.0f);
        env[16] = threshold;
        env[17] = std::nextafter(threshold, 0.0f);
        for (unsigned offset : {0u, 1u, 5u}) {
            for (unsigned n : {0u, 3u, 8u, 13u, 20u, 512u}) {
                SCOPED_TRACE(testing::Message() << "threshold " << s.thresholdDb << " ratio " << s.ratio << " offset "
                                                << offset << " length " << n);
                // One spare element: the buffers are never empty (memcmp takes no null pointers).
                std::vector<float> packed(n + 1, 0.0f), wide(n + 1, 0.0f);
                GateGainsPacked(env.data() + offset, packed.data(), n, threshold, s.ratio);
                GateGainsAvx2(env.data() + offset, wide.data(), n, threshold, s.ratio);
                EXPECT_EQ(std::memcmp(packed.data(), wide.data(), packed.size() * sizeof(float)), 0);
            }
        }
    }
}
