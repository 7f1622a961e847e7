// Cost of the click and crackle, noise gate and difference monitor bays, pulled
// as the network pulls them (imports filled, ProcessBlock per host block): one
// iteration passes 1 s of stereo music-like material, at 44.1 and 48 kHz and
// host blocks of 64, 512 and 4096. Each reports microseconds per second of audio
// and the real-time factor (audio time covered / processing time).

#include "support/BenchAudio.h"

#include "ZBuffer.h"
#include "ZClickAndCrackleBay.h"
#include "ZDenormalGuard.h"
#include "ZDiffBay.h"
#include "ZElement.h"
#include "ZNoiseGateBay.h"
#include "ZPort.h"
#include "ZXMLElement.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace osmy;

namespace {

// Tones with a little noise and a click every 0.2 s, so the repair paths run too.
std::vector<float> Material(unsigned seed, uint32_t rate)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.001f);
    std::vector<float> v(rate);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 0.2f * std::sin(0.031f * static_cast<float>(i)) + 0.1f * std::sin(0.2f * static_cast<float>(i)) +
               noise(rng);
    for (size_t i = 4000; i + 8 < v.size(); i += rate / 5)
        for (size_t k = 0; k < 8; ++k)
            v[i + k] += 0.8f;
    return v;
}

boost::shared_ptr<ZXMLElement> Xml(const char* cls)
{
    boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
    xml->SetAttribute("name", "bench");
    xml->SetAttribute("class", cls);
    xml->SetIntAttribute("numchannels", 2);
    return xml;
}

void SetMode(ZBay& bay, const char* name, int value)
{
    boost::shared_ptr<ZElement> element;
    if (bay.GetElement()->FindChildElement(name, element))
        element->SetDiscrete(value, true);
}

// Feeds imports 0..imports-1 (pairs of the two channels) per host block.
void PassOneSecond(benchmark::State& state, ZSignalBay& bay, int imports)
{
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    const uint32_t host = static_cast<uint32_t>(state.range(1));
    const std::vector<float> in[2] = {Material(1, rate), Material(2, rate)};
    for (auto _ : state) {
        for (uint32_t at = 0; at < rate; at += host) {
            const uint32_t n = at + host <= rate ? host : rate - at;
            for (int i = 0; i < imports; ++i)
                std::copy(in[i % 2].begin() + at, in[i % 2].begin() + at + n,
                          bay.GetAudioImport(i)->GetBuffer()->GetData());
            bay.ProcessBlock(at, n, 2);
        }
        benchmark::DoNotOptimize(bay.GetAudioExport(0)->GetBuffer()->GetData());
    }
    osmy::bench::ReportAudio(state, 1.0);
}

void BM_ClickAndCrackleBayOneSecondStereo(benchmark::State& state)
{
    ZDenormalGuard guard;
    ZClickAndCrackleBay bay(Xml("ZClickAndCrackleBayClass"), nullptr);
    bay.SetSampleRate(static_cast<float>(state.range(0)));
    bay.SetMaxBuffer(static_cast<int>(state.range(1)));
    bay.Prepare();
    SetMode(bay, "ClickCrackleMode", 1);
    bay.GetControlImport(0)->GetBuffer()->GetData()[0] = 20.0f;
    bay.GetControlImport(1)->GetBuffer()->GetData()[0] = 10.0f;
    PassOneSecond(state, bay, 2);
}
BENCHMARK(BM_ClickAndCrackleBayOneSecondStereo)->Apply(osmy::bench::RateAndBlock);

void BM_NoiseGateBayOneSecondStereo(benchmark::State& state)
{
    ZDenormalGuard guard;
    ZNoiseGateBay bay(Xml("ZNoiseGateBayClass"), nullptr);
    bay.SetSampleRate(static_cast<float>(state.range(0)));
    bay.SetMaxBuffer(static_cast<int>(state.range(1)));
    bay.Prepare();
    SetMode(bay, "NoiseGateMode", 1);
    PassOneSecond(state, bay, 2);
}
BENCHMARK(BM_NoiseGateBayOneSecondStereo)->Apply(osmy::bench::RateAndBlock);

// With noise only and the spectra (one transform per channel and signal per frame).
void BM_DiffBayOneSecondStereo(benchmark::State& state)
{
    ZDenormalGuard guard;
    ZDiffBay bay(Xml("ZDiffBayClass"), nullptr);
    bay.SetSampleRate(static_cast<float>(state.range(0)));
    bay.SetMaxBuffer(static_cast<int>(state.range(1)));
    bay.Prepare();
    SetMode(bay, "NoiseOnlyMode", 1);
    PassOneSecond(state, bay, 4);
}
BENCHMARK(BM_DiffBayOneSecondStereo)->Apply(osmy::bench::RateAndBlock);

} // namespace
BENCHMARK_MAIN();
