#pragma once

namespace osmy {

// Constants of the DSP library that are computed rather than stated, worked
// out once in single precision on first use so that every object sees the
// same values.
struct ZDSPConstants {
    int fftOrder1024;        // log10(1024) / log10(2) + 0.5, truncated
    float pow10_015;         // 10^0.15: power hysteresis
    float pow10_02;          // 10^0.2: +2 dB on a learnt average
    float pow10_03;          // 10^0.3
    float pow10_12;          // 10^1.2
    int levelClasses;        // one-dB classes from -120 to -30 dB
    float lnAttack;          // ln(0.13333334)
    float lnNoAttack;        // ln(1e-10)
    float lnAttackPrior;     // ln(0.05)
    float lnNoisePrior;      // ln(0.95)
    float noiseVarianceTwice;// 2 * 1.5^2
    float lnNoisePeak;       // ln(1 / (1.5 * sqrt(2 pi)))

    static const ZDSPConstants& Get();
};

} // namespace osmy
