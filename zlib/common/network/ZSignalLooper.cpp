/*
 * Runs a signal network from an audio thread while other threads post messages to it and
 * reconfigure it. Messages travel through a lock-free queue, and only one drain at a time may hold
 * its consumer side. The audio-side entry points (ProcessSamples, the FIFO reads and writes, and
 * the drains) return zero or silence when their AudioScope is refused. BeginAudio and EndAudio
 * count audio callers and track each thread's nesting depth. Reconfiguration takes a mutex, raises
 * a flag that refuses new audio calls, and waits for calls already in flight to finish before
 * block size, rate or FIFO sizes change. Start launches a fill thread that keeps the output FIFO
 * topped up, and Stop joins it.
 */
#include "ZSignalLooper.h"

#include "ZBuffer.h"
#include "ZException.h"
#include "ZFifoBuffer.h"
#include "ZInputBay.h"
#include "ZLockFreeLooperQueue.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZOutputBay.h"
#include "ZSignalBay.h"
#include "ZSignalDriver.h"
#include "ZThread.h"

#include <algorithm>
#include <cstring>

namespace osmy {

namespace {

// Doubles from 1, so 0 and 1 give 1 and 300 gives 512. The result is capped at 1 << 20, even for
// larger requests.
uint32_t RoundUpToPowerOfTwo(uint32_t frames)
{
    uint32_t size = 1;
    while (size < frames && size < (1u << 20))
        size <<= 1;
    return size;
}

bool NoticeIdOf(const ZMessage& message, int32_t& id)
{
    return message.mCode == ZELEMENTCHANGED && message.FindInt32("elementid", &id);
}

} // namespace

struct ZSignalLooper::QueueParts
{
    std::unique_ptr<ZLooperQueue> queue;
    std::unique_ptr<ZPendingChanges> pending;
    ZLockFreeLooperQueue* fast = nullptr;
};

ZSignalLooper::ZSignalLooper(ZApp* app)
    : ZSignalLooper(app, [] {
          QueueParts parts;
          auto pending = std::make_unique<ZLockFreePendingChanges>();
          auto queue = std::make_unique<ZLockFreeLooperQueue>(pending.get());
          parts.fast = queue.get();
          parts.pending = std::move(pending);
          parts.queue = std::move(queue);
          return parts;
      }())
{
}

ZSignalLooper::ZSignalLooper(ZApp* app, QueueParts parts)
    : ZLooper("SignalLooper", app, std::move(parts.queue), std::move(parts.pending)), mFastQueue(parts.fast)
{
    mInput = std::make_unique<ZInputBay>("input", 2);
    mOutput = std::make_unique<ZOutputBay>("output", 2);
    mInput->SetLooper(this);
    mOutput->SetLooper(this);
    // The run lock holds one count while the engine is stopped.
    GetAliveSemaphore().Release();
}

ZSignalLooper::~ZSignalLooper()
{
    // Stopping first joins the fill thread, which still uses the bays and the driver released
    // below.
    Stop();
    mOutput.reset();
    mInput.reset();
    mFillThread.reset();
    mFillSemaphore.reset();
    // Detaches the driver, so a driver that outlives this looper finds no looper.
    if (mDriver)
        mDriver->SetLooper(nullptr);
    mDriver.reset();
    mHeld.reset();
    CollectGarbage();
}

void ZSignalLooper::CreateLooperWindow() {}

// Sends the messages straight to the bay's handler rather than through the queue, so the bay is
// sized before any audio call reaches it.
void ZSignalLooper::ApplyBlockAndRate(ZHandler* handler)
{
    auto* bay = dynamic_cast<ZSignalBay*>(handler);
    if (!bay)
        return;
    boost::shared_ptr<ZMessage> maxbuf(new ZMessage(ZMAXBUFFERCHANGED));
    maxbuf->AddUInt32("maxbuf", mBlockSize.load());
    bay->HandleZMessage(maxbuf);
    boost::shared_ptr<ZMessage> rate(new ZMessage(ZSAMPLERATECHANGED));
    rate->AddFloat("rate", mSampleRate);
    bay->HandleZMessage(rate);
}

void ZSignalLooper::HandlerAdded(ZHandler* handler)
{
    auto* bay = dynamic_cast<ZSignalBay*>(handler);
    if (!bay)
        return;
    Reconfiguration reconfiguring(*this);
    bay->Prepare();
    ApplyBlockAndRate(bay);
}

void ZSignalLooper::DrainInternal(bool realTime, bool once)
{
    ZLockFreeLooperQueue& queue = *mFastQueue;
    // Nothing queued and nothing to hand back (most host blocks): the consumer
    // side is not taken at all.
    if (queue.Size() == 0 && !mHolding.load(std::memory_order_acquire))
        return;
    // If another drain or a handler removal holds the consumer side, this drain gives up instead
    // of waiting.
    if (!queue.TryBeginConsume())
        return; // another drain or a handler removal has the consumer side
    // On every exit, including the early returns below, restores the previous real-time thread id
    // and gives the consumer side back.
    struct Release
    {
        ZLockFreeLooperQueue& queue;
        std::thread::id previous;
        ~Release()
        {
            queue.SetRealTimeThread(previous);
            queue.EndConsume();
        }
    } release{queue, queue.GetRealTimeThread()};
    if (realTime)
        queue.SetRealTimeThread(std::this_thread::get_id());

    // A message that could not be retired last time is retried first; while it still cannot be
    // retired, no further entries are taken.
    if (mHeld && !queue.Retire(mHeld))
        return;
    mHolding.store(false, std::memory_order_release);
    while (queue.CanRetire()) {
        ZLooperEntry entry;
        if (!queue.Pop(entry))
            break;
        int32_t id = 0;
        // The pending mark is erased before the handler runs, so a notice posted while it is
        // handled is queued rather than merged into this one.
        if (entry.message && NoticeIdOf(*entry.message, id))
            GetPendingChanges().Erase(id, entry.handler);
        if (entry.handler)
            entry.handler->HandleZMessage(entry.message);
        // An entry that cannot be retired yet is held and the drain stops, so later entries wait
        // behind it.
        if (!queue.Retire(entry.message)) {
            mHeld = std::move(entry.message);
            mHolding.store(true, std::memory_order_release);
            break;
        }
        if (once)
            break;
    }
}

void ZSignalLooper::DrainQueue()
{
    AudioScope scope(*this);
    if (!scope)
        return;
    DrainInternal(true, false);
}

void ZSignalLooper::DispatchNext()
{
    AudioScope scope(*this);
    if (!scope)
        return;
    DrainInternal(true, true);
}

bool ZSignalLooper::PostNoticeInOrder(const boost::shared_ptr<ZMessage>& notice, int32_t elementId,
                                      ZHandler* handler)
{
    if (!notice)
        return false;
    ZPendingChanges& pending = GetPendingChanges();
    // One waiting notice reads the newest value when it is handled.
    if (pending.Contains(elementId, handler))
        return true;
    pending.Insert(elementId, handler);
    ZLooperEntry entry{notice, handler};
    if (mFastQueue->TryPushQuiet(entry))
        return true;
    // A failed push removes the mark again, so the next post for the element is not dropped as a
    // duplicate.
    pending.Erase(elementId, handler);
    return false;
}

bool ZSignalLooper::IsNoticePending(int32_t elementId, ZHandler* handler)
{
    return GetPendingChanges().Contains(elementId, handler);
}

void ZSignalLooper::CollectGarbage()
{
    mFastQueue->CollectRetired();
}

void ZSignalLooper::SetBlockSize(uint32_t frames)
{
    mBlockSize = RoundUpToPowerOfTwo(frames);
}

void ZSignalLooper::SetBlockSizes(uint32_t frames, uint32_t)
{
    // Unlike SetBlockSize, this clamps to the range 1 to 1 << 20 without rounding.
    mBlockSize = std::clamp<uint32_t>(frames, 1, 1u << 20);
}

uint32_t ZSignalLooper::FifoFloats(uint32_t blocks) const
{
    // A FIFO is a power of two long; a block size passed unrounded gets the next one up.
    return RoundUpToPowerOfTwo(std::max<uint32_t>(mBlockSize.load(), 1)) * std::max<uint32_t>(blocks, 1);
}

void ZSignalLooper::SetOutputFifoBlocks(int n)
{
    Reconfiguration reconfiguring(*this);
    // For example, n = 3 rounds to 4 blocks; with 512-frame blocks, the FIFO then holds 2048
    // floats.
    uint32_t blocks = RoundUpToPowerOfTwo(static_cast<uint32_t>(std::clamp(n, 1, 64)));
    mOutput->SetFifoSize(FifoFloats(blocks));
}

void ZSignalLooper::SetDriver(boost::shared_ptr<ZSignalDriver> driver)
{
    Reconfiguration reconfiguring(*this);
    mDriver = driver;
    if (mDriver)
        mDriver->SetLooper(this);
}

uint32_t ZSignalLooper::ProcessSamples(uint32_t frames)
{
    AudioScope scope(*this);
    return scope ? ProcessSamplesHeld(frames) : 0;
}

uint32_t ZSignalLooper::ProcessSamplesHeld(uint32_t frames)
{
    if (frames == 0)
        return 0;
    uint32_t sum = 0;
    // Pulls repeatedly until the requested frames are written or a pull writes nothing. The sum
    // can pass the request by up to one block.
    do {
        mOutput->SetRequestBudget(frames);
        mOutput->RequestImports();
        mOutput->Pull();
        const int written = mOutput->GetLastWriteCount();
        if (written <= 0)
            break;
        sum += static_cast<uint32_t>(written);
    } while (sum < frames);
    return sum;
}

int ZSignalLooper::GetInputSpace(int channel)
{
    AudioScope scope(*this);
    return scope ? InputSpaceHeld(channel) : 0;
}

int ZSignalLooper::InputSpaceHeld(int channel)
{
    ZFifoBuffer* fifo = mInput->GetFifo(channel);
    return fifo ? fifo->GetFreeSpace() : 0;
}

int ZSignalLooper::WriteInput(const float* samples, int frames, int channel)
{
    AudioScope scope(*this);
    return scope ? WriteInputHeld(samples, frames, channel) : 0;
}

int ZSignalLooper::WriteInputHeld(const float* samples, int frames, int channel)
{
    ZFifoBuffer* fifo = mInput->GetFifo(channel);
    if (!fifo || !samples || frames <= 0)
        return 0;
    return fifo->Write(samples, frames);
}

int ZSignalLooper::WriteInput(const ZBuffer& buffer, int frames, int channel)
{
    // Never reads past the end of the buffer, even when frames is larger.
    const int count = std::min<int64_t>(frames, buffer.GetLength());
    return WriteInput(buffer.GetData(), count, channel);
}

int ZSignalLooper::GetOutputAvailable(int channel)
{
    AudioScope scope(*this);
    return scope ? OutputAvailableHeld(channel) : 0;
}

int ZSignalLooper::OutputAvailableHeld(int channel)
{
    ZFifoBuffer* fifo = mOutput->GetFifo(channel);
    return fifo ? fifo->GetAvailable() : 0;
}

int ZSignalLooper::ReadOutput(float* destination, int frames, int channel)
{
    AudioScope scope(*this);
    if (!destination || frames <= 0)
        return 0;
    // A refused call zero-fills the destination, so the caller plays silence.
    if (!scope) {
        std::memset(destination, 0, static_cast<std::size_t>(frames) * sizeof(float));
        return 0;
    }
    return ReadOutputHeld(destination, frames, channel);
}

int ZSignalLooper::ReadOutputHeld(float* destination, int frames, int channel)
{
    if (!destination || frames <= 0)
        return 0;
    ZFifoBuffer* fifo = mOutput->GetFifo(channel);
    if (!fifo) {
        std::memset(destination, 0, static_cast<std::size_t>(frames) * sizeof(float));
        return 0;
    }
    return fifo->Read(destination, frames);
}

int ZSignalLooper::ReadOutputToBuffer(ZBuffer* buffer, int frames, int channel)
{
    AudioScope scope(*this);
    ZFifoBuffer* fifo = scope ? mOutput->GetFifo(channel) : nullptr;
    // When refused or when the channel has no FIFO, this returns 0 and leaves the buffer
    // untouched.
    if (!fifo || !buffer || frames <= 0)
        return 0;
    return fifo->ReadBuffer(buffer, frames);
}

void ZSignalLooper::Start()
{
    if (!mDriver || !mDriver->IsStopped())
        return;
    // Takes the count that the constructor or Stop released, and drains the queue while no audio
    // thread runs yet.
    GetAliveSemaphore().Acquire();
    DrainInternal(false, false);
    CollectGarbage();
    mDriver->Start();
    if (!mFillSemaphore)
        mFillSemaphore = std::make_unique<ZSemaphore>("fillsem", 0);
    if (!mFillThread) {
        mFillThread = std::make_unique<ZThread>("fillthread", [this] {
            do {
                // Wakes every 20 ms, and only fills when the acquire returns 0. It then fills as
                // many whole blocks as channel 0's free space allows and stops early if a pull
                // yields nothing.
                if (mFillSemaphore->AcquireTimeout(20000) == 0) {
                    ZFifoBuffer* fifo = mOutput->GetFifo(0);
                    const uint32_t block = mBlockSize.load();
                    const int blocks = fifo && block ? fifo->GetFreeSpace() / static_cast<int>(block) : 0;
                    for (int i = 0; i < blocks; ++i)
                        if (ProcessSamples(block) == 0)
                            break;
                    DrainQueue();
                }
            } while (mDriver && !mDriver->IsStopped());
            return 0;
        });
        mFillThread->SetPriority(3);
        mFillThread->Resume();
    }
}

void ZSignalLooper::Stop()
{
    if (!mDriver || mDriver->IsStopped())
        return;
    // The driver must stop first, because the fill thread loops until the driver reports it has
    // stopped.
    mDriver->Stop();
    if (mFillThread) {
        mFillThread->Wait(ZThread::kInfinite);
        mFillThread.reset();
    }
    mFillSemaphore.reset();
    // The reset is broadcast and then drained on this thread, so each handler resets before the
    // count is released.
    BroadcastReset();
    DrainInternal(false, false);
    CollectGarbage();
    GetAliveSemaphore().Release();
}

void ZSignalLooper::Configure()
{
    Reconfiguration reconfiguring(*this);
    // A running driver is stopped so that the driver and FIFO changes happen with no pulls in
    // progress, and it is restarted at the end.
    const bool running = mDriver && !mDriver->IsStopped();
    if (running)
        Stop();
    if (mDriver) {
        mDriver->SetBlockSize(static_cast<int>(mBlockSize.load()));
        mDriver->SetSampleRate(mSampleRate);
        mDriver->Open();
    }
    // Both FIFOs are sized to one block, rounded up to a power of two, which replaces any size set
    // by SetOutputFifoBlocks.
    mInput->SetFifoSize(FifoFloats(1));
    mOutput->SetFifoSize(FifoFloats(1));

    boost::shared_ptr<ZMessage> maxbuf(new ZMessage(ZMAXBUFFERCHANGED));
    maxbuf->AddUInt32("maxbuf", mBlockSize.load());
    Broadcast(maxbuf);
    boost::shared_ptr<ZMessage> rate(new ZMessage(ZSAMPLERATECHANGED));
    rate->AddFloat("rate", mSampleRate);
    Broadcast(rate);
    maxbuf.reset();
    rate.reset();
    // Both reach every handler here, on this thread: buffers are sized off the audio thread.
    DrainInternal(false, false);
    CollectGarbage();
    if (running)
        Start();
}

void ZSignalLooper::BroadcastReset()
{
    Broadcast(boost::shared_ptr<ZMessage>(new ZMessage(ZRESET)));
}

bool ZSignalLooper::BeginAudio()
{
    // The count is raised before the flag is read. Either BeginReconfigure sees this caller in the
    // count, or this caller sees the flag and backs out.
    mAudioUsers.fetch_add(1);
    // The thread that owns the reconfiguration may still make audio calls.
    if (mReconfiguring.load() != 0 && mReconfigOwner.load() != std::this_thread::get_id()) {
        mAudioUsers.fetch_sub(1);
        return false;
    }
    const std::thread::id me = std::this_thread::get_id();
    // A nested scope finds its thread's slot; only that thread writes it.
    for (AudioHolder& holder : mAudioHolders) {
        if (holder.thread.load(std::memory_order_relaxed) == me) {
            holder.depth.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
    }
    for (AudioHolder& holder : mAudioHolders) {
        std::thread::id expected;
        // A free slot holds the default thread id; the compare-exchange claims it for this thread
        // alone.
        if (holder.thread.compare_exchange_strong(expected, me, std::memory_order_acq_rel)) {
            holder.depth.store(1, std::memory_order_relaxed);
            return true;
        }
    }
    // More threads in audio calls at once than slots: this call is refused
    // like one during a reconfiguration.
    mAudioUsers.fetch_sub(1);
    return false;
}

void ZSignalLooper::EndAudio()
{
    const std::thread::id me = std::this_thread::get_id();
    for (AudioHolder& holder : mAudioHolders) {
        if (holder.thread.load(std::memory_order_relaxed) != me)
            continue;
        // When the outermost scope ends, the slot is freed for other threads.
        if (holder.depth.fetch_sub(1, std::memory_order_relaxed) == 1)
            holder.thread.store(std::thread::id(), std::memory_order_release);
        break;
    }
    mAudioUsers.fetch_sub(1);
}

int ZSignalLooper::AudioDepthOfThisThread() const
{
    const std::thread::id me = std::this_thread::get_id();
    for (const AudioHolder& holder : mAudioHolders)
        if (holder.thread.load(std::memory_order_relaxed) == me)
            return holder.depth.load(std::memory_order_relaxed);
    return 0;
}

void ZSignalLooper::BeginReconfigure()
{
    const std::thread::id me = std::this_thread::get_id();
    // Re-entry by the owning thread only deepens the nesting count.
    if (mReconfigOwner.load() == me) {
        ++mReconfigDepth;
        return;
    }
    mReconfigMutex.lock();
    mReconfigOwner.store(me);
    mReconfigDepth = 1;
    mReconfiguring.store(1);
    // Audio calls in flight on other threads finish; new ones see the flag and return.
    const int own = AudioDepthOfThisThread();
    while (mAudioUsers.load() > own)
        std::this_thread::yield();
}

void ZSignalLooper::EndReconfigure()
{
    // Only the outermost EndReconfigure clears the flag and unlocks the mutex.
    if (--mReconfigDepth > 0)
        return;
    mReconfiguring.store(0);
    mReconfigOwner.store(std::thread::id());
    mReconfigMutex.unlock();
}

} // namespace osmy
