/*
 * Serves the module report chunk: both its size and its contents come from ZModuleReport::Describe
 * of the processing application, with the text written after the chunk header and no terminator.
 */
#include "CTemplateProcess.h"

#include "ZModuleReport.h"
#include "ZPlugin.h"

#include <cstring>
#include <string>

namespace osmy {

// The build stops unless this id and ZModuleReport's agree.
static_assert(CTemplateProcess::kReportChunkID == ZModuleReport::kDaeChunkID, "one id for the report chunk");

dae::DAEErr CTemplateProcess::ReportSize(std::int32_t* size)
{
    HostCall call(*this);
    ZPlugin* app = GetProcessingApp();
    // Before the processing application exists there is no report to give.
    if (!app)
        return dae::kDAEErrNotInitialized;
    if (size)
        *size = dae::kChunkHeaderSize + static_cast<std::int32_t>(ZModuleReport::Describe(*app).size());
    return dae::kDAENoErr;
}

dae::DAEErr CTemplateProcess::FillReport(dae::DAEChunkHeader* chunk)
{
    if (!chunk)
        return dae::kDAENoErr;
    HostCall call(*this);
    ZPlugin* app = GetProcessingApp();
    if (!app)
        return dae::kDAEErrNotInitialized;
    const std::string text = ZModuleReport::Describe(*app);
    // Describe runs again here, so text longer than the host's room gives kDAEErrBadChunk.
    if (chunk->fSize - dae::kChunkHeaderSize < static_cast<std::int32_t>(text.size()))
        return dae::kDAEErrBadChunk;
    std::memcpy(reinterpret_cast<char*>(chunk) + dae::kChunkHeaderSize, text.data(), text.size());
    chunk->fSize = dae::kChunkHeaderSize + static_cast<std::int32_t>(text.size());
    chunk->fChunkID = kReportChunkID;
    return dae::kDAENoErr;
}

} // namespace osmy
