#pragma once

#include "ZLockedVector.h"

#include <cstdint>
#include <memory>
#include <string>

namespace osmy {

class ZBay;
class ZBuffer;
class ZPort;
class ZSignalPort;

// One end of a route as a port sees it: the bay and port at the other end.
struct ZRouteEntry
{
    ZBay* bay = nullptr;
    ZPort* port = nullptr;
};

// A connection point of a bay. Created and owned by the bay that first
// publishes it; containers lend their children's ports without owning them.
class ZPort
{
public:
    enum Direction { kImport = 1, kExport = 2 };
    // 1 audio, 2 control; element bays also make 3 (discrete) and 5 (buffer) ports.
    enum Type { kAudio = 1, kControl = 2, kDiscrete = 3, kBufferType = 5 };
    static constexpr std::size_t kMaxRoutes = 512;

    explicit ZPort(const char* name, int type = 0);
    virtual ~ZPort();
    ZPort(const ZPort&) = delete;
    ZPort& operator=(const ZPort&) = delete;

    // Same name, direction and type; no owner, index or routes; range -1..1.
    virtual ZPort* Clone() const;
    virtual void RouteAdded(ZBay* peerBay, ZPort* peerPort, int entryIndex);
    virtual void RouteRemoved(ZBay* peerBay, ZPort* peerPort, int entryIndex);
    // Non-null for the ports of signal bays. A field, not a virtual call: the
    // processing cycle asks it of every port on every block.
    ZSignalPort* AsSignalPort() const { return mAsSignal; }

    const char* GetName() const { return mName.c_str(); }
    int GetDirection() const { return mDirection; }
    void SetDirection(int direction) { mDirection = direction; }
    int GetType() const { return mType; }
    int GetIndex() const { return mIndex; }
    void SetIndex(int index) { mIndex = index; }
    ZBay* GetOwner() const { return mOwner; }
    void SetOwner(ZBay* owner) { mOwner = owner; }

    // Route entries. Adding beyond kMaxRoutes throws ZException -1 and changes nothing.
    int AddRouteEntry(ZBay* peerBay, ZPort* peerPort);
    // Removes the first entry naming that bay and port; its former position, or -1.
    int RemoveRouteEntry(ZBay* peerBay, ZPort* peerPort);
    int CountRoutes() const { return static_cast<int>(mRoutes.Size()); }
    // The entry at that position, or null.
    const ZRouteEntry* GetRoute(int index) const
    {
        const auto& items = mRoutes.GetItems();
        return index >= 0 && static_cast<std::size_t>(index) < items.size() ? &items[static_cast<std::size_t>(index)]
                                                                             : nullptr;
    }
    bool HasRoute(ZBay* peerBay, ZPort* peerPort) const;
    // The first entry's port, and that port as a signal port (null without
    // routes): what GetRoute(0) leads to, kept with the entries so the
    // processing cycle reads it from this port on every block.
    ZPort* GetFirstPeer() const { return mFirstPeer; }
    ZSignalPort* GetFirstSignalPeer() const { return mFirstSignalPeer; }

    // Control range; on a control port setting it tells the owner (ControlRangeChanged).
    void SetControlRange(float minimum, float maximum);
    float GetRangeMin() const { return mRangeMin; }
    float GetRangeMax() const { return mRangeMax; }

protected:
    std::string mName;
    int mDirection = kImport;
    int mType = 0;
    int mIndex = -1;
    ZBay* mOwner = nullptr;
    ZLockedVector<ZRouteEntry> mRoutes{"route to"};
    float mRangeMin = -1.0f;
    float mRangeMax = 1.0f;
    ZSignalPort* mAsSignal = nullptr; // set by ZSignalPort to itself

private:
    void FirstEntryChanged();

    ZPort* mFirstPeer = nullptr;
    ZSignalPort* mFirstSignalPeer = nullptr;
};

// The port of signal bays: a sample buffer and the state of the processing
// cycle (filled flag, request, valid frames).
class ZSignalPort : public ZPort
{
public:
    ZSignalPort(const char* name, int type);
    ~ZSignalPort() override;

    ZPort* Clone() const override;
    // On an audio port: zeroes the own buffer and makes it current again.
    void RouteRemoved(ZBay* peerBay, ZPort* peerPort, int entryIndex) override;

    // Gives the port a zeroed own buffer of the owner's maximum block size and
    // makes it current. Allocates unless the length is unchanged: never on the audio thread.
    virtual bool AllocateBuffer();
    // Sealed and inline: the request phase sets it on every import port of every block.
    virtual void SetRequest(int64_t position, uint32_t budget) final
    {
        mRequestPosition = position;
        mRequestBudget = budget;
    }

    ZBuffer* GetBuffer() const { return mCurrent; }
    void SetBuffer(ZBuffer* buffer) { mCurrent = buffer; }
    ZBuffer* GetOwnBuffer() const { return mOwn.get(); }
    bool IsFilled() const { return mFilled; }
    void SetFilled(bool filled) { mFilled = filled; }
    int64_t GetRequestPosition() const { return mRequestPosition; }
    uint32_t GetRequestBudget() const { return mRequestBudget; }
    uint32_t GetValidCount() const { return mValidCount; }
    void SetValidCount(uint32_t count) { mValidCount = count; }
    // Set when the producer could not take this port's request in the current
    // cycle: the port reads nothing until the next request.
    bool IsStarved() const { return mStarved; }
    void SetStarved(bool starved) { mStarved = starved; }
    // True when every valid frame of the current buffer is known to be finite
    // and within +-kSafeMagnitude (a producer that checked or passed checked
    // frames says so); false when unknown. A consumer's input guard need not
    // look at such frames again. Travels with the buffer to consuming ports.
    static constexpr float kSafeMagnitude = 4.0f;
    bool IsSafe() const { return mSafe; }
    void SetSafe(bool safe) { mSafe = safe; }

private:
    ZBuffer* mCurrent = nullptr;
    std::unique_ptr<ZBuffer> mOwn;
    bool mFilled = true;
    int64_t mRequestPosition = 0;
    uint32_t mRequestBudget = 0;
    uint32_t mValidCount = 0;
    bool mStarved = false;
    bool mSafe = false;
};

} // namespace osmy
