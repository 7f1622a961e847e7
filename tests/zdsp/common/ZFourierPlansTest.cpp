#include "ZAlignedFloats.h"
#include "ZFourierPlans.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

using namespace osmy;

namespace {

constexpr int kN = 1024;

std::string WithCodelet(std::string wisdom, const std::string& from, const std::string& to)
{
    const std::size_t at = wisdom.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        wisdom.replace(at, from.size(), to);
    return wisdom;
}

// The embedded wisdom was timed with Debian's FFTW 3.3.10 on an x86-64 CPU with AVX.
bool WisdomWasMadeForThisMachine()
{
    return std::strncmp(fftwf_version, "fftw-3.3.10", 11) == 0 && __builtin_cpu_supports("avx");
}

struct Transformed {
    std::vector<float> spectrum; // interleaved re, im: kN / 2 + 1 bins
    std::vector<float> time;     // the spectrum back through the inverse (not scaled)
};

// A signal through the forward plan, and its spectrum back through the inverse, on arrays laid out
// as the shared plans expect.
Transformed Through(void* forward, void* inverse, const std::vector<float>& signal)
{
    ZAlignedFloats time(kN);
    ZAlignedFloats packed(kN + 2);
    std::memcpy(time.Data(), signal.data(), kN * sizeof(float));
    auto* spectrum = reinterpret_cast<fftwf_complex*>(packed.Data());
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(forward), time.Data(), spectrum);
    Transformed out;
    out.spectrum.assign(packed.Data(), packed.Data() + kN + 2);
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(inverse), spectrum, time.Data());
    out.time.assign(time.Data(), time.Data() + kN);
    return out;
}

} // namespace

// The real plans come from the embedded wisdom where it was made; wisdom that does not apply (none,
// damaged, from another FFTW build, naming a codelet this FFTW lacks or one that cannot solve the
// problem, as an AVX codelet on a CPU without AVX) gives plans made by estimate instead. Every
// plan transforms correctly.
TEST(ZFourierPlansTest, PlansComeFromWisdomOrFallBackToTheEstimate)
{
    const std::string embedded = fourier::EmbeddedPlanWisdom();
    std::vector<float> impulse(kN, 0.0f), tones(kN);
    impulse[1] = 1.0f;
    for (int i = 0; i < kN; ++i)
        tones[i] = std::sin(0.37f * static_cast<float>(i)) + 0.25f * std::cos(2.9f * static_cast<float>(i)) + 0.001f * static_cast<float>(i % 7);
    const struct {
        const char* name;
        std::string wisdom;
        bool applies;
    } cases[] = {
        {"embedded", embedded, true},
        {"none", "", false},
        {"damaged", "(fftw-3.3.10 fftwf_wisdom #x9e7d4dee", false},
        {"another FFTW build", "(fftw-0.0.0 fftwf_wisdom #x1 #x2 #x3 #x4\n)", false},
        {"unknown codelet", WithCodelet(embedded, "fftwf_codelet_n2fv_32_avx", "fftwf_codelet_no_such_thing"), false},
        {"codelet that cannot solve", WithCodelet(embedded, "fftwf_codelet_n2fv_32_avx", "fftwf_codelet_n1_5"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool forwardWise = false, inverseWise = false;
        void* forward = fourier::PlanRealWithWisdom(kN, 0, c.wisdom.c_str(), FFTW_ESTIMATE, &forwardWise);
        void* inverse = fourier::PlanRealWithWisdom(kN, 1, nullptr, FFTW_ESTIMATE, &inverseWise);
        ASSERT_NE(forward, nullptr);
        ASSERT_NE(inverse, nullptr);
        if (!c.applies) {
            EXPECT_FALSE(forwardWise);
        } else if (WisdomWasMadeForThisMachine()) {
            EXPECT_TRUE(forwardWise);
            EXPECT_TRUE(inverseWise);
        }

        const Transformed out = Through(forward, inverse, impulse);
        for (int k = 0; k <= kN / 2; ++k) {
            const double angle = -2.0 * std::numbers::pi * k / kN;
            ASSERT_NEAR(out.spectrum[2 * k], std::cos(angle), 1e-5) << k;
            ASSERT_NEAR(out.spectrum[2 * k + 1], std::sin(angle), 1e-5) << k;
        }
        for (int i = 0; i < kN; ++i)
            ASSERT_NEAR(out.time[i], i == 1 ? kN : 0.0f, 1e-3) << i;

        // What every transform runs is the embedded wisdom's plan, to the bit.
        if (c.wisdom == embedded) {
            const Transformed wise = Through(forward, inverse, tones);
            const Transformed shared = Through(fourier::SharedRealPlan(kN, 0), fourier::SharedRealPlan(kN, 1), tones);
            EXPECT_EQ(shared.spectrum, wise.spectrum);
            EXPECT_EQ(shared.time, wise.time);
        }
        fftwf_destroy_plan(static_cast<fftwf_plan>(forward));
        fftwf_destroy_plan(static_cast<fftwf_plan>(inverse));
    }
}
