// Keeps optimisations honest: renders every module alone, and the chain at
// defaults and with everything on, over the synthetic quality material, and
// compares renders with those of an earlier build.
//
//   output_check render DIR        one DIR/NAME.f32 per setting (raw floats, channel after channel)
//   output_check compare REF DIR   relative error energy of each render against REF's, in dB;
//                                  exit status 1 when one is above the limit (default -80 dB)
//
// Kept renders are build output, never committed: render with the build a
// change starts from, then compare after the change.

#include "support/BenchMaterial.h"
#include "support/BenchProduct.h"

#include "ZDenormalGuard.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace osmy::bench;

namespace {

// One render configuration. name becomes the file name DIR/NAME.f32 in both commands, shape is the
// material it is rendered over, and apply sets parameters on a fresh instance.
struct Setting
{
    const char* name;
    MaterialSpec shape;
    std::function<void(ProductInstance&)> apply;
    // When true, Render sets BroadBandContinuousAnalyze to 0 at the first block that starts at or
    // past the material's lead-in, so the noise profile is learned from the lead-in only.
    bool learnOverLeadIn = false;
};

// Fills the four shared fields; every other MaterialSpec field keeps its default.
MaterialSpec Noisy(Source source, NoiseColour colour, float snr, unsigned seed)
{
    MaterialSpec s;
    s.source = source;
    s.noise = colour;
    s.snrDB = snr;
    s.seed = seed;
    return s;
}

std::vector<Setting> Settings()
{
    // Builds an apply function. A false return from Set throws with the element's name, so a
    // renamed parameter fails the run instead of rendering unchanged.
    auto set = [](std::vector<std::pair<const char*, float>> values) {
        // values is captured by copy, so the returned function outlives this call.
        return [values](ProductInstance& p) {
            for (const auto& [name, value] : values)
                if (!p.Set(name, value))
                    throw std::runtime_error(std::string("no element ") + name);
        };
    };
    // The 50 Hz hum matches the hum setting's HumFrequency of 50.
    MaterialSpec hum = Noisy(Source::Speech, NoiseColour::White, 40.0f, 250);
    hum.humHz = 50.0f;
    // Built without Noisy, so noise colour and SNR keep their defaults.
    MaterialSpec rumble;
    rumble.source = Source::Music;
    rumble.rumble = true;
    rumble.seed = 300;
    MaterialSpec clicks = Noisy(Source::Music, NoiseColour::White, 40.0f, 400);
    clicks.clicksPerSecond = 3.0f;
    MaterialSpec crackle;
    crackle.cracklePerSecond = 200.0f;
    crackle.seed = 500;
    // Shared by both chain settings; its 60 Hz hum matches EverythingOn(60.0f).
    MaterialSpec all = Noisy(Source::Music, NoiseColour::Pink, 20.0f, 600);
    all.humHz = 60.0f;
    all.rumble = true;
    all.clicksPerSecond = 3.0f;
    all.cracklePerSecond = 100.0f;

    const MaterialSpec speech10 = Noisy(Source::Speech, NoiseColour::White, 10.0f, 101);
    const MaterialSpec music0 = Noisy(Source::Music, NoiseColour::Pink, 0.0f, 109);
    // compare loads files by these names, so a setting added since REF was rendered makes Load
    // throw "cannot read".
    return {
        {"broadband-fixed-speech", speech10, set({{"BroadBandMode", 1}, {"BroadBandContinuousAnalyze", 1}}), true},
        {"broadband-fixed-music", music0, set({{"BroadBandMode", 1}, {"BroadBandContinuousAnalyze", 1}}), true},
        {"broadband-adaptive-speech", speech10, set({{"BroadBandMode", 1}, {"BroadBandAdaptive", 1}})},
        {"broadband-adaptive-music", music0, set({{"BroadBandMode", 1}, {"BroadBandAdaptive", 1}})},
        {"hum", hum, set({{"HumFrequency", 50}, {"HumHarmonics", 8}, {"HumMode", 1}})},
        {"rumble", rumble, set({{"HumMode", 1}, {"RumbleMode", 1}})},
        {"clicks", clicks, set({{"ClickCrackleMode", 1}})},
        {"crackle", crackle, set({{"ClickCrackleMode", 1}, {"CrackleThreshold", 10}, {"ClickThreshold", 10}})},
        {"gate", speech10, set({{"NoiseGateMode", 1}})},
        {"chain-defaults", all, [](ProductInstance&) {}},
        {"chain-everything-on", all, [](ProductInstance& p) { p.EverythingOn(60.0f); }},
    };
}

// A new instance per setting, so no state carries over from one render to the next.
std::vector<float> Render(const Setting& s)
{
    constexpr int kBlock = 512;
    const Material m = MakeMaterial(s.shape);
    ProductInstance product(m.rate, kBlock);
    s.apply(product);
    product.Tick();
    // Zeros after the input let the latency-delayed tail come out. With an input of 48000 frames,
    // a latency of 1024 and blocks of 512, padded is 50048; the loop runs 97 whole blocks (49664
    // frames) and still covers the 49024 frames of input plus latency, while the last 384 output
    // frames stay zero.
    const std::size_t padded = m.input[0].size() + static_cast<std::size_t>(product.Latency()) + 2 * kBlock;
    std::vector<Signal> in(2, Signal(padded, 0.0f)), out(2, Signal(padded, 0.0f));
    for (int ch = 0; ch < 2; ++ch)
        std::copy(m.input[ch].begin(), m.input[ch].end(), in[ch].begin());
    // At 48 kHz this is 1968 frames; sinceTick reaches 2048 after four blocks, so Tick runs every
    // four blocks.
    const std::size_t tick = static_cast<std::size_t>(0.041 * m.rate);
    std::size_t sinceTick = 0;
    bool learning = s.learnOverLeadIn;
    for (std::size_t at = 0; at + kBlock <= padded; at += kBlock) {
        // The Tick right after the change applies it before the next block is processed.
        if (learning && at >= m.leadInFrames) {
            product.Set("BroadBandContinuousAnalyze", 0);
            product.Tick();
            learning = false;
        }
        const float* ins[2] = {in[0].data() + at, in[1].data() + at};
        float* outs[2] = {out[0].data() + at, out[1].data() + at};
        product.ProcessBlock(ins, outs, kBlock);
        if ((sinceTick += kBlock) >= tick) {
            // Reset to zero rather than reduced by tick, so the leftover frames are dropped.
            sinceTick = 0;
            product.Tick();
        }
    }
    // Channel 0 and then channel 1, padding included, as the header's "channel after channel"
    // describes.
    std::vector<float> all(out[0]);
    all.insert(all.end(), out[1].begin(), out[1].end());
    return all;
}

std::vector<float> Load(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + path);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Trailing bytes that do not fill a whole float are dropped by the integer division.
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        osmy::ZDenormalGuard guard;
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "render" && argc == 3) {
            for (const Setting& s : Settings()) {
                const std::vector<float> y = Render(s);
                const std::string path = std::string(argv[2]) + "/" + s.name + ".f32";
                // ofstream does not create folders; a failed open makes the write a no-op and the
                // !f check below throws.
                std::ofstream f(path, std::ios::binary);
                f.write(reinterpret_cast<const char*>(y.data()), static_cast<std::streamsize>(y.size() * sizeof(float)));
                if (!f)
                    throw std::runtime_error("cannot write " + path);
                std::printf("%s\n", path.c_str());
            }
            return 0;
        }
        if (command == "compare" && argc == 4) {
            // atof gives 0.0 for text that is not a number, which makes the limit 0 dB.
            const double limit = std::getenv("OUTPUT_CHECK_LIMIT") ? std::atof(std::getenv("OUTPUT_CHECK_LIMIT")) : -80.0;
            int status = 0;
            for (const Setting& s : Settings()) {
                // a is the reference (REF) and b the new render (DIR); the length line prints
                // DIR's length first.
                const std::vector<float> a = Load(std::string(argv[2]) + "/" + s.name + ".f32");
                const std::vector<float> b = Load(std::string(argv[3]) + "/" + s.name + ".f32");
                if (a.size() != b.size()) {
                    std::printf("%-28s length %zu against %zu\n", s.name, b.size(), a.size());
                    status = 1;
                    continue;
                }
                double ref = 0.0, err = 0.0;
                for (std::size_t i = 0; i < a.size(); ++i) {
                    ref += double(a[i]) * a[i];
                    err += (double(b[i]) - a[i]) * (double(b[i]) - a[i]);
                }
                // Error energy over reference energy. ref 1.0 and err 1e-9 give -90 dB, which
                // passes -80. Identical renders print -999 and pass any limit; an all-zero
                // reference with any error is clamped by 1e-300 to a huge positive value and
                // fails.
                const double db = err > 0.0 ? 10.0 * std::log10(err / std::max(ref, 1e-300)) : -999.0;
                const bool ok = db <= limit;
                // Once any setting is over, status stays 1, but every setting is still checked and
                // printed.
                status |= !ok;
                std::printf("%-28s %8.1f dB %s\n", s.name, db, ok ? "ok" : "OVER");
            }
            return status;
        }
        // Any other command or argument count ends with exit status 2.
        std::fprintf(stderr, "usage: output_check render DIR | compare REFDIR DIR\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "output_check: %s\n", e.what());
        return 1;
    }
}
