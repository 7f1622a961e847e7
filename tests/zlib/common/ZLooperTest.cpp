/*
 * Drives ZLooper on a ZRunLoop with a virtual clock, so the tests move time by hand with Advance.
 * The tests treat 41 virtual milliseconds as one idle tick: 40 delivers nothing, and one more
 * delivers. Recorder handlers log each delivery. FakeElement posts ZELEMENTCHANGED notices (logged
 * as code 29) carrying an elementid, and skips any handler whose looper reports that an identical
 * notice is still pending. The tests cover coalescing, the idle hook, draining, detaching, timers,
 * exceptions in handlers, thread mode, and destruction. TearDown clears the static idle hook and
 * gDocument so no later test inherits them.
 */
#include "ZElementSerial.h"
#include "ZException.h"
#include "ZLooper.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZRunLoop.h"

#include "support/ZAlertCapture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace osmy;

namespace {

using Log = std::vector<std::string>;

class TestLooper : public ZLooper
{
public:
    explicit TestLooper(Log* log = nullptr) : ZLooper("test looper", nullptr), mLog(log) {}
    ~TestLooper() override = default;
    void Init() override { mInitThread = std::this_thread::get_id(); }
    // Logs each timer by its id, then forwards to the base so quit and the other messages keep
    // their normal handling.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        uint32_t id = 0;
        if (mLog && message->mCode == ZTIMER && message->FindUInt32("TimerID", &id))
            mLog->push_back("timer " + std::to_string(id));
        ZLooper::HandleZMessage(message);
    }
    Log* mLog;
    std::thread::id mInitThread;
};

// Records each delivered message as "<name>:<code>[:<elementid>]".
class Recorder : public ZHandler
{
public:
    Recorder(const char* name, ZLooper* looper, Log& log) : ZHandler(name, looper), mLog(log) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        std::string line = std::string(GetName()) + ":" + std::to_string(message->mCode);
        int32_t id = 0;
        if (message->FindInt32("elementid", &id))
            line += ":" + std::to_string(id);
        mLog.push_back(line);
        mThread = std::this_thread::get_id();
        // Runs after logging, so a hook that posts or throws still leaves the delivery recorded.
        if (mOnMessage)
            mOnMessage(message);
    }
    Log& mLog;
    std::thread::id mThread;
    std::function<void(const boost::shared_ptr<ZMessage>&)> mOnMessage;
};

// Stands in for an element: a serial identity, the handlers it tells, and a
// notifier that skips a handler whose notice still waits.
class FakeElement
{
public:
    FakeElement() : mId(ZElementSerial::Next()) {}
    void Tell(ZHandler* handler) { mHandlers.push_back(handler); }
    void Mark() { mMarked = true; }
    // Clears the mark before posting, so a second call without a new Mark posts nothing.
    void PostMarkedChange()
    {
        if (!mMarked)
            return;
        mMarked = false;
        for (ZHandler* handler : mHandlers) {
            // A fresh message for each handler. The pending check asks each handler's own looper
            // about this element and handler pair.
            auto message = Notice();
            if (!handler->GetLooper()->IsElementChangePending(message, handler))
                handler->PostMessage(message);
        }
    }
    boost::shared_ptr<ZMessage> Notice() const
    {
        auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZELEMENTCHANGED));
        message->AddInt32("elementid", mId);
        return message;
    }
    int32_t Id() const { return mId; }

private:
    int32_t mId;
    bool mMarked = false;
    std::vector<ZHandler*> mHandlers;
};

// The idle hook's document: posts its elements' marked changes.
std::vector<FakeElement*>* gDocument = nullptr;
// The idle hook's signature receives a ZApp pointer, which this hook ignores: the document comes
// from the global instead.
void PostDocumentChanges(ZApp*)
{
    if (gDocument)
        for (FakeElement* element : *gDocument)
            element->PostMarkedChange();
}

class ZLooperTest : public ::testing::Test
{
protected:
    void SetUp() override { mLooper.SetRunLoop(&mLoop); }
    void TearDown() override { ZLooper::SetIdleHook(nullptr); gDocument = nullptr; }

    std::string Id(const FakeElement& e) { return std::to_string(e.Id()); }

    ZRunLoop mLoop{ZRunLoop::Clock::Virtual};
    Log mLog;
    // Declared after mLoop, so the run loop is built first and destroyed last, outliving the
    // looper that uses it.
    TestLooper mLooper{&mLog};
};

} // namespace

TEST_F(ZLooperTest, TwoChangesOfOneElementInOneTickGiveOneNoticePerHandler)
{
    // The hook is only consulted with an application; here the notifier posts directly.
    Recorder a("a", &mLooper, mLog), b("b", &mLooper, mLog);
    FakeElement knob;
    knob.Tell(&a);
    knob.Tell(&b);
    mLooper.CreateLooperWindow();

    knob.Mark();
    knob.PostMarkedChange();
    knob.Mark();
    // Both handlers still have a notice pending, so the second post is skipped and the queue stays
    // at two.
    knob.PostMarkedChange(); // still waiting for both: nothing new queued
    EXPECT_EQ(mLooper.GetQueueSize(), 2u);
    mLoop.Advance(40);
    EXPECT_TRUE(mLog.empty()) << "nothing before the first idle tick";
    mLoop.Advance(1);
    EXPECT_EQ(mLog, (Log{"a:29:" + Id(knob), "b:29:" + Id(knob)}));

    // A change after the notice was dispatched gives a new one.
    knob.Mark();
    knob.PostMarkedChange();
    // The first notices were dispatched, so the pair is no longer pending and each handler gets a
    // second notice (four log lines).
    mLoop.Advance(41);
    EXPECT_EQ(mLog.size(), 4u);
}

TEST_F(ZLooperTest, IdleTickLetsTheDocumentPostThenDrains)
{
    struct FakeAppLooper : ZLooper
    {
        // Passes itself as the application so the looper consults the idle hook. The pointer is
        // never used as a ZApp here.
        FakeAppLooper() : ZLooper("app", reinterpret_cast<ZApp*>(this)) {}
        ~FakeAppLooper() override = default;
    } app; // an application answers itself; only the pointer's presence matters here
    app.SetRunLoop(&mLoop);
    Recorder view("view", &app, mLog);
    FakeElement gain, mix;
    gain.Tell(&view);
    mix.Tell(&view);
    std::vector<FakeElement*> document{&gain, &mix};
    gDocument = &document;
    ZLooper::SetIdleHook(PostDocumentChanges);
    app.CreateLooperWindow();

    gain.Mark();
    mix.Mark();
    // Marking twice before the tick still yields one notice, since the mark is a single flag.
    gain.Mark();
    mLoop.Advance(41); // posted and delivered in the same tick
    EXPECT_EQ(mLog, (Log{"view:29:" + Id(gain), "view:29:" + Id(mix)}));
    mLoop.Advance(41);
    EXPECT_EQ(mLog.size(), 2u) << "nothing marked, nothing told";
}

TEST_F(ZLooperTest, DirectDoublePostQueuesTwiceAndFirstDispatchClearsThePair)
{
    Recorder a("a", &mLooper, mLog);
    FakeElement element;
    mLooper.PostMessage(element.Notice(), &a);
    // Direct PostMessage does no pending check, so both copies are queued.
    mLooper.PostMessage(element.Notice(), &a);
    EXPECT_TRUE(mLooper.IsElementChangePending(element.Notice(), &a));
    EXPECT_EQ(mLooper.GetQueueSize(), 2u);
    mLooper.DispatchNext();
    EXPECT_EQ(mLooper.GetQueueSize(), 1u);
    // One dispatch clears the pair even though the second copy is still queued.
    EXPECT_FALSE(mLooper.IsElementChangePending(element.Notice(), &a));

    // Other codes, or a notice without an id, never count as pending.
    auto updated = boost::shared_ptr<ZMessage>(new ZMessage(30));
    updated->AddInt32("elementid", element.Id());
    mLooper.PostMessage(updated, &a);
    EXPECT_FALSE(mLooper.IsElementChangePending(updated, &a));
    // A notice without an elementid is still delivered, logged as "a:29" with no id.
    mLooper.PostMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZELEMENTCHANGED)), &a);
    mLooper.DrainQueue();
    EXPECT_EQ(mLog, (Log{"a:29:" + Id(element), "a:29:" + Id(element), "a:30:" + Id(element), "a:29"}));
}

TEST_F(ZLooperTest, MessagePostedDuringAHandlerRunsInTheSameDrain)
{
    Recorder a("a", &mLooper, mLog), b("b", &mLooper, mLog);
    a.mOnMessage = [&](const boost::shared_ptr<ZMessage>& message) {
        // Posted from inside a delivery, yet the same DrainQueue call delivers it, and the queue
        // ends empty.
        if (message->mCode == 1)
            b.PostCode(2);
    };
    a.PostCode(1);
    mLooper.DrainQueue();
    EXPECT_EQ(mLog, (Log{"a:1", "b:2"}));
    EXPECT_EQ(mLooper.GetQueueSize(), 0u);
}

TEST_F(ZLooperTest, DetachingDropsOnlyThatHandlersMessages)
{
    Recorder a("a", &mLooper, mLog), b("b", &mLooper, mLog), c("c", &mLooper, mLog);
    FakeElement element;
    a.PostCode(1);
    mLooper.PostMessage(element.Notice(), &b);
    c.PostCode(2);
    b.PostCode(3);
    a.PostCode(4);
    // Detaching removes b's queued messages and its pending pair, while a's and c's keep their
    // order.
    b.SetLooper(nullptr);
    EXPECT_EQ(b.GetLooper(), nullptr);
    EXPECT_FALSE(mLooper.IsElementChangePending(element.Notice(), &b));
    mLooper.DrainQueue();
    EXPECT_EQ(mLog, (Log{"a:1", "c:2", "a:4"}));

    // Attaching twice attaches once; the looper is told once.
    EXPECT_EQ(mLooper.AddHandler(&b), nullptr);
    EXPECT_EQ(mLooper.AddHandler(&b), &mLooper);
    mLooper.Broadcast(boost::shared_ptr<ZMessage>(new ZMessage(7)));
    mLog.clear();
    mLooper.DrainQueue();
    EXPECT_EQ(mLog, (Log{"a:7", "c:7", "b:7"})) << "the looper itself ignores it; b once, last";
}

TEST_F(ZLooperTest, ClearQueueDropsMessagesButNotPendingPairs)
{
    Recorder a("a", &mLooper, mLog);
    FakeElement element;
    mLooper.PostMessage(element.Notice(), &a);
    mLooper.ClearQueue();
    EXPECT_EQ(mLooper.GetQueueSize(), 0u);
    EXPECT_TRUE(mLooper.IsElementChangePending(element.Notice(), &a));
}

TEST_F(ZLooperTest, TimersFireByIdAtTheirPeriods)
{
    EXPECT_EQ(mLooper.AddTimer(10000), 0u) << "no window: nothing started";
    EXPECT_EQ(mLoop.GetTimerCount(), 0u);
    mLooper.CreateLooperWindow();
    EXPECT_EQ(mLooper.GetIdleTimerId(), 0u);
    // Periods are given in microseconds. Over 250 ms, timer 1 fires at 100 and 200 and timer 2 at
    // 250.
    EXPECT_EQ(mLooper.AddTimer(100999), 1u); // whole milliseconds: 100
    EXPECT_EQ(mLooper.AddTimer(250000), 2u);
    mLoop.Advance(250);
    EXPECT_EQ(mLog, (Log{"timer 1", "timer 1", "timer 2"}));
    mLooper.RemoveTimer(1);
    // From 250 to 500 ms only timer 2 remains, firing once at 500.
    mLoop.Advance(250);
    EXPECT_EQ(mLog, (Log{"timer 1", "timer 1", "timer 2", "timer 2"}));

    // Quit destroys the window, and its timers go with it.
    mLooper.HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZQUIT)));
    EXPECT_FALSE(mLooper.HasWindow());
    EXPECT_EQ(mLoop.GetTimerCount(), 0u) << "destroying the window ends its timers";
}

TEST_F(ZLooperTest, HandlerExceptionInATickIsReportedNotPropagated)
{
    ZAlertCapture alerts;
    Recorder a("a", &mLooper, mLog);
    a.mOnMessage = [](const boost::shared_ptr<ZMessage>&) { ZTHROW(-1, "handler failed"); };
    mLooper.CreateLooperWindow();
    a.PostCode(5);
    // The throw inside the tick is caught and reported as an alert. It does not escape Advance.
    mLoop.Advance(41);
    ASSERT_EQ(alerts.Count(), 1u);
    EXPECT_NE(alerts.At(0).text.find("handler failed"), std::string::npos);
    a.PostCode(6);
    mLoop.Advance(41);
    EXPECT_EQ(mLog, (Log{"a:5", "a:6"})) << "the looper keeps serving";
}

TEST_F(ZLooperTest, ThreadModeServesTheQueueOnItsOwnThread)
{
    ZRunLoop loop(ZRunLoop::Clock::Virtual); // outlives the looper that runs on it
    TestLooper looper;
    looper.SetRunLoop(&loop);
    Recorder a("a", &looper, mLog);
    // Starts the looper's own thread. The check below shows Init ran there, not on the test
    // thread.
    looper.Run(); // returns after Init ran on the looper thread
    EXPECT_NE(looper.mInitThread, std::thread::id());
    EXPECT_NE(looper.mInitThread, std::this_thread::get_id());
    EXPECT_TRUE(looper.HasWindow());

    a.PostCode(9);
    loop.Advance(41); // waits until the looper thread has served the tick
    EXPECT_EQ(mLog, (Log{"a:9"}));
    EXPECT_EQ(a.mThread, looper.mInitThread);

    a.PostCode(10);
    // The queued code 10 is dropped, never delivered, and the run loop stops.
    looper.Quit(); // clears the queue, ends the thread
    EXPECT_EQ(mLog, (Log{"a:9"}));
    EXPECT_FALSE(loop.IsRunning());
    EXPECT_FALSE(looper.HasWindow());
}

TEST_F(ZLooperTest, DestroyingTheLooperDetachesItsHandlers)
{
    Log log;
    Recorder* survivor;
    {
        TestLooper looper;
        looper.SetRunLoop(&mLoop);
        // Heap-allocated so the handler outlives the looper and can be checked after the looper's
        // destruction.
        survivor = new Recorder("s", &looper, log);
        looper.CreateLooperWindow();
        survivor->PostCode(1);
    }
    EXPECT_EQ(survivor->GetLooper(), nullptr);
    // A detached handler's post returns 0 and queues nothing.
    EXPECT_EQ(survivor->PostCode(2), 0);
    mLoop.Advance(100); // the dead looper's timers are gone
    EXPECT_TRUE(log.empty());
    delete survivor;

    // A thread-mode looper destroyed without Quit ends its thread first.
    ZRunLoop loop(ZRunLoop::Clock::Virtual);
    auto threaded = std::make_unique<TestLooper>();
    threaded->SetRunLoop(&loop);
    threaded->Run();
    // Destroying a thread-mode looper without Quit must still stop the run loop.
    threaded.reset();
    EXPECT_FALSE(loop.IsRunning());
}

TEST(ZElementSerialTest, SerialsAreUniqueAcrossThreadsAndNeverZero)
{
    std::mutex mutex;
    std::set<int32_t> seen;
    std::vector<std::thread> threads;
    // Four threads draw 1000 serials each. The set holds 4000 only if no value repeats, and 0 must
    // never appear.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            std::vector<int32_t> mine;
            for (int i = 0; i < 1000; ++i)
                mine.push_back(ZElementSerial::Next());
            std::lock_guard<std::mutex> lock(mutex);
            seen.insert(mine.begin(), mine.end());
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(seen.size(), 4000u);
    EXPECT_EQ(seen.count(0), 0u);
}
