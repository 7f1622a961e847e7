// Cost of re-blocking host blocks into the fixed 512-frame blocks of the product
// bays, and of the broadband reduction: one iteration passes 1 s of stereo through
// the block stage (with the base's copy as the fixed-block work), the reducer
// alone, and the broadband bay (fixed profile, or adaptive), at 44.1 and 48 kHz
// and host blocks of 64, 512 and 4096. Each reports microseconds per second of
// audio and the real-time factor (audio time covered / processing time).

#include "support/BenchAudio.h"
#include "support/BenchMaterial.h"

#include "ZBlockProcessingBay.h"
#include "ZBroadBandReducer.h"
#include "ZBroadBandReductionBay.h"
#include "ZElement.h"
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

// The input is seeded uniform noise in [-0.5, 0.5), so every run and every case sees the same
// samples.
std::vector<float> Noise(size_t n, unsigned seed)
{
    std::vector<float> v(n);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    for (float& x : v)
        x = dist(rng);
    return v;
}

// One iteration always covers one second of audio, which is the duration this passes.
void ReportRealTime(benchmark::State& state)
{
    osmy::bench::ReportAudio(state, 1.0);
}

// Minimal controls for the reducer: reduction on, thresholds of white noise.
struct BenchControls : ZBroadBandControls {
    // Every one of the 513 bins gets a threshold of -40 for both channels and a reduction of 15,
    // so the reducer sees a flat profile.
    BenchControls()
    {
        for (auto& t : thresholds) {
            t = std::make_unique<ZBuffer>(513, "thresholds");
            t->Fill(-40.0f);
        }
        reductions.Fill(15.0f);
    }
    // The remaining overrides either report fixed answers (on, not adaptive) or do nothing, so
    // only the reducer's own processing is timed.
    bool IsOn() override { return true; }
    bool IsAdaptive() override { return false; }
    ZBuffer* GetThresholds(int channel) override { return thresholds[channel].get(); }
    ZBuffer* GetReductions() override { return &reductions; }
    void ThresholdsChanged(int) override {}
    // The channel index must be 0 or 1, since there are only two threshold buffers.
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

// Slices one second into host blocks. The last block is shorter: at 44.1 kHz with host 4096 there
// are 10 full blocks and then 44100 − 40960 = 3140 frames. `fixed` is the fixed-block work handed
// to the blocker with each slice.
template <class Fixed>
void PassOneSecond(benchmark::State& state, ZFixedBlocker& blocker, Fixed&& fixed)
{
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    const uint32_t host = static_cast<uint32_t>(state.range(1));
    const std::vector<float> in[2] = {Noise(rate, 1), Noise(rate, 2)};
    // Outputs are allocated once, outside the timed loop, and each block's result lands at its own
    // offset.
    std::vector<float> out[2] = {std::vector<float>(rate), std::vector<float>(rate)};
    for (auto _ : state) {
        for (uint32_t at = 0; at < rate; at += host) {
            const uint32_t n = at + host <= rate ? host : rate - at;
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
    // Two channels of 512 frames. The copy lambda stands in for processing, so the time is the
    // re-blocking plus one block copy per channel.
    blocker.SetBlockSize(2, 512);
    PassOneSecond(state, blocker, [&] {
        for (unsigned ch = 0; ch < 2; ++ch)
            blocker.GetOutputBlock(ch)->Copy(*blocker.GetInputBlock(ch));
    });
}
BENCHMARK(BM_BlockStageOneSecondStereo)->Apply(osmy::bench::RateAndBlock);

// The bay itself, pulled as the network pulls it: imports filled, ProcessBlock per host block.
void BM_BlockProcessingBayOneSecondStereo(benchmark::State& state)
{
    ZDenormalGuard guard;
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    const uint32_t host = static_cast<uint32_t>(state.range(1));
    boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
    xml->SetAttribute("name", "bench");
    xml->SetIntAttribute("numchannels", 2);
    ZBlockProcessingBay bay(xml, nullptr);
    bay.SetSampleRate(static_cast<float>(rate));
    // The maximum buffer equals the host block, and every slice passed to ProcessBlock has at most
    // that many frames.
    bay.SetMaxBuffer(static_cast<int>(host));
    bay.Prepare();
    bay.SetBlockSize(512);
    const std::vector<float> in[2] = {Noise(rate, 1), Noise(rate, 2)};
    for (auto _ : state) {
        for (uint32_t at = 0; at < rate; at += host) {
            const uint32_t n = at + host <= rate ? host : rate - at;
            // Each host block is first copied into the import buffers, as the network would fill
            // them, before ProcessBlock runs on those n frames.
            for (int ch = 0; ch < 2; ++ch)
                std::copy(in[ch].begin() + at, in[ch].begin() + at + n, bay.GetAudioImport(ch)->GetBuffer()->GetData());
            bay.ProcessBlock(at, n, 2);
        }
        benchmark::DoNotOptimize(bay.GetAudioExport(0)->GetBuffer()->GetData());
    }
    ReportRealTime(state);
}
BENCHMARK(BM_BlockProcessingBayOneSecondStereo)->Apply(osmy::bench::RateAndBlock);

void BM_BroadBandOneSecondStereo(benchmark::State& state)
{
    ZDenormalGuard guard;
    BenchControls controls;
    ZBroadBandReducer reducer(&controls);
    reducer.Prepare(2, static_cast<float>(state.range(0)));
    ZFixedBlocker blocker;
    blocker.SetBlockSize(2, 512);
    // The blocker's block pointers are taken once; the lambda hands the same buffers to the
    // reducer for every fixed block.
    ZBuffer* ins[2] = {blocker.GetInputBlock(0), blocker.GetInputBlock(1)};
    ZBuffer* outs[2] = {blocker.GetOutputBlock(0), blocker.GetOutputBlock(1)};
    PassOneSecond(state, blocker, [&] { reducer.ProcessBlock(ins, outs); });
}
BENCHMARK(BM_BroadBandOneSecondStereo)->Apply(osmy::bench::RateAndBlock);

// The broadband bay as the product holds it, on speech-like material with
// white noise at 10 dB: mode on with a fixed profile (learnt over the first
// second before timing) or adaptive.
void BM_BroadBandBayOneSecondStereo(benchmark::State& state)
{
    ZDenormalGuard guard;
    // Argument 0 selects adaptive mode, 1 the sample rate and 2 the host block.
    const bool adaptive = state.range(0) != 0;
    const uint32_t rate = static_cast<uint32_t>(state.range(1));
    const uint32_t host = static_cast<uint32_t>(state.range(2));
    boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
    xml->SetAttribute("name", "bench");
    xml->SetAttribute("class", "ZBroadBandReductionBayClass");
    xml->SetIntAttribute("numchannels", 2);
    ZBroadBandReductionBay bay(xml, nullptr);
    bay.SetSampleRate(static_cast<float>(rate));
    bay.SetMaxBuffer(static_cast<int>(host));
    bay.Prepare();
    // Looks up a named control and silently skips it if the bay has no such element.
    auto set = [&](const char* name, int value) {
        boost::shared_ptr<ZElement> element;
        if (bay.GetElement()->FindChildElement(name, element))
            element->SetDiscrete(value, true);
    };
    set("BroadBandMode", 1);
    set("BroadBandAdaptive", adaptive ? 1 : 0);
    // Two materials share one shape. The first is all noise, since its lead-in lasts its whole
    // second. The second, seeded differently, has speech after 0.2 s.
    osmy::bench::MaterialSpec shape;
    shape.rate = static_cast<float>(rate);
    shape.seconds = 1.0f;
    shape.leadIn = 1.0f; // the first second (the learning pass) is noise only
    shape.noise = osmy::bench::NoiseColour::White;
    const osmy::bench::Material noiseOnly = osmy::bench::MakeMaterial(shape);
    shape.seconds = 1.5f;
    shape.leadIn = 0.2f;
    shape.seed = 2;
    const osmy::bench::Material speech = osmy::bench::MakeMaterial(shape);
    // Only the first `rate` frames, one second, are fed, so the speech material's last half second
    // goes unused.
    auto pass = [&](const std::vector<osmy::bench::Signal>& in) {
        for (uint32_t at = 0; at < rate; at += host) {
            const uint32_t n = at + host <= rate ? host : rate - at;
            for (int ch = 0; ch < 2; ++ch)
                std::copy(in[ch].begin() + at, in[ch].begin() + at + n, bay.GetAudioImport(ch)->GetBuffer()->GetData());
            bay.ProcessBlock(at, n, 2);
        }
    };
    // In fixed mode, continuous analysis learns the profile over the noise-only second and is then
    // switched off. In adaptive mode that second still passes through the bay, but without
    // analysis. Both happen before timing starts.
    if (!adaptive)
        set("BroadBandContinuousAnalyze", 1);
    pass(noiseOnly.input);
    set("BroadBandContinuousAnalyze", 0);
    // Each iteration feeds the same second of speech again.
    for (auto _ : state) {
        pass(speech.input);
        benchmark::DoNotOptimize(bay.GetAudioExport(0)->GetBuffer()->GetData());
    }
    ReportRealTime(state);
    state.SetLabel(adaptive ? "adaptive" : "learnt profile");
}
BENCHMARK(BM_BroadBandBayOneSecondStereo)->Apply([](benchmark::internal::Benchmark* b) {
    osmy::bench::ModeRateAndBlock(b, "adaptive", {0, 1});
});

} // namespace

BENCHMARK_MAIN();
