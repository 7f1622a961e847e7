#include "ZException.h"
#include "ZThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace osmy;

namespace {

int OwnNice()
{
    return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
}

int AddOne(void* data)
{
    return ++*static_cast<int*>(data);
}

// Thread-exit work, which runs after the body's end has been told; it takes a while, so an
// owner that did not wait for it would be gone first.
std::atomic<bool> gExitWorkDone{false};
struct ExitWork
{
    ~ExitWork()
    {
        usleep(50000);
        gExitWorkDone = true;
    }
};

} // namespace

TEST(ZThreadTest, BodyRunsOnlyAfterResumeAndGivesItsResult)
{
    int counter = 41;
    ZThread thread("worker", AddOne, &counter);
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_EQ(thread.Wait(2500), 1u) << "a suspended thread does not end";
    EXPECT_EQ(counter, 41);
    thread.Resume();
    EXPECT_TRUE(thread.IsStarted());
    EXPECT_EQ(thread.Wait(ZThread::kInfinite), 0u);
    EXPECT_TRUE(thread.HasEnded());
    EXPECT_EQ(thread.GetExitCode(), 42);
    EXPECT_EQ(counter, 42);
}

TEST(ZThreadTest, NamesAreCutForTheSystemAndKeptWhole)
{
    std::promise<std::string> seen;
    ZThread thread("launch browser thread", [&] {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen.set_value(name);
        return 0;
    });
    thread.Resume();
    EXPECT_EQ(seen.get_future().get(), "launch browser ");
    EXPECT_EQ(thread.GetName(), "launch browser thread");

    EXPECT_EQ(ZThread::CutName("fillthread"), "fillthread");
    // "abcdefghijklmn" + "é": the two-byte character would straddle the limit.
    EXPECT_EQ(ZThread::CutName("abcdefghijklmn\xC3\xA9xyz"), "abcdefghijklmn");
}

TEST(ZThreadTest, EscapingExceptionsAreCaught)
{
    ZThread framework("thrower", [] () -> int { ZTHROW(-1, "boom"); });
    ZThread other("other", [] () -> int { throw 17; });
    framework.Resume();
    other.Resume();
    EXPECT_EQ(framework.Wait(ZThread::kInfinite), 0u);
    EXPECT_EQ(other.Wait(ZThread::kInfinite), 0u);
    EXPECT_EQ(framework.GetExitCode(), -1);
    EXPECT_EQ(other.GetExitCode(), -1);
}

TEST(ZThreadTest, DestroyingNeverWaitsNorStopsTheThread)
{
    std::atomic<bool> ranUnstarted{false};
    {
        ZThread never("never", [&] {
            ranUnstarted = true;
            return 0;
        });
    } // released without Resume: the body must never run

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<int> finished;
    {
        ZThread running("running", [&] {
            released.wait();
            finished.set_value(7);
            return 0;
        });
        running.Resume();
    } // destroyed while the body still waits
    release.set_value();
    EXPECT_EQ(finished.get_future().get(), 7);
    EXPECT_FALSE(ranUnstarted);
}

TEST(ZThreadTest, AThreadSeenToEndHasLeftWhenItsObjectGoes)
{
    // In a plug-in that exit work is the module's own code: the module may unload once the
    // object is gone.
    gExitWorkDone = false;
    {
        ZThread thread("ending", [] {
            thread_local ExitWork work;
            (void)work;
            return 0;
        });
        thread.Resume();
        EXPECT_EQ(thread.Wait(ZThread::kInfinite), 0u);
    }
    EXPECT_TRUE(gExitWorkDone);
}

TEST(ZThreadTest, PriorityLevelsMapToNiceValues)
{
    const int expected[] = {19, 5, 0, -5, -10, -15};
    for (int level = 0; level <= 5; ++level)
        EXPECT_EQ(ZThread::NiceForLevel(level), expected[level]);

    // Lowering priority is always permitted, so level 0 shows on the thread.
    std::promise<int> idleNice;
    ZThread idle("idle", [&] {
        idleNice.set_value(OwnNice());
        return 0;
    });
    idle.SetPriority(0);
    idle.Resume();
    EXPECT_EQ(idleNice.get_future().get(), 19);

    // An unknown level is kept but not applied.
    int parentNice = OwnNice();
    std::promise<int> otherNice;
    ZThread other("other", [&] {
        otherNice.set_value(OwnNice());
        return 0;
    });
    other.SetPriority(9);
    EXPECT_EQ(other.GetPriority(), 9);
    other.Resume();
    EXPECT_EQ(otherNice.get_future().get(), parentNice);
}
