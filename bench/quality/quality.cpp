// Restoration quality on synthetic material with known ground truth.
//
//   purlane_quality [--headless]         every case through the product; prints the table
//   purlane_quality list                 case names, one a line
//   purlane_quality write CASE FILE      the case's input as a 32-bit float WAV
//   purlane_quality render CASE FILE [--headless]
//                                        the product's output for the case (32-bit float WAV)
//   purlane_quality info CASE            rate, lead-in seconds, hum Hz (for the peers' script)
//   purlane_quality score CASE FILE      scores a processed WAV of the case (aligned by
//                                        cross-correlation); prints one line of numbers:
//                                        snr_gain segsnr_gain pause_atten lag [hum1..humN] [det fa/s]
//
// The product runs as a user runs it: `purlane-host render` over the real
// module `purlane_vst.so` of this build (a child process per case, files in a
// temporary folder). With --headless it runs in this process instead (built
// from its signed description, driven as a host drives it): no module or host
// needed, and the same chain, so the figures agree. Broadband cases learn their
// profile from the noise-only lead-in (`purlane-host render --learn`). Material,
// seeds and cases are fixed: the same build prints the same table.

#include "HostRender.h"
#include "QualityMeasures.h"
#include "support/BenchMaterial.h"
#include "support/BenchProduct.h"

#include "ZBuffer.h"
#include "ZDenormalGuard.h"
#include "ZElement.h"
#include "ZWavFile.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace osmy;
using namespace osmy::bench;

namespace {

enum class Module { BroadBand, Hum, Rumble, Clicks, Crackle };

struct Case
{
    std::string name;
    MaterialSpec shape;
    Module module;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (Source source : {Source::Speech, Source::Music})
        for (NoiseColour colour : {NoiseColour::White, NoiseColour::Pink})
            for (float snr : {0.0f, 10.0f, 20.0f}) {
                Case c;
                c.name = std::string(source == Source::Speech ? "speech" : "music") +
                         (colour == NoiseColour::White ? "-white-" : "-pink-") + std::to_string(int(snr)) + "dB";
                c.shape.source = source;
                c.shape.noise = colour;
                c.shape.snrDB = snr;
                c.shape.seed = 100 + static_cast<unsigned>(cases.size());
                c.module = Module::BroadBand;
                cases.push_back(c);
            }
    for (float hz : {50.0f, 60.0f}) {
        Case c;
        c.name = "speech-hum-" + std::to_string(int(hz)) + "Hz";
        c.shape.humHz = hz;
        c.shape.noise = NoiseColour::White;
        c.shape.snrDB = 40.0f;
        c.shape.seed = 200 + static_cast<unsigned>(hz);
        c.module = Module::Hum;
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "music-rumble";
        c.shape.source = Source::Music;
        c.shape.rumble = true;
        c.shape.seed = 300;
        c.module = Module::Rumble;
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "music-clicks";
        c.shape.source = Source::Music;
        c.shape.clicksPerSecond = 3.0f;
        c.shape.noise = NoiseColour::White;
        c.shape.snrDB = 40.0f;
        c.shape.seed = 400;
        c.module = Module::Clicks;
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "speech-crackle";
        c.shape.cracklePerSecond = 200.0f;
        c.shape.seed = 500;
        c.module = Module::Crackle;
        cases.push_back(c);
    }
    return cases;
}

const Case* FindCase(const std::string& name)
{
    static const std::vector<Case> cases = Cases();
    for (const Case& c : cases)
        if (c.name == name)
            return &c;
    return nullptr;
}

// The product over the material, aligned to the input.
std::vector<Signal> RunProduct(const Case& c, const Material& m)
{
    constexpr int kBlock = 512;
    ProductInstance product(m.rate, kBlock);
    switch (c.module) {
    case Module::BroadBand:
        product.Set("BroadBandMode", 1);
        product.Set("BroadBandContinuousAnalyze", 1); // learnt over the lead-in
        break;
    case Module::Hum:
        product.Set("HumFrequency", c.shape.humHz);
        product.Set("HumHarmonics", static_cast<float>(c.shape.humHarmonics - 1));
        product.Set("HumMode", 1);
        break;
    case Module::Rumble:
        // The rumble filter runs inside the hum module: both on.
        product.Set("HumMode", 1);
        product.Set("RumbleMode", 1);
        break;
    case Module::Clicks:
    case Module::Crackle:
        product.Set("ClickCrackleMode", 1);
        break;
    }
    product.Tick();
    const std::size_t length = m.input[0].size();
    const std::size_t padded = length + static_cast<std::size_t>(product.Latency()) + 2 * kBlock;
    std::vector<Signal> in(2, Signal(padded, 0.0f)), out(2, Signal(padded, 0.0f));
    for (int ch = 0; ch < 2; ++ch)
        std::copy(m.input[ch].begin(), m.input[ch].end(), in[ch].begin());
    const std::size_t tick = static_cast<std::size_t>(0.041 * m.rate);
    std::size_t sinceTick = 0;
    bool learning = c.module == Module::BroadBand;
    for (std::size_t at = 0; at + kBlock <= padded; at += kBlock) {
        if (learning && at >= m.leadInFrames) {
            product.Set("BroadBandContinuousAnalyze", 0);
            product.Tick();
            learning = false;
        }
        const float* ins[2] = {in[0].data() + at, in[1].data() + at};
        float* outs[2] = {out[0].data() + at, out[1].data() + at};
        product.ProcessBlock(ins, outs, kBlock);
        sinceTick += kBlock;
        if (sinceTick >= tick) {
            sinceTick = 0;
            product.Tick();
        }
    }
    const long lag = FindLag(m.input[0], out[0], static_cast<long>(m.rate));
    return Align(out, lag, length);
}

// The same settings as RunProduct, as host parameters: 0..1 positions of each range.
constexpr float kHumFrequencyMin = 20.0f, kHumFrequencyMax = 196.0f;
constexpr int kHumHarmonicsMax = 9;

std::vector<HostSetting> HostSettings(const Case& c)
{
    switch (c.module) {
    case Module::BroadBand:
        return {{"Broadband Mode", 1.0f}};
    case Module::Hum:
        return {{"Hum Frequency", (c.shape.humHz - kHumFrequencyMin) / (kHumFrequencyMax - kHumFrequencyMin)},
                {"Hum Harmonics", static_cast<float>(c.shape.humHarmonics - 1) / (kHumHarmonicsMax - 1)},
                {"Hum Mode", 1.0f}};
    case Module::Rumble:
        return {{"Hum Mode", 1.0f}, {"Rumble Mode", 1.0f}};
    case Module::Clicks:
    case Module::Crackle:
        return {{"Click and Crackle Mode", 1.0f}};
    }
    return {};
}

// The product over the material through purlane-host and the module, aligned to the input.
std::vector<Signal> RunThroughHost(HostRender& host, const Case& c, const Material& m)
{
    const double learn = c.module == Module::BroadBand ? static_cast<double>(c.shape.leadIn) : 0.0;
    const std::vector<Signal> out = host.Render(m.input, m.rate, HostSettings(c), learn);
    if (out.empty())
        throw std::runtime_error("purlane-host wrote no channels for " + c.name);
    const long lag = FindLag(m.input[0], out[0], static_cast<long>(m.rate));
    return Align(out, lag, m.input[0].size());
}

// The product's output for a case: through the host, or headless when `host` is null.
std::vector<Signal> Process(HostRender* host, const Case& c, const Material& m)
{
    return host ? RunThroughHost(*host, c, m) : RunProduct(c, m);
}

bool ClicksOnly(const Case& c)
{
    return c.module == Module::Clicks;
}

void PrintHeader()
{
    std::printf("%-22s %7s %8s %8s %8s  %-40s %6s %6s\n", "case", "SNR in", "SNR +dB", "segSNR+", "pause-dB",
                "residual hum per harmonic, dB (h1 h2 ...)", "click%", "FA/s");
}

void PrintRow(const Case& c, const Material& m, const Scores& s)
{
    (void)m;
    std::string hum;
    char part[16];
    for (double h : s.humResidual) {
        std::snprintf(part, sizeof part, "%s%.0f", hum.empty() ? "" : " ", h);
        hum += part;
    }
    char snrIn[16] = "-";
    if (c.shape.noise != NoiseColour::None && c.module == Module::BroadBand)
        std::snprintf(snrIn, sizeof snrIn, "%.0f", static_cast<double>(c.shape.snrDB));
    char det[16] = "-", fa[16] = "-";
    if (!m.clickAt.empty()) {
        std::snprintf(det, sizeof det, "%.0f", 100.0 * s.clickDetection);
        std::snprintf(fa, sizeof fa, "%.2f", s.falseAlarmsPerSecond);
    }
    std::printf("%-22s %7s %8.1f %8.1f %8.1f  %-40s %6s %6s\n", c.name.c_str(), snrIn, s.snrGain, s.segSnrGain,
                s.pauseAttenuation, hum.empty() ? "-" : hum.c_str(), det, fa);
}

Material MaterialOf(const Case& c)
{
    return MakeMaterial(c.shape);
}

int Score(const Case& c, const std::string& file)
{
    const Material m = MaterialOf(c);
    ZAudioClip clip = ZWavFile::Read(file);
    if (clip.channels.size() == 1)
        clip.channels.push_back(clip.channels[0]);
    const long lag = FindLag(m.input[0], clip.channels[0], static_cast<long>(m.rate));
    const std::vector<Signal> y = Align(clip.channels, lag, m.input[0].size());
    const Scores s = Score(m, y, c.shape.humHz, c.shape.humHarmonics, ClicksOnly(c));
    std::printf("%.3f %.3f %.3f %ld", s.snrGain, s.segSnrGain, s.pauseAttenuation, lag);
    for (double h : s.humResidual)
        std::printf(" %.2f", h);
    if (!m.clickAt.empty())
        std::printf(" %.3f %.3f", s.clickDetection, s.falseAlarmsPerSecond);
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        ZDenormalGuard guard;
        std::vector<std::string> args;
        bool headless = false;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--headless") == 0)
                headless = true;
            else
                args.emplace_back(argv[i]);
        }
        const std::string command = args.empty() ? "" : args[0];
        if (command.empty()) {
            std::unique_ptr<HostRender> host;
            if (!headless)
                host = std::make_unique<HostRender>();
            std::printf("Restoration quality: the product (%s; defaults of each module; broadband learns\n"
                        "its profile over the first 1.5 s), 10 s stereo at 44.1 kHz per case, measured from 1 s\n"
                        "after the lead-in. Gains are against the unprocessed input.\n\n",
                        host ? "purlane-host render with purlane_vst.so" : "headless");
            PrintHeader();
            for (const Case& c : Cases()) {
                const Material m = MaterialOf(c);
                const std::vector<Signal> y = Process(host.get(), c, m);
                PrintRow(c, m, Score(m, y, c.shape.humHz, c.shape.humHarmonics, ClicksOnly(c)));
                std::fflush(stdout);
            }
            return 0;
        }
        if (command == "list") {
            for (const Case& c : Cases())
                std::printf("%s\n", c.name.c_str());
            return 0;
        }
        if (args.size() < 2) {
            std::fprintf(stderr, "usage: purlane_quality [--headless] [list | write|render|score CASE FILE | info CASE]\n");
            return 2;
        }
        const Case* c = FindCase(args[1]);
        if (!c) {
            std::fprintf(stderr, "purlane_quality: no case %s\n", args[1].c_str());
            return 2;
        }
        if (command == "info") {
            std::printf("%.0f %.3f %.0f %d\n", static_cast<double>(c->shape.rate), static_cast<double>(c->shape.leadIn),
                        static_cast<double>(c->shape.humHz), c->shape.humHarmonics);
            return 0;
        }
        if (args.size() < 3) {
            std::fprintf(stderr, "purlane_quality: %s needs a file\n", command.c_str());
            return 2;
        }
        if (command == "write") {
            const Material m = MaterialOf(*c);
            ZAudioClip clip;
            clip.sampleRate = static_cast<int>(m.rate);
            clip.format = ZWavFile::WavFormat(-32);
            clip.channels = m.input;
            ZWavFile::Write(args[2], clip);
            return 0;
        }
        if (command == "render") {
            const Material m = MaterialOf(*c);
            ZAudioClip clip;
            clip.sampleRate = static_cast<int>(m.rate);
            clip.format = ZWavFile::WavFormat(-32);
            std::unique_ptr<HostRender> host;
            if (!headless)
                host = std::make_unique<HostRender>();
            clip.channels = Process(host.get(), *c, m);
            ZWavFile::Write(args[2], clip);
            return 0;
        }
        if (command == "score")
            return Score(*c, args[2]);
        std::fprintf(stderr, "purlane_quality: unknown command %s\n", command.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "purlane_quality: %s\n", e.what());
        return 1;
    }
}
