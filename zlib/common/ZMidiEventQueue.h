#pragma once

// MIDI events on their way from a host's audio thread to the thread that
// turns them into messages: a fixed ring of short events with one producer
// and one consumer. Pushing never allocates, locks or waits; an event that
// finds the ring full is dropped and counted.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace osmy {

struct ZMidiEvent
{
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    int32_t deltaFrames = 0;
};

template <std::size_t Capacity>
class ZMidiEventQueue
{
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "a power of two");

public:
    static constexpr std::size_t kCapacity = Capacity;

    // Producer side. False (and counted) when the ring is full.
    bool Push(const ZMidiEvent& event)
    {
        const std::size_t tail = mTail.load(std::memory_order_relaxed);
        if (tail - mHead.load(std::memory_order_acquire) >= Capacity) {
            mDropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        mEvents[tail & (Capacity - 1)] = event;
        mTail.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer side. False when empty.
    bool Pop(ZMidiEvent& event)
    {
        const std::size_t head = mHead.load(std::memory_order_relaxed);
        if (head == mTail.load(std::memory_order_acquire))
            return false;
        event = mEvents[head & (Capacity - 1)];
        mHead.store(head + 1, std::memory_order_release);
        return true;
    }

    // Events dropped for want of room since the queue was made.
    uint64_t GetDropped() const { return mDropped.load(std::memory_order_relaxed); }

private:
    std::array<ZMidiEvent, Capacity> mEvents{};
    alignas(64) std::atomic<std::size_t> mHead{0};
    alignas(64) std::atomic<std::size_t> mTail{0};
    std::atomic<uint64_t> mDropped{0};
};

} // namespace osmy
