#include "DSPTestSupport.h"
#include "ZDelayBuffer.h"

#include <vector>

using namespace osmy;
using namespace osmy::test;

namespace {

// Reaches the write counter so that the wrap of the counter can be tested
// without writing four billion samples.
struct ProbeDelay : ZDelayBuffer {
    void SetCounter(uint32_t c) { mCounter = c; }
};

} // namespace

TEST(ZDelayBufferTest, SizesArePowersOfTwo)
{
    const unsigned cases[][2] = {{0, 1}, {1, 2}, {2, 2}, {3, 4}, {5, 8}, {1024, 1024}, {1025, 2048}};
    for (const auto& c : cases) {
        std::unique_ptr<ZDelayBuffer> d(CreateZDelayBuffer(c[0]));
        EXPECT_EQ(d->GetSize(), c[1]) << c[0];
    }
    std::unique_ptr<ZDelayBuffer> d(CreateZDelayBuffer(4));
    EXPECT_STREQ(d->GetName(), "ZDelayBuffer");
}

TEST(ZDelayBufferTest, PushAndReadDelayed)
{
    std::unique_ptr<ZDelayBuffer> d(CreateZDelayBuffer(8));
    d->Clear();
    for (float x : {1.0f, 2.0f, 3.0f})
        d->Push(x);
    auto out = MakeBuffer(3);
    d->ReadDelayed(out.get(), 0, 3);
    EXPECT_EQ(out->GetData()[0], 1.0f);
    EXPECT_EQ(out->GetData()[1], 2.0f);
    EXPECT_EQ(out->GetData()[2], 3.0f);
    d->ReadDelayed(out.get(), 1, 2);
    EXPECT_EQ(out->GetData()[0], 1.0f);
    EXPECT_EQ(out->GetData()[1], 2.0f);
}

TEST(ZDelayBufferTest, BlockWriteAndReadWrapLikePush)
{
    std::unique_ptr<ZDelayBuffer> block(CreateZDelayBuffer(16));
    std::unique_ptr<ZDelayBuffer> single(CreateZDelayBuffer(16));
    auto in = MakeBuffer(5);
    auto a = MakeBuffer(7);
    auto b = MakeBuffer(7);
    float next = 1.0f;
    for (int round = 0; round < 9; ++round) { // 45 samples: wraps the ring twice
        for (unsigned i = 0; i < 5; ++i)
            in->GetData()[i] = next++;
        block->Write(in.get());
        single->WriteSamples(in.get(), 5);
        for (unsigned delay : {0u, 3u, 9u}) {
            block->Read(a.get(), delay);
            single->ReadDelayed(b.get(), delay, 7);
            for (unsigned i = 0; i < 7; ++i)
                ASSERT_EQ(a->GetData()[i], b->GetData()[i]) << round << " " << delay << " " << i;
            // The same samples in place, in at most two pieces.
            std::vector<float> pieces;
            int count = 0;
            single->ForDelayed(delay, 7, [&](const float* samples, unsigned k) {
                pieces.insert(pieces.end(), samples, samples + k);
                ++count;
            });
            ASSERT_LE(count, 2) << round << " " << delay;
            ASSERT_EQ(pieces, std::vector<float>(a->GetData(), a->GetData() + 7)) << round << " " << delay;
        }
    }
    block->Read(a.get(), 2);
    EXPECT_EQ(a->GetData()[6], next - 3.0f); // newest is next - 1, two back
}

TEST(ZDelayBufferTest, CounterWrapsPast32Bits)
{
    // The counter is unsigned: the ring stays in order across 2^32 (and a
    // signed counter would overflow after 2^31 samples).
    ProbeDelay d;
    d.SetSize(8);
    d.SetCounter(0xFFFFFFFCu);
    auto in = MakeBuffer(3);
    auto out = MakeBuffer(6);
    float next = 1.0f;
    for (int round = 0; round < 4; ++round) {
        for (unsigned i = 0; i < 3; ++i)
            in->GetData()[i] = next++;
        d.Write(in.get());
    }
    EXPECT_EQ(d.GetWriteCounter(), 8u);
    d.Read(out.get(), 0);
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(out->GetData()[i], 7.0f + i);
    d.Push(13.0f);
    d.ReadDelayed(out.get(), 0, 2);
    EXPECT_EQ(out->GetData()[0], 12.0f);
    EXPECT_EQ(out->GetData()[1], 13.0f);
}

TEST(ZDelayBufferTest, OversizedBlocksStayInsideTheRing)
{
    // Longer than the ring is outside the contract but must not write past it.
    std::unique_ptr<ZDelayBuffer> d(CreateZDelayBuffer(4));
    auto in = MakeBuffer(10);
    for (unsigned i = 0; i < 10; ++i)
        in->GetData()[i] = static_cast<float>(i);
    d->Write(in.get());
    auto out = MakeBuffer(4);
    d->Read(out.get(), 0);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(out->GetData()[i], 6.0f + i);
}

// Clear zeroes whatever any writer left, however often it is called in a row.
TEST(ZDelayBufferTest, ClearZeroesAfterEveryKindOfWrite)
{
    std::unique_ptr<ZDelayBuffer> d(CreateZDelayBuffer(16));
    auto block = MakeBuffer(std::vector<float>{1, 2, 3, 4, 5});
    auto out = MakeBuffer(16);
    for (int writer = 0; writer < 3; ++writer) {
        d->Clear();
        d->Clear();
        if (writer == 0)
            d->Push(7.0f);
        else if (writer == 1)
            d->Write(block.get());
        else
            d->WriteSamples(block.get(), 3);
        d->Clear();
        d->Read(out.get(), 0);
        for (unsigned i = 0; i < 16; ++i)
            ASSERT_EQ(out->GetData()[i], 0.0f) << writer << " " << i;
        EXPECT_EQ(d->GetWriteCounter(), 0u);
    }
}

// A windowed read gives the bits of Read followed by the window's products,
// around the ring's end, for reads longer than the ring and windows shorter
// than the read (the rest is copied).
TEST(ZDelayBufferTest, WindowedReadIsReadTimesTheWindow)
{
    std::unique_ptr<ZDelayBuffer> d(CreateZDelayBuffer(16));
    auto in = MakeBuffer(5);
    float next = 0.37f;
    for (int round = 0; round < 7; ++round) {
        for (unsigned i = 0; i < 5; ++i)
            in->GetData()[i] = (next += 1.13f);
        d->Write(in.get());
        for (unsigned len : {1u, 7u, 16u, 21u}) {
            std::vector<float> window(len);
            for (unsigned i = 0; i < len; ++i)
                window[i] = 0.3f + 0.07f * static_cast<float>(i);
            for (unsigned windowed : {0u, len / 2, len}) {
                for (unsigned delay : {0u, 4u, 11u}) {
                    auto plain = MakeBuffer(len);
                    auto fused = MakeBuffer(len);
                    d->Read(plain.get(), delay);
                    for (unsigned i = 0; i < windowed; ++i)
                        plain->GetData()[i] *= window[i];
                    d->ReadWindowed(fused.get(), delay, window.data(), windowed);
                    for (unsigned i = 0; i < len; ++i)
                        ASSERT_EQ(plain->GetData()[i], fused->GetData()[i])
                            << "round " << round << " len " << len << " windowed " << windowed << " delay " << delay << " at " << i;
                }
            }
        }
    }
}
