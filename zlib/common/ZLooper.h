#pragma once

#include "ZHandler.h"
#include "ZLockedList.h"
#include "ZLooperQueue.h"
#include "ZRunLoop.h"
#include "ZSemaphore.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <mutex>

namespace osmy {

class ZApp;
class ZThread;

// Messages of the looper's hidden window (the stand-in for the Win32 window
// procedure's messages).
enum class ZLooperWindowMessage { Timer, Destroy, Activate, Quit, Other };

// A message queue with attached handlers. Any thread posts a message for a
// handler; the thread that drains calls the handler's HandleZMessage. While a
// change notice of an element waits for a handler, the element's notifier
// does not post another one (IsElementChangePending), so a burst of changes
// gives one notice per element and handler.
//
// The "window" is a timer target on a run loop: its idle timer (id 0, 41 ms)
// lets the application's current document post its marked changes and then
// drains the queue. Without Run, the window's timers fire on the run loop's
// thread (the module service thread, or a test's manual loop); with Run, the
// looper has a thread of its own that pumps the loop.
class ZLooper : public ZHandler, private ZTimerTarget
{
public:
    static constexpr int64_t kIdlePeriodMicroseconds = 41666;

    // At each idle tick, called with the application: posts the change
    // notices of the current document's marked elements. Installed by the
    // application layer; nothing by default.
    using IdleHook = void (*)(ZApp* app);
    static void SetIdleHook(IdleHook hook);

    ZLooper(const char* name, ZApp* app);
    ~ZLooper() override = 0;

    using ZHandler::PostMessage;

    // ZHandler
    ZApp* GetApp() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    virtual void WaitForExit();
    virtual void CreateLooperWindow();
    virtual void HandlerAdded(ZHandler* handler);
    virtual void HandlerRemoved(ZHandler* handler);
    virtual void Run();
    virtual void Quit();
    virtual void MessageLoop();
    virtual bool IsElementChangePending(const boost::shared_ptr<ZMessage>& message, ZHandler* handler);
    // Queues the message for the handler; callable from any thread. Returns 0.
    virtual int PostMessage(boost::shared_ptr<ZMessage> message, ZHandler* handler);
    // An element's change notice for a processing handler, queued in the order
    // of the calls from any thread, a host's audio thread included: never
    // allocates, frees or waits. True when queued or when one for the pair waits
    // already; false when this looper cannot take it so (this default: a queue
    // with a lock), and then the tick tells the handler.
    virtual bool PostNoticeInOrder(const boost::shared_ptr<ZMessage>& notice, int32_t elementId, ZHandler* handler);
    // A change notice of the element waits for the handler.
    virtual bool IsNoticePending(int32_t elementId, ZHandler* handler);
    virtual void Broadcast(boost::shared_ptr<ZMessage> message);
    virtual void DrainQueue();
    // The window's messages: 0 when handled, -1 when the default answers.
    virtual int HandleTimer(ZLooperWindowMessage message, uint32_t timerId);
    virtual void Init();
    virtual void DispatchNext();

    // Attaches the handler (once) and makes this its looper; returns its looper as it was.
    ZLooper* AddHandler(ZHandler* handler);
    // Detaches the handler and drops the messages queued for it.
    void RemoveHandler(ZHandler* handler);
    bool HasHandler(ZHandler* handler) const;
    // Releases every queued message; pending change pairs stay.
    void ClearQueue();

    // Starts a window timer of period / 1000 whole milliseconds and returns its
    // id; without a window, starts nothing and returns the next id unchanged.
    uint32_t AddTimer(int64_t periodMicroseconds);
    void RemoveTimer(uint32_t timerId);

    // The loop the window's timers run on; set before CreateLooperWindow or
    // Run. Default: ZRunLoop::GetDefault() for the window, and for Run a
    // loop of the looper's own on the real clock.
    void SetRunLoop(ZRunLoop* loop) { mRunLoopOverride = loop; }
    ZRunLoop* GetRunLoop() const { return mRunLoop; }
    bool HasWindow() const { return mWindow; }
    uint32_t GetIdleTimerId() const { return mIdleTimerId; }
    size_t GetQueueSize() const { return mQueue->Size(); }

protected:
    // For loopers whose queue is drained on the audio thread.
    ZLooper(const char* name, ZApp* app, std::unique_ptr<ZLooperQueue> queue,
            std::unique_ptr<ZPendingChanges> pending);

    void DestroyLooperWindow();
    // The "looper alive" semaphore that WaitForExit takes; the signal looper
    // uses it as its run lock.
    ZSemaphore& GetAliveSemaphore() { return mAlive; }
    ZLooperQueue& GetQueue() { return *mQueue; }
    ZPendingChanges& GetPendingChanges() { return *mPending; }

private:
    void OnTimer(uint32_t id) override;
    // Asks the pumping thread to drain now (the window's message loop wakes).
    void WakeToDrain();
    static bool ElementIdOf(const ZMessage& message, int32_t& id);

    ZApp* mApp;
    ZLockedList<uint32_t> mTimers{"looper timers"};
    ZLockedList<ZHandler*> mHandlers{"handlers list lock"};
    std::unique_ptr<ZLooperQueue> mQueue;
    std::unique_ptr<ZPendingChanges> mPending;
    ZSemaphore mActive{"looper active", 0};
    ZSemaphore mAlive{"looper alive", 0};

    bool mWindow = false;
    uint32_t mIdleTimerId = 0;
    uint32_t mNextTimerId = 0;
    ZRunLoop* mRunLoopOverride = nullptr;
    ZRunLoop* mRunLoop = nullptr;
    std::unique_ptr<ZRunLoop> mOwnRunLoop;
    std::unique_ptr<ZThread> mThread;
    bool mExited = false; // the loop thread has been waited out (Quit or destruction)

    // Wake-up tasks left on a run loop refer to the looper through this, so a
    // task pumped after the looper is gone does nothing.
    struct Token
    {
        std::recursive_mutex mutex;
        ZLooper* looper;
    };
    std::shared_ptr<Token> mToken;
};

} // namespace osmy
