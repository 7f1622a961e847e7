/*
 * Seeded generator of voiced speech-like audio with known spans of activity. MakeSpeechLike writes
 * syllables from leadIn on, one to three per word, with 20–60 ms gaps between syllables and
 * 450–750 ms pauses after each word. It records each word's span in active. Generation stops once
 * a syllable or the next pause would reach the end. If leadIn already leaves no room, it returns
 * silence and no spans.
 */
#pragma once

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace osmy::test {

// A speech-like test signal: voiced syllables (a gliding fundamental of 90 to 230 Hz
// with harmonics up to 5 kHz shaped by three formant resonances, raised-cosine
// envelopes) grouped into words, with pauses between words. Deterministic per seed.
struct SpeechLikeSignal {
    // Exactly `length` samples, zero wherever no syllable was written.
    std::vector<float> samples;
    // [start, end) of every stretch of activity (a word), in frames.
    std::vector<std::pair<size_t, size_t>> active;
};

inline SpeechLikeSignal MakeSpeechLike(double rate, size_t leadIn, size_t length, unsigned seed)
{
    constexpr double kPi = 3.14159265358979323846;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    SpeechLikeSignal s;
    s.samples.assign(length, 0.0f);
    size_t t = leadIn;
    while (true) {
        // u lies in [0, 1), so the truncated product is 0, 1 or 2 and a word has 1 to 3 syllables.
        const int syllables = 1 + static_cast<int>(u(rng) * 3.0);
        const size_t wordStart = t;
        size_t wordEnd = t;
        for (int k = 0; k < syllables; ++k) {
            // 0.15–0.35 s of audio, which is 6615 to 15435 frames at 44100 Hz.
            const size_t n = static_cast<size_t>(rate * (0.15 + 0.2 * u(rng)));
            // A syllable that would touch the end is dropped, along with the rest of the word, so
            // nothing is written past `length`.
            if (t + n >= length) {
                break;
            }
            const double f0a = 90.0 + 140.0 * u(rng);
            // The fundamental glides linearly from f0a to between 0.8 and 1.2 times f0a.
            const double f0b = f0a * (0.8 + 0.4 * u(rng));
            const double formants[3] = {300.0 + 600.0 * u(rng), 900.0 + 1300.0 * u(rng), 2300.0 + 900.0 * u(rng)};
            const double amplitude = 0.1 + 0.15 * u(rng);
            double phase = 0.0;
            for (size_t i = 0; i < n; ++i) {
                const double x = static_cast<double>(i) / static_cast<double>(n);
                const double f0 = f0a + (f0b - f0a) * x;
                // Phase accumulates the moving fundamental, so the glide has no jumps. Harmonic h
                // then uses h * phase.
                phase += 2.0 * kPi * f0 / rate;
                const double envelope = 0.5 - 0.5 * std::cos(2.0 * kPi * x);
                double v = 0.0;
                // Harmonics stay below 5 kHz. At f0 = 100 Hz, that is h from 1 to 49.
                for (int h = 1; h * f0 < 5000.0; ++h) {
                    const double f = h * f0;
                    double g = 0.0;
                    for (int m = 0; m < 3; ++m) {
                        // Each formant adds a peak with width 80, 120 and 160 Hz and weight 1, 0.5
                        // and 0.25.
                        const double d = (f - formants[m]) / (80.0 + 40.0 * m);
                        g += std::pow(0.5, m) / (1.0 + d * d);
                    }
                    v += g * std::sin(h * phase) / std::sqrt(static_cast<double>(h));
                }
                s.samples[t + i] = static_cast<float>(amplitude * envelope * v);
            }
            t += n;
            wordEnd = t;
            // wordEnd is set before this gap, so a word's span ends on its last syllable, not on
            // the silence after it.
            t += static_cast<size_t>(rate * (0.02 + 0.04 * u(rng)));
        }
        if (wordEnd > wordStart) {
            s.active.emplace_back(wordStart, wordEnd);
        }
        // The pause counts from wordEnd, so the gap added after the last syllable is dropped.
        t = wordEnd + static_cast<size_t>(rate * (0.45 + 0.3 * u(rng)));
        // Stopping when no syllable fits keeps a failed word from repeating.
        if (t >= length || wordEnd == wordStart) {
            break;
        }
    }
    return s;
}

} // namespace osmy::test
