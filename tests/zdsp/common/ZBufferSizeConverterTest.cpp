/*
 * Tests ZBufferSizeConverter, which takes blocks of one size through Write and hands out blocks of
 * another size through Read, holding samples in between. Read and Skip refuse with false until a
 * whole output block has been written. WriteSamples and ReadSamples move a stated count of
 * samples, and Reset throws away whatever is held.
 */
#include "DSPTestSupport.h"
#include "ZBufferSizeConverter.h"

using namespace osmy;
using namespace osmy::test;

TEST(ZBufferSizeConverterTest, Capacity)
{
    // Each row is input size, output size and expected capacity. Every listed capacity is four
    // times the larger of the two sizes, rounded up to a power of two: 100->1024 gives 4096, and
    // 1->1 gives 4.
    const unsigned cases[][3] = {{512, 256, 2048}, {256, 512, 2048}, {512, 512, 2048}, {1, 1, 4}, {100, 1024, 4096}};
    for (const auto& c : cases) {
        std::unique_ptr<ZBufferSizeConverter> conv(CreateZBufferSizeConverter(c[0], c[1]));
        EXPECT_EQ(conv->GetCapacity(), c[2]) << c[0] << "->" << c[1];
    }
}

TEST(ZBufferSizeConverterTest, LargeToSmall)
{
    std::unique_ptr<ZBufferSizeConverter> conv(CreateZBufferSizeConverter(512, 256));
    EXPECT_STREQ(conv->GetName(), "ZBufferSizeConverter");
    auto in = MakeBuffer(512);
    for (unsigned i = 0; i < 512; ++i)
        in->GetData()[i] = static_cast<float>(i);
    conv->Write(in.get());
    auto out = MakeBuffer(256);
    // Of the 512 samples written, the first read takes 0..255 and the second takes 256..511. That
    // leaves nothing, so the third read is refused.
    EXPECT_TRUE(conv->Read(out.get()));
    EXPECT_EQ(out->GetData()[0], 0.0f);
    EXPECT_TRUE(conv->Read(out.get()));
    EXPECT_EQ(out->GetData()[255], 511.0f);
    out->Fill(-1.0f);
    EXPECT_FALSE(conv->Read(out.get()));
    EXPECT_EQ(out->GetData()[0], -1.0f); // a refused read changes nothing
}

TEST(ZBufferSizeConverterTest, SmallToLargeKeepsOrderAcrossTheWrapAndSkips)
{
    std::unique_ptr<ZBufferSizeConverter> conv(CreateZBufferSizeConverter(256, 512));
    auto in = MakeBuffer(256);
    auto out = MakeBuffer(512);
    float next = 0.0f;
    float expected = 0.0f;
    // Each round writes 256 samples, so an even round leaves only 256 waiting, and both Read and
    // Skip refuse. An odd round has 512 waiting. Trace: round 1 skips 0..511, so expected becomes
    // 512, and round 3 then reads 512..1023.
    for (int round = 0; round < 20; ++round) { // 5120 samples through a ring of 2048
        for (unsigned i = 0; i < 256; ++i)
            in->GetData()[i] = next++;
        conv->Write(in.get());
        if (round % 2 == 0) {
            EXPECT_FALSE(conv->Read(out.get())) << round;
            EXPECT_FALSE(conv->Skip()) << round;
            continue;
        }
        if (round % 4 == 1) { // a dropped block keeps the later ones in their places
            ASSERT_TRUE(conv->Skip()) << round;
            expected += 512.0f;
            continue;
        }
        ASSERT_TRUE(conv->Read(out.get())) << round;
        for (unsigned i = 0; i < 512; ++i)
            ASSERT_EQ(out->GetData()[i], expected++);
    }
}

TEST(ZBufferSizeConverterTest, CountedFormsAndReset)
{
    std::unique_ptr<ZBufferSizeConverter> conv(CreateZBufferSizeConverter(100, 64));
    auto in = MakeBuffer(100, 3.0f);
    auto out = MakeBuffer(64);
    conv->WriteSamples(in.get(), 40);
    // Only 40 samples are held, so a request for 41 is refused, while a request for exactly 40
    // succeeds and empties the converter.
    EXPECT_FALSE(conv->ReadSamples(out.get(), 41));
    EXPECT_TRUE(conv->ReadSamples(out.get(), 40));
    EXPECT_EQ(conv->GetAvailable(), 0u);
    conv->Write(in.get());
    // Reset drops the full block that was just written, so the available count is back to zero and
    // the next Read fails.
    conv->Reset();
    EXPECT_EQ(conv->GetAvailable(), 0u);
    EXPECT_FALSE(conv->Read(out.get()));
}
