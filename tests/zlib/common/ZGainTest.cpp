/*
 * Runs each gain kernel in its plain form, made by CreateZGain(true), and in its packed form,
 * ZGainSSE, on identical buffers, and compares the buffer's whole capacity and the returned value
 * against expectations for each form. The table of GainRow entries drives one parameterized test.
 * It sets the spare samples past the length, so it shows where the packed loops process whole
 * groups of four. The separate tests cover min/max tracking, decibel conversion, packed against
 * plain power-to-dB over many offsets and lengths, AVX2 against SSE2 bit equality, complex
 * multiplication, the factory's choice by processor class, and how ZDSPObject owns its name.
 * ProcessorClassGuard puts processor detection back after a forced class.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ExpectZException.h"
#include "ZBuffer.h"
#include "ZGain.h"
#include "ZCpuFeatures.h"

using namespace osmy;

namespace {

// Fills the buffer from the vector up to the buffer's capacity, not its length, so spare samples
// get known values. A shorter vector leaves the remaining samples as the constructor set them, and
// a longer one is cut at the capacity. The rows expect a capacity of 8 for length 5 and 4 for
// length 1.
std::unique_ptr<ZBuffer> MakeBuffer(uint32_t length, const std::vector<float>& samplesToCapacity)
{
    auto b = std::make_unique<ZBuffer>(length, "ZBuffer");
    for (size_t i = 0; i < samplesToCapacity.size() && i < b->GetCapacity(); ++i)
        b->GetData()[i] = samplesToCapacity[i];
    return b;
}

// Copies the full capacity so that each expectation also covers the spare samples that the packed
// form may write.
std::vector<float> AllSamples(const ZBuffer& b)
{
    return std::vector<float>(b.GetData(), b.GetData() + b.GetCapacity());
}

// Restores processor detection after tests that force a class.
struct ProcessorClassGuard {
    // Class 0 returns to detection, as the factory test shows by reading 3 afterwards. Doing this
    // in a destructor also resets the class when an ASSERT leaves the test early.
    ~ProcessorClassGuard() { ForceProcessorClass(0); }
};

// 2^-100, 2^-30 and 2^-130: kSmall times kTiny is 2^-130, below the smallest normal float
// (2^-126). This is why the GainTo row expects the plain form to give 0 where the packed form
// keeps kDenormal.
const float kTiny = std::ldexp(1.0f, -100);
const float kSmall = std::ldexp(1.0f, -30);
const float kDenormal = std::ldexp(1.0f, -130);

// One kernel call on buffers a and b; the expected contents (up to the capacity) and
// result of the plain and of the packed form side by side. Spare samples past the
// length are set, so the rows show where the packed form touches them.
struct GainRow {
    const char* name;
    uint32_t length;
    std::vector<float> a, b;
    // Calls one kernel and returns its result, or 0 for kernels that return nothing, so every row
    // can compare a result.
    std::function<float(ZGain&, ZBuffer*, ZBuffer*)> run;
    // Chooses which of the two buffers is compared after the call, because some kernels write into
    // their second buffer.
    char checked; // 'a' or 'b'
    std::vector<float> plain, packed;
    float plainResult, packedResult;
};

// Lets gtest print a failing parameter by its row name instead of dumping the struct's bytes.
void PrintTo(const GainRow& row, std::ostream* os)
{
    *os << row.name;
}

// Eight samples each, which fills the capacity for the lengths 5 and 8 that most rows use.
const std::vector<float> A = {1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<float> B = {10, 20, 30, 40, 50, 60, 70, 80};

const GainRow kRows[] = {
    {"Gain scales spare samples in packed form", 5, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer*) { g.Gain(a, 2.0f); return 0.0f; }, 'a',
     {2, 4, 6, 8, 10, 6, 7, 8}, {2, 4, 6, 8, 10, 12, 14, 16}, 0, 0},
    {"GainPeak reports real samples only", 5, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer*) { return g.GainPeak(a, -2.0f); }, 'a',
     {-2, -4, -6, -8, -10, 6, 7, 8}, {-2, -4, -6, -8, -10, -12, -14, -16}, 10, 10},
    {"GainRange leaves the remainder of count/4 unscaled in packed form", 5, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer*) { g.GainRange(a, 2.0f, 0, 5); return 0.0f; }, 'a',
     {2, 4, 6, 8, 10, 6, 7, 8}, {2, 4, 6, 8, 5, 6, 7, 8}, 0, 0},
    {"GainRange from an unaligned offset", 8, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer*) { g.GainRange(a, 2.0f, 1, 4); return 0.0f; }, 'a',
     {1, 4, 6, 8, 10, 6, 7, 8}, {1, 4, 6, 8, 10, 6, 7, 8}, 0, 0},
    {"GainTo guards denormal products in plain form", 4, {kSmall, 1, 0, -kSmall}, B,
     [](ZGain& g, ZBuffer* a, ZBuffer* b) { return g.GainToPeak(a, kTiny, b); }, 'b',
     {0, kTiny, 0, 0}, {kDenormal, kTiny, 0, -kDenormal}, kTiny, kTiny},
    {"RampGain 0 to 1 over 5 samples", 5, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer*) { g.RampGain(a, 0.0f, 1.0f); return 0.0f; }, 'a',
     {0, 0.5f, 1.5f, 3, 5, 6, 7, 8}, {0, 0.5f, 1.5f, 3, 5, 7.5f, 10.5f, 14}, 0, 0},
    {"RampGainPeak", 5, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer*) { return g.RampGainPeak(a, 1.0f, 0.0f); }, 'a',
     {1, 1.5f, 1.5f, 1, 0, 6, 7, 8}, {1, 1.5f, 1.5f, 1, 0, -1.5f, -3.5f, -6}, 1.5f, 1.5f},
    {"RampGain over one sample is flat", 1, {3, 1, 1, 1}, B,
     [](ZGain& g, ZBuffer* a, ZBuffer*) { return g.RampGainPeak(a, 2.0f, 5.0f); }, 'a',
     {6, 1, 1, 1}, {6, 2, 2, 2}, 6, 6},
    {"RampGainTo over one sample is flat", 1, {3, 1, 1, 1}, {0, 0, 0, 0},
     [](ZGain& g, ZBuffer* a, ZBuffer* b) { return g.RampGainToPeak(a, -2.0f, 5.0f, b); }, 'b',
     {-6, 0, 0, 0}, {-6, -2, -2, -2}, 6, 6},
    {"RampGainAdd", 5, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer* b) { return g.RampGainAddPeak(a, 0.0f, 1.0f, b); }, 'b',
     {10, 20.5f, 31.5f, 43, 55, 60, 70, 80}, {10, 20.5f, 31.5f, 43, 55, 67.5f, 80.5f, 94}, 55, 55},
    {"GainAdd", 5, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer* b) { return g.GainAddPeak(a, 2.0f, b); }, 'b',
     {12, 24, 36, 48, 60, 60, 70, 80}, {12, 24, 36, 48, 60, 72, 84, 96}, 60, 60},
    {"GainAddAt from an unaligned destination offset", 5, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer* b) { g.GainAddAt(a, 2.0f, b, 3); return 0.0f; }, 'b',
     {10, 20, 30, 42, 54, 60, 70, 80}, {10, 20, 30, 42, 54, 66, 78, 90}, 0, 0},
    {"MultiplyTo", 5, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer* b) { return g.MultiplyToPeak(a, a, b); }, 'b',
     {1, 4, 9, 16, 25, 60, 70, 80}, {1, 4, 9, 16, 25, 36, 49, 64}, 25, 25},
    {"MultiplyAdd", 5, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer* b) { return g.MultiplyAddPeak(a, a, b); }, 'b',
     {11, 24, 39, 56, 75, 60, 70, 80}, {11, 24, 39, 56, 75, 96, 119, 144}, 75, 75},
    {"Multiply in place", 5, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer* b) { return g.MultiplyPeak(a, b); }, 'a',
     {10, 40, 90, 160, 250, 6, 7, 8}, {10, 40, 90, 160, 250, 360, 490, 640}, 250, 250},
    {"MultiplySum over the first count samples", 5, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer* b) { return g.MultiplySum(a, b, 3); }, 'a',
     {10, 40, 90, 4, 5, 6, 7, 8}, {10, 40, 90, 4, 5, 6, 7, 8}, 140, 140},
    {"MultiplyRangeTo with its three offsets", 8, A, {0, 0, 0, 0, 0, 0, 0, 0},
     [](ZGain& g, ZBuffer* a, ZBuffer* b) { g.MultiplyRangeTo(a, a, b, 1, 4, 2, 3); return 0.0f; }, 'b',
     {0, 0, 0, 0, 6, 12, 20, 0}, {0, 0, 0, 0, 6, 12, 20, 0}, 0, 0},
    {"GainRangeTo", 8, A, {0, 0, 0, 0, 0, 0, 0, 0},
     [](ZGain& g, ZBuffer* a, ZBuffer* b) { g.GainRangeTo(a, 3.0f, b, 2, 3); return 0.0f; }, 'b',
     {0, 0, 9, 12, 15, 0, 0, 0}, {0, 0, 9, 12, 15, 0, 0, 0}, 0, 0},
    {"GainAddCount and MultiplyAddCount", 8, A, {0, 0, 0, 0, 0, 0, 0, 0},
     [](ZGain& g, ZBuffer* a, ZBuffer* b) {
         // b starts at zero: this call gives b[0]=2 and b[1]=4. The next call adds a[i]*a[i] over
         // three samples, giving 3, 8 and 9.
         g.GainAddCount(a, 2.0f, b, 2);
         g.MultiplyAddCount(a, a, b, 3);
         return 0.0f;
     },
     'b', {3, 8, 9, 0, 0, 0, 0, 0}, {3, 8, 9, 0, 0, 0, 0, 0}, 0, 0},
    {"Range kernels never reach past the buffer", 5, A, B,
     [](ZGain& g, ZBuffer* a, ZBuffer* b) {
         // Plain zeroes a[3] and a[4]. Packed clips the count to the two remaining samples, which
         // is no whole group, so it changes nothing. That is why a[3] later differs (0 against
         // 4*40=160).
         g.GainRange(a, 0.0f, 3, 1000);
         // A negative offset leaves a unchanged in both forms, as the later a[0]=1*10 shows.
         g.GainRange(a, 0.0f, -4, 4);
         // The count is clipped to the single sample at a[4], which becomes b[0]*b[0]=100. a[5..7]
         // keep 6, 7 and 8 in both forms.
         g.MultiplyRangeTo(b, b, a, 0, 4, 0, 1000);
         // Multiplies a by b in place over the five real samples (100*50=5000) and returns their
         // sum: 10+40+90+0+5000=5140 plain, 10+40+90+160+5000=5300 packed.
         return g.MultiplySum(a, b, 1000);
     },
     'a', {10, 40, 90, 0, 5000, 6, 7, 8}, {10, 40, 90, 160, 5000, 6, 7, 8}, 5140, 5300},
};

} // namespace

class ZGainFormsTest : public ::testing::TestWithParam<GainRow> {};

TEST_P(ZGainFormsTest, PlainAndPackedForms)
{
    const GainRow& row = GetParam();
    const bool packedForm[] = {false, true};
    for (bool packed : packedForm) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        // Builds ZGainSSE directly so the packed form is tested whatever the processor class.
        // CreateZGain(true) always yields the plain form, as the factory test checks.
        std::unique_ptr<ZGain> gain(packed ? new ZGainSSE() : CreateZGain(true));
        // Fresh buffers for each form, so one form's writes never feed the other.
        auto a = MakeBuffer(row.length, row.a);
        auto b = MakeBuffer(row.length, row.b);
        const float result = row.run(*gain, a.get(), b.get());
        EXPECT_EQ(AllSamples(row.checked == 'a' ? *a : *b), packed ? row.packed : row.plain);
        // Exact comparison: every expected value in the table is exactly representable, so any
        // rounding difference counts as a failure.
        EXPECT_EQ(result, packed ? row.packedResult : row.plainResult);
    }
}

// gtest accepts only alphanumerics and underscores in parameter names, so the generator strips
// everything else from the row name, for example "GainAdd" stays "GainAdd" and "RampGain 0 to 1
// over 5 samples" becomes "RampGain0to1over5samples".
INSTANTIATE_TEST_SUITE_P(ZGainTest, ZGainFormsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<GainRow>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

// Both forms report the extremes of the real products, starting from the first one.
TEST(ZGainTest, GainMinMaxStartsFromTheFirstProduct)
{
    // The spare samples (1000, 999, -999) lie outside each real range, so a kernel that read them
    // would report the wrong extremes. Likewise, a kernel that started from the caller's zeroed
    // smallest and largest would fail the all-negative and all-positive cases.
    const struct {
        uint32_t length;
        std::vector<float> samples; // up to the capacity; the spare ones are noise
        float gain, smallest, largest;
    } cases[] = {
        {3, {200, 300, 250, 1000}, 1.0f, 200, 300},
        {2, {-5, -3, 999, 999}, 1.0f, -5, -3},
        {5, {1, -2, 3, 4, 5, -999, 999, 0}, -2.0f, -10, 4},
        {1, {0.5f, 7, 7, 7}, 4.0f, 2, 2},
    };
    for (bool packed : {false, true}) {
        std::unique_ptr<ZGain> gain(packed ? new ZGainSSE() : CreateZGain(true));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(packed ? "packed " : "plain ") + std::to_string(c.length));
            auto b = MakeBuffer(c.length, c.samples);
            float smallest = 0, largest = 0;
            gain->GainMinMax(b.get(), c.gain, smallest, largest);
            EXPECT_EQ(smallest, c.smallest);
            EXPECT_EQ(largest, c.largest);
            // Also checks that the kernel wrote the scaled product back, not only the extremes.
            EXPECT_EQ(b->GetData()[0], c.samples[0] * c.gain);
        }
        // The other name for the same kernel.
        auto b = MakeBuffer(2, {150, 120});
        float smallest = 0, largest = 0;
        gain->ScaleMinMax(b.get(), 1.0f, smallest, largest);
        EXPECT_EQ(smallest, 120.0f);
        EXPECT_EQ(largest, 150.0f);
    }
}

TEST(ZGainTest, DecibelConversions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 10^-9.6, computed in double and rounded to float, the power that maps exactly to -96 dB.
    const float t96 = static_cast<float>(std::pow(10.0, static_cast<double>(-9.6f)));
    const struct {
        const char* what;
        float in, out;
        float tolerance;
    } cases[] = {
        {"power 1", 1.0f, 0.0f, 0},
        {"power 0.1", 0.1f, -10.0f, 1e-5f},
        {"power 0", 0.0f, -96.0f, 0},
        {"power at threshold", t96, -96.0f, 0},
        {"power NaN", nan, -96.0f, 0},
        {"power just above threshold", std::nextafter(t96, 1.0f), -96.0f, 1e-4f},
    };
    const struct {
        float in, out;
        float tolerance;
    } amplitude[] = {{0.5f, -6.0206f, 1e-4f}, {-1.0f, -96.0f, 0}, {0.0f, -96.0f, 0}, {1.0f, 0.0f, 0}};

    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        std::unique_ptr<ZGain> gain(packed ? new ZGainSSE() : CreateZGain(true));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            ZBuffer b(1, "x");
            b.GetData()[0] = c.in;
            gain->PowerToDb96(&b);
            EXPECT_NEAR(b.GetData()[0], c.out, c.tolerance);
        }
        for (const auto& c : amplitude) {
            ZBuffer b(1, "x");
            b.GetData()[0] = c.in;
            gain->AmplitudeToDb96(&b);
            EXPECT_NEAR(b.GetData()[0], c.out, c.tolerance) << c.in;
        }
        ZBuffer b(3, "x");
        b.GetData()[0] = 1e-13f;
        b.GetData()[1] = 1e-11f;
        b.GetData()[2] = 100.0f;
        // With a floor of -120: 1e-13 would be -130 and is clamped, 1e-11 gives -110, and 100
        // gives 20.
        gain->PowerToDb(&b, -120.0f);
        EXPECT_EQ(b.GetData()[0], -120.0f);
        EXPECT_NEAR(b.GetData()[1], -110.0f, 1e-4f);
        EXPECT_NEAR(b.GetData()[2], 20.0f, 1e-5f);
    }
}

// The packed power-to-dB form against the plain one over lengths and starting
// offsets (the packed loop runs unaligned, with a scalar tail).
TEST(ZGainTest, PackedPowerToDbFollowsThePlainForm)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values;
    uint32_t seed = 12345;
    for (int i = 0; i < 600; ++i) {
        // A linear congruential step. seed>>8 keeps 24 bits, and dividing by 2^24 gives [0,1), so
        // the exponent spans -20 to 8.
        seed = seed * 1664525u + 1013904223u;
        // Magnitudes from 1e-20 to 1e8, and now and then a special value.
        values.push_back(std::pow(10.0f, -20.0f + 28.0f * static_cast<float>(seed >> 8) / 16777216.0f));
    }
    // These overwrites put zero, infinity, NaN, a denormal, exactly 1 and a negative value at
    // fixed positions, all inside the first group, so every offset and length sees some of them.
    for (std::size_t i : {3u, 10u, 77u, 301u})
        values[i] = 0.0f;
    values[5] = inf;
    values[6] = nan;
    values[7] = kDenormal;
    values[8] = 1.0f;
    values[9] = -4.0f;
    std::unique_ptr<ZGain> plain(CreateZGain(true));
    ZGainSSE packed;
    for (float floorDb : {-144.0f, -96.0f, -400.0f}) {
        // Starting offsets 0 to 3 move the special values between the four lanes. Lengths just
        // below, at and above multiples of four exercise the scalar tail.
        for (uint32_t offset : {0u, 1u, 2u, 3u}) {
            for (uint32_t length : {1u, 3u, 4u, 5u, 8u, 15u, 513u}) {
                SCOPED_TRACE(testing::Message() << "floor " << floorDb << " offset " << offset << " length " << length);
                ZBuffer a(length, "a"), b(length, "b");
                std::copy_n(values.begin() + offset, length, a.GetData());
                std::copy_n(values.begin() + offset, length, b.GetData());
                plain->PowerToDb(&a, floorDb);
                packed.PowerToDb(&b, floorDb);
                for (uint32_t i = 0; i < length; ++i) {
                    // Floored and infinite outputs must match exactly. Everything else may differ
                    // by 1e-4 dB between the two log computations.
                    if (std::isinf(a.GetData()[i]) || a.GetData()[i] == floorDb)
                        EXPECT_EQ(b.GetData()[i], a.GetData()[i]) << i;
                    else
                        EXPECT_NEAR(b.GetData()[i], a.GetData()[i], 1e-4f) << i;
                }
            }
        }
    }
}

// Where the CPU has AVX2 the packed form takes eight values at a time: the
// same bits as four at a time (SSE2, as on a CPU without AVX2).
TEST(ZGainTest, WidePowerToDbGivesThePackedBits)
{
    // AllowAvx2(true) below can only select the eight-wide path on a CPU that has it.
    if (!CpuHasAvx2())
        GTEST_SKIP() << "no AVX2 on this CPU";
    std::vector<float> values;
    uint32_t seed = 777;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1664525u + 1013904223u;
        values.push_back(std::pow(10.0f, -20.0f + 28.0f * static_cast<float>(seed >> 8) / 16777216.0f));
    }
    values[4] = 0.0f;
    values[5] = std::numeric_limits<float>::infinity();
    values[6] = std::numeric_limits<float>::quiet_NaN();
    values[7] = kDenormal;
    values[9] = -4.0f;
    ZGainSSE packed;
    for (uint32_t offset : {0u, 1u, 3u}) {
        for (uint32_t length : {7u, 8u, 9u, 16u, 17u, 513u}) {
            ZBuffer a(length, "a"), b(length, "b");
            std::copy_n(values.begin() + offset, length, a.GetData());
            std::copy_n(values.begin() + offset, length, b.GetData());
            // Toggles the wide path on the same object between two identical runs, so the only
            // difference is the vector width.
            AllowAvx2(false);
            packed.PowerToDb(&a, -144.0f);
            AllowAvx2(true);
            packed.PowerToDb(&b, -144.0f);
            // memcmp compares bits, so NaN outputs must match too, which EXPECT_EQ could not check
            // because NaN never equals itself.
            ASSERT_EQ(0, std::memcmp(a.GetData(), b.GetData(), length * sizeof(float))) << offset << " " << length;
        }
    }
}

TEST(ZGainTest, ComplexMultiply)
{
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        std::unique_ptr<ZGain> gain(packed ? new ZGainSSE() : CreateZGain(true));
        // (1+2i)(3+4i) = -5+10i, (0.5-1i)(-2+0i) = -1+2i, and the rest in groups past four.
        auto aRe = MakeBuffer(6, {1, 0.5f, 0, 1, 2, 3});
        auto aIm = MakeBuffer(6, {2, -1, 1, 0, 2, -1});
        auto bRe = MakeBuffer(6, {3, -2, 0, 5, 1, 2});
        auto bIm = MakeBuffer(6, {4, 0, 1, 0, -1, 2});
        auto outRe = MakeBuffer(6, {});
        auto outIm = MakeBuffer(6, {});
        gain->ComplexMultiply(aRe.get(), aIm.get(), bRe.get(), bIm.get(), outRe.get(), outIm.get());
        const std::vector<float> re = {-5, -1, -1, 5, 4, 8};
        const std::vector<float> im = {10, 2, 0, 0, 0, 4};
        EXPECT_EQ(std::vector<float>(outRe->GetData(), outRe->GetData() + 6), re);
        EXPECT_EQ(std::vector<float>(outIm->GetData(), outIm->GetData() + 6), im);
        // In place into the first operands.
        gain->ComplexMultiply(aRe.get(), aIm.get(), bRe.get(), bIm.get(), aRe.get(), aIm.get());
        EXPECT_EQ(std::vector<float>(aRe->GetData(), aRe->GetData() + 6), re);
        EXPECT_EQ(std::vector<float>(aIm->GetData(), aIm->GetData() + 6), im);
    }
}

TEST(ZGainTest, FactoryFollowsTheProcessorClass)
{
    // Resets the forced class even if an assertion ends the test early.
    ProcessorClassGuard guard;
    EXPECT_EQ(GetProcessorClass(), 3); // x86_64 always has SSE2

    const struct {
        int processorClass;
        const char* form; // null: refused
    } cases[] = {{1, "ZGain"}, {3, "ZGainSSE"}, {4, "ZGainSSE"}, {2, nullptr}, {-1, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.processorClass);
        ForceProcessorClass(c.processorClass);
        EXPECT_EQ(GetProcessorClass(), c.processorClass);
        // forcePlain wins whatever the processor.
        std::unique_ptr<ZGain> plain(CreateZGain(true));
        EXPECT_STREQ(plain->GetName(), "ZGain");
        // Makes sure the plain form is not some subclass of ZGainSSE that merely reports the name
        // "ZGain".
        EXPECT_EQ(dynamic_cast<ZGainSSE*>(plain.get()), nullptr);
        if (c.form != nullptr) {
            std::unique_ptr<ZGain> chosen(CreateZGain(false));
            EXPECT_STREQ(chosen->GetName(), c.form);
        } else {
            // Deleting the result keeps an unexpected success from leaking. The refusal must be a
            // ZException with code 2 and this text.
            ExpectZException([] { delete CreateZGain(false); }, 2, "Could not create a ZGain object");
        }
    }
    ForceProcessorClass(0);
    EXPECT_EQ(GetProcessorClass(), 3);
}

TEST(ZDSPObjectTest, NameIsAnOwnedCopy)
{
    // Checks that SetName keeps its own copy: a later change to the caller's text does not reach
    // it, and null clears the name.
    ZDSPObject object;
    EXPECT_EQ(object.GetName(), nullptr);
    char text[] = "ZHammingWindow";
    object.SetName(text);
    text[0] = 'X';
    EXPECT_STREQ(object.GetName(), "ZHammingWindow");
    object.SetName("ZDelayBuffer");
    EXPECT_STREQ(object.GetName(), "ZDelayBuffer");
    object.SetName(nullptr);
    EXPECT_EQ(object.GetName(), nullptr);
}
