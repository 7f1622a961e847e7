#pragma once

#include <mutex>

namespace osmy {

// The module's framework lock. Framework objects (applications, loopers,
// documents, elements, windows) are not thread-safe; everything that touches
// them outside the audio thread holds this lock:
//  - the module service thread, around each timer or task it dispatches
//    (ZRunLoop::SetDispatchLock, see ZServiceThread);
//  - host entry points that are not real-time (open, close, sample rate,
//    block size, suspend/resume, chunks, names, editor), through
//    ZFrameworkLockGuard at the top of the call.
// It is recursive because a host may call back into the module while the
// service thread holds it (an automation callback re-entering a dispatcher
// call). It is never taken on the audio thread and never held while waiting
// for another thread (see ZServiceThread::Shutdown).
class ZFrameworkLock
{
public:
    static std::recursive_mutex& GetMutex();
    // Taking and giving back through these keeps count of how often the
    // calling thread holds the lock.
    static void Lock();
    static void Unlock();
    static int HeldByThisThread();
};

class ZFrameworkLockGuard
{
public:
    ZFrameworkLockGuard() { ZFrameworkLock::Lock(); }
    ~ZFrameworkLockGuard() { ZFrameworkLock::Unlock(); }
    ZFrameworkLockGuard(const ZFrameworkLockGuard&) = delete;
    ZFrameworkLockGuard& operator=(const ZFrameworkLockGuard&) = delete;
};

// Lets go of every hold this thread has on the lock for the scope's length,
// so that a modal wait (a dialog open in the editor) does not keep the host's
// own calls out; takes them all back at the end.
class ZFrameworkLockRelease
{
public:
    ZFrameworkLockRelease();
    ~ZFrameworkLockRelease();
    ZFrameworkLockRelease(const ZFrameworkLockRelease&) = delete;
    ZFrameworkLockRelease& operator=(const ZFrameworkLockRelease&) = delete;

private:
    int mReleased;
};

} // namespace osmy
