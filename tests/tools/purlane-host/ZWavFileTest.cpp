#include "ZWavFile.h"
#include "ZWavHeader.h"

#include "HostTestSupport.h"
#include "WavFixtures.h"
#include "support/ZFifoReader.h"
#include "support/ZFileTestDir.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <thread>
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

namespace
{
// Copies in to out through the reader and writer, as a render at gain 1 does; returns the writer's
// metadata note.
std::string Copy(const std::string& in, const std::string& out)
{
    ZWavReader reader(in);
    ZWavWriter writer(out, reader.SampleRate(), reader.Channels(), reader.Format(), reader.Frames(), reader.Metadata());
    std::vector<std::vector<float>> samples(static_cast<std::size_t>(reader.Channels()), std::vector<float>(1000));
    float* channels[2] = {samples[0].data(), samples.back().data()};
    for (std::int64_t n; (n = reader.Read(channels, 1000)) > 0;)
    {
        const float* from[2] = {channels[0], channels[1]};
        writer.Write(from, n);
    }
    writer.TakeFinalMetadata(reader.Finish());
    writer.Commit();
    return writer.MetadataNote();
}
} // namespace

// The input's Broadcast WAV description, INFO strings, speaker positions and valid bits are in the
// output, a file (WAV, WAVE_FORMAT_EXTENSIBLE, RF64) or a stream whose header goes first; the
// samples stay as they were.
TEST(ZWavFileTest, OutputKeepsTheInputsMetadata)
{
    ZFileTestDir dir;
    const std::string fifo = dir.Path("out.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        int format;
        int validBits;
        bool extensible;
    } cases[] = {{SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 24, true},
                 {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 0, true},
                 {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, false},
                 {SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 0, true},
                 {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, false}};
    for (const auto& c : cases)
    {
        const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav"), streamed = dir.Path("streamed.wav");
        ASSERT_TRUE(WriteTagged(in, c.format, c.validBits)) << c.format;
        EXPECT_EQ(Copy(in, out), "") << c.format;
        WriteText(streamed, test::ReadFifoWhile(fifo, [&] { EXPECT_EQ(Copy(in, fifo), ""); }, 60));
        const TaggedView before = ReadTagged(in);
        for (const std::string& path : {out, streamed})
        {
            const TaggedView after = ReadTagged(path);
            ASSERT_TRUE(after.opened) << path;
            EXPECT_EQ(after.description, kDescription) << path;
            EXPECT_EQ(after.originator, kOriginator) << path;
            EXPECT_EQ(after.codingHistory.rfind(kCodingHistory, 0), 0u) << path << ": " << after.codingHistory;
            EXPECT_EQ(after.title, kTitle) << path;
            EXPECT_EQ(after.artist, kArtist) << path;
            EXPECT_FALSE(after.peak) << path;
            if (c.extensible)
            {
                EXPECT_EQ(after.channelMask, 0x600u) << c.format << " " << path;
                EXPECT_EQ(after.validBits, before.validBits) << c.format << " " << path;
                EXPECT_EQ(after.channelMap, (std::vector<int>{SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT}));
            }
            EXPECT_EQ(after.format & SF_FORMAT_SUBMASK, c.format & SF_FORMAT_SUBMASK) << path;
            const ZAudioClip a = ZWavFile::Read(in), b = ZWavFile::Read(path);
            EXPECT_TRUE(a.channels == b.channels) << c.format << " " << path;
        }
        if (c.validBits > 0)
        {
            EXPECT_EQ(before.validBits, c.validBits);
        }
    }
}

// Samples below an input's valid bits are rounded away; metadata an output cannot hold is named.
TEST(ZWavFileTest, OutputKeepsTheValidBitsAndNamesWhatItCannotHold)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ASSERT_TRUE(WriteTagged(in, SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 24));
    ZWavReader reader(in);
    {
        ZWavWriter writer(out, 48000, 1, reader.Format(), 4, reader.Metadata());
        const float samples[4] = {0.1f, -0.3f, 1.0f, -1.0f};
        const float* channels[1] = {samples};
        writer.Write(channels, 4);
        writer.Commit();
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    int back[4] = {};
    EXPECT_EQ(sf_read_int(f, back, 4), 4);
    sf_close(f);
    for (int v : back)
        EXPECT_EQ(v & 0xFF, 0) << v; // nothing below the 24 bits
    EXPECT_EQ(back[2], 0x7FFFFF00); // full scale within 24 bits
    EXPECT_EQ(back[3], -0x7FFFFFFF - 1);
    EXPECT_EQ(ReadTagged(out).validBits, 24);

    // A W64 file holds none of it; a WAV file holds every INFO field, those the library has no name
    // for too.
    ZWavMetadata metadata = reader.Metadata();
    metadata.info += std::string("IENG\x06\0\0\0Smith\0", 14);
    ZWavWriter w64(dir.Path("out.w64"), 48000, 2, SF_FORMAT_W64 | SF_FORMAT_PCM_32, 10, metadata);
    EXPECT_EQ(w64.MetadataNote(),
              "cannot keep the input's Broadcast WAV description ('bext'), INFO strings, speaker positions (channel "
              "mask 0x600) and valid bits (24 of 32) (a W64 file written here cannot hold it)");
    ZWavWriter wav(out, 48000, 2, SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 10, metadata);
    EXPECT_EQ(wav.MetadataNote(), "");
}

// Metadata read from a file and from a pipe, before the audio or after it, goes whole into a file,
// or is named: the hosts' table, and a 'bext' longer than is kept of a chunk, whose first 16 MiB
// are.
TEST(ZWavFileTest, MetadataIsKeptWholeOrNamedFromAFileAndAPipe)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav"), fifo = dir.Path("in.fifo"), out = dir.Path("out.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<MetadataCase> cases = MetadataCases();
    const std::size_t kept = ZWavMetadata::kMaxChunk;
    const std::string huge = BextBody("Reel 7", kept + 1001);
    cases.push_back({"a 'bext' longer than is kept",
                     "bext" + Le32(static_cast<std::uint32_t>(huge.size())) + huge + std::string(1, '\0'),
                     huge.substr(0, kept), {},
                     {"coding history beyond its first " + std::to_string(kept - 602) + " bytes (its 'bext' chunk of " +
                      std::to_string(huge.size()) + " bytes is longer than the 16 MiB kept of one)"}});
    for (const MetadataCase& c : cases)
        for (const bool after : {false, true})
    {
        const std::string bytes = after ? WavWithChunks("", 2400, c.chunks) : WavWithChunks(c.chunks);
        WriteText(in, bytes);
        std::string fromFile;
        try
        {
            fromFile = Copy(in, out);
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
        const std::string name = std::string(c.name) + (after ? " after the audio" : "");
        EXPECT_EQ(MetadataKept(c, Bytes(out), "note: " + fromFile), "") << name << " from a file: " << fromFile;
        std::thread writer([&] { WriteText(fifo, bytes); });
        std::string fromPipe;
        try
        {
            fromPipe = Copy(fifo, out);
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
        writer.join();
        EXPECT_EQ(MetadataKept(c, Bytes(out), "note: " + fromPipe), "") << name << " from a pipe: " << fromPipe;
        EXPECT_EQ(fromPipe, fromFile) << name;
    }
}

namespace
{
// Copies the bytes, piped in through a FIFO, to out; the note, or the error.
std::string CopyPiped(const std::string& fifo, const std::string& bytes, const std::string& out)
{
    std::thread writer([&] { WriteText(fifo, bytes); });
    std::string note;
    try
    {
        note = Copy(fifo, out);
    }
    catch (const std::exception& e)
    {
        note = std::string("error: ") + e.what();
    }
    writer.join();
    return note;
}
} // namespace

// A piped input is read on after its audio as far as its chunks go: past the pad byte of audio of
// an odd size, and past other chunks up to 64 MiB of them; metadata beyond that is named as not
// read, and a stream that ends within them ends the reading quietly.
TEST(ZWavFileTest, APipeIsReadOnAfterItsAudio)
{
    ZFileTestDir dir;
    const std::string fifo = dir.Path("in.fifo"), out = dir.Path("out.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string artist = InfoField("IART", std::string("Field Recordist\0", 16));
    const MetadataCase kept{"kept", "", "", {{"IART", std::string("Field Recordist\0", 16)}}, {}};

    // 8-bit mono, 2401 bytes of audio and their pad byte.
    const std::string fmt = "fmt " + Le32(16) + std::string("\x01\x00\x01\x00", 4) + Le32(8000) + Le32(8000) +
                            std::string("\x01\x00\x08\x00", 4);
    const std::string odd = fmt + "data" + Le32(2401) + std::string(2401, '\x90') + std::string(1, '\0') + InfoList(artist);
    const std::string oddNote = CopyPiped(fifo, "RIFF" + Le32(static_cast<std::uint32_t>(4 + odd.size())) + "WAVE" + odd, out);
    EXPECT_EQ(MetadataKept(kept, Bytes(out), "note: " + oddNote), "") << oddNote;
    EXPECT_EQ(ZWavFile::Read(out).Frames(), 2401);

    const std::uint32_t bound = 64u << 20;
    const std::string junk = "JUNK" + Le32(bound + 2) + std::string(bound + 2, '\0');
    const std::string beyond = CopyPiped(fifo, WavWithChunks("", 2400, junk + InfoList(artist)), out);
    const MetadataCase notRead{"not read", "", "", {}, {"metadata, if any, after 64 MiB of other chunks past its audio"}};
    EXPECT_EQ(MetadataKept(notRead, Bytes(out), "note: " + beyond), "") << beyond;
    EXPECT_NE(beyond.find("(a pipe is read no further than that after its audio)"), std::string::npos) << beyond;
    // Given by name, the file is read whole.
    const std::string in = dir.Path("in.wav");
    WriteText(in, WavWithChunks("", 2400, junk + InfoList(artist)));
    const std::string whole = Copy(in, out);
    EXPECT_EQ(MetadataKept(kept, Bytes(out), "note: " + whole), "") << whole;

    const std::string ends = CopyPiped(fifo, WavWithChunks("", 2400, junk), out);
    EXPECT_EQ(ends, "");
    EXPECT_EQ(ZWavFile::Read(out).Frames(), 2400);
}

// A float output holds nothing of the time it was written (libsndfile's PEAK chunk does): written
// again a second later, it is the same bytes.
TEST(ZWavFileTest, FloatOutputIsTheSameBytesEveryTime)
{
    ZFileTestDir dir;
    for (const int bits : {-32, -64})
    {
        const ZAudioClip clip = Noise(44100, 0.05, 2, ZWavFile::WavFormat(bits));
        const std::string first = dir.Path("first.wav"), second = dir.Path("second.wav");
        ZWavFile::Write(first, clip);
        // The clock's second turns before the second write (at most one second).
        const std::time_t written = std::time(nullptr);
        while (std::time(nullptr) == written)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ZWavFile::Write(second, clip);
        EXPECT_TRUE(Bytes(first) == Bytes(second)) << bits;
        EXPECT_FALSE(ReadTagged(first).peak) << bits;
    }
}

// IMA and MS ADPCM and GSM 6.10, and the other encodings the audio library decodes in a WAV file
// (G.721, NMS ADPCM), are read from a pipe as from a file, of a known length or one a
// streaming writer left open.
TEST(ZWavFileTest, BlockCodedAudioReadsAlikeFromAFileAndAPipe)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav"), fifo = dir.Path("in.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        int subtype, channels, rate;
    } cases[] = {{SF_FORMAT_IMA_ADPCM, 2, 44100}, {SF_FORMAT_MS_ADPCM, 2, 22050}, {SF_FORMAT_GSM610, 1, 8000},
                 {SF_FORMAT_IMA_ADPCM, 1, 8000}, {SF_FORMAT_G721_32, 1, 8000}, {SF_FORMAT_NMS_ADPCM_32, 1, 8000}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(WriteBlockCoded(in, c.subtype, c.channels, c.rate, 5000)) << c.subtype;
        const ZAudioClip file = ZWavFile::Read(in);
        ASSERT_GT(file.Frames(), 4000);
        EXPECT_EQ(file.format, SF_FORMAT_WAV | c.subtype);
        std::string bytes = Bytes(in);
        for (const bool open : {false, true})
        {
            if (open)
            {
                // The sizes of a writer that could not go back: RIFF and data 0xFFFFFFFF.
                bytes.replace(4, 4, "\xFF\xFF\xFF\xFF");
                bytes.replace(bytes.find("data") + 4, 4, "\xFF\xFF\xFF\xFF");
            }
            std::thread writer([&] { WriteText(fifo, bytes); });
            ZAudioClip piped;
            try
            {
                piped = ZWavFile::Read(fifo);
            }
            catch (const std::exception& e)
            {
                ADD_FAILURE() << c.subtype << ": " << e.what();
            }
            writer.join();
            EXPECT_EQ(piped.format, file.format) << c.subtype;
            EXPECT_EQ(piped.sampleRate, c.rate);
            EXPECT_TRUE(piped.channels == file.channels) << c.subtype << (open ? " of open length" : "");
        }
    }
}

namespace
{
// Reads the file or FIFO at path to its end, with bytes written into it when it is a FIFO; the
// reader's shortfall warning.
std::string ShortfallOf(const std::string& path, const std::string& bytes, bool fifo)
{
    std::thread writer;
    if (fifo)
        writer = std::thread([&] { WriteText(path, bytes); });
    std::string warning;
    try
    {
        ZWavReader reader(path);
        std::vector<float> a(4096), b(4096);
        float* channels[2] = {a.data(), b.data()};
        while (reader.Read(channels, 4096) > 0)
        {
        }
        warning = reader.Shortfall();
    }
    catch (const std::exception& e)
    {
        warning = std::string("error: ") + e.what();
    }
    if (writer.joinable())
        writer.join();
    return warning;
}
} // namespace

// Block-coded audio that holds less than its header announces, cut off or with a header that
// claims more, is said to be cut short, from a file and from a pipe, as PCM audio is; a whole
// file is not, nor one of a length left open.
TEST(ZWavFileTest, BlockCodedAudioCutShortIsSaid)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav"), fifo = dir.Path("in.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        int subtype, channels, rate;
    } kinds[] = {{SF_FORMAT_IMA_ADPCM, 2, 44100}, {SF_FORMAT_MS_ADPCM, 1, 22050}, {SF_FORMAT_GSM610, 1, 8000}};
    for (const auto& k : kinds)
    {
        ASSERT_TRUE(WriteBlockCoded(in, k.subtype, k.channels, k.rate, 20000));
        const std::string whole = Bytes(in);
        const std::size_t data = whole.find("data");
        ASSERT_NE(data, std::string::npos);
        const std::uint32_t size = static_cast<unsigned char>(whole[data + 4]) |
                                   static_cast<unsigned char>(whole[data + 5]) << 8 |
                                   static_cast<unsigned char>(whole[data + 6]) << 16 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(whole[data + 7])) << 24;
        ASSERT_EQ(data + 8 + size + (size & 1), whole.size()) << "the audio is the file's last chunk";
        const std::size_t end = data + 8 + size;
        const std::size_t format = whole.find("fmt ") + 8;
        const std::size_t block = static_cast<unsigned char>(whole[format + 12]) |
                                  static_cast<unsigned char>(whole[format + 13]) << 8;
        ASSERT_GT(block, 1u);
        const auto withSize = [&](std::uint32_t bytes) {
            std::string text = whole;
            for (int i = 0; i < 4; ++i)
                text[data + 4 + static_cast<std::size_t>(i)] = static_cast<char>((bytes >> (8 * i)) & 0xFF);
            return text;
        };
        const std::string announces = " is cut short: its header announces ";
        const struct
        {
            const char* what;
            std::string bytes;
            std::string warning; // empty: none
        } cases[] = {
            {"whole", whole, ""},
            {"of a length left open", withSize(0), ""},
            {"cut in its last block", whole.substr(0, end - 1), announces},
            {"cut by three blocks", whole.substr(0, end - 3 * block), announces},
            {"claiming ten blocks more", withSize(size + static_cast<std::uint32_t>(10 * block)), announces},
        };
        for (const auto& c : cases)
            for (const bool piped : {false, true})
            {
                const std::string path = piped ? fifo : in;
                if (!piped)
                    WriteText(in, c.bytes);
                const std::string warning = ShortfallOf(path, c.bytes, piped);
                const std::string where = std::to_string(k.subtype) + " " + c.what + (piped ? " (piped)" : "");
                if (c.warning.empty())
                {
                    EXPECT_EQ(warning, "") << where;
                    continue;
                }
                EXPECT_EQ(warning.rfind(path + c.warning, 0), 0u) << where << ": " << warning;
                EXPECT_NE(warning.find(" but it holds "), std::string::npos) << where << ": " << warning;
            }
    }

    // The host says so and renders what there is.
    WriteText(in, Bytes(in).substr(0, Bytes(in).size() - 650));
    const Result r = Host({"render", VST_TEST_GAIN, in, dir.Path("out.wav")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("purlane-host: warning: " + in + " is cut short: its header announces"), std::string::npos)
        << r.err;
}

// Block-coded audio read from a pipe is spooled to $TMPDIR to be decoded: a $TMPDIR where no file
// can be made, or one that takes no more, is named with its path.
TEST(ZWavFileTest, SpoolFaultsNameTmpdir)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav");
    ASSERT_TRUE(WriteBlockCoded(in, SF_FORMAT_IMA_ADPCM, 2, 44100, 44100));
    std::string bytes = Bytes(in);
    bytes.replace(bytes.find("data") + 4, 4, std::string(4, '\0')); // a length left open: to the pipe's end
    WriteText(in, bytes);
    // A pipe that holds the whole stream (44 kB) before it is read: no writer to wait for.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    const std::string piped = "/proc/self/fd/" + std::to_string(fds[0]);
    const std::string missing = dir.Path("no-such-tmp");
    ASSERT_EQ(::setenv("TMPDIR", missing.c_str(), 1), 0);
    std::string error;
    try
    {
        ZWavFile::Read(piped);
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    ::close(fds[0]);
    ASSERT_EQ(::setenv("TMPDIR", dir.TempFolder().c_str(), 1), 0);
    EXPECT_EQ(error, "cannot read " + piped + ": it is held in a temporary file in $TMPDIR (" + missing +
                         ") to be decoded, and none can be made there: No such file or directory");

    // A file-size limit the spool meets first (the input is 44 kB): it is named too.
    std::string output;
    EXPECT_EQ(Shell("trap '' XFSZ; ulimit -f 16; cat '" + in + "' | '" + PURLANE_HOST_EXE + "' render '" +
                        VST_TEST_GAIN + "' /dev/stdin '" + dir.Path("out.wav") + "'",
                    output),
              1)
        << output;
    EXPECT_NE(output.find("cannot read /dev/stdin: it is held in a temporary file in $TMPDIR (" +
                          dir.TempFolder().string() + ") to be decoded, and writing it failed: File too large"),
              std::string::npos)
        << output;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.wav")));
}

namespace
{
// Reads path (a file, or a FIFO that bytes are written into) through to /dev/null: the writer's
// metadata note, or the error.
std::string NoteOf(const std::string& path, const std::string& bytes, bool fifo)
{
    if (fifo)
        return CopyPiped(path, bytes, "/dev/null");
    try
    {
        return Copy(path, "/dev/null");
    }
    catch (const std::exception& e)
    {
        return std::string("error: ") + e.what();
    }
}

// An IMA or MS ADPCM file of 1010 frames whose format chunk gives blockAlign and samplesPerBlock
// (-1: as written).
std::string AdpcmWith(const std::string& path, int subtype, int channels, int blockAlign, int samplesPerBlock)
{
    if (!WriteBlockCoded(path, subtype, channels, 8000, 1010))
        return {};
    std::string bytes = Bytes(path);
    if (bytes.size() < 40 || bytes.compare(12, 4, "fmt ") != 0)
        return {};
    const auto put = [&bytes](std::size_t at, int v) {
        bytes[at] = static_cast<char>(v & 0xFF);
        bytes[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    if (blockAlign >= 0)
        put(20 + 12, blockAlign);
    if (samplesPerBlock >= 0)
        put(20 + 18, samplesPerBlock);
    return bytes;
}
} // namespace

// Each note names the cause: a chunk after the audio whose size (0xFFFFFFFF) runs past the input's
// end is said to be cut by that end, not by the most kept of a chunk, also where the input ends past
// that most; INFO strings past the most kept of them all are named once, however many lists follow;
// a device is named as one, not as a pipe; IMA and MS ADPCM whose block size or samples per block
// cannot be decoded name that field (one byte, one sample, in the singular). Named and piped alike.
TEST(ZWavFileTest, NotesNameTheirCause)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav"), fifo = dir.Path("in.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string title = std::string("Harbour\0", 8);
    std::string manyLists = InfoList(InfoField("ICMT", std::string(ZWavMetadata::kMaxChunk - 16, 'c')));
    for (int i = 0; i < 20; ++i)
        manyLists += InfoList(InfoField("ICMT", "Side " + std::to_string(i)) + InfoField("INAM", title));
    const auto adpcm = [&](int subtype, int channels, int align, int samples) {
        return AdpcmWith(dir.Path("adpcm.wav"), subtype, channels, align, samples);
    };
    const struct
    {
        const char* name;
        std::string bytes; // empty: path is read as it is
        std::string path;
        bool piped;
        std::string holds, once, lacks;
    } cases[] = {
        {"a 'bext' of size 0xFFFFFFFF after the audio", WavWithChunks("", 240, "bext" + Le32(0xFFFFFFFFu) + BextBody("Reel 1", 700)),
         "", true, "(the input ends inside its 'bext' chunk, 700 bytes into the 4294967295 its header gives)", "",
         "longer than"},
        {"a LIST of size 0xFFFFFFFF after the audio",
         WavWithChunks("", 240, "LIST" + Le32(0xFFFFFFFFu) + "INFO" + InfoField("INAM", title)), "", true,
         "(the input ends inside its LIST chunk, 20 bytes into the 4294967295 its header gives)", "", "longer than"},
        {"a LIST of size 0xFFFFFFFF after the audio that the input ends 17 MiB into",
         WavWithChunks("", 240, "LIST" + Le32(0xFFFFFFFFu) + "INFO" + InfoField("ICMT", std::string((17u << 20) - 12, 'c'))),
         "", true, "(the input ends inside its LIST chunk, 17825792 bytes into the 4294967295 its header gives)", "",
         "longer than"},
        {"INFO lists past the most kept of them", WavWithChunks(manyLists, 240), "", false,
         "INFO field ICMT and any after it (the INFO strings kept come to 16 MiB at most)", "INFO field", ""},
        {"/dev/zero", "", "/dev/zero", false,
         "cannot read /dev/zero: it is a device, and what it gives is not a WAV file", "", "only WAV files can be read from a pipe"},
        {"IMA ADPCM of block align 0", adpcm(SF_FORMAT_IMA_ADPCM, 1, 0, -1), "", true,
         "a block size (block align) of 0 bytes, less than the 4 of the least IMA ADPCM block of 1 channel", "", "library"},
        {"IMA ADPCM of block align 1", adpcm(SF_FORMAT_IMA_ADPCM, 1, 1, -1), "", false,
         "block align) of 1 byte, less than the 4", "", "library"},
        {"IMA ADPCM of block align 2", adpcm(SF_FORMAT_IMA_ADPCM, 1, 2, -1), "", true,
         "block align) of 2 bytes, less than the 4", "", "library"},
        {"IMA ADPCM of block align 3", adpcm(SF_FORMAT_IMA_ADPCM, 1, 3, -1), "", false,
         "block align) of 3 bytes, less than the 4", "", "library"},
        {"stereo IMA ADPCM of block align 7", adpcm(SF_FORMAT_IMA_ADPCM, 2, 7, -1), "", true,
         "block align) of 7 bytes, less than the 8 of the least IMA ADPCM block of 2 channels", "", "library"},
        {"IMA ADPCM of block align 7", adpcm(SF_FORMAT_IMA_ADPCM, 1, 7, -1), "", false,
         "gives 505 samples per block, but an IMA ADPCM block of 7 bytes (its block align) holds 7", "", "library"},
        {"IMA ADPCM of block align 65535", adpcm(SF_FORMAT_IMA_ADPCM, 1, 65535, -1), "", true,
         "gives 505 samples per block, but an IMA ADPCM block of 65535 bytes (its block align) holds 131063", "",
         "library"},
        {"IMA ADPCM of more samples per block than its block holds", adpcm(SF_FORMAT_IMA_ADPCM, 1, -1, 1000), "", false,
         "gives 1000 samples per block, but an IMA ADPCM block of 256 bytes (its block align) holds 505", "", "library"},
        {"IMA ADPCM of 1 sample per block", adpcm(SF_FORMAT_IMA_ADPCM, 1, -1, 1), "", false,
         "gives 1 sample per block, but an IMA ADPCM block of 256 bytes (its block align) holds 505", "", "library"},
        {"MS ADPCM of block align 3", adpcm(SF_FORMAT_MS_ADPCM, 1, 3, -1), "", true,
         "block align) of 3 bytes, less than the 10 of the least MS ADPCM block of 1 channel", "", "library"},
        {"stereo MS ADPCM of block align 20", adpcm(SF_FORMAT_MS_ADPCM, 2, 20, -1), "", false,
         "block align) of 20 bytes, less than the 26 of the least MS ADPCM block of 2 channels", "", "library"},
        {"MS ADPCM of block align 65535", adpcm(SF_FORMAT_MS_ADPCM, 1, 65535, -1), "", false,
         "gives 500 samples per block, but an MS ADPCM block of 65535 bytes (its block align) holds 131058", "",
         "library"},
    };
    for (const auto& c : cases)
        for (int way = 0; way < (c.piped ? 2 : 1); ++way)
        {
            const bool piped = way == 1;
            if (c.path.empty())
                WriteText(in, c.bytes);
            const std::string path = !c.path.empty() ? c.path : piped ? fifo : in;
            const std::string note = NoteOf(path, c.bytes, piped && c.path.empty());
            const std::string where = std::string(c.name) + (piped ? ", piped" : ", named");
            EXPECT_NE(note.find(c.holds), std::string::npos) << where << ": " << note;
            if (!c.once.empty())
            {
                EXPECT_EQ(note.find(c.once), note.rfind(c.once)) << where << ": " << note;
            }
            if (!c.lacks.empty())
            {
                EXPECT_EQ(note.find(c.lacks), std::string::npos) << where << ": " << note;
            }
        }
}

// A chunk of any kind whose size runs past the input's end (a JUNK chunk claiming 4 GiB) ends the
// walk there, before the format chunk and after it, named and piped alike: what follows its header
// is its body, never chunks of the file.
TEST(ZWavFileTest, AChunkRunningPastTheInputsEndEndsTheWalk)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav"), fifo = dir.Path("in.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string junk = "JUNK" + Le32(0xFFFFFFF0u);
    std::string beforeFormat = WavWithChunks("", 240);
    beforeFormat.insert(12, junk);
    const struct
    {
        const char* name;
        std::string bytes;
        const char* refusal;
    } cases[] = {
        {"before the format chunk", beforeFormat, "is damaged: it has no format chunk ('fmt ') before its audio"},
        {"after the format chunk", WavWithChunks(junk, 240), "is damaged: it has no audio data chunk ('data')"},
    };
    for (const auto& c : cases)
        for (const bool piped : {false, true})
        {
            WriteText(in, c.bytes);
            const std::string note = NoteOf(piped ? fifo : in, c.bytes, piped);
            EXPECT_NE(note.find(c.refusal), std::string::npos) << c.name << (piped ? ", piped: " : ", named: ") << note;
        }
}
