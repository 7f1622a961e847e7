// Cost of re-blocking host blocks into the fixed 512-frame blocks of the product
// bays: one iteration passes 1 s of stereo at 44.1 kHz through the block stage
// (with the base's copy as the fixed-block work), at host blocks of 64 and 4096.
// The broadband case adds the reduction itself. Each reports microseconds per
// iteration and the real-time factor (audio time covered / processing time).

#include "ZBlockProcessingBay.h"
#include "ZBroadBandReducer.h"
#include "ZBuffer.h"
#include "ZDenormalGuard.h"
#include "ZFixedBlocker.h"
#include "ZPort.h"
#include "ZXMLElement.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace osmy;

namespace {

constexpr int kRate = 44100;

std::vector<float> Noise(size_t n, unsigned seed)
{
    std::vector<float> v(n);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    for (float& x : v)
        x = dist(rng);
    return v;
}

void ReportRealTime(benchmark::State& state)
{
    state.counters["rt_factor"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Minimal controls for the reducer: reduction on, thresholds of white noise.
struct BenchControls : ZBroadBandControls {
    BenchControls()
    {
        for (auto& t : thresholds) {
            t = std::make_unique<ZBuffer>(513, "thresholds");
            t->Fill(-40.0f);
        }
        reductions.Fill(15.0f);
    }
    bool IsOn() override { return true; }
    bool IsAdaptive() override { return false; }
    ZBuffer* GetThresholds(int channel) override { return thresholds[channel].get(); }
    ZBuffer* GetReductions() override { return &reductions; }
    void ThresholdsChanged(int) override {}
    void SetThresholds(int channel, const ZBuffer& profile) override { thresholds[channel]->Copy(profile); }
    void SetAnalysis(int) override {}
    void SetContinuousAnalysis(int) override {}
    void SetAdaptive(int, bool) override {}
    void SetModeOn() override {}
    void PublishSpectrum(const ZBuffer&) override {}
    void PublishHeartbeat(unsigned) override {}
    std::unique_ptr<ZBuffer> thresholds[2];
    ZBuffer reductions{513, "reductions"};
};

template <class Fixed>
void PassOneSecond(benchmark::State& state, ZFixedBlocker& blocker, Fixed&& fixed)
{
    const uint32_t host = static_cast<uint32_t>(state.range(0));
    const std::vector<float> in[2] = {Noise(kRate, 1), Noise(kRate, 2)};
    std::vector<float> out[2] = {std::vector<float>(kRate), std::vector<float>(kRate)};
    for (auto _ : state) {
        for (uint32_t at = 0; at < kRate; at += host) {
            const uint32_t n = at + host <= kRate ? host : kRate - at;
            const float* ins[2] = {in[0].data() + at, in[1].data() + at};
            float* outs[2] = {out[0].data() + at, out[1].data() + at};
            blocker.Process(ins, outs, n, fixed);
        }
        benchmark::DoNotOptimize(out[0].data());
        benchmark::DoNotOptimize(out[1].data());
    }
    ReportRealTime(state);
}

void BM_BlockStageOneSecondStereo(benchmark::State& state)
{
    ZDenormalGuard guard;
    ZFixedBlocker blocker;
    blocker.SetBlockSize(2, 512);
    PassOneSecond(state, blocker, [&] {
        for (unsigned ch = 0; ch < 2; ++ch)
            blocker.GetOutputBlock(ch)->Copy(*blocker.GetInputBlock(ch));
    });
}
BENCHMARK(BM_BlockStageOneSecondStereo)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The bay itself, pulled as the network pulls it: imports filled, ProcessBlock per host block.
void BM_BlockProcessingBayOneSecondStereo(benchmark::State& state)
{
    ZDenormalGuard guard;
    const uint32_t host = static_cast<uint32_t>(state.range(0));
    boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
    xml->SetAttribute("name", "bench");
    xml->SetIntAttribute("numchannels", 2);
    ZBlockProcessingBay bay(xml, nullptr);
    bay.SetMaxBuffer(static_cast<int>(host));
    bay.Prepare();
    bay.SetBlockSize(512);
    const std::vector<float> in[2] = {Noise(kRate, 1), Noise(kRate, 2)};
    for (auto _ : state) {
        for (uint32_t at = 0; at < kRate; at += host) {
            const uint32_t n = at + host <= kRate ? host : kRate - at;
            for (int ch = 0; ch < 2; ++ch)
                std::copy(in[ch].begin() + at, in[ch].begin() + at + n, bay.GetAudioImport(ch)->GetBuffer()->GetData());
            bay.ProcessBlock(at, n, 2);
        }
        benchmark::DoNotOptimize(bay.GetAudioExport(0)->GetBuffer()->GetData());
    }
    ReportRealTime(state);
}
BENCHMARK(BM_BlockProcessingBayOneSecondStereo)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_BroadBandOneSecondStereo(benchmark::State& state)
{
    ZDenormalGuard guard;
    BenchControls controls;
    ZBroadBandReducer reducer(&controls);
    reducer.Prepare(2, static_cast<float>(kRate));
    ZFixedBlocker blocker;
    blocker.SetBlockSize(2, 512);
    ZBuffer* ins[2] = {blocker.GetInputBlock(0), blocker.GetInputBlock(1)};
    ZBuffer* outs[2] = {blocker.GetOutputBlock(0), blocker.GetOutputBlock(1)};
    PassOneSecond(state, blocker, [&] { reducer.ProcessBlock(ins, outs); });
}
BENCHMARK(BM_BroadBandOneSecondStereo)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
