#include "ZBufferHandover.h"

#include "ZPublishedBuffer.h"

#include <algorithm>

namespace osmy {

ZBufferHandover::ZBufferHandover(uint32_t length, float fill)
    : mLength(length), mEdits(new ZPublishedBuffer(length, fill)), mResults(new ZPublishedBuffer(length, fill))
{
}

ZBufferHandover::~ZBufferHandover() = default;

void ZBufferHandover::HandOver(const float* data, uint32_t length)
{
    mEdits->Publish(data, length);
}

bool ZBufferHandover::Fold(float* data, uint32_t length)
{
    mResults->Take();
    const uint64_t generation = mResults->GetGeneration();
    if (generation <= mFolded)
        return false;
    mFolded = generation;
    // Made from an older edit than the newest handed over: the processing side
    // replaces it with that edit at its next block.
    if (mResults->GetBasis() != mEdits->GetPublishedCount())
        return false;
    if (data)
        std::copy_n(mResults->Read(), std::min(length, mLength), data);
    return true;
}

bool ZBufferHandover::TakeEdit(float* data, uint32_t length)
{
    if (!mEdits->Take())
        return false;
    mTaken = mEdits->GetGeneration();
    if (data)
        std::copy_n(mEdits->Read(), std::min(length, mLength), data);
    return true;
}

void ZBufferHandover::Publish(const float* data, uint32_t length)
{
    mResults->Publish(data, length, mTaken);
}

} // namespace osmy
