// The published copy of a curve the audio thread writes: the reader holds a
// whole frame, the newest when it takes one, and the views find the copy
// through the element it shadows.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "ZPublishedBuffer.h"

using namespace osmy;

namespace {

std::vector<float> Frame(const ZPublishedBuffer& published)
{
    return std::vector<float>(published.Read(), published.Read() + published.GetLength());
}

} // namespace

TEST(ZPublishedBufferTest, TheReaderKeepsItsFrameUntilItTakesTheNewest)
{
    ZPublishedBuffer published(4, -96.0f);
    EXPECT_FALSE(published.Take()) << "nothing published yet";
    EXPECT_EQ(Frame(published), std::vector<float>(4, -96.0f));
    EXPECT_EQ(published.GetGeneration(), 0u);

    const float first[] = {1, 2, 3, 4};
    const float second[] = {5, 6, 7, 8};
    const float third[] = {9, 10, 11, 12};
    published.Publish(first, 4);
    EXPECT_EQ(Frame(published), std::vector<float>(4, -96.0f)) << "not taken yet";
    published.Publish(second, 4);
    published.Publish(third, 4);
    ASSERT_TRUE(published.Take());
    EXPECT_EQ(Frame(published), std::vector<float>(third, third + 4)) << "the newest of three";
    EXPECT_EQ(published.GetGeneration(), 3u);
    EXPECT_FALSE(published.Take());
    EXPECT_EQ(Frame(published), std::vector<float>(third, third + 4));

    // A short source fills the front of the frame; a long one is cut to the frame.
    const float shortSource[] = {-1, -2};
    const float longSource[] = {20, 21, 22, 23, 24, 25};
    published.Publish(shortSource, 2);
    ASSERT_TRUE(published.Take());
    EXPECT_EQ(published.Read()[0], -1.0f);
    EXPECT_EQ(published.Read()[1], -2.0f);
    published.Publish(longSource, 6);
    ASSERT_TRUE(published.Take());
    EXPECT_EQ(Frame(published), std::vector<float>(longSource, longSource + 4));
    EXPECT_EQ(published.GetGeneration(), 5u);
}

TEST(ZPublishedBufferTest, ElementsFindTheCopyAttachedToThemUntilDetached)
{
    // Stand-in addresses: the table only compares them.
    const auto* a = reinterpret_cast<const ZElement*>(0x1000);
    const auto* b = reinterpret_cast<const ZElement*>(0x2000);
    boost::shared_ptr<ZPublishedBuffer> copy(new ZPublishedBuffer(8));
    EXPECT_FALSE(ZPublishedBuffer::Find(a));
    ZPublishedBuffer::Attach(a, copy);
    EXPECT_EQ(ZPublishedBuffer::Find(a), copy);
    EXPECT_FALSE(ZPublishedBuffer::Find(b));
    EXPECT_FALSE(ZPublishedBuffer::Find(nullptr));
    ZPublishedBuffer::Detach(a);
    EXPECT_FALSE(ZPublishedBuffer::Find(a));
    ZPublishedBuffer::Detach(b); // never attached: nothing happens
}

// A writer thread fills whole curves with one value per generation while the
// reader takes and checks them: a frame with two values in it was torn.
TEST(ZPublishedBufferConcurrencyTest, TheReaderNeverSeesATornCurve)
{
    constexpr uint32_t kBins = 513;
    constexpr int kGenerations = 20000;
    ZPublishedBuffer published(kBins, 0.0f);
    std::atomic<bool> done{false};

    std::thread writer([&] {
        std::vector<float> curve(kBins);
        for (int g = 1; g <= kGenerations; ++g) {
            std::fill(curve.begin(), curve.end(), static_cast<float>(g));
            published.Publish(curve.data(), kBins);
        }
        done.store(true, std::memory_order_release);
    });

    int torn = 0, backwards = 0, taken = 0;
    float last = 0.0f;
    const auto check = [&] {
        if (!published.Take())
            return;
        ++taken;
        const float* frame = published.Read();
        const float value = frame[0];
        torn += std::any_of(frame, frame + kBins, [value](float v) { return v != value; });
        backwards += value < last;
        torn += published.GetGeneration() != static_cast<uint64_t>(value);
        last = value;
    };
    while (!done.load(std::memory_order_acquire))
        check();
    writer.join();
    check();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_GE(taken, 1);
    EXPECT_EQ(last, static_cast<float>(kGenerations)) << "the last curve published is the one read";
}
