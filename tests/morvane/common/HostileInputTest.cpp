// No input leaves the product stuck: a hostile event (infinities, NaN, huge
// finite samples, a full-scale square wave) in the middle of ordinary
// material, through each module alone and through the whole chain. The
// output stays finite, and once the chain's latency plus one analysis window
// has passed after the event, it is the output of the same material without
// the event again. The audio calls allocate nothing.

#include "MorvaneTestSupport.h"

#include "support/ZAllocationGuard.h"
#include "support/ZTestHost.h"

#include "ZInputBay.h"
#include "ZSignalLooper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace osmy;
using namespace osmy::test;

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;
constexpr std::size_t kEventAt = 44100; // 1 s of ordinary material first
// The longest memory in the chain: the adaptive broadband floor forgets over
// its adapt time (1 s here; the user may choose up to 30 s), the click
// detector's statistics and the gate's release from full scale take less, and
// in the whole chain they follow one another: 1.5 s covers them.
// "Normal": in every window of 2048 frames, the difference from the
// undisturbed output is 20 dB below it.
constexpr std::size_t kAnalysisWindow = 66150;
constexpr std::size_t kWindow = 2048;
constexpr double kResidual = 1e-2;

using Signal = std::vector<std::vector<float>>;
using Settings = std::vector<std::pair<const char*, float>>;

struct Module
{
    const char* name;
    Settings settings;
};

const Module kModules[] = {
    {"Hum", {{"HumFrequency", 50}, {"HumMode", 1}, {"HumHarmonics", 8}, {"RumbleMode", 1}, {"RumbleFrequency", 60}}},
    {"ClickCrackle", {{"ClickCrackleMode", 1}, {"CrackleThreshold", 10}, {"ClickThreshold", 10}}},
    {"BroadBand", {{"BroadBandMode", 1}, {"BroadBandAdaptive", 1}, {"BBAdaptTime", 1}}},
    {"Gate", {{"NoiseGateMode", 1}, {"NoiseGateThreshold", -30}}},
    {"Everything",
     {{"HumFrequency", 50}, {"HumMode", 1}, {"HumHarmonics", 8}, {"RumbleMode", 1}, {"RumbleFrequency", 60},
      {"ClickCrackleMode", 1}, {"CrackleThreshold", 10}, {"ClickThreshold", 10}, {"BroadBandMode", 1},
      {"BroadBandAdaptive", 1}, {"BBAdaptTime", 1}, {"NoiseGateMode", 1}, {"NoiseGateThreshold", -30}}},
};

struct Event
{
    const char* name;
    float value;         // written over the material
    std::size_t length;  // frames
    bool square = false; // alternate the sign every 220 frames (100 Hz)
};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

const Event kEvents[] = {
    {"inf", kInf, 1},          {"minus_inf", -kInf, 1},     {"nan", kNaN, 1},  {"nan_burst", kNaN, 300},
    {"huge_1e20", 1e20f, 1},   {"huge_1e30", 1e30f, 1},     {"huge_burst", -1e30f, 300},
    {"full_scale_square", 1.0f, 22050, true},
};

// Tones with pauses, noise and mains hum.
Signal Material(std::size_t frames)
{
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    Signal in(2, std::vector<float>(frames));
    for (std::size_t t = 0; t < frames; ++t) {
        const float time = static_cast<float>(t) / kRate;
        const float tone = 0.2f * std::sin(6.2831853f * 440.0f * time) * (std::fmod(time, 0.5f) < 0.3f ? 1.0f : 0.0f);
        const float hum = 0.05f * std::sin(6.2831853f * 50.0f * time);
        in[0][t] = tone + hum + noise(random);
        in[1][t] = 0.7f * tone + hum + noise(random);
    }
    return in;
}

class Product
{
public:
    explicit Product(const Settings& settings)
    {
        mLooper = mProduct.app.GetSignalLooper();
        {
            ZSignalLooper::Reconfiguration reconfiguring(*mLooper);
            for (int c = 0; c < 2; ++c)
                mProduct.document->GetOutputNetwork()->AddRoute(c, mLooper->GetInputBay(), c);
        }
        mLooper->SetSampleRate(kRate);
        mLooper->SetBlockSize(kBlock);
        mLooper->Configure();
        for (const auto& [name, value] : settings) {
            boost::shared_ptr<ZElement> element = mProduct.Find(name);
            EXPECT_TRUE(element) << name;
            if (!element)
                continue;
            if (element->GetType() == ZDISCRETE)
                element->SetDiscrete(static_cast<int>(value), false);
            else
                element->SetZFloat(value, false);
        }
        mProduct.Tick();
    }

    std::size_t Latency() { return static_cast<std::size_t>(mProduct.document->GetNetworkLatency()); }

    Signal Run(const Signal& in, ZAllocationGuard& guard)
    {
        ZTestHost host(*mLooper, 2);
        host.SetGuard(&guard);
        return host.Run(in, kBlock);
    }

private:
    MorvaneModule mModule;
    SettingsFolder mSettings;
    ZAlertCapture mAlerts;
    MorvaneInstance mProduct;
    boost::shared_ptr<ZSignalLooper> mLooper;
};

void PrintTo(const Module& module, std::ostream* os) { *os << module.name; }

class HostileInputTest : public ::testing::TestWithParam<Module>
{};

TEST_P(HostileInputTest, OutputStaysFiniteAndRecovers)
{
    const Module& module = GetParam();
    std::size_t latency = 0;
    Signal reference;
    {
        Product product(module.settings);
        latency = product.Latency();
        ZAllocationGuard guard;
        reference = product.Run(Material(kEventAt + 30000 + latency + kAnalysisWindow + 8192), guard);
    }
    const std::size_t frames = reference[0].size();
    for (const Event& event : kEvents) {
        SCOPED_TRACE(event.name);
        Signal in = Material(frames);
        for (std::size_t t = 0; t < event.length; ++t) {
            const float sign = event.square && (t / 220) % 2 == 1 ? -1.0f : 1.0f;
            in[0][kEventAt + t] = sign * event.value;
            in[1][kEventAt + t] = sign * event.value;
        }
        Product product(module.settings);
        ZAllocationGuard guard;
        const Signal out = product.Run(in, guard);
        EXPECT_EQ(guard.GetAllocations(), 0u);
        EXPECT_EQ(guard.GetFrees(), 0u);

        const std::size_t normalFrom = kEventAt + event.length + latency + kAnalysisWindow;
        ASSERT_LT(normalFrom + 4096, frames);
        for (std::size_t c = 0; c < 2; ++c) {
            std::size_t nonFinite = 0;
            for (float x : out[c])
                nonFinite += std::isfinite(x) ? 0 : 1;
            EXPECT_EQ(nonFinite, 0u) << event.name << ", channel " << c;
            // Normal again: in every window after that, what differs from the
            // undisturbed output lies well below it.
            double worst = 0.0;
            for (std::size_t from = normalFrom; from + kWindow <= frames; from += kWindow) {
                double difference = 0.0, energy = 0.0;
                for (std::size_t t = from; t < from + kWindow; ++t) {
                    const double d = static_cast<double>(out[c][t]) - reference[c][t];
                    difference += d * d;
                    energy += static_cast<double>(reference[c][t]) * reference[c][t];
                }
                const double ratio = std::isfinite(difference) ? difference / std::max(energy, 1e-12) : 1e300;
                worst = std::max(worst, ratio);
            }
            EXPECT_LE(worst, kResidual) << event.name << ", channel " << c << ": residual "
                                        << 10.0 * std::log10(worst) << " dB (latency " << latency << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, HostileInputTest, ::testing::ValuesIn(kModules),
                         [](const ::testing::TestParamInfo<Module>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Hot floating-point audio is not damaged: a bypassed chain passes every finite
// sample bit-exact (non-finite ones become silence where they enter), and a
// module that processes does not clip material beyond +12 dBFS.
struct HotCase
{
    const char* name;
    Settings settings;
    bool bypassed;
};

const Settings kAllBypassed = {{"HumMode", 0},          {"RumbleMode", 0},    {"ClickCrackleMode", 0},
                               {"BroadBandMode", 0},    {"NoiseGateMode", 0}};

std::vector<HotCase> HotCases()
{
    std::vector<HotCase> cases = {{"AllBypassed", kAllBypassed, true}};
    for (const Module& module : kModules) {
        Settings settings = kAllBypassed;
        settings.insert(settings.end(), module.settings.begin(), module.settings.end());
        cases.push_back({module.name, settings, false});
    }
    return cases;
}

void PrintTo(const HotCase& c, std::ostream* os) { *os << c.name; }

class HotAudioTest : public ::testing::TestWithParam<HotCase>
{};

TEST_P(HotAudioTest, FiniteHotAudioIsNeverClipped)
{
    const HotCase& hot = GetParam();
    // Material 32 dB up: tones peak at 8 (+18 dBFS), hum at 2.
    Signal in = Material(3 * 44100);
    for (auto& channel : in)
        for (float& x : channel)
            x *= 40.0f;
    // Spikes far beyond any ceiling, and non-finite samples.
    const float spikes[] = {4.0000005f, -8.0f, 100.0f, 67108872.0f, 1e20f, -1e30f, 3e38f, kInf, kNaN};
    for (std::size_t i = 0; i < std::size(spikes); ++i)
        for (auto& channel : in)
            channel[44100 + 1000 * i] = spikes[i];

    Product product(hot.settings);
    const std::size_t latency = product.Latency();
    ZAllocationGuard guard;
    const Signal out = product.Run(in, guard);
    EXPECT_EQ(guard.GetAllocations(), 0u);
    for (std::size_t c = 0; c < 2; ++c) {
        std::size_t nonFinite = 0, changed = 0;
        float inPeak = 0.0f, outPeak = 0.0f;
        // The last host block may still be on its way.
        for (std::size_t t = 0; t + latency + kBlock < out[c].size(); ++t) {
            const float x = std::isfinite(in[c][t]) ? in[c][t] : 0.0f;
            const float y = out[c][t + latency];
            nonFinite += std::isfinite(y) ? 0 : 1;
            changed += y == x && std::signbit(y) == std::signbit(x) ? 0 : 1;
            // The tones, away from the spikes.
            if (t < 44100 || t > 60000) {
                inPeak = std::max(inPeak, std::fabs(x));
                outPeak = std::max(outPeak, std::fabs(y));
            }
        }
        EXPECT_EQ(nonFinite, 0u) << "channel " << c;
        if (hot.bypassed) {
            EXPECT_EQ(changed, 0u) << "channel " << c << " (latency " << latency << ")";
        }
        EXPECT_GT(outPeak, 0.85f * inPeak) << "channel " << c;
        // Each spike comes through (processing may smear it, never hold it at a ceiling),
        // unless the click repair is on: a lone spike is a click, repaired whatever its size.
        const bool repairsClicks =
            std::any_of(hot.settings.begin(), hot.settings.end(),
                        [](const auto& s) { return std::string(s.first) == "ClickCrackleMode" && s.second == 1; });
        for (std::size_t i = 3; i < 7; ++i) {
            if (repairsClicks) {
                EXPECT_LT(std::fabs(out[c][44100 + 1000 * i + latency]), 8.0f) << "spike " << spikes[i];
                continue;
            }
            const std::size_t t = 44100 + 1000 * i + latency;
            EXPECT_NEAR(out[c][t], spikes[i], std::fabs(spikes[i]) * 1e-3f) << "spike " << spikes[i] << ", channel " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, HotAudioTest, ::testing::ValuesIn(HotCases()),
                         [](const ::testing::TestParamInfo<HotCase>& info) { return std::string(info.param.name); });

} // namespace
