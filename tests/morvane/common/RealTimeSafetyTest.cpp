// The audio thread of a running product never allocates or frees: 10 s of
// stereo through the whole chain with every module on, driven as a host drives
// the signal looper, with a host parameter change on the audio thread every
// block, the idle tick between blocks, and a whole-document state load from
// another thread while audio runs. The allocation guard counts the audio
// thread's calls only (the tick and the loader are outside it).

#include "MorvaneTestSupport.h"

#include "support/ZAllocationGuard.h"
#include "support/ZTestHost.h"

#include "ZBay.h"
#include "ZInputBay.h"
#include "ZSignalLooper.h"
#include "ZXMLDocument.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace osmy;
using namespace osmy::test;

namespace {

constexpr float kSafetyRate = 44100.0f;
constexpr int kSafetyBlock = 512;
constexpr int kTickEvery = 4; // blocks, about 41 ms

struct Automation
{
    const char* name;
    float low, high; // swept between these
};

class RealTimeSafetyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mProduct.document);
        mLooper = mProduct.app.GetSignalLooper();
        ASSERT_TRUE(mLooper);
        {
            ZSignalLooper::Reconfiguration reconfiguring(*mLooper);
            for (int c = 0; c < 2; ++c)
                mProduct.document->GetOutputNetwork()->AddRoute(c, mLooper->GetInputBay(), c);
        }
        mLooper->SetSampleRate(kSafetyRate);
        mLooper->SetBlockSize(kSafetyBlock);
        mLooper->Configure();
        mProduct.app.CollectExposedElements(mProduct.document);
    }

    // Speech-band tones with pauses, noise, mains hum and a click now and then.
    static std::vector<std::vector<float>> Input(int blocks)
    {
        std::mt19937 random(14);
        std::normal_distribution<float> noise(0.0f, 0.02f);
        std::vector<std::vector<float>> in(
            2, std::vector<float>(static_cast<std::size_t>(kSafetyBlock) * blocks));
        for (std::size_t t = 0; t < in[0].size(); ++t) {
            const float time = static_cast<float>(t) / kSafetyRate;
            const float tone =
                0.2f * std::sin(6.2831853f * 440.0f * time) * (std::fmod(time, 1.0f) < 0.6f ? 1.0f : 0.0f);
            const float hum = 0.05f * std::sin(6.2831853f * 50.0f * time) + 0.02f * std::sin(6.2831853f * 150.0f * time);
            const float click = t % 20000 == 777 ? 0.8f : 0.0f;
            in[0][t] = tone + hum + click + noise(random);
            in[1][t] = 0.8f * tone + hum + noise(random);
        }
        return in;
    }

    boost::shared_ptr<ZElement> Parameter(const char* name)
    {
        for (int i = 0; i < mProduct.app.GetParameterCount(); ++i)
            if (std::string(mProduct.app.GetParameter(i)->GetName()) == name)
                return mProduct.app.GetParameter(i);
        ADD_FAILURE() << "no host parameter " << name;
        return {};
    }

    // Runs `blocks` host blocks. The audio callback runs armed, and begins
    // with `onAudio(block)` (host parameter sets); `between(block)` runs
    // after it, unarmed (the host's other threads); the tick runs every
    // kTickEvery blocks unless `between` says the UI side is busy.
    void Run(int blocks, const std::function<void(int)>& onAudio, const std::function<bool(int)>& between)
    {
        const std::vector<std::vector<float>> in = Input(blocks);
        mOut.assign(2, std::vector<float>(in[0].size(), 0.0f));
        ZTestHost host(*mLooper, 2);
        for (int b = 0; b < blocks; ++b) {
            const std::size_t at = static_cast<std::size_t>(b) * kSafetyBlock;
            const float* ins[2] = {in[0].data() + at, in[1].data() + at};
            float* outs[2] = {mOut[0].data() + at, mOut[1].data() + at};
            mGuard.Arm();
            onAudio(b);
            host.ProcessBlock(ins, outs, kSafetyBlock);
            mGuard.Disarm();
            const bool uiBusy = between(b);
            if (!uiBusy && b % kTickEvery == kTickEvery - 1)
                mProduct.Tick();
        }
    }

    void ExpectSoundAndNoAllocation()
    {
        EXPECT_EQ(mGuard.GetAllocations(), 0u) << "allocations on the audio thread";
        EXPECT_EQ(mGuard.GetFrees(), 0u) << "frees on the audio thread";
        double energy = 0.0;
        bool finite = true;
        for (const auto& channel : mOut)
            for (float x : channel) {
                finite = finite && std::isfinite(x);
                energy += static_cast<double>(x) * x;
            }
        EXPECT_TRUE(finite);
        EXPECT_GT(energy, 1.0) << "the chain produced sound";
    }

    MorvaneModule mModule;
    SettingsFolder mSettings;
    ZAlertCapture mAlerts;
    MorvaneInstance mProduct;
    boost::shared_ptr<ZSignalLooper> mLooper;
    ZAllocationGuard mGuard;
    std::vector<std::vector<float>> mOut;
};

} // namespace

TEST_F(RealTimeSafetyTest, TenSecondsWithAutomationEveryBlockAndAStateLoadFromAnotherThread)
{
    // A state to load later: hum at 60 Hz with three harmonics, a lower gate.
    mProduct.Find("HumFrequency")->SetZFloat(60.0f, false);
    mProduct.Find("HumHarmonics")->SetDiscrete(2, false);
    mProduct.Find("NoiseGateThreshold")->SetZFloat(-40.0f, false);
    mProduct.Tick();
    boost::shared_ptr<ZXMLElement> holder(new ZXMLElement());
    mProduct.document->WritePreset(holder);
    const std::string state(holder->GetText(), holder->GetTextLength());
    ASSERT_NE(state.find("HumHarmonics"), std::string::npos);

    // Every module on, from the editor, taken up before the guarded run (see
    // ModuleSwitchesFromTheHost for switching them on the audio thread).
    for (const auto& [name, value] : kEverythingOn) {
        boost::shared_ptr<ZElement> element = mProduct.Find(name);
        ASSERT_TRUE(element) << name;
        if (element->GetType() == ZDISCRETE)
            element->SetDiscrete(static_cast<int>(value), false);
        else
            element->SetZFloat(value, false);
    }
    mProduct.Tick();
    Run(1, [](int) {}, [](int) { return false; });
    mGuard.ResetCounts();

    const Automation automation[] = {{"HumFrequency", 45.0f, 65.0f},     {"HumHarmonics", 0.0f, 8.0f},
                                     {"HumDepth", 10.0f, 40.0f},         {"NoiseGateThreshold", -50.0f, -10.0f},
                                     {"BroadBandAttack", 5.0f, 150.0f},  {"BroadBandRelease", 5.0f, 150.0f},
                                     {"BBFloorOffset", -6.0f, 6.0f},     {"ClickThreshold", 10.0f, 40.0f},
                                     {"CrackleThreshold", 10.0f, 40.0f}, {"ReductionSliderValues3", 0.0f, 40.0f}};
    std::vector<boost::shared_ptr<ZElement>> parameters;
    for (const Automation& a : automation)
        parameters.push_back(Parameter(a.name));

    constexpr int kBlocks = static_cast<int>(10 * kSafetyRate) / kSafetyBlock;
    std::thread loader;
    std::atomic<bool> loaded{false};
    Run(
        kBlocks,
        [&](int b) {
            const std::size_t i = static_cast<std::size_t>(b) % std::size(automation);
            const float phase = static_cast<float>(b % 97) / 96.0f;
            mProduct.app.SetParameterValue(parameters[i],
                                           automation[i].low + (automation[i].high - automation[i].low) * phase);
        },
        [&](int b) {
            if (b == kBlocks / 2) {
                // The host restores a state from its own thread while audio keeps running.
                loader = std::thread([&] {
                    mProduct.document->LoadPreset(boost::shared_ptr<ZXMLDocument>(
                        new ZXMLDocument(state.c_str(), static_cast<int>(state.size()))));
                    loaded = true;
                });
            }
            if (loader.joinable() && loaded)
                loader.join();
            // The tick never runs beside the loader: in a module the framework lock sees to that.
            return loader.joinable();
        });
    if (loader.joinable())
        loader.join();
    mProduct.Tick();

    ExpectSoundAndNoAllocation();
    EXPECT_TRUE(loaded.load());
}

TEST_F(RealTimeSafetyTest, ModuleSwitchesFromTheHost)
{
    // Every module switched on and off by host automation, on the audio thread, for 4 s.
    std::vector<std::pair<boost::shared_ptr<ZElement>, float>> switches;
    for (const auto& [name, value] : kEverythingOn)
        switches.emplace_back(Parameter(name), value);
    constexpr int kBlocks = static_cast<int>(4 * kSafetyRate) / kSafetyBlock;
    Run(
        kBlocks,
        [&](int b) {
            const auto& [element, on] = switches[static_cast<std::size_t>(b / 8) % switches.size()];
            // Each switch goes on for 8 blocks, then back off for the next one's turn.
            mProduct.app.SetParameterValue(element, (b / 8 / switches.size()) % 2 == 0 ? on : 0.0f);
        },
        [](int) { return false; });
    ExpectSoundAndNoAllocation();
}
