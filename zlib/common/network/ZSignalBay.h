#pragma once

#include "ZBay.h"
#include "ZLockedVector.h"
#include "ZPort.h"
#include "ZSemaphore.h"

#include <cstdint>
#include <memory>

namespace osmy {

class ZSignalPort;

// Base of every bay that moves audio or control values. A processing cycle
// starts at a sink: a request phase carries a position and a frame budget
// upstream (each bay forwards once all its active consumers have asked), then
// a pull phase runs every engaged bay once, upstream first; consumers read
// their producers' export buffers in place. The cycle allocates nothing and
// takes no lock; buffers are sized when the maximum block size changes.
//
// Engagement is counted per distinct consuming bay, by Engage and by route
// changes alike: a producer stays engaged while any active consumer reads the
// first route of one of its imports from it.
class ZSignalBay : public ZBay
{
public:
    static constexpr int kMaxRequests = 64;

    explicit ZSignalBay(const char* name);
    ZSignalBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZSignalBay() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void AddImportPort(ZPort* port) override;
    void AddExportPort(ZPort* port) override;
    void RemoveImportPort(ZPort* port) override;
    void RemoveExportPort(ZPort* port) override;
    void AddRoute(int importIndex, ZBay* producer, int exportIndex) override;
    void RemoveRoute(int importIndex, ZBay* producer, int exportIndex) override;
    boost::shared_ptr<ZBay> Clone() override;
    void DumpBays() override;

    virtual void BroadcastMessage(boost::shared_ptr<ZMessage> message);
    virtual void SetInputChannelCount(int count);
    virtual int GetInputChannelCount();
    virtual void SetOutputChannelCount(int count);
    virtual int GetOutputChannelCount();
    virtual void SampleRateChanged();
    virtual void AllocateBuffers();
    virtual void SetDefaults();
    // False when the bay cannot process (a subclass could not make its objects).
    virtual bool Prepare();
    virtual void Reset();
    virtual void RequestImports();
    virtual void OnRequest(ZSignalPort* port);
    virtual void Pull();
    virtual void ProcessBlock(int64_t position, uint64_t count, int exportCount);
    virtual void ProcessRange(int64_t start, int64_t end);
    virtual void SetStartPosition(int64_t position, bool recursive);
    virtual int64_t GetPosition();
    virtual void SetLatency(int frames);
    virtual int GetLatency();
    // Frames by which the bays upstream of `import` delay its audio: the latency of the bay its
    // first route comes from, and of each bay feeding that one's first audio import in turn, up
    // to the bay whose export is `until` (excluded) or one fed by nothing. A walk of at most 256
    // bays (routes that loop back end it), held to kMaxChainLatency. Reads routes and latencies
    // only: safe wherever those do not change under it.
    static constexpr int kMaxChainLatency = 1 << 22;
    static int LatencyAhead(ZPort* import, const ZPort* until = nullptr);
    virtual boost::shared_ptr<ZXMLElement> MakePresetElement(const char* name);

    float GetSampleRate() const { return mSampleRate; }
    void SetSampleRate(float rate) { mSampleRate = rate; }
    int GetMaxBuffer() const { return mMaxBuffer; }
    // Not for the audio thread: reallocates the port buffers of every leaf below.
    void SetMaxBuffer(int frames);
    void SetRequestBudget(uint32_t frames) { mBudget = frames; }
    uint32_t GetRequestBudget() const { return mBudget; }

    // The i-th typed port, or null.
    // Inline: the bays ask for their ports on every block.
    ZSignalPort* GetAudioImport(int index) const { return At(mAudioImports, index); }
    ZSignalPort* GetAudioExport(int index) const { return At(mAudioExports, index); }
    ZSignalPort* GetControlImport(int index) const { return At(mControlImports, index); }
    ZSignalPort* GetControlExport(int index) const { return At(mControlExports, index); }

    void Engage();
    void Disengage();
    bool IsActive() const { return mActive; }
    int GetConsumerCount() const { return mConsumerCount; }
    bool IsSink() const { return mSink; }
    void SetSink(bool sink) { mSink = sink; }
    ZSemaphore* GetProcessingLock() const { return mProcessingLock.get(); }
    // The sink whose lock guards route changes here, or null.
    ZSignalBay* GetProcessingRoot();

    void DetachElement(boost::shared_ptr<ZElement>& element);

    // Microseconds of the monotonic clock at the start and end of the last pull (0 before any).
    uint64_t GetPullStartTime() const;
    uint64_t GetPullEndTime() const;
    // Requests refused because the request array was full (those ports read 0 frames).
    uint32_t GetRequestOverflows() const { return mRequestOverflows; }

    // Adds "ZSignalBayClass", "ZElementBayClass" and "ZThruBayClass" to the framework class set.
    static void AddFrameworkClasses();

protected:
    ZSignalBay(const ZSignalBay& other);

    // Import port i as a signal port (null when it is not one).
    static ZSignalPort* AsSignal(ZPort* port) { return port ? port->AsSignalPort() : nullptr; }
    static ZSignalBay* OwnerOf(ZPort* port)
    {
        ZBay* owner = port ? port->GetOwner() : nullptr;
        return owner ? owner->AsSignalBay() : nullptr;
    }

    static ZSignalPort* At(const ZLockedVector<ZSignalPort*>& list, int index)
    {
        const auto& items = list.GetItems();
        return index >= 0 && static_cast<std::size_t>(index) < items.size() ? items[static_cast<std::size_t>(index)]
                                                                             : nullptr;
    }

    ZLockedVector<ZSignalPort*> mAudioImports{"AudioImportList"};
    ZLockedVector<ZSignalPort*> mAudioExports{"AudioExportList"};
    ZLockedVector<ZSignalPort*> mControlImports{"ControlImportList"};
    ZLockedVector<ZSignalPort*> mControlExports{"ControlExportList"};

    float mSampleRate = 44100.0f;
    int mMaxBuffer = 512;

private:
    void InitLists();
    // Distinct producing bays of the first routes of this bay's imports.
    void CollectProducers(std::vector<ZSignalBay*>& producers);
    bool ReadsFrom(ZSignalBay* producer);
    void AddConsumer();
    void RemoveConsumer();
    // Applies a route change under the processing root's lock and keeps the
    // consumer count of the producer right.
    template <class Change>
    void ChangeRoute(int importIndex, ZBay* producer, int exportIndex, Change change);

    bool mSink = false;
    ZSignalPort* mRequests[kMaxRequests] = {};
    int mRequestCount = 0;
    uint32_t mRequestOverflows = 0;
    int64_t mPosition = 0;
    uint32_t mBudget = 0;
    int64_t mOffset = 0;
    bool mStartPending = false;
    int64_t mStartPosition = 0;
    // Raw time-stamp counter ticks: one instruction per stamp on the audio path,
    // turned into microseconds only when someone asks.
    uint64_t mPullStart = 0;
    uint64_t mPullEnd = 0;
    std::unique_ptr<ZSemaphore> mProcessingLock;
    bool mActive = false;
    int mConsumerCount = 0;
    int mLatency = 0;
};

} // namespace osmy
