#pragma once

// Sample conversion between interleaved integer file data and float channels (full scale ±1).
// Integer samples sit left-aligned in their 16- or 32-bit word, as libsndfile hands 8- and 24-bit
// data to short and int buffers, so one scale serves every width. The packed forms (SSE2, mono and
// stereo four frames at a time) give exactly the plain forms' results; the plain forms are the
// reference the tests hold them to.

#include <cstdint>

namespace osmy::samples
{

// out[c][k] = in[k * channels + c] / 2^15 (shorts) or / 2^31 (ints).
void ShortsToFloatsPlain(const std::int16_t* in, int channels, std::int64_t frames, float* const* out);
void ShortsToFloats(const std::int16_t* in, int channels, std::int64_t frames, float* const* out);
void IntsToFloatsPlain(const std::int32_t* in, int channels, std::int64_t frames, float* const* out);
void IntsToFloats(const std::int32_t* in, int channels, std::int64_t frames, float* const* out);

// in[c][k] of bits-bit integer data (8 or 16 into shorts, 24 into ints): rounded to nearest (ties to
// even) at full scale 2^(bits-1), clamped to the integer range, non-finite samples written as 0,
// shifted to the top of the word and interleaved into out. Returns the samples that were clamped
// or not finite.
std::int64_t FloatsToShortsPlain(const float* const* in, int channels, std::int64_t frames, int bits,
                                 std::int16_t* out);
std::int64_t FloatsToShorts(const float* const* in, int channels, std::int64_t frames, int bits,
                            std::int16_t* out);
std::int64_t FloatsToIntsPlain(const float* const* in, int channels, std::int64_t frames, int bits,
                               std::int32_t* out);
std::int64_t FloatsToInts(const float* const* in, int channels, std::int64_t frames, int bits,
                          std::int32_t* out);

} // namespace osmy::samples
