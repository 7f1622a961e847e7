#pragma once

#include "ZSemaphore.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <deque>
#include <set>
#include <utility>
#include <vector>

namespace osmy {

class ZHandler;
class ZMessage;

// One queued delivery: the message and its target (not owned).
struct ZLooperEntry
{
    boost::shared_ptr<ZMessage> message;
    ZHandler* handler = nullptr;
};

// A looper's message queue. Any thread pushes; one thread at a time pops.
// The signal looper swaps in a lock-free, preallocated version for the audio
// thread; the default below guards a deque with a semaphore.
class ZLooperQueue
{
public:
    virtual ~ZLooperQueue() = default;
    virtual void Push(ZLooperEntry entry) = 0;
    // Takes the oldest entry; false when the queue is empty (decided atomically with the take).
    virtual bool Pop(ZLooperEntry& entry) = 0;
    // Moves every entry addressed to the handler into `removed`, keeping the others' order.
    virtual void RemoveFor(ZHandler* handler, std::vector<ZLooperEntry>& removed) = 0;
    // Drops every entry (releasing their messages).
    virtual void Clear() = 0;
    virtual size_t Size() const = 0;
};

// The (element id, handler) pairs whose change notice is waiting, as a multiset.
class ZPendingChanges
{
public:
    virtual ~ZPendingChanges() = default;
    virtual void Insert(int32_t elementId, ZHandler* handler) = 0;
    // Erases every pair equal to the given one.
    virtual void Erase(int32_t elementId, ZHandler* handler) = 0;
    virtual bool Contains(int32_t elementId, ZHandler* handler) const = 0;
};

class ZLockedLooperQueue : public ZLooperQueue
{
public:
    ZLockedLooperQueue() : mLock("looper locker", 1) {}
    void Push(ZLooperEntry entry) override;
    bool Pop(ZLooperEntry& entry) override;
    void RemoveFor(ZHandler* handler, std::vector<ZLooperEntry>& removed) override;
    void Clear() override;
    size_t Size() const override;

private:
    mutable ZSemaphore mLock;
    std::deque<ZLooperEntry> mEntries;
};

class ZLockedPendingChanges : public ZPendingChanges
{
public:
    ZLockedPendingChanges() : mLock("element-changed multiset lock", 1) {}
    void Insert(int32_t elementId, ZHandler* handler) override;
    void Erase(int32_t elementId, ZHandler* handler) override;
    bool Contains(int32_t elementId, ZHandler* handler) const override;

private:
    mutable ZSemaphore mLock;
    std::multiset<std::pair<int32_t, ZHandler*>> mPairs;
};

} // namespace osmy
