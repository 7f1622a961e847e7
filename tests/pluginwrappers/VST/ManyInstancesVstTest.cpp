// Eight instances of purlane_vst.so in one process, each processing on its own
// thread as a host with parallel tracks does, with the module's service
// thread ticking beside them: host automation every block, the host's idle
// call between blocks, a state (bank chunk) loaded from another thread
// half-way. Each instance's output equals its solo render, and no audio call
// allocates or frees.

#include "support/ZAllocationGuard.h"

#include "ZHostedEffect.h"
#include "VstTestModule.h"
#include "ZVstModule.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace osmy;

namespace {

constexpr float kRate = 44100.0f;
constexpr VstInt32 kBlock = 512;
constexpr int kBlocks = 48; // about 0.56 s
constexpr int kInstances = 8;

using Signal = std::vector<std::vector<float>>;

using test::HostSetting;
using test::kEverythingOn;
using test::LoadedModule;

Signal Material(int seed)
{
    std::mt19937 random(static_cast<unsigned>(seed));
    std::normal_distribution<float> noise(0.0f, 0.02f);
    Signal in(2, std::vector<float>(static_cast<std::size_t>(kBlock) * kBlocks));
    const float pitch = 220.0f + 55.0f * static_cast<float>(seed);
    for (std::size_t t = 0; t < in[0].size(); ++t) {
        const float time = static_cast<float>(t) / kRate;
        const float tone = 0.2f * std::sin(6.2831853f * pitch * time);
        const float hum = 0.05f * std::sin(6.2831853f * 50.0f * time);
        in[0][t] = tone + hum + (t % 7000 == 77 ? 0.7f : 0.0f) + noise(random);
        in[1][t] = 0.6f * tone + hum + noise(random);
    }
    return in;
}

class Instance
{
public:
    explicit Instance(int seed) : mSeed(seed), mIn(Material(seed)), mFx(LoadedModule(), ZHostOptions())
    {
        // The state loaded half-way: another hum frequency and gate threshold.
        mFx.SetParameter(Param("Hum Frequency"), 0.2f + 0.01f * static_cast<float>(seed));
        mFx.SetParameter(Param("Noise Gate Threshold"), 0.3f);
        mFx.Idle();
        mState = mFx.GetChunk(false);
        for (const HostSetting& s : kEverythingOn)
            mFx.SetParameter(Param(s.label), s.value);
        mFx.SetSampleRate(kRate);
        mFx.SetBlockSize(kBlock);
        mFx.Resume();
        mFx.Idle();
        mAutomated = Param("Hum Depth");
    }

    Signal Render()
    {
        Signal out(2, std::vector<float>(mIn[0].size(), 0.0f));
        mGuard.ResetCounts();
        AEffect* effect = mFx.Effect();
        for (int b = 0; b < kBlocks; ++b) {
            const std::size_t at = static_cast<std::size_t>(b) * kBlock;
            float* ins[2] = {mIn[0].data() + at, mIn[1].data() + at};
            float* outs[2] = {out[0].data() + at, out[1].data() + at};
            mGuard.Arm();
            effect->processReplacing(effect, ins, outs, kBlock);
            // Automation after the block: whichever of the idle call and the module's own
            // tick carries it, it reaches the next block, as in the solo render.
            effect->setParameter(effect, mAutomated, static_cast<float>((b * 7 + mSeed) % 30) / 30.0f);
            mGuard.Disarm();
            if (b == kBlocks / 2) {
                std::thread loader([this] { mLoaded = mFx.SetChunk(mState, false); });
                loader.join();
            }
            mFx.Idle();
        }
        // The guard counts per thread: read here, on the rendering thread.
        mAllocations = mGuard.GetAllocations() + mGuard.GetFrees();
        return out;
    }

    // Those of the last Render's audio calls.
    std::size_t Allocations() const { return mAllocations; }
    bool Loaded() const { return mLoaded; }

private:
    VstInt32 Param(const char* label)
    {
        const VstInt32 index = mFx.FindParameter(label);
        EXPECT_GE(index, 0) << label;
        return index;
    }

    int mSeed;
    Signal mIn;
    ZHostedEffect mFx;
    VstInt32 mAutomated = -1;
    std::string mState;
    bool mLoaded = false;
    test::ZAllocationGuard mGuard;
    std::size_t mAllocations = 0;
};

} // namespace

TEST(ManyInstancesVstTest, EightInstancesOnEightThreadsMatchTheirSoloRenders)
{
    std::vector<Signal> solo;
    for (int i = 0; i < kInstances; ++i)
        solo.push_back(Instance(i).Render());

    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < kInstances; ++i)
        instances.push_back(std::make_unique<Instance>(i));
    std::vector<Signal> together(kInstances);
    std::vector<std::thread> threads;
    for (int i = 0; i < kInstances; ++i)
        threads.emplace_back([&, i] {
            together[static_cast<std::size_t>(i)] = instances[static_cast<std::size_t>(i)]->Render();
        });
    for (std::thread& thread : threads)
        thread.join();

    for (int i = 0; i < kInstances; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        EXPECT_EQ(instances[k]->Allocations(), 0u) << "instance " << i;
        EXPECT_TRUE(instances[k]->Loaded()) << "instance " << i;
        EXPECT_TRUE(together[k] == solo[k]) << "instance " << i << " differs from its solo render";
        double energy = 0.0;
        for (float x : together[k][0])
            energy += static_cast<double>(x) * x;
        EXPECT_GT(energy, 1.0) << "instance " << i;
    }
}

// A host that unloads the module after its instances are gone: the module's
// detach takes its process-wide tables and service loop with it, so the leak
// checker of the sanitizer build finds nothing at exit but the FFT library's
// plan cache (suppressed; other plug-ins in the process may share it). Before,
// the retired service loop and its queues were left behind.
TEST(ManyInstancesVstTest, UnloadingTheModuleLeavesNothingBehind)
{
    auto module = boost::make_shared<ZVstModule>(PURLANE_VST_MODULE);
    {
        ZHostedEffect first(module, ZHostOptions());
        ZHostedEffect second(module, ZHostOptions());
        second.SetParameter(second.FindParameter("Hum Mode"), 1.0f);
        second.Idle();
        second.SetBlockSize(kBlock);
        second.Resume();
        Signal in = Material(1);
        float* ins[2] = {in[0].data(), in[1].data()};
        Signal out(2, std::vector<float>(kBlock));
        float* outs[2] = {out[0].data(), out[1].data()};
        second.Process(ins, outs, kBlock);
    }
    module.reset();
    SUCCEED();
}
