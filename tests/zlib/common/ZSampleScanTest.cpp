/*
 * Checks that each sample-scan form (SSE2, the default ScanSamples and, when the CPU has it, AVX2)
 * flags the same non-finite and over-limit samples as the plain reference, for many block lengths
 * and start offsets.
 */
#include "ZSampleScan.h"

#include "ZCpuFeatures.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace osmy;

// Every form finds one odd sample wherever it sits (packed groups, tails, an
// unaligned start), and answers no for in-range blocks.
TEST(ZSampleScanTest, EveryFormFindsOddSamplesAnywhere)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Odd {
        float value;
        bool nonFinite, beyond;
    };
    // With a limit of 4, exactly -4 is not beyond but 4.0000005 is; infinities and NaNs count only
    // as non-finite, and a denormal is an ordinary sample.
    const Odd odds[] = {
        {0.5f, false, false},  {-4.0f, false, false}, {4.0000005f, false, true}, {-1e30f, false, true},
        {inf, true, false},    {-inf, true, false},   {std::numeric_limits<float>::quiet_NaN(), true, false},
        {-std::numeric_limits<float>::signaling_NaN(), true, false}, {std::numeric_limits<float>::denorm_min(), false, false},
    };
    using Form = ZSampleScan (*)(const float*, uint32_t, float);
    std::vector<Form> forms = {&ScanSamplesSse2, &ScanSamples};
    if (CpuHasAvx2())
        forms.push_back(&ScanSamplesAvx2);
    // These lengths cover an empty block, lengths below, at and past the vector widths, and a long
    // block with a tail; the offsets make the start unaligned.
    for (uint32_t n : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 17u, 64u, 515u}) {
        for (uint32_t offset : {0u, 1u, 3u}) {
            std::vector<float> block(n + offset);
            for (uint32_t k = 0; k < block.size(); ++k)
                block[k] = (k % 2 ? -3.9f : 3.9f) * static_cast<float>(k % 7) / 7.0f;
            const float* s = block.data() + offset;
            for (Form form : forms) {
                const ZSampleScan clean = form(s, n, 4.0f);
                EXPECT_FALSE(clean.nonFinite || clean.beyond) << "n " << n;
            }
            // Long blocks step by 13 to keep the number of cases small while still hitting groups
            // and tails.
            for (uint32_t at = 0; at < n; at += (n > 20 ? 13 : 1)) {
                for (const Odd& odd : odds) {
                    std::vector<float> b = block;
                    b[offset + at] = odd.value;
                    // The plain reference is checked against the expected flags first, and then
                    // every form is compared with it.
                    const ZSampleScan want = ScanSamplesPlain(b.data() + offset, n, 4.0f);
                    EXPECT_EQ(want.nonFinite, odd.nonFinite) << odd.value;
                    EXPECT_EQ(want.beyond, odd.beyond) << odd.value;
                    for (Form form : forms) {
                        const ZSampleScan got = form(b.data() + offset, n, 4.0f);
                        EXPECT_EQ(got.nonFinite, want.nonFinite) << "n " << n << " at " << at << " value " << odd.value;
                        EXPECT_EQ(got.beyond, want.beyond) << "n " << n << " at " << at << " value " << odd.value;
                    }
                }
            }
        }
    }
}
