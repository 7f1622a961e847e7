#include "HumTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace osmy::test {
namespace {

constexpr double kHumRate = 44100.0;
constexpr size_t kHumLatency = 768;

struct MusicLike {
    std::vector<float> samples;
    std::vector<double> tones; // each 10 Hz from a harmonic of 50 Hz
};

// Steady tones next to the hum's harmonics, a few higher partials with a slow
// tremolo, and a little noise, all from the seed.
MusicLike MakeMusicLike(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * M_PI);
    std::uniform_real_distribution<double> level(0.04, 0.12);
    std::normal_distribution<double> noise(0.0, 0.003);
    MusicLike m;
    m.tones = {60.0, 140.0, 210.0, 290.0, 360.0, 440.0};
    struct Partial {
        double f, a, p, tremolo;
    };
    std::vector<Partial> partials;
    for (double f : m.tones)
        partials.push_back({f, level(rng), phase(rng), 0.0});
    for (double f : {523.25, 659.25, 783.99, 1046.5, 1318.5})
        partials.push_back({f, 0.5 * level(rng), phase(rng), 0.3});
    m.samples.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kHumRate;
        double x = noise(rng);
        for (const Partial& p : partials)
            x += p.a * (1.0 + p.tremolo * std::sin(2.0 * M_PI * 3.0 * t)) * std::sin(2.0 * M_PI * p.f * t + p.p);
        m.samples[i] = static_cast<float>(x);
    }
    return m;
}

struct HumFigures {
    double worstHarmonicDropDb = 1e9; // smallest fall of the residual over harmonics 1..9
    double worstToneLossDb = 0.0;     // largest loss of the neighbouring tones
};

// f0 50 Hz with harmonics 2..9 under music-like material; mode On, f0 50,
// harmonics index 8, depth 40, tilt 0. Residual = output aligned by the
// latency minus the music, measured over 3 s after 2 s of settling.
HumFigures MeasureHum(unsigned seed)
{
    const size_t n = static_cast<size_t>(kHumRate * 5.5);
    const MusicLike music = MakeMusicLike(n, seed);
    std::vector<double> amplitudes;
    const std::vector<float> hum = Hum(n, kHumRate, 50.0, 9, 0.2, seed + 100, &amplitudes);
    std::vector<std::vector<float>> in(1, std::vector<float>(n));
    for (size_t i = 0; i < n; ++i)
        in[0][i] = music.samples[i] + hum[i];

    HumNetwork net(1, static_cast<float>(kHumRate), 512);
    net.SetFloat("HumFrequency", 50.0f);
    net.SetDiscrete("HumHarmonics", 8);
    net.SetFloat("HumDepth", 40.0f);
    net.SetFloat("HumHarmonicsTilt", 0.0f);
    net.Find("HumMode")->SetDiscrete(1, false);
    const auto out = net.Run(in);

    const size_t from = static_cast<size_t>(2.0 * kHumRate), count = static_cast<size_t>(3.0 * kHumRate);
    std::vector<float> residual(n), aligned(n);
    for (size_t t = 0; t + kHumLatency < n; ++t) {
        aligned[t] = out[0][t + kHumLatency];
        residual[t] = aligned[t] - music.samples[t];
    }
    HumFigures figures;
    for (int h = 1; h <= 9; ++h) {
        const double before = ToneAmplitude(hum, from, count, 50.0 * h, kHumRate);
        const double after = ToneAmplitude(residual, from, count, 50.0 * h, kHumRate);
        const double drop = 20.0 * std::log10(before / after);
        figures.worstHarmonicDropDb = std::min(figures.worstHarmonicDropDb, drop);
    }
    for (double f : music.tones) {
        const double before = ToneAmplitude(in[0], from, count, f, kHumRate);
        const double after = ToneAmplitude(aligned, from, count, f, kHumRate);
        figures.worstToneLossDb = std::max(figures.worstToneLossDb, 20.0 * std::log10(before / after));
    }
    EXPECT_EQ(net.Guard().GetAllocations(), 0u);
    return figures;
}

// First measurement (seeds 1, 2, 3): worst harmonic drop 39.59 / 39.29 / 39.58 dB
// (every harmonic 39.3..40.2 dB of the 40 asked), worst loss of a tone 10 Hz from a
// harmonic 0.545 / 0.545 / 0.547 dB. Limits with margin under the worst seed: 38 dB
// (the requirement is 30) and 0.65 dB (the requirement is 1).
TEST(ZHumReductionBayLinPhQualityTest, HumUnderMusicFallsAndNeighbouringTonesStay)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const HumFigures q = MeasureHum(seed);
        std::printf("seed %u: worst harmonic drop %.2f dB, worst tone loss %.3f dB\n", seed, q.worstHarmonicDropDb,
                    q.worstToneLossDb);
        EXPECT_GE(q.worstHarmonicDropDb, 38.0) << "seed " << seed;
        EXPECT_LT(q.worstToneLossDb, 0.65) << "seed " << seed;
    }
}

// Depth 20, tilt 1, three harmonics: 20, 13.33 and 6.67 dB. First measurement, all
// seeds: 19.989, 13.301 and 6.650 dB.
TEST(ZHumReductionBayLinPhQualityTest, TiltSpreadsTheDepthOverTheHarmonics)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const size_t n = static_cast<size_t>(kHumRate * 4.0);
        const std::vector<float> hum = Hum(n, kHumRate, 50.0, 3, 0.3, seed);
        HumNetwork net(2, static_cast<float>(kHumRate), 512);
        net.SetFloat("HumFrequency", 50.0f);
        net.SetDiscrete("HumHarmonics", 2);
        net.SetFloat("HumDepth", 20.0f);
        net.SetFloat("HumHarmonicsTilt", 1.0f);
        net.Find("HumMode")->SetDiscrete(1, false);
        const auto out = net.Run({hum, hum});
        std::vector<float> aligned(n);
        for (size_t t = 0; t + kHumLatency < n; ++t)
            aligned[t] = out[1][t + kHumLatency];
        const size_t from = static_cast<size_t>(1.0 * kHumRate), count = static_cast<size_t>(2.5 * kHumRate);
        const double expected[] = {20.0, 40.0 / 3.0, 20.0 / 3.0};
        for (int h = 1; h <= 3; ++h) {
            const double drop = 20.0 * std::log10(ToneAmplitude(hum, from, count, 50.0 * h, kHumRate) /
                                                  ToneAmplitude(aligned, from, count, 50.0 * h, kHumRate));
            EXPECT_NEAR(drop, expected[h - 1], 0.06) << "seed " << seed << " harmonic " << h;
        }
    }
}

// The rumble filter's response, from an impulse through the bay (hum depth 0).
std::vector<double> RumbleResponse(float rate, float cutoff, const std::vector<double>& frequencies)
{
    HumNetwork net(1, rate, 512);
    net.SetFloat("HumDepth", 0.0f);
    net.SetFloat("RumbleFrequency", cutoff);
    net.Find("HumMode")->SetDiscrete(1, false);
    net.Find("RumbleMode")->SetDiscrete(1, false);
    std::vector<std::vector<float>> in(1, std::vector<float>(8192));
    const size_t at = 3000;
    in[0][at] = 1.0f;
    const auto out = net.Run(in);
    std::vector<double> gains;
    for (double f : frequencies)
        gains.push_back(ResponseDb(out[0], at + kHumLatency - 256, 512, f, rate));
    return gains;
}

// The designed response, pinned: a Kaiser-windowed sinc high-pass at the exact
// cutoff, so every cutoff gives its own response (no rounding to transform
// bins), DC is removed at every setting, and above about 100 Hz the slope sits
// on the cutoff (-6 dB there). Below that the slope is as narrow as 512 taps
// allow and moves little: 20 and 40 Hz cannot be told apart by such a filter.
TEST(ZHumReductionBayLinPhQualityTest, RumbleResponseIsPinned)
{
    const std::vector<double> frequencies = {10.0, 20.0, 40.0, 80.0, 160.0, 1000.0};
    struct Row {
        float rate, cutoff;
        double gains[6];
    };
    const Row rows[] = {
        {44100, 20, {-36.84, -24.94, -13.45, -3.61, 0.45, 0.07}},
        {44100, 30, {-37.37, -25.46, -13.95, -4.02, 0.37, 0.05}},
        {44100, 40, {-37.99, -26.08, -14.55, -4.52, 0.25, 0.04}},
        {44100, 60, {-39.60, -27.67, -16.08, -5.80, -0.10, 0.02}},
        {44100, 100, {-44.45, -32.47, -20.68, -9.65, -1.49, -0.01}},
        {44100, 200, {-79.23, -65.77, -49.72, -30.42, -11.04, 0.00}},
        {48000, 20, {-38.28, -26.35, -14.78, -4.60, 0.49, -0.07}},
        {48000, 30, {-38.76, -26.83, -15.24, -5.00, 0.36, -0.06}},
        {48000, 40, {-39.33, -27.39, -15.79, -5.47, 0.19, -0.05}},
        {48000, 60, {-40.74, -28.80, -17.14, -6.64, -0.26, -0.02}},
        {48000, 100, {-44.84, -32.86, -21.07, -10.03, -1.77, 0.00}},
        {48000, 200, {-67.20, -54.87, -41.78, -26.84, -10.55, -0.00}},
    };
    for (const Row& row : rows) {
        const auto gains = RumbleResponse(row.rate, row.cutoff, frequencies);
        for (size_t i = 0; i < frequencies.size(); ++i)
            EXPECT_NEAR(gains[i], row.gains[i], row.gains[i] < -40.0 ? 1.0 : 0.1)
                << row.rate << " Hz rate, cutoff " << row.cutoff << ", at " << frequencies[i] << " Hz";
    }
}

// Raising the cutoff never lets more through, and every step of it shows.
TEST(ZHumReductionBayLinPhQualityTest, RumbleCutoffActsSmoothly)
{
    const std::vector<double> frequencies = {10.0, 20.0, 40.0, 80.0, 160.0};
    for (float rate : {44100.0f, 48000.0f}) {
        std::vector<double> previous = RumbleResponse(rate, 20.0f, frequencies);
        for (float cutoff = 25.0f; cutoff <= 200.0f; cutoff += 5.0f) {
            const auto gains = RumbleResponse(rate, cutoff, frequencies);
            double moved = 0.0;
            for (size_t i = 0; i < frequencies.size(); ++i) {
                EXPECT_LE(gains[i], previous[i] + 0.01) << rate << " Hz rate, cutoff " << cutoff << " at "
                                                        << frequencies[i] << " Hz";
                moved = std::max(moved, previous[i] - gains[i]);
            }
            EXPECT_GT(moved, 0.1) << rate << " Hz rate: cutoff " << cutoff << " acts like " << cutoff - 5.0f;
            previous = gains;
        }
    }
}

} // namespace
} // namespace osmy::test
