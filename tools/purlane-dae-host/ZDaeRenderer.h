#pragma once

// Renders a clip through a hosted DAE process. Real time: host blocks with a
// channel-presence pattern, the reported latency compensated so the output
// lines up with the input. Offline: one pass in blocks, the process dropping
// its latency itself; the per-block results are kept.

#include "ZHostedDaeProcess.h"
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
    ZAudioClip clip;
    std::vector<std::int32_t> blockResults; // what each block gave back
    std::int64_t dropped = 0;               // samples fed that gave no output
};

class ZDaeRenderer
{
public:
    static constexpr std::int32_t kMaxBlockSize = 65536;

    // Throws ZHostError for a process that is not real time or a bad block size.
    static ZAudioClip RenderRealTime(ZHostedDaeProcess& process, const ZAudioClip& input,
                                     const ZDaeRenderOptions& options);
    // Throws ZHostError for a process that is not offline, a bad block size, or a block the
    // process refuses (with its error code).
    static ZDaeOfflineResult RenderOffline(ZHostedDaeProcess& process, const ZAudioClip& input,
                                           const ZDaeRenderOptions& options);
};

} // namespace osmy
