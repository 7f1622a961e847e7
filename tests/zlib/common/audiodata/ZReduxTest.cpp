/*
 * Checks ZRedux, which condenses an audio source into one lower and one upper extreme per stretch
 * of frames, computed on a worker thread, and builds drawing paths from them. The work begins on
 * Start or on the first question asked. Wait returns once it ends, and GetProgress runs from 0 to
 * 1. The helper sources are one whose second read blocks until released, to catch the worker
 * mid-run, and one that throws past frame 40000.
 */
#include "AudioDataTestSupport.h"

#include "ZException.h"
#include "ZRedux.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace osmy;
using namespace osmy::test;

namespace {

// Every channel reads frame / 1000, so a stretch's extremes are its first and last frames divided
// by 1000.
float Thousandths(int, int64_t frame)
{
    return static_cast<float>(frame) / 1000.0f;
}

// Long audio whose second read waits until the test lets it go, so the
// overview is surely still at work when the test acts.
class GatedAudio : public MemoryAudio
{
public:
    // Two channels for an hour at 48000 frames per second make 172800000 frames, far more than the
    // worker reads before the test acts. Channel 0 cycles from 0 to 0.6 in steps of 0.1, and
    // channel 1 is -0.5 throughout.
    GatedAudio() : MemoryAudio(2, int64_t{48000} * 3600, [](int c, int64_t f) { return c ? -0.5f : (f % 7) * 0.1f; }) {}
    int64_t Read(ZBuffer* const* buffers, int count, int64_t frames, int64_t start) override
    {
        // Only the second call blocks, until Open; the lock is dropped before the real read, so
        // the read itself runs unlocked.
        std::unique_lock<std::mutex> lock(mutex);
        if (++reads == 2) {
            condition.notify_all();
            condition.wait(lock, [this] { return open; });
        }
        lock.unlock();
        return MemoryAudio::Read(buffers, count, frames, start);
    }
    // Returns once the worker has entered its second read, which then stays parked until Open.
    void WaitForSecondRead()
    {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return reads >= 2; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        condition.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    int reads = 0;
    bool open = false;
};

class FailingAudio : public MemoryAudio
{
public:
    FailingAudio() : MemoryAudio(1, 100000, Thousandths) {}
    int64_t Read(ZBuffer* const* buffers, int count, int64_t frames, int64_t start) override
    {
        // Reads starting past frame 40000 throw with code -1; earlier ones succeed.
        if (start > 40000)
            ZTHROW(-1, "disk gone");
        return MemoryAudio::Read(buffers, count, frames, start);
    }
};

} // namespace

TEST(ZReduxTest, PointsHoldEachStretchsExtremesAndTheLastTakesInZeros)
{
    // 1000 frames at 256 per point need 4 points, the last covering frames 768 to 999.
    ZRedux redux(Audio(1, 1000, Thousandths), 256);
    EXPECT_EQ(redux.GetPointCount(), 4);
    EXPECT_EQ(redux.GetFramesPerPoint(), 256);
    EXPECT_EQ(redux.GetChannels(), 1);
    EXPECT_EQ(redux.GetProgress(), 0.0f) << "the first question starts the work";
    ASSERT_TRUE(redux.Wait());
    EXPECT_EQ(redux.GetProgress(), 1.0f);
    EXPECT_FALSE(redux.HasFailed());
    struct Row
    {
        int channel;
        int64_t frame;
        float lower, upper;
    };
    // Frame 1 falls in point 0 (frames 0 to 255, extremes 0 and 0.255) and frame 300 in point 1.
    // The last point's lower is 0 because it also takes in 24 zeros to reach 1024. Frames past the
    // end and channels outside the source read 0.
    const Row rows[] = {
        {0, 0, 0.0f, 0.0f},  // frame 0 reads 0 whatever the point holds
        {0, 1, 0.0f, 0.255f},
        {0, 300, 0.256f, 0.511f},
        {0, 800, 0.0f, 0.999f}, // frames 768 .. 999 and 24 zeros
        {0, 999, 0.0f, 0.999f},
        {0, 1000, 0.0f, 0.0f},
        {3, 10, 0.0f, 0.0f},
        {-1, 10, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        EXPECT_FLOAT_EQ(redux.GetLower(row.channel, row.frame), row.lower) << row.channel << " " << row.frame;
        EXPECT_FLOAT_EQ(redux.GetUpper(row.channel, row.frame), row.upper) << row.channel << " " << row.frame;
    }
}

TEST(ZReduxTest, EmptySourceIsDoneAtOnceAndPathsWaitForTheStart)
{
    ZRedux empty(Audio(2, 0, Thousandths), 256);
    EXPECT_EQ(empty.GetPointCount(), 0);
    empty.Start();
    empty.Wait();
    EXPECT_EQ(empty.GetProgress(), 1.0f);

    ZRedux redux(Audio(1, 5000, Thousandths), 0); // frames per point below 1 count as 1
    EXPECT_EQ(redux.GetFramesPerPoint(), 1);
    std::vector<ZRange> ranges{ZRange(1, 2)};
    std::vector<ZReduxPathPtr> upper(1), lower(1), outline(1);
    // Before the work has begun, GetPaths returns false and leaves all four vectors empty, even
    // though they arrived holding entries.
    EXPECT_FALSE(redux.GetPaths(ZRange(0, 5000), 0, ranges, upper, lower, outline));
    EXPECT_TRUE(ranges.empty() && upper.empty() && lower.empty() && outline.empty());
    EXPECT_TRUE(redux.Wait()) << "GetPaths started the work";
}

TEST(ZReduxTest, PathsFollowOneChunkGridAndReuseCachedChunks)
{
    const int64_t length = 100000;
    // Paths are cut on a grid of 32768 frames: a request from 1000 to 70000 gives a partial first
    // piece, one whole chunk and a partial last piece.
    ZRedux redux(Audio(1, length, Thousandths), 256);
    redux.Start();
    redux.Wait();
    std::vector<ZRange> ranges, again;
    std::vector<ZReduxPathPtr> upper, lower, outline, upper2, lower2, outline2;
    ASSERT_TRUE(redux.GetPaths(ZRange(1000, 70000), 0, ranges, upper, lower, outline));
    EXPECT_EQ(ranges, (std::vector<ZRange>{ZRange(1000, 32768), ZRange(32768, 65536), ZRange(65536, 70000)}));
    ASSERT_TRUE(redux.GetPaths(ZRange(32768, 70000), 0, again, upper2, lower2, outline2));
    EXPECT_EQ(upper[1], upper2[0]) << "whole chunks come from the cache";
    EXPECT_NE(upper[2], upper2[1]) << "partial pieces are made fresh";

    // The whole source ends in a chunk of 100000 - 98304 = 1696 frames, which still counts as
    // whole.
    ASSERT_TRUE(redux.GetPaths(ZRange(0, length), 0, ranges, upper, lower, outline));
    EXPECT_EQ(ranges, (std::vector<ZRange>{ZRange(0, 32768), ZRange(32768, 65536), ZRange(65536, 98304),
                                           ZRange(98304, length)}));
    ASSERT_TRUE(redux.GetPaths(ZRange(0, length), 0, again, upper2, lower2, outline2));
    EXPECT_EQ(outline, outline2) << "the audio's last, shorter chunk is cached too";
}

TEST(ZReduxTest, BuildPathsOutlinesUpperForwardsAndLowerBackwards)
{
    ZRedux redux(Audio(1, 1000, Thousandths), 256);
    redux.Start();
    redux.Wait();
    ZReduxPathPtr upper, lower, outline;
    // Path values are negated extremes. Upper runs forward from each point's first frame (0, 256,
    // 512) and takes that point's upper. Lower runs back from the range's last frame in steps of
    // 256 (599, 343, 87).
    redux.BuildPaths(ZRange(0, 600), 0, upper, lower, outline);
    using P = ZReduxPath::Point;
    EXPECT_EQ(upper->GetPoints(), (std::vector<P>{{0, -0.0f}, {256, -0.511f}, {512, -0.767f}}));
    EXPECT_EQ(lower->GetPoints(), (std::vector<P>{{599, -0.512f}, {343, -0.256f}, {87, -0.0f}}));
    // The outline is the upper path forwards, then a zero one stretch past its last x (768), then
    // the lower path from index 4. It closes with a zero one stretch before the lower path's last
    // x (-169) and then the first upper point again.
    ASSERT_EQ(outline->GetPoints().size(), 10u);
    EXPECT_EQ(outline->GetPoints()[3], (P{512 + 256, 0}));
    EXPECT_EQ(outline->GetPoints()[4], (P{599, -0.512f}));
    EXPECT_EQ(outline->GetPoints()[8], (P{87 - 256, 0}));
    EXPECT_EQ(outline->GetPoints()[9], (P{0, -0.0f}));
    EXPECT_TRUE(outline->IsClosed());

    // A one-frame range, shorter than a point, gives empty paths.
    redux.BuildPaths(ZRange(10, 11), 0, upper, lower, outline);
    EXPECT_TRUE(upper->IsEmpty() && outline->IsEmpty());
}

TEST(ZReduxTest, DestroyedWhileWorkingCancelsAndJoins)
{
    auto source = boost::shared_ptr<GatedAudio>(new GatedAudio);
    {
        ZRedux redux(source, 256);
        // GetProgress, the first question, starts the worker; the test then waits until the worker
        // is parked in its second read.
        EXPECT_EQ(redux.GetProgress(), 0.0f);
        source->WaitForSecondRead();
        // Queries while the worker writes.
        std::vector<ZRange> ranges;
        std::vector<ZReduxPathPtr> upper, lower, outline;
        // While the worker is parked, channel 1 already gives paths for 0 to 100000 in four pieces
        // of the 32768 grid and a lower of -0.5 at frame 1000, and progress is under one half.
        EXPECT_TRUE(redux.GetPaths(ZRange(0, 100000), 1, ranges, upper, lower, outline));
        EXPECT_EQ(ranges.size(), 4u);
        EXPECT_EQ(redux.GetLower(1, 1000), -0.5f);
        EXPECT_LT(redux.GetProgress(), 0.5f);
        // Releases the parked read, so the destructor's cancel can take effect and the thread can
        // be joined.
        source->Open();
    } // cancels the work and waits for the thread
    EXPECT_EQ(source.use_count(), 1) << "the worker let go of the source";
}

TEST(ZReduxTest, AFailingSourceEndsTheWorkAndKeepsWhatWasComputed)
{
    ZRedux redux(boost::shared_ptr<FailingAudio>(new FailingAudio), 256);
    // The worker stops at the first read past frame 40000; Wait still returns and progress reads
    // 1.
    redux.Start();
    redux.Wait();
    EXPECT_TRUE(redux.HasFailed());
    EXPECT_EQ(redux.GetProgress(), 1.0f);
    // Points computed before the failure keep their values; frame 90000 was never reached and
    // reads 0.
    EXPECT_FLOAT_EQ(redux.GetUpper(0, 300), 0.511f);
    EXPECT_EQ(redux.GetUpper(0, 90000), 0.0f);
}
