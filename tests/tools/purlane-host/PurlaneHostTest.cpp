#include "ZHostError.h"
#include "ZHostedEffect.h"
#include "ZPurlaneHostCommand.h"
#include "ZVstModule.h"
#include "ZWavFile.h"

#include "HostTestSupport.h"
#include "WavFixtures.h"
#include "quality/QualityMeasures.h"
#include "support/BenchMaterial.h"
#include "support/ZFifoReader.h"
#include "support/ZFileTestDir.h"
#include "support/ZMachineLoad.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace osmy;
using namespace osmy::hosttest;

namespace
{
// The clip as the file format stores it (integer formats quantise).
ZAudioClip Stored(const ZFileTestDir& dir, const ZAudioClip& clip)
{
    const std::string path = dir.Path("stored.wav");
    ZWavFile::Write(path, clip);
    return ZWavFile::Read(path);
}

int Subtype(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return -1;
    sf_close(f);
    return info.format & SF_FORMAT_SUBMASK;
}

class PurlaneHostTest : public ::testing::Test
{
protected:
    ZFileTestDir dir;
    const std::string gain = VST_TEST_GAIN;
};
} // namespace

TEST_F(PurlaneHostTest, ParamsListsNamesValuesAndDisplays)
{
    const Result r = Host({"params", gain});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Test Gain (Osmy Inc.), id 'PLTg', 2 inputs, 2 outputs, latency 100 samples\n2 parameters\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  0  Gain                        0.500000  0.0 dB"), std::string::npos) << r.out;
    // The long name comes whole from the parameter properties, not cut to the 8-byte name buffer.
    EXPECT_NE(r.out.find("  1  BroadBandContinuousAnalyze  0.000000  Off"), std::string::npos) << r.out;
}

TEST_F(PurlaneHostTest, ErrorsNameTheProblem)
{
    const std::string in = dir.Path("in.wav");
    ZWavFile::Write(in, Noise(44100, 0.01, 2, ZWavFile::WavFormat(-32)));
    const std::string text = dir.Path("text.so");
    WriteText(text, "not a library");
    const std::string out = dir.Path("out.wav");
    const std::string fifo = dir.Path("module.fifo"); // nobody writes it: loading must not wait
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string tooLong = dir.Path("");
    while (tooLong.size() <= PATH_MAX)
        tooLong += "/long";
    struct Case
    {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{"params", dir.Path("missing.so")}, 1, "no such file: " + dir.Path("missing.so")},
        {{"params", VST_NOT_A_PLUGIN}, 1, "is not a VST plug-in: it exports neither VSTPluginMain nor main"},
        {{"params", text}, 1, "is not a VST plug-in: it cannot be loaded"},
        {{"params", dir.Path("")}, 1, "is a folder, not a plug-in module"},
        {{"render", gain, dir.Path("none.wav"), out}, 1, "no such file: " + dir.Path("none.wav")},
        {{"render", gain, text, out}, 1, "cannot read " + text},
        {{"render", gain, in, out, "--set", "Volume=0.5"}, 1, "unknown parameter 'Volume'"},
        {{"render", gain, in, out, "--set", "Gain=loud"}, 2, "bad value 'loud' for Gain: expected a number from 0 to 1"},
        {{"render", gain, in, out, "--set", "Gain=1.5"}, 2, "bad value '1.5'"},
        {{"render", gain, in, out, "--set", "Gain=nan"}, 2, "bad value 'nan'"},
        {{"render", gain, in, out, "--set", "Gain=0.5x"}, 2, "bad value '0.5x'"},
        {{"state", gain, "--set", "Gain=2", "--save", out}, 2, "bad value '2'"},
        {{"render", gain, in, out, "--learn", "0.02"}, 1, "--learn 0.02 is longer than " + in},
        {{"render", gain, in, gain}, 1, gain + " is the plug-in module being loaded"},
        {{"render", gain, in, out, "--preset", dir.Path("none.xml")}, 1, "no such file: " + dir.Path("none.xml")},
        {{"render", gain, in, out, "--block", "0"}, 2, "--block takes a whole number from 1 to 65536"},
        {{"render", gain, in, out, "--block", "1.5"}, 2, "--block takes a whole number"},
        {{"render", gain, in, out, "--learn", "-1"}, 2, "--learn takes a number of seconds"},
        {{"render", gain, in}, 2, "render takes MODULE IN.wav OUT.wav"},
        {{"render", gain, in, out, "--bogus"}, 2, "unknown option --bogus"},
        {{"state", gain}, 2, "one of --save FILE or --load FILE"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{}, 2, "no command given"},
        {{"demo", "/no/such/purlane_vst.so"}, 1, "no such file: /no/such/purlane_vst.so"},
        {{"demo", "a", "b", "c"}, 2, "demo takes at most MODULE and OUTDIR"},
        {{"snapshot", gain, dir.Path("shot.png")}, 1, gain + " has no editor"},
        {{"snapshot", gain, dir.Path("shot.png"), "--tab", "two"}, 2, "--tab takes a tab number from 0, not 'two'"},
        {{"snapshot", gain, dir.Path("shot.png"), "--tab", "-1"}, 2, "--tab takes a tab number from 0"},
        {{"snapshot", gain, dir.Path("shot.png"), "--tab"}, 2, "--tab needs a value"},
        {{"snapshot", gain}, 2, "snapshot takes MODULE and OUT.png"},
        {{"snapshot", gain, gain}, 1, gain + " is the plug-in module being loaded"},
        {{"state", gain, "--save", ""}, 2, "--save needs a value, not an empty one"},
        {{"state", gain, "--load", ""}, 2, "--load needs a value, not an empty one"},
        {{"render", gain, in, out, "--preset", ""}, 2, "--preset needs a value, not an empty one"},
        {{"render", gain, in, out, "--learn", "1e300"}, 1, "--learn 1e+300 is longer than " + in},
        {{"render", gain, in, out, "--learn", "1e14"}, 1, "is longer than " + in},
        {{"render", gain, in, "-"}, 1, "cannot write -: '-' is not standard output here"},
        {{"render", gain, "--", in}, 2, "render takes MODULE IN.wav OUT.wav"},
        {{"params", fifo}, 1, fifo + " is not a regular file, not a plug-in module"},
        {{"render", gain, "-", out}, 1,
         "cannot read -: '-' is not standard input here; name /dev/stdin for it, or ./- for a file called -"},
        {{"render", gain, in, out, "--set", "Gain=0,5"}, 2, "bad value '0,5' for Gain"},
        {{"state", gain, "--load", "-"}, 1,
         "cannot read -: '-' is not standard input here; name /dev/stdin for it, or ./- for a file called -"},
        {{"render", gain, in, out, "--preset", "-"}, 1, "cannot read -: '-' is not standard input here"},
        {{"params", tooLong + ".so"}, 1, "cannot read " + tooLong + ".so: File name too long"},
        {{"render", gain, tooLong + ".wav", out}, 1, "cannot read " + tooLong + ".wav: File name too long"},
        {{"render", gain, in, out, "--preset", tooLong}, 1, "cannot read " + tooLong + ": File name too long"},
        {{"params", dir.Path("bad\x1b]0;title\x07.so")}, 1, "no such file: " + dir.Path("bad\\x1B]0;title\\x07.so")},
        {{"render", gain, in, dir.Path("out.aiff")}, 1,
         "cannot write " + dir.Path("out.aiff") + ": its name ends in .aiff, as AIFF files are named, but the output "
         "is a WAV file (AIFF files are not written here); name it out.wav"},
        {{"render", gain, in, dir.Path("out.FLAC")}, 1, "its name ends in .FLAC, as FLAC files are named"},
    };
    for (const Case& c : cases)
    {
        const Result r = Host(c.args);
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_EQ(r.code, c.code) << joined << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << joined << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << joined;
        // A control character in a name reaches no terminal raw.
        EXPECT_EQ(r.err.find_first_of("\x1b\x07"), std::string::npos) << joined;
        // A bad command line is its reason and where to read more, not the whole usage after it.
        if (c.code == 2)
        {
            EXPECT_EQ(r.err, "purlane-host: " + r.err.substr(14, r.err.find('\n') - 14) +
                                 "\nTry 'purlane-host --help' for more information.\n")
                << joined;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(out)); // no failed render left an output behind
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.aiff")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("shot.png")));
}

TEST_F(PurlaneHostTest, AudioFilesOutsideTheSupportedRangeAreRefused)
{
    struct Case
    {
        int rate;
        int channels;
        std::string message;
    };
    const Case cases[] = {{4000, 1, "sample rate of 4000 Hz"},
                          {384000, 2, "sample rate of 384000 Hz"},
                          {44100, 3, "has 3 channels"}};
    for (const Case& c : cases)
    {
        const std::string in = dir.Path("odd.wav");
        ZWavFile::Write(in, Noise(c.rate, 0.01, c.channels, ZWavFile::WavFormat(16)));
        const Result r = Host({"render", gain, in, dir.Path("out.wav")});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

namespace
{
// A WAV file made byte by byte: one 'fmt ' chunk (unless left out) and one 'data' chunk (unless
// left out) announcing `announced` bytes (the bytes held, by default).
std::string WavBytes(int encoding, int channels, int rate, int bits, std::size_t held, bool withFormat = true,
                     bool withData = true, long announced = -1)
{
    auto u16 = [](int v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; };
    auto u32 = [&](long v) { return u16(static_cast<int>(v & 0xffff)) + u16(static_cast<int>((v >> 16) & 0xffff)); };
    const int frame = channels * ((bits + 7) / 8);
    std::string body = "WAVE";
    if (withFormat)
        body += "fmt " + u32(16) + u16(encoding) + u16(channels) + u32(rate) + u32(static_cast<long>(rate) * frame) +
                u16(frame) + u16(bits);
    if (withData)
        body += "data" + u32(announced < 0 ? static_cast<long>(held) : announced) + std::string(held, '\x10');
    return "RIFF" + u32(static_cast<long>(body.size())) + body;
}
} // namespace

// A file the audio library refuses is explained in the host's words, not the library's.
TEST_F(PurlaneHostTest, UnreadableAudioIsExplained)
{
    struct Case
    {
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {WavBytes(3, 1, 8000, 16, 1600), "holds 16-bit floating-point samples, which cannot be read (8-, 16-, 24- and 32-bit integer"},
        {WavBytes(1, 1, 0, 16, 1600), "has a sample rate of 0 Hz; only 8000 to 192000 Hz is taken"},
        {WavBytes(1, 0, 8000, 16, 1600), "has 0 channels; only mono and stereo files are taken"},
        {WavBytes(1, 1, 8000, 16, 1600, false), "is damaged: it has no format chunk ('fmt ')"},
        {WavBytes(1, 1, 8000, 16, 0, true, false), "is damaged: it has no audio data chunk ('data')"},
        {WavBytes(0x55, 2, 44100, 0, 1600), "holds samples in an encoding (WAV format 0x0055)"},
        {std::string("RIFF\x04\0\0\0WAVE", 12), "is damaged: it has no format chunk"},
        {"plain text, no audio", "cannot read " + dir.Path("in.wav") + ": it is not an audio file that can be read"},
    };
    const std::string in = dir.Path("in.wav");
    for (const Case& c : cases)
    {
        WriteText(in, c.bytes);
        const Result r = Host({"render", gain, in, dir.Path("out.wav")});
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(in), std::string::npos) << r.err;
        for (const char* library : {"internal error", "SF_INFO", "chunk marker", "Malformed"})
            EXPECT_EQ(r.err.find(library), std::string::npos) << r.err;
    }
}

// A WAV file the audio library objects to (a second audio chunk, an RF64 size table that claims
// entries it does not hold) is read as the same bytes through a pipe are: its first audio chunk.
TEST_F(PurlaneHostTest, FileAndPipeReadAWavFileAlike)
{
    auto u32 = [](std::uint64_t v) {
        std::string b;
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xff);
        return b;
    };
    const std::string fmt = "fmt " + u32(16) + std::string("\x01\x00\x02\x00", 4) + u32(8000) + u32(32000) +
                            std::string("\x04\x00\x10\x00", 4);
    const std::string audio(3200, '\x10'), more(1600, '\x20'); // 800 frames, and 400 after them
    const std::string twoData = "RIFF" + u32(4 + fmt.size() + 16 + audio.size() + more.size()) + "WAVE" + fmt +
                                "data" + u32(audio.size()) + audio + "data" + u32(more.size()) + more;
    // ds64: RIFF size, data size, sample count (64-bit each), then a table of 1000 entries not there.
    const std::string ds64 = "ds64" + u32(28) + u32(4 + 36 + fmt.size() + 8 + audio.size()) + u32(0) +
                             u32(audio.size()) + u32(0) + u32(800) + u32(0) + u32(1000);
    const std::string rf64 =
        "RF64" + u32(0xFFFFFFFF) + "WAVE" + ds64 + fmt + "data" + u32(0xFFFFFFFF) + audio;
    const std::string file = dir.Path("in.wav"), fifo = dir.Path("in.fifo");
    const std::string fromFile = dir.Path("file.wav"), fromPipe = dir.Path("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& bytes : {twoData, rf64})
    {
        WriteText(file, bytes);
        const Result r = Host({"render", gain, file, fromFile});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        std::thread writer([&] { WriteText(fifo, bytes); });
        const Result piped = Host({"render", gain, fifo, fromPipe});
        writer.join();
        ASSERT_EQ(piped.code, 0) << piped.err;
        EXPECT_EQ(ZWavFile::Read(fromFile).Frames(), 800);
        EXPECT_TRUE(Bytes(fromFile) == Bytes(fromPipe));
    }
}

// A file that holds less audio than its header announces renders what it holds, with a warning.
TEST_F(PurlaneHostTest, RenderWarnsOfAFileCutShort)
{
    struct Case
    {
        std::string bytes;
        std::int64_t frames;
        std::string warning;
    };
    const std::string whole = WavBytes(1, 2, 8000, 16, 3200); // 800 frames
    const Case cases[] = {
        {whole.substr(0, whole.size() - 1601), 399, "announces 800 frames (0.100 s) but it holds 399 (0.050 s)"},
        {WavBytes(1, 2, 8000, 16, 3200, true, true, 6400), 800, "announces 1600 frames (0.200 s) but it holds 800"},
        {whole, 800, ""},
        {WavBytes(1, 2, 8000, 16, 3200, true, true, 0xFFFFFFFFL), 800, ""}, // written as a stream
    };
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    for (const Case& c : cases)
    {
        WriteText(in, c.bytes);
        const Result r = Host({"render", gain, in, out});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(ZWavFile::Read(out).Frames(), c.frames);
        if (c.warning.empty())
        {
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
        else
        {
            EXPECT_NE(r.err.find("purlane-host: warning: " + in + " is cut short: its header " + c.warning),
                      std::string::npos)
                << r.err;
        }
    }
    // Through a FIFO the header is read once, by the library: the render neither hangs nor loses it.
    const std::string fifo = dir.Path("in.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::thread writer([&] { WriteText(fifo, WavBytes(1, 2, 8000, 16, 3200, true, true, 6400)); });
    const Result r = Host({"render", gain, fifo, out});
    writer.join();
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ZWavFile::Read(out).Frames(), 800);
    EXPECT_NE(r.err.find("announces 1600 frames (0.200 s) but it holds 800"), std::string::npos) << r.err;
}

// A WAV file written into a pipe leaves its length open in its header (0, 0xFFFFFFFF, 0x7FFFFFFF,
// 0x7FFFF000): read through a FIFO, or saved to a file as it came, it is rendered to its end with
// no warning and no progress bar against the header's length.
TEST_F(PurlaneHostTest, InputOfUnknownLengthIsReadToItsEnd)
{
    const std::string fifo = dir.Path("in.fifo"), file = dir.Path("in.wav"), out = dir.Path("out.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const long announced : {0L, 0xFFFFFFFFL, 0x7FFFFFFFL, 0x7FFFF000L})
    {
        const std::string bytes = WavBytes(1, 2, 8000, 16, 3200, true, true, announced);
        WriteText(file, bytes);
        for (const std::string& in : {fifo, file})
        {
            std::thread writer([&] {
                if (in == fifo)
                    WriteText(fifo, bytes);
            });
            const Result r = Host({"render", gain, in, out});
            writer.join();
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(ZWavFile::Read(out).Frames(), 800) << in << " " << announced;
            EXPECT_TRUE(r.err.empty()) << in << " " << announced << ": " << r.err;
        }
    }
    // A piped file with chunks after its audio is read as far as its header says.
    std::thread writer([&] { WriteText(fifo, WavBytes(1, 2, 8000, 16, 3200, true, true, 1600)); });
    const Result r = Host({"render", gain, fifo, out});
    writer.join();
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ZWavFile::Read(out).Frames(), 400);
}

// Each sample format and channel count comes back in the same format, and (gain 1) with the same
// samples, at the edges of the rate range too.
TEST_F(PurlaneHostTest, RenderKeepsFormatChannelsAndSamples)
{
    struct Case
    {
        int format;
        int channels;
        int rate;
        int subtype;
        float tolerance;
    };
    const Case cases[] = {{ZWavFile::WavFormat(16), 1, 8000, SF_FORMAT_PCM_16, 0.0f},
                          {ZWavFile::WavFormat(16), 2, 44100, SF_FORMAT_PCM_16, 0.0f},
                          {ZWavFile::WavFormat(24), 2, 48000, SF_FORMAT_PCM_24, 0.0f},
                          {ZWavFile::WavFormat(32), 1, 96000, SF_FORMAT_PCM_32, 1e-7f},
                          {ZWavFile::WavFormat(-32), 2, 192000, SF_FORMAT_FLOAT, 0.0f},
                          {ZWavFile::WavFormat(-64), 2, 44100, SF_FORMAT_DOUBLE, 0.0f},
                          {SF_FORMAT_WAV | SF_FORMAT_ALAW, 2, 8000, SF_FORMAT_ALAW, 0.0f},
                          {SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000, SF_FORMAT_ULAW, 0.0f}};
    for (const Case& c : cases)
    {
        const ZAudioClip clip = Stored(dir, Noise(c.rate, 0.05, c.channels, c.format));
        const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
        ZWavFile::Write(in, clip);
        const Result r = Host({"render", gain, in, out, "--block", "256"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_EQ(Subtype(out), c.subtype) << c.format;
        const ZAudioClip result = ZWavFile::Read(out);
        EXPECT_EQ(result.sampleRate, c.rate);
        ASSERT_EQ(result.channels.size(), clip.channels.size());
        for (std::size_t ch = 0; ch < clip.channels.size(); ++ch)
        {
            ASSERT_EQ(result.channels[ch].size(), clip.channels[ch].size());
            for (std::size_t k = 0; k < clip.channels[ch].size(); ++k)
                ASSERT_NEAR(result.channels[ch][k], clip.channels[ch][k], c.tolerance)
                    << c.format << ", channel " << ch << ", frame " << k;
        }
    }
}

// Samples beyond full scale in A-law and µ-law output are clipped and counted like integers (their
// encoders would read past their tables).
TEST_F(PurlaneHostTest, CompandedOutputClipsAtFullScale)
{
    for (const int format : {SF_FORMAT_WAV | SF_FORMAT_ALAW, SF_FORMAT_WAV | SF_FORMAT_ULAW})
    {
        ZAudioClip clip = Noise(8000, 0.05, 1, format);
        for (float& v : clip.channels[0])
            v *= 0.5f; // doubled, still within full scale
        clip.channels[0][10] = 0.9f;
        clip.channels[0][11] = -0.9f;
        const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
        ZWavFile::Write(in, clip);
        const Result r = Host({"render", gain, in, out, "--set", "Gain=1"}); // doubled
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("2 samples were beyond full scale and clipped"), std::string::npos) << r.err;
        const ZAudioClip result = ZWavFile::Read(out);
        EXPECT_GT(result.channels[0][10], 0.95f);
        EXPECT_LT(result.channels[0][11], -0.95f);
    }
}

// Formats a WAV file written here cannot keep are converted, and the user is told.
TEST_F(PurlaneHostTest, RenderSaysWhenTheFormatChanges)
{
    struct Case
    {
        int format;
        std::string note;
    };
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, "holds IMA ADPCM samples, which a WAV file written here cannot keep; "
                                              "the output holds 32-bit float samples"},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "is not a WAV file (AIFF"},
        // WAV files whose samples are kept: no note.
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, ""},
        {SF_FORMAT_RF64 | SF_FORMAT_PCM_16, ""},
        {SF_FORMAT_W64 | SF_FORMAT_FLOAT, ""},
    };
    for (const Case& c : cases)
    {
        const std::string in = dir.Path("in.audio"), out = dir.Path("out.wav");
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = c.format;
        SNDFILE* f = sf_open(in.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        std::vector<short> samples(800, 1000);
        sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(f);
        const Result r = Host({"render", gain, in, out});
        ASSERT_EQ(r.code, 0) << r.err;
        if (c.note.empty())
        {
            EXPECT_TRUE(r.err.empty()) << r.err;
            EXPECT_EQ(ZWavFile::Read(out).Frames(), 800);
        }
        else
            EXPECT_NE(r.err.find("purlane-host: note: " + in + " " + c.note), std::string::npos) << r.err;
    }
}

// A render keeps the input's Broadcast WAV description, INFO strings, speaker positions and valid
// bits: to a new file, in place and into a pipe, whose header the host writes itself.
TEST_F(PurlaneHostTest, RenderKeepsTheInputsMetadata)
{
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav"), fifo = dir.Path("out.fifo"),
                      streamed = dir.Path("streamed.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(WriteTagged(in, SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 24));
    const ZAudioClip audio = ZWavFile::Read(in);
    const Result toFile = Host({"render", gain, in, out});
    Result toPipe;
    WriteText(streamed, test::ReadFifoWhile(fifo, [&] { toPipe = Host({"render", gain, in, fifo}); }, 60));
    const Result inPlace = Host({"render", gain, in, in});
    for (const Result& r : {toFile, toPipe, inPlace})
    {
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find("note:"), std::string::npos) << r.err;
    }
    for (const std::string& path : {out, streamed, in})
    {
        const TaggedView view = ReadTagged(path);
        ASSERT_TRUE(view.opened) << path;
        EXPECT_EQ(view.description, kDescription) << path;
        EXPECT_EQ(view.originator, kOriginator) << path;
        EXPECT_EQ(view.title, kTitle) << path;
        EXPECT_EQ(view.artist, kArtist) << path;
        EXPECT_EQ(view.channelMask, 0x600u) << path;
        EXPECT_EQ(view.validBits, 24) << path;
        EXPECT_TRUE(ZWavFile::Read(path).channels == audio.channels) << path;
    }

    // Every INFO field, one the audio library has no name for too, is kept as it was: the same LIST
    // chunk in a file and a pipe.
    const std::string list =
        InfoList(InfoField("INAM", std::string("T\0", 2)) + InfoField("IENG", std::string("Smith\0", 6)));
    WriteText(in, WavWithChunks(list));
    const Result named = Host({"render", gain, in, out});
    ASSERT_EQ(named.code, 0) << named.err;
    EXPECT_EQ(named.err.find("note:"), std::string::npos) << named.err;
    EXPECT_EQ(ReadTagged(out).title, "T");
    EXPECT_NE(Bytes(out).find(list), std::string::npos);
    const std::string piped = test::ReadFifoWhile(fifo, [&] { toPipe = Host({"render", gain, in, fifo}); }, 60);
    ASSERT_EQ(toPipe.code, 0) << toPipe.err;
    EXPECT_EQ(toPipe.err.find("note:"), std::string::npos) << toPipe.err;
    EXPECT_NE(piped.find(list), std::string::npos);

    // Long, empty, repeated and malformed metadata: every output's chunks parse, and every string is
    // kept as it was or named in a note, in a file, in place and through a pipe.
    for (const MetadataCase& c : MetadataCases())
    {
        WriteText(in, WavWithChunks(c.chunks));
        const Result file = Host({"render", gain, in, out});
        const std::string pipe = test::ReadFifoWhile(fifo, [&] { toPipe = Host({"render", gain, in, fifo}); }, 60);
        const Result placed = Host({"render", gain, in, in});
        const struct
        {
            const Result& result;
            std::string bytes;
            const char* where;
        } outputs[] = {{file, Bytes(out), "to a file"}, {toPipe, pipe, "to a pipe"}, {placed, Bytes(in), "in place"}};
        for (const auto& o : outputs)
        {
            ASSERT_EQ(o.result.code, 0) << c.name << " " << o.where << ": " << o.result.err;
            EXPECT_EQ(MetadataKept(c, o.bytes, o.result.err), "") << c.name << " " << o.where << ": " << o.result.err;
        }
    }
}

// The same render to a float file is the same bytes, a second later too: nothing of the time is
// written (libsndfile's PEAK chunk holds it).
TEST_F(PurlaneHostTest, FloatRenderIsTheSameBytesEveryTime)
{
    const std::string in = dir.Path("in.wav"), first = dir.Path("first.wav"), second = dir.Path("second.wav");
    ZWavFile::Write(in, Noise(44100, 0.05, 2, ZWavFile::WavFormat(-32)));
    ASSERT_EQ(Host({"render", gain, in, first}).code, 0);
    const std::time_t rendered = std::time(nullptr); // the second render waits for the clock's next second
    while (std::time(nullptr) == rendered)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Host({"render", gain, in, second}).code, 0);
    EXPECT_TRUE(Bytes(first) == Bytes(second));
}

// IMA and MS ADPCM and GSM 6.10 files render alike from a file and from a pipe, with the same note.
TEST_F(PurlaneHostTest, BlockCodedAudioRendersAlikeFromAFileAndAPipe)
{
    const std::string in = dir.Path("in.wav"), fifo = dir.Path("in.fifo");
    const std::string fromFile = dir.Path("file.wav"), fromPipe = dir.Path("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        int subtype, channels, rate;
        const char* name;
    } cases[] = {{SF_FORMAT_IMA_ADPCM, 2, 44100, "IMA ADPCM"},
                 {SF_FORMAT_MS_ADPCM, 1, 22050, "Microsoft ADPCM"},
                 {SF_FORMAT_GSM610, 1, 8000, "GSM 6.10"}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(WriteBlockCoded(in, c.subtype, c.channels, c.rate, 3000));
        const Result file = Host({"render", gain, in, fromFile});
        ASSERT_EQ(file.code, 0) << file.err;
        std::thread writer([&] { WriteText(fifo, Bytes(in)); });
        const Result piped = Host({"render", gain, fifo, fromPipe});
        writer.join();
        ASSERT_EQ(piped.code, 0) << c.name << ": " << piped.err;
        EXPECT_NE(piped.err.find("holds " + std::string(c.name) + " samples"), std::string::npos) << piped.err;
        EXPECT_EQ(Subtype(fromPipe), SF_FORMAT_FLOAT);
        EXPECT_TRUE(Bytes(fromFile) == Bytes(fromPipe)) << c.name;
    }
}

// A 32-bit integer file at full scale, rendered unchanged, comes back bit for bit and reports no
// clipping: only samples that really exceeded full scale count.
TEST_F(PurlaneHostTest, FullScaleIsNoClipping)
{
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_32;
    SNDFILE* f = sf_open(in.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // Full scale both ways, and values a float carries exactly.
    std::vector<int> samples = {2147483647, -2147483647 - 1, 0, 256, -1 << 30, 2147483647, 2147483392};
    sf_write_int(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
    const Result r = Host({"render", gain, in, out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<int> back(samples.size());
    EXPECT_EQ(sf_read_int(f, back.data(), static_cast<sf_count_t>(back.size())), static_cast<sf_count_t>(back.size()));
    sf_close(f);
    EXPECT_EQ(back, samples);
}

TEST_F(PurlaneHostTest, SettingsApplyAndIntegerOutputClipsAtFullScale)
{
    ZAudioClip clip = Noise(44100, 0.02, 2, ZWavFile::WavFormat(16));
    clip.channels[0][10] = 0.9f; // doubled: beyond full scale
    clip = Stored(dir, clip);
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ZWavFile::Write(in, clip);
    const Result r = Host({"render", gain, in, out, "--set", "gain=1"}); // letter case is forgiven
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("purlane-host: 1 samples were beyond full scale and clipped in " + out), std::string::npos)
        << r.err;
    const ZAudioClip result = ZWavFile::Read(out);
    EXPECT_FLOAT_EQ(result.channels[0][10], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(result.channels[1][20], 2.0f * clip.channels[1][20]);
    EXPECT_TRUE(Host({"render", gain, in, out}).err.empty()); // nothing clipped, nothing said
}

TEST_F(PurlaneHostTest, LearnHoldsTheSwitchOnForExactlyTheLearnStretch)
{
    // The test effect mutes while its analysis switch is on; 441-frame blocks do not divide the
    // 2400-frame stretch, so the host must split the block where it ends.
    const ZAudioClip clip = Noise(48000, 0.2, 2, ZWavFile::WavFormat(-32));
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ZWavFile::Write(in, clip);
    const Result r = Host({"render", gain, in, out, "--learn", "0.05", "--block", "441"});
    ASSERT_EQ(r.code, 0) << r.err;
    const ZAudioClip result = ZWavFile::Read(out);
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t k = 0; k < clip.channels[ch].size(); ++k)
            ASSERT_EQ(result.channels[ch][k], k < 2400 ? 0.0f : clip.channels[ch][k]) << "frame " << k;

    const Result whole = Host({"render", gain, in, out, "--learn", "0.2"}); // the whole file
    ASSERT_EQ(whole.code, 0) << whole.err;
    const ZAudioClip silent = ZWavFile::Read(out);
    for (float v : silent.channels[0])
        ASSERT_EQ(v, 0.0f);
}

// A stream's length is known only at its end: a learn stretch longer than it is told of then.
TEST_F(PurlaneHostTest, LearnLongerThanAStreamIsWarnedOfAtItsEnd)
{
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    WriteText(in, WavBytes(1, 2, 8000, 16, 3200, true, true, 0)); // 0.1 s, its length left open
    const Result longer = Host({"render", gain, in, out, "--learn", "0.25"});
    ASSERT_EQ(longer.code, 0) << longer.err;
    EXPECT_NE(longer.err.find("purlane-host: warning: --learn 0.25 is longer than " + in +
                              " (0.1 s): the learn stretch ran past its end, so all of it was taken as noise"),
              std::string::npos)
        << longer.err;
    const Result within = Host({"render", gain, in, out, "--learn", "0.1"});
    ASSERT_EQ(within.code, 0) << within.err;
    EXPECT_TRUE(within.err.empty()) << within.err;
}

TEST_F(PurlaneHostTest, LearnNeedsTheAnalysisParameter)
{
    const std::string in = dir.Path("in.wav");
    ZWavFile::Write(in, Noise(44100, 0.01, 1, ZWavFile::WavFormat(16)));
    const Result r = Host({"render", VST_TEST_GAIN_MAIN_ONLY, in, dir.Path("out.wav"), "--learn", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--learn needs a parameter named BroadBandContinuousAnalyze"), std::string::npos) << r.err;

    auto module = boost::make_shared<ZVstModule>(gain);
    ZHostedEffect effect(module);
    EXPECT_EQ(effect.FindParameter("BroadBa"), -1); // the name cut to its 8-byte buffer is no match
}

TEST_F(PurlaneHostTest, StateSavesAndLoadsThroughChunks)
{
    const std::string state = dir.Path("state.txt");
    Result r = Host({"state", gain, "--set", "Gain=0.25", "--set", "BroadBandContinuousAnalyze=1", "--save", state});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Host({"state", gain, "--load", state});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Gain                        0.250000  -6.0 dB"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("BroadBandContinuousAnalyze  1.000000  On"), std::string::npos) << r.out;

    // The same file as a render preset (analysis off again by --set): gain 0.5 applied.
    const ZAudioClip clip = Noise(44100, 0.02, 2, ZWavFile::WavFormat(-32));
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ZWavFile::Write(in, clip);
    r = Host({"render", gain, in, out, "--preset", state, "--set", "BroadBandContinuousAnalyze=0"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FLOAT_EQ(ZWavFile::Read(out).channels[1][100], 0.5f * clip.channels[1][100]);
}

TEST_F(PurlaneHostTest, RefusedStateIsAnErrorAndSaveReplacesTheFileWhole)
{
    const std::string bad = dir.Path("bad.txt");
    for (const std::string& text : {std::string(""), std::string("Gain=2\n"), std::string("Volume=0.5\n")})
    {
        WriteText(bad, text);
        const Result r = Host({"state", gain, "--load", bad});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("refused the state in " + bad), std::string::npos) << r.err;
    }
    const std::string state = dir.Path("state.txt");
    WriteText(state, std::string(1000, 'x'));
    ASSERT_EQ(Host({"state", gain, "--save", state}).code, 0);
    std::ifstream saved(state);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Gain=0.5\nBroadBandContinuousAnalyze=0\n");
    EXPECT_FALSE(std::filesystem::exists(state + ".part"));
}

// State and preset files are read whole: only regular files, and no more than the stated cap.
TEST_F(PurlaneHostTest, StateAndPresetFilesAreRegularFilesWithinTheCap)
{
    const std::string large = dir.Path("large.xml");
    std::ofstream(large).close();
    std::filesystem::resize_file(large, (64u << 20) + 1); // sparse: no disk used
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ZWavFile::Write(in, Noise(44100, 0.01, 1, ZWavFile::WavFormat(16)));
    const struct
    {
        std::string path;
        std::string message;
    } cases[] = {
        {"/dev/zero", "/dev/zero is not a file"},
        {dir.Path(""), " is a folder, not a file"},
        {large, large + " is too large for a plug-in state (over 64 MiB)"},
        {dir.Path("none.xml"), "no such file: " + dir.Path("none.xml")},
    };
    for (const auto& c : cases)
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"state", gain, "--load", c.path},
              std::vector<std::string>{"render", gain, in, out, "--preset", c.path}})
        {
            const Result r = Host(args);
            EXPECT_EQ(r.code, 1) << args[0] << " " << c.path << "\n" << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(PurlaneHostTest, ProgressBarOnlyForLongFiles)
{
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ZWavFile::Write(in, Noise(8000, 6.0, 1, ZWavFile::WavFormat(16)));
    Result r = Host({"render", gain, in, out, "--block", "4096"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("100%\n"), std::string::npos) << r.err;
    // An error part way ends the bar's line first.
    std::string output;
    EXPECT_EQ(Shell("trap '' XFSZ; ulimit -f 16; exec '" + std::string(PURLANE_HOST_EXE) + "' render '" + gain +
                        "' '" + in + "' '" + dir.Path("cut.wav") + "' --block 4096",
                    output),
              1)
        << output;
    EXPECT_NE(output.find("%\npurlane-host: cannot write "), std::string::npos) << output;

    ZWavFile::Write(in, Noise(8000, 1.0, 1, ZWavFile::WavFormat(16)));
    r = Host({"render", gain, in, out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// The status line counts in words ("1 frame") and shows a name's control characters escaped: an
// escape sequence in a file name never reaches the terminal.
TEST_F(PurlaneHostTest, StatusLinesCountAndShowNamesEscaped)
{
    const std::string in = dir.Path("one.wav"), out = dir.Path("out\x1b]0;title\x07\n.wav");
    ZWavFile::Write(in, Noise(8000, 1.0 / 8000, 1, ZWavFile::WavFormat(16)));
    Result r = Host({"render", gain, in, out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("rendered 1 frame at 8000 Hz"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" to " + dir.Path("out\\x1B]0;title\\x07\\n.wav") + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find_first_of("\x1b\x07"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(out));
    r = Host({"state", gain, "--save", out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find_first_of("\x1b\x07"), std::string::npos) << r.out;
    ZWavFile::Write(in, Noise(8000, 2.0 / 8000, 1, ZWavFile::WavFormat(16)));
    r = Host({"render", gain, in, dir.Path("two.wav")});
    EXPECT_NE(r.out.find("rendered 2 frames at"), std::string::npos) << r.out;
}

// purlane_vst.so keeps the editor's tab in the settings store. Another process holding the
// store's lock holds no command up for long: each ends, and what the other process keeps there
// stays as it was. A tab the editor does not have is read as its last one and not written back,
// so no command has a setting to save.
TEST_F(PurlaneHostTest, AnotherProcesssSettingsLockHoldsNoCommandUp)
{
    const std::string config = dir.Path("config"), store = config + "/Osmy/com.osmy.purlanepro.vst";
    std::filesystem::create_directories(config + "/Osmy");
    const std::string kept = "# Osmy settings\ndword DefaultView 9\ndword Theirs 7\n";
    WriteText(store, kept);
    const int other = ::open((store + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0); // its own open file: as another process's lock
    const std::string in = dir.Path("in.wav");
    ZWavFile::Write(in, Noise(44100, 0.1, 2, ZWavFile::WavFormat(16)));
    const std::string module = std::string("'") + PURLANE_VST_MODULE + "' ";
    for (const std::string& command : {"render " + module + in + " " + dir.Path("out.wav"),
                                       "state " + module + "--save " + dir.Path("state.xml"),
                                       "snapshot " + module + dir.Path("shot.png")})
    {
        std::string output;
        // A generous bound: the store's own wait is short. 124: the bound ran out.
        const int code = Shell("XDG_CONFIG_HOME='" + config + "' timeout 120 '" + PURLANE_HOST_EXE + "' " + command,
                               output);
        EXPECT_EQ(code, 0) << command << "\n" << output;
        EXPECT_EQ(output.find("was not saved"), std::string::npos) << command << "\n" << output;
        EXPECT_EQ(Bytes(store), kept) << command;
    }
    ::close(other);
}

// A snapshot writes no settings: not under a home that is not there, not into an empty store,
// and not the tab it painted into one that holds the user's tab.
TEST_F(PurlaneHostTest, SnapshotWritesNoSettings)
{
    const std::string exe = std::string("'") + PURLANE_HOST_EXE + "' snapshot '" + PURLANE_VST_MODULE + "' " +
                            dir.Path("shot.png");
    std::string output;
    EXPECT_EQ(Shell("env -u XDG_CONFIG_HOME HOME='" + dir.Path("nohome") + "' " + exe, output), 0) << output;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("nohome")));
    const std::string config = dir.Path("config"), store = config + "/Osmy/com.osmy.purlanepro.vst";
    for (const char* tab : {"", " --tab 2"})
    {
        EXPECT_EQ(Shell("XDG_CONFIG_HOME='" + config + "' " + exe + tab, output), 0) << output;
        EXPECT_FALSE(std::filesystem::exists(store)) << tab;
    }
    std::filesystem::create_directories(config + "/Osmy");
    // The user's tab, and one the editor does not have (read as its last tab, not written back).
    for (const std::string kept : {"# Osmy settings\ndword DefaultView 3\n", "# Osmy settings\ndword DefaultView 9\n"})
        for (const char* tab : {"", " --tab 1"})
        {
            WriteText(store, kept);
            ASSERT_EQ(::chmod(store.c_str(), 0644), 0);
            struct stat before{};
            ASSERT_EQ(::stat(store.c_str(), &before), 0);
            EXPECT_EQ(Shell("XDG_CONFIG_HOME='" + config + "' " + exe + tab, output), 0) << output;
            struct stat after{};
            ASSERT_EQ(::stat(store.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << kept << tab << ": the store was not rewritten";
            EXPECT_EQ(after.st_mode & 07777, 0644u) << kept << tab;
            EXPECT_EQ(Bytes(store), kept) << tab;
        }
}

// A demo that fails removes the folders it made for its outputs once they are empty, and no
// folder that was there before.
TEST_F(PurlaneHostTest, FailedDemoRemovesTheEmptyFoldersItMade)
{
    std::string output;
    const std::string demo = "trap '' XFSZ; ulimit -f 16; exec '" + std::string(PURLANE_HOST_EXE) + "' demo '" +
                             gain + "' ";
    EXPECT_EQ(Shell(demo + "'" + dir.Path("new/deeper/") + "'", output), 1) << output;
    EXPECT_NE(output.find("File too large"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("new")));
    std::filesystem::create_directories(dir.Path("there"));
    EXPECT_EQ(Shell(demo + "'" + dir.Path("there/made") + "'", output), 1) << output;
    EXPECT_TRUE(std::filesystem::exists(dir.Path("there")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("there/made")));
}

// A preset the editor's SAVE wrote (the document's "preset" element alone) is taken by --preset
// in render and state, applied as the editor's LOAD applies it (every module); the chunk form is
// still taken. As a state (--load) it is refused with the option that takes it.
TEST_F(PurlaneHostTest, EditorPresetsAreTakenByPreset)
{
    const std::string module = PURLANE_VST_MODULE;
    const std::string state = dir.Path("state.xml");
    Result r = Host({"state", module, "--set", "Hum Mode=1", "--set", "Hum Frequency=0.5", "--set",
                     "Broadband Mode=1", "--save", state});
    ASSERT_EQ(r.code, 0) << r.err;
    // The editor's SAVE writes what the document writes as its preset: the element a state holds.
    const std::string chunk = Bytes(state);
    const std::size_t from = chunk.find("<preset"), to = chunk.find("</preset>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    const std::string preset = dir.Path("saved-with-the-editor.xml");
    WriteText(preset, chunk.substr(from, to + 9 - from) + "\n");

    const auto listing = [&](const std::string& path) {
        const Result loaded = Host({"state", module, "--load", path});
        EXPECT_EQ(loaded.code, 0) << loaded.err;
        return loaded.out.substr(loaded.out.find('\n') + 1);
    };
    const std::string fromPreset = dir.Path("from-preset.xml");
    r = Host({"state", module, "--preset", preset, "--save", fromPreset});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(listing(fromPreset), listing(state));
    EXPECT_NE(listing(fromPreset).find("Hum Mode                      1.000000  On"), std::string::npos)
        << listing(fromPreset);

    const std::string in = dir.Path("in.wav");
    ZWavFile::Write(in, Noise(44100, 0.2, 2, ZWavFile::WavFormat(-32)));
    r = Host({"render", module, in, dir.Path("with-preset.wav"), "--preset", preset});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Host({"render", module, in, dir.Path("with-chunk.wav"), "--preset", state});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(ZWavFile::Read(dir.Path("with-preset.wav")).channels ==
                ZWavFile::Read(dir.Path("with-chunk.wav")).channels);

    r = Host({"state", module, "--load", preset});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("it is a preset, as the editor's SAVE writes one, not a state: give it with --preset"),
              std::string::npos)
        << r.err;
}

TEST_F(PurlaneHostTest, LoaderFallsBackToMainAndAnswersAsAHost)
{
    auto legacy = boost::make_shared<ZVstModule>(VST_TEST_GAIN_MAIN_ONLY);
    EXPECT_EQ(legacy->EntryName(), "main");
    auto module = boost::make_shared<ZVstModule>(gain);
    EXPECT_EQ(module->EntryName(), "VSTPluginMain");

    ZHostedEffect effect(module);
    EXPECT_EQ(effect.VendorString(), "Osmy Inc.");
    EXPECT_EQ(effect.NumInputs(), 2);
    EXPECT_EQ(effect.InitialDelay(), 100);

    // An edit in the effect's editor reaches the host as begin, automate, end.
    EXPECT_EQ(effect.Dispatch(effVendorSpecific, VstFourCC('e', 'd', 'i', 't'), 0, nullptr, 0.75f), 1);
    const std::vector<ZHostEvent> events = effect.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, ZHostEvent::kBeginEdit);
    EXPECT_EQ(events[1].kind, ZHostEvent::kAutomate);
    EXPECT_EQ(events[1].index, 0);
    EXPECT_EQ(events[1].value, 0.75f);
    EXPECT_EQ(events[2].kind, ZHostEvent::kEndEdit);
    EXPECT_EQ(effect.GetParameter(0), 0.75f);

    // Two instances of one module, and the module loaded twice, keep their own state.
    ZHostedEffect second(module);
    ZHostedEffect third(legacy);
    second.SetParameter(0, 0.1f);
    EXPECT_EQ(effect.GetParameter(0), 0.75f);
    EXPECT_EQ(third.GetParameter(0), 0.5f);

    ZHostOptions noHost;
    noHost.version = 0;
    EXPECT_THROW(ZHostedEffect(module, noHost), ZHostError);
}

TEST_F(PurlaneHostTest, ModulesExportOnlyTheirEntries)
{
    FILE* pipe = popen(("nm -D --defined-only '" + gain + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
    {
        std::string s(line);
        s.erase(s.find_last_not_of(" \n") + 1);
        symbols.insert(s.substr(s.find_last_of(' ') + 1));
    }
    if (pclose(pipe) != 0 && symbols.empty())
        GTEST_SKIP() << "nm is not available";
    EXPECT_EQ(symbols, (std::set<std::string>{"VSTPluginMain", "main"}));
}

// "--" ends the options: a name after it that starts with "-" is a file.
TEST_F(PurlaneHostTest, DoubleDashEndsTheOptions)
{
    const std::string in = dir.Path("in.wav");
    ZWavFile::Write(in, Noise(44100, 0.01, 1, ZWavFile::WavFormat(16)));
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path(""));
    const Result r = Host({"render", gain, "--set", "Gain=0.5", "--", in, "--out.wav"});
    std::filesystem::current_path(cwd);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path("--out.wav")));
    EXPECT_EQ(Host({"state", "--save", dir.Path("s.txt"), "--", gain}).code, 0);
}

// A tab the editor does not have is a bad command line, as a malformed one is.
TEST_F(PurlaneHostTest, TabBeyondTheEditorsIsABadCommandLine)
{
    std::string output;
    EXPECT_EQ(Shell("'" + std::string(PURLANE_HOST_EXE) + "' snapshot '" + PURLANE_VST_MODULE + "' '" +
                        dir.Path("shot.png") + "' --tab 5",
                    output),
              2)
        << output;
    EXPECT_NE(output.find("--tab takes a tab number from 0 to 4, not '5'"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("shot.png")));
    // One that is no tab number at all names the same range.
    for (const std::string tab : {"-1", "two", "1.5"})
    {
        output.clear();
        EXPECT_EQ(Shell("'" + std::string(PURLANE_HOST_EXE) + "' snapshot '" + PURLANE_VST_MODULE + "' '" +
                            dir.Path("shot.png") + "' --tab " + tab,
                        output),
                  2)
            << output;
        EXPECT_NE(output.find("--tab takes a tab number from 0 to 4, not '" + tab + "'"), std::string::npos)
            << output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("shot.png")));
}

// No output is ever the module loaded, whatever name leads to it (a copy, a hard link, a symbolic
// link), in any command.
TEST_F(PurlaneHostTest, NoOutputReplacesTheLoadedModule)
{
    const std::string module = dir.Path("v.so"), hard = dir.Path("hard.so"), soft = dir.Path("soft.so");
    std::filesystem::copy_file(gain, module);
    ASSERT_EQ(::link(module.c_str(), hard.c_str()), 0);
    ASSERT_EQ(::symlink(module.c_str(), soft.c_str()), 0);
    const std::string in = dir.Path("in.wav");
    ZWavFile::Write(in, Noise(44100, 0.01, 1, ZWavFile::WavFormat(16)));
    const std::string bytes = Bytes(module);
    for (const std::string& out : {module, hard, soft})
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"state", module, "--save", out}, {"render", module, in, out},
              {"render", soft, in, hard}})
        {
            const Result r = Host(args);
            EXPECT_EQ(r.code, 1) << args[0] << " " << out << ": " << r.err;
            EXPECT_NE(r.err.find(args.back() + " is the plug-in module being loaded"), std::string::npos) << r.err;
        }
    EXPECT_TRUE(Bytes(module) == bytes);
    // Once unloaded it is a file like any other.
    EXPECT_EQ(Host({"state", gain, "--save", hard}).code, 0);
}

TEST_F(PurlaneHostTest, ExecutableRunsTheCommands)
{
    const std::string command = std::string(PURLANE_HOST_EXE) + " params '" + gain + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0) << output;
    EXPECT_NE(output.find("BroadBandContinuousAnalyze"), std::string::npos) << output;
}

// The output replaces its file only when whole: a write that fails (here a file size limit, as a
// full disk would) leaves every name as it was, whichever of them the output names.
TEST_F(PurlaneHostTest, RenderNeverDestroysAFile)
{
    const std::string folder = dir.Path("files");
    std::filesystem::create_directories(folder);
    const std::string in = folder + "/in.wav", link = folder + "/link.wav", hard = folder + "/hard.wav";
    ZWavFile::Write(in, Noise(44100, 0.5, 2, ZWavFile::WavFormat(-32)));
    std::filesystem::create_symlink(in, link);
    std::filesystem::create_hard_link(in, hard);
    const std::string original = Bytes(in);
    const std::vector<std::string> names = Listing(folder);
    for (const std::string& out : {in, link, hard})
    {
        std::string output;
        const int code = Shell("trap '' XFSZ; ulimit -f 16; exec '" + std::string(PURLANE_HOST_EXE) + "' render '" +
                                   gain + "' '" + in + "' '" + out + "'",
                               output);
        EXPECT_EQ(code, 1) << out << "\n" << output;
        EXPECT_NE(output.find("the file was left as it was"), std::string::npos) << output;
        EXPECT_EQ(Bytes(in), original) << out;
        EXPECT_EQ(Listing(folder), names) << "no temporary file is left behind";
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    // In place it works, through the link too, and the link stays a link.
    ASSERT_EQ(Host({"render", gain, in, link, "--set", "Gain=0"}).code, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ZWavFile::Read(in).channels[0], std::vector<float>(22050, 0.0f));
    EXPECT_EQ(Bytes(hard), original) << "the other name keeps the old file";
    EXPECT_EQ(Listing(folder), names);

    // The loaded module is never overwritten: it is mapped into the process.
    const std::string module = Bytes(gain);
    std::string output;
    EXPECT_EQ(Shell("'" + std::string(PURLANE_HOST_EXE) + "' render '" + gain + "' '" + in + "' '" + gain + "'", output),
              1)
        << output;
    EXPECT_EQ(Bytes(gain), module);
}

// A long file streams through: the host's peak memory stays far below what the file's samples take.
TEST_F(PurlaneHostTest, RenderStreamsInBoundedMemory)
{
    // 13.2 million 16-bit samples: 26 MB on disk, 53 MB as floats for the input and again for the output.
    const std::string in = dir.Path("long.wav"), out = dir.Path("long-out.wav");
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(in.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        std::vector<short> chunk(44100);
        for (std::size_t k = 0; k < chunk.size(); ++k)
            chunk[k] = static_cast<short>((k * 7919) % 20000 - 10000);
        for (int second = 0; second < 300; ++second)
            ASSERT_EQ(sf_write_short(f, chunk.data(), static_cast<sf_count_t>(chunk.size())),
                      static_cast<sf_count_t>(chunk.size()));
        sf_close(f);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(PURLANE_HOST_EXE, PURLANE_HOST_EXE, "render", VST_TEST_GAIN, in.c_str(), out.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(usage.ru_maxrss, 40 * 1024) << "peak resident set in KiB";
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.frames, 300 * 44100);
}

// ---- alignment across host block sizes and sample rates ----

namespace
{
class PurlaneHostRenderTest : public ::testing::TestWithParam<std::tuple<int, int>>
{
protected:
    ZFileTestDir dir;
};
} // namespace

TEST_P(PurlaneHostRenderTest, OutputLinesUpWithInputExactly)
{
    const auto [block, rate] = GetParam();
    const ZAudioClip clip = Noise(rate, 0.1, 2, ZWavFile::WavFormat(-32), static_cast<unsigned>(block + rate));
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ZWavFile::Write(in, clip);
    const Result r = Host({"render", VST_TEST_GAIN, in, out, "--block", std::to_string(block)});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("latency 100 samples compensated"), std::string::npos) << r.out;
    const ZAudioClip result = ZWavFile::Read(out);
    ASSERT_EQ(result.channels.size(), 2u);
    for (std::size_t ch = 0; ch < 2; ++ch)
        ASSERT_EQ(result.channels[ch], clip.channels[ch]) << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P(BlocksAndRates, PurlaneHostRenderTest,
                         ::testing::Combine(::testing::Values(1, 64, 441, 4096),
                                            ::testing::Values(44100, 48000, 96000)));

// ---- the product module through the executable ----

namespace
{
// Amplitude of the frequency f in channel samples [from, to).
double Amplitude(const std::vector<float>& samples, int rate, double f, std::size_t from, std::size_t to)
{
    double s = 0.0, c = 0.0;
    for (std::size_t k = from; k < to; ++k)
    {
        const double phase = 2.0 * M_PI * f * static_cast<double>(k) / rate;
        s += samples[k] * std::sin(phase);
        c += samples[k] * std::cos(phase);
    }
    return 2.0 * std::hypot(s, c) / static_cast<double>(to - from);
}

std::string RunHost(const std::vector<std::string>& args, int& code)
{
    std::string command = "'" + std::string(PURLANE_HOST_EXE) + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    std::string output;
    code = Shell(command, output);
    return output;
}
} // namespace

// With adaptive reduction on, the learn stretch is an adaptive analysis, which learns nothing in
// less than the adapt time: a shorter one is refused before anything is rendered or written,
// against the adapt time the module shows.
TEST_F(PurlaneHostTest, AdaptiveLearnShorterThanTheAdaptTimeIsRefused)
{
    const std::string vst = PURLANE_VST_MODULE;
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ZWavFile::Write(in, Noise(44100, 0.6, 2, ZWavFile::WavFormat(16)));
    struct Case
    {
        std::vector<std::string> sets;
        std::string learn;
        std::string refusal; // empty: rendered
    };
    const Case cases[] = {
        {{"Enable Adaptive Broadband=1"}, "0.5",
         "purlane-host: --learn 0.5 is shorter than Broadband Adapt Time (5 s): with Enable Adaptive Broadband on, "
         "the learn stretch is an adaptive analysis"},
        {{"Enable Adaptive Broadband=0"}, "0.5", ""},                            // averaging: no adapt time
        {{"Enable Adaptive Broadband=1", "Broadband Adapt Time=0"}, "0.5", ""}, // 0.1 s
        {{"Enable Adaptive Broadband=1", "Broadband Adapt Time=0.01"}, "0.3",   // 0.399 s
         "purlane-host: --learn 0.3 is shorter than Broadband Adapt Time (0.4 s)"},
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove(out);
        std::vector<std::string> args = {"render", vst, in, out, "--set", "Broadband Mode=1", "--learn", c.learn};
        for (const std::string& s : c.sets)
        {
            args.push_back("--set");
            args.push_back(s);
        }
        int code = 0;
        const std::string output = RunHost(args, code);
        EXPECT_EQ(code, c.refusal.empty() ? 0 : 1) << c.sets.back() << " --learn " << c.learn << "\n" << output;
        EXPECT_EQ(std::filesystem::exists(out), c.refusal.empty()) << c.sets.back();
        EXPECT_NE(output.find(c.refusal.empty() ? "rendered " : c.refusal), std::string::npos) << output;
    }
}

// An adaptive learn learns its stretch whole, though the tools ahead of the reducer delay it, and
// skips the frames that still fill from the silence before the render: as both are fixed in
// samples they took most of a short learn at a low rate (3 s at 8 kHz lowered nothing, and a
// stretch no longer than the latency, 0.9 s at 8 kHz, learnt nothing and was refused). At every
// rate the learn lowers the noise in the pauses after it, down to a stretch of the adapt time, and
// renders the same samples at any host block size.
TEST_F(PurlaneHostTest, AdaptiveLearnLowersTheNoiseAtEveryRate)
{
    struct Case
    {
        float rate;
        std::string adaptTime; // host value: 0.0301 is 1 s, 0 is 0.1 s
        std::string learn;
        double lowered;    // dB at least, in the pauses after the learn
        std::string block; // also rendered at this block size: the same samples
    };
    const Case cases[] = {
        {8000, "0.0301", "3", 10.0, "700"}, {16000, "0.0301", "3", 10.0, ""}, {44100, "0.0301", "3", 10.0, ""},
        {8000, "0", "0.5", 8.0, ""},        {8000, "0", "1.01", 8.0, ""},     {44100, "0", "0.1", 8.0, "64"},
    };
    for (const Case& c : cases)
    {
        bench::MaterialSpec wanted;
        wanted.rate = c.rate;
        wanted.seconds = 7.0f;
        wanted.leadIn = 3.0f;
        wanted.noise = bench::NoiseColour::White;
        bench::Material m = bench::MakeMaterial(wanted);
        m.clean[1] = m.clean[0]; // mono: the measure reads both channels
        m.input[1] = m.input[0];
        ZAudioClip clip;
        clip.sampleRate = static_cast<int>(c.rate);
        clip.format = ZWavFile::WavFormat(-32);
        clip.channels = {m.input[0]};
        const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
        ZWavFile::Write(in, clip);
        std::filesystem::remove(out);
        int code = 0;
        std::vector<std::string> args = {"render", PURLANE_VST_MODULE, in, out, "--set", "Broadband Mode=1", "--set",
                                         "Enable Adaptive Broadband=1", "--set", "Broadband Adapt Time=" + c.adaptTime,
                                         "--learn", c.learn};
        const std::string output = RunHost(args, code);
        const std::string at = std::to_string(static_cast<int>(c.rate)) + " Hz, --learn " + c.learn;
        ASSERT_EQ(code, 0) << at << "\n" << output;
        const std::vector<float> y = ZWavFile::Read(out).channels[0];
        const double lowered = bench::Score(m, {y, y}, 0.0f, 0, false).pauseAttenuation;
        EXPECT_GE(lowered, c.lowered) << at;
        if (c.block.empty())
            continue;
        args.push_back("--block");
        args.push_back(c.block);
        const std::string again = RunHost(args, code);
        ASSERT_EQ(code, 0) << at << " --block " << c.block << "\n" << again;
        EXPECT_TRUE(ZWavFile::Read(out).channels[0] == y) << at << ": --block " << c.block << " renders otherwise";
    }
}

// The rumble filter belongs to the Hum & Rumble tool: "Rumble Mode" alone changes nothing, params
// says so, and render notes it; with "Hum Mode" on the filter removes what lies below its cut-off.
TEST_F(PurlaneHostTest, RumbleWorksWhileTheHumAndRumbleToolIsOn)
{
    const std::string vst = PURLANE_VST_MODULE;
    int code = 0;
    const std::string params = RunHost({"params", vst}, code);
    ASSERT_EQ(code, 0) << params;
    std::istringstream lines(params);
    bool listed = false;
    for (std::string line; std::getline(lines, line);)
    {
        const bool marked = line.find("(works while Hum Mode is on)") != std::string::npos;
        if (line.find("  Rumble Mode ") != std::string::npos)
            listed = marked;
        else
            EXPECT_FALSE(marked) << line;
    }
    EXPECT_TRUE(listed) << params;

    // 25 Hz rumble under a 1 kHz tone.
    const int rate = 44100;
    ZAudioClip clip;
    clip.sampleRate = rate;
    clip.format = ZWavFile::WavFormat(-32);
    clip.channels.assign(2, std::vector<float>(2 * rate));
    for (auto& channel : clip.channels)
        for (std::size_t k = 0; k < channel.size(); ++k)
            channel[k] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 25.0 * k / rate) +
                                            0.1 * std::sin(2.0 * M_PI * 1000.0 * k / rate));
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ZWavFile::Write(in, clip);
    struct Case
    {
        std::vector<std::string> sets;
        bool noted;
        double rumble; // 25 Hz amplitude after, at most (negative: at least its opposite)
    };
    const Case cases[] = {
        {{"Rumble Mode=1", "Rumble Frequency=1"}, true, -0.29},           // nothing happens
        {{"Hum Mode=1", "Rumble Frequency=1"}, false, -0.29},             // the hum notches leave 25 Hz
        {{"Hum Mode=1", "Rumble Mode=1", "Rumble Frequency=1"}, false, 0.003}, // below -40 dB
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = {"render", vst, in, out};
        for (const std::string& s : c.sets)
        {
            args.push_back("--set");
            args.push_back(s);
        }
        const std::string output = RunHost(args, code);
        ASSERT_EQ(code, 0) << output;
        EXPECT_EQ(output.find("note: Rumble Mode is on but Hum Mode is off: it works only while the Hum & Rumble tool "
                              "is on") != std::string::npos,
                  c.noted)
            << output;
        const ZAudioClip result = ZWavFile::Read(out);
        const double rumble = Amplitude(result.channels[0], rate, 25.0, rate / 2, 3 * rate / 2);
        const double tone = Amplitude(result.channels[0], rate, 1000.0, rate / 2, 3 * rate / 2);
        if (c.rumble < 0)
        {
            EXPECT_GT(rumble, -c.rumble) << c.sets[0] << " " << c.sets[1];
        }
        else
        {
            EXPECT_LT(rumble, c.rumble) << c.sets[1];
        }
        EXPECT_NEAR(tone, 0.1, 0.01) << "the tone above the cut-off stays";
    }
}

namespace
{
// Pink noise of the given RMS level with a 1 kHz tone beside it, the same in both channels.
ZAudioClip PinkNoiseAndTone(int rate, double seconds, double noiseRms, double toneAmplitude)
{
    std::mt19937 random(23);
    std::normal_distribution<double> white(0.0, 1.0);
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<double> pink(frames);
    double b0 = 0, b1 = 0, b2 = 0, sum = 0;
    for (double& p : pink) // a three-pole approximation of a 1/f slope
    {
        const double w = white(random);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        p = b0 + b1 + b2 + w * 0.1848;
        sum += p * p;
    }
    const double scale = noiseRms / std::sqrt(sum / static_cast<double>(frames));
    ZAudioClip clip;
    clip.sampleRate = rate;
    clip.format = ZWavFile::WavFormat(-32);
    clip.channels.assign(2, std::vector<float>(frames));
    for (std::size_t k = 0; k < frames; ++k)
        clip.channels[0][k] = clip.channels[1][k] = static_cast<float>(
            scale * pink[k] + toneAmplitude * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(k) / rate));
    return clip;
}

double Rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t k = from; k < to; ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return std::sqrt(sum / static_cast<double>(to - from));
}
} // namespace

// An adaptive learn stretch renders the same samples every time, however the machine is
// loaded: the learning runs from the stretch's start to its end (the audio passes unchanged),
// and the noise is reduced from there on against the profile learnt.
TEST_F(PurlaneHostTest, AdaptiveLearnStretchRendersTheSameSamplesEveryTime)
{
    const int rate = 44100;
    const double seconds = 4.0, learn = 2.5;
    const ZAudioClip clip = PinkNoiseAndTone(rate, seconds, std::pow(10.0, -30.0 / 20.0), 0.01);
    const std::string in = dir.Path("in.wav");
    ZWavFile::Write(in, clip);
    std::vector<std::vector<std::vector<float>>> outputs;
    {
        ZMachineLoad load;
        for (int run = 0; run < 4; ++run)
        {
            const std::string out = dir.Path("out" + std::to_string(run) + ".wav");
            int code = 0;
            const std::string output =
                RunHost({"render", PURLANE_VST_MODULE, in, out, "--set", "Broadband Mode=1", "--set",
                         "Enable Adaptive Broadband=1", "--set", "Broadband Adapt Time=0.01", "--learn",
                         std::to_string(learn)},
                        code);
            ASSERT_EQ(code, 0) << output;
            // The samples: a float file's PEAK chunk holds the time of writing.
            outputs.push_back(ZWavFile::Read(out).channels);
        }
    }
    for (std::size_t run = 1; run < outputs.size(); ++run)
        EXPECT_TRUE(outputs[run] == outputs[0]) << "run " << run << " differs from run 0";

    const ZAudioClip result = ZWavFile::Read(dir.Path("out0.wav"));
    ASSERT_EQ(result.Frames(), clip.Frames());
    // The learning follows the stretch through the bays before the reducer: it passes all but the
    // frames within one analysis frame of its end, which the reduction after it overlaps.
    const auto end = static_cast<std::size_t>(learn * rate) - 1024;
    double worst = 0.0;
    for (std::size_t k = 0; k < end; ++k)
        worst = std::max(worst, std::fabs(static_cast<double>(result.channels[0][k]) - clip.channels[0][k]));
    EXPECT_LT(worst, 1e-4) << "the learn stretch passes unchanged";
    const auto last = clip.Frames() - static_cast<std::size_t>(rate);
    const double reduction = 20.0 * std::log10(Rms(clip.channels[0], last, clip.Frames()) /
                                               Rms(result.channels[0], last, clip.Frames()));
    EXPECT_GT(reduction, 8.0) << "dB of noise reduction over the last second";
}
