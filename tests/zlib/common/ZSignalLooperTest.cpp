/*
 * Tests for ZSignalLooper, which runs a signal network between an input bay and an output bay with
 * one FIFO per channel. A host writes input, ProcessSamples runs the network, and ReadOutput
 * drains the output. The fixture's AttachThru builds a container around a two-channel thru bay and
 * routes input bay → container → output bay, so the output should equal the input. Cases cover
 * block-size rounding, FIFO sizing, partial and overflowing transfers, driver start and stop, and
 * set-up on attach. They also check that host blocks allocate nothing, that the audio thread
 * dispatches queued messages that CollectGarbage frees later, and how audio threads are admitted
 * alongside reconfiguration.
 */
#include "NetworkTestSupport.h"

#include "support/ZAllocationGuard.h"
#include "support/ZTestHost.h"

#include "ZBuffer.h"
#include "ZFifoBuffer.h"
#include "ZInputBay.h"
#include "ZLockFreeLooperQueue.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZOutputBay.h"
#include "ZSignalDriver.h"
#include "ZBuffer.h"
#include "ZSignalLooper.h"
#include "ZThruBay.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace osmy;
using namespace osmy::test;

namespace {

// Counts only ZELEMENTCHANGED messages; null messages and other codes are ignored.
class CountingHandler : public ZHandler
{
public:
    CountingHandler() : ZHandler("counter", nullptr) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message && message->mCode == ZELEMENTCHANGED)
            ++changes;
    }
    int changes = 0;
};

// A looper whose network is a container holding one thru bay, routed from
// the input bay and into the output bay.
class ZSignalLooperTest : public ::testing::Test
{
protected:
    // Publishing the thru bay's ports makes them the container's ports 0 and 1, which the routes
    // below address. Resetting mNetwork releases any network built for an earlier looper.
    void AttachThru(ZSignalLooper& looper)
    {
        mNetwork.reset(new ZSignalBay("net"));
        boost::shared_ptr<ZThruBay> thru(new ZThruBay("thru", 2));
        mNetwork->AddBay(thru);
        for (int i = 0; i < 2; ++i) {
            mNetwork->PublishImport(thru->GetImport(i));
            mNetwork->PublishExport(thru->GetExport(i));
        }
        mNetwork->SetLooper(&looper);
        for (int i = 0; i < 2; ++i) {
            mNetwork->AddRoute(i, looper.GetInputBay(), i);
            looper.GetOutputBay()->AddRoute(i, mNetwork.get(), i);
        }
    }

    // Channel 0 is a sine advancing 0.01 rad per frame. Channel 1 is a ramp from -0.5 that repeats
    // every 977 frames. The channels differ, so a swap or an offset shows up in the comparisons.
    static std::vector<std::vector<float>> Signal(std::size_t frames)
    {
        std::vector<std::vector<float>> in(2, std::vector<float>(frames));
        for (std::size_t i = 0; i < frames; ++i) {
            in[0][i] = std::sin(0.01f * static_cast<float>(i));
            in[1][i] = static_cast<float>(i % 977) / 977.0f - 0.5f;
        }
        return in;
    }

    boost::shared_ptr<ZSignalBay> mNetwork;
};

} // namespace

// SetBlockSize rounds up to a power of two, for example 300 → 512, 513 → 1024, 0 → 1 and 3 → 4.
// SetBlockSizes takes 300 as given.
TEST_F(ZSignalLooperTest, BlockSizeRoundsUpToAPowerOfTwo)
{
    ZSignalLooper looper(nullptr);
    const std::pair<uint32_t, uint32_t> cases[] = {{300, 512}, {512, 512}, {513, 1024}, {0, 1}, {1, 1}, {3, 4}};
    for (auto [frames, expected] : cases) {
        looper.SetBlockSize(frames);
        EXPECT_EQ(looper.GetBlockSize(), expected) << frames;
    }
    looper.SetBlockSizes(300, 300);
    EXPECT_EQ(looper.GetBlockSize(), 300u);
}

// Configure gives each channel's input FIFO room for exactly one block and sizes the output bay's
// import buffer to the same 512.
TEST_F(ZSignalLooperTest, ConfigureSizesFifosToOneBlock)
{
    ZSignalLooper looper(nullptr);
    EXPECT_EQ(looper.GetInputSpace(0), 0); // no FIFOs before Configure
    looper.SetBlockSize(512);
    looper.Configure();
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(looper.GetInputSpace(c), 512);
        EXPECT_EQ(looper.GetOutputAvailable(c), 0);
    }
    EXPECT_EQ(looper.GetInputSpace(2), 0); // outside the channels: nothing, never a crash
    EXPECT_EQ(looper.GetOutputBay()->GetImport(0)->AsSignalPort()->GetBuffer()->GetLength(), 512u);
}

// 256 frames per channel pass through in one call. Afterwards the output holds 256 per channel,
// and the input space is back to the full 512, so the input FIFO was fully consumed. The read-back
// must match the input exactly.
TEST_F(ZSignalLooperTest, ThruNetworkPassesABlockAtOnce)
{
    ZSignalLooper looper(nullptr);
    looper.SetBlockSize(512);
    AttachThru(looper);
    looper.Configure();
    auto in = Signal(256);
    looper.WriteInput(in[0].data(), 256, 0);
    looper.WriteInput(in[1].data(), 256, 1);
    EXPECT_EQ(looper.ProcessSamples(256), 256u);
    std::vector<float> out(256);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(looper.GetOutputAvailable(c), 256);
        EXPECT_EQ(looper.GetInputSpace(c), 512);
        looper.ReadOutput(out.data(), 256, c);
        EXPECT_EQ(out, in[static_cast<std::size_t>(c)]);
    }
}

// A ZBuffer of 256 frames caps the requested 300 at 256.
TEST_F(ZSignalLooperTest, WriteInputFromABufferTakesNoMoreThanItHolds)
{
    ZSignalLooper looper(nullptr);
    looper.SetBlockSize(512);
    AttachThru(looper);
    looper.Configure();
    auto in = Signal(256);
    for (int c = 0; c < 2; ++c) {
        ZBuffer buffer(256, "ZBuffer");
        std::copy(in[c].begin(), in[c].end(), buffer.GetData());
        EXPECT_EQ(looper.WriteInput(buffer, 300, c), 256) << "only the buffer's own samples";
    }
    EXPECT_EQ(looper.ProcessSamples(256), 256u);
    std::vector<float> out(256);
    for (int c = 0; c < 2; ++c) {
        looper.ReadOutput(out.data(), 256, c);
        EXPECT_EQ(out, in[static_cast<std::size_t>(c)]);
    }
}

// With only 100 frames written, asking for 256 returns 100, and asking for 0 returns 0.
TEST_F(ZSignalLooperTest, ProcessSamplesStopsOnAPassWithoutProgress)
{
    ZSignalLooper looper(nullptr);
    looper.SetBlockSize(512);
    AttachThru(looper);
    looper.Configure();
    auto in = Signal(100);
    looper.WriteInput(in[0].data(), 100, 0);
    looper.WriteInput(in[1].data(), 100, 1);
    EXPECT_EQ(looper.ProcessSamples(256), 100u);
    EXPECT_EQ(looper.ProcessSamples(0), 0u);
}

// The output FIFO holds one block of 512 frames, and the first pass leaves 300 frames in it
// unread. The second call can fit only 512 - 300 = 212 frames, after which channel 1's FIFO is
// full at 512.
TEST_F(ZSignalLooperTest, ExcessBeyondTheOutputFifoIsDropped)
{
    ZSignalLooper looper(nullptr);
    looper.SetBlockSize(512);
    AttachThru(looper);
    looper.Configure();
    auto in = Signal(512);
    looper.WriteInput(in[0].data(), 300, 0);
    looper.WriteInput(in[1].data(), 300, 1);
    looper.ProcessSamples(300);
    looper.WriteInput(in[0].data(), 512, 0);
    looper.WriteInput(in[1].data(), 512, 1);
    EXPECT_EQ(looper.ProcessSamples(512), 212u);
    EXPECT_EQ(looper.GetOutputBay()->GetLastWriteCount(), 0); // the second pass found no room
    EXPECT_EQ(looper.GetOutputAvailable(1), 512);
}

// Only channel 0 receives input. The input bay exports 64 valid frames on channel 0 and 0 on
// channel 1, each following its own FIFO rather than a common minimum.
TEST_F(ZSignalLooperTest, UnequalChannelWritesExportWhatEachHas)
{
    ZSignalLooper looper(nullptr);
    looper.SetBlockSize(64);
    AttachThru(looper);
    looper.Configure();
    auto in = Signal(64);
    looper.WriteInput(in[0].data(), 64, 0);
    looper.ProcessSamples(64);
    EXPECT_EQ(looper.GetInputBay()->GetExport(0)->AsSignalPort()->GetValidCount(), 64u);
    EXPECT_EQ(looper.GetInputBay()->GetExport(1)->AsSignalPort()->GetValidCount(), 0u);
}

// Without a driver, Start and Stop do nothing. SetDriver links the driver back to the looper, and
// Configure opens it with the looper's block size of 256. A repeated Start, a Configure while
// running and a repeated Stop each leave the state as expected, and WaitForExit returns once the
// driver has stopped.
TEST_F(ZSignalLooperTest, StartAndStopFollowTheDriver)
{
    ZSignalLooper looper(nullptr);
    looper.Start(); // no driver: host mode, nothing to start
    looper.Stop();
    boost::shared_ptr<ZSignalDriver> driver(new ZSignalDriver());
    looper.SetDriver(driver);
    EXPECT_EQ(driver->GetLooper(), &looper);
    looper.SetBlockSize(256);
    AttachThru(looper);
    looper.Configure();
    EXPECT_TRUE(driver->IsOpen());
    EXPECT_EQ(driver->GetBlockSize(), 256);

    auto in = Signal(128);
    looper.WriteInput(in[0].data(), 128, 0);
    looper.WriteInput(in[1].data(), 128, 1);
    looper.ProcessSamples(128);
    ASSERT_EQ(looper.GetOutputAvailable(0), 128);

    looper.Start();
    EXPECT_TRUE(driver->IsRunning());
    looper.Start(); // started: nothing
    looper.Configure(); // restores the running state
    EXPECT_TRUE(driver->IsRunning());
    looper.Stop();
    EXPECT_FALSE(driver->IsRunning());
    looper.Stop();
    looper.WaitForExit(); // returns: the engine is stopped
    // Stop broadcast a reset: the output bay emptied its FIFOs.
    EXPECT_EQ(looper.GetOutputAvailable(0), 0);
}

// Attaching a signal bay sets its maximum buffer, its sample rate and its import buffer length
// from the looper straight away. The queue stays empty both after the handler is attached and
// after the bay is.
TEST_F(ZSignalLooperTest, OnlySignalBaysAreSetUpOnAttach)
{
    ZSignalLooper looper(nullptr);
    CountingHandler handler;
    handler.SetLooper(&looper);
    EXPECT_EQ(looper.GetQueueSize(), 0u);
    boost::shared_ptr<TestBay> bay(new TestBay("bay", 1, 1));
    looper.SetBlockSize(128);
    looper.SetSampleRate(48000.0f);
    bay->SetLooper(&looper);
    // Set up at once on this thread, nothing left for the audio thread to size.
    EXPECT_EQ(looper.GetQueueSize(), 0u);
    EXPECT_EQ(bay->GetMaxBuffer(), 128);
    EXPECT_EQ(bay->GetSampleRate(), 48000.0f);
    EXPECT_EQ(bay->GetImport(0)->AsSignalPort()->GetBuffer()->GetLength(), 128u);
    bay->SetLooper(nullptr);
    handler.SetLooper(nullptr);
}

// For each block size, including 100, which is not a power of two, eight blocks of the signal pass
// through the host. The output must equal the input exactly, and the guard must see no allocations
// or frees. mNetwork is reset at the end of each pass so that the network goes before the looper
// it was attached to.
TEST_F(ZSignalLooperTest, HostBlocksPassThroughExactlyWithoutAllocating)
{
    for (int block : {1, 32, 100, 512, 4096}) {
        ZSignalLooper looper(nullptr);
        looper.SetBlockSize(static_cast<uint32_t>(block));
        AttachThru(looper);
        looper.Configure();
        ZAllocationGuard guard;
        ZTestHost host(looper, 2);
        host.SetGuard(&guard);
        auto in = Signal(static_cast<std::size_t>(block) * 8);
        auto out = host.Run(in, block);
        EXPECT_EQ(out, in) << "block " << block;
        EXPECT_EQ(guard.GetAllocations(), 0u) << "block " << block;
        EXPECT_EQ(guard.GetFrees(), 0u) << "block " << block;
        mNetwork.reset();
    }
}

// Three notices posted from another thread wait in the queue until the host's block call
// dispatches them all, without allocating or freeing. The queue is then empty, and CollectGarbage
// frees the retired messages on the test thread. The handler is declared after the looper and so
// destroyed first, which is why it is detached here.
TEST_F(ZSignalLooperTest, DispatchedMessagesAreFreedOffTheAudioThread)
{
    ZSignalLooper looper(nullptr);
    looper.SetBlockSize(64);
    AttachThru(looper);
    looper.Configure();
    CountingHandler handler;
    handler.SetLooper(&looper);

    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            boost::shared_ptr<ZMessage> notice(new ZMessage(ZELEMENTCHANGED));
            notice->AddInt32("elementid", 77);
            looper.PostMessage(notice, &handler);
        }
    });
    poster.join();
    EXPECT_EQ(looper.GetQueueSize(), 3u);

    ZAllocationGuard guard;
    ZTestHost host(looper, 2);
    host.SetGuard(&guard);
    auto in = Signal(64);
    host.Run(in, 64);
    EXPECT_EQ(handler.changes, 3);
    EXPECT_EQ(guard.GetFrees(), 0u);
    EXPECT_EQ(guard.GetAllocations(), 0u);
    EXPECT_EQ(looper.GetQueueSize(), 0u);
    looper.CollectGarbage();
    handler.SetLooper(nullptr);
}

// An audio thread runs blocks nonstop while this thread switches between 128 and 256 frames and
// reconfigures 50 times. Every block must be either the input unchanged or all zeros. Stopping
// waits for at least 10 blocks so that the check has run.
TEST_F(ZSignalLooperTest, ReconfiguringNeverRacesTheAudioThread)
{
    ZSignalLooper looper(nullptr);
    looper.SetBlockSize(128);
    AttachThru(looper);
    looper.Configure();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        ZTestHost host(looper, 2);
        auto in = Signal(128);
        std::vector<std::vector<float>> out(2, std::vector<float>(128));
        const float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        while (!stop.load()) {
            host.ProcessBlock(inputs, outputs, 128);
            // Either the block itself or silence while reconfiguring.
            const bool passed = out[0] == in[0];
            const bool silent = out[0] == std::vector<float>(128, 0.0f);
            if (!passed && !silent)
                ADD_FAILURE() << "block neither passed nor silent";
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 50; ++i) {
        looper.SetBlockSize(i % 2 ? 128 : 256);
        looper.Configure();
    }
    while (blocks.load() < 10)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
}

// A handler that posts while the audio thread drains (an echo) must not make that thread
// release the messages it handed back earlier in the same drain.
TEST_F(ZSignalLooperTest, PostsFromHandlersDuringTheAudioDrainFreeNothing)
{
    ZSignalLooper looper(nullptr);
    looper.SetBlockSize(64);
    AttachThru(looper);
    looper.Configure();
    // Each notice makes the handler post the same echo message again. The echo is recognised by
    // pointer, so echoes counts the repeats.
    struct EchoHandler : ZHandler
    {
        EchoHandler() : ZHandler("echo", nullptr) {}
        void HandleZMessage(boost::shared_ptr<ZMessage> message) override
        {
            if (message && message->mCode == ZELEMENTCHANGED)
                GetLooper()->PostMessage(echo, this);
            else if (message == echo)
                ++echoes;
        }
        boost::shared_ptr<ZMessage> echo{new ZMessage(ZRESET)};
        int echoes = 0;
    } handler;
    handler.SetLooper(&looper);
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            boost::shared_ptr<ZMessage> notice(new ZMessage(ZELEMENTCHANGED));
            notice->AddInt32("elementid", 10 + i);
            looper.PostMessage(notice, &handler);
        }
    });
    poster.join();

    ZAllocationGuard guard;
    ZTestHost host(looper, 2);
    host.SetGuard(&guard);
    host.Run(Signal(64), 64);
    // Three notices yield three echoes, still with no frees or allocations inside the host's block
    // call.
    EXPECT_EQ(handler.echoes, 3);
    EXPECT_EQ(guard.GetFrees(), 0u);
    EXPECT_EQ(guard.GetAllocations(), 0u);
    looper.CollectGarbage();
    handler.SetLooper(nullptr);
}

// Host audio threads come and go: each new one is admitted, however many came before, and a
// reconfiguration started inside an audio call does not wait for that call.
TEST_F(ZSignalLooperTest, AudioScopesOfManyThreadsInTurnAreAdmittedAndNestWithReconfigurations)
{
    ZSignalLooper looper(nullptr);
    looper.SetBlockSize(64);
    AttachThru(looper);
    looper.Configure();
    for (int i = 0; i < 40; ++i) {
        bool admitted = false, nested = false, inside = false;
        std::thread audio([&] {
            ZSignalLooper::AudioScope scope(looper);
            admitted = static_cast<bool>(scope);
            ZSignalLooper::AudioScope inner(looper);
            nested = static_cast<bool>(inner);
            ZSignalLooper::Reconfiguration reconfiguring(looper);
            ZSignalLooper::AudioScope during(looper);
            inside = static_cast<bool>(during);
        });
        audio.join();
        ASSERT_TRUE(admitted && nested && inside) << "thread " << i;
    }
    // Every scope ended: a reconfiguration from another thread does not wait.
    looper.SetOutputFifoBlocks(2);
}

// More threads inside audio calls at once than the looper tracks: the extra calls are refused
// like calls during a reconfiguration (silence), never hung, and leave nothing held behind.
TEST_F(ZSignalLooperTest, MoreAudioThreadsAtOnceThanTrackedAreRefusedCleanly)
{
    ZSignalLooper looper(nullptr);
    looper.SetBlockSize(64);
    AttachThru(looper);
    looper.Configure();
    constexpr int kThreads = 40;
    std::atomic<int> entered{0}, admitted{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            ZSignalLooper::AudioScope scope(looper);
            if (scope)
                admitted.fetch_add(1);
            entered.fetch_add(1);
            while (!release.load())
                std::this_thread::yield();
        });
    while (entered.load() < kThreads)
        std::this_thread::yield();
    EXPECT_GE(admitted.load(), 8) << "a host's parallel tracks on one instance";
    release.store(true);
    for (std::thread& thread : threads)
        thread.join();
    looper.SetOutputFifoBlocks(2);
    std::thread late([&] { EXPECT_TRUE(ZSignalLooper::AudioScope(looper)); });
    late.join();
}

// Four producers push 500 messages each while the test thread polls Pop until all 2000 arrive.
// Each popped message is retired and collected at once. The final size of 0 and zero drops show
// that nothing was lost.
TEST(ZLockFreeLooperQueueTest, ManyProducersOneConsumerLoseNothing)
{
    ZLockFreePendingChanges pending;
    ZLockFreeLooperQueue queue(&pending);
    CountingHandler handler;
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                boost::shared_ptr<ZMessage> message(new ZMessage(1000 + t));
                queue.Push(ZLooperEntry{message, &handler});
            }
        });
    int popped = 0;
    std::vector<int> last(kThreads, -1);
    while (popped < kThreads * kEach) {
        ZLooperEntry entry;
        if (queue.Pop(entry)) {
            ++popped;
            queue.Retire(entry.message);
            queue.CollectRetired();
        }
    }
    for (auto& producer : producers)
        producer.join();
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_EQ(queue.GetDropped(), 0u);
}

// Pending changes are keyed by the pair of id and handler. Two Inserts of (5, a) are undone by one
// Erase, so the pair is stored once rather than counted, and a different handler or id never
// matches.
TEST(ZLockFreeLooperQueueTest, PendingPairsCoalesceAndFullRingDropsNotices)
{
    ZLockFreePendingChanges pending;
    CountingHandler a, b;
    pending.Insert(5, &a);
    pending.Insert(5, &a);
    EXPECT_TRUE(pending.Contains(5, &a));
    EXPECT_FALSE(pending.Contains(5, &b));
    EXPECT_FALSE(pending.Contains(6, &a));
    pending.Erase(5, &a);
    EXPECT_FALSE(pending.Contains(5, &a));
    pending.Insert(5, &a);
    EXPECT_TRUE(pending.Contains(5, &a));

    ZLockFreeLooperQueue queue(&pending);
    // Filling the ring to kCapacity entries makes the next Push drop the notice. The drop also
    // erases its pending pair (9, b).
    for (std::size_t i = 0; i < ZLockFreeLooperQueue::kCapacity; ++i)
        queue.Push(ZLooperEntry{boost::shared_ptr<ZMessage>(new ZMessage(1)), &b});
    boost::shared_ptr<ZMessage> notice(new ZMessage(ZELEMENTCHANGED));
    notice->AddInt32("elementid", 9);
    pending.Insert(9, &b);
    queue.Push(ZLooperEntry{notice, &b});
    EXPECT_EQ(queue.GetDropped(), 1u);
    EXPECT_FALSE(pending.Contains(9, &b)); // a dropped notice does not stay pending

    std::vector<ZLooperEntry> removed;
    // RemoveFor moves every entry queued for b, all kCapacity of them, into removed and leaves the
    // queue empty.
    queue.RemoveFor(&b, removed);
    EXPECT_EQ(removed.size(), ZLockFreeLooperQueue::kCapacity);
    EXPECT_EQ(queue.Size(), 0u);
}
