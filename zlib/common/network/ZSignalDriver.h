#pragma once

#include "ZLockedVector.h"
#include "ZObject.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace osmy {

class ZAudioData;
class ZBuffer;
class ZDictionary;
class ZHandler;
class ZSemaphore;
class ZSignalLooper;
class ZThread;

// The formats one audio device can take.
class ZDeviceEntry : public ZObject
{
public:
    ZDeviceEntry();
    ~ZDeviceEntry() override;

    ZLockedVector<int> mChannelCounts{"device channels"};
    ZLockedVector<float> mSampleRates{"device rates"};
    ZLockedVector<int> mBitDepths{"device bits"};
};

// Decides when the signal looper pulls its network. This base is the
// plug-in's driver: it has no thread, the host's calls drive the blocks; it
// only holds the format and device choice and the open and running state.
class ZSignalDriver : public ZObject
{
public:
    ZSignalDriver();
    ~ZSignalDriver() override;

    // Always throws: no driver keeps a clock of its own.
    virtual int64_t GetMsTime();
    virtual int GetDeviceCount(bool input);
    // The key of the index-th device (empty past the end).
    virtual boost::shared_ptr<ZString> GetDeviceName(bool input, int index);
    virtual void GetDeviceFormats(bool input, int index, ZLockedVector<float>& rates,
                                  ZLockedVector<int>& channelCounts, ZLockedVector<int>& bitDepths);
    // With a device name: false for an unknown device, throws for a format the
    // device cannot take, otherwise chooses device and format. Without one:
    // the first device (if any) with 2 channels and 16 bits at the rate.
    virtual bool CheckFormat(bool input, const boost::shared_ptr<ZString>& deviceName, int channels, float rate,
                             int bits);

    virtual int Open();
    virtual int Close();
    virtual void SetBlockSize(int frames) { mBlockSize = frames; }
    virtual void SetSampleRate(float rate) { mSampleRate = rate; }
    virtual int GetBlockSize() { return mBlockSize; }
    virtual float GetInputSampleRate() { return mInputSampleRate; }
    virtual float GetSampleRate() { return mSampleRate; }
    virtual bool IsStopped() { return !mRunning.load(); }
    virtual bool IsRunning() { return mRunning.load(); }
    virtual void Stop() { mRunning.store(false); }
    virtual void Start() { mRunning.store(true); }

    bool IsOpen() const { return mOpened; }
    void SetLooper(ZSignalLooper* looper) { mLooper.store(looper); }
    ZSignalLooper* GetLooper() const { return mLooper.load(); }

    // Device tables, for the audio layer that fills them (nothing does in a plug-in).
    ZDictionary& GetDeviceTable(bool input) { return input ? *mInputDevices : *mOutputDevices; }
    int GetInputChannels() const { return mInputChannels; }
    int GetInputBits() const { return mInputBits; }
    int GetOutputChannels() const { return mOutputChannels; }
    int GetOutputBits() const { return mOutputBits; }
    boost::shared_ptr<ZDeviceEntry> GetDevice(bool input) const { return input ? mInputDevice : mOutputDevice; }

protected:
    boost::shared_ptr<ZDictionary> mInputDevices;
    boost::shared_ptr<ZDictionary> mOutputDevices;
    boost::shared_ptr<ZDeviceEntry> mInputDevice;
    boost::shared_ptr<ZDeviceEntry> mOutputDevice;
    int mInputChannels = 0;
    float mInputSampleRate = 0.0f;
    int mInputBits = 0;
    int mOutputChannels = 0;
    int mOutputBits = 0;
    std::atomic<ZSignalLooper*> mLooper{nullptr};
    int mBlockSize = 0;
    float mSampleRate = 0.0f;
    // Read by the threads that pull (the looper's fill thread, a driver's own).
    std::atomic<bool> mOpened{false};
    std::atomic<bool> mRunning{false};
};

// Time and waiting of the silent driver's thread, replaceable for tests.
class ZDriverClock
{
public:
    virtual ~ZDriverClock();
    // Monotonic time in microseconds, rounded up.
    virtual int64_t GetMicroseconds();
    // Waits on the semaphore with the time-out (microseconds).
    virtual void Wait(ZSemaphore& waiter, int64_t microseconds);
};

// Pulls one block per fixed period on a thread of its own ("silent", time
// critical), so a network runs without a host or a device. For standalone
// use and tests: inside a plug-in the host's audio thread drives the
// network, and the two must never run on one network together.
class ZSilentDriver : public ZSignalDriver
{
public:
    // The length of 4096 frames at 44100 Hz, whatever the block size and rate.
    static constexpr int64_t kPeriodMicroseconds = 92879;

    explicit ZSilentDriver(boost::shared_ptr<ZDriverClock> clock = {});
    // Stops the thread first: it uses this object.
    ~ZSilentDriver() override;

    // Gives the looper this driver's block size (rounded to a power of two).
    int Open() override;
    bool IsStopped() override { return !mStarted.load(); }
    void Stop() override;
    void Start() override;

private:
    int Run();

    boost::shared_ptr<ZDriverClock> mClock;
    std::atomic<bool> mStarted{false};
    std::unique_ptr<ZSemaphore> mWaiter;
    std::unique_ptr<ZThread> mThread;
};

// Pulls the network as fast as it can and writes the output into audio data
// ("write" thread), for a bounce. The thread ends when the output stops after
// some was written, or when the network gives nothing at all for
// kMaxEmptyPasses passes, and always posts ZDONEBOUNCING to its handler.
class ZWriteDriver : public ZSignalDriver
{
public:
    static constexpr int kBlockFrames = 512;
    static constexpr int kMaxEmptyPasses = 1024;

    ZWriteDriver(boost::shared_ptr<ZAudioData> destination, ZHandler* handler);
    // Stops the thread first: it uses this object.
    ~ZWriteDriver() override;

    void Stop() override;
    void Start() override;

    boost::shared_ptr<ZAudioData> GetDestination() const { return mDestination; }
    // Frames written by the last run.
    int64_t GetFramesWritten() const { return mWritten.load(); }

private:
    int Run();
    void ReadChannel(ZSignalLooper& looper, int channel, uint32_t frames);

    boost::shared_ptr<ZAudioData> mDestination;
    ZHandler* mHandler;
    std::unique_ptr<ZThread> mThread;
    std::unique_ptr<ZBuffer> mBuffers[2];
    std::atomic<int64_t> mWritten{0};
};

} // namespace osmy
