// Whatever set-up calls a host makes, in whatever order and however often
// (rates, block sizes, suspend and resume, parameter changes, audio in
// between), an instance resumed at a rate and block size then processes the
// same audio exactly as an instance freshly set up at that rate and block
// size, and its audio calls neither allocate nor free.

#include "support/ZAllocationGuard.h"

#include "ZHostedEffect.h"
#include "VstTestModule.h"
#include "ZVstModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace osmy;

namespace {

using Signal = std::vector<std::vector<float>>;

using test::HostSetting;
using test::kEverythingOn;
using test::LoadedModule;

// Tones, mains hum, hiss and the odd click: every module has something to do.
Signal Material(float rate, std::size_t frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    Signal in(2, std::vector<float>(frames));
    for (std::size_t t = 0; t < frames; ++t) {
        const float time = static_cast<float>(t) / rate;
        const float tone = 0.2f * std::sin(6.2831853f * 330.0f * time);
        const float hum = 0.05f * std::sin(6.2831853f * 50.0f * time);
        in[0][t] = tone + hum + (t % 5000 == 123 ? 0.7f : 0.0f) + noise(random);
        in[1][t] = 0.6f * tone + hum + noise(random);
    }
    return in;
}

void Apply(ZHostedEffect& fx, const HostSetting* settings, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const VstInt32 index = fx.FindParameter(settings[i].label);
        ASSERT_GE(index, 0) << settings[i].label;
        fx.SetParameter(index, settings[i].value);
    }
    fx.Idle();
}

// With `noiseOnly` the output is what the chain removed (the difference monitor's lines in use).
void SetEverythingOn(ZHostedEffect& fx, bool noiseOnly)
{
    Apply(fx, kEverythingOn, std::size(kEverythingOn));
    const HostSetting more[] = {{"Noise Gate Threshold", 0.0f}, {"Noise Only Mode", noiseOnly ? 1.0f : 0.0f}};
    Apply(fx, more, std::size(more));
}

// Processes `in` in host blocks of `block` frames (the last may be shorter).
Signal Render(ZHostedEffect& fx, const Signal& in, VstInt32 block, test::ZAllocationGuard& guard)
{
    Signal out(2, std::vector<float>(in[0].size(), 0.0f));
    for (std::size_t at = 0; at < in[0].size(); at += static_cast<std::size_t>(block)) {
        const VstInt32 n = static_cast<VstInt32>(std::min<std::size_t>(static_cast<std::size_t>(block), in[0].size() - at));
        float* ins[2] = {const_cast<float*>(in[0].data() + at), const_cast<float*>(in[1].data() + at)};
        float* outs[2] = {out[0].data() + at, out[1].data() + at};
        guard.Arm();
        fx.Process(ins, outs, n);
        guard.Disarm();
        fx.Idle();
    }
    return out;
}

struct Target
{
    float rate;
    VstInt32 block;
};

// A host's set-up calls drawn from `seed`: repeated and changing rates and
// block sizes, suspends and resumes, parameter moves (put back before the
// end) and audio through the instance between them.
void RandomSetUp(ZHostedEffect& fx, unsigned seed, bool noiseOnly, Target target, test::ZAllocationGuard& guard)
{
    static const float kRates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 0.0f, NAN};
    static const VstInt32 kBlocks[] = {512, 64, 4096, 1000, 1, 0};
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const HostSetting moved[] = {{"Broadband Mode", 0.0f}, {"Hum Mode", 0.0f}, {"Noise Gate Mode", 0.0f},
                                 {"Click and Crackle Mode", 0.0f}, {"Rumble Mode", 0.0f},
                                 {"Noise Only Mode", 1.0f}};
    VstInt32 block = 512; // the module keeps its last valid block size
    for (int step = 0, steps = 6 + static_cast<int>(pick(8)); step < steps; ++step) {
        switch (pick(6)) {
        case 0:
            fx.SetSampleRate(kRates[pick(std::size(kRates))]);
            break;
        case 1: {
            const VstInt32 frames = kBlocks[pick(std::size(kBlocks))];
            fx.SetBlockSize(frames);
            block = frames > 0 ? frames : block;
            break;
        }
        case 2:
            fx.Suspend();
            break;
        case 3:
            fx.Resume();
            break;
        case 4:
            Apply(fx, &moved[pick(std::size(moved))], 1);
            break;
        default: {
            if (!fx.IsResumed())
                fx.Resume();
            const float rate = fx.SampleRate() > 0.0f ? fx.SampleRate() : 44100.0f;
            Render(fx, Material(rate, 3 * static_cast<std::size_t>(block) + 700, seed), block, guard);
            break;
        }
        }
    }
    if (seed % 2 == 0) {
        // Audio at the final rate and block size just before the restart: nothing is remade then.
        fx.SetSampleRate(target.rate);
        fx.SetBlockSize(target.block);
        if (!fx.IsResumed())
            fx.Resume();
        Render(fx, Material(target.rate, 2 * static_cast<std::size_t>(target.block) + 3000, seed), target.block, guard);
    }
    SetEverythingOn(fx, noiseOnly);
}

} // namespace

TEST(InstanceSetUpVstTest, AnySetUpSequenceProcessesLikeAFreshInstance)
{
    const Target targets[] = {{44100.0f, 512}, {48000.0f, 64}, {44100.0f, 4096}, {96000.0f, 1000}};
    for (unsigned seed = 1; seed <= 8; ++seed) {
        const Target target = targets[seed % std::size(targets)];
        const Signal in = Material(target.rate, static_cast<std::size_t>(target.rate * 0.4f), 99);
        const bool noiseOnly = seed % 3 != 1;
        test::ZAllocationGuard guard;

        ZHostedEffect fresh(LoadedModule(), ZHostOptions());
        SetEverythingOn(fresh, noiseOnly);
        fresh.SetSampleRate(target.rate);
        fresh.SetBlockSize(target.block);
        fresh.Resume();
        const Signal expected = Render(fresh, in, target.block, guard);

        ZHostedEffect used(LoadedModule(), ZHostOptions());
        SetEverythingOn(used, noiseOnly);
        RandomSetUp(used, seed, noiseOnly, target, guard);
        // The host's usual restart: suspend, rate, block size, resume.
        used.Suspend();
        used.SetSampleRate(target.rate);
        used.SetBlockSize(target.block);
        used.Resume();
        const Signal got = Render(used, in, target.block, guard);

        EXPECT_TRUE(got == expected) << "set-up sequence " << seed;
        EXPECT_EQ(guard.GetAllocations() + guard.GetFrees(), 0u) << "set-up sequence " << seed;
        double energy = 0.0;
        for (float x : got[0])
            energy += static_cast<double>(x) * x;
        EXPECT_GT(energy, 1.0) << "set-up sequence " << seed;
    }
}
