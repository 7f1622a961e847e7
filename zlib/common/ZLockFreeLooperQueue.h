#pragma once

#include "ZLooperQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

namespace osmy {

// Bounded multi-producer, multi-consumer ring over preallocated cells
// (sequence numbers per cell). Push and pop never allocate, lock or wait: a
// full ring refuses a push, an empty one (or a cell still being written)
// refuses a pop.
template <class T>
class ZBoundedQueue
{
public:
    // capacity is rounded up to a power of two (at least 2).
    explicit ZBoundedQueue(std::size_t capacity)
    {
        std::size_t size = 2;
        while (size < capacity)
            size <<= 1;
        mMask = size - 1;
        mCells.reset(new Cell[size]);
        for (std::size_t i = 0; i < size; ++i)
            mCells[i].sequence.store(i, std::memory_order_relaxed);
    }
    ZBoundedQueue(const ZBoundedQueue&) = delete;
    ZBoundedQueue& operator=(const ZBoundedQueue&) = delete;

    std::size_t Capacity() const { return mMask + 1; }

    // Moves the value in on success; leaves it untouched on failure.
    bool TryPush(T& value)
    {
        std::size_t pos = mEnqueue.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = mCells[pos & mMask];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto dif = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
            if (dif == 0) {
                if (mEnqueue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.value = std::move(value);
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (dif < 0) {
                return false;
            } else {
                pos = mEnqueue.load(std::memory_order_relaxed);
            }
        }
    }

    bool TryPop(T& value)
    {
        std::size_t pos = mDequeue.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = mCells[pos & mMask];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto dif = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
            if (dif == 0) {
                if (mDequeue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    value = std::move(cell.value);
                    cell.value = T();
                    cell.sequence.store(pos + mMask + 1, std::memory_order_release);
                    return true;
                }
            } else if (dif < 0) {
                return false;
            } else {
                pos = mDequeue.load(std::memory_order_relaxed);
            }
        }
    }

    // Entries pushed and not yet popped (a snapshot).
    std::size_t Size() const
    {
        const std::size_t in = mEnqueue.load(std::memory_order_acquire);
        const std::size_t out = mDequeue.load(std::memory_order_acquire);
        return in >= out ? in - out : 0;
    }

private:
    struct Cell
    {
        std::atomic<std::size_t> sequence{0};
        T value{};
    };

    std::unique_ptr<Cell[]> mCells;
    std::size_t mMask = 0;
    alignas(64) std::atomic<std::size_t> mEnqueue{0};
    alignas(64) std::atomic<std::size_t> mDequeue{0};
};

// The (element id, handler) pairs whose change notice waits, in a fixed
// open-addressed table: insert, erase and test take no lock and allocate
// nothing, so the audio thread can erase as it dispatches. A key keeps its
// slot once used (its count goes back to 0), so the table holds at most
// kSlots distinct pairs; past that a pair is not recorded and the notice is
// simply not coalesced.
class ZLockFreePendingChanges : public ZPendingChanges
{
public:
    static constexpr std::size_t kSlots = 4096;

    ZLockFreePendingChanges();
    ~ZLockFreePendingChanges() override;

    void Insert(int32_t elementId, ZHandler* handler) override;
    void Erase(int32_t elementId, ZHandler* handler) override;
    bool Contains(int32_t elementId, ZHandler* handler) const override;

    uint32_t GetOverflows() const { return mOverflows.load(std::memory_order_relaxed); }

private:
    struct Slot
    {
        std::atomic<int> state{0}; // 0 free, 1 being claimed, 2 keyed
        std::atomic<int32_t> id{0};
        std::atomic<ZHandler*> handler{nullptr};
        std::atomic<int32_t> count{0};
    };
    static std::size_t Hash(int32_t elementId, const ZHandler* handler);

    std::unique_ptr<Slot[]> mSlots;
    std::atomic<uint32_t> mOverflows{0};
};

// The signal looper's queue: a preallocated MPSC ring. Any thread posts; the
// thread that drives the audio pops. A message popped on the audio thread is
// never released there: the looper hands it to Retire, and a thread that may
// free (a poster, Configure, CollectRetired) releases it later.
class ZLockFreeLooperQueue : public ZLooperQueue
{
public:
    static constexpr std::size_t kCapacity = 4096;

    // The pending set is told when a refused element notice must not stay pending.
    explicit ZLockFreeLooperQueue(ZPendingChanges* pending);
    ~ZLockFreeLooperQueue() override;

    // Refused when the ring is full: the entry is dropped (counted).
    void Push(ZLooperEntry entry) override;
    // From any thread, a real-time one included: releases nothing, not even a
    // refused entry's message (the caller keeps a reference to it). False when full.
    bool TryPushQuiet(ZLooperEntry& entry);
    bool Pop(ZLooperEntry& entry) override;
    // Needs the consumer side to itself (BeginExclusive); entries of other
    // handlers keep their order among themselves.
    void RemoveFor(ZHandler* handler, std::vector<ZLooperEntry>& removed) override;
    void Clear() override;
    size_t Size() const override { return mRing.Size(); }

    // Keeps a dispatched message for release off the audio thread. False when
    // there was no room: the caller keeps it and stops draining.
    bool Retire(boost::shared_ptr<ZMessage>& message);
    // Room for at least one more retired message.
    bool CanRetire() const { return mRetired.Size() < mRetired.Capacity(); }
    // Releases the retired messages; never on the audio thread.
    void CollectRetired();

    // The consumer side: the audio thread tries and skips its drain when it
    // cannot have it; others (handler removal, Clear) wait for it.
    bool TryBeginConsume();
    void EndConsume();
    void BeginExclusive();

    // The thread that must not free here (set around drains on the audio
    // thread; a default id for none): its posts do not collect retired
    // messages. Kept per queue, not thread-local: a module's thread-locals
    // are allocated on a thread's first touch, which must not be the audio
    // thread's first block.
    void SetRealTimeThread(std::thread::id thread) { mRealTimeThread.store(thread, std::memory_order_relaxed); }
    std::thread::id GetRealTimeThread() const { return mRealTimeThread.load(std::memory_order_relaxed); }
    bool IsRealTimeThread() const { return GetRealTimeThread() == std::this_thread::get_id(); }

    uint32_t GetDropped() const { return mDropped.load(std::memory_order_relaxed); }

private:
    ZPendingChanges* mPending;
    ZBoundedQueue<ZLooperEntry> mRing{kCapacity};
    ZBoundedQueue<boost::shared_ptr<ZMessage>> mRetired{kCapacity};
    std::atomic<bool> mConsumerBusy{false};
    std::atomic<std::thread::id> mRealTimeThread{};
    std::atomic<uint32_t> mDropped{0};
};

} // namespace osmy
