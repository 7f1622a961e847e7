// Both command-line hosts reading WAV inputs, run as users run them: chunk sizes that reach past
// the input, metadata after a piped input's audio, thousands of chunks. Every render is bounded in
// time: a host that spins is killed, and the test fails instead of hanging.

#include "HostTestSupport.h"
#include "WavFixtures.h"
#include "support/ZFifoReader.h"
#include "support/ZFileTestDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace osmy;
using namespace osmy::hosttest;

namespace
{
// A host and the module it renders through.
struct HostUnderTest
{
    const char* name;
    const char* exe;
    const char* module;
};
const HostUnderTest kHosts[] = {{"purlane-host", PURLANE_HOST_EXE, VST_TEST_GAIN},
                                {"purlane-dae-host", PURLANE_DAE_HOST_EXE, PURLANE_RTAS_MODULE}};

// Far beyond what a render of these small inputs takes, under the sanitizers too.
constexpr int kBoundSeconds = 60;

struct Rendered
{
    int code; // 137: killed at the bound
    std::string messages;
    std::string bytes; // the output's
};

// Renders in (piped in through cat when piped) into out.wav, or into a FIFO when streamed.
Rendered Render(const HostUnderTest& host, const ZFileTestDir& dir, const std::string& in, bool piped,
                bool streamed)
{
    const std::string out = dir.Path(streamed ? "out.fifo" : "out.wav");
    std::error_code ec;
    std::filesystem::remove(dir.Path("out.wav"), ec);
    if (streamed && !std::filesystem::exists(out))
    {
        EXPECT_EQ(::mkfifo(out.c_str(), 0600), 0);
    }
    const std::string command = (piped ? "cat '" + in + "' | " : std::string()) + "timeout -s KILL " +
                                std::to_string(kBoundSeconds) + " '" + host.exe + "' render '" + host.module +
                                "' '" + (piped ? std::string("/dev/stdin") : in) + "' '" + out + "'";
    Rendered r{};
    if (streamed)
        r.bytes = test::ReadFifoWhile(out, [&] { r.code = Shell(command, r.messages); }, kBoundSeconds + 30);
    else
    {
        r.code = Shell(command, r.messages);
        r.bytes = Bytes(out);
    }
    return r;
}

std::string Where(const HostUnderTest& host, const std::string& what, bool piped, bool streamed)
{
    return std::string(host.name) + ", " + what + (piped ? ", piped in" : ", by name") +
           (streamed ? ", to a pipe" : ", to a file");
}
} // namespace

// Chunks whose sizes reach far past the input before any format chunk (a LIST of 16.8 MB in an
// 80-byte file; a RIFX file opening with a LIST of size 0xFFFFFFFF: inputs the fuzzer found, on
// which the audio library's own walk spun) are refused at once with the reason, by both hosts, the
// file named and piped alike.
TEST(HostWavInputTest, ChunkSizesPastTheInputAreRefusedWithTheReason)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav");
    for (const char* name : {"list-claims-16mb-no-format.wav", "rifx-list-of-size-ffffffff.wav"})
    {
        const std::string bytes = Bytes(std::string(WAV_READER_CORPUS) + "/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        WriteText(in, bytes);
        for (const HostUnderTest& host : kHosts)
            for (const bool piped : {false, true})
            {
                const Rendered r = Render(host, dir, in, piped, false);
                const std::string where = Where(host, name, piped, false);
                EXPECT_EQ(r.code, 1) << where << ": " << r.messages;
                EXPECT_NE(r.messages.find((piped ? std::string("/dev/stdin") : in) +
                                          " is damaged: it has no format chunk ('fmt ') before its audio"),
                          std::string::npos)
                    << where << ": " << r.messages;
                EXPECT_FALSE(std::filesystem::exists(dir.Path("out.wav"))) << where;
            }
    }
}

// Metadata after a piped input's audio (LIST/INFO and 'bext' at the end, as some editors write
// them) is read on after the audio: a file output holds every string of it, as from the same file
// given by name; a pipe output, whose header went out first, names each in its note. Both hosts,
// WAV and RF64 inputs, the table's long, odd, empty, repeated and malformed metadata.
TEST(HostWavInputTest, MetadataAfterAPipedInputsAudioIsKeptOrNamed)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav");
    for (const MetadataCase& c : MetadataCases())
    {
        // Into a pipe: every string the case keeps is named instead, with what it names anyway.
        MetadataCase named = c;
        named.bext.clear();
        named.kept.clear();
        if (!c.bext.empty())
            named.named.push_back("Broadcast WAV description ('bext')");
        for (const auto& field : c.kept)
            named.named.push_back(field.first);
        for (const bool rf64 : {false, true})
        {
            WriteText(in, WavWithChunks("", 2400, c.chunks, rf64));
            for (const HostUnderTest& host : kHosts)
                for (const bool streamed : {false, true})
                {
                    const Rendered r = Render(host, dir, in, true, streamed);
                    const std::string where =
                        Where(host, std::string(c.name) + (rf64 ? " (RF64)" : " (WAV)"), true, streamed);
                    ASSERT_EQ(r.code, 0) << where << ": " << r.messages;
                    EXPECT_EQ(MetadataKept(streamed ? named : c, r.bytes, r.messages), "") << where << ": " << r.messages;
                }
        }
    }
}

// A file of thousands of LIST/INFO chunks before or after its audio renders, named and piped, and
// keeps every one of their strings: no count of chunks makes a file whose audio is there damaged.
TEST(HostWavInputTest, ThousandsOfListChunksAreAllRead)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav");
    const auto lists = [](int from, int count, MetadataCase& c) {
        std::string chunks;
        for (int i = from; i < from + count; ++i)
        {
            const std::string title = "Take " + std::to_string(i) + std::string(1, '\0');
            chunks += InfoList(InfoField("INAM", title));
            c.kept.emplace_back("INAM", title);
        }
        return chunks;
    };
    const struct
    {
        const char* name;
        int before, after;
    } cases[] = {{"4095 LIST chunks before the audio", 4095, 0},
                 {"5000 LIST chunks before the audio", 5000, 0},
                 {"4095 LIST chunks after the audio", 0, 4095},
                 {"5000 LIST chunks after the audio", 0, 5000},
                 {"2500 LIST chunks before the audio and 2500 after", 2500, 2500}};
    for (const auto& k : cases)
    {
        MetadataCase c{k.name, "", "", {}, {}};
        const std::string before = lists(0, k.before, c);
        WriteText(in, WavWithChunks(before, 2400, lists(k.before, k.after, c)));
        for (const HostUnderTest& host : kHosts)
            for (const bool piped : {false, true})
            {
                const Rendered r = Render(host, dir, in, piped, false);
                const std::string where = Where(host, k.name, piped, false);
                ASSERT_EQ(r.code, 0) << where << ": " << r.messages;
                EXPECT_EQ(MetadataKept(c, r.bytes, r.messages), "") << where << ": " << r.messages;
            }
    }
}
