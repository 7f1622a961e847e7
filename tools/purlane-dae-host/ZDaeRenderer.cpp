/*
 * Drives a hosted DAE process over audio that is pulled from a ZAudioSource and pushed to a
 * ZAudioSink one block at a time. Both render paths share the same helpers: Buffers sets for the
 * raw source block and for the process's inputs and outputs, ReadBlock to fetch and zero-pad, and
 * FileChannel to map process channels onto source channels. Real time cuts the reported latency
 * from the start of the output, and it feeds that many frames of silence past the source's end so
 * the delayed tail comes out. Offline hands fixed block descriptors to the process once, brackets
 * the pass with PrepareOffline, and writes whatever each block gives back until the output matches
 * the input. The clip overloads wrap a clip in a source and a sink and call the streaming
 * versions.
 */
#include "ZDaeRenderer.h"

#include "ZAudioStreams.h"
#include "ZHostError.h"

#include <algorithm>
#include <string>

namespace osmy
{

namespace
{
void CheckBlock(std::int32_t block)
{
    // The upper bound caps the memory allocated per channel. A block of zero would make n zero in
    // the real-time loop, so pos would never advance.
    if (block < 1 || block > ZDaeRenderer::kMaxBlockSize)
        throw ZHostError("block size " + std::to_string(block) + " is outside 1.." +
                         std::to_string(ZDaeRenderer::kMaxBlockSize));
}

// The block buffers of a render, one per channel, and pointers into them.
struct Buffers
{
    Buffers(int channels, std::int32_t block)
        : samples(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(block)))
    {
        // Pointers are taken only after every vector is built, and samples is never resized
        // afterwards, so they stay valid for the life of the Buffers.
        for (auto& s : samples)
            pointers.push_back(s.data());
    }
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
};

int SourceChannels(ZAudioSource& source)
{
    const int channels = source.Channels();
    if (channels < 1)
        throw ZHostError("the input has no channels");
    return channels;
}

// Reads the next block of the source while it lasts; frames becomes its length once it runs
// dry. The rest of the block is silence.
std::int64_t ReadBlock(ZAudioSource& source, Buffers& file, std::int32_t block, std::int64_t pos, std::int64_t& frames)
{
    std::int64_t got = 0;
    // Once frames is known, the source is not read again and got stays 0, so the whole block
    // becomes silence.
    if (frames < 0)
    {
        // The clamp keeps a negative or oversized return from the source out of the fill below.
        // Example: with 700 frames and a block of 512, the first read gets 512, the second gets
        // 188 at pos 512, and frames becomes 700.
        got = std::clamp<std::int64_t>(source.Read(file.pointers.data(), block), 0, block);
        if (got < block)
            frames = pos + got;
    }
    for (auto& s : file.samples)
        std::fill(s.begin() + got, s.end(), 0.0f);
    return got;
}

// Process input c takes file channel c, or the file's last one.
const std::vector<float>& FileChannel(const Buffers& file, int c)
{
    // Example: a mono file feeding a stereo process gives both inputs channel 0, because size - 1
    // is 0.
    return file.samples[static_cast<std::size_t>(std::min<int>(c, static_cast<int>(file.samples.size()) - 1))];
}
} // namespace

int ZDaeRenderer::Channels(ZHostedDaeProcess& process)
{
    // The cap of two matches the two-slot inputs and outputs arrays used by both renders.
    return std::min<int>(process.Process().CountOutputs(), 2);
}

std::int64_t ZDaeRenderer::RenderRealTime(ZHostedDaeProcess& process, ZAudioSource& source, ZAudioSink& sink,
                                          const ZDaeRenderOptions& options)
{
    if (!process.IsRealTime())
        throw ZHostError("the process is not a real-time one");
    const std::int32_t block = options.blockSize;
    CheckBlock(block);
    const int channels = Channels(process);
    if (channels < 1)
        throw ZHostError("the process has no outputs");
    const int fileChannels = SourceChannels(source);
    process.SetSampleRate(source.SampleRate());
    // The bypass control may have been set like any other control (--set "Master Bypass=1").
    if (options.bypass)
        process.SetBypass(true);
    process.Idle();
    // Latency is read after bypass and Idle are applied, so a bypassed process has nothing
    // trimmed. A negative report counts as zero.
    const std::int64_t latency = process.IsBypassed() ? 0 : std::max(process.Latency(), 0);
    // Example: at 48000 Hz the bound is 600 * 48000 = 28,800,000 samples.
    if (latency > static_cast<std::int64_t>(kMaxLatencySeconds) * source.SampleRate())
        throw ZHostError("the process reports an implausible latency of " + std::to_string(latency) + " samples");

    Buffers file(fileChannels, block), in(channels, block), out(channels, block);
    std::vector<const float*> kept(static_cast<std::size_t>(channels));
    std::int64_t frames = -1; // known once the source runs dry
    std::int64_t written = 0;
    for (std::int64_t pos = 0;;)
    {
        ReadBlock(source, file, block, pos, frames);
        // Example with frames 700, latency 64 and block 512: pos 0 feeds 512 frames; at pos 512, n
        // = min(512, 764 - 512) = 252; at pos 764 the loop stops.
        if (frames >= 0 && pos >= frames + latency)
            break;
        const std::int32_t n =
            static_cast<std::int32_t>(frames < 0 ? block : std::min<std::int64_t>(block, frames + latency - pos));
        float* inputs[2] = {nullptr, nullptr};
        float* outputs[2] = {nullptr, nullptr};
        for (int c = 0; c < channels; ++c)
        {
            const auto& from = FileChannel(file, c);
            auto& samples = in.samples[static_cast<std::size_t>(c)];
            std::copy_n(from.begin(), n, samples.begin());
            // A left-out input still has its buffer filled, but the process is handed null for it.
            if (options.inputPresent[c])
                inputs[c] = samples.data();
            auto& result = out.samples[static_cast<std::size_t>(c)];
            // Each output is cleared so that a channel the process leaves unwritten gives silence
            // rather than the previous block.
            std::fill(result.begin(), result.end(), 0.0f);
            outputs[c] = result.data();
        }
        process.Process().RenderAudio(inputs, outputs, n);
        // Output frame t answers input frame t - latency; n already ends where the input did.
        const std::int64_t first = std::min<std::int64_t>(std::max<std::int64_t>(latency - pos, 0), n);
        if (n > first)
        {
            for (int c = 0; c < channels; ++c)
                kept[static_cast<std::size_t>(c)] = out.pointers[static_cast<std::size_t>(c)] + first;
            sink.Write(kept.data(), n - first);
            written += n - first;
        }
        pos += n;
    }
    return written;
}

ZDaeOfflineResult ZDaeRenderer::RenderOffline(ZHostedDaeProcess& process, ZAudioSource& source, ZAudioSink& sink,
                                              const ZDaeRenderOptions& options)
{
    if (process.IsRealTime())
        throw ZHostError("the process is not an offline one");
    const std::int32_t block = options.blockSize;
    CheckBlock(block);
    const int channels = Channels(process);
    if (channels < 1)
        throw ZHostError("the process has no outputs");
    const int fileChannels = SourceChannels(source);
    process.SetSampleRate(source.SampleRate());
    process.Idle();

    Buffers file(fileChannels, block), in(channels, block), out(channels, block);
    // The descriptors live in this frame and point into in and out, which are never resized, so
    // the process can hold them for the whole pass.
    dae::DAEOfflineBlock inBlocks[2], outBlocks[2];
    dae::DAEOfflineBlock* inputs[2] = {nullptr, nullptr};
    dae::DAEOfflineBlock* outputs[2] = {nullptr, nullptr};
    for (int c = 0; c < channels; ++c)
    {
        inBlocks[c].samples = in.pointers[static_cast<std::size_t>(c)];
        // The byte size counts one 4-byte float per sample, so a block of 512 gives 2048.
        inBlocks[c].byteSize = block * 4;
        outBlocks[c].samples = out.pointers[static_cast<std::size_t>(c)];
        outBlocks[c].byteSize = block * 4;
        if (options.inputPresent[c])
            inputs[c] = &inBlocks[c];
        outputs[c] = &outBlocks[c];
    }
    dae::IDAEProcess& p = process.Process();
    p.SetOfflineBlocks(inputs, outputs);
    // However the pass ends, the process lets go of the blocks before they go.
    struct PassEnd
    {
        dae::IDAEProcess& p;
        bool started = false;
        ~PassEnd()
        {
            if (started)
                p.PrepareOffline(false);
            p.SetOfflineBlocks(nullptr, nullptr);
        }
    } end{p};
    if (options.bypass)
        process.SetBypass(true);
    // Bypass is read once and passed unchanged to every RenderOffline call.
    const bool bypass = process.IsBypassed();
    if (const dae::DAEErr error = p.PrepareOffline(true); error != dae::kDAENoErr)
        throw ZHostError("the offline pass could not start (error " + std::to_string(error) + ")");
    end.started = true;

    ZDaeOfflineResult result;
    std::int64_t frames = -1; // known once the source runs dry
    std::int64_t written = 0;
    // The input, then silence until the output is as long as the input (within a bound). While
    // the source lasts, the output (at most a block per block) cannot have caught up with it.
    for (std::int64_t pos = 0;; pos += block)
    {
        ReadBlock(source, file, block, pos, frames);
        // The loop stops when the output has reached the input's length, or once pos is more than
        // four blocks plus 1,920,000 frames past the input's end. The second limit stops a process
        // that keeps dropping samples from running forever.
        if (frames >= 0 && (written >= frames || pos >= frames + 4 * static_cast<std::int64_t>(block) + 10 * 192000))
            break;
        for (int c = 0; c < channels; ++c)
        {
            // The whole block is copied, zero padding included, and each block is offered in full
            // at its absolute start position.
            std::copy(FileChannel(file, c).begin(), FileChannel(file, c).end(), in.samples[static_cast<std::size_t>(c)].begin());
            inBlocks[c].sampleCount = block;
            inBlocks[c].startPosition = pos;
            outBlocks[c].sampleCount = 0;
            outBlocks[c].startPosition = pos;
        }
        // The process returns the samples it produced for this block, or a negative error.
        const std::int32_t got = p.RenderOffline(bypass);
        if (got == dae::kDAEErrNoInput)
            throw ZHostError("the offline block was refused (error " + std::to_string(got) +
                             "): an offline process takes each block's length from its first input, which was "
                             "left out; only real time does without it");
        if (got < 0)
            throw ZHostError("the offline block was refused (error " + std::to_string(got) + ")");
        if (got > block)
            throw ZHostError("the offline block gave back " + std::to_string(got) + " samples, more than the " +
                             std::to_string(block) + " it holds");
        ++result.blocks;
        if (result.blockResults.size() < kKeptBlockResults)
            result.blockResults.push_back(got);
        // Example: a block of 512 that gives back 448 adds 64 to dropped.
        result.dropped += block - got;
        // Example: with frames 700 and written 448, a block that gives 512 has only 252 taken.
        const std::int64_t take = frames < 0 ? got : std::min<std::int64_t>(got, frames - written);
        if (take > 0)
        {
            sink.Write(out.pointers.data(), take);
            written += take;
        }
    }
    result.frames = written;
    return result;
}

ZAudioClip ZDaeRenderer::RenderRealTime(ZHostedDaeProcess& process, const ZAudioClip& input,
                                        const ZDaeRenderOptions& options)
{
    ZAudioClip output;
    output.sampleRate = input.sampleRate;
    output.format = input.format;
    // One empty channel is made per rendered channel so the sink has a vector for each; max guards
    // against a negative count.
    output.channels.assign(static_cast<std::size_t>(std::max(Channels(process), 0)), {});
    ZClipSource source(input);
    ZClipSink sink(output);
    RenderRealTime(process, source, sink, options);
    return output;
}

ZDaeOfflineResult ZDaeRenderer::RenderOffline(ZHostedDaeProcess& process, const ZAudioClip& input,
                                              const ZDaeRenderOptions& options)
{
    ZAudioClip output;
    output.sampleRate = input.sampleRate;
    output.format = input.format;
    output.channels.assign(static_cast<std::size_t>(std::max(Channels(process), 0)), {});
    ZClipSource source(input);
    ZClipSink sink(output);
    ZDaeOfflineResult result = RenderOffline(process, source, sink, options);
    result.clip = std::move(output);
    return result;
}

} // namespace osmy
