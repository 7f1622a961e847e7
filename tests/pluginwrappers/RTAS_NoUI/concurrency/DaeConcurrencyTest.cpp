// The DAE module's threads meeting, for the ThreadSanitizer build (make tsan) as much as for the
// result: instances of purlane_rtas.so rendering on two threads at once with host control sets
// on their audio threads, a state chunk loaded from the host's main thread while audio runs, and
// the editor's proxies told of host changes made on the audio thread while the host idles.

#include "CPluginControl.h"
#include "CTemplateProcess.h"
#include "MorvaneProduct.h"
#include "ZDAEViewDocument.h"
#include "ZDAEViewElement.h"
#include "ZDaeModule.h"
#include "ZFrameworkLock.h"
#include "ZHandler.h"
#include "ZHeadlessBackend.h"
#include "ZHostError.h"
#include "ZHostedDaeProcess.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPluginDAEView.h"
#include "ZPluginModule.h"
#include "ZRunLoop.h"
#include "ZModuleEditorServices.h"
#include "ZWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace osmy;

namespace {

constexpr std::int32_t kBlock = 256;

ZDaeModule& Module()
{
    // Loaded for the whole run and never unloaded, as in a host.
    static auto* module = new ZDaeModule(PURLANE_RTAS_MODULE);
    return *module;
}

std::unique_ptr<ZHostedDaeProcess> Make(const char* type)
{
    dae::IDAEEffectType* found = Module().FindType(type);
    if (!found)
        throw ZHostError(std::string("no type ") + type);
    return std::make_unique<ZHostedDaeProcess>(*found, kBlock, 44100.0);
}

// A host's audio thread: blocks of a tone, with the given control sets before each block.
// Returns whether every output sample was finite.
template <class BeforeBlock>
bool RenderBlocks(dae::IDAEProcess& process, int blocks, BeforeBlock&& beforeBlock)
{
    std::vector<float> in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock);
    float* inputs[2] = {in0.data(), in1.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    bool finite = true;
    for (int b = 0; b < blocks; ++b) {
        for (std::int32_t k = 0; k < kBlock; ++k) {
            const double t = static_cast<double>(b * kBlock + k) / 44100.0;
            in0[static_cast<std::size_t>(k)] = static_cast<float>(0.2 * std::sin(2.0 * 3.14159265 * 440.0 * t));
            in1[static_cast<std::size_t>(k)] = static_cast<float>(0.1 * std::sin(2.0 * 3.14159265 * 60.0 * t));
        }
        beforeBlock(b);
        process.RenderAudio(inputs, outputs, kBlock);
        for (std::int32_t k = 0; k < kBlock; ++k)
            finite = finite && std::isfinite(out0[static_cast<std::size_t>(k)]) &&
                     std::isfinite(out1[static_cast<std::size_t>(k)]);
    }
    return finite;
}

class ChangeCounter : public ZHandler
{
public:
    explicit ChangeCounter(ZLooper* looper) : ZHandler("counter", looper) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message && message->mCode == ZELEMENTCHANGED)
            ++changes;
    }
    int changes = 0;
};

} // namespace

TEST(DaeConcurrencyTest, InstancesRenderOnTwoThreadsWithControlSetsOnTheirAudioThreads)
{
    auto a = Make("StRT");
    auto b = Make("StRT");
    const std::int32_t mode = a->FindControl("Hum Mode");
    const std::int32_t frequency = a->FindControl("Hum Frequency");
    ASSERT_GT(mode, 0);
    ASSERT_GT(frequency, 0);
    auto run = [&](ZHostedDaeProcess& process, bool* finite) {
        *finite = RenderBlocks(process.Process(), 120, [&](int block) {
            process.Process().SetControlValue(mode, block % 3 ? dae::kHostValueMax : dae::kHostValueMin);
            process.Process().SetControlValue(frequency, block * 1000003);
        });
    };
    bool finiteA = false, finiteB = false;
    std::thread other([&] { run(*b, &finiteB); });
    run(*a, &finiteA);
    other.join();
    EXPECT_TRUE(finiteA);
    EXPECT_TRUE(finiteB);
    // The host's idle calls afterwards take up what the audio threads set.
    a->Idle();
    b->Idle();
    EXPECT_EQ(a->GetValue(mode), (119 % 3) ? dae::kHostValueMax : dae::kHostValueMin);
}

TEST(DaeConcurrencyTest, StateChunkLoadsFromTheMainThreadWhileAudioRuns)
{
    auto source = Make("StRT");
    const std::int32_t mode = source->FindControl("Hum Mode");
    ASSERT_GT(mode, 0);
    source->SetValue(mode, dae::kHostValueMax);
    source->Idle();
    const dae::OSType xmlC = dae::FourCC('x', 'm', 'l', 'C');
    const std::vector<unsigned char> on = source->GetChunk(xmlC);
    source->SetValue(mode, dae::kHostValueMin);
    source->Idle();
    const std::vector<unsigned char> off = source->GetChunk(xmlC);
    ASSERT_FALSE(on.empty());
    ASSERT_FALSE(off.empty());

    auto process = Make("StRT");
    const std::int32_t click = process->FindControl("Click Threshold");
    ASSERT_GT(click, 0);
    std::atomic<bool> stop{false};
    bool finite = false;
    std::thread audio([&] {
        int blocks = 0;
        finite = RenderBlocks(process->Process(), 400, [&](int block) {
            process->Process().SetControlValue(click, block * 7919);
            ++blocks;
        });
        while (!stop.load())
            std::this_thread::yield();
    });
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(process->SetChunk(xmlC, k % 2 ? off : on), dae::kDAENoErr) << k;
        process->Idle();
    }
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite);
    // The last chunk loaded (mode off, k = 11) is what the host's control holds.
    process->Idle();
    EXPECT_EQ(process->GetValue(mode), dae::kHostValueMin);
    EXPECT_EQ(process->SetChunk(xmlC, on), dae::kDAENoErr);
    process->Idle();
    EXPECT_EQ(process->GetValue(mode), dae::kHostValueMax);
}

// In process, over a small editor description: host values set on the audio thread (changed and
// equal ones) reach the editor's proxy at the host's idle calls while blocks keep coming.
TEST(DaeConcurrencyTest, EditorProxiesHearOfHostChangesWhileAudioRuns)
{
    ZPluginModule::Attach(&RegisterMorvaneCommands);
    ZHeadlessBackend backend;
    ZRunLoop loop(ZRunLoop::Clock::Virtual);
    ZWindowBackend::SetCurrent(&backend);
    ZWindow::SetTimerLoop(&loop);
    {
        ZFrameworkLockGuard lock;
        ZModuleEditorServices::AttachModule();
    }
    struct Released {
        void operator()(CTemplateProcessRTAS* process) const { process->Release(); }
    };
    std::unique_ptr<CTemplateProcessRTAS, Released> process(new CTemplateProcessRTAS());
    ASSERT_EQ(process->Initialize(nullptr, kBlock, 44100.0), dae::kDAENoErr);
    ASSERT_TRUE(process->HasEditor());
    ZDAEViewDocument* document = process->GetViewDocument();
    int mode = -1;
    for (int i = 0; i < document->CountProxies(); ++i)
        if (std::string(document->GetProxy(i)->GetName()) == "HumMode")
            mode = i;
    ASSERT_GE(mode, 0);
    boost::shared_ptr<ZDAEViewElement> proxy = document->GetProxy(mode);
    ChangeCounter counter(process->GetViewApp());
    proxy->AddHandler(&counter);
    const int choices = proxy->CountDiscreteValues();

    std::atomic<bool> done{false};
    bool finite = false;
    std::thread audio([&] {
        // Runs of equal values between changes: every set is told to the proxy one way or the other.
        finite = RenderBlocks(*process, 300, [&](int block) {
            process->SetControlValue(mode + 2, dae::DAEHostRange::FromDiscrete((block / 4) % 2, choices));
        });
        done.store(true);
    });
    int idles = 0;
    while (!done.load()) {
        process->Idle();
        ++idles;
        std::this_thread::yield();
    }
    audio.join();
    process->Idle();
    process->Idle();
    EXPECT_TRUE(finite);
    EXPECT_GT(counter.changes, 0);
    EXPECT_LE(counter.changes, 300 + idles);
    EXPECT_EQ(proxy->GetDiscrete(), (299 / 4) % 2);
    EXPECT_EQ(proxy->GetTarget()->GetDiscrete(), (299 / 4) % 2);
    proxy->RemoveHandler(&counter);
    process.reset();
    ZWindow::SetTimerLoop(nullptr);
    ZWindowBackend::SetCurrent(nullptr);
}
