// The write driver rendering into raw files, as a network bounce does.

#include "AudioDataTestSupport.h"

#include "support/ZFileTestDir.h"
#include "zlib/common/NetworkTestSupport.h"

#include "ZLooper.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZOutputBay.h"
#include "ZRawData.h"
#include "ZSignalDriver.h"
#include "ZSignalLooper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace osmy;
using namespace osmy::test;

namespace {

// Amplitude 0.9 keeps every sample inside full scale, and channel 1 runs at twice the rate of
// channel 0, so swapped channels would show.
float Wave(int channel, int64_t frame)
{
    return 0.9f * std::sin(0.01f * static_cast<float>(frame) * static_cast<float>(channel + 1));
}

// Gives `remaining` frames of Wave in all, then nothing; export 1 may give
// fewer frames per block than export 0.
class WaveSource : public TestBay
{
public:
    WaveSource(uint64_t frames, uint64_t shortBy = 0) : TestBay("wave", 0, 2), remaining(frames), shortBy(shortBy) {}
    // Each block sends min(count, remaining) frames on export 0, and that many less shortBy on
    // export 1, never below zero. With 1100 frames, shortBy 12 and 512-frame blocks, export 0 gets
    // 512, 512 and 76 frames, and export 1 gets 500, 500 and 64.
    void ProcessBlock(int64_t, uint64_t count, int) override
    {
        const uint64_t frames = std::min<uint64_t>(count, remaining);
        for (int e = 0; e < 2; ++e) {
            ZSignalPort* out = GetExport(e)->AsSignalPort();
            const uint64_t valid = e == 1 ? frames - std::min(frames, shortBy) : frames;
            for (uint64_t i = 0; i < valid; ++i)
                out->GetBuffer()->GetData()[i] = Wave(e, static_cast<int64_t>(produced + i));
            // Only the first valid samples count for this block.
            out->SetValidCount(static_cast<uint32_t>(valid));
        }
        produced += frames;
        remaining -= frames;
    }
    uint64_t remaining;
    uint64_t shortBy;
    uint64_t produced = 0;
};

// Serves only as the queue that receives the driver's end notice.
class PlainLooper : public ZLooper
{
public:
    PlainLooper() : ZLooper("test looper", nullptr) {}
    ~PlainLooper() override = default;
};

class ZWriteDriverTest : public ::testing::Test
{
protected:
    // Renders the source into a new 16-bit raw file until the driver reports its end.
    boost::shared_ptr<ZRawData> Render(WaveSource& source, int channels)
    {
        // Mode 2 starts the bounce file empty; the samples are 16-bit.
        boost::shared_ptr<ZRawData> destination(
            new ZRawData(ZFileTestDir::File(mDir.Path("bounce.raw")), 48000.0f, channels, 2, 2));
        ZSignalLooper looper(nullptr);
        PlainLooper done;
        ZHandler doneHandler("done", &done);
        // The driver writes into the destination and posts to doneHandler when it ends.
        boost::shared_ptr<ZWriteDriver> writer(new ZWriteDriver(destination, &doneHandler));
        looper.SetDriver(writer);
        // Blocks of 512 frames, which the per-block expectations below assume.
        looper.SetBlockSizes(512, 512);
        source.SetLooper(&looper);
        // Exports 0 and 1 of the source feed the output bay's inputs 0 and 1.
        for (int c = 0; c < 2; ++c)
            looper.GetOutputBay()->AddRoute(c, &source, c);
        looper.Configure();
        writer->Start();
        // Polls every millisecond, for up to about five seconds, for the end notice.
        for (int i = 0; i < 5000 && done.GetQueueSize() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GT(done.GetQueueSize(), 0u) << "the driver reports its end";
        writer->Stop();
        // What the audio manager does when the bounce ends.
        destination->Flush();
        destination->CloseFile();
        // A fresh reader in mode 1 over the finished file.
        return boost::shared_ptr<ZRawData>(
            new ZRawData(ZFileTestDir::File(mDir.Path("bounce.raw")), 48000.0f, channels, 2, 1));
    }

    ZFileTestDir mDir;
};

} // namespace

TEST_F(ZWriteDriverTest, ABounceIntoARawFileReadsBackSampleExact)
{
    WaveSource source(1200);
    boost::shared_ptr<ZRawData> back = Render(source, 2);
    ASSERT_EQ(back->GetLength(), 1200);
    Channels out(2, 1200);
    ASSERT_EQ(back->Read(out.get(), 2, 1200, 0), 1200);
    // Through16Bits gives the value after a 16-bit round trip, so the comparison can be exact.
    for (int c = 0; c < 2; ++c)
        for (int64_t f = 0; f < 1200; ++f)
            ASSERT_EQ(out.at(c, f), Through16Bits(Wave(c, f))) << c << " " << f;
}

TEST_F(ZWriteDriverTest, AShorterChannelIsPaddedWithSilenceInTheFile)
{
    WaveSource source(1100, 12); // channel 1 lacks the last 12 frames of every block
    boost::shared_ptr<ZRawData> back = Render(source, 2);
    ASSERT_EQ(back->GetLength(), 1100) << "the longer channel sets the length";
    Channels out(2, 1100);
    back->Read(out.get(), 2, 1100, 0);
    for (int64_t f = 0; f < 1100; ++f)
        ASSERT_EQ(out.at(0, f), Through16Bits(Wave(0, f))) << f;
    // Each block's missing frames are silence in place: later blocks stay aligned.
    EXPECT_EQ(out.at(1, 499), Through16Bits(Wave(1, 499)));
    EXPECT_EQ(out.at(1, 500), 0.0f);
    EXPECT_EQ(out.at(1, 511), 0.0f);
    EXPECT_EQ(out.at(1, 512), Through16Bits(Wave(1, 512)));
    // The third block has 76 frames but export 1 only 64, so frames 1024 to 1087 hold samples and
    // 1088 to 1099 are silence.
    EXPECT_EQ(out.at(1, 1087), Through16Bits(Wave(1, 1087)));
    EXPECT_EQ(out.at(1, 1099), 0.0f);
}

TEST_F(ZWriteDriverTest, AMonoRawFileGetsChannelZero)
{
    WaveSource source(700);
    boost::shared_ptr<ZRawData> back = Render(source, 1);
    // 700 frames are one full 512-frame block plus 188, and the mono file takes the source's
    // export 0.
    ASSERT_EQ(back->GetLength(), 700);
    Channels out(1, 700);
    back->Read(out.get(), 1, 700, 0);
    EXPECT_EQ(out.at(0, 699), Through16Bits(Wave(0, 699)));
}
