/*
 * Tests conversion between per-channel float buffers and one buffer of 8-, 16- or 24-bit integer
 * words. The first test builds edge and random floats, lays them out in channels at shifted start
 * offsets, and checks that the packed converters match the plain ones in words, clip counts and
 * the floats read back. The second test holds the plain forms to a table of expected words and
 * clip counts. The third sends every 16-bit value to float and back.
 */
#include "ZSampleConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace osmy;

namespace
{
// Samples that sit on every rounding and range edge of 8-, 16- and 24-bit data, then random ones.
std::vector<float> EdgeSamples(std::size_t count)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v;
    // The full scales are 2^7, 2^15 and 2^23; unit counts at ±0.5, ±1.5 and ±2.5 are rounding
    // ties, and those near ±fullScale sit on the clamp edges, each divided in double and then
    // narrowed to float.
    for (double fullScale : {128.0, 32768.0, 8388608.0})
        for (double units : {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, fullScale - 1.0, fullScale - 0.5, fullScale - 0.5001,
                             fullScale, -fullScale, -fullScale - 0.5, -fullScale - 0.4999, -fullScale - 1.0})
            v.push_back(static_cast<float>(units / fullScale));
    // Signed zeros, exact full scale, subnormals, huge values and non-finite values, which the
    // converters must clamp or zero and count.
    for (float x : {0.0f, -0.0f, 1.0f, -1.0f, std::nextafter(1.0f, 0.0f), 1e-40f, -1e-40f, 1e38f, -1e38f, inf, -inf,
                    std::numeric_limits<float>::quiet_NaN()})
        v.push_back(x);
    // A fixed seed makes the random tail the same on every run, so a failure reproduces; the ±1.2
    // spread puts some samples past full scale.
    std::mt19937 random(31);
    std::uniform_real_distribution<float> spread(-1.2f, 1.2f);
    while (v.size() < count)
        v.push_back(spread(random));
    return v;
}

struct Channels
{
    // Each channel holds frames + offset + 1 zeroed floats with samples starting at offset, so its
    // pointer is shifted by offset floats and a zero follows the last sample.
    Channels(int count, std::size_t frames, std::size_t offset, const std::vector<float>& pool)
    {
        for (int c = 0; c < count; ++c)
        {
            data.emplace_back(frames + offset + 1);
            for (std::size_t k = 0; k < frames; ++k)
                data.back()[offset + k] = pool[(k * 3 + static_cast<std::size_t>(c) * 7) % pool.size()];
            // Growing the outer vector moves the inner vectors, whose buffers keep their
            // addresses, so earlier pointers stay valid.
            pointers.push_back(data.back().data() + offset);
        }
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};
} // namespace

// The packed conversions give the plain forms' samples and clip counts bit for bit, for every
// width, channel count, length and start offset (the packed loops' tails and misalignment).
TEST(ZSampleConversionTest, PackedFormsFollowThePlainForms)
{
    const std::vector<float> pool = EdgeSamples(997);
    for (int bits : {8, 16, 24})
        for (int channels : {1, 2, 3})
            for (std::size_t frames : {0, 1, 3, 4, 5, 7, 8, 13, 400})
                for (std::size_t offset : {0, 1, 2, 3})
                {
                    SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels, " << frames
                                                    << " frames at offset " << offset);
                    const Channels in(channels, frames, offset, pool);
                    const std::size_t n = frames * static_cast<std::size_t>(channels);
                    // Integers back to floats, from the packed output at an odd start too.
                    std::vector<float> back(n + 8), backPlain(n + 8);
                    std::vector<float*> to, toPlain;
                    for (int c = 0; c < channels; ++c)
                    {
                        // Channel c's floats go to one block of frames floats, starting at offset
                        // + c*frames.
                        to.push_back(back.data() + offset + static_cast<std::size_t>(c) * frames);
                        toPlain.push_back(backPlain.data() + offset + static_cast<std::size_t>(c) * frames);
                    }
                    const auto f = static_cast<std::int64_t>(frames);
                    if (bits < 24)
                    {
                        // Both outputs are prefilled with 7 and start one word in when the offset
                        // is odd, so a stray write or a skipped word shows up as a difference.
                        std::vector<std::int16_t> packed(n + 4, 7), plain(n + 4, 7);
                        EXPECT_EQ(samples::FloatsToShorts(in.pointers.data(), channels, f, bits, packed.data() + offset % 2),
                                  samples::FloatsToShortsPlain(in.pointers.data(), channels, f, bits, plain.data() + offset % 2));
                        EXPECT_EQ(packed, plain);
                        samples::ShortsToFloats(packed.data() + offset % 2, channels, f, to.data());
                        samples::ShortsToFloatsPlain(plain.data() + offset % 2, channels, f, toPlain.data());
                    }
                    else
                    {
                        std::vector<std::int32_t> packed(n + 4, 7), plain(n + 4, 7);
                        EXPECT_EQ(samples::FloatsToInts(in.pointers.data(), channels, f, bits, packed.data() + offset % 2),
                                  samples::FloatsToIntsPlain(in.pointers.data(), channels, f, bits, plain.data() + offset % 2));
                        EXPECT_EQ(packed, plain);
                        samples::IntsToFloats(packed.data() + offset % 2, channels, f, to.data());
                        samples::IntsToFloatsPlain(plain.data() + offset % 2, channels, f, toPlain.data());
                    }
                    // memcmp compares bits, so -0.0 against 0.0 or differing NaNs fail, where
                    // float == would not catch them.
                    EXPECT_EQ(0, std::memcmp(back.data(), backPlain.data(), back.size() * sizeof(float)));
                }
}

// What the plain forms promise: ties round to even, the range clamps and counts, non-finite
// samples become 0 and count, and the data sits left-aligned in its word.
TEST(ZSampleConversionTest, QuantisingRoundsClampsAndCounts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int bits;
        float in;
        std::int32_t word;
        int clipped;
    } cases[] = {
        {16, 0.5f / 32768, 0, 0},       {16, 1.5f / 32768, 2, 0},         {16, -2.5f / 32768, -2, 0},
        {16, 32767.4f / 32768, 32767, 0}, {16, 1.0f, 32767, 1},           {16, -1.0f, -32768, 0},
        {16, -32768.6f / 32768, -32768, 1}, {16, nan, 0, 1},              {16, -inf, 0, 1},
        {8, 127.0f / 128, 127 << 8, 0}, {8, 1.0f, 127 << 8, 1},           {8, -1.0f, -128 * 256, 0},
        {24, 0.5f, 1 << 30, 0},         {24, 2.0f, 0x7fffff00, 1},        {24, -1e38f, std::numeric_limits<std::int32_t>::min(), 1},
    };
    // Ties round to even: 0.5/32768 gives 0, 1.5/32768 gives 2 and -2.5/32768 gives -2. 1.0 clips
    // to 32767 and counts, while -1.0 fits as -32768. 8-bit words sit in the high byte (127 << 8),
    // and 24-bit words sit in the top 24 bits of an int32.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.in);
        const float* in[1] = {&c.in};
        std::int32_t word = 0;
        if (c.bits < 24)
        {
            std::int16_t s = 0;
            EXPECT_EQ(samples::FloatsToShortsPlain(in, 1, 1, c.bits, &s), c.clipped);
            // Widening the short to int32 lets one comparison serve both widths.
            word = s;
        }
        else
            EXPECT_EQ(samples::FloatsToIntsPlain(in, 1, 1, c.bits, &word), c.clipped);
        EXPECT_EQ(word, c.word);
    }
}

// Every 16-bit sample comes back unchanged through a read and a write, nothing counted as clipped.
TEST(ZSampleConversionTest, EveryShortSurvivesReadAndWrite)
{
    std::vector<std::int16_t> all;
    // All 65536 values, in order.
    for (int v = -32768; v <= 32767; ++v)
        all.push_back(static_cast<std::int16_t>(v));
    for (int channels : {1, 2})
    {
        const std::int64_t frames = static_cast<std::int64_t>(all.size()) / channels;
        // Each buffer is sized for the one-channel case; with 2 channels each holds 32768 frames.
        std::vector<std::vector<float>> floats(2, std::vector<float>(all.size()));
        float* to[2] = {floats[0].data(), floats[1].data()};
        samples::ShortsToFloats(all.data(), channels, frames, to);
        std::vector<std::int16_t> again(all.size());
        const float* from[2] = {floats[0].data(), floats[1].data()};
        EXPECT_EQ(samples::FloatsToShorts(from, channels, frames, 16, again.data()), 0);
        EXPECT_EQ(again, all);
    }
}
