/*
 * Exercises ZBuffer, a named block of float samples with a sample rate. Construction rounds the
 * capacity up to a multiple of four and zeroes and aligns the storage, lengths and ranges are
 * checked before anything changes, and copies take the shorter length. Integer loads and stores
 * scale, truncate and saturate, while float transfers move bit patterns unchanged over strides and
 * offsets. Every transfer checks its count first, and a refused one changes nothing. Save writes
 * an XML buffer element whose data is hex text; Restore reads that form or an older one with a
 * decimal attribute per sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "ZBuffer.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"
#include "ZException.h"
#include "ExpectZException.h"

using namespace osmy;

namespace {

// Reads a float's bit pattern, so that checks can tell -0.0 from 0.0 and compare NaNs, which never
// compare equal as floats.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Writes v into the first samples without checking the length; every caller here passes exactly as
// many values as the buffer holds.
void SetSamples(ZBuffer& b, const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        b.GetData()[i] = v[i];
}

// Only the first GetLength samples, not the spare capacity.
std::vector<float> Samples(const ZBuffer& b)
{
    return std::vector<float>(b.GetData(), b.GetData() + b.GetLength());
}

} // namespace

TEST(ZBufferTest, CapacityRoundsUpAndStorageIsZeroedAndAligned)
{
    const struct {
        uint32_t length, capacity;
    } cases[] = {{1, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {513, 516}};
    for (const auto& c : cases) {
        ZBuffer b(c.length, "ZBuffer");
        EXPECT_EQ(b.GetLength(), c.length);
        EXPECT_EQ(b.GetCapacity(), c.capacity);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetData()) % 16, 0u);
        for (uint32_t i = 0; i < c.capacity; ++i)
            EXPECT_EQ(Bits(b.GetData()[i]), 0u) << "length " << c.length << " sample " << i;
    }
    ZBuffer named(2, "mWindow");
    EXPECT_STREQ(named.GetName(), "mWindow");
    EXPECT_EQ(named.GetSampleRate(), 0.0f);
    // A null name is kept as null rather than replaced.
    ZBuffer unnamed(2, nullptr);
    EXPECT_EQ(unnamed.GetName(), nullptr);
}

TEST(ZBufferTest, ImproperSizesAreRefused)
{
    const std::string improper = "Error Trying to create a buffer of improper size.";
    ExpectZException([] { ZBuffer b(0, "x"); }, -1, improper);
    // Rounding up wraps to 0 at the top of the range.
    ExpectZException([] { ZBuffer b(0xFFFFFFFDu, "x"); }, -1, improper);
    ZBuffer b(4, "x");
    b.GetData()[0] = 7.0f;
    ExpectZException([&] { b.SetLength(0); }, -1, improper);
    // A refused resize leaves the buffer as it was.
    EXPECT_EQ(b.GetLength(), 4u);
    EXPECT_EQ(b.GetData()[0], 7.0f);
    // Growing to 9 rounds the capacity up to 12.
    b.SetLength(9);
    EXPECT_EQ(b.GetLength(), 9u);
    EXPECT_EQ(b.GetCapacity(), 12u);
}

TEST(ZBufferTest, FillClearAndRanges)
{
    ZBuffer b(6, "x");
    b.Fill(2.0f);
    EXPECT_EQ(Samples(b), std::vector<float>(6, 2.0f));
    // Index 6 is the first spare sample of capacity 8; Fill stops at the length.
    EXPECT_EQ(b.GetData()[6], 0.0f); // spare samples untouched
    // FromStartLength(1, 2) clears samples 1 and 2, and ZRange(4, 6) covers samples 4 and 5.
    b.ClearRange(ZRange::FromStartLength(1, 2));
    b.FillRange(-1.0f, ZRange(4, 6)); // start and exclusive end
    EXPECT_EQ(Samples(b), (std::vector<float>{2, 0, 0, 2, -1, -1}));
    // The two-number form clears one sample starting at 3.
    b.ClearRange(3, 1);
    EXPECT_EQ(Samples(b), (std::vector<float>{2, 0, 0, 0, -1, -1}));
    b.Clear();
    EXPECT_EQ(Samples(b), std::vector<float>(6, 0.0f));
}

TEST(ZBufferTest, RangesOutsideTheBufferAreRefused)
{
    ZBuffer b(6, "x");
    // Each range is refused for length 6: a negative start; 0 + 7 and 5 + 2, which pass the end; a
    // start of 7, past the end even though the range is empty; a negative length; and a length so
    // large that start plus length would overflow an int64.
    const ZRange bad[] = {ZRange::FromStartLength(-1, 2), ZRange::FromStartLength(0, 7),
                          ZRange::FromStartLength(5, 2), ZRange::FromStartLength(7, 0),
                          ZRange::FromStartLength(2, -1),
                          ZRange::FromStartLength(1, std::numeric_limits<int64_t>::max())};
    ZBuffer src(6, "src");
    for (const ZRange& r : bad) {
        SCOPED_TRACE(r.GetStart());
        ExpectZException([&] { b.ClearRange(r); }, -1, "Range outside the Zbuffer.");
        ExpectZException([&] { b.FillRange(1.0f, r); }, -1, "Range outside the Zbuffer.");
        // Here the range is checked against the source.
        ExpectZException([&] { b.CopyRange(src, r, 0); }, -1, "Range outside the Zbuffer.");
    }
    // The destination side of a copy is checked too.
    ExpectZException([&] { b.CopyRange(src, ZRange::FromStartLength(0, 3), 4); }, -1, "Range outside the Zbuffer.");
    // Start 6 with length 0 ends exactly at the length and is accepted.
    b.ClearRange(ZRange::FromStartLength(6, 0)); // empty range at the end is fine
}

TEST(ZBufferTest, CopyTakesTheShorterLengthEitherWay)
{
    ZBuffer longer(10, "long");
    ZBuffer shorter(4, "short");
    for (int i = 0; i < 10; ++i)
        longer.GetData()[i] = static_cast<float>(i + 1);
    // Only four samples fit, so 1 to 4 are copied.
    shorter.Copy(longer);
    EXPECT_EQ(Samples(shorter), (std::vector<float>{1, 2, 3, 4}));
    shorter.Fill(-1.0f);
    // The pointer form behaves the same way: only the four samples of the shorter source are
    // written, and 5 to 10 stay.
    longer.Copy(&shorter);
    EXPECT_EQ(Samples(longer), (std::vector<float>{-1, -1, -1, -1, 5, 6, 7, 8, 9, 10}));

    ZBuffer dst(6, "dst");
    // Three samples from index 5 of longer, with values 6, 7 and 8, go to index 2 of dst; the rest
    // of dst stays zero.
    dst.CopyRange(&longer, 5, 3, 2);
    EXPECT_EQ(Samples(dst), (std::vector<float>{0, 0, 6, 7, 8, 0}));
}

TEST(ZBufferTest, ClipPeakAndMaximum)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ZBuffer b(5, "x");
    SetSamples(b, {1.5f, -2.0f, nan, 0.25f, -0.5f});
    // Peak is the largest magnitude, 2 from -2; the NaN at index 2 changes neither result.
    EXPECT_EQ(b.GetPeak(), 2.0f);
    EXPECT_EQ(b.GetMaximum(), 1.5f);
    b.Clip(-1.0f, 1.0f);
    EXPECT_EQ(b.GetData()[0], 1.0f);
    EXPECT_EQ(b.GetData()[1], -1.0f);
    // Clip leaves a NaN as it is.
    EXPECT_TRUE(std::isnan(b.GetData()[2]));
    EXPECT_EQ(b.GetData()[3], 0.25f);

    SetSamples(b, {-3, -2, -7, -1, -5});
    // With every sample negative the maximum is -1, so the search does not start from 0.
    EXPECT_EQ(b.GetMaximum(), -1.0f);
    EXPECT_EQ(b.GetPeak(), 7.0f);
}

// Stores saturate instead of wrapping; +1.0 must never turn into the most negative sample.
TEST(ZBufferTest, StoresScaleTruncateAndSaturate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> in = {0.0f, 1.0f, -1.0f, 0.5f, -0.00001f, 1.5f, -1.5f, nan, inf, -inf};
    const struct {
        const char* width;
        std::vector<int64_t> expected;
    } cases[] = {
        {"8", {0, 127, -128, 64, 0, 127, -128, 0, 127, -128}},
        {"16", {0, 32767, -32767, 16383, 0, 32767, -32768, 0, 32767, -32768}},
        {"32", {0, 2147483647, -2147483647 - 1, 1073741824, -21474, 2147483647, -2147483647 - 1, 0, 2147483647,
                -2147483647 - 1}},
        {"8u", {128, 255, 0, 192, 127, 255, 0, 128, 255, 0}}, // offset binary; +1.0 saturates, never wraps to 0
    };
    // Worked from the table: 16-bit scales by 32767 and truncates, so 0.5 gives 16383 and -1.0
    // gives -32767, while -1.5 saturates to -32768. 8-bit and 32-bit scale by 128 and 2^31, so 1.0
    // saturates to 127 and 2147483647, and 0.5 gives 64 and 2^30. -0.00001 times 2^31 truncates to
    // -21474, and NaN stores as 0.
    ZBuffer b(static_cast<uint32_t>(in.size()), "x");
    SetSamples(b, in);
    const int n = static_cast<int>(in.size());
    std::vector<int8_t> s8(n);
    std::vector<int16_t> s16(n);
    std::vector<int32_t> s32(n);
    std::vector<uint8_t> u8(n);
    // Unsigned 8-bit adds 128 after scaling and then truncates, so -0.00001 gives 127.998 and
    // stores 127, and NaN lands on the midpoint, 128.
    b.StoreUInt8(u8.data(), 1, 0, n);
    b.StoreInt8(s8.data(), 1, 0, n);
    b.StoreInt16(s16.data(), 1, 0, n);
    b.StoreInt32(s32.data(), 1, 0, n);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(in[i]);
        EXPECT_EQ(s8[i], cases[0].expected[i]);
        EXPECT_EQ(s16[i], cases[1].expected[i]);
        EXPECT_EQ(s32[i], cases[2].expected[i]);
        EXPECT_EQ(u8[i], cases[3].expected[i]);
    }
}

TEST(ZBufferTest, LoadsScaleSignedSamples)
{
    const int8_t b8[] = {0, -128, 127, 64};
    const int16_t b16[] = {0, -32768, 32767, -32767};
    const int32_t b32[] = {0, std::numeric_limits<int32_t>::min(), 2147483647, -1073741824};
    ZBuffer b(4, "x");
    // Int8 divides by 128: 127 gives 0.9921875 and 64 gives 0.5.
    b.LoadInt8(b8, 1, 0, 4);
    EXPECT_EQ(Samples(b), (std::vector<float>{0.0f, -1.0f, 0.9921875f, 0.5f}));
    // Int16 divides by 32767, so 32767 is exactly 1 and -32768 comes out slightly below -1.
    b.LoadInt16(b16, 1, 0, 4);
    EXPECT_EQ(Samples(b), (std::vector<float>{0.0f, -32768.0f / 32767.0f, 1.0f, -1.0f}));
    // Int32 divides by 2^31: the minimum gives -1, -2^30 gives -0.5, and the maximum rounds to 1.0
    // in float.
    b.LoadInt32(b32, 1, 0, 4);
    EXPECT_EQ(Samples(b), (std::vector<float>{0.0f, -1.0f, 1.0f, -0.5f}));
}

TEST(ZBufferTest, InterleavedStrideAndStart)
{
    // Stereo 16-bit frames: load and store the right channel only.
    int16_t frames[] = {1, 100, 2, 200, 3, 300};
    ZBuffer b(3, "x");
    // Stride 2 from start 1 reads the right channel, 100, 200 and 300, each divided by 32767.
    b.LoadInt16(frames, 2, 1, 3);
    EXPECT_FLOAT_EQ(b.GetData()[2], 300.0f / 32767.0f);
    b.Fill(0.0f);
    // Storing zeros back writes only the odd positions, so the left channel keeps 1, 2 and 3.
    b.StoreInt16(frames, 2, 1, 3);
    EXPECT_EQ(std::vector<int16_t>(frames, frames + 6), (std::vector<int16_t>{1, 0, 2, 0, 3, 0}));

}

// Loading and storing again must not change a single sample (reads and writes of the
// audio data model go through here).
TEST(ZBufferTest, EightAndSixteenBitRoundTripsAreExact)
{
    // Every int16 value from -32768 to 32767 must come back identical after a load and a store.
    std::vector<int16_t> all16(65536);
    for (int i = 0; i < 65536; ++i)
        all16[i] = static_cast<int16_t>(i - 32768);
    std::vector<int16_t> back16(65536);
    ZBuffer b(65536, "x");
    b.LoadInt16(all16.data(), 1, 0, 65536);
    b.StoreInt16(back16.data(), 1, 0, 65536);
    EXPECT_EQ(back16, all16);

    std::vector<int8_t> all8(256), back8(256);
    for (int i = 0; i < 256; ++i)
        all8[i] = static_cast<int8_t>(i - 128);
    // The same holds for all 256 int8 values.
    b.LoadInt8(all8.data(), 1, 0, 256);
    b.StoreInt8(back8.data(), 1, 0, 256);
    EXPECT_EQ(back8, all8);
}

TEST(ZBufferTest, LoadsAndStoresCheckTheirCounts)
{
    ZBuffer b(4, "x");
    int8_t s8[16] = {};
    int16_t s16[16] = {};
    int32_t s32[16] = {};
    const std::string load = "Trying to load a Zbuffer with too much data.";
    const std::string store = "Trying to store more data than a Zbuffer holds.";
    const std::string invalid = "Invalid stride, start or count for a Zbuffer transfer.";
    // A count of 5 exceeds the length of 4 in every width.
    ExpectZException([&] { b.LoadInt8(s8, 1, 0, 5); }, -1, load);
    ExpectZException([&] { b.LoadInt16(s16, 1, 0, 5); }, -1, load);
    ExpectZException([&] { b.LoadInt32(s32, 1, 0, 5); }, -1, load);
    ExpectZException([&] { b.StoreInt8(s8, 1, 0, 5); }, -1, store);
    ExpectZException([&] { b.StoreInt16(s16, 1, 0, 5); }, -1, store);
    ExpectZException([&] { b.StoreInt32(s32, 1, 0, 5); }, -1, store);
    // A stride of 0, a negative start and a negative count are refused with a message of their
    // own.
    ExpectZException([&] { b.LoadInt16(s16, 0, 0, 2); }, -1, invalid);
    ExpectZException([&] { b.LoadInt16(s16, 1, -1, 2); }, -1, invalid);
    ExpectZException([&] { b.StoreInt32(s32, 1, 0, -1); }, -1, invalid);
    // Stride 2 from start 1 reads indices 1, 3, 5 and 7 of the 16-entry array and fills exactly
    // four samples.
    b.LoadInt32(s32, 2, 1, 4); // exactly the length is fine
}

TEST(ZBufferTest, FloatTransfersOverStridesAndOffsets)
{
    // Three interleaved channels of four frames: sample value = 10 x frame + channel.
    std::vector<float> frames(12);
    // frames[3f + c] holds 10f + c, so index 5 is frame 1, channel 2, with value 12.
    for (int f = 0; f < 4; ++f)
        for (int c = 0; c < 3; ++c)
            frames[static_cast<size_t>(3 * f + c)] = static_cast<float>(10 * f + c);
    // Sample k is read from frames[offset + k * stride]; for stride 5 and offset 1 that is indices
    // 1, 6 and 11, with values 1, 20 and 32.
    const struct
    {
        int stride, offset, count;
        std::vector<float> expected;
    } cases[] = {
        {1, 0, 4, {0, 1, 2, 10}},     // a plain copy from the start
        {1, 5, 3, {12, 20, 21}},      // from an offset, fewer than the length
        {3, 0, 4, {0, 10, 20, 30}},   // channel 0 of the frames
        {3, 2, 4, {2, 12, 22, 32}},   // channel 2: the offset counts samples
        {5, 1, 3, {1, 20, 32}},       // any stride
        {2, 3, 0, {}},                // nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stride " << c.stride << " offset " << c.offset);
        ZBuffer b(4, "ZBuffer");
        b.Fill(-1.0f);
        b.LoadFloat(frames.data(), c.stride, c.offset, c.count);
        // Only the first count samples are compared; a count of 0 compares nothing.
        EXPECT_EQ(std::vector<float>(b.GetData(), b.GetData() + c.count), c.expected);
        // Samples beyond the count keep what they held.
        for (uint32_t k = static_cast<uint32_t>(c.count); k < b.GetLength(); ++k)
            EXPECT_EQ(b.GetData()[k], -1.0f);

        // Stored back to the same places, the rest of the destination untouched.
        std::vector<float> back(frames.size(), 99.0f);
        b.StoreFloat(back.data(), c.stride, c.offset, c.count);
        for (size_t i = 0; i < back.size(); ++i) {
            // A destination index was written when it is at or past the offset, a whole number of
            // strides from it, and fewer than count strides in.
            const bool written = i >= static_cast<size_t>(c.offset) &&
                                 (i - static_cast<size_t>(c.offset)) % static_cast<size_t>(c.stride) == 0 &&
                                 (i - static_cast<size_t>(c.offset)) / static_cast<size_t>(c.stride) <
                                     static_cast<size_t>(c.count);
            EXPECT_EQ(back[i], written ? frames[i] : 99.0f) << "sample " << i;
        }
    }
    // Bit patterns pass unchanged: NaN payloads, -0.0, denormals.
    const float odd[] = {-0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::quiet_NaN(),
                         -std::numeric_limits<float>::infinity()};
    ZBuffer b(4, "ZBuffer");
    // Each value must come back with identical bits, which a float comparison could not show for
    // NaN or -0.0.
    b.LoadFloat(odd, 1, 0, 4);
    float back[4];
    b.StoreFloat(back, 1, 0, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Bits(back[i]), Bits(odd[i]));
}

TEST(ZBufferTest, FloatTransfersRefuseMoreThanTheLength)
{
    ZBuffer b(4, "ZBuffer");
    b.Fill(7.0f);
    float samples[16] = {};
    try {
        // A load of 5 samples into length 4 must throw before touching the buffer.
        b.LoadFloat(samples, 1, 0, 5);
        ADD_FAILURE() << "a load of 5 samples into 4";
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetCode(), -1);
        EXPECT_EQ(e.GetMessage().ToStdString(), "Trying to load a Zbuffer with too much data.");
        // The exception also names ZBuffer as its source.
        EXPECT_EQ(e.GetSourceFile().ToStdString(), "ZBuffer");
    }
    EXPECT_EQ(b.GetData()[0], 7.0f) << "a refused load changes nothing";
    const std::string invalid = "Invalid stride, start or count for a Zbuffer transfer.";
    ExpectZException([&] { b.StoreFloat(samples, 1, 0, 5); }, -1, "Trying to store more data than a Zbuffer holds.");
    ExpectZException([&] { b.LoadFloat(samples, 0, 0, 2); }, -1, invalid);
    ExpectZException([&] { b.LoadFloat(samples, 1, -1, 2); }, -1, invalid);
    ExpectZException([&] { b.StoreFloat(samples, 1, 0, -1); }, -1, invalid);
    EXPECT_EQ(samples[0], 0.0f) << "a refused store writes nothing";
    // Stride 3 from start 1 touches indices 1 to 10 of the 16-entry array: exactly four samples.
    b.LoadFloat(samples, 3, 1, 4); // exactly the length is fine
    b.StoreFloat(samples, 3, 1, 4);
}

// --- XML form ---

namespace {

// Parses the text into a document and returns its first child named buffer.
boost::shared_ptr<ZXMLElement> ParseBuffer(const std::string& text)
{
    ZXMLDocument doc(text.data(), static_cast<int>(text.size()));
    return doc.FindFirstChild("buffer");
}

} // namespace

TEST(ZBufferTest, SaveWritesTheHexFormByteExact)
{
    ZBuffer b(2, "ZBuffer");
    b.GetData()[0] = 1.0f;
    b.GetData()[1] = -0.0f;
    b.SetSampleRate(44100.0f);
    auto parent = boost::make_shared<ZXMLElement>("element");
    // WriteChild at indent 1 puts one tab before the buffer's opening and closing tags but none
    // before data; data carries eight hex digits per sample, sixteen for the two samples here.
    parent->WriteChild(b.Save(), 1);
    EXPECT_EQ(std::string(parent->GetText(), parent->GetTextLength()),
              "\t<buffer name=\"ZBuffer\" length=\"2\" samplerate=\"44100\">\n"
              "<data values=\"3f80000080000000\">\n"
              "</data>\n"
              "\t</buffer>\n");
}

TEST(ZBufferTest, SaveAndRestoreAreBitExact)
{
    std::vector<uint32_t> patterns = {0x3f800000u, 0x80000000u, 0x7fc00001u, 0xffbfffffu, 0x00000001u,
                                      0x7f800000u, 0xff800000u, 0xdeadbeefu, 0x00000000u};
    ZBuffer b(static_cast<uint32_t>(patterns.size()), "mWindow");
    // The patterns are placed straight into the samples, so each must survive Save and Restore
    // without any conversion changing a bit.
    std::memcpy(b.GetData(), patterns.data(), patterns.size() * 4);
    b.SetSampleRate(48000.0f);

    // Through the written text and the reader, as presets and state chunks travel.
    auto parent = boost::make_shared<ZXMLElement>("root");
    parent->WriteChild(b.Save(), 0);
    // Written to text and parsed again, so the hex data must survive the real reader.
    auto element = ParseBuffer(std::string(parent->GetText(), parent->GetTextLength()));
    ASSERT_TRUE(element);

    ZBuffer r(static_cast<uint32_t>(patterns.size()), "other");
    // r starts under another name but with the same length, so no resize is needed.
    r.Restore(element, false);
    std::vector<uint32_t> back(patterns.size());
    std::memcpy(back.data(), r.GetData(), back.size() * 4);
    EXPECT_EQ(back, patterns);
    EXPECT_EQ(r.GetSampleRate(), 48000.0f);
    EXPECT_STREQ(r.GetName(), "buffer"); // named after the tag, not the attribute
}

TEST(ZBufferTest, RestoreChecksTheLength)
{
    const std::string eight = "<buffer name=\"x\" length=\"8\" samplerate=\"0\"><data values=\""
                              "3f800000400000004040000040800000"
                              "40a0000040c0000040e0000041000000\"></data></buffer>";
    ZBuffer b(4, "x");
    b.Fill(9.0f);
    // A length of 8 against a buffer of 4, with no permission to resize, is refused, and the
    // length and samples stay as they were.
    ExpectZException([&] { b.Restore(ParseBuffer(eight), false); }, -1,
                     "Incompatible buffer restore. Buffers are of different size.");
    EXPECT_EQ(b.GetLength(), 4u);
    EXPECT_EQ(b.GetData()[0], 9.0f);
    // Allowed to resize, the buffer takes length 8, and its eighth sample reads 8.
    b.Restore(ParseBuffer(eight), true);
    ASSERT_EQ(b.GetLength(), 8u);
    EXPECT_EQ(b.GetData()[7], 8.0f);

    // An absent or negative length is no size a buffer can take.
    const std::string noLength = "<buffer><data values=\"3f800000\"></data></buffer>";
    // Without a length attribute the size check fails as a mismatch. With resizing allowed, the
    // missing length is refused as an improper size instead, and the buffer keeps length 8.
    ExpectZException([&] { b.Restore(ParseBuffer(noLength), false); }, -1,
                     "Incompatible buffer restore. Buffers are of different size.");
    ExpectZException([&] { b.Restore(ParseBuffer(noLength), true); }, -1,
                     "Error Trying to create a buffer of improper size.");
    EXPECT_EQ(b.GetLength(), 8u);
    // A length beyond the bound is refused before anything is allocated.
    ExpectZException([&] { b.Restore(ParseBuffer("<buffer length=\"1073741824\"></buffer>"), true); }, -1,
                     "Buffer length in the text is too large.");
    EXPECT_EQ(b.GetLength(), 8u);
    // A null element is refused with a message of its own.
    ExpectZException([&] { b.Restore(boost::shared_ptr<ZXMLElement>(), true); }, -1,
                     "No buffer element to restore from.");
}

TEST(ZBufferTest, RestoreLeavesWhatTheTextDoesNotCover)
{
    ZBuffer b(4, "x");
    b.Fill(5.0f);
    // Two whole samples, then a partial field of three digits.
    b.Restore(ParseBuffer("<buffer length=\"4\"><data values=\"3f80000040000000abc\"></data></buffer>"), false);
    uint32_t third;
    std::memcpy(&third, &b.GetData()[2], 4);
    EXPECT_EQ(b.GetData()[0], 1.0f);
    EXPECT_EQ(b.GetData()[1], 2.0f);
    // The three digits of the partial field end up as the third sample's pattern, 0xabc.
    EXPECT_EQ(third, 0xabcu);
    // The fourth sample, beyond the text, keeps the 5.0 it was filled with.
    EXPECT_EQ(b.GetData()[3], 5.0f);

    // No "data" child: samples stay, the sample rate is still read.
    b.Restore(ParseBuffer("<buffer length=\"4\" samplerate=\"22050\"></buffer>"), false);
    EXPECT_EQ(b.GetData()[3], 5.0f);
    EXPECT_EQ(b.GetSampleRate(), 22050.0f);
}

TEST(ZBufferTest, RestoresTheOlderDecimalForm)
{
    ZBuffer b(4, "x");
    b.Fill(5.0f);
    // "i2" is absent and reads as 0; "i01" is not the name of sample 1; the first of a
    // repeated name counts; names past the length are ignored.
    b.Restore(ParseBuffer("<buffer length=\"4\"><data i0=\"0.5\" i1=\"-2.25\" i01=\"7\" i3=\"1e-3\" i3=\"9\" "
                          "i4=\"3\" i99999999999=\"3\" /></buffer>"),
              false);
    EXPECT_EQ(b.GetData()[0], 0.5f);
    EXPECT_EQ(b.GetData()[1], -2.25f);
    // Unlike in the hex form, a sample the decimal form leaves out is set to 0 rather than kept at
    // 5.
    EXPECT_EQ(b.GetData()[2], 0.0f);
    EXPECT_EQ(b.GetData()[3], 0.001f);
}
