// Fuzz target for the hosts' WAV reading: the input is a file's content, read as purlane-host reads
// it (its own chunk walk, then the audio library in chunks to the end, then the chunks after the
// audio), from a file and from a pipe.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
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

// Reads path as the hosts' render does: the samples to the end, then what follows them.
void ReadAll(const std::string& path)
{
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
        (void)reader.Finish();
        (void)reader.Shortfall();
    }
    catch (const osmy::ZHostError&)
    {
    }
}

// The same bytes through a pipe, read as a stream is (in order, on after the audio). The pipe
// holds them all at once, so no thread need write it.
void ReadPiped(const uint8_t* data, size_t size)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    bool whole = fcntl(fds[1], F_SETPIPE_SZ, 1 << 20) >= static_cast<int>(size);
    for (size_t done = 0; whole && done < size;)
    {
        const ssize_t n = write(fds[1], data + done, size - done);
        whole = n > 0;
        done += whole ? static_cast<size_t>(n) : 0;
    }
    close(fds[1]);
    if (whole)
        ReadAll("/proc/self/fd/" + std::to_string(fds[0]));
    close(fds[0]);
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
    ReadAll(path);
    ReadPiped(data, size);
    return 0;
}
