/*
 * Converts control values between their own ranges and the host's signed 32-bit range, and keeps
 * that host value for each control. The four DAEHostRange mappings are the shared arithmetic. Each
 * typed control's constructor maps its default through them. Its getters and setters send every
 * read and write through the atomic host value in the base class. Describe fills the host's
 * control record from the base fields, then the continuous and discrete forms overwrite the step
 * count and range.
 */
#include "CPluginControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace osmy::dae {

namespace {
// A fraction from 0 to 1, times kSpan, minus kOffset, spans INT32_MIN to INT32_MAX.
constexpr double kSpan = 4294967295.0;
constexpr double kOffset = 2147483648.0;

std::int32_t ToHost(double x)
{
    // The negated test also sends NaN to the minimum; callers pass floored values, so the cast
    // below drops no fraction.
    if (!(x > -kOffset))
        return kHostValueMin;
    if (x >= 2147483647.0)
        return kHostValueMax;
    return static_cast<std::int32_t>(x);
}
} // namespace

std::int32_t DAEHostRange::FromContinuous(double value, double minimum, double maximum)
{
    const double low = std::min(minimum, maximum), high = std::max(minimum, maximum);
    // A NaN value, or minimum equal to maximum, gives the minimum.
    if (!(high > low) || std::isnan(value))
        return kHostValueMin;
    // Clamping uses the sorted bounds, but the scale keeps the given order, so a reversed interval
    // maps inverted. Example: 0.5 in 0..1 gives 2147483647.5 - 2147483648 + 0.5 = 0.
    value = std::clamp(value, low, high);
    return ToHost(std::floor((value - minimum) / (maximum - minimum) * kSpan - kOffset + 0.5));
}

double DAEHostRange::ToContinuous(std::int32_t host, double minimum, double maximum)
{
    // There is no rounding on the way back: INT32_MIN gives exactly minimum and INT32_MAX exactly
    // maximum, and minimum equal to maximum gives minimum for any host value.
    return minimum + (static_cast<double>(host) + kOffset) / kSpan * (maximum - minimum);
}

std::int32_t DAEHostRange::FromDiscrete(int value, int choices)
{
    if (choices <= 1)
        return kHostValueMin;
    value = std::clamp(value, 0, choices - 1);
    // Example with three choices: 0 gives INT32_MIN, 1 gives floor(-0.5) = -1, and 2 gives
    // INT32_MAX.
    return ToHost(std::floor(static_cast<double>(value) / (choices - 1) * kSpan - kOffset));
}

int DAEHostRange::ToDiscrete(std::int32_t host, int choices)
{
    if (choices <= 1)
        return 0;
    const double place = (static_cast<double>(host) + kOffset) / kSpan * (choices - 1);
    // With three choices, -1 gives a place just under 1, which lround takes to 1; the clamp keeps
    // the result within the choices.
    return std::clamp(static_cast<int>(std::lround(place)), 0, choices - 1);
}

// The live value starts at the default.
CPluginControl::CPluginControl(OSType id, std::string names, std::int32_t kind, std::int32_t hostDefault)
    : mID(id), mNames(std::move(names)), mKind(kind), mDefault(hostDefault), mValue(hostDefault)
{
}

void CPluginControl::Describe(DAEControlInfo& info) const
{
    info.id = mID;
    info.kind = mKind;
    // These base values describe an on/off control; the continuous and discrete forms overwrite
    // steps and range.
    info.steps = 2;
    info.minimum = 0.0f;
    info.maximum = 1.0f;
    info.hostDefault = mDefault;
    std::memset(info.names, 0, sizeof info.names);
    // Names longer than 63 characters are cut, and the memset leaves the record zero-terminated.
    std::strncpy(info.names, mNames.c_str(), sizeof info.names - 1);
}

// On is INT32_MAX and off is INT32_MIN; IsOn treats any positive host value as on.
CPluginControl_OnOff::CPluginControl_OnOff(OSType id, std::string names, bool defaultOn)
    : CPluginControl(id, std::move(names), kControlOnOff, defaultOn ? kOn : kOff)
{
}

CPluginControl_Continuous::CPluginControl_Continuous(OSType id, std::string names, double minimum, double maximum,
                                                     double defaultValue)
    : CPluginControl(id, std::move(names), kControlContinuous,
                     DAEHostRange::FromContinuous(defaultValue, minimum, maximum)),
      mMin(minimum), mMax(maximum)
{
}

void CPluginControl_Continuous::Describe(DAEControlInfo& info) const
{
    CPluginControl::Describe(info);
    // Zero steps marks a continuous control, and the double range is narrowed to float for the
    // host.
    info.steps = 0;
    info.minimum = static_cast<float>(mMin);
    info.maximum = static_cast<float>(mMax);
}

CPluginControl_Linear::CPluginControl_Linear(OSType id, std::string names, double minimum, double maximum,
                                             double step, double defaultValue, Prefixes prefixes)
    : CPluginControl_Continuous(id, std::move(names), minimum, maximum, defaultValue), mStep(step),
      mPrefixes(std::move(prefixes))
{
}

CPluginControl_Linear::Prefixes CPluginControl_Linear::DecimalPrefixes()
{
    // Each pair is a prefix and its multiplier, in powers of 1000.
    return {{"", 1.0}, {"k", 1e3}, {"M", 1e6}, {"G", 1e9}, {"T", 1e12}, {"P", 1e15}, {"E", 1e18}};
}

CPluginControl_Discrete::CPluginControl_Discrete(OSType id, std::string names, int minimum, int maximum,
                                                 int defaultValue)
    : CPluginControl(id, std::move(names), kControlDiscrete,
                     DAEHostRange::FromDiscrete(defaultValue - minimum, std::max(maximum, minimum) - minimum + 1)),
      mMin(minimum), mMax(std::max(maximum, minimum))
{
}

void CPluginControl_Discrete::Describe(DAEControlInfo& info) const
{
    CPluginControl::Describe(info);
    // Steps counts the choices, so a range of 1..3 reports 3.
    info.steps = mMax - mMin + 1;
    info.minimum = static_cast<float>(mMin);
    info.maximum = static_cast<float>(mMax);
}

} // namespace osmy::dae
