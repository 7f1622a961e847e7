#include "ZPublishedBuffer.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace osmy {

namespace {

using ZRegistry = std::map<const ZElement*, boost::shared_ptr<ZPublishedBuffer>>;

// Made by the first attach and freed by the last detach, so an unloaded module leaves
// nothing behind; std::mutex ends trivially, so bays destroyed after static destructors
// may still detach.
std::mutex gRegistryMutex;
ZRegistry* gRegistry = nullptr;

} // namespace

ZPublishedBuffer::ZPublishedBuffer(uint32_t length, float fill) : mLength(length)
{
    for (Frame& frame : mFrames) {
        frame.data.reset(new float[length]);
        std::fill_n(frame.data.get(), length, fill);
    }
}

void ZPublishedBuffer::Publish(const float* data, uint32_t length, uint64_t basis)
{
    Frame& back = mFrames[mBack];
    if (data)
        std::copy_n(data, std::min(length, mLength), back.data.get());
    back.generation = ++mPublished;
    back.basis = basis;
    // Release: the frame's values before its index; acquire: the frame handed
    // back was let go by the reader.
    mBack = mMiddle.exchange(mBack | kFresh, std::memory_order_acq_rel) & kIndex;
}

bool ZPublishedBuffer::Take()
{
    if (!(mMiddle.load(std::memory_order_relaxed) & kFresh))
        return false;
    mFront = mMiddle.exchange(mFront, std::memory_order_acq_rel) & kIndex;
    return true;
}

void ZPublishedBuffer::Attach(const ZElement* element, const boost::shared_ptr<ZPublishedBuffer>& published)
{
    if (!element)
        return;
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    if (published) {
        if (!gRegistry)
            gRegistry = new ZRegistry;
        (*gRegistry)[element] = published;
    } else if (gRegistry) {
        gRegistry->erase(element);
        if (gRegistry->empty()) {
            delete gRegistry;
            gRegistry = nullptr;
        }
    }
}

void ZPublishedBuffer::Detach(const ZElement* element)
{
    Attach(element, boost::shared_ptr<ZPublishedBuffer>());
}

boost::shared_ptr<ZPublishedBuffer> ZPublishedBuffer::Find(const ZElement* element)
{
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    if (!gRegistry)
        return boost::shared_ptr<ZPublishedBuffer>();
    auto found = gRegistry->find(element);
    return found == gRegistry->end() ? boost::shared_ptr<ZPublishedBuffer>() : found->second;
}

} // namespace osmy
