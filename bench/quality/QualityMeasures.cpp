/*
 * Scores a processed stereo signal against the known clean, noise, hum and click parts of a
 * Material, after FindLag and Align have shifted it so that output sample i matches input sample
 * i. Score depends on that alignment: each measure indexes the output and the material by the same
 * sample position, and reads up to the clean length. Most measures start at MeasureFrom, past the
 * lead-in plus one second. The false-alarm count instead scans the whole signal. Each gain
 * compares the output's figure with the unprocessed input's figure over the same range.
 */
#include "QualityMeasures.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace osmy::bench {

namespace {

// Two pi, so that a phase of kRadiansPerCycle * hz * t advances one full cycle per period.
constexpr double kRadiansPerCycle = 6.283185307179586;

double Db(double ratio)
{
    // The 1e-30 floor keeps the logarithm finite: a zero ratio maps to -300 dB instead of minus
    // infinity.
    return 10.0 * std::log10(std::max(ratio, 1e-30));
}

// Where to measure: after the lead-in (learning) and a settling second.
std::size_t MeasureFrom(const Material& m)
{
    // Lead-in frames plus one second of frames, clamped to the length so that a short signal gives
    // an empty range. For example, a 1.5 s lead-in at 44100 Hz gives 66150 + 44100 = 110250.
    return std::min(m.clean[0].size(), m.leadInFrames + static_cast<std::size_t>(m.rate));
}

// Clean power over error power (output minus clean), summed over both channels. A perfect output
// hits the 1e-30 floor rather than dividing by zero.
double SnrDb(const Material& m, const std::vector<Signal>& y, std::size_t from)
{
    double signal = 0.0, error = 0.0;
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = from; i < m.clean[c].size(); ++i) {
            const double s = m.clean[c][i];
            const double e = y[c][i] - s;
            signal += s * s;
            error += e * e;
        }
    return Db(signal / std::max(error, 1e-30));
}

double SegSnrDb(const Material& m, const std::vector<Signal>& y, std::size_t from)
{
    // 20 ms frames, which is 882 samples at 44100 Hz; a tail shorter than one frame is never
    // measured.
    const std::size_t frame = static_cast<std::size_t>(0.02 * m.rate);
    double sum = 0.0;
    int frames = 0;
    for (std::size_t at = from; at + frame <= m.clean[0].size(); at += frame) {
        // A frame counts only if the source is active at every one of its samples; the scan stops
        // at the first inactive one.
        bool active = true;
        for (std::size_t i = at; i < at + frame && active; ++i)
            active = m.active[i] != 0;
        if (!active)
            continue;
        double signal = 0.0, error = 0.0;
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = at; i < at + frame; ++i) {
                const double s = m.clean[c][i];
                const double e = y[c][i] - s;
                signal += s * s;
                error += e * e;
            }
        // Near-silent frames, below 1e-9 of power per sample, are skipped so that they cannot add
        // extreme values.
        if (signal < 1e-9 * frame)
            continue;
        // Each frame is clamped to -10..35 dB before averaging, so that a few hopeless or
        // near-perfect frames cannot dominate the mean.
        sum += std::clamp(Db(signal / std::max(error, 1e-30)), -10.0, 35.0);
        ++frames;
    }
    // Returns 0 when no frame qualifies, so the gain then reads 0.
    return frames ? sum / frames : 0.0;
}

// Amplitude of the component at `hz` in x over [from, end), by least squares on sine and cosine.
double ToneAmplitude(const Signal& x, double hz, double rate, std::size_t from)
{
    double s = 0.0, c = 0.0;
    std::size_t n = 0;
    for (std::size_t i = from; i < x.size(); ++i, ++n) {
        // The phase comes from the absolute sample index, so the output residual and the hum
        // reference share one phase origin.
        const double phase = kRadiansPerCycle * hz * static_cast<double>(i) / rate;
        s += x[i] * std::sin(phase);
        c += x[i] * std::cos(phase);
    }
    // Scaling by 2/n turns the correlation sums into an amplitude: for x = A sin over whole
    // cycles, s is about A*n/2, so 2*s/n gives A.
    return n ? 2.0 * std::hypot(s, c) / static_cast<double>(n) : 0.0;
}

} // namespace

long FindLag(const Signal& reference, const Signal& processed, long maxLag)
{
    // Cross-correlation through one transform pair.
    const std::size_t n = std::max(reference.size(), processed.size());
    std::size_t size = 1;
    // The padding to at least 2n keeps the circular correlation from wrapping. For n = 441000, 2n
    // = 882000, which rounds up to size = 1048576.
    while (size < 2 * n)
        size <<= 1;
    std::vector<float> a(size, 0.0f), b(size, 0.0f), r(size);
    std::copy(reference.begin(), reference.end(), a.begin());
    std::copy(processed.begin(), processed.end(), b.begin());
    const std::size_t bins = size / 2 + 1;
    std::vector<std::complex<float>> fa(bins), fb(bins);
    fftwf_plan pa = fftwf_plan_dft_r2c_1d(static_cast<int>(size), a.data(),
                                          reinterpret_cast<fftwf_complex*>(fa.data()), FFTW_ESTIMATE);
    fftwf_plan pb = fftwf_plan_dft_r2c_1d(static_cast<int>(size), b.data(),
                                          reinterpret_cast<fftwf_complex*>(fb.data()), FFTW_ESTIMATE);
    fftwf_execute(pa);
    fftwf_execute(pb);
    // Multiplying by the conjugate of the reference spectrum makes the inverse transform give
    // r[lag] = sum of a[i]*b[i+lag]. The unnormalised inverse scales every lag by size, which
    // leaves the peak position unchanged.
    for (std::size_t k = 0; k < bins; ++k)
        fb[k] *= std::conj(fa[k]);
    fftwf_plan pr = fftwf_plan_dft_c2r_1d(static_cast<int>(size), reinterpret_cast<fftwf_complex*>(fb.data()),
                                          r.data(), FFTW_ESTIMATE);
    fftwf_execute(pr);
    fftwf_destroy_plan(pa);
    fftwf_destroy_plan(pb);
    fftwf_destroy_plan(pr);
    long best = 0;
    float bestValue = -1e30f;
    // Only non-negative lags are searched, so a processed signal ahead of the reference is never
    // found. The strict comparison keeps the smallest lag on ties.
    for (long lag = 0; lag <= maxLag && static_cast<std::size_t>(lag) < size; ++lag)
        if (r[static_cast<std::size_t>(lag)] > bestValue) {
            bestValue = r[static_cast<std::size_t>(lag)];
            best = lag;
        }
    return best;
}

std::vector<Signal> Align(const std::vector<Signal>& processed, long lag, std::size_t length)
{
    std::vector<Signal> out(processed.size(), Signal(length, 0.0f));
    for (std::size_t c = 0; c < processed.size(); ++c)
        for (std::size_t i = 0; i < length; ++i) {
            // out[i] takes processed[i + lag]; positions past the processed end stay zero.
            const std::size_t from = i + static_cast<std::size_t>(lag);
            if (from < processed[c].size())
                out[c][i] = processed[c][from];
        }
    return out;
}

Scores Score(const Material& m, const std::vector<Signal>& y, float humHz, int harmonics, bool clicksOnly)
{
    Scores s;
    const std::size_t from = MeasureFrom(m);
    s.snrGain = SnrDb(m, y, from) - SnrDb(m, m.input, from);
    s.segSnrGain = SegSnrDb(m, y, from) - SegSnrDb(m, m.input, from);

    double inPause = 0.0, outPause = 0.0;
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = from; i < m.clean[c].size(); ++i)
            if (!m.active[i]) {
                inPause += static_cast<double>(m.input[c][i]) * m.input[c][i];
                outPause += static_cast<double>(y[c][i]) * y[c][i];
            }
    // Input pause power over output pause power: 20 dB means the output's pauses keep a hundredth
    // of the input's power.
    s.pauseAttenuation = Db(inPause / std::max(outPause, 1e-30));

    if (humHz > 0.0f) {
        // The hum left in the output: output minus clean, against the hum put in.
        Signal residual(m.clean[0].size());
        for (std::size_t i = 0; i < residual.size(); ++i)
            residual[i] = y[0][i] - m.clean[0][i];
        for (int h = 1; h <= harmonics; ++h) {
            const double before = ToneAmplitude(m.hum[0], humHz * h, m.rate, from);
            const double after = ToneAmplitude(residual, humHz * h, m.rate, from);
            // Amplitude ratio in dB, with both amplitudes floored at 1e-12. For example, 0.001
            // left of 0.1 put in gives -40 dB.
            s.humResidual.push_back(20.0 * std::log10(std::max(after, 1e-12) / std::max(before, 1e-12)));
        }
    }

    if (!m.clickAt.empty()) {
        // The window runs from 2 ms before each click to 2 ms + 32 samples + 2 ms after it. At
        // 44100 Hz that is 88 + 120 + 88 = 296 samples.
        const std::size_t pad = static_cast<std::size_t>(0.002 * m.rate);
        const std::size_t width = static_cast<std::size_t>(0.002 * m.rate) + 32;
        int detected = 0;
        for (std::size_t at : m.clickAt) {
            const std::size_t a = at > pad ? at - pad : 0;
            const std::size_t b = std::min(m.clean[0].size(), at + width + pad);
            double before = 0.0, after = 0.0;
            for (std::size_t i = a; i < b; ++i) {
                // Clean and noise are subtracted from both input and output, so only the click's
                // own residual is compared. A click counts as detected when it is reduced by at
                // least 10 dB.
                const double ei = m.input[0][i] - m.clean[0][i] - m.noise[0][i];
                const double eo = y[0][i] - m.clean[0][i] - m.noise[0][i];
                before += ei * ei;
                after += eo * eo;
            }
            detected += Db(before / std::max(after, 1e-30)) >= 10.0;
        }
        s.clickDetection = static_cast<double>(detected) / static_cast<double>(m.clickAt.size());
        if (clicksOnly) {
            // A false alarm: a run of changed samples (more than 1 % of full scale)
            // starting farther than 10 ms from every click.
            const std::size_t near = static_cast<std::size_t>(0.01 * m.rate);
            std::size_t runs = 0;
            bool inRun = false;
            std::size_t next = 0;
            for (std::size_t i = 0; i < m.clean[0].size(); ++i) {
                const bool changed = std::fabs(y[0][i] - m.input[0][i]) > 0.01f;
                if (changed && !inRun) {
                    // This walk relies on clickAt being ascending: it skips the clicks whose
                    // window ends more than 10 ms before i.
                    while (next < m.clickAt.size() && m.clickAt[next] + near + width < i)
                        ++next;
                    // A run is excused when it starts between 10 ms before a click and 10 ms after
                    // that click's width.
                    const bool nearClick = next < m.clickAt.size() && m.clickAt[next] <= i + near;
                    runs += !nearClick;
                }
                inRun = changed;
            }
            // Runs are divided by the whole signal's length in seconds, not by the span measured
            // from `from`.
            s.falseAlarmsPerSecond = static_cast<double>(runs) / (static_cast<double>(m.clean[0].size()) / m.rate);
        }
    }
    return s;
}

} // namespace osmy::bench
