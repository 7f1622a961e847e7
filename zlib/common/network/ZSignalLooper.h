#pragma once

#include "ZLooper.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace osmy {

class ZBuffer;
class ZInputBay;
class ZLockFreeLooperQueue;
class ZOutputBay;
class ZSignalDriver;
class ZThread;

// The engine of a plug-in instance: per-channel input FIFOs, the network
// pulled from its output side, per-channel output FIFOs. It has no window
// and no thread of its own in host mode: the host's audio thread writes a
// block per channel, drains the queue, pulls when the output is short, and
// reads each channel back.
//
// Real time. The audio calls (WriteInput, DrainQueue, ProcessSamples,
// ReadOutput, the space and availability tests) allocate nothing, free
// nothing and never wait. The queue is a preallocated lock-free MPSC ring
// with a lock-free pending-change set; messages dispatched on the audio
// thread are handed back and released by the next non-real-time poster,
// Configure or CollectGarbage. Port buffers are sized when a bay is attached
// and in Configure, on the calling thread, never from the queue.
//
// Reconfiguration (Configure, SetOutputFifoBlocks, attaching or detaching
// networks, route changes with audio running) never races the audio thread:
// it runs inside a Reconfiguration scope, which waits for audio calls in
// flight to end, and while it lasts every audio call returns at once (reads
// give silence). The audio side only tests a flag; it never blocks.
class ZSignalLooper : public ZLooper
{
public:
    explicit ZSignalLooper(ZApp* app);
    ~ZSignalLooper() override;

    // The signal looper never makes a window; its slot configures instead.
    void CreateLooperWindow() override;
    // A signal bay is prepared and given the block size and rate at once, on
    // the attaching thread, so its buffers are never sized on the audio thread.
    void HandlerAdded(ZHandler* handler) override;
    // Dispatches queued messages until the queue is empty; skipped while reconfiguring.
    void DrainQueue() override;
    void DispatchNext() override;
    // Real-time safe: the lock-free pending set and ring, and no retired
    // message is released here.
    bool PostNoticeInOrder(const boost::shared_ptr<ZMessage>& notice, int32_t elementId, ZHandler* handler) override;
    bool IsNoticePending(int32_t elementId, ZHandler* handler) override;

    ZInputBay* GetInputBay() const { return mInput.get(); }
    ZOutputBay* GetOutputBay() const { return mOutput.get(); }

    // Smallest power of two >= frames (1 for 0 or 1), at most 2^20.
    void SetBlockSize(uint32_t frames);
    // The first value, unrounded (FIFOs are still made a power of two long).
    void SetBlockSizes(uint32_t frames, uint32_t second);
    uint32_t GetBlockSize() const { return mBlockSize.load(); }
    // Output FIFOs of n blocks each.
    void SetOutputFifoBlocks(int n);
    void SetSampleRate(float rate) { mSampleRate = rate; }
    float GetSampleRate() const { return mSampleRate; }
    void SetDriver(boost::shared_ptr<ZSignalDriver> driver);
    boost::shared_ptr<ZSignalDriver> GetDriver() const { return mDriver; }

    // Pulls the network until n frames were produced or a pass yields none.
    uint32_t ProcessSamples(uint32_t frames);
    int GetInputSpace(int channel);
    // Throws ZException "Read first" when the block does not fit (test GetInputSpace first).
    int WriteInput(const float* samples, int frames, int channel);
    // The first frames samples of the buffer (no more than it holds).
    int WriteInput(const ZBuffer& buffer, int frames, int channel);
    int GetOutputAvailable(int channel);
    // Throws ZException "Write first" when fewer frames wait (test GetOutputAvailable first).
    int ReadOutput(float* destination, int frames, int channel);
    int ReadOutputToBuffer(ZBuffer* buffer, int frames, int channel);

    void Start();
    void Stop();
    // Passes block size and rate to the driver, sizes the FIFOs, tells every
    // handler the maximum block size and rate and drains, on the calling thread.
    virtual void Configure();
    void BroadcastReset();
    // Releases messages the audio thread handed back. Not on the audio thread.
    void CollectGarbage();

    // Holds the audio side for one host block (or one call). False: the
    // engine is being reconfigured; output silence.
    class AudioScope
    {
    public:
        explicit AudioScope(ZSignalLooper& looper) : mLooper(looper), mOpen(looper.BeginAudio()) {}
        ~AudioScope()
        {
            if (mOpen)
                mLooper.EndAudio();
        }
        explicit operator bool() const { return mOpen; }

        // The audio calls for the holder of an open scope, without a scope of
        // their own each (two atomic read-modify-writes saved per call): a host
        // block makes a dozen of them. Only while the scope is open.
        int GetInputSpace(int channel) const { return mLooper.InputSpaceHeld(channel); }
        int WriteInput(const float* samples, int frames, int channel) const
        {
            return mLooper.WriteInputHeld(samples, frames, channel);
        }
        void DrainQueue() const { mLooper.DrainInternal(true, false); }
        uint32_t ProcessSamples(uint32_t frames) const { return mLooper.ProcessSamplesHeld(frames); }
        int GetOutputAvailable(int channel) const { return mLooper.OutputAvailableHeld(channel); }
        int ReadOutput(float* destination, int frames, int channel) const
        {
            return mLooper.ReadOutputHeld(destination, frames, channel);
        }

    private:
        ZSignalLooper& mLooper;
        bool mOpen;
    };

    // Keeps the audio side out for its lifetime; waits for audio calls in
    // flight to end. Nests on one thread.
    class Reconfiguration
    {
    public:
        explicit Reconfiguration(ZSignalLooper& looper) : mLooper(looper) { mLooper.BeginReconfigure(); }
        ~Reconfiguration() { mLooper.EndReconfigure(); }
        Reconfiguration(const Reconfiguration&) = delete;
        Reconfiguration& operator=(const Reconfiguration&) = delete;

    private:
        ZSignalLooper& mLooper;
    };

    bool BeginAudio();
    void EndAudio();
    void BeginReconfigure();
    void EndReconfigure();
    bool IsReconfiguring() const { return mReconfiguring.load() != 0; }

private:
    struct QueueParts;
    ZSignalLooper(ZApp* app, QueueParts parts);
    void DrainInternal(bool realTime, bool once);
    // The audio calls' bodies: the caller holds an open AudioScope.
    int InputSpaceHeld(int channel);
    int WriteInputHeld(const float* samples, int frames, int channel);
    uint32_t ProcessSamplesHeld(uint32_t frames);
    int OutputAvailableHeld(int channel);
    int ReadOutputHeld(float* destination, int frames, int channel);
    void ApplyBlockAndRate(ZHandler* handler);
    uint32_t FifoFloats(uint32_t blocks) const;

    ZLockFreeLooperQueue* mFastQueue = nullptr;
    std::unique_ptr<ZInputBay> mInput;
    std::unique_ptr<ZOutputBay> mOutput;
    std::atomic<uint32_t> mBlockSize{512};
    float mSampleRate = 44100.0f;
    boost::shared_ptr<ZSignalDriver> mDriver;
    std::unique_ptr<ZSemaphore> mFillSemaphore;
    std::unique_ptr<ZThread> mFillThread;
    // A dispatched message that found no room to be handed back; retried first.
    boost::shared_ptr<ZMessage> mHeld;
    // mHeld is set; read without the consumer side by the empty-queue test.
    std::atomic<bool> mHolding{false};

    // The threads holding audio scopes and how deep (a reconfiguration started
    // inside one must not wait for itself). Kept here, not thread-local: a
    // module's thread-locals are allocated on a thread's first touch, which
    // would be the first block of every new host audio thread.
    struct AudioHolder
    {
        std::atomic<std::thread::id> thread{};
        std::atomic<int> depth{0};
    };
    static constexpr int kAudioHolders = 16;
    int AudioDepthOfThisThread() const;

    std::array<AudioHolder, kAudioHolders> mAudioHolders{};
    std::atomic<int> mAudioUsers{0};
    std::atomic<int> mReconfiguring{0};
    std::atomic<std::thread::id> mReconfigOwner{};
    int mReconfigDepth = 0;
    std::mutex mReconfigMutex;
};

} // namespace osmy
