/*
 * Checks ZRawData, which maps a headerless file of interleaved big-endian integer samples to float
 * frames. Each test builds its file in the fixture's scratch directory, wraps it as a ZFile, and
 * opens it with a sample rate, channel count, byte width and mode. Mode 1 is used to read, mode 2
 * to write into a file it treats as empty, and mode 3 to do both. The cases cover length taken
 * from the file size, refused formats, reads past the end and into a truncated file, and decoding
 * and saturating encoding at each width. They also cover per-channel buffer checks, readers and
 * writers sharing one ZFile, and offsets past 4 GiB.
 */
#include "AudioDataTestSupport.h"

#include "support/ZFileTestDir.h"
#include "zlib/common/ExpectZException.h"

#include "ZBufferedFile.h"
#include "ZException.h"
#include "ZFile.h"
#include "ZRawData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

using namespace osmy;
using namespace osmy::test;

namespace {

class ZRawDataTest : public ::testing::Test
{
protected:
    // Writes the bytes to a file in the scratch directory and returns a file object for that path;
    // each call with the default name replaces the same a.raw.
    ZFilePtr FileWith(const std::string& bytes, const std::string& name = "a.raw")
    {
        const std::string path = mDir.Path(name);
        ZFileTestDir::Put(path, bytes);
        return ZFileTestDir::File(path);
    }
    // Narrows each value to char, so bytes from 0x80 to 0xFF can be listed as plain ints whatever
    // the signedness of char.
    static std::string Bytes(std::initializer_list<int> values)
    {
        std::string s;
        for (int v : values)
            s.push_back(static_cast<char>(v));
        return s;
    }

    ZFileTestDir mDir;
};

} // namespace

TEST_F(ZRawDataTest, LengthFollowsTheFileSize)
{
    struct Row
    {
        int channels, width, mode;
        std::size_t bytes;
        int64_t length;
    };
    // Length is the byte count divided by channels times width, with any partial frame dropped:
    // 1001 / (2 x 2) gives 250, 10 / 3 gives 3 and 33 / 16 gives 2. Mode 2 reports 0 even over a
    // 1000-byte file.
    const Row rows[] = {
        {2, 2, 1, 1000, 250}, {2, 2, 1, 1001, 250}, {1, 3, 3, 10, 3}, {4, 4, 1, 33, 2}, {1, 1, 1, 0, 0},
        {2, 2, 2, 1000, 0}, // written from the start
    };
    for (const Row& row : rows) {
        ZRawData raw(FileWith(std::string(row.bytes, '\x01')), 44100.0f, row.channels, row.width, row.mode);
        EXPECT_EQ(raw.GetLength(), row.length) << row.channels << "x" << row.width << " " << row.bytes;
        EXPECT_EQ(raw.GetMode(), row.mode);
        EXPECT_EQ(raw.GetPosition(), 0);
    }
}

TEST_F(ZRawDataTest, FormatsOutsideOneToFourAndBadModesAreRefused)
{
    ZFilePtr file = FileWith("abcd");
    // Both the channel count and the byte width must lie in 1..4; the failing pair is streamed
    // into the message so a failure names it.
    for (auto [channels, width] : {std::pair{0, 2}, {5, 2}, {2, 0}, {2, 5}, {-1, 1}})
        EXPECT_THROW(ZRawData(file, 44100.0f, channels, width, 1), ZException) << channels << "x" << width;
    EXPECT_THROW(ZRawData(file, 44100.0f, 1, 2, 7), ZException);
    // A null file is refused at construction as well.
    EXPECT_THROW(ZRawData(nullptr, 44100.0f, 1, 2, 1), ZException);
}

TEST_F(ZRawDataTest, ReadPastTheEndReturnsWhatIsThereAndClearsTheBuffers)
{
    // 1000 bytes at 2 channels x 2 bytes make 250 frames, so a 100-frame read from frame 200 gets
    // only 50, and the position stops at the end rather than at 300.
    ZRawData raw(FileWith(std::string(1000, '\x10')), 44100.0f, 2, 2, 1);
    Channels buffers(2, 100, 9.0f);
    EXPECT_EQ(raw.Read(buffers.get(), 2, 100, 200), 50);
    EXPECT_EQ(raw.GetPosition(), 250);
    for (int c = 0; c < 2; ++c) {
        // Each sample is the bytes 0x10 0x10 read as 0x1010 and divided by 32767; from index 50
        // on, the 9.0 fill is overwritten with silence.
        EXPECT_FLOAT_EQ(buffers.at(c, 49), 0x1010 / 32767.0f);
        EXPECT_EQ(buffers.at(c, 50), 0.0f);
        EXPECT_EQ(buffers.at(c, 99), 0.0f);
    }
    buffers[0].Fill(9.0f);
    // A negative start reads nothing but still clears the buffer it was handed.
    EXPECT_EQ(raw.Read(buffers.get(), 2, 100, -1), 0);
    EXPECT_EQ(buffers.at(0, 0), 0.0f);

    // SetPosition clamps into 0..length: 5000 becomes 250 and -7 becomes 0.
    raw.SetPosition(5000);
    EXPECT_EQ(raw.GetPosition(), 250);
    raw.SetPosition(-7);
    EXPECT_EQ(raw.GetPosition(), 0);
}

TEST_F(ZRawDataTest, EachWidthDecodesBigEndianTwosComplement)
{
    struct Row
    {
        int width;
        std::string bytes;
        std::vector<float> samples;
    };
    const float big = 2147483647.0f;
    // Width 1 divides by 128, so 0x80 is -1 and 0xC0 is -0.5. Width 2 divides by 32767, so 0x7FFF
    // is 1 and 0x8001 is -1. Width 3 is scaled as if it filled the top three bytes of 32 bits, so
    // 0x7FFFFF reads (2^31 - 256) / (2^31 - 1). Width 4 uses the whole 32-bit value, so 0x00000100
    // reads 256 / big and 0xFFFFFFFF reads -1 / big.
    const std::vector<Row> rows = {
        {1, Bytes({0x80, 0x7F, 0x00, 0xC0}), {-1.0f, 127 / 128.0f, 0.0f, -0.5f}},
        {2, Bytes({0x7F, 0xFF, 0x80, 0x01, 0xFF, 0xFF}), {1.0f, -1.0f, -1 / 32767.0f}},
        {3, Bytes({0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00}), {static_cast<float>((2147483648.0 - 256) / 2147483647.0), -1.0f}},
        {4, Bytes({0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), {256 / big, -1 / big}},
    };
    for (const Row& row : rows) {
        ZRawData raw(FileWith(row.bytes), 44100.0f, 1, row.width, 1);
        Channels buffers(1, 8, 5.0f);
        const int64_t n = static_cast<int64_t>(row.samples.size());
        // The buffer holds 8 frames but at most 4 are asked for, so index n shows whether the read
        // touched anything beyond its count.
        ASSERT_EQ(raw.Read(buffers.get(), 1, n, 0), n) << "width " << row.width;
        for (int64_t i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ(buffers.at(0, i), row.samples[static_cast<std::size_t>(i)]) << "width " << row.width;
        EXPECT_EQ(buffers.at(0, n), 5.0f) << "a full read leaves the rest of the buffer alone";
    }
}

TEST_F(ZRawDataTest, WritesSaturateClipTheCallerAndReadBackAtEveryWidth)
{
    const std::vector<float> in = {1.5f, 1.0f, -1.0f, 0.5f, -0.25f, 0.0f};
    // Indexed by width: the largest positive code at that width, 0x7F followed by 0xFF bytes.
    const char* loudest[] = {"", "\x7F", "\x7F\xFF", "\x7F\xFF\xFF", "\x7F\xFF\xFF\xFF"};
    for (int width = 1; width <= 4; ++width) {
        SCOPED_TRACE(width);
        const std::string path = mDir.Path("w" + std::to_string(width) + ".raw");
        {
            // This block closes the writer before its bytes are read back from disk.
            ZRawData raw(ZFileTestDir::File(path), 44100.0f, 2, width, 2);
            Channels buffers(2, static_cast<uint32_t>(in.size()));
            for (int c = 0; c < 2; ++c)
                std::copy(in.begin(), in.end(), buffers[c].GetData());
            EXPECT_EQ(raw.Write(buffers.get(), 2, 6), 6);
            EXPECT_EQ(buffers.at(0, 0), 1.0f) << "the caller's samples are clipped in place";
            EXPECT_EQ(raw.GetLength(), 6);
            EXPECT_EQ(raw.GetPosition(), 6);
            raw.CloseFile();
        }
        const std::string bytes = ZFileTestDir::Get(path);
        // Six frames of two interleaved channels at width bytes each, e.g. 48 bytes at width 4.
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(6 * 2 * width));
        // +1.5 and +1.0 store the largest value, never a wrapped one.
        EXPECT_EQ(bytes.substr(0, width), std::string(loudest[width], width));
        // Offset 2 x width is frame 1 of channel 0, because the two channels are interleaved frame
        // by frame.
        EXPECT_EQ(bytes.substr(2 * width, width), std::string(loudest[width], width));

        ZRawData back(ZFileTestDir::File(path), 44100.0f, 2, width, 1);
        Channels out(2, 6);
        ASSERT_EQ(back.Read(out.get(), 2, 6, 0), 6);
        // One quantisation step is the tolerance: 1/128 at 8 bits, 1/32767 at 16, and a fixed 1e-6
        // for the wider widths.
        const float step = width == 1 ? 1 / 128.0f : width == 2 ? 1 / 32767.0f : 1e-6f;
        // Starts at 1, because sample 0 was 1.5 and comes back as 1.0.
        for (int i = 1; i < 6; ++i)
            EXPECT_NEAR(out.at(1, i), in[static_cast<std::size_t>(i)], step) << i;
        // -1.0 comes back as exactly -1.0 at every width.
        EXPECT_EQ(out.at(0, 2), -1.0f);
    }
}

TEST_F(ZRawDataTest, EachCallNeedsABufferPerChannel)
{
    // 40 bytes at 2 channels x 2 bytes give 10 frames; mode 3 lets the same object read and write.
    ZRawData raw(FileWith(std::string(40, '\0')), 44100.0f, 2, 2, 3);
    Channels one(1, 10);
    // One buffer for two channels throws code 0 from both Read and Write, and the length is left
    // at 10.
    ExpectZException([&] { raw.Read(one.get(), 1, 10, 0); }, 0, "please pass a buffer per channel");
    ExpectZException([&] { raw.Write(one.get(), 1, 10); }, 0, "please pass a buffer per channel");
    EXPECT_EQ(raw.GetLength(), 10);

    Channels shortOnes(2, 4, 0.25f);
    // Buffers of 4 frames cap a 10-frame request at 4, for reading and for writing alike.
    EXPECT_EQ(raw.Read(shortOnes.get(), 2, 10, 0), 4) << "never past the end of a buffer";
    EXPECT_EQ(raw.Write(shortOnes.get(), 2, 10), 4);
}

TEST_F(ZRawDataTest, AFileCutShortReadsSilenceAndCountsIt)
{
    const std::string path = mDir.Path("cut.raw");
    const int64_t frames = 300000; // mono 16-bit, more than one file buffer
    // 600000 bytes of 0x40, so every sample reads 0x4040 / 32767.
    ZFileTestDir::Put(path, std::string(2 * frames, '\x40'));
    ZRawData raw(ZFileTestDir::File(path), 44100.0f, 1, 2, 1);
    ASSERT_EQ(raw.GetLength(), frames);
    const int64_t at = 290000;
    // The file shrinks only after the reader has opened it, to 580081 bytes, while the reader
    // still reports 300000 frames.
    std::filesystem::resize_file(path, 2 * (at + 40) + 1); // 40 frames and half of one remain there
    Channels buffers(1, 100, 3.0f);
    // The read still returns the 100 frames asked for. 40 come from the file; the other 60,
    // including the frame of which only one byte remains, are silence and are counted by
    // GetMissingFrames.
    EXPECT_EQ(raw.Read(buffers.get(), 1, 100, at), 100);
    EXPECT_FLOAT_EQ(buffers.at(0, 39), 0x4040 / 32767.0f);
    for (int i = 40; i < 100; ++i)
        ASSERT_EQ(buffers.at(0, i), 0.0f) << "silence, not garbage, at " << i;
    EXPECT_EQ(raw.GetMissingFrames(), 60);
}

TEST_F(ZRawDataTest, AReaderAndAWriterOfOneFileKeepTheirOwnFiles)
{
    ZFilePtr file = ZFileTestDir::File(mDir.Path("shared.raw"));
    // The writer in mode 2 and the later reader in mode 1 are handed the same ZFile object.
    ZRawData writer(file, 44100.0f, 1, 2, 2);
    Channels ramp(1, 300);
    for (int i = 0; i < 300; ++i)
        ramp[0].GetData()[i] = static_cast<float>(i) / 1000.0f;
    writer.Write(ramp.get(), 1, 300);
    // Flush puts the first 300 frames on disk before the reader opens and measures the length.
    writer.Flush();

    ZRawData reader(file, 44100.0f, 1, 2, 1);
    ASSERT_EQ(reader.GetLength(), 300);
    boost::shared_ptr<ZAudioData> copy = writer.ReadOnlyCopy();
    ASSERT_EQ(copy->GetLength(), 300);
    writer.Write(ramp.get(), 1, 300); // the writer goes on after the reader opened
    writer.CloseFile();
    EXPECT_FALSE(file->IsOpen()) << "the caller's file object is left as it was";

    Channels out(1, 300);
    // Both the reader and the read-only copy still give the first 300 samples, each within one
    // 16-bit step of i / 1000.
    for (ZAudioData* source : {static_cast<ZAudioData*>(&reader), copy.get()}) {
        ASSERT_EQ(source->Read(out.get(), 1, 300, 0), 300);
        for (int i = 0; i < 300; ++i)
            ASSERT_NEAR(out.at(0, i), i / 1000.0f, 1 / 32767.0f) << i;
    }
    // A fresh reader sees all 600 frames the writer put down.
    EXPECT_EQ(ZRawData(file, 44100.0f, 1, 2, 1).GetLength(), 600);
}

TEST_F(ZRawDataTest, OffsetsBeyondFourGigabytes)
{
    const std::string path = mDir.Path("big.raw");
    // One byte per frame, so frame numbers equal byte offsets; 2^32 + 1000 frames need a 64-bit
    // position.
    const int64_t frames = (int64_t{1} << 32) + 1000; // mono 8-bit: one byte per frame
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // ftruncate extends the file without writing its bytes, and the extended bytes read as
        // zero; only the marker at 2^32 + 7 is written.
        ASSERT_EQ(::ftruncate(fd, frames), 0) << "a sparse file of more than 4 GiB";
        const char mark = 0x40;
        ASSERT_EQ(::pwrite(fd, &mark, 1, (int64_t{1} << 32) + 7), 1);
        ::close(fd);
    }
    ZRawData raw(ZFileTestDir::File(path), 8000.0f, 1, 1, 3);
    ASSERT_EQ(raw.GetLength(), frames);
    Channels buffers(1, 4);
    // Frame 2^32 + 6 reads 0, and the marker 0x40 at the next frame reads 64 / 128 = 0.5; four
    // frames move the position to 2^32 + 10.
    ASSERT_EQ(raw.Read(buffers.get(), 1, 4, (int64_t{1} << 32) + 6), 4);
    EXPECT_EQ(buffers.at(0, 0), 0.0f);
    EXPECT_EQ(buffers.at(0, 1), 0.5f);
    EXPECT_EQ(raw.GetPosition(), (int64_t{1} << 32) + 10);

    buffers[0].Fill(-0.5f);
    // Writing 4 frames from two before the end overwrites 2 and appends 2, so the length and the
    // file size both grow by 2.
    raw.SetPosition(frames - 2);
    EXPECT_EQ(raw.Write(buffers.get(), 1, 4), 4);
    EXPECT_EQ(raw.GetLength(), frames + 2);
    raw.CloseFile();
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), frames + 2);
}
