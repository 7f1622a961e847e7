// A small stereo effect for the host tests: gain, a real delay of kLatency samples reported as the
// initial delay, and an analysis switch that mutes the input while it is on (so a test can see
// exactly which input samples were processed with it on). Its state chunk is text,
// "Name=value" per line.

#include "AudioEffectX.h"
#include "VstPluginEntry.h"

#include <array>
#include <charconv>
#include <cmath>
#include <new>
#include <string>
#include <string_view>

namespace
{
using namespace osmy;

// This sets both the length of each delay line and the reported initial delay, so output frame t
// carries the processed input of frame t - 100.
constexpr VstInt32 kLatency = 100;
// These two indices select the slots of mValues and kNames.
constexpr VstInt32 kGain = 0;
constexpr VstInt32 kAnalyze = 1;
#ifdef TEST_GAIN_MAIN_ONLY
// The old-entry build stands for an older effect whose switch has another name.
constexpr const char* kNames[] = {"Gain", "Analyze"};
#else
constexpr const char* kNames[] = {"Gain", "BroadBandContinuousAnalyze"};
#endif

class TestGainEffect : public AudioEffectX
{
public:
    // Declares one program and two parameters, then reports stereo in and out, the replacing
    // process, chunk state and the kLatency delay.
    explicit TestGainEffect(audioMasterCallback host) : AudioEffectX(host, 1, 2)
    {
        setUniqueID(VstFourCC('P', 'L', 'T', 'g'));
        setNumInputs(2);
        setNumOutputs(2);
        canMono();
        canProcessReplacing();
        programsAreChunks();
        setInitialDelay(kLatency);
    }

    // Clearing both lines and the write position makes the first kLatency output frames after
    // resume zero.
    void resume() override
    {
        for (auto& line : mDelay)
            line.fill(0.0f);
        mPos = 0;
    }

    // Gain is twice the parameter, so 0.5 is unity and 1.0 doubles. With Analyze at 0.5 or more,
    // zeros enter the delay line, while output keeps playing earlier input for kLatency frames.
    // For each slot the stored sample is read before it is overwritten, so with unity gain the
    // input at frame 3 leaves at frame 103. Exactly two channels are read and written.
    void processReplacing(float** inputs, float** outputs, VstInt32 n) override
    {
        const float gain = 2.0f * mValues[kGain];
        const float pass = mValues[kAnalyze] >= 0.5f ? 0.0f : 1.0f;
        VstInt32 pos = mPos;
        for (VstInt32 k = 0; k < n; ++k)
        {
            for (int c = 0; c < 2; ++c)
            {
                const float in = inputs[c][k] * pass * gain;
                outputs[c][k] = mDelay[c][pos];
                mDelay[c][pos] = in;
            }
            // Wraps the shared write position; it is stored back after the block so the next call
            // continues the same lines.
            pos = (pos + 1) % kLatency;
        }
        mPos = pos;
    }

    // index must be kGain or kAnalyze, since it indexes mValues directly.
    void setParameter(VstInt32 index, float value) override { mValues[index] = value; }
    float getParameter(VstInt32 index) override { return mValues[index]; }
    void getParameterName(VstInt32 index, char* text) override
    {
        VstCopyString(text, kNames[index], kTextScratchSize);
    }
    // Analyze shows On or Off at the same 0.5 threshold as processing. Gain shows 20·log10(2v)
    // with one decimal: 0.5 gives "0.0", and 1.0 gives 6.02, written as "6.0". A value of zero or
    // below shows "-inf" instead of taking the logarithm.
    void getParameterDisplay(VstInt32 index, char* text) override
    {
        if (index == kAnalyze)
            VstCopyString(text, mValues[kAnalyze] >= 0.5f ? "On" : "Off", kTextScratchSize);
        else if (mValues[kGain] <= 0.0f)
            VstCopyString(text, "-inf", kTextScratchSize);
        else
        {
            const double dB = 20.0 * std::log10(2.0 * mValues[kGain]);
            *std::to_chars(text, text + kTextScratchSize - 1, dB, std::chars_format::fixed, 1).ptr = '\0';
        }
    }
    void getParameterLabel(VstInt32 index, char* text) override
    {
        VstCopyString(text, index == kGain ? "dB" : "", kTextScratchSize);
    }
    // Only Analyze has properties: a switch stepping by 1 in both float and integer terms, shown
    // second (displayIndex 2).
    bool getParameterProperties(VstInt32 index, VstParameterProperties* p) override
    {
        if (index != kAnalyze)
            return false;
        p->stepFloat = p->smallStepFloat = p->largeStepFloat = 1.0f;
        VstCopyString(p->label, kNames[index], sizeof p->label);
        VstCopyString(p->shortLabel, "Analyze", sizeof p->shortLabel);
        p->flags = kVstParameterIsSwitch;
        p->maxInteger = p->stepInteger = p->largeStepInteger = 1;
        p->displayIndex = static_cast<VstInt16>(index + 1);
        return true;
    }

    void getProgramName(char* text) override { VstCopyString(text, "Init", kTextScratchSize); }

    // Rebuilds mChunk on each call, and the pointer handed out stays valid until the next call.
    // The defaults give "Gain=0.5\nBroadBandContinuousAnalyze=0\n", because to_chars writes the
    // shortest form.
    VstInt32 getChunk(void** data, bool) override
    {
        mChunk.clear();
        for (VstInt32 i = 0; i < 2; ++i)
        {
            char number[32];
            auto end = std::to_chars(number, number + sizeof number, mValues[i]).ptr;
            mChunk += std::string(kNames[i]) + "=" + std::string(number, end) + "\n";
        }
        *data = mChunk.data();
        return static_cast<VstInt32>(mChunk.size());
    }

    // All or nothing: a chunk with an unknown name or a bad number changes nothing.
    VstInt32 setChunk(void* data, VstInt32 size, bool) override
    {
        // Parses into copies and commits only after every line passes; a chunk that sets one known
        // name changes only that value.
        std::string_view text(static_cast<const char*>(data), static_cast<std::size_t>(size));
        float values[2] = {mValues[0], mValues[1]};
        bool any = false;
        while (!text.empty())
        {
            const std::size_t eol = text.find('\n');
            const std::string_view line = text.substr(0, eol);
            // A last line without a trailing newline is still parsed.
            text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
            if (line.empty())
                continue;
            const std::size_t eq = line.find('=');
            if (eq == std::string_view::npos)
                return 0;
            int index = -1;
            // Names must match exactly; an unknown name leaves index at -1 and rejects the chunk
            // below.
            for (int i = 0; i < 2; ++i)
                if (line.substr(0, eq) == kNames[i])
                    index = i;
            float value = 0.0f;
            const std::string_view number = line.substr(eq + 1);
            auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
            // The number must use up the whole text after '='. The !(value >= 0) form also rejects
            // NaN, so only values in [0, 1] pass.
            if (index < 0 || ec != std::errc() || end != number.data() + number.size() || !(value >= 0.0f) ||
                value > 1.0f)
                return 0;
            values[index] = value;
            any = true;
        }
        // An empty chunk, or one with only blank lines, returns 0 and changes nothing.
        if (!any)
            return 0;
        mValues[0] = values[0];
        mValues[1] = values[1];
        return 1;
    }

    bool getEffectName(char* text) override { return VstCopyString(text, "Test Gain", kTextScratchSize); }
    bool getVendorString(char* text) override { return VstCopyString(text, "Osmy Inc.", kTextScratchSize); }
    bool getProductString(char* text) override
    {
        return VstCopyString(text, "Purlane test gain", kTextScratchSize);
    }
    VstPlugCategory getPlugCategory() override { return kPlugCategEffect; }

    // Lets a test play an edit made in the effect's own editor: a gesture on Gain that the host
    // must see as begin, automate, end.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr, void*, float opt) override
    {
        // Any index other than the 'edit' code returns 0 without touching parameters.
        if (index != VstFourCC('e', 'd', 'i', 't'))
            return 0;
        // Plays a gesture through the host: begin, the automated change to opt, then end, always
        // in this order.
        beginEdit(kGain);
        setParameterAutomated(kGain, opt);
        endEdit(kGain);
        return 1;
    }

private:
    // Gain 0.5 is unity, since processing doubles it.
    float mValues[2] = {0.5f, 0.0f}; // unity gain, analysis off
    std::array<std::array<float, kLatency>, 2> mDelay{};
    VstInt32 mPos = 0;
    // Owns the bytes whose address getChunk hands out.
    std::string mChunk;
};

AEffect* CreateTestGain(audioMasterCallback host)
{
    // Builds nothing without a host, or when the host answers 0 to audioMasterVersion.
    if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // Returns null if allocation fails; otherwise the caller only gets the effect's AEffect.
    auto* effect = new (std::nothrow) TestGainEffect(host);
    return effect ? effect->getAeffect() : nullptr;
}
} // namespace

#ifdef TEST_GAIN_MAIN_ONLY
// The asm label gives this function the symbol name main, the entry this build exports in place of
// the macro's.
extern "C" __attribute__((visibility("default"))) osmy::AEffect* testGainMain(osmy::audioMasterCallback host)
    __asm__("main");
extern "C" osmy::AEffect* testGainMain(osmy::audioMasterCallback host)
{
    return CreateTestGain(host);
}
#else
OSMY_VST_PLUGIN_ENTRY(CreateTestGain)
#endif
