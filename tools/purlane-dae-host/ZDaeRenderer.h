#pragma once

// Renders audio through a hosted DAE process. Real time: host blocks with a
// channel-presence pattern, the reported latency compensated so the output
// lines up with the input. Offline: one pass in blocks, the process dropping
// its latency itself; the results of the first blocks are kept. Audio is pulled
// from a source and pushed to a sink block by block, so memory does not grow
// with the length of the input.

#include "ZHostedDaeProcess.h"
#include "ZRenderer.h"
#include "ZWavFile.h"

#include <cstdint>
#include <vector>

namespace osmy
{

struct ZDaeRenderOptions
{
    std::int32_t blockSize = 512;
    bool bypass = false; // true: the master bypass is switched on; false: left as the process has it
    bool inputPresent[2] = {true, true}; // false: the host gives no buffer for that input
};

struct ZDaeOfflineResult
{
    ZAudioClip clip;                        // the output, when rendered from a clip
    std::vector<std::int32_t> blockResults; // what each of the first kKeptBlockResults blocks gave back
    std::int64_t blocks = 0;                // blocks rendered
    std::int64_t frames = 0;                // output frames written
    std::int64_t dropped = 0;               // samples fed that gave no output
};

class ZDaeRenderer
{
public:
    static constexpr std::int32_t kMaxBlockSize = 65536;
    static constexpr std::size_t kKeptBlockResults = 16;
    static constexpr int kMaxLatencySeconds = 600;

    // The channels a render gives: the process's outputs, at most two. Process input c takes
    // source channel c, or the source's last channel when it has fewer.
    static int Channels(ZHostedDaeProcess& process);

    // Renders every frame of source into sink (Channels() channels, as many frames as the source
    // had); returns the frames written. Throws ZHostError for a process that is not real time or
    // has no outputs, a bad block size or an implausible latency.
    static std::int64_t RenderRealTime(ZHostedDaeProcess& process, ZAudioSource& source, ZAudioSink& sink,
                                       const ZDaeRenderOptions& options);
    // One offline pass of source into sink: the output, its dropped samples allowed for, until it
    // is as long as the source (within a bound). Throws ZHostError for a process that is not
    // offline or has no outputs, a bad block size, or a block the process refuses (with its error
    // code) or overfills; the pass is ended either way.
    static ZDaeOfflineResult RenderOffline(ZHostedDaeProcess& process, ZAudioSource& source, ZAudioSink& sink,
                                           const ZDaeRenderOptions& options);

    // The same for a clip held in memory.
    static ZAudioClip RenderRealTime(ZHostedDaeProcess& process, const ZAudioClip& input,
                                     const ZDaeRenderOptions& options);
    static ZDaeOfflineResult RenderOffline(ZHostedDaeProcess& process, const ZAudioClip& input,
                                           const ZDaeRenderOptions& options);
};

} // namespace osmy
