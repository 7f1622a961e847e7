#pragma once

// Restoration measures against known ground truth, after the processed signal
// is aligned to the input by cross-correlation (so every tool's latency is
// compensated the same way).

#include "support/BenchMaterial.h"

#include <cstddef>
#include <vector>

namespace osmy::bench {

struct Scores
{
    double snrGain = 0.0;       // dB: SNR of output minus SNR of input (clean as reference)
    double segSnrGain = 0.0;    // dB: segmental SNR (20 ms frames of active source, clamped -10..35)
    double pauseAttenuation = 0.0; // dB: input power over output power in the pauses
    std::vector<double> humResidual; // dB per harmonic: remaining hum amplitude over the input's
    double clickDetection = 0.0;     // share of clicks reduced by at least 10 dB
    double falseAlarmsPerSecond = 0.0; // changes made away from every click
    long lag = 0;                      // samples the output was shifted back by
};

// Lag (0..maxLag) at which `processed` best matches `reference` (channel 0).
long FindLag(const Signal& reference, const Signal& processed, long maxLag);

// Shifts every channel back by `lag`, to the input's length (zeros past the end).
std::vector<Signal> Align(const std::vector<Signal>& processed, long lag, std::size_t length);

// All measures of `aligned` against the material. `humHz`, `harmonics`: the hum
// added (0: not measured). `clicksOnly`: the tool changed nothing but clicks
// (false alarms are counted only then).
Scores Score(const Material& m, const std::vector<Signal>& aligned, float humHz, int harmonics, bool clicksOnly);

} // namespace osmy::bench
