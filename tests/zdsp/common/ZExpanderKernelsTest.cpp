#include "ZExpanderKernels.h"

#include "ZCpuFeatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace osmy::expanderkernels;
using osmy::CpuHasAvx2;

namespace {

// Inputs of one expander step over `bins` bins, with levels around the
// thresholds and the knee, hysteresis in both states, reductions at and past
// the table's ends, zero, subnormal and NaN values.
struct Spectrum {
    explicit Spectrum(unsigned bins) : n(bins)
    {
        uint32_t seed = 12345u + bins;
        auto next = [&seed](float lo, float hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (unsigned k = 0; k < n; ++k) {
            thresholds.push_back(next(-90.0f, -30.0f));
            smooth.push_back(thresholds[k] + next(-8.0f, 14.0f));
            level.push_back(thresholds[k] + next(-6.0f, 8.0f));
            power.push_back(level[k] + next(-10.0f, 10.0f));
            reductions.push_back(next(-2.0f, 30.0f));
            attack.push_back(next(0.1f, 0.9f));
            release.push_back(next(0.01f, 0.3f));
            transient.push_back(next(-10.0f, 25.0f));
            hysteresis.push_back((seed >> 5) & 1 ? 1.5f : 0.0f);
        }
        // A loud stretch: whole groups of open bins (the packed forms read no table there).
        for (unsigned k = n / 4; k < n / 2; ++k)
            level[k] = smooth[k] = thresholds[k] + 30.0f;
        auto at = [this](unsigned k) { return k % n; };
        power[at(1)] = 0.0f;
        power[at(2)] = std::numeric_limits<float>::denorm_min();
        smooth[at(3)] = std::numeric_limits<float>::quiet_NaN();
        reductions[at(4)] = std::numeric_limits<float>::quiet_NaN();
        reductions[at(5)] = 0.0f;
        reductions[at(6)] = 1e9f;
        level[at(7)] = thresholds[at(7)] + hysteresis[at(7)] + 4.0f; // exactly on the knee's top
        smooth[at(7)] = level[at(7)];
        transient[at(8)] = 0.0f;
        level[at(9)] = smooth[at(9)] - std::numeric_limits<float>::denorm_min();
    }
    Bins View()
    {
        return Bins{n,        power.data(), smooth.data(), thresholds.data(), reductions.data(), attack.data(),
                    release.data(), transient.data(), level.data(), coeff.data(), gain.data(), hysteresis.data()};
    }
    unsigned n;
    std::vector<float> power, smooth, thresholds, reductions, attack, release, transient, level, hysteresis;
    std::vector<float> coeff = std::vector<float>(n, -7.0f), gain = std::vector<float>(n, -7.0f);
};

void ExpectSameBits(const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k)
        ASSERT_EQ(0, std::memcmp(&a[k], &b[k], sizeof(float))) << what << " bin " << k << ": " << a[k] << " vs " << b[k];
}

} // namespace

// The packed step against the plain one, bit for bit, over bin counts, start
// offsets (alignments), several hops in a row (state carried) and both
// settings of the transient detector.
TEST(ZExpanderKernelsTest, PackedBinsFollowThePlainForm)
{
    std::vector<float> table(61);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::pow(10.0f, -static_cast<float>(i) / 20.0f);
    for (bool preserve : {false, true}) {
        const Constants c{0.02f, 44100.0f, preserve, -1.5f, -4.0f, -0.7f, 18.0f, -0.2f, -2.3f,
                          table.data(), static_cast<unsigned>(table.size())};
        for (unsigned bins : {3u, 4u, 5u, 9u, 17u, 30u, 513u}) {
            for (unsigned from : {0u, 1u, 2u, 3u, 5u}) {
                if (from >= bins)
                    continue;
                SCOPED_TRACE(testing::Message() << "preserve " << preserve << " bins " << bins << " from " << from);
                // Plain, SSE2 and (where the CPU has it) AVX2.
                Spectrum plain(bins), packed(bins), wide(bins);
                for (int hop = 0; hop < 3; ++hop) {
                    BinsPlain(c, plain.View(), from, bins);
                    BinsPacked(c, packed.View(), from, bins);
                    if (CpuHasAvx2())
                        BinsAvx2(c, wide.View(), from, bins);
                    for (Spectrum* s : CpuHasAvx2() ? std::vector<Spectrum*>{&packed, &wide}
                                                       : std::vector<Spectrum*>{&packed}) {
                        ExpectSameBits(plain.power, s->power, "power");
                        ExpectSameBits(plain.coeff, s->coeff, "coeff");
                        ExpectSameBits(plain.level, s->level, "level");
                        ExpectSameBits(plain.gain, s->gain, "gain");
                        ExpectSameBits(plain.hysteresis, s->hysteresis, "hysteresis");
                    }
                    // The next hop's input moves.
                    for (Spectrum* s : {&plain, &packed, &wide})
                        for (unsigned k = 0; k < bins; ++k)
                            s->smooth[k] += (k % 3 == 0) ? 3.0f : -2.0f;
                }
            }
        }
    }
}

// The dispatch: processor class 1 takes the plain form, the others the packed
// ones (SSE2 when AVX2 is held back, as on a CPU without it); all agree.
TEST(ZExpanderKernelsTest, StepTakesEveryFormToTheSameBits)
{
    std::vector<float> table(61);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::pow(10.0f, -static_cast<float>(i) / 20.0f);
    const Constants c{0.02f, 48000.0f, true, -1.5f, -4.0f, -0.7f, 18.0f, -0.2f, -2.3f,
                      table.data(), static_cast<unsigned>(table.size())};
    Spectrum plain(513), sse(513), best(513);
    Step(c, plain.View(), 1);
    osmy::AllowAvx2(false);
    Step(c, sse.View(), 3);
    osmy::AllowAvx2(true);
    Step(c, best.View(), 3);
    for (Spectrum* s : {&sse, &best}) {
        ExpectSameBits(plain.gain, s->gain, "gain");
        ExpectSameBits(plain.level, s->level, "level");
        ExpectSameBits(plain.hysteresis, s->hysteresis, "hysteresis");
    }
}
