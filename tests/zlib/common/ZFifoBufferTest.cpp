/*
 * Tests for ZRingBuffer, a byte ring whose size must be a power of two and whose reads and writes
 * move as many bytes as fit. Also tests ZFifoBuffer, a float FIFO where each Write or Read moves
 * the whole count or throws "Read first" or "Write first" and moves nothing. Ramp gives
 * consecutive values, so any lost or reordered sample shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ExpectZException.h"
#include "ZBuffer.h"
#include "ZFifoBuffer.h"
#include "ZRingBuffer.h"

using namespace osmy;

namespace {

std::vector<float> Ramp(int n, float first)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = first + static_cast<float>(i);
    return v;
}

} // namespace

TEST(ZRingBufferTest, SizeMustBeAPowerOfTwo)
{
    // 0x80000001 is large but not a power of two, so it is refused like the small sizes.
    for (uint32_t bad : {3u, 6u, 12u, 0x80000001u})
        ExpectZException([&] { ZRingBuffer r(bad); }, -1, "Fifo Buffer must have power of 2 size");
    // Size 0 is accepted and holds nothing, so each call moves 0 bytes.
    ZRingBuffer empty(0);
    EXPECT_EQ(empty.GetAvailable(), 0u);
    EXPECT_EQ(empty.GetFreeSpace(), 0u);
    uint8_t byte = 1;
    EXPECT_EQ(empty.Write(&byte, 1), 0u);
    EXPECT_EQ(empty.Read(&byte, 1), 0u);
}

TEST(ZRingBufferTest, WritesAndReadsAsMuchAsFitsAndWrapsAround)
{
    ZRingBuffer ring(8);
    const uint8_t in[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint8_t out[10] = {};
    EXPECT_EQ(ring.Write(in, 10), 8u); // only the free space
    EXPECT_EQ(ring.GetAvailable(), 8u); // full and empty differ without a spare byte
    EXPECT_EQ(ring.GetFreeSpace(), 0u);
    EXPECT_EQ(ring.Read(out, 5), 5u);
    EXPECT_EQ(ring.Write(in + 8, 2), 2u); // tail lands at the start of the storage
    EXPECT_EQ(ring.Read(out + 5, 10), 5u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 10), std::vector<uint8_t>(in, in + 10));
    EXPECT_EQ(ring.GetAvailable(), 0u);
    ring.Write(in, 3);
    ring.Reset();
    EXPECT_EQ(ring.GetAvailable(), 0u);
    EXPECT_EQ(ring.GetFreeSpace(), 8u);
}

TEST(ZFifoBufferTest, WritesAndReadsAreAllOrNothing)
{
    ZFifoBuffer fifo(8);
    const std::vector<float> in = Ramp(8, 1.0f);
    EXPECT_EQ(fifo.Write(in.data(), 8), 8);
    // A full FIFO refuses even one more float, and the available count stays at 8.
    ExpectZException([&] { fifo.Write(in.data(), 1); }, -1, "Read first");
    EXPECT_EQ(fifo.GetAvailable(), 8);
    std::vector<float> out(9, -1.0f);
    ExpectZException([&] { fifo.Read(out.data(), 9); }, -1, "Write first");
    EXPECT_EQ(out, std::vector<float>(9, -1.0f)); // a refused read touches nothing
    EXPECT_EQ(fifo.GetAvailable(), 8);
    EXPECT_EQ(fifo.Read(out.data(), 8), 8);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 8), in);
    EXPECT_EQ(fifo.GetFreeSpace(), 8);
    ExpectZException([&] { fifo.Read(out.data(), 1); }, -1, "Write first");
    // A negative count is refused with the write-side message.
    ExpectZException([&] { fifo.Write(in.data(), -1); }, -1, "Read first");
    // Counts that fit only in part are refused whole, and so are counts whose byte size wraps.
    EXPECT_EQ(fifo.Write(in.data(), 5), 5);
    ExpectZException([&] { fifo.Write(in.data(), 4); }, -1, "Read first");
    ExpectZException([&] { fifo.Read(out.data(), 6); }, -1, "Write first");
    // 2^30 floats is 4 × 2^30 bytes, which wraps 32 bits to 0; the count is still refused rather
    // than treated as zero bytes.
    ExpectZException([&] { fifo.Write(in.data(), 1 << 30); }, -1, "Read first");
    ExpectZException([&] { fifo.Read(out.data(), 1 << 30); }, -1, "Write first");
    EXPECT_EQ(fifo.GetAvailable(), 5);
    EXPECT_EQ(fifo.Read(out.data(), 5), 5);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 5), std::vector<float>(in.begin(), in.begin() + 5));
}

TEST(ZFifoBufferTest, KeepsOrderAcrossManyWrapArounds)
{
    // Chunk sizes that do not divide the size, so the wrap point moves every time.
    ZFifoBuffer fifo(16);
    // The chunks sum to 52, which is not a multiple of 16. Each round writes and then reads n, so
    // at most 16 floats are held and the 16 chunk fills the FIFO exactly.
    const int chunks[] = {5, 3, 7, 16, 1, 11, 9};
    float next = 0.0f, expected = 0.0f;
    for (int round = 0; round < 50; ++round) {
        const int n = chunks[round % 7];
        std::vector<float> in = Ramp(n, next);
        fifo.Write(in.data(), n);
        next += static_cast<float>(n);
        std::vector<float> out(n);
        fifo.Read(out.data(), n);
        ASSERT_EQ(out, Ramp(n, expected)) << "round " << round;
        expected += static_cast<float>(n);
    }
}

TEST(ZFifoBufferTest, SizeZeroHoldsNothing)
{
    ZFifoBuffer fifo(0);
    float x = 1.0f;
    ExpectZException([&] { fifo.Write(&x, 1); }, -1, "Read first");
    // Zero counts succeed even with no storage.
    EXPECT_EQ(fifo.Write(&x, 0), 0);
    EXPECT_EQ(fifo.Read(&x, 0), 0);
    ExpectZException([&] { fifo.Read(&x, 1); }, -1, "Write first");
}

TEST(ZFifoBufferTest, RefusesSizesThatAreNoPowerOfTwoOrWrap)
{
    ExpectZException([] { ZFifoBuffer f(3); }, -1, "Fifo Buffer must have power of 2 size");
    // 4 x 2^30 would wrap to a ring of 0 bytes.
    ExpectZException([] { ZFifoBuffer f(1u << 30); }, -1, "Fifo Buffer size too large");
}

TEST(ZFifoBufferTest, BufferFormsUseTheFirstSamplesAndCheckTheLength)
{
    ZFifoBuffer fifo(8);
    ZBuffer in(4, "in");
    ZBuffer out(4, "out");
    for (int i = 0; i < 4; ++i)
        in.GetData()[i] = static_cast<float>(i + 1);
    // Only the first 3 of the 4 samples are written.
    EXPECT_EQ(fifo.WriteBuffer(&in, 3), 3);
    EXPECT_EQ(fifo.ReadBuffer(&out, 3), 3);
    EXPECT_EQ(out.GetData()[2], 3.0f);
    // A read of 3 leaves out[3] untouched, and it reads 0.
    EXPECT_EQ(out.GetData()[3], 0.0f);
    // 5 is more than the ZBuffer's 4 samples, so the call throws even though the FIFO has room.
    ExpectZException([&] { fifo.WriteBuffer(&in, 5); }, -1, "Trying to write more than the Zbuffer holds.");
    fifo.WriteBuffer(&in, 4);
    fifo.WriteBuffer(&in, 4);
    // 8 floats are available, but out holds only 4, so reading 5 throws; the next check confirms
    // that nothing was consumed.
    ExpectZException([&] { fifo.ReadBuffer(&out, 5); }, -1, "Trying to read more than the Zbuffer holds.");
    EXPECT_EQ(fifo.GetAvailable(), 8);
    fifo.Reset();
    EXPECT_EQ(fifo.GetAvailable(), 0);
}
