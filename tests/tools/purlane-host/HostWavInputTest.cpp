// Both command-line hosts reading WAV inputs, run as users run them: chunk sizes that reach past
// the input, metadata after a piped input's audio, thousands of chunks. Every render is bounded in
// time: a host that spins is killed, and the test fails instead of hanging.

#include "HostTestSupport.h"
#include "WavFixtures.h"
#include "support/ZFifoReader.h"
#include "support/ZFileTestDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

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

// Bytes of the audio chunk of a WAV file's bytes; -1 without one.
std::int64_t AudioBytes(const std::string& bytes)
{
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at + 4;
        const std::size_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
        if (bytes.compare(at, 4, "data") == 0)
            return static_cast<std::int64_t>(length);
        at += 8 + length + (length & 1);
    }
    return -1;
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

// Everything after the audio is kept or named, whatever comes between, both hosts, the input named
// and piped: the output keeps each row's 'bext' and INFO strings (a pipe output whose header went
// out before a piped input's audio was read names them instead) and the note names each cause of a
// row once. After odd-sized audio (24-bit mono, 903 bytes, WAV and RF64) whose writer left out its
// pad byte the walk goes on right after the audio; after a pad byte that is not 0 ("XLIS" then
// looks like an id), from the pad byte's place, the byte named; after an odd-sized LIST without its
// pad byte, right after it. Audio that is not a whole number of frames (24-bit stereo, 6n+3 bytes)
// is passed over to its end. A second audio chunk (of 0 bytes too) is passed over, never read as
// audio. What no chunk holds is named (zeros are not): bytes where no chunk begins, a chunk or a
// chunk's header in which the input ends, a 'bext' of 20 MiB cut 17 MiB into it. An audio chunk
// of size 0 that the RIFF size shows to be empty renders no audio, and the LIST after it is kept.
TEST(HostWavInputTest, MetadataAfterTheAudioIsKeptOrNamed)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav");
    const std::string bext = BextBody("Reel 9", 603), title = std::string("Harbour\0", 8),
                      artist = std::string("Field Recordist\0", 16), comment = "Side B";
    const std::string bextChunk = "bext" + Le32(603) + bext + std::string(1, '\0');
    const std::string list = InfoList(InfoField("INAM", title) + InfoField("IART", artist));
    const std::string after = bextChunk + InfoList(InfoField("INAM", title) + InfoField("IART", artist) +
                                                   InfoField("ICMT", comment));
    const std::vector<std::pair<std::string, std::string>> listKept = {{"INAM", title}, {"IART", artist}};
    const MetadataCase kept{"", "", bext, {{"INAM", title}, {"IART", artist}, {"ICMT", comment}}, {}};
    std::string junk;
    for (char b = 1; b <= 40; ++b)
        junk += b;
    // A LIST of an odd size (its last field unpadded) without its pad byte, then a 'bext'.
    const std::string oddList = "LIST" + Le32(19) + "INFO" + "INAM" + Le32(7) + "Harbour";
    const std::string longBext = BextBody("Reel 1", 17u << 20);
    // Which host, the input named or piped, the output a file or a pipe.
    struct Way
    {
        const HostUnderTest& host;
        bool piped, streamed;
    };
    const HostUnderTest &vst = kHosts[0], &dae = kHosts[1];
    const std::vector<Way> everyWay = {{vst, false, false}, {vst, true, false}, {vst, true, true}, {vst, false, true},
                                       {dae, false, false}, {dae, true, false}, {dae, true, true}, {dae, false, true}};
    const std::vector<Way> toAFile = {{vst, false, false}, {vst, true, false}, {dae, false, false}, {dae, true, false}};
    std::vector<Way> toAFileAndAPipe = toAFile;
    toAFileAndAPipe.push_back({dae, true, true});
    const struct
    {
        const char* name;
        std::string bytes;
        std::vector<Way> ways;
        MetadataCase output; // what a file output keeps, and what the note names (each once)
        std::int64_t audio = -1; // bytes of the output's audio chunk (-1: not looked at)
    } cases[] = {
        {"24-bit mono, 903 bytes of audio without their pad byte (WAV)", WavOfAudioBytes(24, 1, 903, after, false, false),
         everyWay, kept},
        {"24-bit mono, 903 bytes of audio without their pad byte (RF64)", WavOfAudioBytes(24, 1, 903, after, true, false),
         {{vst, false, false}, {dae, true, false}}, kept},
        {"24-bit stereo, 1803 bytes of audio (WAV)", WavOfAudioBytes(24, 2, 1803, after, false, true),
         {{vst, true, false}}, kept},
        {"24-bit mono, 903 bytes of audio, then no chunk", WavOfAudioBytes(24, 1, 903, junk, false, false),
         {{vst, false, false}, {dae, true, true}}, {"", "", "", {}, {"40 bytes after its audio", "nor a byte later"}}},
        {"16-bit mono, 603 bytes of audio, a pad byte 'X', a LIST", WavOfAudioBytes(16, 1, 603, "X" + list, false, false),
         toAFileAndAPipe, {"", "", "", listKept, {"byte 0x58 that pads its audio chunk"}}},
        {"a second audio chunk, then a LIST and a 'bext'",
         WavOfAudioBytes(16, 2, 1200, "data" + Le32(400) + std::string(400, 'a') + list + bextChunk, false, false), toAFile,
         {"", "", bext, listKept, {}}},
        {"a second audio chunk of 0 bytes, then a LIST", WavOfAudioBytes(16, 2, 1200, "data" + Le32(0) + list, false, false),
         toAFile, {"", "", "", listKept, {}}},
        {"a LIST, then an 'ABCD' chunk of 1000 bytes of which 10 are there",
         WavOfAudioBytes(16, 2, 1200, list + "ABCD" + Le32(1000) + std::string(10, 'b'), false, false), toAFile,
         {"", "", "", listKept, {"(the input ends inside its 'ABCD' chunk, 10 bytes into the 1000 its header gives)"}}},
        {"a LIST of an odd size without its pad byte, then a 'bext'",
         WavOfAudioBytes(16, 2, 1200, oddList + bextChunk, false, false), toAFile,
         {"", "", bext, {{"INAM", "Harbour"}}, {}}},
        {"a 'bext' of 20 MiB that the input ends 17 MiB into",
         WavOfAudioBytes(16, 2, 1200, "bext" + Le32(20u << 20) + longBext, false, false), toAFile,
         {"", "", longBext.substr(0, ZWavMetadata::kMaxChunk), {},
          {"(the input ends inside its 'bext' chunk, 17825792 bytes into the 20971520 its header gives)"}}},
        {"16-bit mono, 603 bytes of audio, then \"LIST\" and 2 bytes of its size",
         WavOfAudioBytes(16, 1, 603, "LIST" + std::string("\x10\x00", 2), false, false), toAFile,
         {"", "", "", {}, {"6 bytes after its audio (the input ends inside a chunk's header ('LIST'))"}}},
        {"an audio chunk of 0 bytes, then a LIST the RIFF size covers", WavOfAudioBytes(16, 2, 0, list, false, false),
         toAFile, {"", "", "", listKept, {}}, 0},
        {"three 'bext' chunks of 603 bytes", WavOfAudioBytes(16, 2, 1200, bextChunk + bextChunk + bextChunk, false, false),
         toAFile, {"", "", bext, {}, {"second Broadcast WAV description ('bext', 603 bytes)", "(a WAV file holds one)"}}},
        {"40 zero bytes after the audio", WavOfAudioBytes(16, 2, 1200, std::string(40, '\0'), false, false), toAFile,
         {"", "", "", {}, {}}},
    };
    for (const auto& c : cases)
    {
        WriteText(in, c.bytes);
        // Into a pipe from a pipe: every string the row keeps is named instead, with what it names anyway.
        MetadataCase late = c.output;
        late.bext.clear();
        late.kept.clear();
        if (!c.output.bext.empty())
            late.named.push_back("Broadcast WAV description ('bext')");
        for (const auto& field : c.output.kept)
            late.named.push_back(field.first);
        for (const Way& way : c.ways)
        {
            const Rendered r = Render(way.host, dir, in, way.piped, way.streamed);
            const std::string where = Where(way.host, c.name, way.piped, way.streamed);
            ASSERT_EQ(r.code, 0) << where << ": " << r.messages;
            EXPECT_EQ(MetadataKept(way.piped && way.streamed ? late : c.output, r.bytes, r.messages), "")
                << where << ": " << r.messages;
            for (const std::string& said : c.output.named)
                EXPECT_EQ(r.messages.find(said), r.messages.rfind(said)) << where << ", said more than once: " << said;
            if (c.audio >= 0)
            {
                EXPECT_EQ(AudioBytes(r.bytes), c.audio) << where;
            }
        }
    }
}

namespace
{
// Where a WAV stream's audio ends (after its data chunk's announced bytes); npos until its data
// chunk's header has come.
std::size_t AudioEnd(const std::string& bytes)
{
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at + 4;
        const std::size_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
        if (bytes.compare(at, 4, "data") == 0)
            return at + 8 + length;
        at += 8 + length + (length & 1);
    }
    return std::string::npos;
}
} // namespace

// A piped input whose writer holds its pipe open after the input's last byte: a pipe output gets
// its whole audio while the writer still holds it (only the note on what follows the input's audio
// waits for the writer to close), both hosts. The writer closes once the output's audio came, or at
// a bound that fails the test.
TEST(HostWavInputTest, APipeOutputsAudioIsWholeBeforeTheInputsWriterCloses)
{
    ZFileTestDir dir;
    const std::string inFifo = dir.Path("in.fifo"), outFifo = dir.Path("out.fifo"), log = dir.Path("log.txt");
    ASSERT_EQ(::mkfifo(inFifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(outFifo.c_str(), 0600), 0);
    const std::string input = WavWithChunks("", 480);
    for (const HostUnderTest& host : kHosts)
    {
        const int out = ::open(outFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(out, 0);
        const std::vector<std::string> args = {"timeout", "-s", "KILL", std::to_string(kBoundSeconds), host.exe,
                                               "render",  host.module, inFifo, outFifo};
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = -1;
        const int spawned = ::posix_spawnp(&child, "timeout", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kBoundSeconds);
        // The input's writer: all of it written, the FIFO held open.
        int writer = -1;
        while (writer < 0 && std::chrono::steady_clock::now() < deadline)
        {
            writer = ::open(inFifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(writer, 0) << host.name << " never opened its input";
        ASSERT_EQ(::fcntl(writer, F_SETFL, 0), 0);
        ASSERT_EQ(::write(writer, input.data(), input.size()), static_cast<ssize_t>(input.size()));
        std::string bytes;
        bool whole = false;
        for (char buffer[65536]; !whole && std::chrono::steady_clock::now() < deadline;)
        {
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            whole = AudioEnd(bytes) != std::string::npos && bytes.size() >= AudioEnd(bytes);
        }
        EXPECT_TRUE(whole) << host.name << ": " << bytes.size() << " bytes of the output came while the input's "
                           << "writer held its pipe open, not its whole audio";
        ::close(writer);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(out);
        std::string messages = Bytes(log);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << host.name << ": " << messages;
        if (whole)
        {
            EXPECT_EQ(AudioEnd(bytes), 44u + 480u * 4u) << host.name;
        }
    }
}
