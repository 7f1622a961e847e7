// The process bridge in process, over the product's processing description.

#include "CTemplateProcess.h"
#include "MorvaneProduct.h"
#include "ZApp.h"
#include "ZAudioDocument.h"
#include "ZElement.h"
#include "ZPlugin.h"
#include "ZPluginModule.h"
#include "ZRTASSetParameterFn.h"
#include "ZSignalBay.h"
#include "ZSignalLooper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace osmy;

namespace {

// Records what the process tells the host: ('v', control, value), ('t', control, 0), ('r', control, 0).
class RecordingHost : public dae::IDAEHostProcess
{
public:
    using Event = std::tuple<char, std::int32_t, std::int32_t>;
    void ControlValueChanged(std::int32_t control, std::int32_t value) override { events.emplace_back('v', control, value); }
    void TouchBegan(std::int32_t control) override { events.emplace_back('t', control, 0); }
    void TouchEnded(std::int32_t control) override { events.emplace_back('r', control, 0); }
    std::vector<Event> events;
};

// The host callback of a process, recording which application the framework code that reports
// a change sees as the current one.
class CurrentAppCallback : public ZRTASSetParameterFn
{
public:
    using ZRTASSetParameterFn::ZRTASSetParameterFn;
    void SetParameter(const boost::shared_ptr<ZElement>& element, int index) override
    {
        current.push_back(ZApp::GetCurrentApp());
        ZRTASSetParameterFn::SetParameter(element, index);
    }
    std::vector<ZApp*> current;
};

struct Released {
    void operator()(CTemplateProcessRTAS* process) const { process->Release(); }
};

std::unique_ptr<CTemplateProcessRTAS, Released> Started(std::int32_t maxBlock, RecordingHost* recorder = nullptr)
{
    ZPluginModule::Attach(&RegisterMorvaneCommands);
    static RecordingHost quiet;
    std::unique_ptr<CTemplateProcessRTAS, Released> process(new CTemplateProcessRTAS());
    EXPECT_EQ(process->Initialize(recorder ? recorder : &quiet, maxBlock, 44100.0), dae::kDAENoErr);
    return process;
}

} // namespace

TEST(ITemplateProcessTest, IndexesOutsideTheParameterListGiveTheDefaults)
{
    auto process = Started(64);
    ITemplateProcess& bridge = *process;
    ASSERT_EQ(bridge.GetParameterCount(), 52);
    for (int i : {-1, 52, 1000}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bridge.GetParameterType(i), 0);
        EXPECT_EQ(bridge.GetParameterMin(i), 0.0f);
        EXPECT_EQ(bridge.GetParameterMax(i), 1.0f);
        EXPECT_EQ(bridge.GetDiscreteMin(i), 0);
        EXPECT_EQ(bridge.GetDiscreteMax(i), 1);
        EXPECT_FLOAT_EQ(bridge.GetParameterStep(i), 0.1f);
        EXPECT_EQ(bridge.GetParameterDefault(i), 0.0f);
        EXPECT_EQ(bridge.GetDiscreteDefault(i), 0);
        char name[ITemplateProcess::kMaxNameLength + 1] = "x";
        EXPECT_EQ(bridge.GetParameterName(i, name, 0), 0);
        EXPECT_STREQ(name, "");
        EXPECT_EQ(bridge.SetFloatParameter(i, 1.0f), 0);
        EXPECT_EQ(bridge.SetDiscreteParameter(i, 1), 0);
    }
    // A discrete entry asked as a float, and the other way round, gives the defaults too.
    int discrete = -1, continuous = -1;
    for (int i = 0; i < bridge.GetParameterCount(); ++i)
        (bridge.GetParameterType(i) == 2 ? discrete : continuous) = i;
    ASSERT_GE(discrete, 0);
    ASSERT_GE(continuous, 0);
    EXPECT_EQ(bridge.GetParameterMax(discrete), 1.0f);
    EXPECT_EQ(bridge.GetDiscreteMax(continuous), 1);
}

TEST(ITemplateProcessTest, BlockSizeAndZeroBlocks)
{
    auto process = Started(100);
    // The looper's block is the next power of two; a block larger than that does not fit.
    EXPECT_EQ(process->GetBlockCapacity(), 128);
    ASSERT_NE(process->GetLooper(), nullptr);
    EXPECT_EQ(process->GetLooper()->GetBlockSize(), 128u);
    std::vector<float> block(129, 0.5f);
    EXPECT_FALSE(process->WriteInput(129, 0, block.data()));
    EXPECT_TRUE(process->WriteInput(100, 0, block.data()));
    // ReadOutput with fewer samples waiting leaves the destination alone and says how many wait.
    std::vector<float> out(100, 3.0f);
    EXPECT_EQ(process->ReadOutput(100, 1, out.data()), process->GetLooper()->GetOutputAvailable(1));
    EXPECT_EQ(out, std::vector<float>(100, 3.0f));
}

TEST(ITemplateProcessTest, StateIsBuiltOnceAndCopiedWithinTheBuffer)
{
    auto process = Started(64);
    ITemplateProcess& bridge = *process;
    const int size = bridge.GetStateSize();
    ASSERT_GT(size, 100);
    std::vector<char> small(64, '#');
    char* buffer = small.data();
    EXPECT_EQ(bridge.GetState(&buffer, 32), size);
    EXPECT_EQ(std::string(small.begin() + 32, small.end()), std::string(32, '#')) << "nothing past the capacity";
    EXPECT_EQ(std::string(small.begin(), small.begin() + 7), "<preset");

    std::vector<char> whole(static_cast<std::size_t>(size));
    buffer = whole.data();
    ASSERT_EQ(bridge.GetState(&buffer, size), size);
    EXPECT_TRUE(bridge.SetState(whole.data(), size));
    const struct {
        const char* what;
        std::string text;
    } refused[] = {{"no preset element", "<document name=\"Morvane\"></document>"},
                   {"empty", ""},
                   {"cut", std::string(whole.data(), static_cast<std::size_t>(size / 2))}};
    for (const auto& r : refused)
        EXPECT_FALSE(bridge.SetState(r.text.data(), static_cast<int>(r.text.size()))) << r.what;
}

TEST(ITemplateProcessTest, EditGesturesReachTheHostInOrderAtItsIdleCall)
{
    RecordingHost host;
    auto process = Started(64, &host);
    ZPlugin& app = *process->GetProcessingApp();
    int harmonics = -1;
    for (int i = 0; i < app.GetParameterCount(); ++i)
        if (app.GetParameter(i)->GetLabel(kLabelFull).ToUTF8String() == "Hum Harmonics")
            harmonics = i;
    ASSERT_GE(harmonics, 0);
    boost::shared_ptr<ZElement> element = app.GetParameter(harmonics);
    static_cast<dae::IDAEProcess&>(*process).Idle();
    host.events.clear();

    // What an editor control does: begin, a value handed to the host, end.
    app.BeginParameterEdit(element);
    boost::shared_ptr<ZRTASSetParameterFn> callback(new ZRTASSetParameterFn(process.get()));
    callback->SetParameterValue(element, harmonics, 8.0f);
    app.EndParameterEdit(element);
    EXPECT_TRUE(host.events.empty()) << "nothing reaches the host outside its own calls";
    static_cast<dae::IDAEProcess&>(*process).Idle();
    const int control = harmonics + 2;
    const std::vector<RecordingHost::Event> expected = {
        {'t', control, 0}, {'v', control, dae::kHostValueMax}, {'r', control, 0}};
    EXPECT_EQ(host.events, expected);
    float value = -1.0f;
    callback->GetParameterValue(element, harmonics, &value);
    EXPECT_EQ(value, 8.0f) << "the host's control holds the value";
    // A float element at its minimum and above its maximum.
    EXPECT_EQ(ZRTASSetParameterFn::ToHostValue(*app.GetParameter(0), app.GetParameter(0)->Min()), dae::kHostValueMin);
    EXPECT_EQ(ZRTASSetParameterFn::ToHostValue(*app.GetParameter(0), app.GetParameter(0)->Max() + 5.0f),
              dae::kHostValueMax);
}

TEST(ITemplateProcessTest, SampleRateReachesTheNetworkAndTheLooper)
{
    auto process = Started(64);
    auto document = boost::dynamic_pointer_cast<ZAudioDocument>(process->GetProcessingApp()->GetCurrentDocument());
    ASSERT_TRUE(document);
    auto network = boost::dynamic_pointer_cast<ZSignalBay>(document->GetOutputNetwork());
    ASSERT_TRUE(network);
    dae::IDAEProcess& sdk = *process;
    const int latency = sdk.GetLatency();
    ASSERT_EQ(sdk.SetSampleRate(48000.0), dae::kDAENoErr);
    EXPECT_EQ(process->GetLooper()->GetSampleRate(), 48000.0f);
    EXPECT_EQ(network->GetSampleRate(), 48000.0f);
    // A rate of 0 is refused; the same rate again changes nothing.
    EXPECT_NE(sdk.SetSampleRate(0.0), dae::kDAENoErr);
    EXPECT_EQ(sdk.SetSampleRate(48000.0), dae::kDAENoErr);
    EXPECT_EQ(network->GetSampleRate(), 48000.0f);
    EXPECT_EQ(sdk.GetLatency(), latency);
}

// Each host call runs under its own instance's application: a second instance,
// made later and then destroyed, is never the current one for the first, and
// the first keeps processing and answering calls after it is gone.
TEST(ITemplateProcessTest, HostCallsRunUnderTheirOwnInstanceAndSurviveAnotherOnesDestruction)
{
    auto first = Started(64);
    auto second = Started(64);
    ZPlugin& app = *first->GetProcessingApp();
    boost::shared_ptr<CurrentAppCallback> callback(new CurrentAppCallback(first.get()));
    app.SetParameterCallback(callback);
    std::vector<ZApp*>& current = callback->current;
    ASSERT_NE(&app, second->GetProcessingApp());
    dae::IDAEProcess& sdk = *first;
    const std::int32_t hum = 2; // the first parameter's control

    auto changeAndIdle = [&](float value) {
        current.clear();
        app.GetParameter(0)->SetZFloat(value, false);
        ASSERT_EQ(sdk.Idle(), dae::kDAENoErr);
        ASSERT_FALSE(current.empty()) << "the change reached the host";
        for (ZApp* seen : current)
            EXPECT_EQ(seen, &app) << "the framework saw another instance as the current one";
    };
    auto process = [&] {
        std::vector<float> in(64, 0.25f), out(64, 7.0f);
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out.data(), out.data()};
        for (int b = 0; b < 8; ++b)
            sdk.RenderAudio(ins, outs, 64);
        for (float x : out)
            EXPECT_TRUE(std::isfinite(x) && x != 7.0f);
    };

    sdk.Idle();
    changeAndIdle(app.GetParameter(0)->Min());
    process();
    second.reset();
    changeAndIdle(app.GetParameter(0)->Max());
    process();
    char name[32] = {};
    EXPECT_EQ(sdk.GetControlName(hum, sizeof(name) - 1, name), dae::kDAENoErr);
    EXPECT_STRNE(name, "");
    std::int32_t size = 0;
    EXPECT_EQ(sdk.GetChunkSize(CTemplateProcess::kStateChunkID, &size), dae::kDAENoErr);
    EXPECT_GT(size, 100);
}
