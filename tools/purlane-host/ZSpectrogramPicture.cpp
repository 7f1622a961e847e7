/*
 * Draws a spectrogram picture. The channels are averaged to mono, with non-finite samples counted
 * as 0. Each column takes a Hann-windowed kFftSize-point transform centred on its stretch of time
 * and turns the bin magnitudes into dB. Each row takes the loudest bin in its log-spaced band and
 * maps kFloorDb..0 dB to a colour. The window, its sum and the row bands are computed once, before
 * the column loop.
 */
#include "ZSpectrogramPicture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace osmy
{

namespace
{

// In-place radix-2 transform; the size is a power of two.
void Fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    // Bit-reversal permutation: j holds i's bit-reversed index, stepped by clearing its top set
    // bits and setting the next one. The swap happens only when i < j, so each pair is exchanged
    // once.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Butterflies of growing size len with twiddle e^(-2πi/len). wk is built up by repeated
    // multiplication rather than recomputed each time.
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

// Level 0..1 to colour: black, blue, red, yellow, white.
std::uint32_t Colour(double t)
{
    static constexpr double stops[][3] = {{0, 0, 0}, {20, 30, 140}, {200, 30, 40}, {250, 210, 40}, {255, 255, 255}};
    // t is scaled to 0..4, and i is capped at 3 so that t = 1 lands on white with f = 1. For
    // example, t = 0.6 gives 2.4, so i = 2 and f = 0.4, 40% of the way from red to yellow.
    t = std::clamp(t, 0.0, 1.0) * 4.0;
    const int i = std::min(static_cast<int>(t), 3);
    const double f = t - i;
    std::uint32_t c = 0xff000000u;
    for (int k = 0; k < 3; ++k)
    {
        const double v = stops[i][k] + (stops[i + 1][k] - stops[i][k]) * f;
        // Stop k = 0 goes to bits 16-23, k = 1 to bits 8-15 and k = 2 to bits 0-7, under an opaque
        // 0xff alpha.
        c |= static_cast<std::uint32_t>(std::lround(v)) << (16 - 8 * k);
    }
    return c;
}

} // namespace

ZPicture ZSpectrogramPicture::Draw(const ZAudioClip& clip, int width, int height)
{
    ZPicture picture;
    picture.width = std::max(width, 1);
    picture.height = std::max(height, 1);
    // Filled black first, so the early return below gives an all-black picture.
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, Colour(0.0));
    const std::int64_t frames = clip.Frames();
    if (frames <= 0 || clip.channels.empty() || clip.sampleRate <= 0)
        return picture;

    std::vector<double> mono(static_cast<std::size_t>(frames), 0.0);
    for (const auto& channel : clip.channels)
        for (std::int64_t i = 0; i < frames; ++i)
            mono[static_cast<std::size_t>(i)] += std::isfinite(channel[i]) ? channel[i] / clip.channels.size() : 0.0;

    std::vector<double> window(kFftSize);
    double windowSum = 0.0;
    for (int i = 0; i < kFftSize; ++i)
    {
        // For this periodic Hann window, windowSum is kFftSize / 2 = 1024. It is used below to
        // scale a bin back to the sine's amplitude.
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kFftSize);
        windowSum += window[i];
    }
    // Each row covers a band of bins on the log scale; it shows the strongest.
    const double nyquist = clip.sampleRate / 2.0;
    // The lowest frequency is capped at half the Nyquist frequency so the log scale always spans
    // at least an octave. This only matters at rates below 120 Hz.
    const double lowest = std::min(kLowestHz, nyquist / 2.0);
    std::vector<int> rowFirst(picture.height + 1);
    for (int r = 0; r <= picture.height; ++r)
    {
        const double hz = lowest * std::pow(nyquist / lowest, static_cast<double>(r) / picture.height);
        // Frequency to bin is hz / nyquist * 1024. At 48 kHz, row 0 (30 Hz) gives bin 1.28, which
        // rounds to 1. The clamp to 1 keeps the DC bin out of every row.
        rowFirst[r] = std::clamp(static_cast<int>(std::lround(hz / nyquist * (kFftSize / 2))), 1, kFftSize / 2);
    }

    std::vector<std::complex<double>> bins(kFftSize);
    std::vector<double> levelDb(kFftSize / 2 + 1);
    for (int x = 0; x < picture.width; ++x)
    {
        // Centre of column x's share of the clip. With 48000 frames and 800 columns, column 0 is
        // centred on frame 30.
        const std::int64_t centre = (frames * (2 * x + 1)) / (2 * picture.width);
        for (int i = 0; i < kFftSize; ++i)
        {
            const std::int64_t at = centre - kFftSize / 2 + i;
            // Samples before the clip's start or past its end count as silence.
            const double s = at >= 0 && at < frames ? mono[static_cast<std::size_t>(at)] : 0.0;
            bins[i] = s * window[i];
        }
        Fft(bins);
        for (int k = 0; k <= kFftSize / 2; ++k)
        {
            // A full-scale sine reads 0 dB.
            const double amplitude = 2.0 * std::abs(bins[k]) / windowSum;
            // The 1e-12 floor (-240 dB) keeps log10 away from 0.
            levelDb[k] = 20.0 * std::log10(std::max(amplitude, 1e-12));
        }
        for (int r = 0; r < picture.height; ++r)
        {
            const int first = rowFirst[r];
            // Where a band is narrower than one bin, which happens in the low rows, the row still
            // reads its first bin, so neighbouring rows can repeat a value.
            const int last = std::max(first, rowFirst[r + 1] - 1);
            // Starting at the floor means anything quieter than kFloorDb draws black.
            double db = kFloorDb;
            for (int k = first; k <= last; ++k)
                db = std::max(db, levelDb[k]);
            // Row 0, the lowest frequency, goes to the bottom of the picture.
            const std::size_t y = static_cast<std::size_t>(picture.height - 1 - r);
            picture.pixels[y * picture.width + x] = Colour((db - kFloorDb) / -kFloorDb);
        }
    }
    return picture;
}

} // namespace osmy
