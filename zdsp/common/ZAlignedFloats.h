#pragma once

#include <cstddef>

namespace osmy {

// Owned float storage aligned to a cache line (64 bytes), zeroed on creation.
// Holds the rings of the delay line and converters and the transform scratch.
class ZAlignedFloats {
public:
    static constexpr std::size_t kAlignment = 64;

    ZAlignedFloats() = default;
    // Throws ZException code 2 "Unable to allocate zfloat buffer." on failure.
    explicit ZAlignedFloats(std::size_t count);
    ~ZAlignedFloats();

    ZAlignedFloats(ZAlignedFloats&& other) noexcept;
    ZAlignedFloats& operator=(ZAlignedFloats&& other) noexcept;
    ZAlignedFloats(const ZAlignedFloats&) = delete;
    ZAlignedFloats& operator=(const ZAlignedFloats&) = delete;

    float* Data() { return mData; }
    const float* Data() const { return mData; }
    std::size_t Size() const { return mCount; }
    float& operator[](std::size_t i) { return mData[i]; }
    const float& operator[](std::size_t i) const { return mData[i]; }
    void Zero();

private:
    float* mData = nullptr;
    std::size_t mCount = 0;
};

} // namespace osmy
