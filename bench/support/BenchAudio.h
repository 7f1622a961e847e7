#pragma once

// What every audio benchmark reports, and the rate/host-block matrix they run on.

#include <benchmark/benchmark.h>

#include <cstdint>

namespace osmy::bench {

// Microseconds per second of audio, and the real-time factor (audio time / CPU time).
inline void ReportAudio(benchmark::State& state, double audioSecondsPerIteration)
{
    using benchmark::Counter;
    state.counters["rt_factor"] = Counter(audioSecondsPerIteration, Counter::kIsIterationInvariantRate);
    state.counters["us_per_audio_s"] =
        Counter(audioSecondsPerIteration * 1e-6, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

// Stereo at 44.1 and 48 kHz, host blocks of 64, 512 and 4096 frames.
inline void RateAndBlock(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"rate", "block"});
    for (int64_t rate : {44100, 48000})
        for (int64_t block : {64, 512, 4096})
            b->Args({rate, block});
    b->Unit(benchmark::kMicrosecond);
}

// The same with a leading mode argument.
inline void ModeRateAndBlock(benchmark::internal::Benchmark* b, const char* mode, std::initializer_list<int64_t> modes)
{
    b->ArgNames({mode, "rate", "block"});
    for (int64_t m : modes)
        for (int64_t rate : {44100, 48000})
            for (int64_t block : {64, 512, 4096})
                b->Args({m, rate, block});
    b->Unit(benchmark::kMicrosecond);
}

} // namespace osmy::bench
