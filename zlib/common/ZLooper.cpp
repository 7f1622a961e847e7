#include "ZLooper.h"

#include "ZApp.h"
#include "ZMessage.h"
#include "ZException.h"
#include "ZMessageRegistry.h"
#include "ZThread.h"

#include <algorithm>
#include <atomic>

namespace osmy {

namespace {
std::atomic<ZLooper::IdleHook> gIdleHook{nullptr};
}

void ZLooper::SetIdleHook(IdleHook hook)
{
    gIdleHook.store(hook);
}

ZLooper::ZLooper(const char* name, ZApp* app)
    : ZLooper(name, app, std::make_unique<ZLockedLooperQueue>(), std::make_unique<ZLockedPendingChanges>())
{
}

ZLooper::ZLooper(const char* name, ZApp* app, std::unique_ptr<ZLooperQueue> queue,
                 std::unique_ptr<ZPendingChanges> pending)
    : ZHandler(name, nullptr), mApp(app), mQueue(std::move(queue)), mPending(std::move(pending)),
      mToken(std::make_shared<Token>())
{
    mToken->looper = this;
    SetLooper(this);
}

ZLooper::~ZLooper()
{
    // After Quit the loop thread has left its run loop, which may be gone by now:
    // post nothing to it then.
    if (mThread && !mExited && !mThread->HasEnded()) {
        PostCode(ZQUIT);
        WakeToDrain();
        mAlive.Acquire();
        mExited = true;
    }
    {
        // Any wake-up task still waiting on a run loop becomes a no-op.
        std::lock_guard<std::recursive_mutex> lock(mToken->mutex);
        mToken->looper = nullptr;
    }
    // Detach every handler, this looper included; each SetLooper(nullptr)
    // comes back through RemoveHandler, which shortens the list.
    for (;;) {
        mHandlers.GetLock().Acquire();
        ZHandler* handler = mHandlers.IsEmpty() ? nullptr : mHandlers.GetItems().front();
        mHandlers.GetLock().Release();
        if (!handler)
            break;
        handler->SetLooper(nullptr);
        if (HasHandler(handler))
            RemoveHandler(handler); // a handler whose SetLooper did not come back here
    }
    DestroyLooperWindow();
    ClearQueue();
    mThread.reset();
}

ZApp* ZLooper::GetApp()
{
    return mApp;
}

void ZLooper::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    switch (message->mCode) {
    case ZLOOPERSTART:
        Init();
        mActive.Release();
        break;
    case ZQUEUECHANGED:
        DrainQueue();
        break;
    case ZQUIT:
        DestroyLooperWindow();
        // A looper with its own thread ends that thread's loop here.
        if (mThread && mRunLoop && mRunLoop->IsLoopThread())
            mRunLoop->Quit();
        break;
    default:
        break;
    }
}

void ZLooper::WaitForExit()
{
    mAlive.Acquire();
    mAlive.Release();
    mExited = true;
}

void ZLooper::CreateLooperWindow()
{
    if (mWindow)
        return;
    if (!mRunLoop)
        mRunLoop = mRunLoopOverride ? mRunLoopOverride : &ZRunLoop::GetDefault();
    // The window announces its creation to the looper directly, not through the queue.
    auto create = boost::shared_ptr<ZMessage>(new ZMessage(ZCREATE));
    create->AddUInt32("Create", 0);
    HandleZMessage(create);
    mWindow = true;
    mIdleTimerId = AddTimer(kIdlePeriodMicroseconds);
}

void ZLooper::DestroyLooperWindow()
{
    if (!mWindow)
        return;
    mWindow = false;
    if (mRunLoop)
        mRunLoop->StopTimers(this);
}

void ZLooper::HandlerAdded(ZHandler*) {}

void ZLooper::HandlerRemoved(ZHandler*) {}

void ZLooper::Run()
{
    if (mThread)
        return;
    if (mRunLoopOverride) {
        mRunLoop = mRunLoopOverride;
    } else {
        mOwnRunLoop = std::make_unique<ZRunLoop>(ZRunLoop::Clock::Steady);
        mRunLoop = mOwnRunLoop.get();
    }
    mThread = std::make_unique<ZThread>("looper message thread", [this] {
        CreateLooperWindow();
        MessageLoop();
        mAlive.Release();
        return 0;
    });
    mThread->Resume();
    // Returns once Init has run on the new thread.
    mActive.Acquire();
}

void ZLooper::Quit()
{
    ClearQueue();
    if (!mThread)
        return;
    PostCode(ZQUIT);
    WakeToDrain();
    WaitForExit();
}

void ZLooper::MessageLoop()
{
    PostCode(ZLOOPERSTART);
    // Start at once rather than at the first idle tick, so Run does not wait
    // for the clock (a virtual clock would never move on its own).
    WakeToDrain();
    if (mRunLoop)
        mRunLoop->Run();
}

void ZLooper::WakeToDrain()
{
    if (!mRunLoop)
        return;
    std::shared_ptr<Token> token = mToken;
    mRunLoop->Post([token] {
        std::lock_guard<std::recursive_mutex> lock(token->mutex);
        if (token->looper)
            token->looper->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZQUEUECHANGED)));
    });
}

bool ZLooper::ElementIdOf(const ZMessage& message, int32_t& id)
{
    return message.mCode == ZELEMENTCHANGED && message.FindInt32("elementid", &id);
}

bool ZLooper::IsElementChangePending(const boost::shared_ptr<ZMessage>& message, ZHandler* handler)
{
    int32_t id = 0;
    return message && ElementIdOf(*message, id) && mPending->Contains(id, handler);
}

bool ZLooper::PostNoticeInOrder(const boost::shared_ptr<ZMessage>&, int32_t, ZHandler*)
{
    return false;
}

bool ZLooper::IsNoticePending(int32_t elementId, ZHandler* handler)
{
    return mPending->Contains(elementId, handler);
}

int ZLooper::PostMessage(boost::shared_ptr<ZMessage> message, ZHandler* handler)
{
    if (!message)
        return 0;
    // The pair enters the pending set before the entry enters the queue, so
    // a dispatch can never erase a pair that is inserted after it.
    int32_t id = 0;
    if (ElementIdOf(*message, id))
        mPending->Insert(id, handler);
    mQueue->Push(ZLooperEntry{std::move(message), handler});
    return 0;
}

void ZLooper::Broadcast(boost::shared_ptr<ZMessage> message)
{
    // Walked without the lock: handlers attach and detach only while no broadcast runs.
    for (ZHandler* handler : mHandlers.GetItems())
        PostMessage(message, handler);
}

void ZLooper::DrainQueue()
{
    // Emptiness is decided by the queue as it hands out each entry, so an
    // entry posted from another thread during the drain is never skipped by
    // a stale size; one posted by a handler is dispatched in this drain.
    ZLooperEntry entry;
    while (mQueue->Pop(entry)) {
        int32_t id = 0;
        if (entry.message && ElementIdOf(*entry.message, id))
            mPending->Erase(id, entry.handler);
        ZLooperEntry dispatching = std::move(entry);
        entry = ZLooperEntry();
        if (dispatching.handler)
            dispatching.handler->HandleZMessage(dispatching.message);
    }
}

void ZLooper::DispatchNext()
{
    ZLooperEntry entry;
    if (!mQueue->Pop(entry))
        return;
    int32_t id = 0;
    if (entry.message && ElementIdOf(*entry.message, id))
        mPending->Erase(id, entry.handler);
    // No looper lock is held while the handler runs.
    if (entry.handler)
        entry.handler->HandleZMessage(entry.message);
}

int ZLooper::HandleTimer(ZLooperWindowMessage message, uint32_t timerId)
{
    switch (message) {
    case ZLooperWindowMessage::Timer:
        if (timerId == mIdleTimerId) {
            // The tick (on the service thread, among every instance's) runs as its own application's.
            ZApp::CurrentScope current(GetApp());
            if (IdleHook hook = gIdleHook.load())
                if (ZApp* app = GetApp())
                    hook(app);
            HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZQUEUECHANGED)));
        } else {
            auto timer = boost::shared_ptr<ZMessage>(new ZMessage(ZTIMER));
            timer->AddUInt32("TimerID", timerId);
            HandleZMessage(timer);
        }
        return 0;
    case ZLooperWindowMessage::Destroy:
    case ZLooperWindowMessage::Activate:
    case ZLooperWindowMessage::Quit:
        return 0;
    case ZLooperWindowMessage::Other:
        break;
    }
    return -1;
}

void ZLooper::OnTimer(uint32_t id)
{
    // The window procedure: a framework exception is reported, never passed to the loop.
    try {
        HandleTimer(ZLooperWindowMessage::Timer, id);
    } catch (const ZException& e) {
        e.Report();
    }
}

void ZLooper::Init() {}

ZLooper* ZLooper::AddHandler(ZHandler* handler)
{
    ZLooper* previous = handler->mLooper;
    mHandlers.GetLock().Acquire();
    auto& items = mHandlers.GetItems();
    bool added = std::find(items.begin(), items.end(), handler) == items.end();
    if (added)
        items.push_back(handler);
    mHandlers.GetLock().Release();
    if (added)
        HandlerAdded(handler);
    if (handler->mLooper != this)
        handler->mLooper = this;
    return previous;
}

void ZLooper::RemoveHandler(ZHandler* handler)
{
    mHandlers.GetLock().Acquire();
    auto& items = mHandlers.GetItems();
    auto it = std::find(items.begin(), items.end(), handler);
    bool found = it != items.end();
    if (found)
        items.erase(it);
    mHandlers.GetLock().Release();
    if (!found)
        return;
    HandlerRemoved(handler);

    std::vector<ZLooperEntry> removed;
    mQueue->RemoveFor(handler, removed);
    for (const ZLooperEntry& entry : removed) {
        int32_t id = 0;
        if (entry.message && ElementIdOf(*entry.message, id))
            mPending->Erase(id, handler);
    }
    removed.clear(); // messages released outside every looper lock
    if (handler->mLooper)
        handler->mLooper = nullptr;
}

bool ZLooper::HasHandler(ZHandler* handler) const
{
    auto& handlers = const_cast<ZLockedList<ZHandler*>&>(mHandlers);
    ZSemaphoreLocker lock(handlers.GetLock());
    const auto& items = handlers.GetItems();
    return std::find(items.begin(), items.end(), handler) != items.end();
}

void ZLooper::ClearQueue()
{
    mQueue->Clear();
}

uint32_t ZLooper::AddTimer(int64_t periodMicroseconds)
{
    if (!mWindow || !mRunLoop)
        return mNextTimerId;
    uint32_t id = mNextTimerId;
    int64_t ms = periodMicroseconds > 0 ? periodMicroseconds / 1000 : 0;
    mRunLoop->StartTimer(this, id, uint32_t(std::min<int64_t>(ms, UINT32_MAX)));
    mTimers.PushBack(id);
    ++mNextTimerId;
    return id;
}

void ZLooper::RemoveTimer(uint32_t timerId)
{
    mTimers.GetLock().Acquire();
    mTimers.Remove(timerId);
    mTimers.GetLock().Release();
    if (mWindow && mRunLoop)
        mRunLoop->StopTimer(this, timerId);
}

} // namespace osmy
