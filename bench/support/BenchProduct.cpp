/*
 * Starts the product without a host and feeds it audio. InitProductModule performs the
 * process-wide setup once. ProductInstance's member initialisers run it, then build a virtual run
 * loop and the plugin on it. The constructor starts the plugin and finds the document and signal
 * looper, then routes each channel and sets the rate and block size. Set and EverythingOn change
 * elements, and Tick lets those changes take effect. Run cuts whole signals into host blocks for
 * ProcessBlock and calls Tick about every 41 ms of audio, as a host's idle timer would.
 */
#include "BenchProduct.h"

#include "MorvaneProduct.h"
#include "ZBay.h"
#include "ZElement.h"
#include "ZInputBay.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZSignalBay.h"
#include "ZSignalLooper.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace osmy::bench {

void InitProductModule()
{
    // A function-local static is initialised only once, even with concurrent callers, so later
    // calls do nothing.
    static const bool done = [] {
        // Never the user's own settings: a private folder per process.
        char folder[] = "/tmp/purlane-bench-XXXXXX";
        // mkdtemp replaces the X's with a unique folder name. If it fails, XDG_CONFIG_HOME is left
        // unchanged.
        if (mkdtemp(folder))
            setenv("XDG_CONFIG_HOME", folder, 1);
        CreateMessageRegistry();
        ZElement::AddFrameworkClasses();
        ZSignalBay::AddFrameworkClasses();
        RegisterMorvaneCommands();
        return true;
    }();
    (void)done;
}

BenchPlugin::BenchPlugin(ZRunLoop& loop)
{
    InitProductModule();
    RegisterMorvaneClasses(this);
    SetAppResourceName(ZString(GetAppXMLName()));
    SetRunLoop(&loop);
}

BenchPlugin::~BenchPlugin()
{
    ZLooper::SetIdleHook(nullptr);
}

void BenchPlugin::Start()
{
    // The start code is drained at once here, not by a running loop.
    PostCode(ZLOOPERSTART);
    DrainQueue();
}

const char* ChainSettingsName(ChainSettings settings)
{
    // Every value other than Defaults maps to "everything_on".
    return settings == ChainSettings::Defaults ? "defaults" : "everything_on";
}

ProductInstance::ProductInstance(float rate, int hostBlock, int channels)
    : mHostBlock(hostBlock), mChannels(channels), mTickFrames(static_cast<std::size_t>(rate * 0.041f))
{
    mApp.Start();
    mApp.CreateLooperWindow();
    // The cast yields null if the current document is not a MorvaneDocument, and the check below
    // throws in that case.
    mDocument = boost::dynamic_pointer_cast<MorvaneDocument>(mApp.GetCurrentDocument());
    boost::shared_ptr<ZSignalLooper> looper = mApp.GetSignalLooper();
    mLooper = looper;
    if (!mDocument || !looper)
        throw std::runtime_error("the product did not start from its description");
    boost::shared_ptr<ZBay> network = mDocument->GetOutputNetwork();
    {
        // What an adapter does when it starts processing: routes, then rate and block size.
        ZSignalLooper::Reconfiguration reconfiguring(*looper);
        for (int c = 0; c < channels; ++c)
            network->AddRoute(c, looper->GetInputBay(), c);
    }
    looper->SetSampleRate(rate);
    looper->SetBlockSize(static_cast<uint32_t>(hostBlock));
    looper->Configure();
    Tick();
}

ProductInstance::~ProductInstance() = default;

bool ProductInstance::Set(const char* name, float value)
{
    boost::shared_ptr<ZElement> element;
    if (!mDocument->FindChildElement(name, element) || !element)
        return false;
    // Discrete elements take the value truncated toward zero, so 1.9 sets 1.
    if (element->GetType() == ZDISCRETE)
        element->SetDiscrete(static_cast<int>(value), false);
    else
        element->SetZFloat(value, false);
    return true;
}

void ProductInstance::EverythingOn(float humHz)
{
    const std::pair<const char*, float> settings[] = {
        {"BroadBandMode", 1},     {"BroadBandAdaptive", 1}, {"HumFrequency", humHz},
        {"HumMode", 1},           {"HumHarmonics", 8},      {"RumbleMode", 1},
        {"ClickCrackleMode", 1},  {"CrackleThreshold", 10}, {"ClickThreshold", 10},
        {"NoiseGateMode", 1}};
    // The first missing name throws, and any settings already made stay applied.
    for (const auto& [name, value] : settings)
        if (!Set(name, value))
            throw std::runtime_error(std::string("no element ") + name);
    Tick();
}

void ProductInstance::Apply(ChainSettings settings)
{
    // Defaults changes nothing and leaves the product as it started.
    if (settings == ChainSettings::EverythingOn)
        EverythingOn();
}

void ProductInstance::Tick()
{
    mLoop.Advance(42);
}

void ProductInstance::ProcessBlock(const float* const* in, float* const* out, int frames)
{
    ZSignalLooper& looper = *mLooper;
    ZSignalLooper::AudioScope block(looper);
    // If the scope cannot be entered, the block comes out silent and no input is written.
    if (!block) {
        for (int c = 0; c < mChannels; ++c)
            std::fill(out[c], out[c] + frames, 0.0f);
        return;
    }
    for (int c = 0; c < mChannels; ++c)
        if (block.GetInputSpace(c) >= frames)
            block.WriteInput(in[c], frames, c);
    block.DrainQueue();
    // Channel 0 decides whether to process, and processing covers all channels.
    if (block.GetOutputAvailable(0) < frames)
        block.ProcessSamples(static_cast<uint32_t>(frames));
    for (int c = 0; c < mChannels; ++c) {
        if (block.GetOutputAvailable(c) >= frames)
            block.ReadOutput(out[c], frames, c);
        else
            std::fill(out[c], out[c] + frames, 0.0f);
    }
}

std::vector<std::vector<float>> ProductInstance::Run(const std::vector<std::vector<float>>& in)
{
    // Length comes from channel 0. The input needs at least mChannels channels of at least that
    // length.
    const std::size_t length = in.empty() ? 0 : in[0].size();
    std::vector<std::vector<float>> out(static_cast<std::size_t>(mChannels), std::vector<float>(length, 0.0f));
    // The last partial block is padded with silence.
    std::vector<std::vector<float>> inBlock(static_cast<std::size_t>(mChannels),
                                            std::vector<float>(static_cast<std::size_t>(mHostBlock)));
    std::vector<std::vector<float>> outBlock = inBlock;
    std::vector<const float*> ins(static_cast<std::size_t>(mChannels));
    std::vector<float*> outs(static_cast<std::size_t>(mChannels));
    std::size_t sinceTick = 0;
    // Example: 1000 frames in blocks of 512 gives blocks at 0 and 512. The second has n = 488,
    // plus 24 frames of zero padding, and only 488 output frames are kept.
    for (std::size_t at = 0; at < length; at += static_cast<std::size_t>(mHostBlock)) {
        const std::size_t n = std::min(static_cast<std::size_t>(mHostBlock), length - at);
        for (std::size_t c = 0; c < static_cast<std::size_t>(mChannels); ++c) {
            std::fill(inBlock[c].begin(), inBlock[c].end(), 0.0f);
            std::copy(in[c].begin() + static_cast<std::ptrdiff_t>(at),
                      in[c].begin() + static_cast<std::ptrdiff_t>(at + n), inBlock[c].begin());
            ins[c] = inBlock[c].data();
            outs[c] = outBlock[c].data();
        }
        // Always passes a full mHostBlock, the size given to SetBlockSize.
        ProcessBlock(ins.data(), outs.data(), mHostBlock);
        for (std::size_t c = 0; c < static_cast<std::size_t>(mChannels); ++c)
            std::copy(outBlock[c].begin(), outBlock[c].begin() + static_cast<std::ptrdiff_t>(n),
                      out[c].begin() + static_cast<std::ptrdiff_t>(at));
        // The 41 ms tick runs beside the audio in a host; here between blocks.
        sinceTick += static_cast<std::size_t>(mHostBlock);
        // The counter counts padded frames too and resets to 0 rather than subtracting. With
        // 4096-frame blocks every block ticks. With 64-frame blocks a tick comes every 29 blocks
        // (1856 frames).
        if (sinceTick >= mTickFrames) {
            sinceTick = 0;
            Tick();
        }
    }
    return out;
}

} // namespace osmy::bench
