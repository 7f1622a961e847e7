/*
 * Tests for ZSignalDriver and its subclasses. The plain driver only tracks its start and open
 * state and checks formats against a device table. ZSilentDriver pulls the looper's network one
 * block per fixed period, timed by the clock it is given. ZWriteDriver pulls until the network
 * gives no more frames, writes each block to a FakeAudioData destination, then posts a done
 * message. The helpers supply a finite source, a source that costs virtual time, a clock that
 * jumps forward on waits, a counter of done messages, and Connect, which wires a source into the
 * looper's output bay.
 */
#include "AudioTestSupport.h"
#include "ExpectZException.h"
#include "NetworkTestSupport.h"

#include "ZDictionary.h"
#include "ZLooper.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZOutputBay.h"
#include "ZSemaphore.h"
#include "ZSignalDriver.h"
#include "ZSignalLooper.h"

#include <chrono>
#include <mutex>
#include <thread>

using namespace osmy;
using namespace osmy::test;

namespace {

// A source that gives `remaining` frames in all, then nothing; export e
// carries e * 1000 + the frame's position.
class FiniteSource : public TestBay
{
public:
    // remaining counts down from frames and bounds the total output, while produced counts up and
    // supplies each sample's position.
    FiniteSource(int exports, uint64_t frames) : TestBay("finite", 0, exports), remaining(frames) {}
    void ProcessBlock(int64_t, uint64_t count, int) override
    {
        // Each block takes the smaller of count and remaining, so 1200 frames in 512-frame blocks
        // give 512, 512, 176, then 0. A block of 0 valid frames is what ends a write driver's run.
        const uint64_t frames = std::min<uint64_t>(count, remaining);
        for (int e = 0; e < CountExports(); ++e) {
            ZSignalPort* out = GetExport(e)->AsSignalPort();
            for (uint64_t i = 0; i < frames; ++i)
                out->GetBuffer()->GetData()[i] = static_cast<float>(e * 1000 + produced + i);
            out->SetValidCount(static_cast<uint32_t>(frames));
        }
        produced += frames;
        remaining -= frames;
    }
    uint64_t remaining;
    uint64_t produced = 0;
};

// Its queue receives the write driver's done message. Run polls the queue's size and then calls
// DrainQueue on the test thread.
class DriverLooper : public ZLooper
{
public:
    DriverLooper() : ZLooper("test looper", nullptr) {}
    ~DriverLooper() override = default;
};

// Counts only ZDONEBOUNCING messages; null messages and other codes are ignored.
class DoneCounter : public ZHandler
{
public:
    explicit DoneCounter(ZLooper* looper) : ZHandler("done", looper) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message && message->mCode == ZDONEBOUNCING)
            ++done;
    }
    int done = 0;
};

// Virtual time: waits pass at once and move the clock on; each read is recorded.
class VirtualClock : public ZDriverClock
{
public:
    // The mutex guards reads and now, because the driver's thread reads the clock while the test
    // thread polls Reads.
    int64_t GetMicroseconds() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        reads.push_back(now);
        return now;
    }
    // The semaphore is ignored, and the requested wait is added to now at once.
    void Wait(ZSemaphore&, int64_t microseconds) override
    {
        bool enough;
        {
            std::lock_guard<std::mutex> lock(mutex);
            now += microseconds;
            enough = reads.size() >= 16;
        }
        if (enough) // let the test stop the driver without spinning
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Processing takes 7 ms of virtual time.
    void Spend(int64_t microseconds)
    {
        std::lock_guard<std::mutex> lock(mutex);
        now += microseconds;
    }
    std::vector<int64_t> Reads()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reads;
    }

    std::mutex mutex;
    // Virtual time starts at 5 s; the checks compare only differences between readings.
    int64_t now = 5'000'000;
    std::vector<int64_t> reads;
};

// A source whose processing costs virtual time.
class CostlySource : public TestBay
{
public:
    // available is set so high that the source never runs short during the test.
    CostlySource(VirtualClock& clock) : TestBay("costly", 0, 2), mClock(clock) { available = 1u << 30; }
    void ProcessBlock(int64_t position, uint64_t count, int index) override
    {
        // 7000 µs is added before producing, so each pass's end reading lies 7 ms after its start
        // reading.
        mClock.Spend(7000);
        counts.push_back(count);
        TestBay::ProcessBlock(position, count, index);
    }
    std::vector<uint64_t> counts;

private:
    VirtualClock& mClock;
};

// Polls up to 5000 times with 1 ms sleeps, about 5 s, and returns the predicate's final value. A
// timeout therefore fails the ASSERT instead of hanging the test.
template <class Predicate>
bool WaitUntil(Predicate done)
{
    for (int i = 0; i < 5000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// Routes output-bay imports 0 and 1. A mono source feeds its export 0 to both, and otherwise
// export c goes to import c. SetLooper comes first so that the source is set up with the looper's
// settings before it is routed.
void Connect(ZSignalLooper& looper, ZSignalBay& source, int channels)
{
    source.SetLooper(&looper);
    for (int c = 0; c < 2; ++c)
        looper.GetOutputBay()->AddRoute(c, &source, channels > 1 ? c : 0);
}

} // namespace

// The plain driver's Start, Stop, Open and Close only change state, and Open returns 0. GetMsTime
// throws on the base class and on ZSilentDriver alike. With no devices the count is 0 and any
// name, even for index 3, is empty.
TEST(ZSignalDriverTest, PlainDriverOnlyKeepsItsState)
{
    ZSignalDriver driver;
    EXPECT_TRUE(driver.IsStopped());
    driver.Start();
    EXPECT_TRUE(driver.IsRunning());
    EXPECT_FALSE(driver.IsStopped());
    driver.Stop();
    EXPECT_TRUE(driver.IsStopped());
    EXPECT_EQ(driver.Open(), 0);
    EXPECT_TRUE(driver.IsOpen());
    driver.Close();
    EXPECT_FALSE(driver.IsOpen());
    ExpectZException([&] { driver.GetMsTime(); }, -1, "Illegal call to ZSignalDriver::GetMsTime()...use subclass instead");
    ZSilentDriver silent;
    ExpectZException([&] { silent.GetMsTime(); }, -1, "Illegal call to ZSignalDriver::GetMsTime()...use subclass instead");
    EXPECT_EQ(driver.GetDeviceCount(true), 0);
    EXPECT_TRUE(driver.GetDeviceName(false, 3)->IsEmpty());
}

TEST(ZSignalDriverTest, CheckFormatAgainstTheDeviceTable)
{
    ZSignalDriver driver;
    // Without devices: false, and the format is stereo 16-bit at the rate, whatever was asked.
    EXPECT_FALSE(driver.CheckFormat(true, boost::shared_ptr<ZString>(), 6, 48000.0f, 24));
    EXPECT_EQ(driver.GetInputChannels(), 2);
    EXPECT_EQ(driver.GetInputBits(), 16);
    EXPECT_EQ(driver.GetInputSampleRate(), 48000.0f);

    // The one card supports 2 channels, 44100 Hz, and 16 or 24 bits.
    boost::shared_ptr<ZDeviceEntry> card(new ZDeviceEntry);
    card->mChannelCounts.PushBack(2);
    card->mSampleRates.PushBack(44100.0f);
    card->mBitDepths.PushBack(16);
    card->mBitDepths.PushBack(24);
    ASSERT_TRUE(driver.GetDeviceTable(false).Add("Card", card));
    auto name = boost::shared_ptr<ZString>(new ZString("Card"));

    // An unknown device name returns false without throwing.
    EXPECT_FALSE(driver.CheckFormat(false, boost::shared_ptr<ZString>(new ZString("Other")), 2, 44100.0f, 16));
    struct Case
    {
        int channels;
        float rate;
        int bits;
        const char* error;
    } cases[] = {
        {1, 44100.0f, 16, "Attempt to use unsupported input channel count"},
        {2, 48000.0f, 16, "Attempt to use unsupported input sampling rate"},
        {2, 44100.0f, 8, "Attempt to use unsupported input sample bit depth"},
    };
    // Each case changes one attribute to an unsupported value and must throw with the matching
    // message.
    for (const Case& c : cases)
        ExpectZException([&] { driver.CheckFormat(false, name, c.channels, c.rate, c.bits); }, -1, c.error);
    EXPECT_FALSE(driver.GetDevice(false)) << "a refused format chooses nothing";

    // An accepted format selects the card and sets the output bit depth and sample rate.
    EXPECT_TRUE(driver.CheckFormat(false, name, 2, 44100.0f, 24));
    EXPECT_EQ(driver.GetDevice(false), card);
    EXPECT_EQ(driver.GetOutputBits(), 24);
    EXPECT_EQ(driver.GetSampleRate(), 44100.0f);
    // A null name with values the card lacks returns true here, and the output channel count stays
    // 2 rather than the 1 asked.
    EXPECT_TRUE(driver.CheckFormat(false, boost::shared_ptr<ZString>(), 1, 22050.0f, 8));
    EXPECT_EQ(driver.GetOutputChannels(), 2);

    EXPECT_EQ(driver.GetDeviceCount(false), 1);
    EXPECT_EQ(driver.GetDeviceName(false, 0)->ToUTF8String(), "Card");
    ZLockedVector<float> rates;
    ZLockedVector<int> channels, bits;
    // rates is preloaded with 1.0f, so finding only 44100 afterwards shows that GetDeviceFormats
    // replaces the contents instead of appending.
    rates.PushBack(1.0f);
    driver.GetDeviceFormats(false, 0, rates, channels, bits);
    EXPECT_EQ(rates.GetItems(), std::vector<float>{44100.0f});
    EXPECT_EQ(channels.GetItems(), std::vector<int>{2});
    EXPECT_EQ(bits.GetItems(), (std::vector<int>{16, 24}));
}

// Each pass reads the clock at its start and at its end, with 7 ms of processing in between.
// Consecutive start readings must be exactly one period apart, so the wait after processing covers
// the rest of the period. For example, a start at 5000000 and an end at 5007000 are followed by
// the next start at 5092879. The first block asked of the source is 512 frames.
TEST(ZSilentDriverTest, PullsOneBlockEveryPeriodOnAVirtualClock)
{
    boost::shared_ptr<VirtualClock> clock(new VirtualClock);
    ZSignalLooper looper(nullptr);
    boost::shared_ptr<ZSilentDriver> driver(new ZSilentDriver(clock));
    looper.SetDriver(driver);
    looper.SetBlockSize(512);
    CostlySource source(*clock);
    Connect(looper, source, 2);
    looper.Configure();
    looper.Start();
    ASSERT_TRUE(WaitUntil([&] { return clock->Reads().size() >= 16; }));
    looper.Stop();
    EXPECT_TRUE(driver->IsStopped());

    // Two readings per pass: its start and its end (after 7 ms of processing).
    std::vector<int64_t> reads = clock->Reads();
    ASSERT_GE(reads.size(), 16u);
    // The loop steps through the start readings at even indices, and i + 1 < size ensures that
    // each counted pass also has its end reading.
    for (std::size_t i = 2; i + 1 < reads.size(); i += 2)
        EXPECT_EQ(reads[i] - reads[i - 2], ZSilentDriver::kPeriodMicroseconds) << "pass " << i / 2;
    // 4096 × 1000000 / 44100 = 92879.8, truncated to 92879 µs.
    EXPECT_EQ(ZSilentDriver::kPeriodMicroseconds, 92879); // 4096 frames at 44100 Hz
    ASSERT_FALSE(source.counts.empty());
    EXPECT_EQ(source.counts.front(), 512u);
}

// Stop before any Start returns at once and reports stopped. After SetBlockSize(300), Open rounds
// the looper's block up to the next power of two, 512.
TEST(ZSilentDriverTest, StopWithoutStartReturnsAtOnceAndOpenRoundsTheLoopersBlock)
{
    ZSignalLooper looper(nullptr);
    boost::shared_ptr<ZSilentDriver> driver(new ZSilentDriver);
    driver->Stop();
    EXPECT_TRUE(driver->IsStopped());
    looper.SetDriver(driver);
    driver->SetBlockSize(300);
    driver->Open();
    EXPECT_EQ(looper.GetBlockSize(), 512u);
    EXPECT_FALSE(driver->IsOpen()) << "the silent driver's Open sets no flag";
}

class ZWriteDriverTest : public ::testing::Test
{
protected:
    // Runs a write driver over a finite source until it posts its done message.
    void Run(const boost::shared_ptr<FakeAudioData>& destination, ZSignalBay& source, int channels)
    {
        ZSignalLooper looper(nullptr);
        boost::shared_ptr<ZWriteDriver> writer(new ZWriteDriver(destination, &mDone));
        looper.SetDriver(writer);
        // Blocks of 512 frames both ways give the 512-frame writes the cases below expect.
        looper.SetBlockSizes(512, 512);
        Connect(looper, source, channels);
        looper.Configure();
        writer->Start();
        // Waits until the done message is queued, then stops the driver and drains the queue so
        // that mDone has counted it. The frame total is read only after Stop.
        ASSERT_TRUE(WaitUntil([&] { return mLooper.GetQueueSize() > 0; }));
        writer->Stop();
        mLooper.DrainQueue();
        written = writer->GetFramesWritten();
    }

    DriverLooper mLooper;
    DoneCounter mDone{&mLooper};
    int64_t written = 0;
};

// 1200 frames arrive as 512 + 512 + 176, each write recorded as {channels, frames}. Channel 0
// holds i and channel 1 holds 1000 + i, so neither channel is swapped or shifted.
TEST_F(ZWriteDriverTest, StereoDestinationGetsBothChannelsBlockByBlockThenDone)
{
    boost::shared_ptr<FakeAudioData> destination(new FakeAudioData(2));
    FiniteSource source(2, 1200);
    Run(destination, source, 2);
    EXPECT_EQ(mDone.done, 1);
    EXPECT_EQ(written, 1200);
    EXPECT_EQ(destination->writes,
              (std::vector<FakeAudioData::Call>{{2, 512}, {2, 512}, {2, 176}}));
    ASSERT_EQ(destination->written[1].size(), 1200u);
    for (std::size_t i = 0; i < 1200; ++i) {
        ASSERT_EQ(destination->written[0][i], static_cast<float>(i));
        ASSERT_EQ(destination->written[1][i], static_cast<float>(1000 + i));
    }
}

// A one-channel destination gets channel 0 only, in writes of 512 + 88 = 600 frames, and its last
// value is 599.
TEST_F(ZWriteDriverTest, MonoDestinationGetsChannelZeroOnly)
{
    boost::shared_ptr<FakeAudioData> destination(new FakeAudioData(1));
    FiniteSource source(2, 600);
    Run(destination, source, 2);
    EXPECT_EQ(mDone.done, 1);
    EXPECT_EQ(destination->writes, (std::vector<FakeAudioData::Call>{{1, 512}, {1, 88}}));
    ASSERT_EQ(destination->written[0].size(), 600u);
    EXPECT_EQ(destination->written[0][599], 599.0f);
}

// When the first pull yields 0 frames, nothing is written, yet done is still posted exactly once.
TEST_F(ZWriteDriverTest, NetworkThatGivesNothingEndsAndStillPostsDone)
{
    boost::shared_ptr<FakeAudioData> destination(new FakeAudioData(2));
    FiniteSource source(2, 0);
    Run(destination, source, 2);
    EXPECT_EQ(mDone.done, 1);
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(destination->writes.empty());
}

// A four-channel destination gets no writes at all, but the counter still reaches 700. Frames are
// counted as pulled whether or not they are written.
TEST_F(ZWriteDriverTest, OtherChannelCountsPullWithoutWriting)
{
    boost::shared_ptr<FakeAudioData> destination(new FakeAudioData(4));
    FiniteSource source(1, 700);
    Run(destination, source, 1);
    EXPECT_EQ(mDone.done, 1);
    EXPECT_EQ(written, 700);
    EXPECT_TRUE(destination->writes.empty());
}
