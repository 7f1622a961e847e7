#pragma once

// The crackle detector's guarded products and constants, shared by its plain,
// SSE2 and AVX2 forms (ZCrackleProcessor.cpp, ZCrackleProcessorAvx2.cpp).

#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace osmy::crackle {

inline uint32_t BiasedExponent(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits >> 23) & 0xffu;
}

// a * b, or exactly 0 when the exponents show the product could be denormal.
inline float Product(float a, float b)
{
    return BiasedExponent(a) + BiasedExponent(b) >= 128u ? a * b : 0.0f;
}

// Product's guard on four lanes: the sum of the biased exponents below 128 gives 0.
inline __m128 Product4(__m128 a, __m128 b)
{
    const __m128i byte = _mm_set1_epi32(0xff);
    const __m128i ea = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(a), 23), byte);
    const __m128i eb = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(b), 23), byte);
    const __m128i normal = _mm_cmpgt_epi32(_mm_add_epi32(ea, eb), _mm_set1_epi32(127));
    return _mm_and_ps(_mm_mul_ps(a, b), _mm_castsi128_ps(normal));
}

// For a constant c and x >= 0 (not NaN): Product(c, x) keeps c * x exactly
// when x >= ProductLimit(c), the least float whose exponent passes the guard.
constexpr float ProductLimit(float c)
{
    const uint32_t exponent = (std::bit_cast<uint32_t>(c) >> 23) & 0xffu;
    return exponent >= 128u ? 0.0f : std::bit_cast<float>((128u - exponent) << 23);
}

constexpr float kErrorKeep = 0.997f;
constexpr float kErrorTake = 0.003000021f;
constexpr float kEnergyFloor = 0.000001f;
constexpr float kScoreFloor = 0.001f;
constexpr double kPenalty = 1.0;
constexpr double kPivotGuard = 0.001;

} // namespace osmy::crackle
