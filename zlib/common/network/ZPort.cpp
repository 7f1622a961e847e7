/*
 * Keeps each port's route list and the cached first peer that the processing cycle reads, and
 * gives signal ports their sample buffers. Route entries change only under the list's lock. Adding
 * and removing both refresh the cached first peer when entry 0 changes. The RouteAdded and
 * RouteRemoved hooks do nothing for plain ports, while a signal port's removal falls back to its
 * own buffer.
 */
#include "ZPort.h"

#include "ZBay.h"
#include "ZBuffer.h"
#include "ZException.h"
#include "ZSignalBay.h"

namespace osmy {

// A null name becomes an empty one.
ZPort::ZPort(const char* name, int type) : mName(name ? name : ""), mType(type)
{
    // Room for every entry up front: adding a route never moves the entries
    // a running cycle may be reading.
    mRoutes.GetItems().reserve(kMaxRoutes);
}

ZPort::~ZPort() = default;

ZPort* ZPort::Clone() const
{
    ZPort* port = new ZPort(mName.c_str(), mType);
    port->mDirection = mDirection;
    return port;
}

void ZPort::RouteAdded(ZBay*, ZPort*, int) {}

void ZPort::RouteRemoved(ZBay*, ZPort*, int) {}

int ZPort::AddRouteEntry(ZBay* peerBay, ZPort* peerPort)
{
    ZSemaphoreLocker lock(mRoutes.GetLock());
    auto& items = mRoutes.GetItems();
    // The limit is checked before the push, so a throw leaves the entries as they were.
    if (items.size() >= kMaxRoutes)
        ZTHROW(ZException::kFailed, "Too many routes on one port");
    items.push_back(ZRouteEntry{peerBay, peerPort});
    // Only the first entry changes entry 0; later adds leave the cached peer alone.
    if (items.size() == 1)
        FirstEntryChanged();
    return static_cast<int>(items.size()) - 1;
}

int ZPort::RemoveRouteEntry(ZBay* peerBay, ZPort* peerPort)
{
    ZSemaphoreLocker lock(mRoutes.GetLock());
    auto& items = mRoutes.GetItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].bay == peerBay && items[i].port == peerPort) {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            // Erasing entry 0 promotes the next entry, or leaves none, so the cache is recomputed
            // while the lock is still held.
            if (i == 0)
                FirstEntryChanged();
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ZPort::FirstEntryChanged()
{
    const ZRouteEntry* first = GetRoute(0);
    mFirstPeer = first ? first->port : nullptr;
    mFirstSignalPeer = mFirstPeer ? mFirstPeer->AsSignalPort() : nullptr;
}

bool ZPort::HasRoute(ZBay* peerBay, ZPort* peerPort) const
{
    for (const ZRouteEntry& entry : mRoutes.GetItems())
        if (entry.bay == peerBay && entry.port == peerPort)
            return true;
    return false;
}

void ZPort::SetControlRange(float minimum, float maximum)
{
    if (mType != kControl)
        return;
    mRangeMin = minimum;
    mRangeMax = maximum;
    if (mOwner)
        mOwner->ControlRangeChanged(this);
}

ZSignalPort::ZSignalPort(const char* name, int type) : ZPort(name, type)
{
    mAsSignal = this;
}

ZSignalPort::~ZSignalPort() = default;

ZPort* ZSignalPort::Clone() const
{
    ZSignalPort* port = new ZSignalPort(mName.c_str(), mType);
    port->mDirection = mDirection;
    return port;
}

void ZSignalPort::RouteRemoved(ZBay*, ZPort*, int)
{
    if (mType != kAudio)
        return;
    // Falls back to the zeroed own buffer, or to no buffer when there is none. A valid count of 0
    // keeps stale frames from being read.
    if (mOwn) {
        mOwn->Clear();
        mCurrent = mOwn.get();
    } else {
        mCurrent = nullptr;
    }
    mValidCount = 0;
}

bool ZSignalPort::AllocateBuffer()
{
    // The length is 512 frames when the owner is not a ZSignalBay; a zero maximum becomes 1.
    uint32_t length = 512;
    if (auto* bay = dynamic_cast<ZSignalBay*>(mOwner))
        length = static_cast<uint32_t>(bay->GetMaxBuffer());
    if (length == 0)
        length = 1;
    // At the same length the buffer is reused and only zeroed, with no allocation.
    if (mOwn && mOwn->GetLength() == length) {
        mOwn->Clear();
    } else {
        mOwn.reset();
        mOwn.reset(new ZBuffer(length, "ZBuffer"));
        mOwn->Clear();
    }
    mCurrent = mOwn.get();
    mValidCount = 0;
    return true;
}

} // namespace osmy
