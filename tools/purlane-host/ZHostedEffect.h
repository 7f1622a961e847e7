#pragma once

// One effect instance made from a loaded module, with the host side of the interface: the host
// callback (version 2400, vendor and product strings, sample rate and block size) and a record of
// what the effect reported (automation, edit gestures, I/O changes), in order.

#include "AEffectX.h"
#include "ZVstModule.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace osmy
{

struct ZHostEvent
{
    enum Kind
    {
        kAutomate,
        kBeginEdit,
        kEndEdit,
        kIOChanged
    };
    Kind kind;
    VstInt32 index;
    float value;
};

struct ZHostOptions
{
    VstIntPtr version = kVstVersion; // what audioMasterVersion answers
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 512;
};

class ZHostedEffect
{
public:
    static constexpr const char* kVendor = "Osmy Inc.";
    static constexpr const char* kProduct = "purlane-host";
    static constexpr std::size_t kEventCapacity = 8192;

    // Calls the module's entry and opens the effect. Throws ZHostError when the entry gives no
    // effect or something that is no VST effect.
    explicit ZHostedEffect(boost::shared_ptr<ZVstModule> module, const ZHostOptions& options = ZHostOptions());
    // Suspends a running effect and closes it (the effect deletes itself).
    ~ZHostedEffect();
    ZHostedEffect(const ZHostedEffect&) = delete;
    ZHostedEffect& operator=(const ZHostedEffect&) = delete;

    AEffect* Effect() const { return mEffect; }
    const ZVstModule& Module() const { return *mModule; }
    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    VstInt32 NumParams() const { return mEffect->numParams; }
    VstInt32 NumInputs() const { return mEffect->numInputs; }
    VstInt32 NumOutputs() const { return mEffect->numOutputs; }
    VstInt32 InitialDelay() const { return mEffect->initialDelay; }

    // The parameter's name: the properties label when the effect gives one (it has room for
    // long names), else effGetParamName.
    std::string ParamName(VstInt32 index);
    std::string ParamDisplay(VstInt32 index);
    std::string ParamLabel(VstInt32 index);
    float GetParameter(VstInt32 index);
    void SetParameter(VstInt32 index, float value);
    // Index of the parameter called name: exact first, then ignoring letter case, then ignoring
    // letter case, spaces and punctuation ("BroadBandContinuousAnalyze" finds
    // "Broadband Continuous Analyze"); -1 if none.
    VstInt32 FindParameter(const std::string& name);

    std::string EffectName();
    std::string VendorString();
    std::string ProductString();

    // effGetChunk / effSetChunk (preset: one program; else the bank). SetChunk is true when the
    // effect took the chunk.
    std::string GetChunk(bool preset);
    bool SetChunk(const std::string& chunk, bool preset);

    void SetSampleRate(float rate);
    void SetBlockSize(VstInt32 frames);
    // effIdle: gives the effect idle time on this thread, so the parameter changes made since the
    // last block reach its processing before the next one (renders run faster than real time).
    void Idle();
    void Resume();
    void Suspend();
    bool IsResumed() const { return mResumed; }
    float SampleRate() const { return mSampleRate; }
    VstInt32 BlockSize() const { return mBlockSize; }

    // One block through processReplacing, or through the accumulating process into cleared
    // outputs for an effect that cannot replace.
    void Process(float** inputs, float** outputs, VstInt32 frames);

    std::vector<ZHostEvent> Events() const;
    void ClearEvents();

    static VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt);

private:
    VstIntPtr Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void Record(ZHostEvent::Kind kind, VstInt32 index, float value);
    std::string Text(VstInt32 opcode, VstInt32 index);

    boost::shared_ptr<ZVstModule> mModule;
    ZHostOptions mOptions;
    AEffect* mEffect = nullptr;
    float mSampleRate;
    VstInt32 mBlockSize;
    bool mResumed = false;
    mutable std::mutex mEventsLock;
    std::vector<ZHostEvent> mEvents; // reserved up front: the callback may come from processing
};

} // namespace osmy
