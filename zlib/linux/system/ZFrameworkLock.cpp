/*
 * Wraps one process-wide recursive mutex and counts, per thread, the holds taken through Lock.
 */
#include "ZFrameworkLock.h"

namespace osmy {

namespace {

thread_local int tHeld = 0;

} // namespace

std::recursive_mutex& ZFrameworkLock::GetMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

void ZFrameworkLock::Lock()
{
    GetMutex().lock();
    ++tHeld;
}

void ZFrameworkLock::Unlock()
{
    --tHeld;
    GetMutex().unlock();
}

int ZFrameworkLock::HeldByThisThread() { return tHeld; }

// Records this thread's hold count, drops every hold, and the destructor retakes exactly that
// many.
ZFrameworkLockRelease::ZFrameworkLockRelease() : mReleased(tHeld)
{
    for (int i = 0; i < mReleased; ++i)
        ZFrameworkLock::Unlock();
}

ZFrameworkLockRelease::~ZFrameworkLockRelease()
{
    for (int i = 0; i < mReleased; ++i)
        ZFrameworkLock::Lock();
}

} // namespace osmy
