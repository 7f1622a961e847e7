#include "ZMidiEventQueue.h"

#include <gtest/gtest.h>

#include <thread>

using namespace osmy;

namespace {

ZMidiEvent Numbered(int n)
{
    ZMidiEvent event;
    event.status = 0x90;
    event.data1 = static_cast<uint8_t>(n & 0x7F);
    event.deltaFrames = n;
    return event;
}

} // namespace

TEST(ZMidiEventQueueTest, KeepsOrderAcrossTheRingAndCountsWhatItDrops)
{
    ZMidiEventQueue<4> queue;
    ZMidiEvent out;
    EXPECT_FALSE(queue.Pop(out));
    int next = 0, expected = 0;
    // Several turns of the ring, each filling it and overflowing by one.
    for (int turn = 0; turn < 3; ++turn) {
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(queue.Push(Numbered(next++)));
        EXPECT_FALSE(queue.Push(Numbered(999)));
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(queue.Pop(out));
            EXPECT_EQ(out.deltaFrames, expected++);
        }
        EXPECT_FALSE(queue.Pop(out));
    }
    EXPECT_EQ(queue.GetDropped(), 3u);
}

TEST(ZMidiEventQueueTest, ConcurrentProducerAndConsumerKeepOrder)
{
    static ZMidiEventQueue<64> queue;
    constexpr int kEvents = 20000;
    std::thread producer([] {
        for (int n = 0; n < kEvents;)
            if (queue.Push(Numbered(n)))
                ++n;
            else
                std::this_thread::yield();
    });
    // Drained to the end whatever it finds, so the producer always finishes.
    int expected = 0, outOfOrder = 0;
    ZMidiEvent out;
    while (expected < kEvents) {
        if (!queue.Pop(out)) {
            std::this_thread::yield();
            continue;
        }
        if (out.deltaFrames != expected || out.data1 != (expected & 0x7F))
            ++outOfOrder;
        ++expected;
    }
    producer.join();
    EXPECT_EQ(outOfOrder, 0);
}
