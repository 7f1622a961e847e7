#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace osmy {

// Receives the timers it started on a run loop (the stand-in for a window
// that gets WM_TIMER).
class ZTimerTarget
{
public:
    virtual void OnTimer(uint32_t id) = 0;

protected:
    ~ZTimerTarget() = default;
};

// The seam between the framework and whatever drives it: timers by
// (target, id) in whole milliseconds and posted tasks, fired by a pump.
//
// Two drivers:
//  - manual: the caller pumps; with the virtual clock, Advance() moves time
//    through every due instant in order (tests use only this);
//  - Run(): a thread pumps until Quit() (the module service thread, a looper's
//    own thread). With the virtual clock such a thread waits for Advance()
//    from another thread, which returns once the thread has caught up.
//
// Like window timers, a late timer fires once (no catch-up burst) and is
// then due a whole period later. Callbacks run without the loop's own mutex,
// so they may start and stop timers and post tasks; when a dispatch lock is
// set, each callback runs holding it.
class ZRunLoop
{
public:
    enum class Clock { Steady, Virtual };

    explicit ZRunLoop(Clock clock = Clock::Steady);
    ~ZRunLoop();
    ZRunLoop(const ZRunLoop&) = delete;
    ZRunLoop& operator=(const ZRunLoop&) = delete;

    // Starts (or restarts) the timer; a period of 0 counts as 1 ms.
    void StartTimer(ZTimerTarget* target, uint32_t id, uint32_t periodMs);
    void StopTimer(ZTimerTarget* target, uint32_t id);
    void StopTimers(ZTimerTarget* target);
    bool HasTimer(ZTimerTarget* target, uint32_t id) const;
    size_t GetTimerCount() const;

    // Runs the task on the pumping thread at its next pump; wakes a running loop.
    void Post(std::function<void()> task);

    // Milliseconds since the loop was made (virtual: as advanced).
    uint64_t NowMs() const;
    Clock GetClock() const { return mClock; }

    // Runs the posted tasks, then fires each timer due now. Returns the number of callbacks run.
    size_t PumpDue();

    // Virtual clock: moves time forward by `ms`, firing every timer at each of
    // its due instants on the way, in time order. When another thread runs the
    // loop, that thread does the firing and this call waits for it.
    void Advance(uint64_t ms);

    // Pumps on the calling thread until Quit().
    void Run();
    // Makes Run() return after the current callback (or at once when it is next called).
    void Quit();
    bool IsRunning() const;
    bool IsLoopThread() const;

    // Lock held around every callback; the service thread uses the framework lock.
    void SetDispatchLock(std::recursive_mutex* lock) { mDispatchLock = lock; }

    // The loop that looper windows use unless given another: the module
    // service thread's, or the one a test installs.
    static ZRunLoop& GetDefault();
    static void SetDefault(ZRunLoop* loop); // null restores the service thread

private:
    struct Timer
    {
        ZTimerTarget* target;
        uint32_t id;
        uint32_t period;
        uint64_t due;
        uint64_t generation; // distinguishes a restarted timer; also orders equal due times
    };
    struct DueTimer
    {
        ZTimerTarget* target;
        uint32_t id;
        uint64_t generation;
    };

    uint64_t NowLocked() const;
    bool NextDueLocked(uint64_t& due) const;
    template <typename F> void Dispatch(F&& callback);
    void StepTo(uint64_t target);

    const Clock mClock;
    std::chrono::steady_clock::time_point mStart;
    std::recursive_mutex* mDispatchLock = nullptr;

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::vector<Timer> mTimers;
    std::deque<std::function<void()>> mTasks;
    uint64_t mGeneration = 0;
    uint64_t mVirtualNow = 0;
    uint64_t mVirtualTarget = 0;
    uint64_t mVirtualReached = 0;
    bool mQuit = false;
    bool mRunning = false;
    std::thread::id mLoopThread;
};

} // namespace osmy
