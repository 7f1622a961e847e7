// The broadband band curves edited from every side while audio runs: the host sets
// band values on the audio thread every block and from another thread, a user
// drags a band slider (events pumped on a thread of their own with the framework
// lock held, as the module's service thread pumps X), and a state is loaded from
// another thread. The audio thread reads its own copies of the curves, so nothing
// races (ThreadSanitizer), it never allocates, and afterwards both copies hold the
// same curves with the newest edit in them.

#include "ProductViewsTestSupport.h"

#include "support/ZAllocationGuard.h"
#include "support/ZTestHost.h"

#include "ZBay.h"
#include "ZFrameworkLock.h"
#include "ZInputBay.h"
#include "ZPublishedBuffer.h"
#include "ZSignalLooper.h"
#include "ZXMLDocument.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace osmy;
using namespace osmy::test;

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

class BandEditConcurrencyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        group.reset(new ZMorvaneBroadBandSliderGroup("BroadBandSliderGroup", &w.product.app));
        w.Add(group);
        looper = w.product.app.GetSignalLooper();
        ASSERT_TRUE(looper);
        {
            ZSignalLooper::Reconfiguration reconfiguring(*looper);
            for (int c = 0; c < 2; ++c)
                w.product.document->GetOutputNetwork()->AddRoute(c, looper->GetInputBay(), c);
        }
        looper->SetSampleRate(kRate);
        looper->SetBlockSize(kBlock);
        looper->Configure();
        w.product.app.CollectExposedElements(w.product.document);
        w.product.Find("BroadBandMode")->SetDiscrete(1, false);
        w.product.Tick();
    }

    // Noise with a tone: every band has something to reduce.
    std::vector<std::vector<float>> Input(int blocks)
    {
        std::mt19937 random(35);
        std::normal_distribution<float> noise(0.0f, 0.05f);
        std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<std::size_t>(kBlock) * blocks));
        for (std::size_t t = 0; t < in[0].size(); ++t) {
            const float tone = 0.2f * std::sin(6.2831853f * 440.0f * static_cast<float>(t) / kRate);
            in[0][t] = tone + noise(random);
            in[1][t] = 0.5f * tone + noise(random);
        }
        return in;
    }

    boost::shared_ptr<ZElement> Band(const char* prefix, int n)
    {
        return w.product.Find((prefix + std::to_string(n)).c_str());
    }

    // The curve as the application side holds it (what a state saves).
    std::vector<float> Curve(const char* name)
    {
        const ZBuffer* b = w.product.Find(name)->GetZBuffer();
        return std::vector<float>(b->GetData(), b->GetData() + b->GetLength());
    }
    // The thresholds as the processing side last published them.
    std::vector<float> Processed(const char* name)
    {
        boost::shared_ptr<ZPublishedBuffer> published = ZPublishedBuffer::Find(w.product.Find(name).get());
        if (!published)
            return {};
        published->Take();
        return std::vector<float>(published->Read(), published->Read() + published->GetLength());
    }
    static float Mean(const std::vector<float>& curve, ZMorvaneBroadBandSliderGroup::BandRange r)
    {
        float sum = 0.0f;
        for (int i = r.first; i < r.second; ++i)
            sum += curve[static_cast<std::size_t>(i)];
        return sum / static_cast<float>(r.second - r.first);
    }

    ProductWindow w;
    boost::shared_ptr<ZMorvaneBroadBandSliderGroup> group;
    boost::shared_ptr<ZSignalLooper> looper;
};

} // namespace

TEST_F(BandEditConcurrencyTest, HostBandValuesADragAndAStateLoadWhileAudioRuns)
{
    // The state loaded half-way: a lower reduction in band 10.
    Band("ReductionSliderValues", 10)->SetZFloat(5.0f, false);
    w.product.Tick();
    boost::shared_ptr<ZXMLElement> holder(new ZXMLElement());
    w.product.document->WritePreset(holder);
    const std::string state(holder->GetText(), holder->GetTextLength());
    Band("ReductionSliderValues", 10)->SetZFloat(15.0f, false);
    w.product.Tick();

    // At least 240 blocks, and 40 more once the state is in: while it loads (slowly under
    // a sanitizer) the blocks are silent. The audio thread keeps time as a host's does, so
    // it never races through the load; a minute without the state loaded is a failure.
    constexpr int kBlocks = 240;
    constexpr int kMaterialBlocks = 64;
    constexpr int kTail = 20;
    const std::vector<std::vector<float>> in = Input(kMaterialBlocks);
    std::atomic<bool> running{true};
    std::atomic<bool> loaded{false};
    std::atomic<int> played{0};
    ZAllocationGuard guard;
    const boost::shared_ptr<ZElement> onAudio[] = {Band("ReductionSliderValues", 7), Band("ReductionSliderValues", 8),
                                                   Band("ThresholdSliderValues", 2)};
    const boost::shared_ptr<ZElement> elsewhere = Band("ThresholdSliderValues", 11);

    double before = 0.0, tail[kTail] = {};
    bool finite = true;
    std::size_t allocations = 0, frees = 0; // the guard counts per thread: read on the audio thread
    std::thread audio([&] {
        ZTestHost host(*looper, 2);
        std::vector<std::vector<float>> out(2, std::vector<float>(kBlock));
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0, afterLoad = 0; b < kBlocks || afterLoad < 40; ++b) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
                break;
            const bool wasLoaded = loaded;
            const std::size_t at = static_cast<std::size_t>(b % kMaterialBlocks) * kBlock;
            const float* ins[2] = {in[0].data() + at, in[1].data() + at};
            float* outs[2] = {out[0].data(), out[1].data()};
            guard.Arm();
            // The host's automation of three bands, on its audio thread.
            const float phase = static_cast<float>(b % 41) / 40.0f;
            w.product.app.SetParameterValue(onAudio[b % 2], 40.0f * phase);
            w.product.app.SetParameterValue(onAudio[2], -96.0f + 60.0f * phase);
            host.ProcessBlock(ins, outs, kBlock);
            guard.Disarm();
            double energy = 0.0;
            for (const auto& channel : out)
                for (float x : channel) {
                    finite = finite && std::isfinite(x);
                    energy += static_cast<double>(x) * x;
                }
            if (b < kBlocks / 2)
                before += energy;
            tail[b % kTail] = energy;
            ++played;
            afterLoad += wasLoaded;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        allocations = guard.GetAllocations();
        frees = guard.GetFrees();
        running = false;
    });
    std::thread automation([&] {
        for (int i = 0; running; ++i) {
            w.product.app.SetParameterValue(elsewhere, -90.0f + static_cast<float>(i % 60));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::thread loader([&] {
        while (played < kBlocks / 2 && running) // half-way through
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        ZFrameworkLockGuard lock;
        w.product.document->LoadPreset(
            boost::shared_ptr<ZXMLDocument>(new ZXMLDocument(state.c_str(), static_cast<int>(state.size()))));
        loaded = true;
    });
    // The user drags band 4's reduction thumb up and down (every band is locked with it,
    // so all twelve move), between the ticks that carry the host's values to the curves.
    int drags = 0;
    for (int i = 0; running; ++i) {
        {
            ZFrameworkLockGuard lock;
            // The group sits at the window's origin: band 3's slider spans x 69 .. 91.
            const int x = 23 * 3 + 15;
            const int y = group->GetSlider(3)->GetReductionThumbRect().top + 4;
            w.Press(x, y);
            drags += group->GetSlider(3)->IsDraggingReduction();
            w.Move(x, y - 10 + 20 * (i % 2));
            w.Release(x, y - 10 + 20 * (i % 2));
            w.product.Tick();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    audio.join();
    automation.join();
    loader.join();
    EXPECT_TRUE(loaded.load()) << "the state loaded";
    EXPECT_GT(drags, 0) << "the drags took hold";
    EXPECT_EQ(allocations, 0u) << "allocations on the audio thread";
    EXPECT_EQ(frees, 0u) << "frees on the audio thread";
    double last = 0.0;
    for (double e : tail)
        last += e;
    EXPECT_TRUE(finite);
    EXPECT_GT(before, 1.0) << "the chain produced sound";
    EXPECT_GT(last, 1.0) << "and does again once the state is in";

    // One last host value: the newest edit reaches both copies, and both end equal.
    w.product.app.SetParameterValue(Band("ThresholdSliderValues", 5), -40.0f);
    ZTestHost host(*looper, 2);
    std::vector<float> left(kBlock), right(kBlock);
    for (int b = 0; b < 3; ++b) {
        w.product.Tick();
        const float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {left.data(), right.data()};
        host.ProcessBlock(ins, outs, kBlock);
    }
    w.product.Tick();
    const auto band5 = group->GetBandRange(4);
    for (const char* name : {"BroadBandThresholds0", "BroadBandThresholds1"}) {
        const std::vector<float> application = Curve(name);
        EXPECT_NEAR(Mean(application, band5), -40.0f, 1e-3f) << name;
        EXPECT_EQ(Processed(name), application) << name << ": the processing side's copy";
    }
}
