// purlane_vst.so's audio thread never allocates or frees: 10 s of stereo
// through the VST entry points with every module on, a host parameter change
// (setParameter) every block, the module's own service thread ticking beside
// the audio, and a state (bank chunk) loaded from another thread while audio
// runs. The allocation guard counts the audio thread's calls only.

#include "support/ZAllocationGuard.h"

#include "ZHostedEffect.h"
#include "VstTestModule.h"
#include "ZVstModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace osmy;

namespace {

using test::HostSetting;
using test::kEverythingOn;
using test::LoadedModule;

} // namespace

TEST(RealTimeSafetyTest, VstEntryPointsTenSecondsWithAutomationAndAStateLoadFromAnotherThread)
{
    constexpr float kRate = 44100.0f;
    constexpr VstInt32 kBlock = 512;
    ZHostedEffect fx(LoadedModule(), ZHostOptions());
    auto param = [&](const char* label) {
        const VstInt32 index = fx.FindParameter(label);
        EXPECT_GE(index, 0) << label;
        return index;
    };

    // A state to restore later: hum at a higher frequency with three harmonics.
    fx.SetParameter(param("Hum Frequency"), 0.3f);
    fx.SetParameter(param("Hum Harmonics"), 0.25f);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the module's ticks take it up
    const std::string state = fx.GetChunk(false);
    ASSERT_FALSE(state.empty());

    for (const HostSetting& s : kEverythingOn)
        fx.SetParameter(param(s.label), s.value);
    fx.SetSampleRate(kRate);
    fx.SetBlockSize(kBlock);
    fx.Resume();

    // Material: tones with pauses, noise, hum and a click now and then.
    constexpr int kBlocks = static_cast<int>(10 * kRate) / kBlock;
    std::mt19937 random(14);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> left(static_cast<std::size_t>(kBlock) * kBlocks), right(left.size());
    for (std::size_t t = 0; t < left.size(); ++t) {
        const float time = static_cast<float>(t) / kRate;
        const float tone = 0.2f * std::sin(6.2831853f * 440.0f * time) * (std::fmod(time, 1.0f) < 0.6f ? 1.0f : 0.0f);
        const float hum = 0.05f * std::sin(6.2831853f * 50.0f * time);
        left[t] = tone + hum + (t % 20000 == 777 ? 0.8f : 0.0f) + noise(random);
        right[t] = 0.8f * tone + hum + noise(random);
    }
    std::vector<float> outLeft(left.size()), outRight(left.size());

    // The switches are taken up first: the module's ticks carry them to the
    // chain, which the first blocks drain (unguarded).
    for (int b = 0; b < 8; ++b) {
        float* in[] = {left.data(), right.data()};
        float* out[] = {outLeft.data(), outRight.data()};
        fx.Process(in, out, kBlock);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }

    const struct
    {
        const char* label;
        float low, high;
    } automation[] = {{"Hum Frequency", 0.0f, 0.3f}, {"Hum Depth", 0.2f, 1.0f}, {"Noise Gate Threshold", 0.1f, 0.9f},
                      {"Broadband Attack", 0.0f, 1.0f}, {"Broadband Release", 0.0f, 1.0f},
                      {"Crackle Threshold", 0.0f, 0.5f}, {"Click Threshold", 0.1f, 0.6f}};
    std::vector<VstInt32> indexes;
    for (const auto& a : automation)
        indexes.push_back(param(a.label));

    test::ZAllocationGuard guard;
    std::thread loader;
    std::atomic<bool> loaded{false};
    for (int b = 0; b < kBlocks; ++b) {
        const std::size_t at = static_cast<std::size_t>(b) * kBlock;
        float* in[] = {left.data() + at, right.data() + at};
        float* out[] = {outLeft.data() + at, outRight.data() + at};
        const std::size_t i = static_cast<std::size_t>(b) % std::size(automation);
        const float phase = static_cast<float>(b % 97) / 96.0f;
        guard.Arm();
        fx.Effect()->setParameter(fx.Effect(), indexes[i],
                                  automation[i].low + (automation[i].high - automation[i].low) * phase);
        fx.Effect()->processReplacing(fx.Effect(), in, out, kBlock);
        guard.Disarm();
        if (b == kBlocks / 2)
            loader = std::thread([&] { loaded = fx.SetChunk(state, false); });
        // Let the module's ticks run between blocks now and then (about 1 s of them in all).
        if (b % 8 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    loader.join();

    EXPECT_EQ(guard.GetAllocations(), 0u) << "allocations on the audio thread";
    EXPECT_EQ(guard.GetFrees(), 0u) << "frees on the audio thread";
    EXPECT_TRUE(loaded.load()) << "the state loaded";
    double energy = 0.0;
    bool finite = true;
    for (std::size_t t = 0; t < outLeft.size(); ++t) {
        finite = finite && std::isfinite(outLeft[t]) && std::isfinite(outRight[t]);
        energy += static_cast<double>(outLeft[t]) * outLeft[t];
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 1.0) << "the chain produced sound";
}

// A host may start a new audio thread at any time (a track added, a device changed): the very
// first call on it must not allocate either. The module keeps no thread-locals on the audio
// path, since glibc allocates a loaded module's thread-local block on a thread's first touch.
TEST(RealTimeSafetyTest, VstFirstAudioCallOnAFreshThreadAllocatesNothing)
{
    constexpr VstInt32 kBlock = 256;
    ZHostedEffect fx(LoadedModule(), ZHostOptions());
    for (const HostSetting& s : kEverythingOn)
        fx.SetParameter(fx.FindParameter(s.label), s.value);
    fx.SetSampleRate(44100.0f);
    fx.SetBlockSize(kBlock);
    fx.Resume();
    const VstInt32 depth = fx.FindParameter("Hum Depth");
    ASSERT_GE(depth, 0);

    std::vector<float> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
    for (std::size_t t = 0; t < left.size(); ++t)
        left[t] = right[t] = 0.1f * std::sin(0.05f * static_cast<float>(t));
    float* in[] = {left.data(), right.data()};
    float* out[] = {outLeft.data(), outRight.data()};
    // The settings are taken up on the creating thread first, as a host's first blocks would.
    for (int b = 0; b < 4; ++b)
        fx.Process(in, out, kBlock);

    AEffect* effect = fx.Effect();
    const struct
    {
        const char* first;
        void (*call)(AEffect*, float**, float**, VstInt32);
    } cases[] = {
        {"processReplacing", [](AEffect* e, float** i, float** o, VstInt32 n) { e->processReplacing(e, i, o, n); }},
        {"process", [](AEffect* e, float** i, float** o, VstInt32 n) { e->process(e, i, o, n); }},
        {"setParameter", [](AEffect* e, float**, float**, VstInt32) { e->setParameter(e, 0, 0.5f); }},
        {"getParameter", [](AEffect* e, float**, float**, VstInt32) { static_cast<void>(e->getParameter(e, 0)); }},
    };
    for (const auto& c : cases) {
        std::size_t allocations = 1, frees = 1;
        // Each case on a thread of its own that has never called the module.
        std::thread audio([&] {
            test::ZAllocationGuard guard;
            guard.Arm();
            c.call(effect, in, out, kBlock);
            effect->setParameter(effect, depth, 0.3f);
            effect->processReplacing(effect, in, out, kBlock);
            guard.Disarm();
            allocations = guard.GetAllocations();
            frees = guard.GetFrees();
        });
        audio.join();
        EXPECT_EQ(allocations, 0u) << "first call " << c.first;
        EXPECT_EQ(frees, 0u) << "first call " << c.first;
    }
    for (float x : outLeft)
        ASSERT_TRUE(std::isfinite(x));
}
