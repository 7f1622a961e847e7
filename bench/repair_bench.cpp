// Per-block costs of the click and crackle repair, one 512-frame block per
// iteration at 44.1 kHz on tones with a click every ~0.1 s and scattered
// crackle, so detection and repair both run. rt_factor = audio time covered /
// processing time.

#include "ZBuffer.h"
#include "ZClickProcessor.h"
#include "ZCrackleProcessor.h"
#include "ZDenormalGuard.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace osmy;

namespace {

// The tones, the click spacing and the real-time counter are all derived from this rate.
constexpr double kRate = 44100.0;
constexpr unsigned kBlock = 512;
// 256 * 512 = 131072 frames, about 2.97 s; each benchmark cycles through the blocks modulo
// kBlocks.
constexpr unsigned kBlocks = 256; // about 3 s, cycled

// kBlocks blocks of tones with clicks (every 9th block) and crackle bursts.
std::vector<std::unique_ptr<ZBuffer>> Material(unsigned seed)
{
    // A fixed seed gives the same material on every run; the pair benchmark gives its channels
    // seeds 2 and 3 so they differ.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<std::unique_ptr<ZBuffer>> blocks;
    for (unsigned b = 0; b < kBlocks; ++b) {
        std::unique_ptr<ZBuffer> block(new ZBuffer(kBlock, "bench"));
        float* d = block->GetData();
        for (unsigned k = 0; k < kBlock; ++k) {
            const double t = static_cast<double>(b * kBlock + k) / kRate;
            // Tones at 220 and 1330 Hz plus low noise. Time comes from the absolute frame index,
            // so the tones stay continuous across blocks.
            d[k] = static_cast<float>(0.2 * std::sin(6.283185307179586 * 220.0 * t) +
                                      0.1 * std::sin(6.283185307179586 * 1330.0 * t)) +
                   0.001f * u(rng);
            // About one sample in 400 gets a random burst of up to ±0.2, which is about 1.3 per
            // 512-frame block.
            if (rng() % 400 == 0)
                d[k] += 0.2f * u(rng); // crackle
        }
        // Blocks 4, 13, 22 and so on get a 20-sample step of +5. Those blocks are 9 * 512 frames
        // apart, about 0.104 s.
        if (b % 9 == 4)
            for (unsigned k = 100; k < 120; ++k)
                d[k] += 5.0f; // click
        blocks.push_back(std::move(block));
    }
    return blocks;
}

void BM_ClickProcessorPerBlock(benchmark::State& state)
{
    ZDenormalGuard guard;
    std::unique_ptr<ZClickProcessor> p(CreateZClickProcessor(kBlock, static_cast<float>(kRate)));
    p->SetThreshold(10.0f);
    auto blocks = Material(1);
    ZBuffer out(kBlock, "out");
    unsigned b = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p->Process(blocks[b].get(), &out, kBlock));
        b = (b + 1) % kBlocks;
    }
    // Each iteration covers 512 / 44100 s, about 11.6 ms of audio. The iteration-invariant rate
    // multiplies this by the iterations and divides by the elapsed time.
    state.counters["rt_factor"] = benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ClickProcessorPerBlock)->Unit(benchmark::kMicrosecond);

void BM_CrackleProcessorPerBlock(benchmark::State& state)
{
    ZDenormalGuard guard;
    std::unique_ptr<ZCrackleProcessor> p(CreateZCrackleProcessor(kBlock, static_cast<float>(kRate)));
    p->SetThreshold(10.0f);
    auto blocks = Material(2);
    ZBuffer out(kBlock, "out");
    unsigned b = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p->Process(blocks[b].get(), &out, kBlock));
        b = (b + 1) % kBlocks;
    }
    state.counters["rt_factor"] = benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CrackleProcessorPerBlock)->Unit(benchmark::kMicrosecond);

// Two channels through ProcessPair (with AVX2 their recursions run side by side).
void BM_CracklePairPerBlock(benchmark::State& state)
{
    // Two independent processors, one per channel. The counter still credits one block of audio
    // per iteration, although two channels are processed.
    ZDenormalGuard guard;
    std::unique_ptr<ZCrackleProcessor> a(CreateZCrackleProcessor(kBlock, static_cast<float>(kRate)));
    std::unique_ptr<ZCrackleProcessor> b(CreateZCrackleProcessor(kBlock, static_cast<float>(kRate)));
    a->SetThreshold(10.0f);
    b->SetThreshold(10.0f);
    auto left = Material(2);
    auto right = Material(3);
    ZBuffer outA(kBlock, "out");
    ZBuffer outB(kBlock, "out");
    unsigned k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ZCrackleProcessor::ProcessPair(*a, left[k].get(), &outA, *b, right[k].get(), &outB, kBlock));
        k = (k + 1) % kBlocks;
    }
    state.counters["rt_factor"] =
        benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CracklePairPerBlock)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
