// purlane_vst.so's broadband band parameters ("BroadBand Reduction n", "BroadBand
// Threshold n") automated while audio runs, as hosts do: set on the audio thread before
// each block and from other threads, with the module's service thread carrying them to
// the curves and a state loaded from another thread. The audio thread takes the curves
// whole at block boundaries: nothing races, nothing allocates, and a value set on the
// audio thread sounds as the same value set before the same block from another thread.

#include "support/ZAllocationGuard.h"
#include "zlib/linux/window/ZXvfbServer.h"

#include "ZHostedEffect.h"
#include "VstTestModule.h"
#include "ZVstModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace osmy;

namespace {

constexpr float kRate = 44100.0f;
constexpr VstInt32 kBlock = 512;

using Signal = std::vector<std::vector<float>>;

Signal Material(int blocks)
{
    std::mt19937 random(35);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    Signal in(2, std::vector<float>(static_cast<std::size_t>(kBlock) * blocks));
    for (std::size_t t = 0; t < in[0].size(); ++t) {
        const float tone = 0.2f * std::sin(6.2831853f * 440.0f * static_cast<float>(t) / kRate);
        in[0][t] = tone + noise(random);
        in[1][t] = 0.5f * tone + noise(random);
    }
    return in;
}

std::unique_ptr<ZHostedEffect> BroadbandEffect()
{
    auto fx = std::make_unique<ZHostedEffect>(test::LoadedModule(), ZHostOptions());
    fx->SetParameter(fx->FindParameter("Broadband Mode"), 1.0f);
    fx->SetSampleRate(kRate);
    fx->SetBlockSize(kBlock);
    fx->Resume();
    fx->Idle();
    return fx;
}

VstInt32 Param(ZHostedEffect& fx, const std::string& label)
{
    const VstInt32 index = fx.FindParameter(label);
    EXPECT_GE(index, 0) << label;
    return index;
}

} // namespace

// The host sets a band value on its audio thread right before a block, then gives the
// effect idle time; or it sets the same value from another thread before the same block.
// The curve changes whole at that block's boundary either way: the renders are equal.
TEST(BandEditConcurrencyVstTest, AValueSetOnTheAudioThreadSoundsLikeTheSameValueSetBeforeTheBlock)
{
    constexpr int kBlocks = 60;
    const Signal in = Material(kBlocks);
    auto render = [&](bool fromAnotherThread) {
        auto fx = BroadbandEffect();
        const VstInt32 reduction = Param(*fx, "BroadBand Reduction 6");
        const VstInt32 threshold = Param(*fx, "BroadBand Threshold 8");
        Signal out(2, std::vector<float>(in[0].size(), 0.0f));
        for (int b = 0; b < kBlocks; ++b) {
            const float value = static_cast<float>(b % 10) / 9.0f;
            auto set = [&] {
                fx->Effect()->setParameter(fx->Effect(), b % 2 ? reduction : threshold, value);
            };
            if (b % 3 == 0) {
                if (fromAnotherThread)
                    std::thread(set).join();
                else
                    set();
                fx->Idle();
            }
            const std::size_t at = static_cast<std::size_t>(b) * kBlock;
            float* ins[] = {const_cast<float*>(in[0].data() + at), const_cast<float*>(in[1].data() + at)};
            float* outs[] = {out[0].data() + at, out[1].data() + at};
            fx->Effect()->processReplacing(fx->Effect(), ins, outs, kBlock);
        }
        return out;
    };
    const Signal onAudio = render(false);
    const Signal before = render(true);
    EXPECT_EQ(onAudio, before);
    // And the values did something: the same material without them differs.
    auto fx = BroadbandEffect();
    Signal plain(2, std::vector<float>(in[0].size(), 0.0f));
    for (int b = 0; b < kBlocks; ++b) {
        const std::size_t at = static_cast<std::size_t>(b) * kBlock;
        float* ins[] = {const_cast<float*>(in[0].data() + at), const_cast<float*>(in[1].data() + at)};
        float* outs[] = {plain[0].data() + at, plain[1].data() + at};
        fx->Effect()->processReplacing(fx->Effect(), ins, outs, kBlock);
    }
    EXPECT_NE(plain, onAudio);
}

TEST(BandEditConcurrencyVstTest, BandValuesFromTheAudioThreadAndAnotherThreadWithAStateLoad)
{
    auto fx = BroadbandEffect();
    // The state loaded half-way: band 10's reduction lowered.
    fx->SetParameter(Param(*fx, "BroadBand Reduction 10"), 0.1f);
    fx->Idle();
    const std::string state = fx->GetChunk(false);
    ASSERT_FALSE(state.empty());
    fx->SetParameter(Param(*fx, "BroadBand Reduction 10"), 0.375f);
    fx->Idle();

    // At least 200 blocks, and 40 more once the state is in: while it loads (slowly under a
    // sanitizer) the blocks are silent. The audio keeps time as a host's does, so it never
    // races through the load; a minute without the state loaded is a failure.
    constexpr int kBlocks = 200;
    constexpr int kMaterialBlocks = 64;
    constexpr int kTail = 20;
    const Signal in = Material(kMaterialBlocks);
    Signal out(2, std::vector<float>(kBlock));
    const VstInt32 onAudio[] = {Param(*fx, "BroadBand Reduction 3"), Param(*fx, "BroadBand Threshold 4"),
                                Param(*fx, "BroadBand Reduction 12")};
    const VstInt32 elsewhere = Param(*fx, "BroadBand Threshold 9");
    std::atomic<bool> running{true};
    std::atomic<bool> loaded{false};
    std::atomic<int> played{0};
    test::ZAllocationGuard guard;

    std::thread automation([&] {
        for (int i = 0; running; ++i) {
            fx->Effect()->setParameter(fx->Effect(), elsewhere, static_cast<float>(i % 50) / 49.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread loader([&] {
        while (played < kBlocks / 2 && running) // half-way through
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        loaded = fx->SetChunk(state, false);
    });
    std::thread idle([&] {
        // The host's UI thread: idle calls now and then (the service thread ticks besides).
        while (running) {
            fx->Idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    double before = 0.0, tail[kTail] = {};
    bool finite = true;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0, afterLoad = 0; b < kBlocks || afterLoad < 40; ++b) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
            break;
        const bool wasLoaded = loaded;
        const std::size_t at = static_cast<std::size_t>(b % kMaterialBlocks) * kBlock;
        float* ins[] = {const_cast<float*>(in[0].data() + at), const_cast<float*>(in[1].data() + at)};
        float* outs[] = {out[0].data(), out[1].data()};
        guard.Arm();
        fx->Effect()->setParameter(fx->Effect(), onAudio[b % 3], static_cast<float>(b % 23) / 22.0f);
        fx->Effect()->processReplacing(fx->Effect(), ins, outs, kBlock);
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
    running = false;
    automation.join();
    loader.join();
    idle.join();

    EXPECT_TRUE(loaded.load()) << "the state loaded";
    EXPECT_EQ(guard.GetAllocations(), 0u) << "allocations on the audio thread";
    EXPECT_EQ(guard.GetFrees(), 0u) << "frees on the audio thread";
    double last = 0.0;
    for (double e : tail)
        last += e;
    EXPECT_TRUE(finite);
    EXPECT_GT(before, 1.0) << "the chain produced sound";
    EXPECT_GT(last, 1.0) << "and does again once the state is in";

    // The last value set is the one kept: in the parameter and in a saved state.
    fx->Effect()->setParameter(fx->Effect(), onAudio[0], 1.0f);
    fx->Idle();
    EXPECT_FLOAT_EQ(fx->GetParameter(onAudio[0]), 1.0f);
    const std::string saved = fx->GetChunk(false);
    auto restored = BroadbandEffect();
    ASSERT_TRUE(restored->SetChunk(saved, false));
    restored->Idle();
    EXPECT_FLOAT_EQ(restored->GetParameter(onAudio[0]), 1.0f);
}

// A user drags a band in the editor, shown in a host window on an X server of the test's
// own and driven through XTest as a user would (the module's service thread pumps X),
// while the host automates other bands on the audio thread and beside it, and a state
// is loaded from another thread.
TEST(BandEditConcurrencyVstTest, ADragInTheEditorBesideAutomationAudioAndAStateLoad)
{
#ifndef PURLANE_EDITOR_BUILT
    GTEST_SKIP() << "the module is built without its editor";
#else
    // The module keeps its X connection for the life of the process: the server ends after it.
    test::ZXvfbServer server(test::ZXvfbServer::Lifetime::LastClient);
    if (server.GetDisplay().empty())
        GTEST_SKIP() << "Xvfb did not start";
    setenv("DISPLAY", server.GetDisplay().c_str(), 1);
    Display* x = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(x, nullptr);

    auto fx = BroadbandEffect();
    const std::string state = fx->GetChunk(false);
    const VstInt32 dragged = Param(*fx, "BroadBand Reduction 4");
    const float before = fx->GetParameter(dragged);
    const Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 450, 452, 0, 0, 0);
    XMapWindow(x, host);
    XSync(x, False);
    ASSERT_EQ(fx->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(host))), 1);
    // The host's UI thread gives editor idle time while it waits.
    const auto idleFor = [&](int ms) {
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
             std::chrono::steady_clock::now() < end;) {
            fx->Dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    // The pointer at a point of the editor (the host window's origin is the editor's).
    const auto pointAt = [&](int px, int py) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(x, host, DefaultRootWindow(x), px, py, &rootX, &rootY, &child);
        XTestFakeMotionEvent(x, 0, rootX, rootY, CurrentTime);
        XSync(x, False);
    };
    idleFor(300);
    // The broadband tab (tab strip at 12, 371; its tab at 219 in it), clear of the tab's own views.
    pointAt(12 + 219 + 50, 371 + 58);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XSync(x, False);
    idleFor(300);

    constexpr int kMaxBlocks = 4000;
    const Signal in = Material(kMaxBlocks);
    Signal out(2, std::vector<float>(in[0].size(), 0.0f));
    const VstInt32 onAudio[] = {Param(*fx, "BroadBand Reduction 3"), Param(*fx, "BroadBand Threshold 6")};
    const VstInt32 elsewhere = Param(*fx, "BroadBand Threshold 9");
    std::atomic<bool> running{true};
    std::atomic<bool> loaded{false};
    test::ZAllocationGuard guard;
    int blocks = 0;
    std::size_t allocations = 0, frees = 0; // the guard counts per thread: read on the audio thread
    std::thread audio([&] {
        for (; running && blocks < kMaxBlocks; ++blocks) {
            const std::size_t at = static_cast<std::size_t>(blocks) * kBlock;
            float* ins[] = {const_cast<float*>(in[0].data() + at), const_cast<float*>(in[1].data() + at)};
            float* outs[] = {out[0].data() + at, out[1].data() + at};
            // The first call on a new thread may set up what the thread needs (the module's
            // thread-local storage): the guard counts from the second on.
            if (blocks > 0)
                guard.Arm();
            fx->Effect()->setParameter(fx->Effect(), onAudio[blocks % 2], static_cast<float>(blocks % 23) / 22.0f);
            fx->Effect()->processReplacing(fx->Effect(), ins, outs, kBlock);
            guard.Disarm();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        allocations = guard.GetAllocations();
        frees = guard.GetFrees();
    });
    std::thread automation([&] {
        for (int i = 0; running; ++i) {
            fx->Effect()->setParameter(fx->Effect(), elsewhere, static_cast<float>(i % 50) / 49.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::thread loader([&] { loaded = fx->SetChunk(state, false); });
    idleFor(100);
    loader.join();

    // Band 4's reduction thumb (15 dB: 55 to 64 in its slider) in the band group of the
    // broadband well: the group at 21, 239 in the editor, 23 pixels a band.
    const int px = 21 + 23 * 3 + 15;
    const int py = 239 + 59;
    pointAt(px, py);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XSync(x, False);
    for (int step = 1; step <= 8; ++step) {
        idleFor(20);
        pointAt(px, py - 3 * step);
    }
    idleFor(20);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XSync(x, False);
    for (int round = 0; round < 200 && fx->GetParameter(dragged) == before; ++round)
        idleFor(10);
    const float after = fx->GetParameter(dragged);
    idleFor(100);
    running = false;
    audio.join();
    automation.join();

    EXPECT_GT(after, before) << "the drag up raised band 4's reduction";
    EXPECT_TRUE(loaded.load()) << "the state loaded";
    EXPECT_EQ(allocations, 0u) << "allocations on the audio thread";
    EXPECT_EQ(frees, 0u) << "frees on the audio thread";
    double energy = 0.0;
    for (std::size_t t = 0; t < static_cast<std::size_t>(blocks) * kBlock; ++t)
        energy += static_cast<double>(out[0][t]) * out[0][t];
    EXPECT_GT(energy, 1.0) << "the chain produced sound";

    fx->Dispatch(effEditClose);
    idleFor(50);
    XDestroyWindow(x, host);
    XCloseDisplay(x);
#endif
}
