// One producer thread and one consumer thread on one FIFO: every float arrives once,
// in order. Meant for the ThreadSanitizer build (ctest -R Concurrency).

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "ZFifoBuffer.h"

using namespace osmy;

TEST(ZFifoBufferConcurrencyTest, OneProducerOneConsumerKeepOrderAndLoseNothing)
{
    constexpr int kTotal = 200000;
    ZFifoBuffer fifo(64);

    std::thread producer([&] {
        // Odd chunk sizes so the wrap point and the fill level keep moving; the largest
        // chunks of both sides together fit in the FIFO, so neither can starve the other.
        const int chunks[] = {1, 7, 13, 32, 5, 31};
        std::vector<float> block(64);
        int next = 0, k = 0;
        while (next < kTotal) {
            const int n = std::min(chunks[k % 6], kTotal - next);
            if (fifo.GetFreeSpace() < n) {
                std::this_thread::yield();
                continue;
            }
            for (int i = 0; i < n; ++i)
                block[i] = static_cast<float>(next + i);
            fifo.Write(block.data(), n);
            next += n;
            ++k;
        }
    });

    const int chunks[] = {3, 32, 11, 2, 17};
    std::vector<float> block(64);
    int expected = 0, k = 0, mismatches = 0;
    while (expected < kTotal) {
        const int n = std::min(chunks[k % 5], kTotal - expected);
        if (fifo.GetAvailable() < n) {
            std::this_thread::yield();
            continue;
        }
        fifo.Read(block.data(), n);
        for (int i = 0; i < n; ++i)
            mismatches += block[i] != static_cast<float>(expected + i);
        expected += n;
        ++k;
    }
    producer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(fifo.GetAvailable(), 0);
}
