#include "DSPTestSupport.h"
#include "ZFastWindowedOverlapAdd.h"

#include <cmath>

using namespace osmy;
using namespace osmy::test;

namespace {

class ZOverlapAddTest : public ::testing::Test {
protected:
    std::unique_ptr<ZFastWindowedOverlapAdd> ola{CreateZFastWindowedOverlapAdd(1024, 4, 2, 120.0f)};
    BufferPtr hop = MakeBuffer(256);
    BufferPtr frame = MakeBuffer(1024);
    BufferPtr out = MakeBuffer(256);

    // Runs the input through analysis and synthesis hop by hop.
    std::vector<float> Run(const std::vector<float>& input)
    {
        std::vector<float> output;
        for (size_t start = 0; start + 256 <= input.size(); start += 256) {
            std::copy(input.begin() + start, input.begin() + start + 256, hop->GetData());
            ola->Analyze(hop.get(), frame.get());
            ola->Synthesize(frame.get(), out.get());
            output.insert(output.end(), out->GetData(), out->GetData() + 256);
        }
        return output;
    }
};

} // namespace

TEST_F(ZOverlapAddTest, Geometry)
{
    EXPECT_STREQ(ola->GetName(), "ZFastWindowedOverlapAdd");
    EXPECT_EQ(ola->GetHopSize(), 256u);
    EXPECT_EQ(ola->GetOverlapLength(), 768);
    EXPECT_EQ(ola->GetFrameSize(), 1024u);
    EXPECT_EQ(ola->GetOverlapCount(), 4u);
    std::unique_ptr<ZFastWindowedOverlapAdd> h(CreateZFastWindowedOverlapAdd(512, 2, 0, 0.0f));
    EXPECT_EQ(h->GetHopSize(), 256u);
    EXPECT_EQ(h->GetOverlapLength(), 256);
}

TEST_F(ZOverlapAddTest, ConstantInputFadesInThenPassesExactly)
{
    const std::vector<float> y = Run(std::vector<float>(256 * 12, 1.0f));
    for (size_t i = 0; i < 768; ++i)
        ASSERT_EQ(y[i], 0.0f) << i;
    for (size_t i = 768; i < y.size(); ++i)
        ASSERT_NEAR(y[i], 1.0f, 2e-6f) << i;
}

TEST_F(ZOverlapAddTest, RandomInputComesBackDelayedByTheOverlapLength)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(256 * 40);
    for (float& v : x)
        v = dist(rng);
    const std::vector<float> y = Run(x);
    for (size_t i = 768; i < y.size(); ++i)
        ASSERT_NEAR(y[i], x[i - 768], 5e-6f) << i;

    // The Hamming form is exact too.
    ola.reset(CreateZFastWindowedOverlapAdd(1024, 4, 0, 0.0f));
    const std::vector<float> z = Run(x);
    for (size_t i = 768; i < z.size(); ++i)
        ASSERT_NEAR(z[i], x[i - 768], 5e-6f) << i;
}

TEST_F(ZOverlapAddTest, FlushHandsOutTheTailAndResets)
{
    std::vector<float> x(256 * 8, 0.5f);
    Run(x);
    auto tail = MakeBuffer(1024, 9.0f);
    EXPECT_EQ(ola->Flush(tail.get()), 768);
    // The tail holds the not yet corrected running sum; the rest is zeroed.
    EXPECT_GT(tail->GetData()[0], 0.0f);
    for (unsigned i = 768; i < 1024; ++i)
        ASSERT_EQ(tail->GetData()[i], 0.0f);
    // After the reset a new stream fades in from silence again.
    const std::vector<float> y = Run(std::vector<float>(256 * 4, 1.0f));
    for (size_t i = 0; i < 768; ++i)
        ASSERT_EQ(y[i], 0.0f) << i;
    EXPECT_NEAR(y[768], 1.0f, 2e-6f);
}

TEST_F(ZOverlapAddTest, RefusesOtherWindowTypesAndShapes)
{
    for (int type : {1, 3, 4, 7})
        ExpectZException([type] { delete CreateZFastWindowedOverlapAdd(1024, 4, type, 0.0f); }, -1,
                         "Unsupported overlap-add window type.");
    ExpectZException([] { delete CreateZFastWindowedOverlapAdd(1024, 0, 2, 120.0f); }, -1,
                     "Unsupported overlap-add frame size or overlap.");
    ExpectZException([] { delete CreateZFastWindowedOverlapAdd(1000, 3, 2, 120.0f); }, -1,
                     "Unsupported overlap-add frame size or overlap.");
}
