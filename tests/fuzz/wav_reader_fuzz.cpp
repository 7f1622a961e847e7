// Fuzz target for the hosts' WAV reading: the input is a file's content, read as purlane-host reads
// it (its own header walk, then the audio library in chunks to the end).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "ZHostError.h"
#include "ZWavFile.h"
#include "ZWavHeader.h"

namespace
{
volatile float gSink;

std::string FuzzPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/wav_reader_fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    const osmy::ZWavHeader header = osmy::ZWavHeader::Read(path);
    (void)header.Problem(path);
    (void)header.FramesAnnounced();
    try
    {
        osmy::ZWavReader reader(path);
        std::vector<float> left(4096), right(4096);
        float* channels[2] = {left.data(), right.data()};
        std::int64_t total = 0;
        for (std::int64_t got = 1; got > 0 && total < (1 << 22);)
        {
            got = reader.Read(channels, 4096);
            total += got;
            if (got > 0)
                gSink = left[static_cast<std::size_t>(got - 1)];
        }
        (void)reader.Shortfall();
    }
    catch (const osmy::ZHostError&)
    {
    }
    return 0;
}
