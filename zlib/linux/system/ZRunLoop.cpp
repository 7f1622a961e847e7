/*
 * Runs millisecond timers and posted tasks on either a steady or a virtual clock. mMutex guards
 * the timer list, the task queue and the virtual-time fields. PumpDue drains the tasks and then
 * the due timers, running each callback without mMutex but under the optional dispatch lock. Run
 * loops on mWake until Quit. Advance either steps virtual time on the calling thread, or hands a
 * target to the running loop thread and waits for mVirtualReached to reach it.
 */
#include "ZRunLoop.h"

#include "ZFrameworkLock.h"

#include "ZServiceThread.h"

#include <algorithm>
#include <atomic>

namespace osmy {

namespace {
// When this is null, GetDefault falls back to the service thread's loop.
std::atomic<ZRunLoop*> gDefaultOverride{nullptr};
}

ZRunLoop::ZRunLoop(Clock clock) : mClock(clock), mStart(std::chrono::steady_clock::now()) {}

ZRunLoop::~ZRunLoop() = default;

ZRunLoop& ZRunLoop::GetDefault()
{
    if (ZRunLoop* loop = gDefaultOverride.load())
        return *loop;
    return ZServiceThread::GetRunLoop();
}

void ZRunLoop::SetDefault(ZRunLoop* loop)
{
    gDefaultOverride.store(loop);
}

uint64_t ZRunLoop::NowLocked() const
{
    // Virtual time moves only through StepTo and Run. Steady time is counted in milliseconds from
    // construction.
    if (mClock == Clock::Virtual)
        return mVirtualNow;
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - mStart)
                        .count());
}

uint64_t ZRunLoop::NowMs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return NowLocked();
}

// Gives the earliest due time. It returns false when there are no timers, so Run can wait without
// a deadline.
bool ZRunLoop::NextDueLocked(uint64_t& due) const
{
    if (mTimers.empty())
        return false;
    due = UINT64_MAX;
    for (const Timer& timer : mTimers)
        due = std::min(due, timer.due);
    return true;
}

void ZRunLoop::StartTimer(ZTimerTarget* target, uint32_t id, uint32_t periodMs)
{
    std::lock_guard<std::mutex> lock(mMutex);
    uint32_t period = std::max<uint32_t>(periodMs, 1);
    uint64_t due = NowLocked() + period;
    // Each start gets a new generation, so a restart invalidates any snapshot of the old timer
    // that PumpDue is about to fire. For example, at now 100 with period 0, the timer becomes due
    // at 101.
    uint64_t generation = ++mGeneration;
    for (Timer& timer : mTimers) {
        // A restart replaces the entry in place, so there is at most one entry per (target, id).
        if (timer.target == target && timer.id == id) {
            timer = Timer{target, id, period, due, generation};
            mWake.notify_all();
            return;
        }
    }
    mTimers.push_back(Timer{target, id, period, due, generation});
    mWake.notify_all();
}

void ZRunLoop::StopTimer(ZTimerTarget* target, uint32_t id)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTimers.erase(std::remove_if(mTimers.begin(), mTimers.end(),
                                 [&](const Timer& t) { return t.target == target && t.id == id; }),
                  mTimers.end());
}

void ZRunLoop::StopTimers(ZTimerTarget* target)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTimers.erase(std::remove_if(mTimers.begin(), mTimers.end(),
                                 [&](const Timer& t) { return t.target == target; }),
                  mTimers.end());
}

bool ZRunLoop::HasTimer(ZTimerTarget* target, uint32_t id) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return std::any_of(mTimers.begin(), mTimers.end(),
                       [&](const Timer& t) { return t.target == target && t.id == id; });
}

size_t ZRunLoop::GetTimerCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTimers.size();
}

void ZRunLoop::Post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTasks.push_back(std::move(task));
    mWake.notify_all();
}

template <typename F> void ZRunLoop::Dispatch(F&& callback)
{
    // The framework mutex is recognised by its address and taken through its guard rather than
    // locked directly.
    if (mDispatchLock == &ZFrameworkLock::GetMutex()) {
        // The framework lock: framework objects are touched only by its holder.
        ZFrameworkLockGuard lock;
        callback();
    } else if (mDispatchLock) {
        std::lock_guard<std::recursive_mutex> lock(*mDispatchLock);
        callback();
    } else {
        callback();
    }
}

size_t ZRunLoop::PumpDue()
{
    size_t count = 0;
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Tasks are taken under the mutex and run without it, so a task posted by a callback waits
        // for the next pump.
        tasks.swap(mTasks);
    }
    for (auto& task : tasks) {
        Dispatch(task);
        ++count;
    }

    std::vector<DueTimer> due;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        uint64_t now = NowLocked();
        std::vector<Timer*> ready;
        // Timers are ordered by due time, then by generation. Each one is rescheduled to now +
        // period before firing, so a timer 350 ms late with period 100 fires once and is next due
        // at now + 100.
        for (Timer& timer : mTimers)
            if (timer.due <= now)
                ready.push_back(&timer);
        std::sort(ready.begin(), ready.end(), [](const Timer* a, const Timer* b) {
            return a->due != b->due ? a->due < b->due : a->generation < b->generation;
        });
        for (Timer* timer : ready) {
            timer->due = now + timer->period;
            due.push_back(DueTimer{timer->target, timer->id, timer->generation});
        }
    }
    // The timers are copied by value because callbacks may change mTimers, which would invalidate
    // Timer pointers.
    for (const DueTimer& timer : due) {
        bool dispatched = false;
        Dispatch([&] {
            {
                // An earlier callback, or another thread holding the dispatch lock (a host
                // destroying an instance), may have stopped or restarted this timer. Checked
                // under the dispatch lock, so its target cannot go away before the call.
                std::lock_guard<std::mutex> lock(mMutex);
                bool live = std::any_of(mTimers.begin(), mTimers.end(), [&](const Timer& t) {
                    return t.target == timer.target && t.id == timer.id && t.generation == timer.generation;
                });
                if (!live)
                    return;
            }
            dispatched = true;
            timer.target->OnTimer(timer.id);
        });
        // Only callbacks that actually ran are counted.
        if (dispatched)
            ++count;
    }
    return count;
}

void ZRunLoop::StepTo(uint64_t target)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            uint64_t next;
            // Time jumps to each due instant up to the target. For example, a 30 ms timer started
            // at 0 with a target of 100 fires at 30, 60 and 90, and time then ends at 100.
            if (NextDueLocked(next) && next <= target) {
                mVirtualNow = std::max(mVirtualNow, next);
            } else {
                mVirtualNow = std::max(mVirtualNow, target);
                break;
            }
        }
        PumpDue();
    }
    PumpDue(); // tasks posted by the last callbacks
}

void ZRunLoop::Advance(uint64_t ms)
{
    // A steady clock cannot be moved, so Advance only runs what is already due.
    if (mClock != Clock::Virtual) {
        PumpDue();
        return;
    }
    std::unique_lock<std::mutex> lock(mMutex);
    uint64_t target = mVirtualNow + ms;
    // When another thread runs the loop, the target is published and this call waits until Run
    // reports it reached, or until the loop stops.
    if (mRunning && mLoopThread != std::this_thread::get_id()) {
        mVirtualTarget = std::max(mVirtualTarget, target);
        mWake.notify_all();
        mWake.wait(lock, [&] { return !mRunning || mVirtualReached >= target; });
        return;
    }
    lock.unlock();
    StepTo(target);
}

void ZRunLoop::Run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mRunning = true;
    mLoopThread = std::this_thread::get_id();
    // Keeps the target from lagging behind the current virtual time.
    mVirtualTarget = std::max(mVirtualTarget, mVirtualNow);
    while (!mQuit) {
        // Posted tasks are always run before timers are considered.
        if (!mTasks.empty()) {
            lock.unlock();
            PumpDue();
            lock.lock();
            continue;
        }
        uint64_t next = 0;
        bool hasTimer = NextDueLocked(next);
        if (mClock == Clock::Virtual) {
            if (hasTimer && next <= mVirtualTarget) {
                mVirtualNow = std::max(mVirtualNow, next);
                lock.unlock();
                PumpDue();
                lock.lock();
                continue;
            }
            mVirtualNow = std::max(mVirtualNow, mVirtualTarget);
            mVirtualReached = mVirtualNow; // every callback up to here has run
            mWake.notify_all();            // an Advance() waiting for us has its answer
            // Wakes for Quit, a posted task, a timer due within reach, or a new target from
            // Advance.
            mWake.wait(lock, [&] {
                uint64_t due;
                return mQuit || !mTasks.empty() ||
                       (NextDueLocked(due) && due <= std::max(mVirtualTarget, mVirtualNow)) ||
                       mVirtualTarget > mVirtualNow;
            });
        } else {
            uint64_t now = NowLocked();
            if (hasTimer && next <= now) {
                lock.unlock();
                PumpDue();
                lock.lock();
                continue;
            }
            // Sleeps until the steady instant mStart + next. Post and StartTimer notify mWake, so
            // an earlier wake recomputes the deadline.
            if (hasTimer)
                mWake.wait_until(lock, mStart + std::chrono::milliseconds(next));
            else
                mWake.wait(lock);
        }
    }
    // mQuit is cleared so the next Run works. A Quit made before Run leaves mQuit set, so that Run
    // returns at once.
    mQuit = false;
    mRunning = false;
    mLoopThread = std::thread::id();
    // Releases any Advance whose wait ends when the loop stops running.
    mWake.notify_all();
}

void ZRunLoop::Quit()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mQuit = true;
    mWake.notify_all();
}

bool ZRunLoop::IsRunning() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning;
}

bool ZRunLoop::IsLoopThread() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning && mLoopThread == std::this_thread::get_id();
}

} // namespace osmy
