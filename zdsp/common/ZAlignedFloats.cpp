/*
 * Allocates, zeroes and frees 64-byte aligned float storage with aligned_alloc and free. A move
 * hands the pointer over and leaves the source empty, so each block is freed by one object only.
 */
#include "ZAlignedFloats.h"

#include "ZException.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace osmy {

ZAlignedFloats::ZAlignedFloats(std::size_t count)
{
    // A zero count keeps a null pointer and a size of 0.
    if (count == 0)
        return;
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t bytes = (count * sizeof(float) + kAlignment - 1) / kAlignment * kAlignment;
    // If count * sizeof(float) wrapped around, the rounded size holds fewer floats than asked for,
    // so the request is refused.
    if (count > bytes / sizeof(float))
        ZTHROW(2, "Unable to allocate zfloat buffer.");
    mData = static_cast<float*>(std::aligned_alloc(kAlignment, bytes));
    if (!mData)
        ZTHROW(2, "Unable to allocate zfloat buffer.");
    std::memset(mData, 0, bytes);
    mCount = count;
}

ZAlignedFloats::~ZAlignedFloats()
{
    std::free(mData);
}

ZAlignedFloats::ZAlignedFloats(ZAlignedFloats&& other) noexcept
    : mData(std::exchange(other.mData, nullptr)), mCount(std::exchange(other.mCount, 0))
{
}

ZAlignedFloats& ZAlignedFloats::operator=(ZAlignedFloats&& other) noexcept
{
    if (this != &other) {
        std::free(mData);
        mData = std::exchange(other.mData, nullptr);
        mCount = std::exchange(other.mCount, 0);
    }
    return *this;
}

void ZAlignedFloats::Zero()
{
    if (mData)
        std::memset(mData, 0, mCount * sizeof(float));
}

} // namespace osmy
