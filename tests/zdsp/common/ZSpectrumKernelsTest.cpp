/*
 * Checks that the AVX2 and dispatching forms of each spectrum kernel write bit-for-bit the same
 * arrays as the plain forms. Values builds seeded pseudo-random inputs that include a few extreme
 * floats. Forms puts each plain/AVX2 pair behind one signature over six arrays. Each test runs
 * both forms on identical copies and compares every array with SameBits: one test sweeps lengths
 * and start offsets, and the other chains the kernels with AVX2 first forbidden and then allowed.
 */
#include "ZSpectrumKernels.h"

#include "ZCpuFeatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace osmy::spectrumkernels;

namespace {

// Each step is a linear congruential update of the 32-bit seed. The top 24 bits (seed >> 8, below
// 16777216) scale to [0, 1), so every value lies in [-2, 2), and the same seed always gives the
// same vector.
std::vector<float> Values(std::size_t n, uint32_t seed)
{
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = -2.0f + 4.0f * static_cast<float>(seed >> 8) / 16777216.0f;
    }
    // Slots 1 to 3 become the smallest denormal, negative zero and a value near the float maximum,
    // so both forms meet these cases; vectors of three or fewer elements keep only random values.
    if (n > 3) {
        v[1] = std::numeric_limits<float>::denorm_min();
        v[2] = -0.0f;
        v[3] = 3e38f;
    }
    return v;
}

// Compares raw bytes, not float values, so negative zero against zero, or NaNs with different
// bits, count as a mismatch; arrays of different sizes never match.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Every loop on every length and start offset (the tails and unaligned
// starts of the vector forms), both forms on copies of the same arrays.
struct Form {
    const char* name;
    std::function<void(std::vector<float>* a, unsigned offset, unsigned n)> plain, wide;
};

// Each lambda shifts its pointers by the offset o, with two exceptions: WindowTo's second input
// always starts at a[1][0], and Smooth3 keeps its base pointers and takes o and o + n as an index
// range. Carry gets n / 3 + 1, n / 2 and n, so n = 9 gives 4, 4 and 9, and n = 0 still passes 1
// first.
std::vector<Form> Forms()
{
    // Arrays: 0..3 inputs, 4..5 outputs / state.
    return {
        {"Window", [](auto* a, unsigned o, unsigned n) { WindowPlain(a[4].data() + o, a[0].data() + o, n); },
         [](auto* a, unsigned o, unsigned n) { WindowAvx2(a[4].data() + o, a[0].data() + o, n); }},
        {"WindowTo", [](auto* a, unsigned o, unsigned n) { WindowToPlain(a[4].data() + o, a[1].data(), a[0].data() + o, n); },
         [](auto* a, unsigned o, unsigned n) { WindowToAvx2(a[4].data() + o, a[1].data(), a[0].data() + o, n); }},
        {"Smooth3", [](auto* a, unsigned o, unsigned n) { Smooth3Plain(a[4].data(), a[0].data() + 1, 0.6f, 0.2f, o, o + n); },
         [](auto* a, unsigned o, unsigned n) { Smooth3Avx2(a[4].data(), a[0].data() + 1, 0.6f, 0.2f, o, o + n); }},
        {"Synthesis",
         [](auto* a, unsigned o, unsigned n) {
             SynthesisPlain(a[4].data() + o, a[0].data() + o, a[1].data() + o, a[2].data() + o, n / 2, n);
         },
         [](auto* a, unsigned o, unsigned n) {
             SynthesisAvx2(a[4].data() + o, a[0].data() + o, a[1].data() + o, a[2].data() + o, n / 2, n);
         }},
        {"Carry",
         [](auto* a, unsigned o, unsigned n) { CarryPlain(a[4].data() + o, a[0].data() + o, n / 3 + 1, n / 2, n); },
         [](auto* a, unsigned o, unsigned n) { CarryAvx2(a[4].data() + o, a[0].data() + o, n / 3 + 1, n / 2, n); }},
        {"Unpack",
         [](auto* a, unsigned o, unsigned n) { UnpackPlain(a[0].data() + o, a[4].data() + o, a[5].data() + o, n / 2, 0.125f); },
         [](auto* a, unsigned o, unsigned n) { UnpackAvx2(a[0].data() + o, a[4].data() + o, a[5].data() + o, n / 2, 0.125f); }},
        {"Pack", [](auto* a, unsigned o, unsigned n) { PackPlain(a[0].data() + o, a[1].data() + o, a[4].data() + o, n / 2); },
         [](auto* a, unsigned o, unsigned n) { PackAvx2(a[0].data() + o, a[1].data() + o, a[4].data() + o, n / 2); }},
        {"Power",
         [](auto* a, unsigned o, unsigned n) { PowerPlain(a[0].data() + o, a[1].data() + o, a[4].data() + o, a[5].data() + o, n); },
         [](auto* a, unsigned o, unsigned n) { PowerAvx2(a[0].data() + o, a[1].data() + o, a[4].data() + o, a[5].data() + o, n); }},
        {"Gains",
         [](auto* a, unsigned o, unsigned n) {
             GainsPlain(a[0].data() + o, a[1].data() + o, a[2].data() + o, a[4].data() + o, a[5].data() + o, n);
         },
         [](auto* a, unsigned o, unsigned n) {
             GainsAvx2(a[0].data() + o, a[1].data() + o, a[2].data() + o, a[4].data() + o, a[5].data() + o, n);
         }},
        {"GainsInPlace",
         [](auto* a, unsigned o, unsigned n) {
             // The same arrays a[4] and a[5] serve as inputs and outputs, so in-place updates are
             // compared too.
             GainsPlain(a[0].data() + o, a[4].data() + o, a[5].data() + o, a[4].data() + o, a[5].data() + o, n);
         },
         [](auto* a, unsigned o, unsigned n) {
             GainsAvx2(a[0].data() + o, a[4].data() + o, a[5].data() + o, a[4].data() + o, a[5].data() + o, n);
         }},
    };
}

} // namespace

TEST(ZSpectrumKernelsTest, WideFormsGiveThePlainBits)
{
    // The wide forms cannot run without AVX2, so the test is skipped instead of failing.
    if (!osmy::CpuHasAvx2())
        GTEST_SKIP() << "no AVX2 on this CPU";
    // That is 2076 floats per array, more than twice the longest length plus offset (1027 + 5 =
    // 1032).
    constexpr std::size_t kSize = 2 * 1030 + 16;
    for (const Form& form : Forms()) {
        // Lengths just below, at and above multiples of 8 reach each vector loop's tail; with 0,
        // both forms must leave every array equal.
        for (unsigned n : {0u, 1u, 3u, 7u, 8u, 9u, 16u, 31u, 257u, 513u, 1024u, 1027u}) {
            for (unsigned offset : {0u, 1u, 3u, 5u}) {
                std::vector<float> a[6], b[6];
                for (unsigned i = 0; i < 6; ++i)
                    a[i] = b[i] = Values(kSize, 7u * i + n + offset);
                form.plain(a, offset, n);
                form.wide(b, offset, n);
                // All six arrays are compared, inputs included, so writes outside the outputs are
                // caught as well.
                for (unsigned i = 0; i < 6; ++i)
                    ASSERT_TRUE(SameBits(a[i], b[i])) << form.name << " n " << n << " offset " << offset << " array " << i;
            }
        }
    }
}

// The dispatching forms give the plain bits with and without AVX2.
TEST(ZSpectrumKernelsTest, DispatchGivesThePlainBits)
{
    for (const bool allow : {false, true}) {
        osmy::AllowAvx2(allow);
        std::vector<float> a[6], b[6];
        for (unsigned i = 0; i < 6; ++i)
            a[i] = b[i] = Values(2048, 3u * i + 1u);
        // The calls share arrays in sequence, with outputs such as a[4] from Window feeding
        // Synthesis, so an early difference carries into later arrays.
        WindowPlain(a[4].data(), a[0].data(), 1021);
        Window(b[4].data(), b[0].data(), 1021);
        WindowToPlain(a[3].data(), a[1].data(), a[0].data(), 1021);
        WindowTo(b[3].data(), b[1].data(), b[0].data(), 1021);
        Smooth3Plain(a[5].data(), a[0].data(), 0.6f, 0.2f, 2, 511);
        Smooth3(b[5].data(), b[0].data(), 0.6f, 0.2f, 2, 511);
        SynthesisPlain(a[3].data(), a[4].data(), a[1].data(), a[2].data(), 200, 255);
        Synthesis(b[3].data(), b[4].data(), b[1].data(), b[2].data(), 200, 255);
        CarryPlain(a[4].data(), a[1].data() + 256, 256, 512, 768);
        Carry(b[4].data(), b[1].data() + 256, 256, 512, 768);
        UnpackPlain(a[0].data(), a[1].data(), a[2].data(), 513, 1.0f / 1024.0f);
        Unpack(b[0].data(), b[1].data(), b[2].data(), 513, 1.0f / 1024.0f);
        PackPlain(a[1].data(), a[2].data(), a[0].data(), 513);
        Pack(b[1].data(), b[2].data(), b[0].data(), 513);
        PowerPlain(a[1].data(), a[2].data(), a[3].data(), a[5].data(), 513);
        Power(b[1].data(), b[2].data(), b[3].data(), b[5].data(), 513);
        GainsPlain(a[3].data(), a[1].data(), a[2].data(), a[1].data(), a[2].data(), 513);
        Gains(b[3].data(), b[1].data(), b[2].data(), b[1].data(), b[2].data(), 513);
        for (unsigned i = 0; i < 6; ++i)
            EXPECT_TRUE(SameBits(a[i], b[i])) << "array " << i << (allow ? " (AVX2 allowed)" : "");
    }
    // AVX2 is left allowed for the tests that follow.
    osmy::AllowAvx2(true);
}
