/*
 * Test doubles and signal helpers for the broad-band reducer tests. FakeBroadBandControls stands
 * in for the controls interface: it keeps per-channel thresholds, shared reductions and the last
 * published spectrum in plain fields. It also counts announcements, profile writes and mode-on
 * calls, so a test can drive the reducer and then check what it read and wrote. WhiteNoise gives
 * seeded noise input. Energy sums squared samples over a window.
 */
#pragma once

#include "ZBroadBandReducer.h"
#include "ZBuffer.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace osmy::test {

// Plain-field stand-in for the bay's elements.
struct FakeBroadBandControls : ZBroadBandControls {
    // Each of the two channels gets its own 513-bin threshold buffer, allocated once. Clear then
    // sets the values, so construction and Clear always start tests from the same state.
    FakeBroadBandControls()
    {
        for (auto& t : thresholds) {
            t = std::make_unique<ZBuffer>(513, "thresholds");
        }
        Clear();
    }

    // Back to the state after construction.
    void Clear()
    {
        for (auto& t : thresholds) {
            t->Fill(-96.0f);
        }
        reductions.Fill(15.0f);
        spectrum.Clear();
        // adaptiveEnabled starts true even though adaptive starts false, so tests see any change
        // the reducer makes to either flag.
        on = adaptive = false;
        adaptiveEnabled = true;
        analysis = continuous = modeOnCount = 0;
        announced[0] = announced[1] = profilesWritten[0] = profilesWritten[1] = 0;
        heartbeat = 0;
    }

    bool IsOn() override { return on; }
    bool IsAdaptive() override { return adaptive; }
    ZBuffer* GetThresholds(int channel) override { return thresholds[channel].get(); }
    ZBuffer* GetReductions() override { return &reductions; }
    // Announcements and profile writes are counted apart, so a test can tell a per-hop threshold
    // update from a finished learning run's written profile.
    void ThresholdsChanged(int channel) override { ++announced[channel]; }
    void SetThresholds(int channel, const ZBuffer& profile) override
    {
        thresholds[channel]->Copy(profile);
        ++profilesWritten[channel];
    }
    void SetAnalysis(int value) override { analysis = value; }
    void SetContinuousAnalysis(int value) override { continuous = value; }
    void SetAdaptive(int value, bool enable) override
    {
        // Only 1 counts as adaptive. With enable false, adaptiveEnabled keeps whatever the test
        // set, which shows whether the reducer itself re-enabled it.
        adaptive = value == 1;
        if (enable) {
            adaptiveEnabled = true;
        }
    }
    void SetModeOn() override
    {
        on = true;
        ++modeOnCount;
    }
    void PublishSpectrum(const ZBuffer& power) override { spectrum.Copy(power); }
    void PublishHeartbeat(unsigned value) override { heartbeat = value; }

    bool on = false;
    bool adaptive = false;
    bool adaptiveEnabled = true;
    int analysis = 0;
    int continuous = 0;
    int modeOnCount = 0;
    int announced[2] = {};
    int profilesWritten[2] = {};
    unsigned heartbeat = 0;
    // Indexed by channel 0 or 1; GetThresholds and the counters do no range check.
    std::unique_ptr<ZBuffer> thresholds[2];
    ZBuffer reductions{513, "reductions"};
    ZBuffer spectrum{513, "spectrum"};
};

// White noise of the given RMS from a fixed seed (Box-Muller through the std
// normal distribution, which is the same on every platform we build on).
inline std::vector<float> WhiteNoise(size_t n, float rms, unsigned seed)
{
    // The same seed, n and rms give the same vector within one build, so the noise is repeatable.
    std::mt19937 rng(seed);
    std::normal_distribution<float> dist(0.0f, rms);
    std::vector<float> v(n);
    for (float& x : v) {
        x = dist(rng);
    }
    return v;
}

inline double Energy(const std::vector<float>& v, size_t start, size_t count)
{
    double e = 0.0;
    // The window is cut at the vector's end, and an empty window gives 0. For v = {1, 2, 3}, start
    // 1 and count 5, the sum is 4 + 9 = 13.
    for (size_t i = start; i < start + count && i < v.size(); ++i) {
        e += static_cast<double>(v[i]) * v[i];
    }
    return e;
}

} // namespace osmy::test
