// Cost of the whole product: a headless instance started from its signed
// description, driven as a host drives it (one host block per callback through
// the signal looper), stereo. One iteration passes 1 s of music-like material
// with noise, hum, rumble and clicks. Settings: 0 defaults (every module in
// bypass), 1 everything on (adaptive broadband, nine hum harmonics, rumble,
// click and crackle at 10 dB, gate).

#include "support/BenchAudio.h"
#include "support/BenchMaterial.h"
#include "support/BenchProduct.h"

#include "ZDenormalGuard.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace osmy;
using namespace osmy::bench;

namespace {

void BM_ProductChainOneSecondStereo(benchmark::State& state)
{
    const ChainSettings settings = state.range(0) ? ChainSettings::EverythingOn : ChainSettings::Defaults;
    const float rate = static_cast<float>(state.range(1));
    const int block = static_cast<int>(state.range(2));
    ZDenormalGuard guard;
    ProductInstance product(rate, block);
    product.Apply(settings);
    const std::vector<Signal> in = BenchStereo(rate, 1.0f);
    const std::size_t length = in[0].size();
    // Whole host blocks covering at least a second; the material repeats.
    const std::size_t blocks = (length + static_cast<std::size_t>(block) - 1) / static_cast<std::size_t>(block);
    std::vector<Signal> looped(2, Signal(length + static_cast<std::size_t>(block)));
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < looped[c].size(); ++i)
            looped[c][i] = in[c][i % length];
    std::vector<Signal> out(2, Signal(static_cast<std::size_t>(block)));
    float* outs[2] = {out[0].data(), out[1].data()};
    std::size_t at = 0;
    auto pass = [&] {
        for (std::size_t b = 0; b < blocks; ++b) {
            const float* ins[2] = {looped[0].data() + at, looped[1].data() + at};
            product.ProcessBlock(ins, outs, block);
            at = (at + static_cast<std::size_t>(block)) % length;
        }
    };
    // Past the latency, the adaptive floor settled: two passes before timing.
    for (int i = 0; i < 2; ++i) {
        pass();
        product.Tick();
    }
    for (auto _ : state) {
        pass();
        benchmark::DoNotOptimize(out[0].data());
        // The idle tick belongs to the host's UI thread, not to the audio cost.
        state.PauseTiming();
        product.Tick();
        state.ResumeTiming();
    }
    ReportAudio(state, static_cast<double>(blocks * static_cast<std::size_t>(block)) / rate);
    state.SetLabel(ChainSettingsName(settings));
}
BENCHMARK(BM_ProductChainOneSecondStereo)->Apply([](benchmark::internal::Benchmark* b) {
    ModeRateAndBlock(b, "settings", {0, 1});
});

} // namespace

BENCHMARK_MAIN();
