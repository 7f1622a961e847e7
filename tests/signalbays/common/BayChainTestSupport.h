/*
 * Builds a bay network from XML generated from a ChainSpec and connects it to a ZSignalLooper. The
 * looper's input bay feeds the network's inputs, and the network feeds the looper's output bay. A
 * ZTestHost with an allocation guard drives it all. Tests either Run a whole signal or step Block
 * by Block, setting elements and calling PostChanges in between. The free helpers build input
 * signals and count frames that do not show the expected delay.
 */
#pragma once

// A product-like network for the bay tests, driven through a signal looper by
// the test host: ThruBay -> [ClickAndCrackleBay] -> [NoiseGateBay] ->
// DifferenceBay (which also gets the thru bay's output), with the two element
// bays that feed the click bay's thresholds.

#include "support/ZAllocationGuard.h"
#include "support/ZTestHost.h"

#include "ZBlockProcessingBay.h"
#include "ZClassRegistry.h"
#include "ZElement.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZOutputBay.h"
#include "ZInputBay.h"
#include "ZSignalBay.h"
#include "ZSignalLooper.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace osmy::test {

using Signal = std::vector<std::vector<float>>;

// Block fills two-entry pointer arrays, so channels must be 1 or 2.
struct ChainSpec {
    int channels = 2;
    float rate = 44100.0f;
    uint32_t hostBlock = 512;
    bool click = true;
    bool gate = true;
};

class BayChain
{
public:
    // The framework classes must be registered before CreateObject, or the classes named in the
    // XML cannot be built.
    explicit BayChain(const ChainSpec& shape) : mSpec(shape), mRegistry(App())
    {
        ZSignalBay::AddFrameworkClasses();
        ZElement::AddFrameworkClasses();
        ZBlockProcessingBay::AddFrameworkClasses();
        RegisterFrameworkClasses(mRegistry);

        const std::string text = Xml();
        ZXMLDocument document(text.c_str(), static_cast<int>(text.size()));
        auto element = document.GetChild(0);
        // Throws if the built object is not a ZSignalBay, so a BayChain always holds a network.
        mNetwork = boost::dynamic_pointer_cast<ZSignalBay>(mRegistry.CreateObject("ZSignalBayClass", element));
        if (!mNetwork)
            throw std::runtime_error("network not built");

        mLooper = std::make_unique<ZSignalLooper>(nullptr);
        // x & (x - 1) is zero only for powers of two. For example, 512 takes SetBlockSize, while
        // 480 gives 480 & 479 = 448 and takes SetBlockSizes.
        if (shape.hostBlock & (shape.hostBlock - 1))
            mLooper->SetBlockSizes(shape.hostBlock, shape.hostBlock);
        else
            mLooper->SetBlockSize(shape.hostBlock);
        mLooper->SetSampleRate(shape.rate);
        mNetwork->SetLooper(mLooper.get());
        for (int c = 0; c < shape.channels; ++c)
            mNetwork->AddRoute(c, mLooper->GetInputBay(), c);
        // Mono feeds both output channels, so the looper's last channel is written too.
        for (int c = 0; c < 2; ++c)
            mLooper->GetOutputBay()->AddRoute(c, mNetwork.get(), shape.channels == 1 ? 0 : c);
        // Configure runs after every route is added, and the host is built on the configured
        // looper.
        mLooper->Configure();
        mHost = std::make_unique<ZTestHost>(*mLooper, shape.channels);
        mHost->SetGuard(&mGuard);
    }

    // The host goes first because it uses the looper. The network is detached from the looper
    // before either is released.
    ~BayChain()
    {
        mHost.reset();
        mNetwork->SetLooper(nullptr);
        mNetwork.reset();
        mLooper.reset();
    }

    // Returns null when the bay is not a T; the network keeps owning the bay.
    template <class T>
    T* Bay(const char* name)
    {
        return dynamic_cast<T*>(mNetwork->FindBay(name).get());
    }

    // A missing name records a test failure naming the element and returns an empty pointer.
    boost::shared_ptr<ZElement> Element(const char* name)
    {
        boost::shared_ptr<ZElement> found;
        EXPECT_TRUE(mNetwork->GetElement()->FindChildElement(name, found)) << name;
        return found;
    }

    void SetFloat(const char* name, float value) { Element(name)->SetZFloat(value, false); }
    void SetMode(const char* name, int value) { Element(name)->SetDiscrete(value, false); }

    // What the application's tick does: posts the marked elements' notices;
    // the next host block drains them before the network runs.
    void PostChanges() { ZElement::PostMarkedChanges(*mNetwork->GetElement()); }

    // Splits the signal into hostBlock frames per call.
    Signal Run(const Signal& in) { return mHost->Run(in, static_cast<int>(mSpec.hostBlock)); }

    // One host block from frame `at` of `in` into `out`.
    void Block(const Signal& in, Signal& out, size_t at)
    {
        // With one channel, the second entries stay null. Each channel of in and out needs at
        // least at + hostBlock frames.
        const float* inputs[2] = {};
        float* outputs[2] = {};
        for (int c = 0; c < mSpec.channels; ++c) {
            inputs[c] = in[static_cast<size_t>(c)].data() + at;
            outputs[c] = out[static_cast<size_t>(c)].data() + at;
        }
        mHost->ProcessBlock(inputs, outputs, static_cast<int>(mSpec.hostBlock));
    }

    ZSignalBay& Network() { return *mNetwork; }
    ZSignalLooper& Looper() { return *mLooper; }
    ZAllocationGuard& Guard() { return mGuard; }
    const ChainSpec& Shape() const { return mSpec; }

private:
    // Only the address is used. mAppKey is declared before mRegistry, so the address comes from a
    // member that already exists when the registry is constructed.
    ZApp* App() { return reinterpret_cast<ZApp*>(&mAppKey); }

    // The processing chain is ThruBay, then ClickAndCrackleBay and NoiseGateBay when enabled.
    // DifferenceBay gets ThruBay on inputs 0..channels-1 and the chain's last stage on
    // channels..2·channels-1; in stereo that is inputs 0,1 and 2,3.
    std::string Xml() const
    {
        const std::string channels = std::to_string(mSpec.channels);
        std::string bays = "<bay name=\"ThruBay\" class=\"ZThruBayClass\" numchannels=\"" + channels + "\"></bay>";
        std::vector<std::string> chain{"ThruBay"};
        if (mSpec.click) {
            bays += "<bay name=\"ClickAndCrackleBay\" class=\"ZClickAndCrackleBayClass\" numchannels=\"" + channels +
                    "\"></bay>";
            chain.push_back("ClickAndCrackleBay");
        }
        if (mSpec.gate) {
            bays += "<bay name=\"NoiseGateBay\" class=\"ZNoiseGateBayClass\" numchannels=\"" + channels + "\"></bay>";
            chain.push_back("NoiseGateBay");
        }
        bays += "<bay name=\"DifferenceBay\" class=\"ZDiffBayClass\" numchannels=\"" + channels + "\"></bay>";
        if (mSpec.click) {
            // The two threshold bays exist only with the click bay, feeding its inputs just past
            // the audio channels, which are 2 and 3 in stereo.
            bays += "<bay name=\"CrackleThresholdBay\" class=\"ZElementBayClass\"><element name=\"CrackleThreshold\" "
                    "type=\"ZFLOAT\" floatvalue=\"30\" floatdefault=\"30\" min=\"10\" max=\"30\" "
                    "archivable=\"true\"></element></bay>";
            bays += "<bay name=\"ClickThresholdBay\" class=\"ZElementBayClass\"><element name=\"ClickThreshold\" "
                    "type=\"ZFLOAT\" floatvalue=\"30\" floatdefault=\"30\" min=\"1\" max=\"30\" "
                    "archivable=\"true\"></element></bay>";
        }
        std::string routes;
        auto route = [&](const std::string& from, int out, const std::string& to, int in) {
            routes += "<route outbay=\"" + from + "\" export=\"" + std::to_string(out) + "\" inbay=\"" + to +
                      "\" import=\"" + std::to_string(in) + "\"></route>";
        };
        // With neither click nor gate, the chain holds only ThruBay, so both halves of
        // DifferenceBay get the same signal.
        for (size_t i = 1; i < chain.size(); ++i)
            for (int c = 0; c < mSpec.channels; ++c)
                route(chain[i - 1], c, chain[i], c);
        for (int c = 0; c < mSpec.channels; ++c) {
            route("ThruBay", c, "DifferenceBay", c);
            route(chain.back(), c, "DifferenceBay", mSpec.channels + c);
        }
        if (mSpec.click) {
            route("CrackleThresholdBay", 0, "ClickAndCrackleBay", mSpec.channels);
            route("ClickThresholdBay", 0, "ClickAndCrackleBay", mSpec.channels + 1);
        }
        // ThruBay's published imports become the network's inputs, and DifferenceBay's exports its
        // outputs.
        std::string publish;
        for (int c = 0; c < mSpec.channels; ++c)
            publish += "<publish bay=\"ThruBay\" import=\"" + std::to_string(c) + "\"></publish>";
        for (int c = 0; c < mSpec.channels; ++c)
            publish += "<publish bay=\"DifferenceBay\" export=\"" + std::to_string(c) + "\"></publish>";
        return "<bay name=\"net\" class=\"ZSignalBayClass\"><bays>" + bays + "</bays><routes>" + routes +
               "</routes>" + publish + "</bay>";
    }

    ChainSpec mSpec;
    int mAppKey = 0;
    ZClassRegistry mRegistry;
    std::unique_ptr<ZSignalLooper> mLooper;
    boost::shared_ptr<ZSignalBay> mNetwork;
    ZAllocationGuard mGuard;
    std::unique_ptr<ZTestHost> mHost;
};

// Every channel starts as a copy of left; channel 1 is replaced by right only when it exists and
// right is given.
inline Signal Channels(const std::vector<float>& left, int channels, const std::vector<float>* right = nullptr)
{
    Signal s(static_cast<size_t>(channels), left);
    if (channels > 1 && right)
        s[1] = *right;
    return s;
}

// Frames t >= start where out[t] != in[t - delay] (in[...] = 0 before the start).
inline size_t CountDelayMismatches(const std::vector<float>& in, const std::vector<float>& out, size_t delay,
                                   size_t start)
{
    // Compares floats exactly, so only a bit-exact delayed copy counts as matching. With delay
    // 100, frames below 100 must be zero.
    size_t bad = 0;
    for (size_t t = start; t < out.size(); ++t) {
        const float expected = t >= delay ? in[t - delay] : 0.0f;
        bad += out[t] != expected;
    }
    return bad;
}

// n frames of a sine at hz.
inline std::vector<float> Sine(size_t n, double rate, double hz, float amplitude)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(6.283185307179586 * hz * static_cast<double>(i) / rate));
    return x;
}

} // namespace osmy::test
