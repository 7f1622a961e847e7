/*
 * Implements the drivers that decide when the signal looper pulls its network. The base driver
 * keeps the input and output device tables and the chosen device and format. CheckFormat looks a
 * device up by name and tests each requested value against that entry's lists, and
 * GetDeviceFormats copies those lists out. ZSilentDriver and ZWriteDriver each run one ZThread
 * that drains the looper's queue and then pulls a block on every pass. The silent driver paces its
 * passes with a ZDriverClock, while the write driver runs flat out and writes two output channels
 * into audio data. Each driver stops its thread before it is destroyed, because that thread calls
 * back into the object.
 */
#include "ZSignalDriver.h"

#include "ZAudioData.h"
#include "ZBuffer.h"
#include "ZDictionary.h"
#include "ZException.h"
#include "ZHandler.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZSemaphore.h"
#include "ZSignalLooper.h"
#include "ZThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace osmy {

namespace {

// Holds the list's lock for the whole search, so a concurrent PushBack cannot change the items
// mid-scan. Floats are compared exactly, so a rate must match an entry to the bit.
template <class T>
bool Holds(ZLockedVector<T>& list, T value)
{
    ZSemaphoreLocker lock(list.GetLock());
    const auto& items = list.GetItems();
    return std::find(items.begin(), items.end(), value) != items.end();
}

// Copies a snapshot taken under the source's lock and fills the destination after that lock is
// released, so the two lists' locks are never held together. The destination is cleared even when
// the source is empty.
template <class T>
void CopyInto(ZLockedVector<T>& from, ZLockedVector<T>& to)
{
    std::vector<T> values;
    {
        ZSemaphoreLocker lock(from.GetLock());
        values = from.GetItems();
    }
    to.Clear();
    for (const T& value : values)
        to.PushBack(value);
}

} // namespace

ZDeviceEntry::ZDeviceEntry() : ZObject("ZDeviceEntry") {}

ZDeviceEntry::~ZDeviceEntry() = default;

// ---------------------------------------------------------------------------
// ZSignalDriver

ZSignalDriver::ZSignalDriver()
    : ZObject("ZSignalDriver"), mInputDevices(new ZDictionary), mOutputDevices(new ZDictionary)
{
}

ZSignalDriver::~ZSignalDriver() = default;

int64_t ZSignalDriver::GetMsTime()
{
    ZTHROW(ZException::kFailed, "Illegal call to ZSignalDriver::GetMsTime()...use subclass instead");
}

int ZSignalDriver::GetDeviceCount(bool input)
{
    return GetDeviceTable(input).Count();
}

// FindAt fills the name only for an existing index, so past the end the result is an empty string,
// never null.
boost::shared_ptr<ZString> ZSignalDriver::GetDeviceName(bool input, int index)
{
    boost::shared_ptr<ZString> name(new ZString);
    boost::shared_ptr<ZObject> entry;
    GetDeviceTable(input).FindAt(index, entry, *name);
    return name;
}

void ZSignalDriver::GetDeviceFormats(bool input, int index, ZLockedVector<float>& rates,
                                     ZLockedVector<int>& channelCounts, ZLockedVector<int>& bitDepths)
{
    boost::shared_ptr<ZObject> object;
    ZString name;
    // An unknown index, or an entry that is not a ZDeviceEntry, leaves the caller's three lists as
    // they were.
    if (!GetDeviceTable(input).FindAt(index, object, name))
        return;
    auto entry = boost::dynamic_pointer_cast<ZDeviceEntry>(object);
    if (!entry)
        return;
    CopyInto(entry->mSampleRates, rates);
    CopyInto(entry->mChannelCounts, channelCounts);
    CopyInto(entry->mBitDepths, bitDepths);
}

bool ZSignalDriver::CheckFormat(bool input, const boost::shared_ptr<ZString>& deviceName, int channels, float rate,
                                int bits)
{
    ZDictionary& table = GetDeviceTable(input);
    boost::shared_ptr<ZDeviceEntry> entry;
    bool found;
    // A null name and an empty name both take the default path below.
    if (deviceName && !deviceName->IsEmpty()) {
        if (!table.FindAs(deviceName->ToUTF8String(), entry))
            return false;
        // The checks run in this order, so a device that lacks both the channel count and the rate
        // reports the channel count. Because each failure throws, nothing is recorded unless all
        // three checks pass.
        if (!Holds(entry->mChannelCounts, channels))
            ZTHROW(ZException::kFailed, "Attempt to use unsupported input channel count");
        if (!Holds(entry->mSampleRates, rate))
            ZTHROW(ZException::kFailed, "Attempt to use unsupported input sampling rate");
        if (!Holds(entry->mBitDepths, bits))
            ZTHROW(ZException::kFailed, "Attempt to use unsupported input sample bit depth");
        found = true;
    } else {
        // No name: the first device with the plain stereo 16-bit format at the rate.
        boost::shared_ptr<ZObject> first;
        ZString name;
        // On an empty table, found is false and entry stays null. Either way, channels and bits
        // are forced to 2 and 16 without being checked against the entry's lists.
        found = table.FindAt(0, first, name);
        entry = boost::dynamic_pointer_cast<ZDeviceEntry>(first);
        channels = 2;
        bits = 16;
    }
    // The output rate is stored in mSampleRate, the same field that SetSampleRate writes.
    if (input) {
        mInputDevice = entry;
        mInputChannels = channels;
        mInputSampleRate = rate;
        mInputBits = bits;
    } else {
        mOutputDevice = entry;
        mOutputChannels = channels;
        mSampleRate = rate;
        mOutputBits = bits;
    }
    return found;
}

// Open and Close only flip the atomic mOpened flag, which the pulling threads read.
int ZSignalDriver::Open()
{
    mOpened = true;
    return 0;
}

int ZSignalDriver::Close()
{
    mOpened = false;
    return 0;
}

// ---------------------------------------------------------------------------
// ZDriverClock

ZDriverClock::~ZDriverClock() = default;

// Rounds up, so a clock reading of 1500 ns gives 2 us.
int64_t ZDriverClock::GetMicroseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::ceil<std::chrono::microseconds>(now).count();
}

void ZDriverClock::Wait(ZSemaphore& waiter, int64_t microseconds)
{
    // Waits for at most the time-out and ignores the result of the acquire.
    waiter.AcquireTimeout(microseconds);
}

// ---------------------------------------------------------------------------
// ZSilentDriver

ZSilentDriver::ZSilentDriver(boost::shared_ptr<ZDriverClock> clock)
    : mClock(clock ? clock : boost::shared_ptr<ZDriverClock>(new ZDriverClock)),
      mWaiter(std::make_unique<ZSemaphore>("waiter", 0))
{
}

ZSilentDriver::~ZSilentDriver()
{
    // The thread must be joined before mThread and the clock it uses are destroyed.
    Stop();
    mThread.reset();
}

int ZSilentDriver::Open()
{
    // A negative block size is passed as 0, which the looper rounds up to 1.
    if (ZSignalLooper* looper = GetLooper())
        looper->SetBlockSize(static_cast<uint32_t>(std::max(mBlockSize, 0)));
    return 0;
}

void ZSilentDriver::Start()
{
    // A new thread starts only after the previous one has ended; reset destroys the ended thread.
    if (mThread && !mThread->HasEnded())
        return; // still running: one thread per driver
    mThread.reset();
    // Set before the thread exists, so the first IsStopped check in Run already sees the driver as
    // started.
    mStarted.store(true);
    mThread = std::make_unique<ZThread>("silent", [this] { return Run(); });
    mThread->SetPriority(5);
    mThread->Resume();
}

void ZSilentDriver::Stop()
{
    // The exchange means only the first Stop after a Start waits for the thread; later calls
    // return at once.
    if (!mStarted.exchange(false))
        return;
    if (mThread)
        mThread->Wait(ZThread::kInfinite);
}

int ZSilentDriver::Run()
{
    ZSignalLooper* looper = GetLooper();
    if (IsStopped() || !looper)
        return 0;
    do {
        const int64_t t0 = mClock->GetMicroseconds();
        looper->DrainQueue();
        looper->ProcessSamples(static_cast<uint32_t>(std::max(mBlockSize, 0)));
        const int64_t t1 = mClock->GetMicroseconds();
        // The next pass starts one period after this one started.
        mClock->Wait(*mWaiter, std::max<int64_t>(t0 - t1 + kPeriodMicroseconds, 0));
    } while (!IsStopped());
    return 0;
}

// ---------------------------------------------------------------------------
// ZWriteDriver

ZWriteDriver::ZWriteDriver(boost::shared_ptr<ZAudioData> destination, ZHandler* handler)
    : mDestination(std::move(destination)), mHandler(handler)
{
    // The block size is fixed at kBlockFrames and both buffers match it, which the cap in Run
    // relies on.
    mBlockSize = kBlockFrames;
    mBuffers[0] = std::make_unique<ZBuffer>(kBlockFrames, "ZBuffer");
    mBuffers[1] = std::make_unique<ZBuffer>(kBlockFrames, "ZBuffer");
}

ZWriteDriver::~ZWriteDriver()
{
    Stop();
    mThread.reset();
}

void ZWriteDriver::Start()
{
    if (mThread && !mThread->HasEnded())
        return; // still running: one thread per driver
    mThread.reset();
    mRunning.store(true);
    mThread = std::make_unique<ZThread>("write", [this] { return Run(); });
    mThread->SetPriority(2);
    mThread->Resume();
}

void ZWriteDriver::Stop()
{
    // Clears the flag and joins the thread, including a thread that already ended; with no thread,
    // it only clears the flag.
    mRunning.store(false);
    if (mThread)
        mThread->Wait(ZThread::kInfinite);
}

void ZWriteDriver::ReadChannel(ZSignalLooper& looper, int channel, uint32_t frames)
{
    // Unequal channels: each is read as far as it has data, the rest is silence.
    ZBuffer& buffer = *mBuffers[channel];
    // For example, asked for 512 frames with 300 available, the channel reads 300 frames and the
    // remaining 212 are zeroed.
    const int available = std::max(looper.GetOutputAvailable(channel), 0);
    const int take = std::min(static_cast<int>(frames), available);
    int read = take > 0 ? looper.ReadOutputToBuffer(&buffer, take, channel) : 0;
    // The clamp keeps the memset offset and length within the buffer, even if the read reports a
    // value out of range.
    read = std::clamp(read, 0, static_cast<int>(frames));
    if (static_cast<uint32_t>(read) < frames)
        std::memset(buffer.GetData() + read, 0, (frames - static_cast<uint32_t>(read)) * sizeof(float));
}

int ZWriteDriver::Run()
{
    // Reset at the start of every run, so GetFramesWritten reports only the last run.
    mWritten.store(0);
    int result = 0;
    try {
        int emptyPasses = 0;
        while (mRunning.load()) {
            ZSignalLooper* looper = GetLooper();
            if (!looper) {
                result = -1;
                break;
            }
            looper->DrainQueue();
            uint32_t frames = looper->ProcessSamples(static_cast<uint32_t>(mBlockSize));
            if (frames == 0) {
                // After some output, the source has run out; a network that never
                // gives anything ends the bounce too.
                if (mWritten.load() > 0 || ++emptyPasses >= kMaxEmptyPasses)
                    break;
                continue;
            }
            emptyPasses = 0;
            // ProcessSamples can return more than it was asked for, because it repeats pulls, so
            // the count is capped at the buffer length.
            frames = std::min<uint32_t>(frames, kBlockFrames);
            ReadChannel(*looper, 0, frames);
            ReadChannel(*looper, 1, frames);
            // For a destination with neither 1 nor 2 channels, nothing is written but the frames
            // are still counted.
            const int channels = mDestination ? mDestination->GetChannels() : 0;
            if (channels == 1)
                mDestination->WriteMono(mBuffers[0].get(), frames);
            else if (channels == 2)
                mDestination->WriteStereo(mBuffers[0].get(), mBuffers[1].get(), frames);
            mWritten.fetch_add(frames);
        }
    } catch (const ZException&) {
        // Either kind of exception ends the loop with -1 and still reaches the post below.
        result = -1;
    } catch (const std::exception&) {
        result = -1;
    }
    // Whatever ended the run, the manager is told, so a bounce never hangs.
    if (mHandler)
        mHandler->PostCode(ZDONEBOUNCING);
    return result;
}

} // namespace osmy
