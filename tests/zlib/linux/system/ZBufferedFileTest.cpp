/*
 * Tests ZBufferedFile, which puts a fixed-size buffer in front of a ZFile. The fixture writes the
 * starting bytes into a file in a test folder, keeps the inner ZFile, and wraps it with a capacity
 * of 8, so a few dozen bytes are enough to fill, flush and refill the buffer several times. Open
 * takes a mode (1 reads, 2 writes, 3 does both in these tests) and Close or the destructor writes
 * out pending bytes. Cases cover write-out, reads in many chunk sizes, seeks past the end and
 * inside the buffer, empty files, read-write mode, reopening and error paths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "ZBufferedFile.h"
#include "ZException.h"
#include "ZFile.h"
#include "support/ZFileTestDir.h"

namespace osmy
{
namespace
{

// A small capacity makes short inputs cross buffer boundaries.
constexpr int kCapacity = 8;

// Bytes cycle through 26 letters starting at first, so each offset's byte is predictable:
// Pattern(3) is "abc", and offset 27 holds 'b'.
std::string Pattern(size_t n, char first = 'a')
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(first + i % 26);
    return s;
}

class ZBufferedFileTest : public ::testing::Test
{
protected:
    // A buffered file over a file holding the given bytes (none: no file yet).
    boost::shared_ptr<ZBufferedFile> Make(const std::string* bytes, int capacity = kCapacity)
    {
        // When bytes is null no file is written, so Open has to create it.
        path = dir.Path("buffered.raw");
        if (bytes)
            ZFileTestDir::Put(path, *bytes);
        inner = ZFileTestDir::File(path);
        return boost::make_shared<ZBufferedFile>(inner, capacity);
    }

    // Reading stops at the first short read; if the data ends exactly on a chunk, one more read
    // returns 0 and ends the loop.
    std::string ReadAll(ZBufferedFile& file, size_t chunk)
    {
        std::string out;
        std::vector<char> buf(chunk);
        for (;;)
        {
            const size_t got = file.Read(buf.data(), chunk);
            out.append(buf.data(), got);
            if (got < chunk)
                return out;
        }
    }

    ZFileTestDir dir;
    std::string path;
    ZFilePtr inner;
};

TEST_F(ZBufferedFileTest, WritesReachTheFileOnceFlushed)
{
    auto file = Make(nullptr);
    ASSERT_TRUE(file->Open(2, true));
    const std::string head = "abc", block = Pattern(2 * kCapacity, 'A');
    EXPECT_EQ(file->Write(head.data(), head.size()), head.size());
    EXPECT_EQ(file->Write(block.data(), block.size()), block.size());
    EXPECT_EQ(file->WriteInt32(0x01020304), 4u);
    EXPECT_EQ(file->WriteInt16(0x0506), 2u);
    // The position is 3 + 16 + 4 + 2 = 25 bytes.
    EXPECT_EQ(file->GetPosition(), 25);
    // Only whole buffers have gone out so far.
    EXPECT_EQ(file->GetSize(), 3 * kCapacity);
    // GetSize reports the 24 bytes of the three full buffers already written to the inner file,
    // while GetFlushedSize counts all 25, including the one byte still held in the buffer.
    EXPECT_EQ(file->GetFlushedSize(), 25);
    file->Close();
    // After Close the file holds every byte, with the integers written lowest byte first, as the
    // expected string shows.
    EXPECT_EQ(ZFileTestDir::Get(path), head + block + std::string("\x04\x03\x02\x01\x06\x05", 6));
}

TEST_F(ZBufferedFileTest, ZeroLengthWriteKeepsUnwrittenBytes)
{
    auto file = Make(nullptr);
    ASSERT_TRUE(file->Open(2, true));
    file->Write("hello", 5);
    // A zero-length write must not drop the five bytes still waiting in the buffer.
    file->Write("", 0);
    file->Close();
    EXPECT_EQ(ZFileTestDir::Get(path), "hello");
}

TEST_F(ZBufferedFileTest, EveryByteIsDeliveredOnceThenReadsReturnZero)
{
    const std::string data = Pattern(37);
    // The chunk sizes fall below, at, one above and well above the capacity, and 37 is not a
    // multiple of 8, so the last buffer fill is partial.
    for (size_t chunk : {1u, 3u, 8u, 9u, 100u})
    {
        auto file = Make(&data);
        ASSERT_TRUE(file->Open(1, false));
        EXPECT_EQ(ReadAll(*file, chunk), data) << "chunk " << chunk;
        EXPECT_TRUE(file->IsAtEnd());
        EXPECT_EQ(file->GetPosition(), 37);
        char c;
        EXPECT_EQ(file->Read(&c, 1), 0u);
        EXPECT_EQ(file->Read(&c, 1), 0u);
    }
}

TEST_F(ZBufferedFileTest, SeekingPastTheEndEntersTheEndState)
{
    const std::string data = Pattern(100);
    auto file = Make(&data);
    ASSERT_TRUE(file->Open(1, false));
    // Seeking past the end is clamped to the size: 500 becomes 100.
    EXPECT_EQ(file->Seek(500), 100);
    EXPECT_EQ(file->GetPosition(), 100);
    EXPECT_TRUE(file->IsAtEnd());
    char buf[4];
    EXPECT_EQ(file->Read(buf, 4), 0u);

    // The last byte is still there for a reader that asks for it.
    EXPECT_EQ(file->Seek(99), 99);
    // Seeking back to the last byte leaves the end state.
    EXPECT_FALSE(file->IsAtEnd());
    EXPECT_EQ(file->Read(buf, 4), 1u);
    EXPECT_EQ(buf[0], data[99]);
}

TEST_F(ZBufferedFileTest, ReadsAcrossTheBufferAndSeeksInsideIt)
{
    const std::string data = Pattern(20);
    auto file = Make(&data);
    ASSERT_TRUE(file->Open(1, false));
    EXPECT_EQ(file->Seek(5), 5);
    char buf[10];
    EXPECT_EQ(file->Read(buf, 10), 10u); // spans the end of the buffer
    EXPECT_EQ(std::string(buf, 10), data.substr(5, 10));
    EXPECT_EQ(file->Seek(14), 14); // inside the current buffer
    int16_t value = 0;
    EXPECT_EQ(file->ReadInt16(value), 2u);
    // ReadInt16 puts data[14] in the low byte and data[15] in the high byte.
    EXPECT_EQ(value, static_cast<int16_t>(data[14] | (data[15] << 8)));
    EXPECT_THROW(file->Seek(-1), ZException);
    // The failed negative seek leaves the position at 16, where the 16-bit read ended.
    EXPECT_EQ(file->GetPosition(), 16);
}

TEST_F(ZBufferedFileTest, SeekOnAnEmptyFileDoesNothing)
{
    const std::string empty;
    for (int mode : {1, 2, 3})
    {
        auto file = Make(&empty);
        ASSERT_TRUE(file->Open(mode, false));
        EXPECT_EQ(file->Seek(7), 0) << "mode " << mode;
        EXPECT_EQ(file->GetPosition(), 0) << "mode " << mode;
        EXPECT_FALSE(file->IsAtEnd());
        // Mode 2 skips the read, since reading a write-only buffered file throws.
        if (mode != 2)
        {
            char c;
            EXPECT_EQ(file->Read(&c, 1), 0u);
        }
    }
}

TEST_F(ZBufferedFileTest, ReadWriteModeOverwritesAndAppends)
{
    const std::string data = Pattern(12);
    auto file = Make(&data);
    ASSERT_TRUE(file->Open(3, false));
    file->Seek(4);
    file->Write("XY", 2);
    char buf[3];
    // The write filled offsets 4 and 5, so reading continues at offset 6 with the file's own
    // bytes.
    EXPECT_EQ(file->Read(buf, 3), 3u); // bytes after the write come from the file
    EXPECT_EQ(std::string(buf, 3), data.substr(6, 3));
    file->Seek(1000);
    // The seek to 1000 is clamped to the size of 12, so "END" lands at offsets 12 to 14.
    file->Write("END", 3); // appended after the last byte, never over it
    file->Seek(0);
    EXPECT_EQ(ReadAll(*file, 5), data.substr(0, 4) + "XY" + data.substr(6) + "END");
    file->Close();
    EXPECT_EQ(ZFileTestDir::Get(path), data.substr(0, 4) + "XY" + data.substr(6) + "END");
}

TEST_F(ZBufferedFileTest, ReopeningForgetsTheOldBuffer)
{
    const std::string data = "old-data";
    auto file = Make(&data);
    ASSERT_TRUE(file->Open(1, false));
    char buf[8];
    EXPECT_EQ(file->Read(buf, 3), 3u);
    file->Close();
    ZFileTestDir::Put(path, "new-data");
    // The second Open must throw away the buffered "old" bytes; otherwise the first reads would
    // return stale data.
    ASSERT_TRUE(file->Open(1, false));
    EXPECT_EQ(ReadAll(*file, 8), "new-data");
}

TEST_F(ZBufferedFileTest, WriteOnlyReadsRaiseAndWholeFileCallsReachTheInnerFile)
{
    auto file = Make(nullptr);
    ASSERT_TRUE(file->Open(2, true));
    char c;
    try
    {
        file->Read(&c, 1);
        ADD_FAILURE() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Unable to read from write-only buffered file.");
    }
    EXPECT_EQ(file->GetMode(), 2);
    // Handle, path and equality are answered by the inner file.
    EXPECT_EQ(file->GetHandle(), inner->GetHandle());
    EXPECT_EQ(file->GetPath().ToUTF8String(), path);
    EXPECT_TRUE(file->Equals(inner));
    file->Write("kept", 4);
    // Dropping the last reference runs the destructor, which writes out "kept" and closes the
    // inner file.
    file.reset(); // the destructor writes out and closes the inner file
    EXPECT_FALSE(inner->IsOpen());
    EXPECT_EQ(ZFileTestDir::Get(path), "kept");

    // A null inner file or a capacity of 0 makes the constructor throw.
    EXPECT_THROW(ZBufferedFile(ZFileBasePtr(), 16), ZException);
    EXPECT_THROW(ZBufferedFile(inner, 0), ZException);
}

} // namespace
} // namespace osmy
