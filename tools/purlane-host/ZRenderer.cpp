#include "ZRenderer.h"

#include "ZAudioStreams.h"
#include "ZHostError.h"

#include <algorithm>
#include <string>
#include <vector>

namespace osmy
{

std::int64_t ZRenderer::Render(ZHostedEffect& effect, ZAudioSource& source, ZAudioSink& sink,
                               const ZRenderOptions& options)
{
    const VstInt32 block = options.blockSize;
    if (block < 1 || block > kMaxBlockSize)
        throw ZHostError("block size " + std::to_string(block) + " is outside 1.." + std::to_string(kMaxBlockSize));
    if (effect.NumOutputs() < 1)
        throw ZHostError(effect.Module().Path() + " has no audio outputs");
    if (effect.NumInputs() > kMaxChannels || effect.NumOutputs() > kMaxChannels)
        throw ZHostError(effect.Module().Path() + " reports an implausible number of channels");
    const int fileChannels = source.Channels();
    if (fileChannels < 1)
        throw ZHostError("the input has no channels");
    const int rate = source.SampleRate();

    effect.SetSampleRate(static_cast<float>(rate));
    effect.SetBlockSize(block);
    if (options.learnParameter >= 0)
        effect.SetParameter(options.learnParameter, options.learnFrames > 0 ? 1.0f : 0.0f);
    effect.Resume();
    // Every setting made so far reaches the processing before the first block.
    effect.Idle();

    // Read after resume: an effect may report its delay only once it knows rate and block size.
    const std::int64_t latency = std::max<VstInt32>(effect.InitialDelay(), 0);
    if (latency > static_cast<std::int64_t>(kMaxLatencySeconds) * rate)
        throw ZHostError(effect.Module().Path() + " reports an implausible latency of " + std::to_string(latency) +
                         " samples");

    const int inputs = std::max<VstInt32>(effect.NumInputs(), 0);
    const int outputs = effect.NumOutputs();
    auto blocks = [block](int n) { return std::vector<std::vector<float>>(n, std::vector<float>(block)); };
    std::vector<std::vector<float>> fileBuffers = blocks(fileChannels), inBuffers = blocks(std::max(inputs, 1)),
                                    outBuffers = blocks(outputs), sinkBuffers = blocks(fileChannels);
    auto pointers = [](std::vector<std::vector<float>>& buffers) {
        std::vector<float*> p;
        for (auto& b : buffers)
            p.push_back(b.data());
        return p;
    };
    std::vector<float*> filePointers = pointers(fileBuffers), inPointers = pointers(inBuffers),
                        outPointers = pointers(outBuffers), sinkPointers = pointers(sinkBuffers);

    const std::int64_t expected = std::max<std::int64_t>(source.Frames(), 1);
    std::int64_t frames = -1; // known once the source runs dry
    std::int64_t read = 0;    // source frames taken so far
    std::int64_t written = 0; // output frames given to the sink
    bool learning = options.learnParameter >= 0 && options.learnFrames > 0;
    // Before the block that follows the stretch; the module takes the switch at that block.
    auto endLearning = [&] {
        effect.SetParameter(options.learnParameter, 0.0f);
        effect.Idle();
        learning = false;
    };
    std::int64_t pos = 0;
    while (frames < 0 || pos < frames + latency)
    {
        std::int64_t n = frames < 0 ? block : std::min<std::int64_t>(block, frames + latency - pos);
        if (learning && pos + n > options.learnFrames)
            n = options.learnFrames - pos; // the learn stretch ends inside this block: split it there

        // Input k takes file channel k; a mono file feeds every input; past the end is silence.
        std::int64_t got = 0;
        if (frames < 0)
        {
            got = source.Read(filePointers.data(), n);
            read += got;
            if (got < n)
            {
                frames = read;
                // A stretch longer than a stream ends with it: the silence after it is no noise.
                if (learning && got > 0)
                    n = got;
                else if (learning)
                    endLearning();
            }
        }
        for (int c = 0; c < fileChannels; ++c)
            std::fill(fileBuffers[c].begin() + got, fileBuffers[c].begin() + n, 0.0f);
        for (int k = 0; k < inputs; ++k)
        {
            if (k < fileChannels || fileChannels == 1)
                std::copy_n(fileBuffers[k < fileChannels ? k : 0].begin(), n, inBuffers[k].begin());
            else
                std::fill_n(inBuffers[k].begin(), n, 0.0f);
        }
        effect.Process(inPointers.data(), outPointers.data(), static_cast<VstInt32>(n));

        // Output frame t answers input frame t - latency; only frames the input had are kept.
        const std::int64_t first = std::max<std::int64_t>(latency - pos, 0);
        std::int64_t last = n;
        if (frames >= 0)
            last = std::clamp<std::int64_t>(frames + latency - pos, 0, n);
        if (last > first)
        {
            for (int c = 0; c < fileChannels; ++c)
                std::copy(outBuffers[std::min(c, outputs - 1)].begin() + first,
                          outBuffers[std::min(c, outputs - 1)].begin() + last, sinkBuffers[c].begin());
            sink.Write(sinkPointers.data(), last - first);
            written += last - first;
        }
        pos += n;
        if (learning && (pos >= options.learnFrames || pos == frames))
            endLearning();
        if (options.progress)
            options.progress(frames < 0
                                 ? std::min(0.99, static_cast<double>(pos) / static_cast<double>(expected + latency))
                                 : std::min(1.0, static_cast<double>(pos) /
                                                     static_cast<double>(std::max<std::int64_t>(frames + latency, 1))));
    }
    if (learning)
        effect.SetParameter(options.learnParameter, 0.0f);
    effect.Suspend();
    return written;
}

ZAudioClip ZRenderer::Render(ZHostedEffect& effect, const ZAudioClip& input, const ZRenderOptions& options)
{
    ZAudioClip output;
    output.sampleRate = input.sampleRate;
    output.format = input.format;
    output.channels.assign(input.channels.size(), {});
    for (auto& c : output.channels)
        c.reserve(static_cast<std::size_t>(input.Frames()));
    ZClipSource source(input);
    ZClipSink sink(output);
    Render(effect, source, sink, options);
    return output;
}

} // namespace osmy
