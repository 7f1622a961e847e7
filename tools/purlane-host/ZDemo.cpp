/*
 * Builds the demo's stereo test recording and measures what a processed copy of it still holds.
 * MakeRecording fills a content buffer with tones and a voice, draws the click positions and then
 * the hiss from one seeded generator, mixes content, hum and hiss per channel, and adds the clicks
 * last. Measure marks each click's window, then for each channel splits second-difference power
 * into background (giving hiss) and click energy. It also reads the five hum partials with a
 * single-frequency transform and averages everything over the channels. ReductionDb turns a
 * before/after pair into decibels.
 */
#include "ZDemo.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace osmy
{

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kHumHz = 50.0;
constexpr int kHumPartials = 5; // 50, 100, 150, 200, 250 Hz
constexpr double kHumAmplitudes[kHumPartials] = {0.03, 0.015, 0.01, 0.005, 0.004};
constexpr double kHissRms = 0.01;
constexpr double kClickSpacingSeconds = 0.29;
// A click's window for the measures: a little before its start, and its ring-out.
constexpr std::int64_t kClickBefore = 16;
// The window runs well past the 24 samples a click is written over.
constexpr std::int64_t kClickAfter = 96;

// One two-pole resonance, for the vowels.
struct Resonator
{
    double a1 = 0.0, a2 = 0.0, gain = 0.0, y1 = 0.0, y2 = 0.0;
    void Tune(double hz, double bandwidth, int rate)
    {
        // Pole radius from the bandwidth: 90 Hz at 44100 gives r ≈ 0.9936 and gain ≈ 0.0064, so a
        // unit pulse rings for hundreds of samples.
        const double r = std::exp(-kPi * bandwidth / rate);
        a1 = 2.0 * r * std::cos(2.0 * kPi * hz / rate);
        a2 = -r * r;
        gain = 1.0 - r;
    }
    double operator()(double x)
    {
        // y1 and y2 are not reset by Tune, so the ringing carries across a retune.
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Second difference: hum (at most 250 Hz) all but vanishes in it, hiss and clicks do not.
std::vector<double> SecondDifference(const std::vector<float>& x)
{
    // The first two outputs stay zero, having no two earlier samples.
    std::vector<double> d(x.size(), 0.0);
    for (std::size_t i = 2; i < x.size(); ++i)
        d[i] = static_cast<double>(x[i]) - 2.0 * x[i - 1] + x[i - 2];
    return d;
}

// A single-bin DFT using the absolute sample index for phase. Over 7.5–10 s at 44100 (110250
// samples), 50 Hz fits exactly 125 periods, so a sine of amplitude A reads back as about A with
// little leakage from the other partials.
double GoertzelAmplitude(const std::vector<float>& x, std::size_t begin, std::size_t end, double hz, int rate)
{
    const double w = 2.0 * kPi * hz / rate;
    double re = 0.0, im = 0.0;
    for (std::size_t i = begin; i < end; ++i)
    {
        re += x[i] * std::cos(w * static_cast<double>(i));
        im -= x[i] * std::sin(w * static_cast<double>(i));
    }
    const double n = static_cast<double>(end - begin);
    return n > 0.0 ? 2.0 * std::sqrt(re * re + im * im) / n : 0.0;
}
} // namespace

ZAudioClip ZDemo::MakeRecording(std::vector<std::int64_t>& clickFrames)
{
    // 10 s at 44100 gives 441000 frames.
    const std::int64_t frames = static_cast<std::int64_t>(kSeconds * kSampleRate);
    ZAudioClip clip;
    clip.sampleRate = kSampleRate;
    clip.format = ZWavFile::WavFormat(24);
    clip.channels.assign(2, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));

    // One generator feeds the clicks, then channel 0's hiss, then channel 1's; reordering these
    // draws changes every sample of the recording.
    std::mt19937 random(kSeed);
    std::normal_distribution<double> hiss(0.0, kHissRms);

    // Content: a tone melody and a voice, the same in both channels.
    const double notes[] = {440.0, 523.25, 587.33, 659.25, 587.33, 523.25, 493.88, 440.0, 392.0, 440.0};
    const double vowels[][2] = {{730.0, 1090.0}, {270.0, 2290.0}, {530.0, 1840.0}, {570.0, 840.0}, {300.0, 870.0}};
    Resonator f1, f2;
    double phase = 0.0, glottal = 0.0;
    int lastSyllable = -1;
    std::vector<double> content(static_cast<std::size_t>(frames), 0.0);
    // Content spans frames 88200 to 308700 (5 s).
    const std::int64_t start = static_cast<std::int64_t>(kLearnSeconds * kSampleRate);
    const std::int64_t end = static_cast<std::int64_t>(kContentEnd * kSampleRate);
    for (std::int64_t i = start; i < end; ++i)
    {
        const double t = static_cast<double>(i - start) / kSampleRate;
        const double span = static_cast<double>(end - start) / kSampleRate;
        // Ramps in and out over 50 ms at each end: t = 0.01 s gives 0.2.
        const double fade = std::min({1.0, t / 0.05, (span - t) / 0.05});
        // Tones: half-second notes with a soft attack.
        const int note = static_cast<int>(t / 0.5) % 10;
        const double noteTime = std::fmod(t, 0.5);
        // The phase keeps running across note changes, so a new note starts without a jump.
        phase += 2.0 * kPi * notes[note] / kSampleRate;
        // A 20 ms linear attack, then an exponential decay within each half-second note.
        const double tone = 0.12 * std::min(1.0, noteTime / 0.02) * std::exp(-2.0 * noteTime) * std::sin(phase);
        // Voice: a pulse train whose pitch glides, through two formants, in 4 Hz syllables.
        const int syllable = static_cast<int>(t * 4.0) % 5;
        // Retunes only on a syllable change; at 4 syllables per second, index 5 wraps back to the
        // first vowel.
        if (syllable != lastSyllable)
        {
            lastSyllable = syllable;
            f1.Tune(vowels[syllable][0], 90.0, kSampleRate);
            f2.Tune(vowels[syllable][1], 120.0, kSampleRate);
        }
        const double pitch = 120.0 + 20.0 * std::sin(2.0 * kPi * 0.7 * t);
        // A phase accumulator that fires a unit pulse each time it passes 1, about every 367
        // samples at 120 Hz.
        glottal += pitch / kSampleRate;
        double pulse = 0.0;
        if (glottal >= 1.0)
        {
            glottal -= 1.0;
            pulse = 1.0;
        }
        // sin² over each quarter-second syllable, zero at its edges, which hides the retune.
        const double envelope = std::pow(std::sin(kPi * std::fmod(t * 4.0, 1.0)), 2.0);
        const double voice = 1.5 * envelope * (f1(pulse) + 0.5 * f2(pulse));
        content[static_cast<std::size_t>(i)] = fade * (tone + voice);
    }

    // Clicks from the end of the learn stretch on, at jittered spacings.
    clickFrames.clear();
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    std::uniform_real_distribution<double> size(0.25, 0.6);
    std::vector<std::pair<std::int64_t, double>> clicks;
    // Clicks start at 2.2 s and stop before 9.95 s, spaced 0.24 to 0.34 s apart.
    for (double t = kLearnSeconds + 0.2; t < kSeconds - 0.05; t += kClickSpacingSeconds + jitter(random))
    {
        const std::int64_t at = static_cast<std::int64_t>(t * kSampleRate);
        clickFrames.push_back(at);
        // The sign comes from the low bit of a raw draw and the size from the size distribution;
        // both consume the shared generator.
        clicks.emplace_back(at, (random() & 1 ? 1.0 : -1.0) * size(random));
    }

    for (std::size_t c = 0; c < 2; ++c)
    {
        std::vector<float>& out = clip.channels[c];
        // The right channel's hum is offset by 0.3 rad, scaled by each partial's number.
        const double humPhase = c == 0 ? 0.0 : 0.3;
        for (std::int64_t i = 0; i < frames; ++i)
        {
            const double t = static_cast<double>(i) / kSampleRate;
            double hum = 0.0;
            for (int h = 0; h < kHumPartials; ++h)
                hum += kHumAmplitudes[h] * std::sin(2.0 * kPi * kHumHz * (h + 1) * t + humPhase * (h + 1));
            // Hiss is drawn fresh per sample, so the two channels' noise differs.
            out[static_cast<std::size_t>(i)] =
                static_cast<float>(content[static_cast<std::size_t>(i)] + hum + hiss(random));
        }
        // A click: a sharp step that rings out over a few samples.
        for (const auto& [at, amplitude] : clicks)
            for (std::int64_t k = 0; k < 24 && at + k < frames; ++k)
                out[static_cast<std::size_t>(at + k)] +=
                    static_cast<float>(amplitude * std::exp(-0.35 * static_cast<double>(k)) * (k % 2 ? -0.6 : 1.0));
    }
    return clip;
}

ZDemoMeasures ZDemo::Measure(const ZAudioClip& clip, const std::vector<std::int64_t>& clickFrames)
{
    ZDemoMeasures total;
    if (clip.channels.empty())
        return total;
    const std::size_t frames = static_cast<std::size_t>(clip.Frames());
    // Frame 330750 at 44100; clamped so a short clip yields an empty stretch.
    const std::size_t begin = std::min(frames, static_cast<std::size_t>(kMeasureStart * clip.sampleRate));
    // Each window covers [at − 16, at + 96), clipped to the clip; overlapping windows simply
    // merge.
    std::vector<bool> inClick(frames, false);
    for (std::int64_t at : clickFrames)
        for (std::int64_t k = std::max<std::int64_t>(0, at - kClickBefore);
             k < std::min<std::int64_t>(static_cast<std::int64_t>(frames), at + kClickAfter); ++k)
            inClick[static_cast<std::size_t>(k)] = true;

    for (const std::vector<float>& channel : clip.channels)
    {
        // The coefficients 1, −2, 1 have squares summing to 6, the gain divided out below.
        const std::vector<double> d = SecondDifference(channel);
        // White noise gains 6 in power through the second difference.
        double backgroundPower = 0.0;
        std::size_t backgroundCount = 0;
        double clickPower = 0.0;
        std::size_t clickCount = 0;
        for (std::size_t i = begin; i < frames; ++i)
        {
            if (inClick[i])
            {
                clickPower += d[i] * d[i];
                ++clickCount;
            }
            else
            {
                backgroundPower += d[i] * d[i];
                ++backgroundCount;
            }
        }
        // With no background samples, hiss reads 0 rather than dividing by zero.
        const double background = backgroundCount ? backgroundPower / static_cast<double>(backgroundCount) : 0.0;
        total.hissRms += std::sqrt(background / 6.0);
        // Whatever the click windows hold, background included: the reduction shown is a lower bound.
        total.clickEnergy += clickPower;
        (void)clickCount;
        double hum = 0.0;
        for (int h = 1; h <= kHumPartials; ++h)
        {
            const double a = GoertzelAmplitude(channel, begin, frames, kHumHz * h, clip.sampleRate);
            hum += a * a;
        }
        total.humAmplitude += std::sqrt(hum);
    }
    const double n = static_cast<double>(clip.channels.size());
    total.hissRms /= n;
    total.humAmplitude /= n;
    // clickEnergy is a sum over samples rather than a mean, so it grows with the number of click
    // windows.
    total.clickEnergy /= n;
    return total;
}

double ZDemo::ReductionDb(double before, double after, bool energy)
{
    constexpr double kCapDb = 120.0;
    // A missing before value yields 0 dB; a vanished after value yields the 120 dB cap. For
    // example, amplitudes 0.01 then 0.001 give 20 dB, while energies in the same ratio give 10 dB.
    if (before <= 0.0)
        return 0.0;
    if (after <= 0.0)
        return kCapDb;
    return std::min(kCapDb, (energy ? 10.0 : 20.0) * std::log10(before / after));
}

} // namespace osmy
