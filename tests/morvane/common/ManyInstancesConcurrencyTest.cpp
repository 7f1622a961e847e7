// Eight product instances in one process, each on its own thread as a host
// with parallel tracks runs them: host automation every block, the idle tick
// between blocks, a state load from another thread half-way. Each instance's
// output equals its solo render, and no audio call allocates.

#include "MorvaneTestSupport.h"

#include "support/ZAllocationGuard.h"
#include "support/ZTestHost.h"

#include "ZInputBay.h"
#include "ZSignalLooper.h"
#include "ZXMLDocument.h"

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace osmy;
using namespace osmy::test;

namespace {

// Renders eight product instances first alone, one at a time, and then all together on eight
// threads. It checks that each concurrent render equals its solo render sample for sample, that
// its guarded audio calls made no allocation or free, and that its left channel carries energy.
// Each Instance builds its input from its seed, routes its output network into its looper,
// captures a preset holding a changed hum frequency and gate threshold, and then switches on the
// kEverythingOn settings. Render drives the looper block by block through a test host, sets
// HumDepth before every block, ticks after every block and loads the captured preset after block
// 24.
constexpr float kInstanceRate = 44100.0f;
constexpr int kInstanceBlock = 512;
// This also sets the block after which the preset is loaded: kBlocks / 2 = 24, so the rest of each
// render runs with the loaded state.
constexpr int kBlocks = 48; // about 0.56 s
constexpr int kInstances = 8;

using Signal = std::vector<std::vector<float>>;

Signal Material(int seed)
{
    std::mt19937 random(static_cast<unsigned>(seed));
    std::normal_distribution<float> noise(0.0f, 0.02f);
    const std::size_t frames = static_cast<std::size_t>(kInstanceBlock) * kBlocks;
    Signal in(2, std::vector<float>(frames));
    const float pitch = 220.0f + 55.0f * static_cast<float>(seed);
    for (std::size_t t = 0; t < frames; ++t) {
        const float time = static_cast<float>(t) / kInstanceRate;
        const float tone = 0.2f * std::sin(6.2831853f * pitch * time);
        const float hum = 0.05f * std::sin(6.2831853f * 50.0f * time);
        in[0][t] = tone + hum + (t % 7000 == 77 ? 0.7f : 0.0f) + noise(random);
        // The right channel carries the tone at 0.6 of the left's level and takes its own noise
        // draw, so each frame uses two draws in a fixed order.
        in[1][t] = 0.6f * tone + hum + noise(random);
    }
    return in;
}

// One instance with everything on and a state to load half-way.
class Instance
{
public:
    explicit Instance(int seed) : mSeed(seed), mIn(Material(seed))
    {
        mLooper = mProduct.app.GetSignalLooper();
        {
            // The two routes from the output network into the looper's input bay are added while
            // the Reconfiguration object lives. The inner block ends its life before the rate, the
            // block size and Configure are applied.
            ZSignalLooper::Reconfiguration reconfiguring(*mLooper);
            for (int c = 0; c < 2; ++c)
                mProduct.document->GetOutputNetwork()->AddRoute(c, mLooper->GetInputBay(), c);
        }
        mLooper->SetSampleRate(kInstanceRate);
        mLooper->SetBlockSize(kInstanceBlock);
        mLooper->Configure();
        // Exposes the document's elements as host parameters; the HumDepth search at the end of
        // the constructor looks through this list.
        mProduct.app.CollectExposedElements(mProduct.document);

        // The state loaded later: another hum and gate setting.
        mProduct.Find("HumFrequency")->SetZFloat(60.0f, false);
        // These values are written into the preset before the everything-on settings are applied,
        // so the preset holds them and not those settings. The gate threshold differs per seed;
        // seed 2 gives -42.
        mProduct.Find("NoiseGateThreshold")->SetZFloat(-40.0f - static_cast<float>(seed), false);
        mProduct.Tick();
        boost::shared_ptr<ZXMLElement> holder(new ZXMLElement());
        mProduct.document->WritePreset(holder);
        // The preset is kept as text so the loader thread can build a fresh XML document from it
        // on each render.
        mState.assign(holder->GetText(), holder->GetTextLength());

        for (const auto& [name, value] : kEverythingOn) {
            boost::shared_ptr<ZElement> element = mProduct.Find(name);
            // Discrete elements take the value truncated to int; all other elements take it as a
            // float.
            if (element->GetType() == ZDISCRETE)
                element->SetDiscrete(static_cast<int>(value), false);
            else
                element->SetZFloat(value, false);
        }
        mProduct.Tick();
        // If no parameter is named HumDepth, mAutomated stays empty.
        for (int i = 0; i < mProduct.app.GetParameterCount(); ++i)
            if (std::string(mProduct.app.GetParameter(i)->GetName()) == "HumDepth")
                mAutomated = mProduct.app.GetParameter(i);
    }

    // Runs the whole material; the audio calls are guarded.
    Signal Render()
    {
        Signal out(2, std::vector<float>(mIn[0].size(), 0.0f));
        // Counts are cleared at the start, so Allocations reports this render only.
        mGuard.ResetCounts();
        ZTestHost host(*mLooper, 2);
        for (int b = 0; b < kBlocks; ++b) {
            const std::size_t at = static_cast<std::size_t>(b) * kInstanceBlock;
            const float* ins[2] = {mIn[0].data() + at, mIn[1].data() + at};
            float* outs[2] = {out[0].data() + at, out[1].data() + at};
            // Only the parameter change and the block's processing lie between Arm and Disarm; the
            // preset load and the Tick run outside the guard.
            mGuard.Arm();
            // The automated value cycles through 10 to 39. For seed 1 at block 3 it is 10 + (21 +
            // 1) % 30 = 32.
            mProduct.app.SetParameterValue(mAutomated, 10.0f + static_cast<float>((b * 7 + mSeed) % 30));
            host.ProcessBlock(ins, outs, kInstanceBlock);
            mGuard.Disarm();
            // The loader thread is joined before the tick, so the load always completes between
            // two blocks and never overlaps ProcessBlock.
            if (b == kBlocks / 2) {
                std::thread loader([this] {
                    mProduct.document->LoadPreset(boost::shared_ptr<ZXMLDocument>(
                        new ZXMLDocument(mState.c_str(), static_cast<int>(mState.size()))));
                });
                loader.join();
            }
            mProduct.Tick();
        }
        // The guard counts per thread: read here, on the rendering thread.
        mAllocations = mGuard.GetAllocations() + mGuard.GetFrees();
        return out;
    }

    // Those of the last Render's audio calls.
    std::size_t Allocations() const { return mAllocations; }

private:
    // Besides choosing the material, the seed offsets the automation sequence for each instance.
    int mSeed;
    Signal mIn;
    MorvaneInstance mProduct;
    boost::shared_ptr<ZSignalLooper> mLooper;
    boost::shared_ptr<ZElement> mAutomated;
    std::string mState;
    ZAllocationGuard mGuard;
    std::size_t mAllocations = 0;
};

} // namespace

TEST(ManyInstancesConcurrencyTest, EightInstancesOnEightThreadsMatchTheirSoloRenders)
{
    MorvaneModule module;
    SettingsFolder settings;
    ZAlertCapture alerts;

    // Each solo render uses a fresh Instance of the same seed that is destroyed after it, so every
    // concurrent instance starts from the same state as its reference.
    std::vector<Signal> solo;
    for (int i = 0; i < kInstances; ++i)
        solo.push_back(Instance(i).Render());

    // Each instance sits behind a unique_ptr, so its address stays fixed while its thread and the
    // loader lambda use it.
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < kInstances; ++i)
        instances.push_back(std::make_unique<Instance>(i));
    // Sized in advance, so each thread only assigns its own slot and no thread resizes the vector.
    std::vector<Signal> together(kInstances);
    std::vector<std::thread> threads;
    for (int i = 0; i < kInstances; ++i)
        threads.emplace_back([&, i] { together[static_cast<std::size_t>(i)] = instances[static_cast<std::size_t>(i)]->Render(); });
    for (std::thread& thread : threads)
        thread.join();

    for (int i = 0; i < kInstances; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        // Read after every thread has joined; the value is the count its rendering thread stored.
        EXPECT_EQ(instances[k]->Allocations(), 0u) << "instance " << i;
        EXPECT_TRUE(together[k] == solo[k]) << "instance " << i << " differs from its solo render";
        double energy = 0.0;
        for (float x : together[k][0])
            energy += static_cast<double>(x) * x;
        // Energy above 1.0 on the left channel rules out a silent render, which would still equal
        // an equally silent solo render.
        EXPECT_GT(energy, 1.0) << "instance " << i;
    }
}
