/*
 * Tests the window generator. It covers the Kaiser beta computed from an attenuation in dB, the
 * Bessel I0 the Kaiser window uses, symmetry of the five shapes, tiny sizes, inverse tables,
 * normalisation for overlap and the apply forms. It also checks the dedicated Hamming window
 * against the general one. Each window carries its table, an inverse table of reciprocals, its sum
 * and its sum of squares. In every check here GetWindowData equals the window's end sample.
 */
#include "DSPTestSupport.h"
#include "ZHammingWindow.h"
#include "ZSignalWindow.h"

#include <cmath>
#include <limits>

using namespace osmy;
using namespace osmy::test;

TEST(ZSignalWindowTest, KaiserBetaAndShape)
{
    // Above 50 dB, beta is 0.1102 * (A - 8.7). That gives 0.1102 * 111.3 = 12.26526 for 120 dB and
    // 0.1102 * 81.3 = 8.95926 for 90 dB.
    EXPECT_NEAR(ZSignalWindow::KaiserBeta(120.0f), 12.26526f, 1e-4f);
    EXPECT_NEAR(ZSignalWindow::KaiserBeta(90.0f), 8.95926f, 1e-4f);
    // At 21 dB beta is 0. Between 21 and 50 dB it is 0.5842 * (A - 21)^0.4 + 0.07886 * (A - 21),
    // here with A - 21 = 9.
    EXPECT_EQ(ZSignalWindow::KaiserBeta(21.0f), 0.0f);
    EXPECT_NEAR(ZSignalWindow::KaiserBeta(30.0f), 0.5842f * std::pow(9.0f, 0.4f) + 0.07886f * 9.0f, 1e-5f);

    // The centre is (N - 1) / 2 = 511.5: the two middle samples are equal and
    // just below 1; the ends are 1 / I0(beta).
    std::unique_ptr<ZSignalWindow> w(CreateZSignalWindow(1024, ZSignalWindow::kKaiser, 120.0f));
    const float* d = w->GetWindow()->GetData();
    // The two middle samples sit 0.5 either side of the centre 511.5, so they must be exactly
    // equal.
    EXPECT_EQ(d[511], d[512]);
    EXPECT_LT(d[511], 1.0f);
    EXPECT_GT(d[511], 0.9999f);
    const float w0 = 1.0f / ZSignalWindow::BesselI0(12.26526f);
    EXPECT_NEAR(w->GetWindowData(), w0, 1e-9f);
    // 1 / I0(12.265) is about 4.4e-5, so the ends of a 120 dB Kaiser window are nearly zero.
    EXPECT_NEAR(w->GetWindowData(), 4.4e-5f, 0.5e-5f);
    std::unique_ptr<ZSignalWindow> w90(CreateZSignalWindow(1024, ZSignalWindow::kKaiser, 90.0f));
    EXPECT_NEAR(w90->GetWindowData(), 1.0f / ZSignalWindow::BesselI0(8.95926f), 1e-8f);
}

TEST(ZSignalWindowTest, BesselI0)
{
    // I0(0) must come out as exactly 1, not merely close to it.
    EXPECT_EQ(ZSignalWindow::BesselI0(0.0f), 1.0f);
    EXPECT_NEAR(ZSignalWindow::BesselI0(1.0f), 1.2660659f, 1e-5f);
    EXPECT_NEAR(ZSignalWindow::BesselI0(5.0f), 27.239872f, 1e-3f);
}

TEST(ZSignalWindowTest, ShapesAreSymmetric)
{
    for (int type = 0; type <= 4; ++type) {
        // Types 0 to 4 all build, and each reports the general class name.
        std::unique_ptr<ZSignalWindow> w(CreateZSignalWindow(1024, type, 90.0f));
        EXPECT_STREQ(w->GetName(), "ZSignalWindow");
        const float* d = w->GetWindow()->GetData();
        // The triangle peaks at N/2, so it mirrors around that sample instead.
        for (unsigned i = 1; i < 512; ++i) {
            // Shapes other than the triangle are centred at 511.5, so sample i pairs with 1023 -
            // i. The loop starts at 1 so that the triangle never reaches index 1024.
            if (type == ZSignalWindow::kTriangular)
                ASSERT_NEAR(d[512 - i], d[512 + i], 1e-6f) << type << " " << i;
            else
                ASSERT_NEAR(d[i], d[1023 - i], 2e-6f) << type << " " << i;
        }
    }
}

TEST(ZSignalWindowTest, SmallWindowsAndInverseTables)
{
    std::unique_ptr<ZSignalWindow> tri(CreateZSignalWindow(4, ZSignalWindow::kTriangular, 0.0f));
    const float* d = tri->GetWindow()->GetData();
    // In a size-4 triangle the peak of 1 is at N/2 = 2 and values fall by 0.5 per sample, giving
    // 0, 0.5, 1, 0.5.
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[1], 0.5f);
    EXPECT_EQ(d[2], 1.0f);
    EXPECT_EQ(d[3], 0.5f);
    // The inverse of a zero sample is infinite rather than refused, and sample 1 gives 1 / 0.5 =
    // 2.
    EXPECT_TRUE(std::isinf(tri->GetInverseWindow()->GetData()[0]));
    EXPECT_EQ(tri->GetInverseWindow()->GetData()[1], 2.0f);
    // The sum is 0 + 0.5 + 1 + 0.5 = 2, and the squares sum to 0.25 + 1 + 0.25 = 1.5.
    EXPECT_FLOAT_EQ(tri->GetSum(), 2.0f);
    EXPECT_FLOAT_EQ(tri->GetSumOfSquares(), 1.5f);

    // 20 dB is under 21 dB, so beta is 0 and the Kaiser window is all ones.
    std::unique_ptr<ZSignalWindow> rect(CreateZSignalWindow(16, ZSignalWindow::kKaiser, 20.0f));
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(rect->GetWindow()->GetData()[i], 1.0f);

    std::unique_ptr<ZSignalWindow> hann(CreateZSignalWindow(64, ZSignalWindow::kHann, 0.0f));
    // At the end samples, Hann and Blackman reach 0 and Hamming reaches 0.08.
    EXPECT_NEAR(hann->GetWindowData(), 0.0f, 1e-7f);
    std::unique_ptr<ZSignalWindow> hamming(CreateZSignalWindow(64, ZSignalWindow::kHamming, 0.0f));
    EXPECT_NEAR(hamming->GetWindowData(), 0.08f, 1e-6f);
    std::unique_ptr<ZSignalWindow> blackman(CreateZSignalWindow(64, ZSignalWindow::kBlackman, 0.0f));
    EXPECT_NEAR(blackman->GetWindowData(), 0.0f, 1e-6f);
}

TEST(ZSignalWindowTest, RefusesUnknownTypesAndTinySizes)
{
    // Types 5, 9 and -1 are refused. Sizes 1 and 0 also throw from both factories, since a window
    // needs two points.
    for (int type : {5, 9, -1})
        ExpectZException([type] { delete CreateZSignalWindow(64, type, 0.0f); }, -1, "Unsupported window type.");
    ExpectZException([] { delete CreateZSignalWindow(1, 0, 0.0f); }, -1, "A window needs at least two points.");
    ExpectZException([] { delete CreateZHammingWindow(0); }, -1, "A window needs at least two points.");
}

TEST(ZSignalWindowTest, NormalizeSquaredUsesEveryStepSample)
{
    std::unique_ptr<ZSignalWindow> w(CreateZSignalWindow(1024, ZSignalWindow::kHann, 0.0f));
    std::vector<float> before(w->GetWindow()->GetData(), w->GetWindow()->GetData() + 1024);
    std::vector<float> inverseBefore(w->GetInverseWindow()->GetData(), w->GetInverseWindow()->GetData() + 1024);
    // One sample is taken per hop of 1024 / 4 = 256, starting at sample 0.
    const float s = before[0] * before[0] + before[256] * before[256] + before[512] * before[512] +
                    before[768] * before[768];
    const float sum = w->GetSum();
    // The window is divided by the squared sum and the inverse is multiplied by it, so window
    // times inverse stays 1. The cached sums are not recomputed.
    w->NormalizeSquared(4);
    EXPECT_NEAR(w->GetWindow()->GetData()[300], before[300] * (1.0f / s), 1e-6f);
    EXPECT_NEAR(w->GetInverseWindow()->GetData()[300], inverseBefore[300] * s, 1e-4f);
    EXPECT_EQ(w->GetSum(), sum); // the stored sums stay

    std::unique_ptr<ZSignalWindow> l(CreateZSignalWindow(1024, ZSignalWindow::kHann, 0.0f));
    const float* d = l->GetWindow()->GetData();
    // The linear form divides by the plain sum of the same four samples.
    const float lin = d[0] + d[256] + d[512] + d[768];
    const float v = d[100];
    l->NormalizeLinear(4);
    EXPECT_NEAR(l->GetWindow()->GetData()[100], v / lin, 1e-6f);
    // An overlap of 0 throws.
    ExpectZException([&] { l->NormalizeLinear(0); }, -1, "Window overlap out of range.");
}

TEST(ZSignalWindowTest, ApplyForms)
{
    std::unique_ptr<ZSignalWindow> w(CreateZSignalWindow(8, ZSignalWindow::kHamming, 0.0f));
    const float* win = w->GetWindow()->GetData();
    auto src = MakeBuffer(8, 2.0f);
    auto dst = MakeBuffer(8);
    // Apply multiplies by the window out of place. ApplyInverse then gives back 2 because no
    // Hamming sample is zero, so every reciprocal is finite.
    w->Apply(src.get(), dst.get());
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(dst->GetData()[i], 2.0f * win[i]);
    w->ApplyInverse(dst.get(), src.get());
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_NEAR(src->GetData()[i], 2.0f, 1e-5f);
    w->ApplyInPlace(src.get());
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_NEAR(src->GetData()[i], 2.0f * win[i], 1e-5f);
}

TEST(ZHammingWindowTest, MatchesTheGeneralHamming)
{
    std::unique_ptr<ZHammingWindow> h(CreateZHammingWindow(512));
    std::unique_ptr<ZSignalWindow> g(CreateZSignalWindow(512, ZSignalWindow::kHamming, 0.0f));
    EXPECT_STREQ(h->GetName(), "ZHammingWindow");
    for (unsigned i = 0; i < 512; ++i) {
        ASSERT_NEAR(h->GetWindow()->GetData()[i], g->GetWindow()->GetData()[i], 1e-6f) << i;
        // Window times inverse is 1 at each sample, so the inverse table holds reciprocals.
        ASSERT_NEAR(h->GetInverseWindow()->GetData()[i] * h->GetWindow()->GetData()[i], 1.0f, 1e-6f);
    }
    EXPECT_NEAR(h->GetWindow()->GetData()[0], 0.08f, 1e-6f);
    auto buf = MakeBuffer(512, 1.0f);
    h->ApplyInPlace(buf.get());
    EXPECT_NEAR(buf->GetData()[255], h->GetWindow()->GetData()[255], 1e-7f);
}
