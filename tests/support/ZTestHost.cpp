/*
 * Drives a signal looper block by block: Run slices whole per-channel signals into host-sized
 * blocks and hands each one to ProcessBlock. ProcessBlock feeds the looper, drains its queue,
 * pulls processing and reads back outputs inside an audio scope, zeroing its outputs when the
 * scope tests false. An optional allocation guard is armed around every block's audio calls.
 */
#include "support/ZTestHost.h"

#include "support/ZAllocationGuard.h"

#include "ZSignalLooper.h"

#include <algorithm>

namespace osmy::test {

ZTestHost::ZTestHost(ZSignalLooper& looper, int channels) : mLooper(looper), mChannels(channels) {}

void ZTestHost::ProcessBlock(const float* const* in, float* const* out, int frames)
{
    if (mGuard)
        mGuard->Arm();
    {
        ZSignalLooper::AudioScope block(mLooper);
        if (block) {
            for (int c = 0; c < mChannels; ++c)
                if (mLooper.GetInputSpace(c) >= frames)
                    mLooper.WriteInput(in[c], frames, c);
            mLooper.DrainQueue();
            // Only channel 0's backlog decides whether to pull: with 64 frames waiting and a
            // 128-frame block, 128 more are processed.
            if (mLooper.GetOutputAvailable(0) < frames)
                mLooper.ProcessSamples(static_cast<uint32_t>(frames));
            // A channel with fewer than frames waiting is not read, so its out buffer keeps what
            // it held.
            for (int c = 0; c < mChannels; ++c)
                if (mLooper.GetOutputAvailable(c) >= frames)
                    mLooper.ReadOutput(out[c], frames, c);
        } else {
            for (int c = 0; c < mChannels; ++c)
                std::fill(out[c], out[c] + frames, 0.0f);
        }
    }
    // The inner braces close the scope before Disarm, so its release also runs armed.
    if (mGuard)
        mGuard->Disarm();
}

std::vector<std::vector<float>> ZTestHost::Run(const std::vector<std::vector<float>>& in, int blockFrames)
{
    // Channel 0's length serves all channels, so in needs at least mChannels vectors.
    const std::size_t length = in.empty() ? 0 : in[0].size();
    std::vector<std::vector<float>> out(static_cast<std::size_t>(mChannels), std::vector<float>(length, 0.0f));
    std::vector<const float*> inputs(static_cast<std::size_t>(mChannels));
    std::vector<float*> outputs(static_cast<std::size_t>(mChannels));
    // Only whole blocks run: with length 1000 and blockFrames 256, three blocks run and the last
    // 232 frames stay zero.
    for (std::size_t start = 0; start + static_cast<std::size_t>(blockFrames) <= length;
         start += static_cast<std::size_t>(blockFrames)) {
        for (int c = 0; c < mChannels; ++c) {
            inputs[static_cast<std::size_t>(c)] = in[static_cast<std::size_t>(c)].data() + start;
            outputs[static_cast<std::size_t>(c)] = out[static_cast<std::size_t>(c)].data() + start;
        }
        ProcessBlock(inputs.data(), outputs.data(), blockFrames);
    }
    return out;
}

} // namespace osmy::test
