/*
 * Keeps a lock-free record of pending element-change notices per handler, and a looper queue built
 * on a ring of entries plus a second ring of retired messages. Producers call Push from any
 * thread. One consumer at a time, admitted through TryBeginConsume and EndConsume, calls Pop.
 * RemoveFor and Clear take that same consumer flag by spinning, so they never run beside a
 * consumer. Messages dropped on a real-time thread are parked in the retired ring and released by
 * the next non-real-time Push, RemoveFor, Clear or the destructor.
 */
#include "ZLockFreeLooperQueue.h"

#include "ZMessage.h"
#include "ZMessageRegistry.h"

#include <thread>

namespace osmy {

// ---------------------------------------------------------------------------
// Pending changes

ZLockFreePendingChanges::ZLockFreePendingChanges() : mSlots(new Slot[kSlots]) {}

ZLockFreePendingChanges::~ZLockFreePendingChanges() = default;

// Mixes the handler address with the multiplied element id, then applies shift-xor and multiply
// steps so that nearby ids and addresses spread across the table.
std::size_t ZLockFreePendingChanges::Hash(int32_t elementId, const ZHandler* handler)
{
    uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handler)) ^
                   (static_cast<uint64_t>(static_cast<uint32_t>(elementId)) * 0x9E3779B97F4A7C15ull);
    key ^= key >> 29;
    key *= 0xBF58476D1CE4E5B9ull;
    key ^= key >> 32;
    return static_cast<std::size_t>(key);
}

// Probes linearly from the hash, and the mask wraps the index, which needs kSlots to be a power of
// two. A slot goes from 0 (empty) to 1 (being filled) to 2 (ready), and no code here returns it to
// 0. Erase only zeroes a slot's count, so a later Insert of the same pair reuses that slot by
// raising the count.
void ZLockFreePendingChanges::Insert(int32_t elementId, ZHandler* handler)
{
    const std::size_t start = Hash(elementId, handler);
    for (std::size_t i = 0; i < kSlots; ++i) {
        Slot& slot = mSlots[(start + i) & (kSlots - 1)];
        int state = slot.state.load(std::memory_order_acquire);
        if (state == 0) {
            int expected = 0;
            if (slot.state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
                slot.id.store(elementId, std::memory_order_relaxed);
                slot.handler.store(handler, std::memory_order_relaxed);
                slot.count.fetch_add(1, std::memory_order_acq_rel);
                // Publishing state 2 last, with release, lets a reader that acquires 2 also see
                // the id and handler stored above.
                slot.state.store(2, std::memory_order_release);
                return;
            }
            // The race was lost: expected now holds the winner's state, so the match test below
            // runs on it.
            state = expected;
        }
        // A slot being claimed may be for the same pair; it is passed over and
        // the pair may take a second slot, which Erase and Contains also see.
        if (state == 2 && slot.id.load(std::memory_order_relaxed) == elementId &&
            slot.handler.load(std::memory_order_relaxed) == handler) {
            slot.count.fetch_add(1, std::memory_order_acq_rel);
            return;
        }
    }
    // Every slot was probed and none was free or matching, so the pair is not recorded, only
    // counted.
    mOverflows.fetch_add(1, std::memory_order_relaxed);
}

void ZLockFreePendingChanges::Erase(int32_t elementId, ZHandler* handler)
{
    const std::size_t start = Hash(elementId, handler);
    for (std::size_t i = 0; i < kSlots; ++i) {
        Slot& slot = mSlots[(start + i) & (kSlots - 1)];
        const int state = slot.state.load(std::memory_order_acquire);
        // Slots never become empty again, so an empty slot ends the probe run and the pair cannot
        // lie beyond it.
        if (state == 0)
            return;
        // The loop goes on after a match to zero any second slot the same pair holds.
        if (state == 2 && slot.id.load(std::memory_order_relaxed) == elementId &&
            slot.handler.load(std::memory_order_relaxed) == handler)
            slot.count.store(0, std::memory_order_release);
    }
}

bool ZLockFreePendingChanges::Contains(int32_t elementId, ZHandler* handler) const
{
    const std::size_t start = Hash(elementId, handler);
    for (std::size_t i = 0; i < kSlots; ++i) {
        const Slot& slot = mSlots[(start + i) & (kSlots - 1)];
        const int state = slot.state.load(std::memory_order_acquire);
        if (state == 0)
            return false;
        // A matching slot with count 0 was erased; the search goes on, since a second slot may
        // still count the pair.
        if (state == 2 && slot.id.load(std::memory_order_relaxed) == elementId &&
            slot.handler.load(std::memory_order_relaxed) == handler &&
            slot.count.load(std::memory_order_acquire) > 0)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Queue

ZLockFreeLooperQueue::ZLockFreeLooperQueue(ZPendingChanges* pending) : mPending(pending) {}

ZLockFreeLooperQueue::~ZLockFreeLooperQueue()
{
    // Each popped entry is reset at once, so its references end before the retired ring is
    // emptied.
    ZLooperEntry entry;
    while (mRing.TryPop(entry))
        entry = ZLooperEntry();
    CollectRetired();
}

void ZLockFreeLooperQueue::Push(ZLooperEntry entry)
{
    const bool realTime = IsRealTimeThread();
    // Only a thread that is not real-time frees retired messages, so a real-time producer releases
    // none here.
    if (!realTime)
        CollectRetired();
    if (mRing.TryPush(entry))
        return;
    mDropped.fetch_add(1, std::memory_order_relaxed);
    // A dropped change notice must not stay pending, or the handler would
    // never hear of that element again.
    int32_t id = 0;
    if (mPending && entry.message && entry.message->mCode == ZELEMENTCHANGED &&
        entry.message->FindInt32("elementid", &id))
        mPending->Erase(id, entry.handler);
    // On a real-time thread the dropped message is parked for release on another thread; on other
    // threads it is released when entry goes out of scope.
    if (realTime && entry.message && !Retire(entry.message))
        return; // no room anywhere: released here as a last resort
}

// Unlike Push, a full ring here neither erases the pending notice nor retires the message; the
// caller handles the failure.
bool ZLockFreeLooperQueue::TryPushQuiet(ZLooperEntry& entry)
{
    if (mRing.TryPush(entry))
        return true;
    mDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
}

bool ZLockFreeLooperQueue::Pop(ZLooperEntry& entry)
{
    return mRing.TryPop(entry);
}

bool ZLockFreeLooperQueue::Retire(boost::shared_ptr<ZMessage>& message)
{
    // A null message needs no release, so it counts as retired.
    if (!message)
        return true;
    return mRetired.TryPush(message);
}

void ZLockFreeLooperQueue::CollectRetired()
{
    boost::shared_ptr<ZMessage> message;
    while (mRetired.TryPop(message))
        message.reset();
}

bool ZLockFreeLooperQueue::TryBeginConsume()
{
    bool expected = false;
    // Acquire here pairs with the release in EndConsume, so the next consumer sees what the
    // previous one did to the ring.
    return mConsumerBusy.compare_exchange_strong(expected, true, std::memory_order_acquire);
}

void ZLockFreeLooperQueue::EndConsume()
{
    mConsumerBusy.store(false, std::memory_order_release);
}

void ZLockFreeLooperQueue::BeginExclusive()
{
    // Spins with yields until the flag is free, so a running consumer must call EndConsume first.
    while (!TryBeginConsume())
        std::this_thread::yield();
}

void ZLockFreeLooperQueue::RemoveFor(ZHandler* handler, std::vector<ZLooperEntry>& removed)
{
    BeginExclusive();
    std::vector<ZLooperEntry> kept;
    ZLooperEntry entry;
    // Drains the whole ring; entries for the handler go to the caller, who releases them.
    while (mRing.TryPop(entry)) {
        if (entry.handler == handler)
            removed.push_back(std::move(entry));
        else
            kept.push_back(std::move(entry));
        entry = ZLooperEntry();
    }
    // Kept entries go back in their old order, but producers may push meanwhile, so they can land
    // behind newer entries; any that no longer fit are dropped and counted.
    for (ZLooperEntry& other : kept)
        if (!mRing.TryPush(other))
            mDropped.fetch_add(1, std::memory_order_relaxed);
    EndConsume();
    CollectRetired();
}

void ZLockFreeLooperQueue::Clear()
{
    std::vector<ZLooperEntry> dropped;
    BeginExclusive();
    ZLooperEntry entry;
    while (mRing.TryPop(entry)) {
        // Entries are only gathered while the flag is held; releasing them waits until after
        // EndConsume.
        dropped.push_back(std::move(entry));
        entry = ZLooperEntry();
    }
    EndConsume();
    // Released outside the consumer side: a message's items may post again.
    dropped.clear();
    CollectRetired();
}

} // namespace osmy
