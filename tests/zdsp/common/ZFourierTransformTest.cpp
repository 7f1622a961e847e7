/*
 * Checks the Fourier transform factory and its objects against known spectra, round trips, the
 * processor-class gate and concurrent use. Real transforms take N time samples and give N/2 + 1
 * real and N/2 + 1 imaginary bins. The forward direction divides by N and the inverse does not, so
 * a forward pass followed by an inverse pass returns the input. Complex transforms take N bins
 * each way, either out of place or in place. The two thread tests build instances on many threads
 * at once and compare each result with one computed alone first.
 */
#include "DSPTestSupport.h"
#include "ZDSPConstants.h"
#include "ZFourierTransform.h"
#include "ZGain.h"

#include <cmath>
#include <numbers>
#include <cstring>
#include <thread>
#include <vector>

using namespace osmy;
using namespace osmy::test;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Owns a forward and an inverse transform of one order, so the size is 2^order. The last factory
// argument 1 asks for the real-input form, and 0 asks for the complex form.
struct RealPair {
    std::unique_ptr<ZFourierTransform> fwd;
    std::unique_ptr<ZFourierTransform> inv;
    explicit RealPair(int order)
        : fwd(CreateZFourierTransform(order, ZFourierTransform::kForward, 1)),
          inv(CreateZFourierTransform(order, ZFourierTransform::kInverse, 1))
    {
    }
};

} // namespace

TEST(ZFourierTransformTest, OrderConstantAndNames)
{
    // Order 10 means 2^10 = 1024 points.
    EXPECT_EQ(ZDSPConstants::Get().fftOrder1024, 10);
    std::unique_ptr<ZFourierTransform> t(CreateZFourierTransform(10, 0, 1));
    // The factory returns the SSE implementation. The plain base class reports its own name and,
    // as a later test shows, throws when asked to transform.
    EXPECT_STREQ(t->GetName(), "ZFourierTransformSSE");
    EXPECT_EQ(t->GetSize(), 1024u);
    ZFourierTransform base;
    EXPECT_STREQ(base.GetName(), "ZFourierTransform");
}

TEST(ZFourierTransformTest, ForwardAnchors)
{
    RealPair p(10);
    auto time = MakeBuffer(1024);
    auto re = MakeBuffer(513);
    auto im = MakeBuffer(513);

    // DC: 1.0 everywhere gives re[0] = 1 and nothing else.
    time->Fill(1.0f);
    // Each of the 1024 ones adds 1, and the sum is divided by 1024, so bin 0 reads 1.
    p.fwd->TransformReal(time.get(), re.get(), im.get());
    EXPECT_NEAR(re->GetData()[0], 1.0f, 1e-6f);
    for (unsigned k = 1; k < 513; ++k) {
        ASSERT_NEAR(re->GetData()[k], 0.0f, 1e-6f) << k;
        ASSERT_NEAR(im->GetData()[k], 0.0f, 1e-6f) << k;
    }

    // Bin-5 cosine and sine: 0.5 and -0.5 (forward divided by N).
    for (unsigned n = 0; n < 1024; ++n)
        time->GetData()[n] = std::cos(2.0f * kPi * 5.0f * n / 1024.0f) + std::sin(2.0f * kPi * 9.0f * n / 1024.0f);
    p.fwd->TransformReal(time.get(), re.get(), im.get());
    EXPECT_NEAR(re->GetData()[5], 0.5f, 1e-5f);
    EXPECT_NEAR(im->GetData()[5], 0.0f, 1e-5f);
    // Bin 9 has no real part and bin 5 has no imaginary part, so neither tone leaks into the
    // other's bin.
    EXPECT_NEAR(re->GetData()[9], 0.0f, 1e-5f);
    EXPECT_NEAR(im->GetData()[9], -0.5f, 1e-5f);

    // Nyquist: alternating signs land in re[512]; DC and Nyquist are real.
    for (unsigned n = 0; n < 1024; ++n)
        time->GetData()[n] = (n % 2) ? -1.0f : 1.0f;
    p.fwd->TransformReal(time.get(), re.get(), im.get());
    EXPECT_NEAR(re->GetData()[512], 1.0f, 1e-6f);
    EXPECT_NEAR(re->GetData()[0], 0.0f, 1e-6f);
    // The imaginary parts at DC and Nyquist are checked with exact equality, so any rounding
    // residue there fails the test.
    EXPECT_EQ(im->GetData()[0], 0.0f);
    EXPECT_EQ(im->GetData()[512], 0.0f);
}

TEST(ZFourierTransformTest, InverseIsNotScaled)
{
    RealPair p(10);
    auto time = MakeBuffer(1024);
    auto re = MakeBuffer(513);
    auto im = MakeBuffer(513);
    // Only bin 0 is set. Because the inverse does not scale by 1/N, each of the 1024 samples comes
    // out as 1, not 1/1024.
    re->GetData()[0] = 1.0f;
    p.inv->TransformReal(time.get(), re.get(), im.get());
    for (unsigned n = 0; n < 1024; ++n)
        ASSERT_NEAR(time->GetData()[n], 1.0f, 1e-6f);
}

TEST(ZFourierTransformTest, RealRoundTrip)
{
    // Two sizes, 512 and 1024, each use their own seed, so an error that depends on size would
    // show.
    for (int order : {9, 10}) {
        const unsigned n = 1u << order;
        RealPair p(order);
        auto time = MakeBuffer(n);
        auto back = MakeBuffer(n);
        auto re = MakeBuffer(n / 2 + 1);
        auto im = MakeBuffer(n / 2 + 1);
        std::mt19937 rng(1234 + order);
        FillNoise(time.get(), rng);
        p.fwd->TransformReal(time.get(), re.get(), im.get());
        // The inverse reads the bins in re and im and writes the time signal into back.
        p.inv->TransformReal(back.get(), re.get(), im.get());
        for (unsigned i = 0; i < n; ++i)
            ASSERT_NEAR(back->GetData()[i], time->GetData()[i], 1e-6f) << "order " << order << " i " << i;
    }
}

TEST(ZFourierTransformTest, ComplexMatchesRealAndRoundTrips)
{
    // Complex transforms of the same size, selected by the last argument 0. Direction 0 is the
    // forward transform, which the comparison with the real forward output below relies on.
    std::unique_ptr<ZFourierTransform> fwd(CreateZFourierTransform(10, 0, 0));
    std::unique_ptr<ZFourierTransform> inv(CreateZFourierTransform(10, 1, 0));
    RealPair p(10);
    std::mt19937 rng(77);
    auto time = MakeBuffer(1024);
    FillNoise(time.get(), rng);
    auto re = MakeBuffer(513);
    auto im = MakeBuffer(513);
    p.fwd->TransformReal(time.get(), re.get(), im.get());

    auto cre = MakeBuffer(1024);
    auto cim = MakeBuffer(1024);
    auto ore = MakeBuffer(1024);
    auto oim = MakeBuffer(1024);
    // The real signal goes in cre and cim is left as created. The first 513 complex bins must then
    // equal the real transform's bins.
    cre->Copy(time.get());
    fwd->TransformComplex(cre.get(), cim.get(), ore.get(), oim.get());
    for (unsigned k = 0; k < 513; ++k) {
        ASSERT_NEAR(ore->GetData()[k], re->GetData()[k], 1e-6f) << k;
        ASSERT_NEAR(oim->GetData()[k], im->GetData()[k], 1e-6f) << k;
    }
    // Source untouched; inverse in place gives the signal back with zero imaginary part.
    EXPECT_EQ(cre->GetData()[3], time->GetData()[3]);
    // The in-place inverse overwrites ore and oim. Its tolerance is looser than the forward
    // comparison because the error of two passes adds up.
    inv->TransformComplexInPlace(ore.get(), oim.get());
    for (unsigned i = 0; i < 1024; ++i) {
        ASSERT_NEAR(ore->GetData()[i], time->GetData()[i], 1e-5f) << i;
        ASSERT_NEAR(oim->GetData()[i], 0.0f, 1e-5f) << i;
    }
}

TEST(ZFourierTransformTest, ProcessorClassDecidesTheFactory)
{
    for (int cls : {2, 5}) {
        // Classes 2 and 5 make the factory throw code 2 with this message. The delete runs only if
        // an object was returned.
        ForceProcessorClass(cls);
        ExpectZException([] { delete CreateZFourierTransform(10, 0, 1); }, 2,
                         "Could not create a ZFourierTransform object");
    }
    for (int cls : {1, 3, 4}) {
        ForceProcessorClass(cls);
        // Classes 1, 3 and 4 each yield a working transform, and order 8 gives 256 points.
        std::unique_ptr<ZFourierTransform> t(CreateZFourierTransform(8, 0, 1));
        EXPECT_EQ(t->GetSize(), 256u);
    }
    // Puts the forced class back to 0 before other tests run.
    ForceProcessorClass(0);
}

TEST(ZFourierTransformTest, BaseClassRefusesToTransform)
{
    ZFourierTransform base;
    auto a = MakeBuffer(4);
    ExpectZException([&] { base.TransformReal(a.get(), a.get(), a.get()); }, -1,
                     "Fourier Transform is not supported on your processor.");
    ExpectZException([&] { base.TransformComplexInPlace(a.get(), a.get()); }, -1,
                     "Fourier Transform is not supported on your processor.");
}

TEST(ZFourierTransformTest, ParallelSetUpIsSafe)
{
    // Instances start in parallel in a host; planning is serialised inside.
    std::vector<std::thread> threads;
    // There is one flag per thread, written only by that thread. A thread sets it after ten rounds
    // of creating and destroying real pairs of order 9 or 10 plus a complex order-8 transform.
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &ok] {
            for (int i = 0; i < 10; ++i) {
                RealPair p(9 + (i % 2));
                std::unique_ptr<ZFourierTransform> c(CreateZFourierTransform(8, 0, 0));
            }
            ok[t] = 1;
        });
    for (auto& th : threads)
        th.join();
    for (int v : ok)
        EXPECT_EQ(v, 1);
}

TEST(ZFourierTransformTest, SharedPlansServeConcurrentTransformsAlike)
{
    // One plan per size and direction serves every transform of the process, made and run on
    // many threads at once: each gets exactly what a lone transform gets.
    struct Shape {
        int order;
        int real;
    };
    // Real and complex shapes at three orders, each run forward and inverse, give eight results.
    const Shape shapes[] = {{8, 1}, {10, 1}, {9, 0}, {10, 0}};
    auto run = [](const Shape& shape, int direction) {
        const unsigned n = 1u << shape.order;
        // Real transforms hold n/2 + 1 bins, and complex ones hold n.
        const unsigned bins = shape.real ? n / 2 + 1 : n;
        auto a = MakeBuffer(n), b = MakeBuffer(n), c = MakeBuffer(n);
        for (unsigned k = 0; k < n; ++k) {
            // The inputs are fixed rather than random, so every run on any thread starts from the
            // same data.
            a->GetData()[k] = std::sin(0.37f * static_cast<float>(k)) + 0.001f * static_cast<float>(k % 7);
            b->GetData()[k] = std::cos(0.11f * static_cast<float>(k));
        }
        std::unique_ptr<ZFourierTransform> t(CreateZFourierTransform(shape.order, direction, shape.real));
        // A forward real run reads time from a and writes bins to b and c. Inverse and complex
        // runs read a and b as bins.
        if (shape.real && direction == ZFourierTransform::kForward)
            t->TransformReal(a.get(), b.get(), c.get());
        else if (shape.real)
            t->TransformReal(c.get(), a.get(), b.get()); // bins in a and b, time out in c
        else
            t->TransformComplexInPlace(a.get(), b.get());
        // The result packs the first bins of a and b, then all of c, so every buffer a transform
        // can write is compared.
        std::vector<float> out(a->GetData(), a->GetData() + bins);
        out.insert(out.end(), b->GetData(), b->GetData() + bins);
        out.insert(out.end(), c->GetData(), c->GetData() + n);
        return out;
    };
    // The reference results are computed on this thread before any other thread starts.
    std::vector<std::vector<float>> expected;
    for (const Shape& shape : shapes)
        for (int direction : {0, 1})
            expected.push_back(run(shape, direction));

    constexpr int kThreads = 6;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    // Six threads each repeat all eight runs five times. They count every result that differs in
    // any bit from the reference, since vector inequality compares with no tolerance.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                std::size_t e = 0;
                for (const Shape& shape : shapes)
                    for (int direction : {0, 1})
                        if (run(shape, direction) != expected[e++])
                            ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    for (auto& th : threads)
        th.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}
