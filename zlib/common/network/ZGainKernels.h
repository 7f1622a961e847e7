#pragma once

// Helpers shared by the plain and packed gain kernels (internal to ZGain*.cpp).

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ZBuffer.h"

namespace osmy::gainkernels {

inline int Length(const ZBuffer* b)
{
    return static_cast<int>(b->GetLength());
}

inline int Capacity(const ZBuffer* b)
{
    return static_cast<int>(b->GetCapacity());
}

// Step of a ramp over n samples; over one sample or less the ramp is flat.
inline float RampStep(float startGain, float endGain, int n)
{
    return n > 1 ? (endGain - startGain) / static_cast<float>(n - 1) : 0.0f;
}

// Samples a range of `count` from `offset` can touch in a buffer of `size`: the
// callers' offsets and counts are clamped so a bad one never writes outside.
inline int ClampCount(int size, int offset, int count)
{
    if (offset < 0 || count <= 0 || offset >= size)
        return 0;
    return std::min(count, size - offset);
}

inline uint32_t BiasedExponent(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits >> 23) & 0xffu;
}

// The product of a and b, or exactly 0 when the exponents show it could be denormal.
inline float GuardedProduct(float a, float b)
{
    return BiasedExponent(a) + BiasedExponent(b) >= 128u ? a * b : 0.0f;
}

} // namespace osmy::gainkernels
