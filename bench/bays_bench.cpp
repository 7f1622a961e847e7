// Cost of the product bays: one iteration passes 1 s of stereo at 44.1 kHz
// through a bay, pulled as the network pulls it (imports filled, ProcessBlock
// per host block of 512 frames). Each case reports microseconds per iteration
// and the real-time factor (audio time covered / processing time).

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

constexpr uint32_t kRate = 44100;
constexpr uint32_t kHostBlock = 512;

// Noise with a 50 Hz hum and its harmonics, different per channel.
std::vector<float> Material(unsigned seed)
{
    std::vector<float> v(kRate);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.1f, 0.1f);
    for (uint32_t i = 0; i < kRate; ++i) {
        float hum = 0.0f;
        for (int h = 1; h <= 9; ++h)
            hum += 0.1f / static_cast<float>(h) *
                   std::sin(6.2831853f * 50.0f * static_cast<float>(h) * static_cast<float>(i) / kRate);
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
void PassOneSecond(benchmark::State& state, Bay& bay)
{
    const std::vector<float> in[2] = {Material(1), Material(2)};
    for (auto _ : state) {
        for (uint32_t at = 0; at < kRate; at += kHostBlock) {
            const uint32_t n = std::min(kHostBlock, kRate - at);
            for (int ch = 0; ch < 2; ++ch)
                std::copy(in[ch].begin() + at, in[ch].begin() + at + n,
                          bay.GetAudioImport(ch)->GetBuffer()->GetData());
            bay.ProcessBlock(at, n, 2);
        }
        benchmark::DoNotOptimize(bay.GetAudioExport(0)->GetBuffer()->GetData());
    }
    state.counters["rt_factor"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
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
    bay.SetMaxBuffer(static_cast<int>(kHostBlock));
    bay.Prepare();
    PassOneSecond(state, bay);
}
BENCHMARK(BM_HumReductionOneSecondStereo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
