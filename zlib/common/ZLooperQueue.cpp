/*
 * The lock-guarded queue and pending-change set. Every operation holds the object's own semaphore
 * for its whole body, so posters on any thread and the draining thread share one FIFO deque of
 * entries and one set of (element id, handler) pairs. Clear is the exception: it swaps the entries
 * out under the lock and releases them only after the lock is dropped.
 */
#include "ZLooperQueue.h"

#include "ZMessage.h"

namespace osmy {

void ZLockedLooperQueue::Push(ZLooperEntry entry)
{
    ZSemaphoreLocker lock(mLock);
    mEntries.push_back(std::move(entry));
}

bool ZLockedLooperQueue::Pop(ZLooperEntry& entry)
{
    ZSemaphoreLocker lock(mLock);
    if (mEntries.empty())
        return false;
    entry = std::move(mEntries.front());
    mEntries.pop_front();
    return true;
}

void ZLockedLooperQueue::RemoveFor(ZHandler* handler, std::vector<ZLooperEntry>& removed)
{
    ZSemaphoreLocker lock(mLock);
    // Rebuilding into a fresh deque keeps the surviving entries in post order. The removed entries
    // move into the caller's vector, which then owns their messages and can release them outside
    // this lock.
    std::deque<ZLooperEntry> kept;
    for (ZLooperEntry& entry : mEntries) {
        if (entry.handler == handler)
            removed.push_back(std::move(entry));
        else
            kept.push_back(std::move(entry));
    }
    mEntries.swap(kept);
}

void ZLockedLooperQueue::Clear()
{
    std::deque<ZLooperEntry> dropped;
    {
        ZSemaphoreLocker lock(mLock);
        dropped.swap(mEntries);
    }
    // Messages are released outside the lock: a message's items may own
    // objects whose destructors post again.
}

size_t ZLockedLooperQueue::Size() const
{
    ZSemaphoreLocker lock(mLock);
    return mEntries.size();
}

void ZLockedPendingChanges::Insert(int32_t elementId, ZHandler* handler)
{
    ZSemaphoreLocker lock(mLock);
    mPairs.emplace(elementId, handler);
}

void ZLockedPendingChanges::Erase(int32_t elementId, ZHandler* handler)
{
    ZSemaphoreLocker lock(mLock);
    mPairs.erase(std::make_pair(elementId, handler));
}

bool ZLockedPendingChanges::Contains(int32_t elementId, ZHandler* handler) const
{
    ZSemaphoreLocker lock(mLock);
    return mPairs.count(std::make_pair(elementId, handler)) != 0;
}

} // namespace osmy
