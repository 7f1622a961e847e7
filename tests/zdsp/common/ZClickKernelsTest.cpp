#include "ZClickKernels.h"

#include "ZCpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace osmy::clickkernels;

// The packed and eight-lane block peaks (the latter where the CPU has AVX2)
// against the plain one, bit for bit: ties between
// samples of equal square (the first wins), NaN, infinities, squares that
// would be denormal, all-silent blocks, every position class and lengths with
// scalar tails.
TEST(ZClickKernelsTest, PackedPeakIsThePlainPeak)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan, -nan, inf, -inf, 1e-30f, -3e-20f, 0.75f, -0.75f, 0.7500001f, 3e18f, -0.0f};
    for (unsigned n : {0u, 1u, 3u, 4u, 5u, 8u, 9u, 13u, 16u, 64u, 67u, 71u}) {
        std::vector<float> x(n);
        for (unsigned k = 0; k < n; ++k)
            x[k] = 0.5f * std::sin(0.37f * static_cast<float>(k));
        for (float v : odd) {
            for (unsigned at = 0; at < n; at += (n > 8 ? 3 : 1)) {
                SCOPED_TRACE(testing::Message() << "length " << n << " value " << v << " at " << at);
                std::vector<float> y(x);
                y[at] = v;
                if (at + 5 < n)
                    y[at + 5] = -v; // a tie of squares: the first sample's |x| wins
                std::vector<float> quiet(n, 1e-25f);
                quiet[at] = v;
                for (const std::vector<float>* block : {&y, &quiet}) {
                    const float plain = BlockPeakPlain(block->data(), n);
                    const float packed = BlockPeakPacked(block->data(), n);
                    ASSERT_EQ(std::memcmp(&plain, &packed, sizeof plain), 0) << plain << " " << packed;
                    if (osmy::CpuHasAvx2()) {
                        const float wide = BlockPeakAvx2(block->data(), n);
                        ASSERT_EQ(std::memcmp(&plain, &wide, sizeof plain), 0) << plain << " " << wide;
                    }
                }
            }
        }
    }
}

// The packed flags against the sample-by-sample rule |x| > level, bit for bit,
// and whether any sample was flagged: values on the level, NaN, infinities, -0,
// flags in the packed part and in the tail only.
TEST(ZClickKernelsTest, PackedFlagsFollowTheLevel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float level = 0.5f;
    const float odd[] = {nan, -nan, inf, -inf, 0.5f, -0.5f, std::nextafter(0.5f, 1.0f), -0.0f, 0.25f};
    for (unsigned n : {0u, 1u, 3u, 4u, 7u, 8u, 13u}) {
        for (float v : odd) {
            for (unsigned at = 0; at < n; ++at) {
                SCOPED_TRACE(testing::Message() << "length " << n << " value " << v << " at " << at);
                std::vector<float> x(n, 0.1f), f(n, 7.0f);
                x[at] = v;
                const bool any = FlagPacked(x.data(), f.data(), n, level, 1.0f);
                bool expected = false;
                for (unsigned k = 0; k < n; ++k) {
                    const float want = std::fabs(x[k]) > level ? 1.0f : 0.0f;
                    ASSERT_EQ(std::memcmp(&f[k], &want, sizeof want), 0) << k;
                    expected = expected || want != 0.0f;
                }
                ASSERT_EQ(any, expected);
            }
        }
    }
}
