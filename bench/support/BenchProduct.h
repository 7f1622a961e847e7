#pragma once

// The product started as a plug-in host starts it, without a test framework:
// a headless ZPlugin built from the embedded, signed "morvane_rtas.xml", on a
// virtual run loop, its output network routed from the signal looper's input
// bay, driven one host block at a time as a host drives it. Used by the
// benchmarks, the instruction-count and memory tools and the quality harness.
// The binary that links this must embed "morvane_rtas.xml" (purlane_resources).

#include "MorvaneDocument.h"
#include "ZPlugin.h"
#include "ZRunLoop.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace osmy::bench {

// Once per process: message registry, framework classes and the product's
// commands; the settings store goes to a private temporary folder.
void InitProductModule();

class BenchPlugin : public ZPlugin
{
public:
    explicit BenchPlugin(ZRunLoop& loop);
    ~BenchPlugin() override;
    void Start();
};

// The two settings the benchmarks compare.
enum class ChainSettings { Defaults, EverythingOn };
const char* ChainSettingsName(ChainSettings settings);

class ProductInstance
{
public:
    // Starts the product for `channels` channels at `rate`, host blocks of `hostBlock`.
    ProductInstance(float rate, int hostBlock, int channels = 2);
    ~ProductInstance();

    bool Ok() const { return mDocument != nullptr && !mApp.HasStartFailed(); }
    MorvaneDocument& Document() { return *mDocument; }
    BenchPlugin& App() { return mApp; }
    int Latency() { return mDocument->GetNetworkLatency(); }
    int Channels() const { return mChannels; }

    // Sets an element by name as an editor would (false: no such element);
    // the change is applied at the next Tick.
    bool Set(const char* name, float value);
    // Adaptive broadband, nine hum harmonics at `humHz`, rumble, click and
    // crackle at 10 dB, gate.
    void EverythingOn(float humHz = 50.0f);
    void Apply(ChainSettings settings);
    // An idle tick: marked elements post their notices and the queue drains.
    void Tick();

    // One host block through the looper: what a host's audio callback does.
    void ProcessBlock(const float* const* in, float* const* out, int frames);
    // Whole signals; the output keeps the product's latency (it is not removed).
    std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& in);

private:
    bool mModule = (InitProductModule(), true); // before the application exists
    ZRunLoop mLoop{ZRunLoop::Clock::Virtual};
    BenchPlugin mApp{mLoop};
    boost::shared_ptr<MorvaneDocument> mDocument;
    // Held as the adapters hold it: looked up once, not on every block.
    boost::shared_ptr<ZSignalLooper> mLooper;
    int mHostBlock;
    int mChannels;
    std::size_t mTickFrames;
};

} // namespace osmy::bench
