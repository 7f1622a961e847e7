#include "DSPTestSupport.h"
#include "ZFastWindowedOverlapAdd.h"

#include <cmath>

using namespace osmy;
using namespace osmy::test;

namespace {

class ZOverlapAddTest : public ::testing::Test {
protected:
    // Each test gets a fresh instance with frame 1024 and overlap 4, giving 256-sample hops.
    // Because of this, every test's output fades in from silence.
    std::unique_ptr<ZFastWindowedOverlapAdd> ola{CreateZFastWindowedOverlapAdd(1024, 4, 2, 120.0f)};
    BufferPtr hop = MakeBuffer(256);
    BufferPtr frame = MakeBuffer(1024);
    BufferPtr out = MakeBuffer(256);

    // Runs the input through analysis and synthesis hop by hop.
    std::vector<float> Run(const std::vector<float>& input)
    {
        std::vector<float> output;
        // Only whole hops are processed, and a trailing partial hop of input is dropped. The
        // output length is therefore the input length rounded down to a multiple of 256.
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
    // The overlap length is the frame minus the hop: 1024 - 256 = 768, and for frame 512 with
    // overlap 2 it is 512 - 256 = 256.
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
    // Output lags input by the 768-sample overlap length. The first three hops must therefore be
    // exact zeros.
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
    // Output sample i equals input sample i - 768 within 5e-6 after the first three hops, so any
    // window that sums exactly passes.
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
    // Flush returns the overlap length, 768. The buffer was filled with 9 beforehand, so any
    // sample left untouched would show.
    EXPECT_EQ(ola->Flush(tail.get()), 768);
    // The tail holds the not yet corrected running sum; the rest is zeroed.
    EXPECT_GT(tail->GetData()[0], 0.0f);
    for (unsigned i = 768; i < 1024; ++i)
        ASSERT_EQ(tail->GetData()[i], 0.0f);
    // After the reset a new stream fades in from silence again.
    const std::vector<float> y = Run(std::vector<float>(256 * 4, 1.0f));
    for (size_t i = 0; i < 768; ++i)
        ASSERT_EQ(y[i], 0.0f) << i;
    // The first sample after the delay already reads 1, as it would in a fresh instance.
    EXPECT_NEAR(y[768], 1.0f, 2e-6f);
}

TEST_F(ZOverlapAddTest, RefusesOtherWindowTypesAndShapes)
{
    // Types 1, 3, 4 and 7 throw. Types 0 and 2 are the ones these tests build successfully.
    for (int type : {1, 3, 4, 7})
        ExpectZException([type] { delete CreateZFastWindowedOverlapAdd(1024, 4, type, 0.0f); }, -1,
                         "Unsupported overlap-add window type.");
    // Overlap 0 is refused, and so is frame 1000 with overlap 3, which does not divide evenly.
    // Frame 768 with overlap 3 (hop 256) is accepted in the next test.
    ExpectZException([] { delete CreateZFastWindowedOverlapAdd(1024, 0, 2, 120.0f); }, -1,
                     "Unsupported overlap-add frame size or overlap.");
    ExpectZException([] { delete CreateZFastWindowedOverlapAdd(1000, 3, 2, 120.0f); }, -1,
                     "Unsupported overlap-add frame size or overlap.");
}

// Passing hops is a delay of the overlap length; synthesis that resumes after
// passed hops (and a flush after them) gives bit for bit what an instance that
// analysed and synthesised every hop gives.
TEST_F(ZOverlapAddTest, PassedHopsAreADelayAndResumeSeamlessly)
{
    struct Shape {
        unsigned frame, overlap;
        int window;
    };
    const Shape shapes[] = {{1024, 4, 2}, {512, 2, 2}, {512, 2, 0}, {768, 3, 2}};
    // Per hop: pass (true) or analyse and synthesise; runs of either length.
    const std::vector<int> pattern = {0, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1};
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (const Shape& s : shapes) {
        // The hop is h = frame / overlap, which is 256 for every shape here.
        const unsigned h = s.frame / s.overlap;
        std::unique_ptr<ZFastWindowedOverlapAdd> passing(CreateZFastWindowedOverlapAdd(s.frame, s.overlap, s.window, 120.0f));
        // Both instances get the same inputs. The always instance analyses and synthesises every
        // hop, while the passing instance follows the pattern.
        std::unique_ptr<ZFastWindowedOverlapAdd> always(CreateZFastWindowedOverlapAdd(s.frame, s.overlap, s.window, 120.0f));
        auto in = MakeBuffer(h), a = MakeBuffer(h), b = MakeBuffer(h);
        auto frameA = MakeBuffer(s.frame), frameB = MakeBuffer(s.frame);
        std::vector<float> x(h);
        // A fresh random hop is drawn each step, so the reference keeps consuming input while the
        // other instance passes.
        for (size_t step = 0; step < pattern.size(); ++step) {
            for (float& v : x)
                v = dist(rng);
            std::copy(x.begin(), x.end(), in->GetData());
            always->Analyze(in.get(), frameA.get());
            always->Synthesize(frameA.get(), a.get());
            if (pattern[step]) {
                // In place, as the reducer passes its hop buffer.
                std::copy(x.begin(), x.end(), b->GetData());
                // Passed hops must match the reference only within 5e-6.
                passing->Pass(b.get(), b.get());
                for (unsigned j = 0; j < h; ++j)
                    ASSERT_NEAR(b->GetData()[j], a->GetData()[j], 5e-6f) << s.frame << " " << step << " " << j;
            } else {
                // After passed hops, analysis and synthesis must match the reference bit for bit.
                // Pass must therefore leave the state exactly as a pair of calls would.
                passing->Analyze(in.get(), frameB.get());
                passing->Synthesize(frameB.get(), b.get());
                for (unsigned j = 0; j < h; ++j)
                    ASSERT_EQ(b->GetData()[j], a->GetData()[j]) << s.frame << " " << step << " " << j;
            }
        }
        // The last hop was passed: the flushed tail is still the same.
        ASSERT_TRUE(pattern.back() == 1);
        auto tailA = MakeBuffer(s.frame), tailB = MakeBuffer(s.frame);
        // Both flushes must report the same length, and their tails must be identical.
        EXPECT_EQ(always->Flush(tailA.get()), passing->Flush(tailB.get()));
        for (unsigned j = 0; j < s.frame; ++j)
            ASSERT_EQ(tailB->GetData()[j], tailA->GetData()[j]) << s.frame << " " << j;
    }
}
