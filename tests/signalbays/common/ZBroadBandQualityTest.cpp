#include "BroadBandTestSupport.h"
#include "SpeechLikeSignal.h"

#include "ZBroadBandReducer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace osmy::test {
namespace {

constexpr double kRate = 44100.0;
constexpr unsigned kQualityBlock = ZBroadBandReducer::kBlockSize;

struct QualityFigures {
    double worstPauseDropDb = 1e9; // smallest noise drop over the settled pauses
    double segmentalSnrGainDb = 0.0;
};

// Speech-like material plus white noise at 10 dB SNR, a 1 s noise-only lead-in
// learned one-shot, reduction 15 dB; output aligned by the latency.
QualityFigures Measure(unsigned seed)
{
    const size_t leadIn = static_cast<size_t>(kRate);
    const size_t length = static_cast<size_t>(kRate * 7.0);
    const SpeechLikeSignal speech = MakeSpeechLike(kRate, leadIn, length, seed);
    double speechEnergy = 0.0;
    size_t activeFrames = 0;
    for (const auto& [a, b] : speech.active) {
        speechEnergy += Energy(speech.samples, a, b - a);
        activeFrames += b - a;
    }
    const float noiseRms = static_cast<float>(std::sqrt(speechEnergy / activeFrames / 10.0));
    const std::vector<float> noise = WhiteNoise(length, noiseRms, seed + 1000);
    std::vector<float> input(length);
    for (size_t i = 0; i < length; ++i) {
        input[i] = speech.samples[i] + noise[i];
    }

    FakeBroadBandControls controls;
    ZBroadBandReducer reducer(&controls);
    reducer.Prepare(1, static_cast<float>(kRate));
    const size_t latency = static_cast<size_t>(reducer.GetAlgorithmLatency());
    ZBuffer in(kQualityBlock, "in"), out(kQualityBlock, "out");
    ZBuffer* ins[2] = {&in, nullptr};
    ZBuffer* outs[2] = {&out, nullptr};
    std::vector<float> output;
    output.reserve(length + kQualityBlock);
    const size_t learnFromBlock = 20; // Learn pressed 0.23 s into the lead-in
    for (size_t b = 0; b * kQualityBlock < length; ++b) {
        if (b == learnFromBlock) {
            controls.analysis = 1;
            reducer.SetRequest(ZBroadBandReducer::kOneShotRequest);
        }
        for (unsigned i = 0; i < kQualityBlock; ++i) {
            const size_t t = b * kQualityBlock + i;
            in.GetData()[i] = t < length ? input[t] : 0.0f;
        }
        reducer.ProcessBlock(ins, outs);
        output.insert(output.end(), out.GetData(), out.GetData() + kQualityBlock);
    }
    EXPECT_EQ(reducer.GetMode(), ZBroadBandReducer::kReduce);
    auto aligned = [&](size_t t) { return t + latency < output.size() ? output[t + latency] : 0.0f; };

    QualityFigures figures;
    // Settled part of each pause: from 150 ms after activity ends to the next activity.
    const size_t settle = static_cast<size_t>(0.15 * kRate);
    for (size_t w = 0; w < speech.active.size(); ++w) {
        const size_t from = speech.active[w].second + settle;
        const size_t to = w + 1 < speech.active.size() ? speech.active[w + 1].first : length - latency;
        if (to <= from + 1024) {
            continue;
        }
        double in = 0.0, res = 0.0;
        for (size_t t = from; t < to; ++t) {
            in += static_cast<double>(input[t]) * input[t];
            res += static_cast<double>(aligned(t)) * aligned(t);
        }
        figures.worstPauseDropDb = std::min(figures.worstPauseDropDb, 10.0 * std::log10(in / res));
    }

    // Segmental SNR over 20 ms frames lying inside activity.
    const size_t frame = static_cast<size_t>(0.02 * kRate);
    double gainSum = 0.0;
    int frames = 0;
    for (const auto& [a, b] : speech.active) {
        for (size_t f = a; f + frame <= b; f += frame) {
            double s = 0.0, n = 0.0, e = 0.0;
            for (size_t t = f; t < f + frame; ++t) {
                const double x = speech.samples[t];
                s += x * x;
                n += static_cast<double>(noise[t]) * noise[t];
                const double d = aligned(t) - x;
                e += d * d;
            }
            auto clampDb = [](double v) { return std::clamp(v, -10.0, 35.0); };
            gainSum += clampDb(10.0 * std::log10(s / e)) - clampDb(10.0 * std::log10(s / n));
            ++frames;
        }
    }
    figures.segmentalSnrGainDb = gainSum / frames;
    return figures;
}

// First measurement (seeds 1, 2, 3): worst pause drop 15.00 / 15.00 / 15.00 dB (the
// full reduction), segmental SNR gain 7.09 / 7.13 / 7.35 dB. The limits keep a margin
// under the worst seed: 14 dB for the pauses (the requirement is 12), 6 dB of gain.
TEST(ZBroadBandQualityTest, SpeechInWhiteNoiseAt10DbSnr)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const QualityFigures q = Measure(seed);
        std::printf("seed %u: worst pause drop %.2f dB, segmental SNR gain %.2f dB\n", seed, q.worstPauseDropDb,
                    q.segmentalSnrGainDb);
        EXPECT_GE(q.worstPauseDropDb, 14.0) << "seed " << seed;
        EXPECT_GE(q.segmentalSnrGainDb, 6.0) << "seed " << seed;
    }
}

} // namespace
} // namespace osmy::test
