#pragma once

#include "support/ZAllocationGuard.h"
#include "support/ZTestHost.h"

#include "ZElement.h"
#include "ZHumReductionBayLinPh.h"
#include "ZInputBay.h"
#include "ZOutputBay.h"
#include "ZSignalBay.h"
#include "ZSignalLooper.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace osmy::test {

inline boost::shared_ptr<ZXMLElement> HumBayXml(int channels)
{
    boost::shared_ptr<ZXMLElement> e(new ZXMLElement("bay"));
    e->SetAttribute("name", "HumReducerBay");
    e->SetAttribute("class", "ZHumReductionBayLinPhClass");
    e->SetIntAttribute("numchannels", channels);
    return e;
}

// A signal looper whose network holds one hum bay, routed from the input bay
// and into the output bay, driven block by block by the test host.
class HumNetwork
{
public:
    HumNetwork(int channels, float rate, uint32_t hostBlock) : mChannels(channels), mHostBlock(hostBlock)
    {
        mLooper = std::make_unique<ZSignalLooper>(nullptr);
        mLooper->SetBlockSize(hostBlock);
        mLooper->SetSampleRate(rate);
        mNetwork.reset(new ZSignalBay("net"));
        mBay.reset(new ZHumReductionBayLinPh(HumBayXml(channels), nullptr));
        mNetwork->AddBay(mBay);
        for (int i = 0; i < channels; ++i) {
            mNetwork->PublishImport(mBay->GetImport(i));
            mNetwork->PublishExport(mBay->GetExport(i));
        }
        mNetwork->SetLooper(mLooper.get());
        for (int i = 0; i < channels; ++i) {
            mNetwork->AddRoute(i, mLooper->GetInputBay(), i);
            mLooper->GetOutputBay()->AddRoute(i, mNetwork.get(), i);
        }
        mLooper->Configure();
        mHost = std::make_unique<ZTestHost>(*mLooper, channels);
        mHost->SetGuard(&mGuard);
    }

    ~HumNetwork()
    {
        mHost.reset();
        mNetwork->SetLooper(nullptr);
        mNetwork.reset();
        mBay.reset();
        mLooper.reset();
    }

    ZHumReductionBayLinPh& Bay() { return *mBay; }
    ZSignalLooper& Looper() { return *mLooper; }
    ZAllocationGuard& Guard() { return mGuard; }

    boost::shared_ptr<ZElement> Find(const char* name)
    {
        boost::shared_ptr<ZElement> found;
        EXPECT_TRUE(mBay->GetElement()->FindChildElement(name, found)) << name;
        return found;
    }

    // As the editor or host would: set, then let the tick post the notice; the
    // next audio block drains it.
    void SetFloat(const char* name, float value)
    {
        Find(name)->SetZFloat(value, false);
        ZElement::PostMarkedChanges(*mBay->GetElement());
    }
    void SetDiscrete(const char* name, int value)
    {
        Find(name)->SetDiscrete(value, false);
        ZElement::PostMarkedChanges(*mBay->GetElement());
    }

    // Whole signals through the host, in host blocks; the tail that does not
    // fill a host block is left zero.
    std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& in)
    {
        return mHost->Run(in, static_cast<int>(mHostBlock));
    }

    // One host block per call, for switching between blocks.
    void Block(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, size_t at)
    {
        const float* ins[2] = {};
        float* outs[2] = {};
        for (int c = 0; c < mChannels; ++c) {
            ins[c] = in[static_cast<size_t>(c)].data() + at;
            outs[c] = out[static_cast<size_t>(c)].data() + at;
        }
        mHost->ProcessBlock(ins, outs, static_cast<int>(mHostBlock));
    }

private:
    int mChannels;
    uint32_t mHostBlock;
    std::unique_ptr<ZSignalLooper> mLooper;
    boost::shared_ptr<ZSignalBay> mNetwork;
    boost::shared_ptr<ZHumReductionBayLinPh> mBay;
    ZAllocationGuard mGuard;
    std::unique_ptr<ZTestHost> mHost;
};

// Amplitude of the frequency in v[start, start + count), Hann-windowed, in double.
inline double ToneAmplitude(const std::vector<float>& v, size_t start, size_t count, double frequency, double rate)
{
    std::complex<double> sum = 0.0;
    std::complex<double> turn = 1.0;
    const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * frequency / rate);
    const std::complex<double> hannStep = std::polar(1.0, 2.0 * M_PI / static_cast<double>(count));
    std::complex<double> hannTurn = 1.0;
    double weights = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * hannTurn.real();
        sum += (v[start + i] * hann) * turn;
        weights += hann;
        turn *= step;
        hannTurn *= hannStep;
    }
    return 2.0 * std::abs(sum) / weights;
}

// Gain in dB of an impulse response at the frequency.
inline double ResponseDb(const std::vector<float>& h, size_t start, size_t count, double frequency, double rate)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double>(h[start + i]) * std::polar(1.0, -2.0 * M_PI * frequency * static_cast<double>(i) / rate);
    return 20.0 * std::log10(std::abs(sum));
}

// Mains hum: 50 Hz-type fundamental and harmonics 2..9 with falling levels and
// seeded phases.
inline std::vector<float> Hum(size_t n, double rate, double f0, int harmonics, double level, unsigned seed,
                              std::vector<double>* amplitudes = nullptr)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * M_PI);
    std::vector<double> a(static_cast<size_t>(harmonics)), p(static_cast<size_t>(harmonics));
    for (int h = 0; h < harmonics; ++h) {
        a[static_cast<size_t>(h)] = level / (1.0 + 0.5 * h);
        p[static_cast<size_t>(h)] = phase(rng);
    }
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) {
        double x = 0.0;
        for (int h = 0; h < harmonics; ++h)
            x += a[static_cast<size_t>(h)] *
                 std::sin(2.0 * M_PI * f0 * (h + 1) * static_cast<double>(i) / rate + p[static_cast<size_t>(h)]);
        v[i] = static_cast<float>(x);
    }
    if (amplitudes)
        *amplitudes = a;
    return v;
}

} // namespace osmy::test
