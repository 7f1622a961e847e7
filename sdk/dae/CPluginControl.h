#pragma once

// Host controls of a process. Each holds its value in the host's signed
// 32-bit range; the typed forms map it to and from their own values. Values
// are atomic: the host may set them from its audio thread.

#include "DAETypes.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace osmy::dae {

// The host-range mappings.
struct DAEHostRange {
    // floor((v - min) / (max - min) * 4294967295 - 2147483648 + 0.5), v limited to the interval
    // (given either way round); an empty interval gives the minimum.
    static std::int32_t FromContinuous(double value, double minimum, double maximum);
    static double ToContinuous(std::int32_t host, double minimum, double maximum);
    // d limited to 0 .. n-1; (d / (n-1)) * 4294967295 - 2147483648 rounded down, so the middle of
    // three choices is -1. One choice gives the minimum.
    static std::int32_t FromDiscrete(int value, int choices);
    // The nearest choice.
    static int ToDiscrete(std::int32_t host, int choices);
};

class CPluginControl
{
public:
    CPluginControl(OSType id, std::string names, std::int32_t kind, std::int32_t hostDefault);
    virtual ~CPluginControl() = default;

    OSType GetID() const { return mID; }
    const std::string& GetNames() const { return mNames; }
    std::int32_t GetKind() const { return mKind; }
    std::int32_t GetHostValue() const { return mValue.load(std::memory_order_relaxed); }
    void SetHostValue(std::int32_t value) { mValue.store(value, std::memory_order_relaxed); }
    std::int32_t GetHostDefault() const { return mDefault; }
    virtual void Describe(DAEControlInfo& info) const;

private:
    OSType mID;
    std::string mNames;
    std::int32_t mKind;
    std::int32_t mDefault;
    std::atomic<std::int32_t> mValue;
};

class CPluginControl_OnOff : public CPluginControl
{
public:
    static constexpr std::int32_t kOn = kHostValueMax;
    static constexpr std::int32_t kOff = kHostValueMin;
    CPluginControl_OnOff(OSType id, std::string names, bool defaultOn);
    bool IsOn() const { return GetHostValue() > 0; }
};

class CPluginControl_Continuous : public CPluginControl
{
public:
    CPluginControl_Continuous(OSType id, std::string names, double minimum, double maximum, double defaultValue);
    double GetContinuous() const { return DAEHostRange::ToContinuous(GetHostValue(), mMin, mMax); }
    void SetContinuous(double value) { SetHostValue(DAEHostRange::FromContinuous(value, mMin, mMax)); }
    double GetMin() const { return mMin; }
    double GetMax() const { return mMax; }
    void Describe(DAEControlInfo& info) const override;

private:
    double mMin;
    double mMax;
};

// A continuous control shown with a step and decimal unit prefixes.
class CPluginControl_Linear : public CPluginControl_Continuous
{
public:
    using Prefixes = std::vector<std::pair<std::string, double>>;
    CPluginControl_Linear(OSType id, std::string names, double minimum, double maximum, double step,
                          double defaultValue, Prefixes prefixes);
    double GetStep() const { return mStep; }
    const Prefixes& GetPrefixes() const { return mPrefixes; }
    // "", "k", "M", "G", "T", "P", "E".
    static Prefixes DecimalPrefixes();

private:
    double mStep;
    Prefixes mPrefixes;
};

class CPluginControl_Discrete : public CPluginControl
{
public:
    CPluginControl_Discrete(OSType id, std::string names, int minimum, int maximum, int defaultValue);
    int GetDiscrete() const { return mMin + DAEHostRange::ToDiscrete(GetHostValue(), mMax - mMin + 1); }
    void SetDiscrete(int value) { SetHostValue(DAEHostRange::FromDiscrete(value - mMin, mMax - mMin + 1)); }
    int GetMin() const { return mMin; }
    int GetMax() const { return mMax; }
    void Describe(DAEControlInfo& info) const override;

private:
    int mMin;
    int mMax;
};

} // namespace osmy::dae
