#pragma once

// Synthetic material for the click and crackle tests: a music-like signal
// (tones under slow envelopes plus low noise) and Poisson clicks whose sizes
// are stated against the median of block peaks, as the click detector sees them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace osmy::test {

// Sum of six tones (110 Hz .. 2.5 kHz, log-uniform) with slow envelopes
// (0.1 .. 0.5 Hz) and Gaussian noise 60 dB below the tones, scaled so the
// largest tone sum reaches about `level`.
inline std::vector<float> MusicLike(size_t n, double rate, uint32_t seed, float level, double lowHz = 110.0,
                                    double highHz = 2500.0)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 1.0);
    struct Tone { double f, a, fe, pe, p; };
    std::vector<Tone> tones;
    for (int k = 0; k < 6; ++k) {
        Tone t;
        t.f = lowHz * std::pow(highHz / lowHz, u(rng));
        t.a = 0.3 + 0.7 * u(rng);
        t.fe = 0.1 + 0.4 * u(rng);
        t.pe = 6.283185307179586 * u(rng);
        t.p = 6.283185307179586 * u(rng);
        tones.push_back(t);
    }
    double sumA = 0.0;
    for (const Tone& t : tones)
        sumA += t.a;
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double time = static_cast<double>(i) / rate;
        double v = 0.0;
        for (const Tone& t : tones)
            v += t.a * (0.55 + 0.45 * std::sin(6.283185307179586 * t.fe * time + t.pe)) *
                 std::sin(6.283185307179586 * t.f * time + t.p);
        v += 0.001 * sumA * noise(rng);
        x[i] = static_cast<float>(level * v / sumA);
    }
    return x;
}

// Peaks of consecutive blocks of `block` samples.
inline std::vector<float> BlockPeaks(const std::vector<float>& x, size_t block)
{
    std::vector<float> peaks(x.size() / block + 1, 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
        peaks[i / block] = std::max(peaks[i / block], std::fabs(x[i]));
    return peaks;
}

// Median of the peaks of the 2m+1 blocks centred on the block holding `pos`.
inline float MedianPeakAround(const std::vector<float>& peaks, size_t pos, size_t block, unsigned m)
{
    const long centre = static_cast<long>(pos / block);
    std::vector<float> w;
    for (long b = centre - static_cast<long>(m); b <= centre + static_cast<long>(m); ++b)
        w.push_back(b >= 0 && b < static_cast<long>(peaks.size()) ? peaks[static_cast<size_t>(b)] : 0.0f);
    std::sort(w.begin(), w.end());
    return w[m];
}

struct Click {
    size_t start;
    size_t width;
    float amplitude; // peak of the click itself
    float median;    // median block peak around it
};

// Adds Poisson clicks (`perSecond` on average) to x between `from` and
// `to`: widths 5..40 samples, peaks 20..60 times the clean signal's median
// block peak (the first sample is the peak), one sign per click, decaying to
// 30 % across the click with 30 % jitter.
inline std::vector<Click> AddClicks(std::vector<float>& x, double rate, double perSecond, uint32_t seed, size_t from,
                                    size_t to, unsigned medianWidth, size_t block = 512)
{
    const std::vector<float> peaks = BlockPeaks(x, block);
    std::mt19937 rng(seed);
    std::exponential_distribution<double> gap(perSecond / rate);
    std::uniform_int_distribution<int> width(5, 40);
    std::uniform_real_distribution<float> factor(20.0f, 60.0f);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<Click> clicks;
    double pos = static_cast<double>(from) + gap(rng);
    while (pos + 40 < static_cast<double>(to)) {
        Click c;
        c.start = static_cast<size_t>(pos);
        c.width = static_cast<size_t>(width(rng));
        c.median = MedianPeakAround(peaks, c.start, block, medianWidth);
        c.amplitude = factor(rng) * c.median;
        const float sign = u(rng) < 0.5f ? -1.0f : 1.0f;
        for (size_t k = 0; k < c.width; ++k) {
            const float shape = 1.0f - 0.7f * static_cast<float>(k) / static_cast<float>(c.width);
            const float jitter = k == 0 ? 1.0f : 0.7f + 0.3f * u(rng);
            x[c.start + k] += sign * c.amplitude * shape * jitter;
        }
        clicks.push_back(c);
        pos += gap(rng);
    }
    return clicks;
}

} // namespace osmy::test
