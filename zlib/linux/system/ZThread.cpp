/*
 * Creates each pthread at construction but holds it on a condition variable until Resume, or until
 * the destructor abandons it. Owner and thread share one State through shared_ptr, so it lives as
 * long as the later of the two. ThreadMain records the kernel thread id, applies the stored
 * priority, runs the body and publishes the exit code. Wait, HasEnded and the destructor read
 * those flags under the same mutex.
 */
#include "ZThread.h"

#include "ZException.h"
#include "ZTrace.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace osmy {

// Shared by owner and thread: the mutex guards the flags, exitCode and tid, while priority is
// atomic so it can be stored before the lock is taken.
struct ZThread::State
{
    std::mutex mutex;
    std::condition_variable changed;
    bool resumed = false;
    bool abandoned = false;
    bool ended = false;
    int exitCode = 0;
    pid_t tid = 0; // set once the body starts
    pthread_t handle{}; // the owner's only
    // Level 2 is normal, nice 0.
    std::atomic<int> priority{2};
    std::string systemName;
    std::function<int()> body;
};

namespace {

void ApplyPriority(pid_t tid, int level)
{
    int nice = ZThread::NiceForLevel(level);
    // A tid of 0 means the body has not started; ThreadMain applies the stored level once it
    // records the tid.
    if (nice == INT_MIN || tid == 0)
        return;
    if (level == 5) {
        // Real-time scheduling only when the system permits it; never required.
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        // If refused, control falls through to setpriority with nice -15.
        if (sched_setscheduler(tid, SCHED_FIFO, &param) == 0)
            return;
    } else {
        sched_param param{};
        // Leaving level 5 also drops a real-time policy set earlier.
        sched_setscheduler(tid, SCHED_OTHER, &param);
    }
    setpriority(PRIO_PROCESS, id_t(tid), nice);
}

void* ThreadMain(void* argument)
{
    auto* holder = static_cast<std::shared_ptr<ZThread::State>*>(argument);
    // The heap holder only carries ownership across pthread_create; the thread takes it over and
    // frees it.
    std::shared_ptr<ZThread::State> state = std::move(*holder);
    delete holder;

    pthread_setname_np(pthread_self(), state->systemName.c_str());
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->changed.wait(lock, [&] { return state->resumed || state->abandoned; });
        // Abandoned before Resume: the thread ends without running the body, so the destructor can
        // join it.
        if (!state->resumed) {
            state->ended = true;
            state->changed.notify_all();
            return nullptr;
        }
        state->tid = pid_t(syscall(SYS_gettid));
    }
    // SetPriority stores the level before reading tid, and tid is published under the lock before
    // this load, so a concurrent change is applied by one side or the other.
    ApplyPriority(state->tid, state->priority.load());

    // Stays -1 when the body throws.
    int code = -1;
    try {
        code = state->body();
    } catch (const ZException& e) {
        ZTRACE("thread %s: exception %d: %s\n", state->systemName.c_str(), e.GetCode(),
               e.GetMessage().ToUTF8String().c_str());
    } catch (...) {
        ZTRACE("thread %s: unknown exception\n", state->systemName.c_str());
    }
    state->body = nullptr; // release captured data on this thread, before anyone is told

    std::lock_guard<std::mutex> lock(state->mutex);
    // Exit code and ended change together under the mutex, so once Wait returns, GetExitCode is
    // final.
    state->exitCode = code;
    state->ended = true;
    state->changed.notify_all();
    return nullptr;
}

} // namespace

ZThread::ZThread(const char* name, EntryFunction entry, void* userData)
    : ZThread(name, std::function<int()>([entry, userData] { return entry ? entry(userData) : 0; }))
{
}

ZThread::ZThread(const char* name, std::function<int()> body)
    : mName(name ? name : ""), mState(std::make_shared<State>())
{
    mState->systemName = CutName(mName);
    mState->body = std::move(body);

    // Joinable: the destructor joins a thread that has ended or never started, detaches a running one.
    auto* holder = new std::shared_ptr<State>(mState);
    if (pthread_create(&mState->handle, nullptr, ThreadMain, holder) != 0) {
        // The thread never received the holder, so it is freed here.
        delete holder;
        ZTHROW(-1, "CreateThread failed");
    }
}

ZThread::~ZThread()
{
    // A thread that never started is let go; a running one keeps running.
    bool join = false;
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        if (!mState->resumed) {
            mState->abandoned = true;
            mState->changed.notify_all();
        }
        // Ended, or about to end without its body: only its last steps are left (unlocking,
        // thread-exit work), which wait for nothing. Joined, they cannot outlive the module.
        join = mState->ended || !mState->resumed;
    }
    // Joining a running thread would block on its body, so only ended or abandoned ones are
    // joined.
    if (join)
        pthread_join(mState->handle, nullptr);
    else
        pthread_detach(mState->handle);
}

void ZThread::Resume()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->resumed = true;
    mState->changed.notify_all();
}

bool ZThread::IsStarted() const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->resumed;
}

void ZThread::SetPriority(int level)
{
    mState->priority.store(level);
    pid_t tid;
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        tid = mState->ended ? 0 : mState->tid;
    }
    ApplyPriority(tid, level);
}

int ZThread::GetPriority() const
{
    return mState->priority.load();
}

uint32_t ZThread::Wait(int64_t timeoutMicroseconds)
{
    std::unique_lock<std::mutex> lock(mState->mutex);
    auto ended = [&] { return mState->ended; };
    if (timeoutMicroseconds == kInfinite) {
        mState->changed.wait(lock, ended);
        return 0;
    }
    // Sub-millisecond remainders are dropped: 999 waits 0 ms, a single check of ended, and
    // negatives do the same.
    int64_t ms = timeoutMicroseconds > 0 ? timeoutMicroseconds / 1000 : 0;
    return mState->changed.wait_for(lock, std::chrono::milliseconds(ms), ended) ? 0 : 1;
}

bool ZThread::HasEnded() const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->ended;
}

int ZThread::GetExitCode() const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->exitCode;
}

std::string ZThread::CutName(const std::string& name)
{
    if (name.size() <= kSystemNameLength)
        return name;
    // With 20 bytes where byte 14 starts a two-byte character, name[15] is a continuation byte, so
    // the cut moves back to 14.
    size_t cut = kSystemNameLength;
    // Back up over UTF-8 continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

int ZThread::NiceForLevel(int level)
{
    static const int kNice[] = {19, 5, 0, -5, -10, -15};
    // INT_MIN makes ApplyPriority skip the level, though SetPriority still stores it.
    if (level < 0 || level > 5)
        return INT_MIN;
    return kNice[level];
}

} // namespace osmy
