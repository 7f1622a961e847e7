// Gain kernels and the FIFO on one host block of samples, plain against packed.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ZBuffer.h"
#include "ZFifoBuffer.h"
#include "ZGain.h"

using namespace osmy;

namespace {

// A nonzero argument builds ZGainSSE directly; otherwise the factory is asked for a gain object.
std::unique_ptr<ZGain> MakeGain(bool packed)
{
    return std::unique_ptr<ZGain>(packed ? static_cast<ZGain*>(new ZGainSSE()) : CreateZGain(true));
}

void BM_GainAddPeak(benchmark::State& state)
{
    auto gain = MakeGain(state.range(0) != 0);
    ZBuffer src(512, "src");
    ZBuffer dst(512, "dst");
    src.Fill(0.25f);
    for (auto _ : state) {
        // The destination is cleared every iteration, so each call starts from the same zeroed
        // buffer.
        dst.Clear();
        benchmark::DoNotOptimize(gain->GainAddPeak(&src, 0.5f, &dst));
    }
    // Items count samples, 512 per iteration.
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_GainAddPeak)->Arg(0)->Arg(1)->ArgNames({"packed"});

void BM_RampGain(benchmark::State& state)
{
    auto gain = MakeGain(state.range(0) != 0);
    ZBuffer buf(512, "buf");
    buf.Fill(1.0f);
    for (auto _ : state) {
        gain->RampGain(&buf, 1.0f, 1.0f);
        // ClobberMemory makes the compiler keep the in-place writes to the buffer.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_RampGain)->Arg(0)->Arg(1)->ArgNames({"packed"});

void BM_ComplexMultiply(benchmark::State& state)
{
    auto gain = MakeGain(state.range(0) != 0);
    ZBuffer aRe(513, "a"), aIm(513, "a"), bRe(513, "b"), bIm(513, "b"), oRe(513, "o"), oIm(513, "o");
    // Only aRe and bIm are filled; the other four buffers keep their state from construction.
    aRe.Fill(0.5f);
    bIm.Fill(0.25f);
    for (auto _ : state) {
        gain->ComplexMultiply(&aRe, &aIm, &bRe, &bIm, &oRe, &oIm);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 513);
}
BENCHMARK(BM_ComplexMultiply)->Arg(0)->Arg(1)->ArgNames({"packed"});

void BM_FifoBlock(benchmark::State& state)
{
    ZFifoBuffer fifo(1024);
    std::vector<float> block(512, 0.5f);
    for (auto _ : state) {
        // Each iteration writes 512 samples and reads 512 back, so the FIFO's level returns to
        // where it started and never exceeds half of the 1024 it was built with.
        fifo.Write(block.data(), 512);
        fifo.Read(block.data(), 512);
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_FifoBlock);

} // namespace
BENCHMARK_MAIN();
