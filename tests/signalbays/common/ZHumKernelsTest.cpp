#include "ZHumKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace osmy::humkernels;

// The packed correlation sums against the plain ones over starting offsets and
// lengths (unaligned loads, scalar tails): equal but for the order of additions.
TEST(ZHumKernelsTest, PackedSumsFollowThePlainForm)
{
    constexpr unsigned kMax = 520;
    std::vector<float> s(kMax + 4), c(kMax + 4), s2(kMax + 4), c2(kMax + 4), x(kMax + 4);
    for (unsigned k = 0; k < kMax + 4; ++k) {
        s[k] = std::sin(0.05f * static_cast<float>(k));
        c[k] = std::cos(0.05f * static_cast<float>(k));
        s2[k] = s[k] * s[k];
        c2[k] = c[k] * c[k];
        x[k] = 0.3f * std::sin(0.051f * static_cast<float>(k) + 0.4f) + 0.01f * static_cast<float>(k % 7);
    }
    for (unsigned offset : {0u, 1u, 2u, 3u}) {
        for (unsigned n : {0u, 1u, 3u, 4u, 7u, 64u, 512u, 517u}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << n);
            float plain[4], packed[4];
            CorrelationSumsPlain(&s[offset], &c[offset], &s2[offset], &c2[offset], &x[offset], n, plain);
            CorrelationSumsPacked(&s[offset], &c[offset], &s2[offset], &c2[offset], &x[offset], n, packed);
            for (int q = 0; q < 4; ++q)
                EXPECT_NEAR(packed[q], plain[q], 1e-5f * (1.0f + std::fabs(plain[q]))) << q;
        }
    }
}
