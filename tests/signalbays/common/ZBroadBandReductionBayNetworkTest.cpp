// The broadband bay in a network of its own, driven through a signal looper by
// the test host as a plug-in host does: latency, bypass, rates and channel
// counts, and a whole adaptive learning run with the audio thread's calls
// under the allocation guard.

#include "BroadBandTestSupport.h"

#include "support/ZAllocationGuard.h"
#include "support/ZTestHost.h"

#include "ZBlockProcessingBay.h"
#include "ZBroadBandReductionBay.h"
#include "ZClassRegistry.h"
#include "ZElement.h"
#include "ZLooper.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZOutputBay.h"
#include "ZInputBay.h"
#include "ZSignalBay.h"
#include "ZSignalLooper.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace osmy::test {
namespace {

using Signal = std::vector<std::vector<float>>;

constexpr size_t kLatency = 1280;
constexpr const char* kBayName = "BroadBandReducerBay";

// net (ZSignalBay) holding one broadband bay, its ports published, routed from
// and to the looper's input and output bays.
class BroadBandNetwork
{
public:
    BroadBandNetwork(int channels, float rate, uint32_t hostBlock)
        : mChannels(channels), mHostBlock(hostBlock), mRegistry(reinterpret_cast<ZApp*>(&mAppKey))
    {
        ZSignalBay::AddFrameworkClasses();
        ZElement::AddFrameworkClasses();
        ZBlockProcessingBay::AddFrameworkClasses();
        RegisterFrameworkClasses(mRegistry);

        const std::string text = Xml();
        ZXMLDocument document(text.c_str(), static_cast<int>(text.size()));
        mNetwork = boost::dynamic_pointer_cast<ZSignalBay>(mRegistry.CreateObject("ZSignalBayClass", document.GetChild(0)));
        if (!mNetwork)
            throw std::runtime_error("network not built");
        mLooper = std::make_unique<ZSignalLooper>(nullptr);
        mLooper->SetBlockSize(hostBlock);
        mLooper->SetSampleRate(rate);
        mNetwork->SetLooper(mLooper.get());
        for (int c = 0; c < channels; ++c)
            mNetwork->AddRoute(c, mLooper->GetInputBay(), c);
        for (int c = 0; c < 2; ++c)
            mLooper->GetOutputBay()->AddRoute(c, mNetwork.get(), channels == 1 ? 0 : c);
        mLooper->Configure();
        mHost = std::make_unique<ZTestHost>(*mLooper, channels);
        mHost->SetGuard(&mGuard);
    }

    ~BroadBandNetwork()
    {
        mHost.reset();
        mNetwork->SetLooper(nullptr);
        mNetwork.reset();
        mLooper.reset();
    }

    ZBroadBandReductionBay& Bay() { return *dynamic_cast<ZBroadBandReductionBay*>(mNetwork->FindBay(kBayName).get()); }

    boost::shared_ptr<ZElement> Element(const char* name)
    {
        boost::shared_ptr<ZElement> found;
        EXPECT_TRUE(mNetwork->GetElement()->FindChildElement(name, found)) << name;
        return found;
    }

    // The application's tick: posts the marked notices (the bay's arrive
    // through the looper's queue and are drained by the next host block) and
    // frees the messages the audio thread has finished with.
    void Tick()
    {
        ZElement::PostMarkedChanges(*mNetwork->GetElement());
        mLooper->CollectGarbage();
    }

    Signal Run(const Signal& in) { return mHost->Run(in, static_cast<int>(mHostBlock)); }

    // One host block of `frames` from frame `at`.
    void Block(const Signal& in, Signal& out, size_t at)
    {
        const float* inputs[2] = {};
        float* outputs[2] = {};
        for (int c = 0; c < mChannels; ++c) {
            inputs[c] = in[static_cast<size_t>(c)].data() + at;
            outputs[c] = out[static_cast<size_t>(c)].data() + at;
        }
        mHost->ProcessBlock(inputs, outputs, static_cast<int>(mHostBlock));
    }

    ZSignalBay& Network() { return *mNetwork; }
    ZAllocationGuard& Guard() { return mGuard; }

private:
    std::string Xml() const
    {
        const std::string n = std::to_string(mChannels);
        std::string publish;
        for (int c = 0; c < mChannels; ++c)
            publish += "<publish bay=\"" + std::string(kBayName) + "\" import=\"" + std::to_string(c) + "\"></publish>";
        for (int c = 0; c < mChannels; ++c)
            publish += "<publish bay=\"" + std::string(kBayName) + "\" export=\"" + std::to_string(c) + "\"></publish>";
        return "<bay name=\"net\" class=\"ZSignalBayClass\"><bays><bay name=\"" + std::string(kBayName) +
               "\" class=\"ZBroadBandReductionBayClass\" numchannels=\"" + n + "\"></bay></bays><routes></routes>" +
               publish + "</bay>";
    }

    int mChannels;
    uint32_t mHostBlock;
    int mAppKey = 0;
    ZClassRegistry mRegistry;
    std::unique_ptr<ZSignalLooper> mLooper;
    boost::shared_ptr<ZSignalBay> mNetwork;
    ZAllocationGuard mGuard;
    std::unique_ptr<ZTestHost> mHost;
};

Signal Input(int channels, size_t frames, unsigned seed)
{
    // Two different signals: a crossed channel or a misaligned one shows.
    Signal s;
    for (int c = 0; c < channels; ++c) {
        std::vector<float> x = WhiteNoise(frames, 0.05f, seed + static_cast<unsigned>(c));
        for (size_t t = 0; t < frames; ++t)
            x[t] += 0.3f * static_cast<float>(std::sin(0.0123 * (c + 1) * static_cast<double>(t)));
        s.push_back(std::move(x));
    }
    return s;
}

double MaxDelayError(const std::vector<float>& in, const std::vector<float>& out, size_t delay)
{
    double worst = 0.0;
    for (size_t t = 0; t < out.size(); ++t) {
        const double expected = t >= delay ? in[t - delay] : 0.0;
        worst = std::max(worst, std::fabs(out[t] - expected));
    }
    return worst;
}

bool AllFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Records the notices an editor view would get.
class Recorder : public ZHandler
{
public:
    explicit Recorder(ZLooper* looper) : ZHandler("view", looper) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override { mCodes.push_back(message->mCode); }
    int Count(int code) const { return static_cast<int>(std::count(mCodes.begin(), mCodes.end(), code)); }
    std::vector<int> mCodes;
};

struct ViewLooper : ZLooper {
    ViewLooper() : ZLooper("view", nullptr) {}
    ~ViewLooper() override = default;
};

// ---------------------------------------------------------------------------

class ZBroadBandReductionBayNetworkTest : public ::testing::TestWithParam<std::tuple<int, float, uint32_t>> {};

// Bypass passes the input delayed by exactly 1280 frames; on, with the empty
// profile, a signal far above it passes aligned the same way; every sample is
// finite; nothing is allocated or freed by the audio calls after set-up.
TEST_P(ZBroadBandReductionBayNetworkTest, AlignedBy1280FiniteAndAllocationFree)
{
    const auto [channels, rate, host] = GetParam();
    const size_t total = static_cast<size_t>(rate * 0.5f) / host * host;
    const Signal in = Input(channels, total, 7);
    for (int mode : {0, 1}) {
        BroadBandNetwork net(channels, rate, host);
        EXPECT_EQ(net.Network().GetLatency(), static_cast<int>(kLatency));
        net.Element("BroadBandMode")->SetDiscrete(mode, false);
        net.Tick();
        const Signal out = net.Run(in);
        EXPECT_EQ(net.Bay().GetReducer().GetMode(), mode == 1 ? ZBroadBandReducer::kReduce : ZBroadBandReducer::kBypass);
        for (int c = 0; c < channels; ++c) {
            EXPECT_TRUE(AllFinite(out[static_cast<size_t>(c)])) << "mode " << mode << " ch " << c;
            EXPECT_LT(MaxDelayError(in[static_cast<size_t>(c)], out[static_cast<size_t>(c)], kLatency),
                      mode == 0 ? 1e-6 : 1e-4)
                << "mode " << mode << " ch " << c;
        }
        EXPECT_EQ(net.Guard().GetAllocations(), 0u) << "mode " << mode;
        EXPECT_EQ(net.Guard().GetFrees(), 0u) << "mode " << mode;
    }
}

INSTANTIATE_TEST_SUITE_P(ChannelsRatesBlocks, ZBroadBandReductionBayNetworkTest,
                         ::testing::Values(std::make_tuple(1, 44100.0f, 512u), std::make_tuple(2, 44100.0f, 64u),
                                           std::make_tuple(1, 48000.0f, 128u), std::make_tuple(2, 48000.0f, 1024u),
                                           std::make_tuple(1, 96000.0f, 4096u), std::make_tuple(2, 96000.0f, 256u)));

// Adaptive mode on, then a one-shot adaptive learning run to its end, with a
// tick between host blocks: the block path and the drained notices (which
// disable and enable elements) allocate nothing; the views hear of the
// enabled states at the ticks.
TEST(ZBroadBandReductionBayNetworkTest, AdaptiveLearningRunEndsWithoutAllocating)
{
    for (int channels : {1, 2}) {
        BroadBandNetwork net(channels, 44100.0f, 512);
        ViewLooper viewLooper;
        Recorder view(&viewLooper);
        auto adaptive = net.Element("BroadBandAdaptive");
        auto thresholds = net.Element("BroadBandThresholds0");
        adaptive->AddHandler(&view);
        thresholds->AddHandler(&view);
        viewLooper.DrainQueue();
        view.mCodes.clear();

        // Learning ends after the adapt time at the earliest, 30 s at the latest.
        const size_t total = 44100 * 32 / 512 * 512;
        Signal in;
        for (int c = 0; c < channels; ++c)
            in.push_back(WhiteNoise(total, 0.05f, 11 + static_cast<unsigned>(c)));
        Signal out(static_cast<size_t>(channels), std::vector<float>(total, 0.0f));
        net.Element("BBAdaptTime")->SetZFloat(0.1f, false);
        net.Element("BroadBandMode")->SetDiscrete(1, false);
        adaptive->SetDiscrete(1, false);
        net.Tick();
        bool learned = false;
        bool ended = false;
        size_t endedAt = 0;
        for (size_t at = 0; at < total; at += 512) {
            net.Block(in, out, at);
            const int mode = net.Bay().GetReducer().GetMode();
            if (at == 512 * 4) {
                EXPECT_EQ(mode, ZBroadBandReducer::kReduceAdaptive);
                EXPECT_FALSE(thresholds->IsEnabled());
                net.Element("BroadBandAnalyze")->SetDiscrete(1, false);
            }
            learned = learned || mode == ZBroadBandReducer::kOneShotAdaptiveAnalysis;
            ended = ended || (learned && mode == ZBroadBandReducer::kReduce);
            net.Tick();
            viewLooper.DrainQueue();
            if (ended && at > endedAt + 512 * 8)
                break; // a few blocks more: the notices of the end go round
            if (!ended)
                endedAt = at;
        }
        RecordProperty("learnedFrames", static_cast<int>(endedAt));
        ASSERT_TRUE(learned) << channels;
        ASSERT_TRUE(ended) << channels << " the learning run never ended";
        EXPECT_EQ(net.Guard().GetAllocations(), 0u) << channels;
        EXPECT_EQ(net.Guard().GetFrees(), 0u) << channels;

        // The run's end switched adaptive off and enabled it; the adaptive
        // notice then enabled the thresholds again.
        EXPECT_EQ(adaptive->GetDiscrete(), 0);
        EXPECT_TRUE(adaptive->IsEnabled());
        EXPECT_TRUE(thresholds->IsEnabled());
        EXPECT_GE(view.Count(ZDISABLE), 1);
        EXPECT_GE(view.Count(ZENABLE), 2);
        EXPECT_FALSE(adaptive->IsEnableNoticePending());
        EXPECT_FALSE(thresholds->IsEnableNoticePending());
        for (int c = 0; c < channels; ++c)
            EXPECT_TRUE(AllFinite(out[static_cast<size_t>(c)]));
        adaptive->RemoveHandler(&view);
        thresholds->RemoveHandler(&view);
    }
}

// A host sets adaptive mode and then continuous analysis (a learn stretch) before the
// first block, and never lets a tick run: the bay takes the host's writes in order
// before that block, and its own writes (adaptive mode switching the analyses off) at
// once, so the run learns from the first block and ends in the block after the host
// switched the analysis off, with adaptive off and the learnt profile in use; the
// views then hear of the changes at the tick, the bay nothing more.
TEST(ZBroadBandReductionBayNetworkTest, HostWritesAndTheBaysOwnTakeEffectAtBlocksTheAudioSets)
{
    for (uint32_t host : {64u, 512u, 2048u}) {
        BroadBandNetwork net(2, 44100.0f, host);
        ViewLooper viewLooper;
        Recorder view(&viewLooper);
        Recorder hostSide(&viewLooper); // the writer of the host's values: not told of them
        auto adaptive = net.Element("BroadBandAdaptive");
        auto continuous = net.Element("BroadBandContinuousAnalyze");
        continuous->AddHandler(&view);
        viewLooper.DrainQueue();
        view.mCodes.clear();

        const size_t learn = 44100 / host * host, total = learn + 16 * 512;
        const Signal in = Input(2, total, 5);
        Signal out(2, std::vector<float>(total, 0.0f));
        net.Element("BroadBandMode")->HostSetDiscrete(1, &hostSide);
        adaptive->HostSetDiscrete(1, &hostSide);
        net.Element("BBAdaptTime")->HostSetZFloat(0.2f, &hostSide);
        continuous->HostSetDiscrete(1, &hostSide);
        size_t at = 0;
        for (; at < learn; at += host) {
            net.Block(in, out, at);
            if (at + host >= 512) {
                ASSERT_EQ(net.Bay().GetReducer().GetMode(), ZBroadBandReducer::kContinuousAdaptiveAnalysis)
                    << host << " at " << at;
            }
        }
        EXPECT_EQ(continuous->GetDiscrete(), 1);
        EXPECT_FALSE(net.Element("BroadBandThresholds0")->IsEnabled());
        continuous->HostSetDiscrete(0, &hostSide);
        net.Block(in, out, at);
        at += host;
        if (host < 512) { // the bay's next 512-frame block comes with a later host block
            for (; at % 512 != 0; at += host)
                net.Block(in, out, at);
        }
        EXPECT_EQ(net.Bay().GetReducer().GetMode(), ZBroadBandReducer::kReduce) << host;
        EXPECT_EQ(adaptive->GetDiscrete(), 0) << host;
        EXPECT_EQ(net.Element("BroadBandMode")->GetDiscrete(), 1);
        EXPECT_TRUE(net.Element("BroadBandThresholds0")->IsEnabled());
        EXPECT_GT(net.Element("BroadBandThresholds0")->GetZBuffer()->GetData()[100], -90.0f) << "the learnt profile";
        EXPECT_EQ(net.Guard().GetAllocations(), 0u);
        EXPECT_EQ(net.Guard().GetFrees(), 0u);

        // The tick tells the view, once for both changes.
        net.Tick();
        viewLooper.DrainQueue();
        EXPECT_EQ(view.Count(ZELEMENTCHANGED), 1);
        continuous->RemoveHandler(&view);
    }
}

// Every parameter notice the bay handles is drained on the audio thread: a
// change of each, a tick, a host block; nothing allocated or freed.
TEST(ZBroadBandReductionBayNetworkTest, ParameterNoticesAreDrainedWithoutAllocating)
{
    BroadBandNetwork net(2, 48000.0f, 256);
    const size_t total = 256 * 64;
    const Signal in = Input(2, total, 3);
    Signal out(2, std::vector<float>(total, 0.0f));
    size_t at = 0;
    auto block = [&] {
        net.Tick();
        net.Block(in, out, at);
        at += 256;
    };
    net.Element("BroadBandMode")->SetDiscrete(1, false);
    block();
    for (auto [name, value] : std::vector<std::pair<const char*, float>>{{"BroadBandAttack", 60.0f},
                                                                        {"BBAttackTilt", 2.0f},
                                                                        {"BroadBandRelease", 120.0f},
                                                                        {"BBReleaseTilt", 3.0f},
                                                                        {"BBAdaptTime", 2.0f},
                                                                        {"BBFloorOffset", -3.0f}}) {
        net.Element(name)->SetZFloat(value, false);
        block();
    }
    for (const char* name : {"BBPreserveAttacks", "BroadBandContinuousAnalyze", "BroadBandAnalyze",
                             "BroadBandContinuousAnalyze", "BroadBandAdaptive"}) {
        net.Element(name)->SetDiscrete(1, false);
        block();
        block();
    }
    auto reductions = net.Element("BroadBandReductions");
    reductions->GetZBuffer()->Fill(25.0f);
    reductions->Changed();
    block();
    net.Element("BroadBandAdaptive")->SetDiscrete(0, false);
    block();
    block();
    EXPECT_EQ(net.Guard().GetAllocations(), 0u);
    EXPECT_EQ(net.Guard().GetFrees(), 0u);
    EXPECT_TRUE(net.Element("BroadBandThresholds0")->IsEnabled());
    for (const auto& channel : out)
        EXPECT_TRUE(AllFinite(channel));
}

} // namespace
} // namespace osmy::test
