/*
 * Tests ZFixedBlocker, which regroups host blocks of any length into fixed blocks and calls the
 * given callback once each time a fixed block fills. The callback reads the filled input blocks
 * and writes the output blocks, which then drain back out over the following host calls. The first
 * test copies input to output in the callback and checks the one-block delay exactly; the second
 * checks when the callback fires and where the fill position stands.
 */
#include "ZFixedBlocker.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace osmy::test {
namespace {

// Every frame leaves exactly one block (512 frames) after it entered, whatever
// the host's block length; the first block out after a reset is silence.
class ZFixedBlockerDelayTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ZFixedBlockerDelayTest, DelaysByExactlyOneBlock)
{
    const uint32_t host = GetParam();
    ZFixedBlocker blocker;
    blocker.SetBlockSize(2, 512);
    // The extra 37 frames leave a partial last block that never runs, so 48 callbacks are
    // expected.
    const size_t total = 6 * 4096 + 37;
    std::vector<float> input[2];
    // Seeding with the host length gives each instance different but reproducible noise.
    std::mt19937 rng(host);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (auto& v : input) {
        v.resize(total);
        for (float& x : v) {
            x = dist(rng);
        }
    }
    std::vector<float> output[2] = {std::vector<float>(total), std::vector<float>(total)};
    int fixedRuns = 0;
    for (size_t at = 0; at < total; at += host) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(host, total - at));
        const float* in[2] = {input[0].data() + at, input[1].data() + at};
        float* out[2] = {output[0].data() + at, output[1].data() + at};
        // The callback copies each input block to its output block, so any mismatch below is a
        // delay error.
        blocker.Process(in, out, n, [&] {
            ++fixedRuns;
            for (unsigned ch = 0; ch < 2; ++ch) {
                blocker.GetOutputBlock(ch)->Copy(*blocker.GetInputBlock(ch));
            }
        });
    }
    EXPECT_EQ(fixedRuns, static_cast<int>(total / 512));
    for (unsigned ch = 0; ch < 2; ++ch) {
        for (size_t t = 0; t < total; ++t) {
            ASSERT_EQ(output[ch][t], t < 512 ? 0.0f : input[ch][t - 512]) << "channel " << ch << " frame " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, ZFixedBlockerDelayTest,
                         ::testing::Values(1u, 64u, 100u, 511u, 512u, 513u, 1024u, 4096u));

TEST(ZFixedBlockerTest, FixedBlockRunsWhereTheBlockFills)
{
    ZFixedBlocker blocker;
    blocker.SetBlockSize(1, 512);
    std::vector<float> in(1024, 1.0f), out(1024);
    const float* ins[2] = {in.data(), nullptr};
    float* outs[2] = {out.data(), nullptr};
    // Host blocks of 100: the sixth pull runs it after 12 of its frames.
    std::vector<int> runsPerPull;
    for (int pull = 0; pull < 6; ++pull) {
        int runs = 0;
        blocker.Process(ins, outs, 100, [&] {
            ++runs;
            // Five pulls fill 500 frames; the sixth adds 12 to reach 512, runs the block, and
            // leaves 88 in the next one.
            EXPECT_EQ(blocker.GetFillPosition(), 512);
        });
        runsPerPull.push_back(runs);
    }
    EXPECT_EQ(runsPerPull, (std::vector<int>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(blocker.GetFillPosition(), 88);
    // 1024 frames in one pull: twice.
    blocker.Reset();
    int runs = 0;
    blocker.Process(ins, outs, 1024, [&] { ++runs; });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(blocker.GetFillPosition(), 0);
}

} // namespace
} // namespace osmy::test
