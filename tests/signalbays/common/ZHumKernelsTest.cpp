#include "ZHumKernels.h"

#include "ZCpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace osmy::humkernels;

// The packed correlation and energy sums against the plain ones over starting
// offsets and lengths (unaligned loads, groups of sixteen and eight, scalar
// tails): equal but for the order of additions; the AVX2 correlation sums are
// the packed ones to the bit.
TEST(ZHumKernelsTest, PackedSumsFollowThePlainForm)
{
    constexpr unsigned kMax = 520;
    std::vector<float> s(kMax + 4), c(kMax + 4), x(kMax + 4);
    for (unsigned k = 0; k < kMax + 4; ++k) {
        s[k] = std::sin(0.05f * static_cast<float>(k));
        c[k] = std::cos(0.05f * static_cast<float>(k));
        x[k] = 0.3f * std::sin(0.051f * static_cast<float>(k) + 0.4f) + 0.01f * static_cast<float>(k % 7);
    }
    for (unsigned offset : {0u, 1u, 2u, 3u}) {
        for (unsigned n : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 16u, 24u, 64u, 512u, 517u}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << n);
            float plain[4], packed[4];
            CorrelationSumsPlain(&s[offset], &c[offset], &x[offset], n, plain);
            EnergySumsPlain(&s[offset], &c[offset], n, plain + 2);
            CorrelationSumsPacked(&s[offset], &c[offset], &x[offset], n, packed);
            EnergySumsPacked(&s[offset], &c[offset], n, packed + 2);
            for (int q = 0; q < 4; ++q)
                EXPECT_NEAR(packed[q], plain[q], 1e-5f * (1.0f + std::fabs(plain[q]))) << q;
            if (osmy::CpuHasAvx2()) {
                float wide[2];
                CorrelationSumsAvx2(&s[offset], &c[offset], &x[offset], n, wide);
                EXPECT_EQ(std::memcmp(wide, packed, sizeof(wide)), 0) << "the AVX2 sums are the packed ones";
            }
        }
    }
    // The energies are the sums of squares.
    float energies[2];
    EnergySumsPlain(s.data(), c.data(), 3, energies);
    EXPECT_EQ(energies[0], (s[0] * s[0] + s[1] * s[1]) + s[2] * s[2]);
    EXPECT_EQ(energies[1], (c[0] * c[0] + c[1] * c[1]) + c[2] * c[2]);
}

// The AVX2 table sine against the plain one, sample for sample and bit for bit,
// over lengths (whole groups of eight and tails), start phases and steps.
TEST(ZHumKernelsTest, WideTableSineFollowsThePlainForm)
{
    if (!osmy::CpuHasAvx2())
        GTEST_SKIP() << "no AVX2 on this CPU: the plain form is the one used";
    constexpr float kTwoPi = 6.28318530717958647692f;
    std::vector<float> table(100000);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * static_cast<double>(i) / 100000.0));
    const struct {
        float start, step;
    } cases[] = {{0.0f, kTwoPi * 50.0f / 44100.0f}, {1.234f, kTwoPi * 450.0f / 48000.0f},
                 {kTwoPi - 1e-4f, kTwoPi * 60.0f / 8000.0f}, {5.0f, kTwoPi * 4000.0f / 192000.0f}, {0.5f, 0.0f}};
    for (const auto& c : cases) {
        for (unsigned n : {0u, 1u, 7u, 8u, 9u, 255u, 256u, 257u, 512u}) {
            std::vector<float> plain(n + 1, -9.0f), wide(n + 1, -9.0f);
            TableSinePlain(table.data(), 100000, c.start, c.step, kTwoPi, n, plain.data());
            TableSineAvx2(table.data(), 100000, c.start, c.step, kTwoPi, n, wide.data());
            for (unsigned k = 0; k <= n; ++k)
                ASSERT_EQ(0, std::memcmp(&plain[k], &wide[k], sizeof(float))) << c.start << " " << n << " " << k;
        }
    }
}

// The rotated references against the table form's samples (sine from the
// start phase, cosine from the start plus a quarter turn as the bay rounds it)
// within 1.5e-6 plus the table form's own phase rounding (together a
// fifteenth of a table step at 50 Hz harmonics), and the packed and wide forms against the plain one bit for
// bit, over lengths (groups of 64, of eight and tails), start phases (also
// past a turn) and steps from slow to the fastest harmonic at 8 kHz. The wide
// form's energies are EnergySumsPacked's of the references, bit for bit.
TEST(ZHumKernelsTest, RotatedReferencesFollowTheTableForm)
{
    constexpr float kTwoPi = 6.2831855f;
    constexpr float kHalfPi = 1.5707964f;
    constexpr unsigned kSize = 100000;
    std::vector<float> table(kSize);
    for (unsigned i = 0; i < kSize; ++i)
        table[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * i / kSize));
    const bool wideToo = osmy::CpuHasAvx2();
    const struct {
        float start, step;
    } cases[] = {{0.0f, kTwoPi * 50.0f / 44100.0f},        {1.234f, kTwoPi * 450.0f / 48000.0f},
                 {kTwoPi - 1e-4f, kTwoPi * 60.0f / 8000.0f}, {5.0f, kTwoPi * 4000.0f / 192000.0f},
                 {0.5f, 0.0f},                              {3.0f, kTwoPi * 20.0f / 96000.0f},
                 {6.2f, kTwoPi * 1764.0f / 8000.0f}};
    for (const auto& c : cases) {
        for (unsigned n : {0u, 1u, 5u, 8u, 13u, 64u, 71u, 200u, 512u}) {
            SCOPED_TRACE(testing::Message() << "start " << c.start << " step " << c.step << " length " << n);
            const float cosineStart = c.start + kHalfPi;
            std::vector<float> storedS(n), storedC(n);
            TableSinePlain(table.data(), kSize, c.start, c.step, kTwoPi, n, storedS.data());
            TableSinePlain(table.data(), kSize, cosineStart, c.step, kTwoPi, n, storedC.data());
            std::vector<float> forms[3][2];
            for (auto& form : forms)
                for (auto& out : form)
                    out.assign(n + 1, -9.0f);
            RotatedReferencesPlain(kSize, c.start, cosineStart, c.step, kTwoPi, n, forms[0][0].data(),
                                   forms[0][1].data());
            RotatedReferencesPacked(kSize, c.start, cosineStart, c.step, kTwoPi, n, forms[1][0].data(),
                                    forms[1][1].data());
            float energies[2] = {-1.0f, -1.0f}, expected[2];
            EnergySumsPacked(forms[0][0].data(), forms[0][1].data(), n, expected);
            if (wideToo)
                RotatedReferencesAvx2(kSize, c.start, cosineStart, c.step, kTwoPi, n, forms[2][0].data(),
                                      forms[2][1].data(), energies);
            for (unsigned k = 0; k < n; ++k) {
                // The table form's phase p (start + count·step, then p / 2π) is rounded to float
                // twice: its reads move by up to about a float step of p.
                const float bound = 1.5e-6f + 2.0f * (cosineStart + static_cast<float>(k + 1) * c.step) * 0x1p-23f;
                ASSERT_NEAR(forms[0][0][k], storedS[k], bound) << k;
                ASSERT_NEAR(forms[0][1][k], storedC[k], bound) << k;
            }
            EXPECT_EQ(forms[0][0][n], -9.0f);
            EXPECT_EQ(forms[0][1][n], -9.0f);
            for (int f = 1; f < (wideToo ? 3 : 2); ++f)
                for (int which = 0; which < 2; ++which)
                    EXPECT_EQ(std::memcmp(forms[0][which].data(), forms[f][which].data(), (n + 1) * sizeof(float)), 0)
                        << "form " << f << " reference " << which;
            if (wideToo) {
                EXPECT_EQ(std::memcmp(energies, expected, sizeof(expected)), 0) << "energies";
            }
        }
    }
}

// The AVX2 ramp subtraction against the plain one, bit for bit, over offsets,
// lengths (groups of eight and tails) and amplitude pairs.
TEST(ZHumKernelsTest, WideRampGivesThePlainBits)
{
    if (!osmy::CpuHasAvx2())
        GTEST_SKIP() << "no AVX2 on this CPU: the plain form is the one used";
    constexpr unsigned kMax = 520;
    std::vector<float> s(kMax + 8), c(kMax + 8), x(kMax + 8);
    for (unsigned k = 0; k < kMax + 8; ++k) {
        s[k] = std::sin(0.05f * static_cast<float>(k));
        c[k] = std::cos(0.05f * static_cast<float>(k));
        x[k] = 0.3f * std::sin(0.051f * static_cast<float>(k) + 0.4f);
    }
    const struct {
        float a0, a1, b0, b1;
    } amplitudes[] = {{0.0f, -0.2f, 0.0f, 0.1f}, {-0.013f, -0.0131f, 0.7f, -0.65f}, {1e-30f, 3.0f, -2.0f, 1e-20f}};
    for (const auto& a : amplitudes) {
        for (unsigned offset : {0u, 1u, 5u}) {
            for (unsigned n : {0u, 3u, 8u, 13u, 512u}) {
                SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << n);
                std::vector<float> plain(x), wide(x);
                const float step = 1.0f / 511.0f;
                RampSubtractPlain(&plain[offset], &s[offset], &c[offset], n, a.a0, a.a1, a.b0, a.b1, step);
                RampSubtractAvx2(&wide[offset], &s[offset], &c[offset], n, a.a0, a.a1, a.b0, a.b1, step);
                EXPECT_EQ(std::memcmp(plain.data(), wide.data(), plain.size() * sizeof(float)), 0);
            }
        }
    }
}

// The fused subtraction and next correlations against the two separate calls,
// bit for bit (the written samples and both sums), over offsets and lengths
// with groups of sixteen, of eight and scalar tails.
TEST(ZHumKernelsTest, FusedRampAndCorrelationsGiveTheSeparateBits)
{
    if (!osmy::CpuHasAvx2())
        GTEST_SKIP() << "no AVX2 on this CPU: the plain form is the one used";
    constexpr unsigned kMax = 520;
    std::vector<float> s(kMax + 8), c(kMax + 8), sn(kMax + 8), cn(kMax + 8), x(kMax + 8);
    for (unsigned k = 0; k < kMax + 8; ++k) {
        s[k] = std::sin(0.05f * static_cast<float>(k));
        c[k] = std::cos(0.05f * static_cast<float>(k));
        sn[k] = std::sin(0.1f * static_cast<float>(k));
        cn[k] = std::cos(0.1f * static_cast<float>(k));
        x[k] = 0.3f * std::sin(0.051f * static_cast<float>(k) + 0.4f) + 1e-3f * std::cos(1.7f * static_cast<float>(k));
    }
    for (unsigned offset : {0u, 1u, 5u}) {
        for (unsigned n : {0u, 3u, 4u, 8u, 13u, 15u, 16u, 20u, 24u, 31u, 512u}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << n);
            std::vector<float> apart(x), fused(x);
            const float step = 1.0f / 511.0f;
            float expected[2], sums[2];
            RampSubtractAvx2(&apart[offset], &s[offset], &c[offset], n, -0.013f, -0.2f, 0.7f, -0.65f, step);
            CorrelationSumsPacked(&sn[offset], &cn[offset], &apart[offset], n, expected);
            RampSubtractCorrelateAvx2(&fused[offset], &s[offset], &c[offset], n, -0.013f, -0.2f, 0.7f, -0.65f, step,
                                      &sn[offset], &cn[offset], sums);
            EXPECT_EQ(std::memcmp(apart.data(), fused.data(), apart.size() * sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(expected, sums, sizeof(sums)), 0);
        }
    }
}
