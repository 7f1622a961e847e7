// Fuzzes the DAE process's 'xmlC' state chunk load: the 56-byte header with
// its size field, then the state text, into one started real-time process
// built from the embedded processing description. A chunk that is refused
// must leave the state as it was.
#include "CTemplateProcess.h"
#include "MorvaneProduct.h"
#include "ZAlert.h"
#include "ZPluginModule.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class QuietAlerts : public osmy::ZAlertSink
{
public:
    bool Show(const std::string&, const std::string&, int) override { return true; }
};

class NullHost : public osmy::dae::IDAEHostProcess
{
public:
    void ControlValueChanged(std::int32_t, std::int32_t) override {}
    void TouchBegan(std::int32_t) override {}
    void TouchEnded(std::int32_t) override {}
};

constexpr osmy::dae::OSType kStateChunk = osmy::dae::FourCC('x', 'm', 'l', 'C');

osmy::CTemplateProcessRTAS* Process()
{
    static osmy::CTemplateProcessRTAS* process = [] {
        osmy::SetAlertSink(boost::shared_ptr<osmy::ZAlertSink>(new QuietAlerts));
        osmy::ZPluginModule::Attach(&osmy::RegisterMorvaneCommands);
        static NullHost host;
        auto* made = new osmy::CTemplateProcessRTAS();
        if (made->Initialize(&host, 256, 44100.0) != osmy::dae::kDAENoErr)
            std::abort();
        return made;
    }();
    return process;
}

std::vector<unsigned char> Chunk(osmy::CTemplateProcessRTAS& process)
{
    std::int32_t size = 0;
    process.GetChunkSize(kStateChunk, &size);
    std::vector<osmy::dae::DAEChunkHeader> chunk(static_cast<std::size_t>(size) / sizeof(osmy::dae::DAEChunkHeader) + 1);
    chunk[0].fSize = size;
    if (process.GetChunk(kStateChunk, chunk.data()) != osmy::dae::kDAENoErr)
        return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
    return std::vector<unsigned char>(bytes, bytes + chunk[0].fSize);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    osmy::CTemplateProcessRTAS& process = *Process();
    static const std::vector<unsigned char> before = Chunk(process);
    // Odd first bytes get a size field that matches the input; even ones keep the input's own.
    std::vector<osmy::dae::DAEChunkHeader> chunk((size + 56) / sizeof(osmy::dae::DAEChunkHeader) + 1);
    auto* bytes = reinterpret_cast<unsigned char*>(chunk.data());
    std::int32_t held = static_cast<std::int32_t>(size);
    if (size > 0 && (data[0] & 1)) {
        std::memcpy(bytes + 56, data, size);
        chunk[0].fSize = static_cast<std::int32_t>(size + 56);
        held += 56;
    } else if (size > 0) {
        std::memcpy(bytes, data, size);
    }
    const std::vector<unsigned char> current = Chunk(process);
    if (process.SetChunk(kStateChunk, chunk.data(), held) != osmy::dae::kDAENoErr) {
        // Refused: nothing changed.
        if (Chunk(process) != current)
            std::abort();
    } else {
        // Accepted: back to the starting state for the next input.
        std::vector<osmy::dae::DAEChunkHeader> reset(before.size() / sizeof(osmy::dae::DAEChunkHeader) + 1);
        std::memcpy(reset.data(), before.data(), before.size());
        process.SetChunk(kStateChunk, reset.data(), static_cast<std::int32_t>(before.size()));
    }
    return 0;
}
