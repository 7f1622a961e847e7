#include "ZFrameworkLock.h"
#include "ZRunLoop.h"
#include "ZServiceThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace osmy;

namespace {

// Records each firing as "id@time".
class TimerRecorder : public ZTimerTarget
{
public:
    explicit TimerRecorder(ZRunLoop& loop) : mLoop(loop) {}
    void OnTimer(uint32_t id) override
    {
        mFired.push_back(std::to_string(id) + "@" + std::to_string(mLoop.NowMs()));
        if (mOnTimer)
            mOnTimer(id);
    }
    ZRunLoop& mLoop;
    std::vector<std::string> mFired;
    std::function<void(uint32_t)> mOnTimer;
};

using Strings = std::vector<std::string>;

} // namespace

TEST(ZRunLoopTest, TimersFireByIdAtTheirPeriods)
{
    ZRunLoop loop(ZRunLoop::Clock::Virtual);
    TimerRecorder target(loop);
    loop.StartTimer(&target, 0, 41);
    loop.StartTimer(&target, 1, 100);
    loop.Advance(40);
    EXPECT_TRUE(target.mFired.empty());
    loop.Advance(210);
    EXPECT_EQ(target.mFired, (Strings{"0@41", "0@82", "1@100", "0@123", "0@164", "1@200", "0@205",
                                      "0@246"}));
    EXPECT_EQ(loop.NowMs(), 250u);
}

TEST(ZRunLoopTest, StoppingAndRestartingFromACallback)
{
    ZRunLoop loop(ZRunLoop::Clock::Virtual);
    TimerRecorder target(loop);
    TimerRecorder other(loop);
    loop.StartTimer(&target, 7, 10);
    loop.StartTimer(&other, 7, 10); // same id, other target: a separate timer
    target.mOnTimer = [&](uint32_t) {
        loop.StopTimer(&other, 7); // due at the same instant, must not fire after this
        loop.StartTimer(&target, 7, 25);
    };
    loop.Advance(60);
    EXPECT_EQ(target.mFired, (Strings{"7@10", "7@35", "7@60"}));
    EXPECT_TRUE(other.mFired.empty());
    loop.StopTimers(&target);
    EXPECT_EQ(loop.GetTimerCount(), 0u);
}

TEST(ZRunLoopTest, PostedTasksRunAtTheNextPump)
{
    ZRunLoop loop(ZRunLoop::Clock::Virtual);
    std::vector<int> order;
    loop.Post([&] {
        order.push_back(1);
        loop.Post([&] { order.push_back(3); }); // waits for the next pump
    });
    loop.Post([&] { order.push_back(2); });
    EXPECT_EQ(loop.PumpDue(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    loop.PumpDue();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ZRunLoopTest, LateSteadyTimerFiresOnceNotInABurst)
{
    // The steady clock is read, never waited on: the pump sees a timer at most once.
    // The period is long next to scheduling stalls on a loaded machine, so the second pump
    // cannot legitimately find the timer due again.
    ZRunLoop loop(ZRunLoop::Clock::Steady);
    TimerRecorder target(loop);
    const auto start = loop.NowMs();
    loop.StartTimer(&target, 3, 100);
    while (loop.NowMs() < start + 350)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(loop.PumpDue(), 1u);
    EXPECT_EQ(loop.PumpDue(), 0u) << "rescheduled a whole period after the late firing";
}

TEST(ZRunLoopTest, ThreadDrivenVirtualLoopFiresOnItsOwnThread)
{
    ZRunLoop loop(ZRunLoop::Clock::Virtual);
    TimerRecorder target(loop);
    std::atomic<bool> onLoopThread{true};
    std::thread::id testThread = std::this_thread::get_id();
    target.mOnTimer = [&](uint32_t) {
        if (std::this_thread::get_id() == testThread || !loop.IsLoopThread())
            onLoopThread = false;
    };
    std::thread runner([&] { loop.Run(); });
    std::promise<void> started;
    loop.Post([&] { started.set_value(); });
    started.get_future().wait();
    loop.StartTimer(&target, 0, 41);
    loop.Advance(100); // returns once the loop thread has fired up to 100
    EXPECT_EQ(target.mFired, (Strings{"0@41", "0@82"}));
    loop.Quit();
    runner.join();
    EXPECT_TRUE(onLoopThread);
    EXPECT_FALSE(loop.IsRunning());
}

TEST(ZRunLoopTest, ServiceThreadDispatchesUnderTheFrameworkLock)
{
    ZRunLoop& loop = ZServiceThread::GetRunLoop();
    EXPECT_EQ(&ZRunLoop::GetDefault(), &loop);
    std::promise<bool> heldDuringDispatch;
    std::promise<bool> onServiceThread;
    loop.Post([&] {
        onServiceThread.set_value(ZServiceThread::IsServiceThread());
        // Another thread cannot take the lock while the service thread dispatches.
        bool free = std::async(std::launch::async, [] {
                        bool got = ZFrameworkLock::GetMutex().try_lock();
                        if (got)
                            ZFrameworkLock::GetMutex().unlock();
                        return got;
                    }).get();
        heldDuringDispatch.set_value(!free);
    });
    EXPECT_TRUE(onServiceThread.get_future().get());
    EXPECT_TRUE(heldDuringDispatch.get_future().get());

    // A timer of the service loop: waited for by event, no timing asserted.
    struct Once : ZTimerTarget
    {
        std::promise<uint32_t> fired;
        std::atomic<bool> done{false};
        void OnTimer(uint32_t id) override
        {
            if (!done.exchange(true))
                fired.set_value(id);
        }
    } once;
    auto fired = once.fired.get_future();
    loop.StartTimer(&once, 5, 1);
    EXPECT_EQ(fired.get(), 5u);
    loop.StopTimers(&once);

    ZServiceThread::Shutdown();
    EXPECT_FALSE(ZServiceThread::IsRunning());
}

TEST(ZRunLoopTest, ServiceShutdownWithTheFrameworkLockHeldDoesNotWaitForever)
{
    // A process ending from inside a call into the module: this thread holds the lock, and the
    // service thread is waiting for it to dispatch.
    ZRunLoop& loop = ZServiceThread::GetRunLoop();
    std::promise<void> idle;
    loop.Post([&] { idle.set_value(); });
    idle.get_future().wait();
    ZFrameworkLockGuard lock;
    // The thread goes on once the lock is free, after this test: it holds what it touches.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    loop.Post([ran] { *ran = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the thread now waits for the lock
    const auto start = std::chrono::steady_clock::now();
    ZServiceThread::Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(ZServiceThread::IsRunning());
    EXPECT_FALSE(*ran) << "nothing ran while this thread held the lock";
}

TEST(ZRunLoopTest, DefaultLoopCanBeReplacedByATestLoop)
{
    ZRunLoop manual(ZRunLoop::Clock::Virtual);
    ZRunLoop::SetDefault(&manual);
    EXPECT_EQ(&ZRunLoop::GetDefault(), &manual);
    EXPECT_FALSE(ZServiceThread::IsRunning()) << "a test loop never starts the service thread";
    ZRunLoop::SetDefault(nullptr);
}
