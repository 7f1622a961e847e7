/*
 * Converts between interleaved integer PCM samples and per-channel float buffers, in both
 * directions. The Plain functions are simple scalar loops, and the float-to-integer ones work in
 * double. The others use SSE2: packed loops take mono and stereo four frames at a time, and a
 * scalar tail finishes the remaining frames and handles every other channel count from frame 0.
 * Float-to-integer conversion scales by 2^(bits-1), rounds, clamps to the signed bits-bit range
 * and left-aligns the result in the 16- or 32-bit word. It returns how many samples were clamped
 * or non-finite; non-finite samples become 0. Quantiser holds the per-depth constants shared by
 * the packed path and its scalar fallback, Quantise.
 */
#include "ZSampleConversion.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace osmy::samples
{

namespace
{
// Reciprocals of 2^15 and 2^31. Multiplying by a power of two only changes the exponent, so an
// int16 maps to its exact float: -32768 gives -1.0 and 16384 gives 0.5.
constexpr float kShortScale = 1.0f / 32768.0f;
constexpr float kIntScale = 1.0f / 2147483648.0f;
// Scaled samples are held within ±2^30 before the integer conversion, which has no
// room beyond ±2^31; anything that far out is clamped to the range anyway.
constexpr float kConvertLimit = 1073741824.0f;

// The packed conversion of one sample, for tails and channel counts the packed loops don't take.
inline std::int32_t Quantise(float x, float fullScale, std::int32_t lo, std::int32_t hi, std::int64_t& clipped)
{
    // The negated comparison is false for NaN as well as for both infinities, so all three take
    // this branch, count as clipped and become silence.
    if (!(std::fabs(x) < INFINITY))
    {
        ++clipped;
        return 0;
    }
    const float s = std::min(std::max(x * fullScale, -kConvertLimit), kConvertLimit);
    const std::int32_t r = _mm_cvtss_si32(_mm_set_ss(s)); // nearest, ties to even
    // r differs from c only when the rounded value lies outside the bits-bit range. For bits = 16,
    // x = 1.0 scales to 32768, clamps to 32767 and adds one to clipped.
    const std::int32_t c = std::clamp(r, lo, hi);
    clipped += c != r ? 1 : 0;
    return c;
}

// Holds the per-depth constants as scalars for One and broadcast to four lanes for the packed
// call, so the packed loops and their scalar tails round, clamp and count alike.
struct Quantiser
{
    // For bits = 24 this gives fullScale 8388608, lo -8388608 and hi 8388607.
    Quantiser(int bits)
        : fullScale(static_cast<float>(1 << (bits - 1))), lo(-(1 << (bits - 1))), hi((1 << (bits - 1)) - 1),
          scale4(_mm_set1_ps(fullScale)), lo4(_mm_set1_epi32(lo)), hi4(_mm_set1_epi32(hi))
    {
    }

    // Four samples; counts the clamped and non-finite lanes, one count per lane, in clipped4
    // (see Total).
    __m128i operator()(__m128 x, __m128i& clipped4) const
    {
        // Clearing the sign bit gives |x|. The ordered less-than against infinity is false for
        // infinities and for NaN, so finite is all ones only in finite lanes.
        const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
        const __m128 finite = _mm_cmplt_ps(magnitude, _mm_set1_ps(INFINITY));
        __m128 s = _mm_mul_ps(x, scale4);
        s = _mm_min_ps(_mm_max_ps(s, _mm_set1_ps(-kConvertLimit)), _mm_set1_ps(kConvertLimit));
        // The clamp turns an infinity into ±2^30, which would convert and then clamp to lo or hi.
        // Masking here makes every non-finite lane convert to 0 instead, as Quantise does.
        s = _mm_and_ps(s, finite); // NaN and infinity become 0
        const __m128i r = _mm_cvtps_epi32(s);
        const __m128i over = _mm_cmpgt_epi32(r, hi4);
        const __m128i under = _mm_cmplt_epi32(r, lo4);
        const __m128i out = _mm_or_si128(over, under);
        // A branch-free select: lanes above hi take hi, lanes below lo take lo, and the rest keep
        // r, matching std::clamp in Quantise.
        const __m128i c = _mm_or_si128(_mm_andnot_si128(out, r),
                                       _mm_or_si128(_mm_and_si128(over, hi4), _mm_and_si128(under, lo4)));
        // A non-finite lane converted to 0, which is in range, so it enters here only through the
        // inverted finite mask. Each bad sample therefore sets its lane once.
        const __m128i bad = _mm_or_si128(out, _mm_andnot_si128(_mm_castps_si128(finite), _mm_set1_epi32(-1)));
        clipped4 = _mm_sub_epi32(clipped4, bad); // a set lane is -1
        return c;
    }

    // The lane counts summed. A lane gains at most two per four frames, so 32-bit lanes hold
    // the count of any input below 64 GB (the callers convert chunks of a few hundred KB).
    static std::int64_t Total(__m128i clipped4)
    {
        alignas(16) std::uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), clipped4);
        return std::int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
    }

    std::int32_t One(float x, std::int64_t& clipped) const { return Quantise(x, fullScale, lo, hi, clipped); }

    float fullScale;
    std::int32_t lo, hi;
    __m128 scale4;
    __m128i lo4, hi4;
};

// The old conversion, in double: the reference.
template <typename T>
std::int64_t FloatsToPlain(const float* const* in, int channels, std::int64_t frames, int bits, T* out)
{
    const double fullScale = static_cast<double>(1 << (bits - 1));
    // Left-aligns a bits-bit sample in T. For bits = 24 into int32 the shift is 8, so 0.5
    // quantises to 4194304 and is stored as 1073741824.
    const int shift = static_cast<int>(sizeof(T)) * 8 - bits;
    std::int64_t clipped = 0;
    for (int c = 0; c < channels; ++c)
        for (std::int64_t k = 0; k < frames; ++k)
        {
            const double v = in[c][k];
            // Non-finite inputs become 0 and are counted on the next lines. A finite value counts
            // too when it is clamped, such as 8388608 to 8388607 at bits = 24.
            const double q = std::isfinite(v) ? std::nearbyint(v * fullScale) : 0.0;
            const double r = std::clamp(q, -fullScale, fullScale - 1.0);
            clipped += (q != r || !std::isfinite(v)) ? 1 : 0;
            // Left-aligned: multiply rather than shift a negative value.
            out[k * channels + c] = static_cast<T>(static_cast<std::int32_t>(r) * (1 << shift));
        }
    return clipped;
}
} // namespace

// The input is interleaved, with channel c of frame k at in[k * channels + c]. Each out[c]
// receives frames floats.
void ShortsToFloatsPlain(const std::int16_t* in, int channels, std::int64_t frames, float* const* out)
{
    for (int c = 0; c < channels; ++c)
        for (std::int64_t k = 0; k < frames; ++k)
            out[c][k] = static_cast<float>(static_cast<double>(in[k * channels + c]) / 32768.0);
}

void IntsToFloatsPlain(const std::int32_t* in, int channels, std::int64_t frames, float* const* out)
{
    for (int c = 0; c < channels; ++c)
        for (std::int64_t k = 0; k < frames; ++k)
            out[c][k] = static_cast<float>(static_cast<double>(in[k * channels + c]) / 2147483648.0);
}

std::int64_t FloatsToShortsPlain(const float* const* in, int channels, std::int64_t frames, int bits,
                                 std::int16_t* out)
{
    return FloatsToPlain(in, channels, frames, bits, out);
}

std::int64_t FloatsToIntsPlain(const float* const* in, int channels, std::int64_t frames, int bits,
                               std::int32_t* out)
{
    return FloatsToPlain(in, channels, frames, bits, out);
}

void ShortsToFloats(const std::int16_t* in, int channels, std::int64_t frames, float* const* out)
{
    const __m128 scale = _mm_set1_ps(kShortScale);
    std::int64_t k = 0;
    if (channels == 1)
    {
        float* o = out[0];
        for (; k + 4 <= frames; k += 4)
        {
            // Loads four int16 into the low 64 bits. Unpacking x with itself puts each sample in
            // the top half of a 32-bit lane, and the arithmetic shift by 16 sign-extends it.
            const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + k));
            const __m128i x32 = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
            _mm_storeu_ps(o + k, _mm_mul_ps(_mm_cvtepi32_ps(x32), scale));
        }
    }
    else if (channels == 2)
    {
        float* l = out[0];
        float* r = out[1];
        for (; k + 4 <= frames; k += 4)
        {
            // Eight int16 are four stereo frames, L0 R0 L1 R1 L2 R2 L3 R3. a holds the first four
            // as floats and b the last four.
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * k));
            const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16)), scale);
            const __m128 b = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16)), scale);
            // The even lanes of a and then b give L0 L1 L2 L3; the odd lanes give the right
            // channel.
            _mm_storeu_ps(l + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(r + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    }
    // Finishes the frames after the last whole group of four. For channel counts other than 1 or
    // 2, k is still 0, so this loop converts everything.
    for (int c = 0; c < channels; ++c)
        for (std::int64_t j = k; j < frames; ++j)
            out[c][j] = static_cast<float>(in[j * channels + c]) * kShortScale;
}

void IntsToFloats(const std::int32_t* in, int channels, std::int64_t frames, float* const* out)
{
    const __m128 scale = _mm_set1_ps(kIntScale);
    std::int64_t k = 0;
    if (channels == 1)
    {
        float* o = out[0];
        for (; k + 4 <= frames; k += 4)
        {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
            _mm_storeu_ps(o + k, _mm_mul_ps(_mm_cvtepi32_ps(x), scale));
        }
    }
    else if (channels == 2)
    {
        float* l = out[0];
        float* r = out[1];
        for (; k + 4 <= frames; k += 4)
        {
            // This is the same de-interleave as in ShortsToFloats, but each 32-bit sample already
            // fills a lane, so two loads of four give a and b.
            const __m128 a = _mm_mul_ps(
                _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * k))), scale);
            const __m128 b = _mm_mul_ps(
                _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * k + 4))), scale);
            _mm_storeu_ps(l + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(r + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    }
    for (int c = 0; c < channels; ++c)
        for (std::int64_t j = k; j < frames; ++j)
            out[c][j] = static_cast<float>(in[j * channels + c]) * kIntScale;
}

std::int64_t FloatsToShorts(const float* const* in, int channels, std::int64_t frames, int bits,
                            std::int16_t* out)
{
    const Quantiser q(bits);
    // For bits = 12 the shift is 4, so the 12-bit range fills the 16-bit word.
    const int shift = 16 - bits;
    const __m128i shift4 = _mm_cvtsi32_si128(shift);
    __m128i clipped4 = _mm_setzero_si128();
    std::int64_t k = 0;
    if (channels == 1)
    {
        const float* x = in[0];
        for (; k + 4 <= frames; k += 4)
        {
            const __m128i v = _mm_sll_epi32(q(_mm_loadu_ps(x + k), clipped4), shift4);
            // After the shift every lane fits in int16, so the saturating pack leaves the values
            // as they are. Packing v with itself and storing the low half writes exactly four
            // shorts.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(v, v));
        }
    }
    else if (channels == 2)
    {
        const float* l = in[0];
        const float* r = in[1];
        for (; k + 4 <= frames; k += 4)
        {
            const __m128i a = q(_mm_loadu_ps(l + k), clipped4);
            const __m128i b = q(_mm_loadu_ps(r + k), clipped4);
            // Interleaves the two channels into L0 R0 L1 R1 and L2 R2 L3 R3 before they are packed
            // to eight shorts.
            const __m128i lo = _mm_sll_epi32(_mm_unpacklo_epi32(a, b), shift4);
            const __m128i hi = _mm_sll_epi32(_mm_unpackhi_epi32(a, b), shift4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_packs_epi32(lo, hi));
        }
    }
    // The lane counts are summed before the tail, so One adds the tail's clipped samples to the
    // same total.
    std::int64_t clipped = Quantiser::Total(clipped4);
    for (int c = 0; c < channels; ++c)
        for (std::int64_t j = k; j < frames; ++j)
            out[j * channels + c] = static_cast<std::int16_t>(q.One(in[c][j], clipped) * (1 << shift));
    return clipped;
}

std::int64_t FloatsToInts(const float* const* in, int channels, std::int64_t frames, int bits,
                          std::int32_t* out)
{
    const Quantiser q(bits);
    // For bits = 24 the shift is 8, so the largest sample, 8388607, is stored as 2147483392.
    const int shift = 32 - bits;
    const __m128i shift4 = _mm_cvtsi32_si128(shift);
    __m128i clipped4 = _mm_setzero_si128();
    std::int64_t k = 0;
    if (channels == 1)
    {
        const float* x = in[0];
        for (; k + 4 <= frames; k += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                             _mm_sll_epi32(q(_mm_loadu_ps(x + k), clipped4), shift4));
    }
    else if (channels == 2)
    {
        const float* l = in[0];
        const float* r = in[1];
        for (; k + 4 <= frames; k += 4)
        {
            const __m128i a = q(_mm_loadu_ps(l + k), clipped4);
            const __m128i b = q(_mm_loadu_ps(r + k), clipped4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_sll_epi32(_mm_unpacklo_epi32(a, b), shift4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k + 4),
                             _mm_sll_epi32(_mm_unpackhi_epi32(a, b), shift4));
        }
    }
    std::int64_t clipped = Quantiser::Total(clipped4);
    // The shift runs on the unsigned value, where moving a negative sample's bits left is well
    // defined, and the result is then cast back to int32.
    for (int c = 0; c < channels; ++c)
        for (std::int64_t j = k; j < frames; ++j)
            out[j * channels + c] = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(q.One(in[c][j], clipped)) << shift);
    return clipped;
}

} // namespace osmy::samples
