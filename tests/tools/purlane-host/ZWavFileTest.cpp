#include "ZWavFile.h"
#include "ZWavHeader.h"

#include "HostTestSupport.h"
#include "support/ZFileTestDir.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace osmy;
using namespace osmy::hosttest;

namespace
{
constexpr int kDouble = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;

// Writes frames of a ramp through the writer, promising `promised` frames.
void WriteRamp(const std::string& path, int format, std::int64_t promised, std::int64_t frames)
{
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (std::size_t k = 0; k < samples.size(); ++k)
        samples[k] = static_cast<float>(k % 100) / 200.0f;
    const float* channels[2] = {samples.data(), samples.data()};
    ZWavWriter writer(path, 48000, 2, format, promised);
    writer.Write(channels, frames);
    writer.Commit();
}
} // namespace

// An output that may pass WAV's 4 GiB is RF64; an RF64 or W64 source keeps its container.
TEST(ZWavFileTest, OutputsThatMayPassFourGibibytesAreRf64)
{
    // 2 channels of 8 bytes: 16 bytes a frame; the writer allows 4096 bytes of headers.
    const std::int64_t fits = (0xFFFFFFFFll - 4096) / 16;
    const struct
    {
        int source;
        std::int64_t frames;
        int container;
    } cases[] = {{kDouble, fits, SF_FORMAT_WAV},
                 {kDouble, fits + 1, SF_FORMAT_RF64},
                 {kDouble, 278400000, SF_FORMAT_RF64}, // 1 h 36 min at 48 kHz
                 {kDouble, -1, SF_FORMAT_RF64},        // unknown: RF64 that stays WAV when small
                 {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 1000, SF_FORMAT_WAV},
                 {SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1000, SF_FORMAT_RF64},
                 {SF_FORMAT_W64 | SF_FORMAT_FLOAT, 1000, SF_FORMAT_W64},
                 {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1000, SF_FORMAT_WAV}};
    for (const auto& c : cases)
        EXPECT_EQ(ZWavFile::OutputContainer(c.source, 2, c.frames), c.container) << c.frames;

    // The header of an output promised that long, with a few frames written (no gigabytes).
    ZFileTestDir dir;
    const std::string big = dir.Path("big.wav"), unknown = dir.Path("unknown.wav"), kept = dir.Path("kept.wav");
    WriteRamp(big, kDouble, 278400000, 1000);
    WriteRamp(unknown, kDouble, -1, 1000);
    WriteRamp(kept, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1000, 1000);
    EXPECT_EQ(Bytes(big).substr(0, 4), "RF64");
    EXPECT_EQ(Bytes(unknown).substr(0, 4), "RIFF");
    EXPECT_EQ(Bytes(kept).substr(0, 4), "RF64");
    const ZWavHeader header = ZWavHeader::Read(big);
    EXPECT_TRUE(header.dataSizeKnown);
    EXPECT_EQ(header.dataAnnounced, 16000u);
    for (const std::string& path : {big, unknown})
    {
        const ZAudioClip clip = ZWavFile::Read(path);
        EXPECT_EQ(clip.Frames(), 1000) << path;
        EXPECT_FLOAT_EQ(clip.channels[1][99], 99.0f / 200.0f) << path;
    }
    const ZAudioClip clip = ZWavFile::Read(kept);
    EXPECT_EQ(clip.Frames(), 1000);
    EXPECT_EQ(clip.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
}
