#pragma once

// One DAE process made from an effect type, with the host's side of it: what
// the process reported (control values, touch gestures), in order, and the
// host's calls: controls by name, real-time blocks with channel presence,
// offline passes, chunks, meters, latency.

#include "DAETypes.h"
#include "ZDaeModule.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace osmy
{

struct ZDaeHostEvent
{
    enum Kind
    {
        kValue,
        kTouch,
        kRelease
    };
    Kind kind;
    std::int32_t control;
    std::int32_t value;
    bool operator==(const ZDaeHostEvent& other) const
    {
        return kind == other.kind && control == other.control && value == other.value;
    }
};

class ZHostedDaeProcess final : private dae::IDAEHostProcess
{
public:
    // Creates and initialises a process of the type. Throws ZHostError when the type refuses the
    // instance or its initialisation fails (with the module's error code).
    ZHostedDaeProcess(dae::IDAEEffectType& type, std::int32_t maxBlock, double sampleRate);
    ~ZHostedDaeProcess();
    ZHostedDaeProcess(const ZHostedDaeProcess&) = delete;
    ZHostedDaeProcess& operator=(const ZHostedDaeProcess&) = delete;

    dae::IDAEProcess& Process() const { return *mProcess; }
    bool IsRealTime() const { return mProcess->IsRealTime(); }

    // Controls, numbered from 1.
    std::int32_t CountControls() const { return mProcess->CountControls(); }
    dae::DAEControlInfo Info(std::int32_t control) const;
    std::string Name(std::int32_t control, std::int32_t length = 31) const;
    // The control whose first name is name (letter case, spaces and punctuation aside); 0 if none.
    std::int32_t FindControl(const std::string& name) const;
    std::int32_t GetValue(std::int32_t control) const;
    dae::DAEErr SetValue(std::int32_t control, std::int32_t hostValue);
    // The host value of a value in the control's own terms (a continuous value or a choice).
    std::int32_t HostValueOf(std::int32_t control, double value) const;
    void SetBypass(bool on);
    // Whether the master bypass control is on (however it was set).
    bool IsBypassed() const;

    void Idle();
    std::int32_t Latency() const { return mProcess->GetLatency(); }
    dae::DAEErr SetSampleRate(double rate) { return mProcess->SetSampleRate(rate); }
    std::vector<std::int32_t> Meters(std::vector<std::uint8_t>* clips = nullptr);

    // Chunks: the whole chunk, header included; empty when the process gives none.
    std::vector<unsigned char> GetChunk(dae::OSType id, dae::DAEErr* error = nullptr);
    dae::DAEErr SetChunk(dae::OSType id, const std::vector<unsigned char>& chunk);

    std::vector<ZDaeHostEvent> Events() const;
    void ClearEvents();

private:
    void ControlValueChanged(std::int32_t control, std::int32_t hostValue) override;
    void TouchBegan(std::int32_t control) override;
    void TouchEnded(std::int32_t control) override;

    dae::IDAEProcess* mProcess = nullptr;
    mutable std::mutex mLock;
    std::vector<ZDaeHostEvent> mEvents;
};

} // namespace osmy
