#include "ZDaeRenderer.h"

#include "ZHostError.h"

#include <algorithm>
#include <string>

namespace osmy
{

namespace
{
void CheckBlock(std::int32_t block)
{
    if (block < 1 || block > ZDaeRenderer::kMaxBlockSize)
        throw ZHostError("block size " + std::to_string(block) + " is outside 1.." +
                         std::to_string(ZDaeRenderer::kMaxBlockSize));
}

float Sample(const ZAudioClip& clip, int channel, std::int64_t at)
{
    if (clip.channels.empty())
        return 0.0f;
    const auto& samples = clip.channels[static_cast<std::size_t>(std::min<int>(channel, static_cast<int>(clip.channels.size()) - 1))];
    return at >= 0 && at < static_cast<std::int64_t>(samples.size()) ? samples[static_cast<std::size_t>(at)] : 0.0f;
}
} // namespace

ZAudioClip ZDaeRenderer::RenderRealTime(ZHostedDaeProcess& process, const ZAudioClip& input,
                                        const ZDaeRenderOptions& options)
{
    if (!process.IsRealTime())
        throw ZHostError("the process is not a real-time one");
    const std::int32_t block = options.blockSize;
    CheckBlock(block);
    const int channels = std::min<int>(process.Process().CountOutputs(), 2);
    process.SetSampleRate(input.sampleRate);
    // The bypass control may have been set like any other control (--set "Master Bypass=1").
    if (options.bypass)
        process.SetBypass(true);
    process.Idle();
    const std::int64_t latency = process.IsBypassed() ? 0 : std::max(process.Latency(), 0);
    const std::int64_t frames = input.Frames();

    std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<std::size_t>(block)));
    std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<std::size_t>(block)));
    ZAudioClip output;
    output.sampleRate = input.sampleRate;
    output.format = input.format;
    output.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (std::int64_t pos = 0; pos < frames + latency; pos += block)
    {
        const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(block, frames + latency - pos));
        float* inputs[2] = {nullptr, nullptr};
        float* outputs[2] = {nullptr, nullptr};
        for (int c = 0; c < channels; ++c)
        {
            auto& samples = in[static_cast<std::size_t>(c)];
            for (std::int32_t k = 0; k < n; ++k)
                samples[static_cast<std::size_t>(k)] = Sample(input, c, pos + k);
            if (options.inputPresent[c])
                inputs[c] = samples.data();
            std::fill(out[static_cast<std::size_t>(c)].begin(), out[static_cast<std::size_t>(c)].end(), 0.0f);
            outputs[c] = out[static_cast<std::size_t>(c)].data();
        }
        process.Process().RenderAudio(inputs, outputs, n);
        for (int c = 0; c < channels; ++c)
            for (std::int32_t k = 0; k < n; ++k)
            {
                const std::int64_t at = pos + k - latency;
                if (at >= 0 && at < frames)
                    output.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(at)] =
                        out[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
            }
    }
    return output;
}

ZDaeOfflineResult ZDaeRenderer::RenderOffline(ZHostedDaeProcess& process, const ZAudioClip& input,
                                              const ZDaeRenderOptions& options)
{
    if (process.IsRealTime())
        throw ZHostError("the process is not an offline one");
    const std::int32_t block = options.blockSize;
    CheckBlock(block);
    const int channels = std::min<int>(process.Process().CountOutputs(), 2);
    process.SetSampleRate(input.sampleRate);
    process.Idle();
    const std::int64_t frames = input.Frames();

    std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<std::size_t>(block)));
    std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<std::size_t>(block)));
    dae::DAEOfflineBlock inBlocks[2], outBlocks[2];
    dae::DAEOfflineBlock* inputs[2] = {nullptr, nullptr};
    dae::DAEOfflineBlock* outputs[2] = {nullptr, nullptr};
    for (int c = 0; c < channels; ++c)
    {
        inBlocks[c].samples = in[static_cast<std::size_t>(c)].data();
        inBlocks[c].byteSize = block * 4;
        outBlocks[c].samples = out[static_cast<std::size_t>(c)].data();
        outBlocks[c].byteSize = block * 4;
        if (options.inputPresent[c])
            inputs[c] = &inBlocks[c];
        outputs[c] = &outBlocks[c];
    }
    dae::IDAEProcess& p = process.Process();
    p.SetOfflineBlocks(inputs, outputs);
    if (options.bypass)
        process.SetBypass(true);
    const bool bypass = process.IsBypassed();
    if (const dae::DAEErr error = p.PrepareOffline(true); error != dae::kDAENoErr)
        throw ZHostError("the offline pass could not start (error " + std::to_string(error) + ")");

    ZDaeOfflineResult result;
    result.clip.sampleRate = input.sampleRate;
    result.clip.format = input.format;
    result.clip.channels.assign(static_cast<std::size_t>(channels), {});
    std::int64_t written = 0;
    // The input, then silence until the output is as long as the input (within a bound).
    const std::int64_t limit = frames + 4 * static_cast<std::int64_t>(block) + 10 * 192000;
    for (std::int64_t pos = 0; written < frames && pos < limit; pos += block)
    {
        for (int c = 0; c < channels; ++c)
        {
            for (std::int32_t k = 0; k < block; ++k)
                in[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] = Sample(input, c, pos + k);
            inBlocks[c].sampleCount = block;
            inBlocks[c].startPosition = pos;
            outBlocks[c].sampleCount = 0;
            outBlocks[c].startPosition = pos;
        }
        const std::int32_t got = p.RenderOffline(bypass);
        if (got < 0)
            throw ZHostError("the offline block was refused (error " + std::to_string(got) + ")");
        result.blockResults.push_back(got);
        result.dropped += block - got;
        const std::int64_t take = std::min<std::int64_t>(got, frames - written);
        for (int c = 0; c < channels; ++c)
        {
            auto& clip = result.clip.channels[static_cast<std::size_t>(c)];
            clip.insert(clip.end(), out[static_cast<std::size_t>(c)].begin(),
                        out[static_cast<std::size_t>(c)].begin() + take);
        }
        written += take;
    }
    p.PrepareOffline(false);
    p.SetOfflineBlocks(nullptr, nullptr);
    return result;
}

} // namespace osmy
