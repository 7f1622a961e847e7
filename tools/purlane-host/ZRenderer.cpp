#include "ZRenderer.h"

#include "ZHostError.h"

#include <algorithm>
#include <string>
#include <vector>

namespace osmy
{

ZAudioClip ZRenderer::Render(ZHostedEffect& effect, const ZAudioClip& input, const ZRenderOptions& options)
{
    const VstInt32 block = options.blockSize;
    if (block < 1 || block > kMaxBlockSize)
        throw ZHostError("block size " + std::to_string(block) + " is outside 1.." + std::to_string(kMaxBlockSize));
    if (effect.NumOutputs() < 1)
        throw ZHostError(effect.Module().Path() + " has no audio outputs");
    if (effect.NumInputs() > kMaxChannels || effect.NumOutputs() > kMaxChannels)
        throw ZHostError(effect.Module().Path() + " reports an implausible number of channels");
    const int fileChannels = static_cast<int>(input.channels.size());
    if (fileChannels < 1)
        throw ZHostError("the input has no channels");

    effect.SetSampleRate(static_cast<float>(input.sampleRate));
    effect.SetBlockSize(block);
    if (options.learnParameter >= 0)
        effect.SetParameter(options.learnParameter, options.learnFrames > 0 ? 1.0f : 0.0f);
    effect.Resume();
    // Every setting made so far reaches the processing before the first block.
    effect.Idle();

    // Read after resume: an effect may report its delay only once it knows rate and block size.
    const std::int64_t latency = std::max<VstInt32>(effect.InitialDelay(), 0);
    if (latency > static_cast<std::int64_t>(kMaxLatencySeconds) * input.sampleRate)
        throw ZHostError(effect.Module().Path() + " reports an implausible latency of " + std::to_string(latency) +
                         " samples");

    const std::int64_t frames = input.Frames();
    const std::int64_t total = frames + latency;
    const int inputs = std::max<VstInt32>(effect.NumInputs(), 0);
    const int outputs = effect.NumOutputs();
    std::vector<std::vector<float>> inBuffers(std::max(inputs, 1), std::vector<float>(block));
    std::vector<std::vector<float>> outBuffers(outputs, std::vector<float>(block));
    std::vector<float*> inPointers, outPointers;
    for (auto& b : inBuffers)
        inPointers.push_back(b.data());
    for (auto& b : outBuffers)
        outPointers.push_back(b.data());

    ZAudioClip output;
    output.sampleRate = input.sampleRate;
    output.format = input.format;
    output.channels.assign(fileChannels, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));

    bool learning = options.learnParameter >= 0 && options.learnFrames > 0;
    const std::int64_t learnEnd = std::min(options.learnFrames, total);
    std::int64_t pos = 0;
    while (pos < total)
    {
        std::int64_t n = std::min<std::int64_t>(block, total - pos);
        if (learning && pos + n > learnEnd)
            n = learnEnd - pos; // the learn stretch ends inside this block: split it there

        // Input k takes file channel k; a mono file feeds every input; past the end is silence.
        for (int k = 0; k < inputs; ++k)
        {
            float* dst = inBuffers[k].data();
            const std::vector<float>* src =
                k < fileChannels ? &input.channels[k] : (fileChannels == 1 ? &input.channels[0] : nullptr);
            for (std::int64_t i = 0; i < n; ++i)
            {
                const std::int64_t t = pos + i;
                dst[i] = (src && t < frames) ? (*src)[static_cast<std::size_t>(t)] : 0.0f;
            }
        }
        effect.Process(inPointers.data(), outPointers.data(), static_cast<VstInt32>(n));

        // Output frame t answers input frame t - latency.
        for (int c = 0; c < fileChannels; ++c)
        {
            const float* src = outBuffers[std::min(c, outputs - 1)].data();
            for (std::int64_t i = 0; i < n; ++i)
            {
                const std::int64_t t = pos + i - latency;
                if (t >= 0 && t < frames)
                    output.channels[c][static_cast<std::size_t>(t)] = src[i];
            }
        }
        pos += n;
        if (learning && pos >= learnEnd)
        {
            effect.SetParameter(options.learnParameter, 0.0f);
            effect.Idle();
            learning = false;
        }
        if (options.progress)
            options.progress(static_cast<double>(pos) / static_cast<double>(total));
    }
    if (learning)
        effect.SetParameter(options.learnParameter, 0.0f);
    effect.Suspend();
    return output;
}

} // namespace osmy
