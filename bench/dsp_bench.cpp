// Per-hop costs of the spectral path. Each case reports microseconds per
// iteration and, where one iteration is a hop of 256 samples at 44.1 kHz, the
// real-time factor (audio time covered / processing time).

#include "ZAdaptiveNoiseFloor.h"
#include "ZBuffer.h"
#include "ZDenormalGuard.h"
#include "ZEnvelopeDetector.h"
#include "ZFastWindowedOverlapAdd.h"
#include "ZFourierTransform.h"
#include "ZSpectralExpander.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

using namespace osmy;

namespace {

// With hops of 256 at 44.1 kHz, one iteration stands for 256 / 44100 ≈ 5.8 ms of audio.
constexpr double kRate = 44100.0;
constexpr int kHop = 256;

// The buffer is filled with seeded uniform values in [-scale, scale).
std::unique_ptr<ZBuffer> Noise(unsigned n, unsigned seed, float scale = 1.0f)
{
    std::unique_ptr<ZBuffer> b(new ZBuffer(n, "bench"));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (unsigned i = 0; i < n; ++i)
        b->GetData()[i] = scale * dist(rng);
    return b;
}

// Real-time factor of work that covers `samplesPerIteration` audio samples.
void ReportRealTime(benchmark::State& state, double samplesPerIteration)
{
    // kIsIterationInvariantRate multiplies the value by the iteration count and divides by elapsed
    // time. For example, 10 µs per hop gives 0.0058 / 0.00001 ≈ 580 times real time.
    state.counters["rt_factor"] = benchmark::Counter(samplesPerIteration / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RealFFT1024ForwardInverse(benchmark::State& state)
{
    ZDenormalGuard guard;
    // The forward and inverse transforms share the same buffers: 1024 time samples and 513 real
    // and 513 imaginary values.
    std::unique_ptr<ZFourierTransform> fwd(CreateZFourierTransform(10, 0, 1));
    std::unique_ptr<ZFourierTransform> inv(CreateZFourierTransform(10, 1, 1));
    auto time = Noise(1024, 1);
    auto re = Noise(513, 2);
    auto im = Noise(513, 3);
    for (auto _ : state) {
        fwd->TransformReal(time.get(), re.get(), im.get());
        // The inverse writes back into `time`, so each iteration's forward input is the previous
        // iteration's output.
        inv->TransformReal(time.get(), re.get(), im.get());
        benchmark::DoNotOptimize(time->GetData());
    }
    ReportRealTime(state, kHop); // one frame pair per hop
}
BENCHMARK(BM_RealFFT1024ForwardInverse)->Unit(benchmark::kMicrosecond);

void BM_OverlapAddPerHop(benchmark::State& state)
{
    ZDenormalGuard guard;
    std::unique_ptr<ZFastWindowedOverlapAdd> ola(CreateZFastWindowedOverlapAdd(1024, 4, 2, 120.0f));
    auto hop = Noise(kHop, 4);
    auto out = Noise(kHop, 5);
    auto frame = Noise(1024, 6);
    for (auto _ : state) {
        // One hop goes in, a 1024-sample frame is analysed, and the frame is synthesised straight
        // back into one hop of output with no spectral processing between.
        ola->Analyze(hop.get(), frame.get());
        ola->Synthesize(frame.get(), out.get());
        benchmark::DoNotOptimize(out->GetData());
    }
    ReportRealTime(state, kHop);
}
BENCHMARK(BM_OverlapAddPerHop)->Unit(benchmark::kMicrosecond);

void BM_ExpanderPerHop(benchmark::State& state)
{
    ZDenormalGuard guard;
    std::unique_ptr<ZSpectralExpander> ex(CreateZSpectralExpander(513, static_cast<float>(kRate)));
    auto re = Noise(513, 7);
    auto im = Noise(513, 8);
    auto reOut = Noise(513, 9);
    auto imOut = Noise(513, 10);
    // Powers are scaled by 20 and thresholds by 10. The same reductions buffer is both set on the
    // expander and passed to Process.
    auto power = Noise(513, 11, 20.0f);
    auto thresholds = Noise(513, 12, 10.0f);
    std::unique_ptr<ZBuffer> reductions(new ZBuffer(513, "bench"));
    reductions->Fill(15.0f);
    ex->SetAttack(20.0f, 20.0f);
    ex->SetRelease(50.0f, 50.0f);
    ex->SetReductions(reductions.get());
    // Argument 0 of the case switches attack preservation off (0) or on (1).
    ex->SetPreserveAttacks(state.range(0) != 0);
    for (auto _ : state) {
        ex->Process(re.get(), im.get(), reOut.get(), imOut.get(), power.get(), thresholds.get(), reductions.get());
        benchmark::DoNotOptimize(reOut->GetData());
    }
    ReportRealTime(state, kHop);
}
BENCHMARK(BM_ExpanderPerHop)->Arg(0)->Arg(1)->ArgName("preserve_attacks")->Unit(benchmark::kMicrosecond);

void BM_AdaptiveFloorPerHop(benchmark::State& state)
{
    ZDenormalGuard guard;
    std::unique_ptr<ZAdaptiveNoiseFloor> floor(CreateZAdaptiveNoiseFloor(static_cast<float>(kRate), 1));
    floor->Reset();
    auto source = Noise(513, 13);
    std::unique_ptr<ZBuffer> power(new ZBuffer(513, "bench"));
    std::unique_ptr<ZBuffer> thresholds(new ZBuffer(513, "bench"));
    // The learning flag is passed to every Process call in this case.
    const bool learning = state.range(0) != 0;
    for (auto _ : state) {
        // Process turns the power into dB in place: refill it each hop.
        for (unsigned k = 0; k < 513; ++k) {
            const float v = source->GetData()[k];
            // Power is 1e-6 × (v² + 0.01), so it lies between 1e-8 (at v = 0) and about 1.01e-6
            // and is never zero.
            power->GetData()[k] = 1e-6f * (v * v + 0.01f);
        }
        benchmark::DoNotOptimize(floor->Process(power.get(), thresholds.get(), 0, learning, false));
    }
    ReportRealTime(state, kHop);
}
BENCHMARK(BM_AdaptiveFloorPerHop)->Arg(0)->Arg(1)->ArgName("learning")->Unit(benchmark::kMicrosecond);

} // namespace

// The noise gate's level detectors over one 512-sample block of each stereo
// channel: pair 0 one Process per channel, 1 ProcessPair. Material 0 tones
// (the attack/release turns are regular), 1 noise (they are not).
void BM_EnvelopeDetectorStereoBlock(benchmark::State& state)
{
    ZDenormalGuard guard;
    const bool pair = state.range(0) != 0;
    // Each channel's source has 8192 samples, 16 blocks of 512. For material 0 the noise is
    // overwritten with two tones, the first phase-shifted per channel.
    std::unique_ptr<ZBuffer> in[2] = {Noise(512 * 16, 7, 0.3f), Noise(512 * 16, 8, 0.3f)};
    if (state.range(1) == 0)
        for (int c = 0; c < 2; ++c)
            for (unsigned i = 0; i < in[c]->GetLength(); ++i)
                in[c]->GetData()[i] = 0.2f * std::sin(0.031f * (i + 50.0f * c)) + 0.1f * std::sin(0.2f * i);
    std::unique_ptr<ZEnvelopeDetector> d[2] = {std::unique_ptr<ZEnvelopeDetector>(CreateZEnvelopeDetector(true)),
                                               std::unique_ptr<ZEnvelopeDetector>(CreateZEnvelopeDetector(true))};
    // The block and output buffers are filled with noise only so they exist at 512 samples; every
    // block is overwritten before it is used.
    std::unique_ptr<ZBuffer> block[2] = {Noise(512, 1), Noise(512, 2)}, out[2] = {Noise(512, 3), Noise(512, 4)};
    for (auto& detector : d) {
        detector->SetSampleRate(48000.0f);
        detector->SetAttack(30.0f);
        detector->SetRelease(100.0f);
        detector->SetCeiling(1.0f);
    }
    unsigned at = 0;
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            std::copy(in[c]->GetData() + at, in[c]->GetData() + at + 512, block[c]->GetData());
        // The read offset steps by 512 and wraps at 8192, so the 16 source blocks are used in
        // turn.
        at = (at + 512) % in[0]->GetLength();
        if (pair) {
            ZEnvelopeDetector::ProcessPair(*d[0], block[0].get(), out[0].get(), *d[1], block[1].get(), out[1].get());
        } else {
            d[0]->Process(block[0].get(), out[0].get());
            d[1]->Process(block[1].get(), out[1].get());
        }
        benchmark::DoNotOptimize(out[1]->GetData());
    }
    // The detectors run at 48 kHz, so one block stands for 512 / 48000 s rather than the file's
    // 44.1 kHz hop.
    state.counters["rt_factor"] =
        benchmark::Counter(512.0 / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
// ArgsProduct makes all four pairings of pair/separate with tones/noise.
BENCHMARK(BM_EnvelopeDetectorStereoBlock)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"pair", "noise"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
