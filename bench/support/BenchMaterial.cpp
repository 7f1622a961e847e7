/*
 * Builds stereo test material whose clean source and each added disturbance are kept in separate
 * per-channel buffers. MakeMaterial seeds one mt19937 from the spec and runs the generators in a
 * fixed order: the mono source after the lead-in, then the stereo clean pair, noise, hum, rumble,
 * clicks and crackle. Every generator draws from that same engine, so a given seed reproduces the
 * samples within one build. Adding, removing or reordering a draw shifts every component generated
 * after it. Speech and Music also mark the frames they write in the active mask, and that mask
 * sets the noise level.
 */
#include "BenchMaterial.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace osmy::bench {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Two-pole resonator (formant), unity peak gain roughly.
struct Resonator
{
    // The filter state is y1 and y2. Set leaves them alone, so a new syllable's formant settings
    // carry the ringing of the previous one.
    double a1 = 0, a2 = 0, g = 0, y1 = 0, y2 = 0;
    void Set(double freq, double bandwidth, double rate)
    {
        // The pole radius falls as the bandwidth widens: 80 Hz at 44100 gives r ≈ 0.9943. The gain
        // g = 1 − r is then ≈ 0.0057, which offsets the resonance's large peak.
        const double r = std::exp(-M_PI * bandwidth / rate);
        a1 = 2.0 * r * std::cos(kTwoPi * freq / rate);
        a2 = -r * r;
        g = 1.0 - r;
    }
    // Direct-form recursion: each call takes one input sample and shifts the two past outputs.
    double Run(double x)
    {
        const double y = g * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Speech-like: syllables of 120-300 ms (glottal pulses at a gliding pitch
// through three moving formants, plus fricative noise), in phrases of 1-2.5 s
// separated by pauses of 0.4-0.9 s.
void Speech(Signal& out, std::vector<uint8_t>& active, std::size_t from, float rate, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::size_t at = from;
    while (at < out.size()) {
        // A phrase lasts 1 to 2.5 s and is cut at the end of the buffer.
        const std::size_t phraseEnd = std::min(out.size(), at + static_cast<std::size_t>((1.0 + 1.5 * u(rng)) * rate));
        double f0 = 110.0 + 90.0 * u(rng);
        double phase = 0.0;
        // Formant filters are created fresh for each phrase, so ringing never crosses a pause.
        Resonator formants[3];
        while (at < phraseEnd) {
            // A syllable lasts 0.12 to 0.30 s, which is 5292 to 13230 frames at 44100. The loop
            // below cuts it short at phraseEnd.
            const std::size_t length = static_cast<std::size_t>((0.12 + 0.18 * u(rng)) * rate);
            const double f1 = 300 + 500 * u(rng), f2 = 900 + 1400 * u(rng), f3 = 2300 + 800 * u(rng);
            formants[0].Set(f1, 80, rate);
            formants[1].Set(f2, 120, rate);
            formants[2].Set(f3, 160, rate);
            const bool fricative = u(rng) < 0.25;
            const double glide = (u(rng) - 0.5) * 40.0;
            for (std::size_t i = 0; i < length && at < phraseEnd; ++i, ++at) {
                const double t = static_cast<double>(i) / static_cast<double>(length);
                // The sin² envelope rises from 0 to 1 at mid-syllable and falls back toward 0, so
                // syllable joins have no steps.
                const double envelope = std::sin(M_PI * t) * std::sin(M_PI * t);
                const double f = f0 + glide * t;
                // Phase accumulator: it wraps once per pitch period and emits a single impulse
                // each time. At 150 Hz and 44100 that is one pulse every 294 frames.
                phase += f / rate;
                double excitation;
                if (phase >= 1.0) {
                    phase -= 1.0;
                    excitation = 1.0;
                } else {
                    excitation = 0.0;
                }
                // A fricative replaces the pulse train with noise of ±0.15. The phase still
                // advances, and each such sample makes one extra draw from rng.
                if (fricative)
                    excitation = 0.3 * (u(rng) - 0.5);
                const double voiced =
                    formants[0].Run(excitation) * 1.0 + formants[1].Run(excitation) * 0.5 + formants[2].Run(excitation) * 0.25;
                out[at] = static_cast<float>(0.9 * envelope * voiced);
                active[at] = 1;
            }
            // The pitch keeps the glide it reached, bounded to 90–240 Hz, so the next syllable
            // starts where this one ended.
            f0 = std::clamp(f0 + glide, 90.0, 240.0);
        }
        // A pause of 0.4 to 0.9 s is skipped without writing anything, so those frames stay 0 and
        // inactive. If it runs past the end, the outer loop stops.
        at += static_cast<std::size_t>((0.4 + 0.5 * u(rng)) * rate); // pause
    }
}

// Music-like: notes of 0.25-0.8 s, each a chord of two or three harmonic
// tones with decaying partials, in passages of 2-3 s separated by short pauses.
void Music(Signal& out, std::vector<uint8_t>& active, std::size_t from, float rate, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::size_t at = from;
    while (at < out.size()) {
        const std::size_t passageEnd = std::min(out.size(), at + static_cast<std::size_t>((2.0 + u(rng)) * rate));
        while (at < passageEnd) {
            const std::size_t length = static_cast<std::size_t>((0.25 + 0.55 * u(rng)) * rate);
            // u is in [0, 1), so voices is 2 or 3 and always fits freqs[3].
            const int voices = 2 + static_cast<int>(u(rng) * 2.0);
            double freqs[3];
            for (int v = 0; v < voices; ++v)
                freqs[v] = 110.0 * std::pow(2.0, std::floor(u(rng) * 30.0) / 12.0);
            for (std::size_t i = 0; i < length && at < passageEnd; ++i, ++at) {
                const double t = static_cast<double>(i) / rate;
                // A 10 ms linear attack, 441 frames at 44100, avoids a click at each note onset.
                const double attack = std::min(1.0, t / 0.01);
                double s = 0.0;
                for (int v = 0; v < voices; ++v)
                    for (int h = 1; h <= 6; ++h)
                        s += std::sin(kTwoPi * freqs[v] * h * t) * std::exp(-t * (2.0 + h)) / h;
                out[at] = static_cast<float>(0.12 * attack * s);
                active[at] = 1;
            }
        }
        // A pause of 0.3 to 0.7 s between passages.
        at += static_cast<std::size_t>((0.3 + 0.4 * u(rng)) * rate);
    }
}

// Mean square of the samples where the mask is nonzero, or of all samples without a mask. It
// returns 0 when nothing is selected. The mask must be at least as long as s.
double Power(const Signal& s, const std::vector<uint8_t>* mask)
{
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!mask || (*mask)[i]) {
            sum += static_cast<double>(s[i]) * s[i];
            ++n;
        }
    return n ? sum / static_cast<double>(n) : 0.0;
}

// Unit-variance Gaussian samples: returned as they are unless colour is Pink, in which case they
// feed the filter below.
Signal ColouredNoise(std::size_t n, NoiseColour colour, std::mt19937& rng)
{
    std::normal_distribution<double> g(0.0, 1.0);
    Signal out(n);
    // Pink: Paul Kellet's economy filter over white noise.
    double b0 = 0, b1 = 0, b2 = 0;
    for (auto& x : out) {
        const double w = g(rng);
        if (colour == NoiseColour::Pink) {
            // Three leaky integrators with different decay rates, plus a direct term, tilt the
            // white spectrum downward.
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            x = static_cast<float>(b0 + b1 + b2 + w * 0.1848);
        } else {
            x = static_cast<float>(w);
        }
    }
    return out;
}

} // namespace

Material MakeMaterial(const MaterialSpec& shape)
{
    Material m;
    m.rate = shape.rate;
    // Frame count, truncated: 10 s at 44100 gives 441000.
    const std::size_t n = static_cast<std::size_t>(shape.seconds * shape.rate);
    m.leadInFrames = static_cast<std::size_t>(shape.leadIn * shape.rate);
    m.active.assign(n, 0);
    std::mt19937 rng(shape.seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);

    Signal mono(n, 0.0f);
    std::vector<uint8_t> active(n, 0);
    if (shape.source == Source::Speech)
        Speech(mono, active, m.leadInFrames, shape.rate, rng);
    else
        Music(mono, active, m.leadInFrames, shape.rate, rng);
    m.active = active;
    // Stereo: the right channel a little quieter and 0.3 ms later.
    const std::size_t shift = static_cast<std::size_t>(0.0003 * shape.rate);
    m.clean.assign(2, Signal(n, 0.0f));
    for (std::size_t i = 0; i < n; ++i) {
        m.clean[0][i] = mono[i];
        m.clean[1][i] = i >= shift ? 0.8f * mono[i - shift] : 0.0f;
    }

    m.noise.assign(2, Signal(n, 0.0f));
    if (shape.noise != NoiseColour::None) {
        // Power is taken only over active frames, so lead-in and pauses do not dilute it. Both
        // channels are averaged.
        const double cleanPower = 0.5 * (Power(m.clean[0], &m.active) + Power(m.clean[1], &m.active));
        for (int c = 0; c < 2; ++c) {
            Signal raw = ColouredNoise(n, shape.noise, rng);
            // The gain scales the noise to cleanPower / 10^(snr/10). At 10 dB SNR the noise power
            // is a tenth of the clean power. Each channel gets its own independent noise draw.
            const double gain = std::sqrt(cleanPower / std::pow(10.0, shape.snrDB / 10.0) / Power(raw, nullptr));
            for (std::size_t i = 0; i < n; ++i)
                m.noise[c][i] = static_cast<float>(raw[i] * gain);
        }
    }

    m.hum.assign(2, Signal(n, 0.0f));
    if (shape.humHz > 0.0f) {
        // The fundamental amplitude comes from dBFS: −30 dB gives about 0.0316.
        const double a = std::pow(10.0, shape.humDB / 20.0);
        double phases[16];
        // All 16 phases are drawn whatever humHarmonics is, so the number of draws stays fixed for
        // the generators that follow.
        for (auto& p : phases)
            p = kTwoPi * u(rng);
        for (std::size_t i = 0; i < n; ++i) {
            double s = 0.0;
            for (int h = 1; h <= shape.humHarmonics; ++h)
                s += a / h * std::sin(kTwoPi * shape.humHz * h * static_cast<double>(i) / shape.rate + phases[h - 1]);
            // The hum is identical on both channels.
            m.hum[0][i] = m.hum[1][i] = static_cast<float>(s);
        }
    }

    m.rumble.assign(2, Signal(n, 0.0f));
    if (shape.rumble) {
        // Second-order low-pass at 15 Hz over white noise, about -30 dBFS.
        for (int c = 0; c < 2; ++c) {
            Resonator lp;
            // A resonator centred at 12 Hz with 15 Hz bandwidth, used here as the low-pass.
            lp.Set(12.0, 15.0, shape.rate);
            std::normal_distribution<double> g(0.0, 1.0);
            Signal raw(n);
            for (auto& x : raw)
                x = static_cast<float>(lp.Run(g(rng)));
            // The target power is 10^-3, that is −30 dB. The max guards the division against an
            // all-zero draw.
            const double gain = std::sqrt(std::pow(10.0, -30.0 / 10.0) / std::max(1e-30, Power(raw, nullptr)));
            for (std::size_t i = 0; i < n; ++i)
                m.rumble[c][i] = static_cast<float>(raw[i] * gain);
        }
    }

    m.clicks.assign(2, Signal(n, 0.0f));
    // Clicks are added with +=, so overlapping bursts sum. A burst decays to e^-3 of its amplitude
    // by its last sample and is cut at the end of the buffer.
    auto addClick = [&](std::size_t at, double amplitude, std::size_t width) {
        // A damped, sign-alternating burst, the same on both channels (a record's scratch).
        const double sign = u(rng) < 0.5 ? -1.0 : 1.0;
        for (std::size_t k = 0; k < width && at + k < n; ++k) {
            const double v = sign * amplitude * std::exp(-3.0 * static_cast<double>(k) / width) *
                             std::cos(M_PI * 0.7 * static_cast<double>(k));
            m.clicks[0][at + k] += static_cast<float>(v);
            m.clicks[1][at + k] += static_cast<float>(0.9 * v);
        }
    };
    if (shape.clicksPerSecond > 0.0f) {
        // The count is truncated: 5 per second over 10 s gives 50 clicks.
        const std::size_t count = static_cast<std::size_t>(shape.clicksPerSecond * shape.seconds);
        // Onsets are kept 50 ms from either end, which is 2205 frames at 44100.
        const std::size_t margin = static_cast<std::size_t>(0.05 * shape.rate);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t at = margin + static_cast<std::size_t>(u(rng) * static_cast<double>(n - 2 * margin));
            m.clickAt.push_back(at);
            // Amplitude is 0.3 to 0.8 and width is 8 to 31 frames.
            addClick(at, 0.3 + 0.5 * u(rng), 8 + static_cast<std::size_t>(u(rng) * 24.0));
        }
        // Onsets are drawn in random order, so they are sorted for the callers.
        std::sort(m.clickAt.begin(), m.clickAt.end());
    }
    if (shape.cracklePerSecond > 0.0f) {
        const std::size_t count = static_cast<std::size_t>(shape.cracklePerSecond * shape.seconds);
        for (std::size_t k = 0; k < count; ++k)
            addClick(static_cast<std::size_t>(u(rng) * static_cast<double>(n - 8)), 0.02 + 0.05 * u(rng), 2 + static_cast<std::size_t>(u(rng) * 3.0));
    }

    m.input.assign(2, Signal(n, 0.0f));
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < n; ++i)
            m.input[c][i] = m.clean[c][i] + m.noise[c][i] + m.hum[c][i] + m.rumble[c][i] + m.clicks[c][i];
    return m;
}

// A fixed spec with a music source and a 0.2 s lead-in. Only the summed input is returned, so the
// ground truth is discarded.
std::vector<Signal> BenchStereo(float rate, float seconds, unsigned seed)
{
    MaterialSpec shape;
    shape.source = Source::Music;
    shape.rate = rate;
    shape.seconds = seconds;
    shape.leadIn = 0.2f;
    shape.noise = NoiseColour::Pink;
    shape.snrDB = 20.0f;
    shape.humHz = 50.0f;
    shape.rumble = true;
    shape.clicksPerSecond = 5.0f;
    shape.cracklePerSecond = 50.0f;
    shape.seed = seed;
    return MakeMaterial(shape).input;
}

} // namespace osmy::bench
