// Cost of the hum and rumble bay: one iteration passes 1 s of stereo through
// the bay, pulled as the network pulls it (imports filled, ProcessBlock per host
// block), at 44.1 and 48 kHz and host blocks of 64, 512 and 4096. Each case
// reports microseconds per second of audio and the real-time factor (audio time
// covered / processing time).

#include "support/BenchAudio.h"

#include "ZBuffer.h"
#include "ZDenormalGuard.h"
#include "ZElement.h"
#include "ZHumReductionBayLinPh.h"
#include "ZPort.h"
#include "ZXMLElement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace osmy;

namespace {

// Noise with a 50 Hz hum and its harmonics, different per channel.
std::vector<float> Material(unsigned seed, uint32_t rate)
{
    std::vector<float> v(rate);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.1f, 0.1f);
    for (uint32_t i = 0; i < rate; ++i) {
        float hum = 0.0f;
        for (int h = 1; h <= 9; ++h)
            hum += 0.1f / static_cast<float>(h) *
                   std::sin(6.2831853f * 50.0f * static_cast<float>(h) * static_cast<float>(i) / static_cast<float>(rate));
        v[i] = dist(rng) + hum;
    }
    return v;
}

boost::shared_ptr<ZXMLElement> BayXml(const char* cls)
{
    boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
    xml->SetAttribute("name", "bench");
    xml->SetAttribute("class", cls);
    xml->SetIntAttribute("numchannels", 2);
    return xml;
}

template <class Bay>
void PassOneSecond(benchmark::State& state, Bay& bay, uint32_t rate, uint32_t host)
{
    const std::vector<float> in[2] = {Material(1, rate), Material(2, rate)};
    for (auto _ : state) {
        for (uint32_t at = 0; at < rate; at += host) {
            const uint32_t n = std::min(host, rate - at);
            for (int ch = 0; ch < 2; ++ch)
                std::copy(in[ch].begin() + at, in[ch].begin() + at + n,
                          bay.GetAudioImport(ch)->GetBuffer()->GetData());
            bay.ProcessBlock(at, n, 2);
        }
        benchmark::DoNotOptimize(bay.GetAudioExport(0)->GetBuffer()->GetData());
    }
    osmy::bench::ReportAudio(state, 1.0);
}

// Argument: 0 bypass, 1 hum on (nine harmonics), 2 hum and rumble on.
void BM_HumReductionOneSecondStereo(benchmark::State& state)
{
    ZDenormalGuard guard;
    ZHumReductionBayLinPh bay(BayXml("ZHumReductionBayLinPhClass"), nullptr);
    boost::shared_ptr<ZElement> element;
    bay.GetElement()->FindChildElement("HumFrequency", element);
    element->SetZFloat(50.0f, true);
    bay.GetElement()->FindChildElement("HumHarmonics", element);
    element->SetDiscrete(8, true);
    bay.GetElement()->FindChildElement("HumDepth", element);
    element->SetZFloat(40.0f, true);
    bay.GetElement()->FindChildElement("RumbleFrequency", element);
    element->SetZFloat(100.0f, true);
    bay.GetElement()->FindChildElement("HumMode", element);
    element->SetDiscrete(state.range(0) >= 1 ? 1 : 0, true);
    bay.GetElement()->FindChildElement("RumbleMode", element);
    element->SetDiscrete(state.range(0) >= 2 ? 1 : 0, true);
    const uint32_t rate = static_cast<uint32_t>(state.range(1));
    const uint32_t host = static_cast<uint32_t>(state.range(2));
    bay.SetSampleRate(static_cast<float>(rate));
    bay.SetMaxBuffer(static_cast<int>(host));
    bay.Prepare();
    PassOneSecond(state, bay, rate, host);
}
BENCHMARK(BM_HumReductionOneSecondStereo)->Apply([](benchmark::internal::Benchmark* b) {
    osmy::bench::ModeRateAndBlock(b, "mode", {0, 1, 2});
});

} // namespace

BENCHMARK_MAIN();
