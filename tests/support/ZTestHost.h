#pragma once

#include <cstddef>
#include <vector>

namespace osmy {
class ZSignalLooper;
}

namespace osmy::test {

class ZAllocationGuard;

// Drives a signal looper as a plug-in host does, one host block at a time:
// each channel's block is written when its input FIFO has room, the queue is
// drained, the network is pulled when channel 0's output is short, and each
// channel is read back when enough waits (otherwise the host buffer keeps
// what it held). With a guard, the audio calls of every block run armed.
class ZTestHost
{
public:
    ZTestHost(ZSignalLooper& looper, int channels);

    void SetGuard(ZAllocationGuard* guard) { mGuard = guard; }

    // in[c] and out[c] hold `frames` samples per channel.
    void ProcessBlock(const float* const* in, float* const* out, int frames);

    // Runs whole signals (one vector per channel, equal lengths) through the
    // looper in host blocks of blockFrames; the output starts zeroed.
    std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& in, int blockFrames);

private:
    ZSignalLooper& mLooper;
    int mChannels;
    ZAllocationGuard* mGuard = nullptr;
};

} // namespace osmy::test
