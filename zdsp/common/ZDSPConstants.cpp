/*
 * Computes the library's derived constants once, on the first call to Get, and hands out a
 * reference to that single copy, whose initialisation the language runs once even when threads
 * call Get together.
 */
#include "ZDSPConstants.h"

#include <cmath>

namespace osmy {

namespace {

ZDSPConstants Compute()
{
    ZDSPConstants c{};
    c.fftOrder1024 = static_cast<int>(std::log10(1024.0f) / std::log10(2.0f) + 0.5f);
    c.pow10_015 = std::pow(10.0f, 0.15f);
    c.pow10_02 = std::pow(10.0f, 0.2f);
    c.pow10_03 = std::pow(10.0f, 0.3f);
    c.pow10_12 = std::pow(10.0f, 1.2f);
    // The 90 dB span plus 0.5 truncates to 90 classes.
    c.levelClasses = static_cast<int>(-30.0f - (-120.0f) + 0.5f);
    c.lnAttack = std::log(0.13333334f);
    c.lnNoAttack = std::log(1e-10f);
    c.lnAttackPrior = std::log(0.05f);
    c.lnNoisePrior = std::log(0.95f);
    c.noiseVarianceTwice = 2.0f * 1.5f * 1.5f;
    const float twoPi = 6.2831855f;
    c.lnNoisePeak = std::log(1.0f / (1.5f * std::sqrt(twoPi)));
    return c;
}

} // namespace

const ZDSPConstants& ZDSPConstants::Get()
{
    static const ZDSPConstants constants = Compute();
    return constants;
}

} // namespace osmy
