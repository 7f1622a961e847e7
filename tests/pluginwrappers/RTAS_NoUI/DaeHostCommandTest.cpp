// purlane-dae-host as people run it: its commands and its errors.

#include "support/ZFileTestDir.h"
#include "support/ZMachineLoad.h"
#include "support/ZNoisySpeech.h"
#include "tools/purlane-host/WavFixtures.h"
#include "zlib/linux/window/ZXvfbServer.h"

#include "CPluginControl.h"
#include "ZDaeModule.h"
#include "ZHostError.h"
#include "ZHostedDaeProcess.h"
#include "ZWavFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using namespace osmy;

namespace {

struct Result {
    int code;
    std::string output;
};

// A shell command's exit status and its standard output.
Result Run(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, ""};
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    return {WEXITSTATUS(pclose(pipe)), output};
}

// environment: assignments put before the command ("NAME=value").
Result Host(const std::string& arguments, const std::string& environment = "")
{
    return Run((environment.empty() ? "" : "env '" + environment + "' ") + std::string(PURLANE_DAE_HOST_EXE) + " " +
               arguments + " 2>&1");
}

bool Contains(const Result& r, const std::string& text)
{
    return r.output.find(text) != std::string::npos;
}

// A line of the host's own (builds with tracing add the module's lines) that holds text.
bool HostLine(const Result& r, const std::string& text)
{
    for (std::size_t at = 0; at < r.output.size();) {
        const std::size_t end = std::min(r.output.find('\n', at), r.output.size());
        const std::string line = r.output.substr(at, end - at);
        if (line.rfind("purlane-dae-host: ", 0) == 0 && line.find(text) != std::string::npos)
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

TEST(DaeHostCommandTest, ErrorsAreOneClearLineAndAFailedExit)
{
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"types /no/such/module.so", "no such file: /no/such/module.so"},
        {std::string("types '") + PURLANE_VST_MODULE + "'", "has no _PI_GetRoutineDescriptor entry"},
        {std::string("controls '") + DAE_TEST_REFUSING + "'", "refused the instance (error -7054)"},
        {std::string("controls '") + PURLANE_RTAS_MODULE + "' --type XXXX", "has no effect type 'XXXX'"},
    };
    for (const auto& c : cases) {
        const Result r = Host(c.arguments);
        EXPECT_EQ(r.code, 1) << c.arguments << "\n" << r.output;
        EXPECT_TRUE(Contains(r, c.message)) << r.output;
    }
    EXPECT_EQ(Host("frobnicate x").code, 2);
}

TEST(DaeHostCommandTest, ModuleOpensThroughTheEngineHookOrItself)
{
    const std::string module = std::string("'") + PURLANE_RTAS_MODULE + "'";
    const Result hooked = Host("types " + module);
    ASSERT_EQ(hooked.code, 0) << hooked.output;
    EXPECT_TRUE(Contains(hooked, "opened: through the engine hook"));
    EXPECT_TRUE(Contains(hooked, "StRT  plPR  real time  stems 1,1  properties 8 30 48  page tables 'StereoPageTables'"));
    const Result alone = Host("types " + module + " --no-engine");
    ASSERT_EQ(alone.code, 0) << alone.output;
    EXPECT_TRUE(Contains(alone, "opened: by the module itself"));
}

TEST(DaeHostCommandTest, RendersRealTimeAndOfflineWithMeters)
{
    ZFileTestDir dir;
    ZAudioClip clip;
    clip.sampleRate = 44100;
    clip.format = ZWavFile::WavFormat(-32);
    clip.channels.assign(2, std::vector<float>(22050));
    for (std::size_t i = 0; i < clip.channels[0].size(); ++i)
        clip.channels[0][i] = clip.channels[1][i] = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ZWavFile::Write(in, clip);
    const std::string module = std::string("'") + PURLANE_RTAS_MODULE + "'";

    const Result bypassed = Host("render " + module + " " + in + " " + out + " --bypass --meters --inputs 10");
    ASSERT_EQ(bypassed.code, 0) << bypassed.output;
    const ZAudioClip copy = ZWavFile::Read(out);
    EXPECT_EQ(copy.channels[0], clip.channels[0]);
    EXPECT_TRUE(Contains(bypassed, "meters: ")) << bypassed.output;

    const Result offline = Host("render " + module + " " + in + " " + out + " --type tsAS --set 'Hum Mode=1'");
    ASSERT_EQ(offline.code, 0) << offline.output;
    EXPECT_TRUE(Contains(offline, "dropped: 7211\nblocks: 0 981 4096")) << offline.output;
    EXPECT_EQ(ZWavFile::Read(out).Frames(), clip.Frames());

    const Result noInput = Host("render " + module + " " + in + " " + out + " --type tsAS --inputs 01");
    EXPECT_EQ(noInput.code, 1);
    EXPECT_TRUE(Contains(noInput, "-7103")) << noInput.output;
}

// A chunk file is read whole: only a regular file, and no more than the stated cap.
TEST(DaeHostCommandTest, ChunkLoadTakesOnlyRegularFilesWithinTheCap)
{
    ZFileTestDir dir;
    const std::string large = dir.Path("large.bin");
    std::ofstream(large).close();
    std::filesystem::resize_file(large, (64u << 20) + 1); // sparse: no disk used
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {"/dev/zero", "/dev/zero is not a file"},
        {dir.Path(""), " is a folder, not a file"},
        {large, large + " is too large for a state chunk (over 64 MiB)"},
        {dir.Path("none.bin"), "no such file: " + dir.Path("none.bin")},
    };
    for (const auto& c : cases) {
        const Result r = Host(std::string("chunk '") + PURLANE_RTAS_MODULE + "' --load '" + c.path + "'");
        EXPECT_EQ(r.code, 1) << c.path << "\n" << r.output;
        EXPECT_TRUE(Contains(r, c.message)) << r.output;
        EXPECT_FALSE(Contains(r, "basic_filebuf")) << r.output;
    }
}

namespace {

std::string Bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A chunk of the saved one's header with text as its state, its size field counting it.
std::string WithText(const std::string& saved, const std::string& text)
{
    std::string chunk = saved.substr(0, 56) + text;
    const std::int32_t size = static_cast<std::int32_t>(chunk.size());
    std::memcpy(chunk.data(), &size, sizeof size);
    return chunk;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

// A refused chunk is named with what is wrong in it, not only with the module's one error code.
TEST(DaeHostCommandTest, RefusedChunkSaysWhatIsWrongInIt)
{
    ZFileTestDir dir;
    const std::string host = std::string("chunk '") + PURLANE_RTAS_MODULE + "'";
    const std::string good = dir.Path("good.bin");
    ASSERT_EQ(Host(host + " --save " + good).code, 0);
    const std::string saved = Bytes(good);
    ASSERT_GT(saved.size(), 100u);
    const std::string text = saved.substr(56);
    ASSERT_EQ(text.rfind("<preset name=\"Morvane\"", 0), 0u) << text.substr(0, 80);
    std::string badSize = saved;
    const std::int32_t ten = 10;
    std::memcpy(badSize.data(), &ten, sizeof ten);
    const std::string bytes = std::to_string(saved.size());

    const struct {
        std::string chunk;
        std::string fault;
    } cases[] = {
        {"", "the file is empty"},
        {text, "it is XML text without the 56-byte chunk header"},
        {saved.substr(0, 30), "it is cut short: 30 bytes, less than the 56-byte chunk header"},
        {saved.substr(0, saved.size() - 100),
         "it is cut short: its header counts " + bytes + " bytes and the file holds " +
             std::to_string(saved.size() - 100)},
        {badSize, "it is not a state chunk: its header gives a size of 10 bytes"},
        {WithText(saved, ""), "it holds no state text"},
        {WithText(saved, "Hum Mode=1\n"), "its state text is not XML"},
        {WithText(saved, "<document name=\"Morvane\"></document>"),
         "it is not a state of this product: its XML is a 'document', not a preset"},
        {WithText(saved, text.substr(0, text.size() - 40)), "it is cut short: its preset element is not closed"},
        {WithText(saved, Replaced(text, "name=\"Morvane\"", "name=\"Tollund\"")),
         "it is not a state of this product: a preset of 'Tollund', where this module's are 'Morvane'"},
        {WithText(saved, Replaced(text, "version=\"2.0\"", "version=\"9.1\"")),
         "it is of a newer version (9.1) than this module writes (2.0)"},
    };
    const std::string bad = dir.Path("bad.bin");
    for (const auto& c : cases) {
        std::ofstream(bad, std::ios::binary) << c.chunk;
        const Result r = Host(host + " --load " + bad);
        EXPECT_EQ(r.code, 1) << c.fault << "\n" << r.output;
        EXPECT_TRUE(Contains(r, "purlane-dae-host: the module refused the chunk in " + bad + ": " + c.fault +
                                    " (error -7104); nothing was changed"))
            << r.output;
    }
    const Result loaded = Host(host + " --load " + good);
    EXPECT_EQ(loaded.code, 0) << loaded.output;
    EXPECT_TRUE(Contains(loaded, "loaded " + bytes + " bytes")) << loaded.output;
}

// A chunk loaded and saved again differs from the first save only in its buffers' tags: a buffer
// made in code is named "ElementBuffer", one restored from XML takes its tag's name, "buffer" (the
// name is never read back). Both forms load the same state: each, loaded, saves the second form.
TEST(DaeHostCommandTest, ChunkLoadedAndSavedAgainKeepsEveryValue)
{
    ZFileTestDir dir;
    const std::string host = std::string("chunk '") + PURLANE_RTAS_MODULE + "'";
    const std::string first = dir.Path("first.bin"), second = dir.Path("second.bin"), third = dir.Path("third.bin");
    ASSERT_EQ(Host(host + " --set 'Broadband Attack=40' --set 'Hum Mode=1' --save " + first).code, 0);
    ASSERT_EQ(Host(host + " --load " + first + " --save " + second).code, 0);
    ASSERT_EQ(Host(host + " --load " + second + " --save " + third).code, 0);
    const std::string made = Bytes(first), restored = Bytes(second);
    ASSERT_GT(made.size(), 56u);
    ASSERT_GT(restored.size(), 56u);
    std::string renamed = made.substr(56);
    std::size_t buffers = 0;
    for (std::size_t at = 0; (at = renamed.find("<buffer name=\"ElementBuffer\"", at)) != std::string::npos; ++buffers)
        renamed.replace(at, 28, "<buffer name=\"buffer\"");
    EXPECT_GT(buffers, 0u);
    EXPECT_TRUE(restored.substr(56) == renamed);
    EXPECT_TRUE(restored.substr(4, 52) == made.substr(4, 52));
    EXPECT_TRUE(Bytes(third) == restored);
}

// The page table as the module carries it, and a clear error for a module that carries none.
TEST(DaeHostCommandTest, PageTablePrintsTheModulesText)
{
    const Result table = Host(std::string("pagetable '") + PURLANE_RTAS_MODULE + "'");
    ASSERT_EQ(table.code, 0) << table.output;
    EXPECT_EQ(table.output.rfind("<?xml", 0), 0u) << table.output;
    EXPECT_TRUE(Contains(table, "<PageTables vers=\"0.0.0.8\">"));
    EXPECT_TRUE(Contains(table, "</PageTables>\n"));
    const Result none = Host(std::string("pagetable '") + DAE_TEST_REFUSING + "'");
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(Contains(none, "carries no page table")) << none.output;
}

// A present second input is processed while the first is missing, and the bypass control set
// like any other control bypasses as --bypass does: the output is the input, bit for bit.
TEST(DaeHostCommandTest, MissingFirstInputAndTheBypassControl)
{
    ZFileTestDir dir;
    ZAudioClip clip;
    clip.sampleRate = 44100;
    clip.format = ZWavFile::WavFormat(-32);
    clip.channels.assign(2, std::vector<float>(22050));
    for (std::size_t i = 0; i < clip.channels[0].size(); ++i) {
        clip.channels[0][i] = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
        clip.channels[1][i] = 0.4f * static_cast<float>(std::sin(0.03 * static_cast<double>(i)));
    }
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ZWavFile::Write(in, clip);
    const std::string module = std::string("'") + PURLANE_RTAS_MODULE + "'";
    auto power = [](const std::vector<float>& x) {
        double sum = 0.0;
        for (float v : x)
            sum += static_cast<double>(v) * v;
        return sum / static_cast<double>(std::max<std::size_t>(x.size(), 1));
    };

    // Each pattern: the channel given is processed (at the defaults it keeps most of its power),
    // the one not given comes out (near) silent.
    for (const char* inputs : {"01", "10"}) {
        SCOPED_TRACE(inputs);
        const Result r = Host("render " + module + " " + in + " " + out + " --inputs " + inputs);
        ASSERT_EQ(r.code, 0) << r.output;
        const ZAudioClip result = ZWavFile::Read(out);
        ASSERT_EQ(result.channels.size(), 2u);
        const std::size_t present = inputs[0] == '1' ? 0 : 1;
        EXPECT_GT(power(result.channels[present]), 0.5 * power(clip.channels[present]));
        EXPECT_LT(power(result.channels[1 - present]), 1e-3 * power(clip.channels[1 - present]));
    }

    for (const std::string type : {"StRT", "tsAS"}) {
        SCOPED_TRACE(type);
        // Hum removal on, so that processing would show; the bypass control switched on after it.
        const Result r = Host("render " + module + " " + in + " " + out + " --type " + type +
                              " --set 'Hum Mode=1' --set 'Master Bypass=1'");
        ASSERT_EQ(r.code, 0) << r.output;
        const ZAudioClip result = ZWavFile::Read(out);
        ASSERT_EQ(result.channels.size(), 2u);
        EXPECT_EQ(result.channels[0], clip.channels[0]);
        EXPECT_EQ(result.channels[1], clip.channels[1]);
    }
}

// The editor in the host's X window, on an Xvfb server of the test's own: shown in the port at
// its rectangle's size, gone when the port goes, made anew at the next opening, and no control
// changed by opening and closing. The module is the product's with a small editor description.
TEST(DaeHostCommandTest, EditorOpensInTheHostWindowAndReopensKeepingEveryValue)
{
    test::ZXvfbServer server;
    if (server.GetDisplay().empty())
        GTEST_SKIP() << "Xvfb did not start";
    const std::string module = std::string("'") + DAE_TEST_EDITOR_MODULE + "'";
    const Result r = Host("editor " + module + " --opens 3 --set 'Hum Mode=1' --set 'Click Threshold=20'",
                          "DISPLAY=" + server.GetDisplay());
    EXPECT_EQ(r.code, 0) << r.output;
    for (int k = 1; k <= 3; ++k) {
        EXPECT_TRUE(Contains(r, "opening " + std::to_string(k) +
                                    ": editor 200x120, child window at 0,0 size 200x120, view drawn"))
            << r.output;
        EXPECT_TRUE(Contains(r, "closed " + std::to_string(k))) << r.output;
    }
    EXPECT_TRUE(Contains(r, "values kept: 53 controls")) << r.output;

    // Without a display the host says so; a module without an editor gives no view.
    const Result noDisplay = Host("editor " + module, "DISPLAY=");
    EXPECT_EQ(noDisplay.code, 1);
    EXPECT_TRUE(Contains(noDisplay, "no X display (set DISPLAY)")) << noDisplay.output;
#ifndef PURLANE_EDITOR_BUILT
    const Result noEditor =
        Host(std::string("editor '") + PURLANE_RTAS_MODULE + "'", "DISPLAY=" + server.GetDisplay());
    EXPECT_EQ(noEditor.code, 1) << noEditor.output;
    EXPECT_TRUE(Contains(noEditor, "gives no editor view")) << noEditor.output;
    // Built without an editor, the module has nothing to report about it.
    EXPECT_FALSE(Contains(noEditor, "[error]")) << noEditor.output;
#else
    // The product's module with the whole layout.
    const Result real =
        Host(std::string("editor '") + PURLANE_RTAS_MODULE + "' --opens 2", "DISPLAY=" + server.GetDisplay());
    EXPECT_EQ(real.code, 0) << real.output;
    EXPECT_TRUE(Contains(real, "opening 2: editor 450x452, child window at 0,0 size 450x452, view drawn")) << real.output;
    EXPECT_TRUE(Contains(real, "values kept: 53 controls")) << real.output;
    EXPECT_FALSE(Contains(real, "[error]")) << real.output;
#endif
}

// The command line is checked as purlane-host checks it: malformed or out-of-range values, extra
// arguments and options of other commands are a bad command line (2), never clamped or ignored.
TEST(DaeHostCommandTest, CommandLineIsCheckedAndValuesAreNeverClamped)
{
    ZFileTestDir dir;
    const std::string module = std::string("'") + PURLANE_RTAS_MODULE + "'";
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ZAudioClip clip;
    clip.format = ZWavFile::WavFormat(16);
    clip.channels.assign(2, std::vector<float>(4410, 0.25f));
    ZWavFile::Write(in, clip);
    const std::string render = "render " + module + " " + in + " " + out;
    const std::string fifo = dir.Path("module.fifo"); // nobody writes it: loading must not wait
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string copy = dir.Path("r.so");
    std::filesystem::copy_file(PURLANE_RTAS_MODULE, copy);
    std::string tooLong = dir.Path("");
    while (tooLong.size() <= PATH_MAX)
        tooLong += "/long";
    const struct {
        std::string arguments;
        int code;
        std::string message;
    } cases[] = {
        {render + " --block 0", 2, "--block takes a whole number from 1 to 65536, not '0'"},
        {render + " --block -1", 2, "--block takes a whole number from 1 to 65536, not '-1'"},
        {render + " --block 1.5", 2, "not '1.5'"},
        {render + " --block 2147483648", 2, "not '2147483648'"},
        {render + " --block", 2, "--block needs a value"},
        {render + " --set 'Hum Frequency=1e308'", 2, "bad value '1e308' for Hum Frequency: expected a number from 20 to 196"},
        {render + " --set 'Hum Frequency=nan'", 2, "bad value 'nan' for Hum Frequency: expected a number"},
        {render + " --set 'Hum Frequency=19.9'", 2, "expected a number from 20 to 196"},
        {render + " --set 'Hum Mode=2'", 2, "bad value '2' for Hum Mode: expected a whole number from 0 to 1"},
        {render + " --set 'Hum Harmonics=9'", 2, "bad value '9' for Hum Harmonics: expected a whole number from 0 to 8 (the choice's index, as `controls` counts it)"},
        {render + " --set 'Hum Harmonics=1.5'", 2, "expected a whole number from 0 to 8"},
        {render + " --set 'Master Bypass=0.5'", 2, "expected 0 (off) or 1 (on)"},
        {render + " --set HumMode", 2, "--set takes Name=value, not 'HumMode'"},
        {render + " --host 'Hum Mode=1.5'", 2, "bad host value '1.5' for Hum Mode: expected a whole number"},
        {render + " --host 'Hum Mode=2147483648'", 2, "bad host value '2147483648'"},
        {render + " --set 'Volume=1'", 1, "no control called 'Volume'"},
        {render + " extra.wav", 2, "render takes MODULE IN.wav OUT.wav"},
        {"render " + module + " " + in, 2, "render takes MODULE IN.wav OUT.wav"},
        {"types " + module + " extra", 2, "types takes one MODULE"},
        {"controls " + module + " extra", 2, "controls takes one MODULE"},
        {"chunk " + module + " extra", 2, "chunk takes one MODULE"},
        {"editor " + module + " extra", 2, "editor takes one MODULE"},
        {"types " + module + " --block 64", 2, "--block is not an option of types"},
        {render + " --opens 2", 2, "--opens is not an option of render"},
        {"chunk " + module + " --bypass", 2, "--bypass is not an option of chunk"},
        {"editor " + module + " --opens 1.5", 2, "--opens takes a whole number from 1 to 100, not '1.5'"},
        {"editor " + module + " --hold 3601", 2, "--hold takes seconds from 0 to 3600, not '3601'"},
        {render + " --bogus", 2, "unknown option --bogus"},
        {"", 2, "no command given"},
        {"frobnicate " + module, 2, "unknown command 'frobnicate'"},
        {"chunk " + module + " --save ''", 2, "--save needs a value, not an empty one"},
        {"chunk " + module + " --load ''", 2, "--load needs a value, not an empty one"},
        {"controls " + module + " --type ''", 2, "--type needs a value, not an empty one"},
        {"chunk -- " + module + " --save x", 2, "chunk takes one MODULE"},
        {"chunk " + module + " --save -", 1, "cannot write -: '-' is not standard output here"},
        {"chunk " + copy + " --save " + copy, 1, copy + " is the plug-in module being loaded"},
        {"types " + fifo, 1, fifo + " is not a regular file, not a DAE plug-in module"},
        {"chunk " + module + " --load -", 1,
         "cannot read -: '-' is not standard input here; name /dev/stdin for it, or ./- for a file called -"},
        {"types " + tooLong, 1, "cannot read " + tooLong + ": File name too long"},
        {"types '" + dir.Path("bad\x1b]0;title\x07.so") + "'", 1,
         "no such file: " + dir.Path("bad\\x1B]0;title\\x07.so")},
    };
    for (const auto& c : cases) {
        const Result r = Host(c.arguments);
        EXPECT_EQ(r.code, c.code) << c.arguments << "\n" << r.output;
        EXPECT_TRUE(HostLine(r, c.message)) << c.arguments << "\n" << r.output;
        // A bad command line is its reason and one line pointing at --help, not the whole usage.
        EXPECT_FALSE(Contains(r, "usage: purlane-dae-host")) << r.output;
        EXPECT_EQ(Contains(r, "\nTry 'purlane-dae-host --help' for more information.\n"), c.code == 2) << r.output;
        EXPECT_FALSE(Contains(r, "purlane-host")) << r.output;
        EXPECT_EQ(r.output.find_first_of("\x1b\x07"), std::string::npos) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(out)); // no failed render left an output behind

    // The ends of each range are taken, a float range's end written as its decimal too.
    const Result edges = Host("controls " + module +
                              " --set 'Hum Frequency=196' --set 'Hum Harmonics=8' --set 'Hum Mode=1'"
                              " --set 'Broadband Adapt Time=0.1' --host 'Hum Q=-2147483648' --block 1");
    ASSERT_EQ(edges.code, 0) << edges.output;
    for (const char* line : {"Hum Frequency                         continuous 20..196  2147483647",
                             "Hum Q                                 continuous 2..50  -2147483648",
                             "Hum Mode                              discrete 2 choices 0..1  2147483647",
                             "Hum Harmonics                         discrete 9 choices 0..8  2147483647",
                             "Broadband Adapt Time                  continuous 0.1..30  -2147483648"})
        EXPECT_TRUE(Contains(edges, line)) << line << "\n" << edges.output;

    const Result help = Host("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(Contains(help, "Exit status: 0 done; 1 failed")) << help.output;
    EXPECT_TRUE(Contains(help, "2 bad command line")) << help.output;
}

// A type must have the file's channels: a mono type on a stereo file would drop its right channel.
TEST(DaeHostCommandTest, RenderRefusesATypeOfOtherChannelsThanTheFile)
{
    ZFileTestDir dir;
    const std::string module = std::string("'") + PURLANE_RTAS_MODULE + "'";
    const std::string out = dir.Path("out.wav");
    const struct {
        int channels;
        const char* type;
        std::string message;
    } cases[] = {
        {2, "tmRT", "the effect type tmRT is mono and " + dir.Path("2.wav") + " is 2 channels"},
        {2, "tmAS", "the effect type tmAS is mono"},
        {1, "StRT", "the effect type StRT is 2 channels and " + dir.Path("1.wav") + " is mono"},
        {1, "tsAS", "the effect type tsAS is 2 channels"},
    };
    for (const auto& c : cases) {
        const std::string in = dir.Path(std::to_string(c.channels) + ".wav");
        ZAudioClip clip;
        clip.format = ZWavFile::WavFormat(16);
        clip.channels.assign(static_cast<std::size_t>(c.channels), std::vector<float>(441, 0.25f));
        ZWavFile::Write(in, clip);
        const Result r = Host("render " + module + " " + in + " " + out + " --type " + c.type);
        EXPECT_EQ(r.code, 1) << c.type << "\n" << r.output;
        EXPECT_TRUE(Contains(r, c.message)) << r.output;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.type;
    }
}

// Files the host cannot take are refused in its own name, with what it takes instead.
TEST(DaeHostCommandTest, UnsupportedAudioIsRefusedInTheHostsOwnName)
{
    ZFileTestDir dir;
    const struct {
        int rate;
        int channels;
        std::string message;
    } cases[] = {
        {44100, 3, "has 3 channels; only mono and stereo files are taken"},
        {4000, 1, "has a sample rate of 4000 Hz; only 8000 to 192000 Hz is taken"},
    };
    const std::string in = dir.Path("odd.wav"), out = dir.Path("out.wav");
    for (const auto& c : cases) {
        ZAudioClip clip;
        clip.sampleRate = c.rate;
        clip.format = ZWavFile::WavFormat(16);
        clip.channels.assign(static_cast<std::size_t>(c.channels), std::vector<float>(400, 0.25f));
        ZWavFile::Write(in, clip);
        const Result r = Host(std::string("render '") + PURLANE_RTAS_MODULE + "' " + in + " " + out);
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_TRUE(Contains(r, "purlane-dae-host: " + in + " " + c.message)) << r.output;
        EXPECT_FALSE(Contains(r, "purlane-host")) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(out));

    // '-' names no standard stream, and the output is a WAV file whatever its name says.
    ZAudioClip clip;
    clip.format = ZWavFile::WavFormat(16);
    clip.channels.assign(2, std::vector<float>(400, 0.25f));
    ZWavFile::Write(in, clip);
    const std::string aiff = dir.Path("out.aiff");
    const struct {
        std::string in, out, message;
    } names[] = {
        {"-", out, "cannot read -: '-' is not standard input here; name /dev/stdin for it, or ./- for a file called -"},
        {in, aiff,
         "cannot write " + aiff + ": its name ends in .aiff, as AIFF files are named, but the output is a WAV file"},
    };
    for (const auto& n : names) {
        const Result r = Host(std::string("render '") + PURLANE_RTAS_MODULE + "' " + n.in + " " + n.out);
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_TRUE(HostLine(r, n.message)) << r.output;
        EXPECT_FALSE(std::filesystem::exists(n.out));
    }
}

namespace {

ZDaeModule& DaeModule()
{
    // Loaded for the whole run and never unloaded, as in a host.
    static auto* module = new ZDaeModule(PURLANE_RTAS_MODULE);
    return *module;
}

float At(const ZAudioClip& clip, int channel, std::int64_t at)
{
    const auto& samples = clip.channels[static_cast<std::size_t>(std::min<int>(channel, static_cast<int>(clip.channels.size()) - 1))];
    return at >= 0 && at < static_cast<std::int64_t>(samples.size()) ? samples[static_cast<std::size_t>(at)] : 0.0f;
}

// The host's render as it was before it streamed, over the whole file in memory: the reference
// that the streamed output must match bit for bit.
ZAudioClip WholeFileRealTime(ZHostedDaeProcess& process, const ZAudioClip& input, std::int32_t block)
{
    const int channels = std::min<int>(process.Process().CountOutputs(), 2);
    process.SetSampleRate(input.sampleRate);
    process.SetBypass(false);
    process.Idle();
    const std::int64_t latency = std::max(process.Latency(), 0);
    const std::int64_t frames = input.Frames();
    std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<std::size_t>(block)));
    std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<std::size_t>(block)));
    ZAudioClip output;
    output.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (std::int64_t pos = 0; pos < frames + latency; pos += block) {
        const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(block, frames + latency - pos));
        float* inputs[2] = {nullptr, nullptr};
        float* outputs[2] = {nullptr, nullptr};
        for (int c = 0; c < channels; ++c) {
            for (std::int32_t k = 0; k < n; ++k)
                in[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] = At(input, c, pos + k);
            inputs[c] = in[static_cast<std::size_t>(c)].data();
            std::fill(out[static_cast<std::size_t>(c)].begin(), out[static_cast<std::size_t>(c)].end(), 0.0f);
            outputs[c] = out[static_cast<std::size_t>(c)].data();
        }
        process.Process().RenderAudio(inputs, outputs, n);
        for (int c = 0; c < channels; ++c)
            for (std::int32_t k = 0; k < n; ++k)
                if (pos + k - latency >= 0 && pos + k - latency < frames)
                    output.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(pos + k - latency)] =
                        out[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
    }
    return output;
}

ZAudioClip WholeFileOffline(ZHostedDaeProcess& process, const ZAudioClip& input, std::int32_t block)
{
    const int channels = std::min<int>(process.Process().CountOutputs(), 2);
    process.SetSampleRate(input.sampleRate);
    process.Idle();
    const std::int64_t frames = input.Frames();
    std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<std::size_t>(block)));
    std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<std::size_t>(block)));
    dae::DAEOfflineBlock inBlocks[2], outBlocks[2];
    dae::DAEOfflineBlock* inputs[2] = {nullptr, nullptr};
    dae::DAEOfflineBlock* outputs[2] = {nullptr, nullptr};
    for (int c = 0; c < channels; ++c) {
        inBlocks[c].samples = in[static_cast<std::size_t>(c)].data();
        inBlocks[c].byteSize = block * 4;
        outBlocks[c].samples = out[static_cast<std::size_t>(c)].data();
        outBlocks[c].byteSize = block * 4;
        inputs[c] = &inBlocks[c];
        outputs[c] = &outBlocks[c];
    }
    dae::IDAEProcess& p = process.Process();
    p.SetOfflineBlocks(inputs, outputs);
    process.SetBypass(false);
    EXPECT_EQ(p.PrepareOffline(true), dae::kDAENoErr);
    ZAudioClip output;
    output.channels.assign(static_cast<std::size_t>(channels), {});
    std::int64_t written = 0;
    const std::int64_t limit = frames + 4 * static_cast<std::int64_t>(block) + 10 * 192000;
    for (std::int64_t pos = 0; written < frames && pos < limit; pos += block) {
        for (int c = 0; c < channels; ++c) {
            for (std::int32_t k = 0; k < block; ++k)
                in[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] = At(input, c, pos + k);
            inBlocks[c].sampleCount = block;
            inBlocks[c].startPosition = pos;
            outBlocks[c].sampleCount = 0;
            outBlocks[c].startPosition = pos;
        }
        const std::int32_t got = p.RenderOffline(false);
        EXPECT_GE(got, 0);
        const std::int64_t take = std::min<std::int64_t>(std::max(got, 0), frames - written);
        for (int c = 0; c < channels; ++c) {
            auto& samples = output.channels[static_cast<std::size_t>(c)];
            samples.insert(samples.end(), out[static_cast<std::size_t>(c)].begin(),
                           out[static_cast<std::size_t>(c)].begin() + take);
        }
        written += take;
    }
    p.PrepareOffline(false);
    p.SetOfflineBlocks(nullptr, nullptr);
    return output;
}

class DaeHostRenderTest : public ::testing::TestWithParam<std::tuple<std::string, std::int32_t>> {
protected:
    ZFileTestDir dir;
};

} // namespace

// The streamed render gives, bit for bit, what the render over the whole file in memory gave,
// for both kinds of type, mono and stereo, and blocks that do and do not divide the file.
TEST_P(DaeHostRenderTest, StreamedOutputIsTheWholeFileRenderBitForBit)
{
    const auto& [type, block] = GetParam();
    dae::IDAEEffectType* found = DaeModule().FindType(type);
    ASSERT_NE(found, nullptr);
    ZHostedDaeProcess reference(*found, found->IsRealTime() ? block : 0, 44100.0);
    const int channels = std::min<int>(reference.Process().CountOutputs(), 2);

    // Noise with hum and clicks over 0.45 s: longer than the latency and several file chunks.
    ZAudioClip clip;
    clip.sampleRate = 44100;
    clip.format = ZWavFile::WavFormat(-32);
    std::mt19937 random(static_cast<unsigned>(block));
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    clip.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(19853));
    for (auto& channel : clip.channels)
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = noise(random) + 0.3f * static_cast<float>(std::sin(0.0085 * static_cast<double>(i))) +
                         (i % 4000 == 17 ? 0.6f : 0.0f);
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ZWavFile::Write(in, clip);

    const std::pair<const char*, double> settings[] = {
        {"Hum Mode", 1}, {"Click and Crackle Mode", 1}, {"Broadband Mode", 1}, {"Noise Gate Mode", 1}};
    std::string arguments = std::string("render '") + PURLANE_RTAS_MODULE + "' " + in + " " + out + " --type " +
                            type + " --block " + std::to_string(block);
    for (const auto& [name, value] : settings) {
        const std::int32_t control = reference.FindControl(name);
        ASSERT_NE(control, 0) << name;
        reference.SetValue(control, reference.HostValueOf(control, value));
        arguments += std::string(" --set '") + name + "=1'";
    }
    reference.Idle();
    const ZAudioClip expected =
        found->IsRealTime() ? WholeFileRealTime(reference, clip, block) : WholeFileOffline(reference, clip, block);

    const Result r = Host(arguments);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(Contains(r, "rendered 19853 frames at 44100 Hz to " + out)) << r.output;
    const ZAudioClip streamed = ZWavFile::Read(out);
    ASSERT_EQ(streamed.channels.size(), expected.channels.size());
    for (std::size_t c = 0; c < expected.channels.size(); ++c) {
        ASSERT_EQ(streamed.channels[c].size(), clip.channels[c].size());
        EXPECT_TRUE(streamed.channels[c] == expected.channels[c]) << "channel " << c;
        EXPECT_FALSE(streamed.channels[c] == clip.channels[c]) << "the audio was processed";
    }
}

INSTANTIATE_TEST_SUITE_P(TypesAndBlocks, DaeHostRenderTest,
                         ::testing::Values(std::make_tuple(std::string("StRT"), 64),
                                           std::make_tuple(std::string("StRT"), 441),
                                           std::make_tuple(std::string("tmRT"), 512),
                                           std::make_tuple(std::string("tmRT"), 4096),
                                           std::make_tuple(std::string("tsAS"), 1000),
                                           std::make_tuple(std::string("tsAS"), 4096),
                                           std::make_tuple(std::string("tmAS"), 16384)),
                         [](const auto& info) {
                             return std::get<0>(info.param) + "_" + std::to_string(std::get<1>(info.param));
                         });

namespace {

// The host's peak resident memory rendering IN (KiB).
long PeakKiB(const std::string& in, const std::string& out, const char* type)
{
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(PURLANE_DAE_HOST_EXE, PURLANE_DAE_HOST_EXE, "render", PURLANE_RTAS_MODULE, in.c_str(), out.c_str(),
              "--type", type, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

void WriteTone(const std::string& path, int seconds)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> chunk(44100);
    for (std::size_t k = 0; k < chunk.size(); ++k)
        chunk[k] = static_cast<short>((k * 7919) % 20000 - 10000);
    for (int second = 0; second < seconds; ++second)
        ASSERT_EQ(sf_write_short(f, chunk.data(), static_cast<sf_count_t>(chunk.size())),
                  static_cast<sf_count_t>(chunk.size()));
    sf_close(f);
}

} // namespace

// A long file streams through, real time and offline: the host's peak memory for 300 s is that for
// 1 s within a few MB, where holding the file would take over 100 MB (53 MB of samples each way).
TEST(DaeHostCommandTest, RenderStreamsInBoundedMemory)
{
    ZFileTestDir dir;
    const std::string shortIn = dir.Path("short.wav"), longIn = dir.Path("long.wav"), out = dir.Path("out.wav");
    WriteTone(shortIn, 1);
    WriteTone(longIn, 300);
    for (const char* type : {"tmRT", "tmAS"}) {
        const long base = PeakKiB(shortIn, out, type);
        const long peak = PeakKiB(longIn, out, type);
        ASSERT_GT(base, 0) << type;
        ASSERT_GT(peak, 0) << type;
        EXPECT_LT(peak - base, 16 * 1024) << type << ": peak resident set in KiB, " << base << " for 1 s";
        SF_INFO info{};
        SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        sf_close(f);
        EXPECT_EQ(info.frames, 300 * 44100) << type;
    }
}

// A render says what purlane-host says of its input: a file cut short, an input whose format the
// output cannot keep; and a WAV file whose samples are kept (WAVE_FORMAT_EXTENSIBLE) gets no note.
TEST(DaeHostCommandTest, RenderNotesACutFileAndAFormatChange)
{
    ZFileTestDir dir;
    const std::string out = dir.Path("out.wav");
    const struct {
        int format;
        bool cut;
        std::string note; // empty: none
    } cases[] = {
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false, "note: IN is not a WAV file (AIFF"},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, true, "warning: IN is cut short: its header announces 2000 frames"},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, false, ""},
    };
    for (const auto& c : cases) {
        const std::string in = dir.Path("in.audio");
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = c.format;
        SNDFILE* f = sf_open(in.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        std::vector<short> samples(4000, 1000);
        sf_writef_short(f, samples.data(), 2000);
        sf_close(f);
        if (c.cut)
            std::filesystem::resize_file(in, std::filesystem::file_size(in) - 4000);
        const Result r = Host(std::string("render '") + PURLANE_RTAS_MODULE + "' '" + in + "' '" + out + "'");
        ASSERT_EQ(r.code, 0) << r.output;
        std::string note = c.note;
        if (const std::size_t at = note.find("IN"); at != std::string::npos)
            note.replace(at, 2, in);
        if (note.empty()) {
            EXPECT_FALSE(Contains(r, "note:")) << r.output;
            EXPECT_FALSE(Contains(r, "warning:")) << r.output;
        } else {
            EXPECT_TRUE(HostLine(r, note)) << r.output;
        }
    }
}

// A render keeps the input's Broadcast WAV description, INFO strings, speaker positions and valid
// bits, in a file, in place and through a pipe; a float render is the same bytes every time.
TEST(DaeHostCommandTest, RenderKeepsTheInputsMetadataAndIsTheSameBytesEveryTime)
{
    ZFileTestDir dir;
    const std::string module = std::string("'") + PURLANE_RTAS_MODULE + "'";
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav"), streamed = dir.Path("streamed.wav");
    ASSERT_TRUE(osmy::hosttest::WriteTagged(in, SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 24));
    const Result toFile = Host("render " + module + " '" + in + "' '" + out + "'");
    const Result toPipe = ::Run(std::string(PURLANE_DAE_HOST_EXE) + " render " + module + " '" + in +
                              "' /dev/stdout 2>/dev/null | cat > '" + streamed + "'");
    const Result inPlace = Host("render " + module + " '" + in + "' '" + in + "'");
    for (const Result& r : {toFile, toPipe, inPlace}) {
        ASSERT_EQ(r.code, 0) << r.output;
        EXPECT_FALSE(Contains(r, "note:")) << r.output;
    }
    for (const std::string& path : {out, streamed, in}) {
        const osmy::hosttest::TaggedView view = osmy::hosttest::ReadTagged(path);
        ASSERT_TRUE(view.opened) << path;
        EXPECT_EQ(view.description, osmy::hosttest::kDescription) << path;
        EXPECT_EQ(view.originator, osmy::hosttest::kOriginator) << path;
        EXPECT_EQ(view.title, osmy::hosttest::kTitle) << path;
        EXPECT_EQ(view.artist, osmy::hosttest::kArtist) << path;
        EXPECT_EQ(view.channelMask, 0x600u) << path;
        EXPECT_EQ(view.validBits, 24) << path;
    }

    // Long, empty, repeated and malformed metadata: every output's chunks parse, and every string is
    // kept as it was or named in a note, in a file, in place and through a pipe.
    const auto bytesOf = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), {});
    };
    const std::string errors = dir.Path("errors.txt");
    for (const osmy::hosttest::MetadataCase& c : osmy::hosttest::MetadataCases()) {
        std::ofstream(in, std::ios::binary | std::ios::trunc) << osmy::hosttest::WavWithChunks(c.chunks);
        const Result file = Host("render " + module + " '" + in + "' '" + out + "'");
        Result piped = ::Run(std::string(PURLANE_DAE_HOST_EXE) + " render " + module + " '" + in +
                             "' /dev/stdout 2>'" + errors + "' | cat > '" + streamed + "'");
        piped.output = bytesOf(errors);
        const Result placed = Host("render " + module + " '" + in + "' '" + in + "'");
        const struct {
            const Result& result;
            std::string path;
            const char* where;
        } outputs[] = {{file, out, "to a file"}, {piped, streamed, "to a pipe"}, {placed, in, "in place"}};
        for (const auto& o : outputs) {
            ASSERT_EQ(o.result.code, 0) << c.name << " " << o.where << ": " << o.result.output;
            EXPECT_EQ(osmy::hosttest::MetadataKept(c, bytesOf(o.path), o.result.output), "")
                << c.name << " " << o.where << ": " << o.result.output;
        }
    }

    ZAudioClip clip;
    clip.sampleRate = 44100;
    clip.format = ZWavFile::WavFormat(-32);
    clip.channels.assign(2, std::vector<float>(8000));
    for (std::size_t k = 0; k < 8000; ++k)
        clip.channels[k % 2][k] = 0.25f * static_cast<float>(std::sin(0.01 * static_cast<double>(k)));
    ZWavFile::Write(in, clip);
    const std::string first = dir.Path("first.wav"), second = dir.Path("second.wav");
    ASSERT_EQ(Host("render " + module + " '" + in + "' '" + first + "'").code, 0);
    const std::time_t rendered = std::time(nullptr); // the second render waits for the clock's next second
    while (std::time(nullptr) == rendered)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Host("render " + module + " '" + in + "' '" + second + "'").code, 0);
    std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
    const std::string bytesA((std::istreambuf_iterator<char>(a)), {}), bytesB((std::istreambuf_iterator<char>(b)), {});
    EXPECT_FALSE(bytesA.empty());
    EXPECT_TRUE(bytesA == bytesB);
}

// IMA and MS ADPCM and GSM 6.10 render from a pipe as from a file.
TEST(DaeHostCommandTest, BlockCodedAudioRendersAlikeFromAFileAndAPipe)
{
    ZFileTestDir dir;
    const std::string module = std::string("'") + PURLANE_RTAS_MODULE + "'";
    const std::string in = dir.Path("in.wav"), fromFile = dir.Path("file.wav"), fromPipe = dir.Path("pipe.wav");
    for (const int subtype : {SF_FORMAT_IMA_ADPCM, SF_FORMAT_MS_ADPCM, SF_FORMAT_GSM610}) {
        ASSERT_TRUE(osmy::hosttest::WriteBlockCoded(in, subtype, 1, 8000, 3000));
        const Result file = Host("render " + module + " '" + in + "' '" + fromFile + "'");
        ASSERT_EQ(file.code, 0) << file.output;
        const Result piped = ::Run("cat '" + in + "' | " + PURLANE_DAE_HOST_EXE + " render " + module +
                                 " /dev/stdin '" + fromPipe + "' 2>&1");
        ASSERT_EQ(piped.code, 0) << subtype << ": " << piped.output;
        EXPECT_TRUE(HostLine(piped, "samples, which a WAV file written here cannot keep")) << piped.output;
        std::ifstream a(fromFile, std::ios::binary), b(fromPipe, std::ios::binary);
        const std::string bytesA((std::istreambuf_iterator<char>(a)), {}), bytesB((std::istreambuf_iterator<char>(b)), {});
        EXPECT_TRUE(bytesA == bytesB) << subtype;
    }
}

// "rendered 1 frame", and an output's name with control characters shown escaped.
TEST(DaeHostCommandTest, RenderStatusCountsInWordsAndShowsNamesEscaped)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("one.wav"), out = dir.Path("out\x1b]0;t\x07.wav");
    ZAudioClip clip;
    clip.format = ZWavFile::WavFormat(16);
    clip.channels.assign(2, std::vector<float>(1, 0.25f));
    ZWavFile::Write(in, clip);
    const Result r = Host(std::string("render '") + PURLANE_RTAS_MODULE + "' '" + in + "' '" + out + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(Contains(r, "rendered 1 frame at 44100 Hz to " + dir.Path("out\\x1B]0;t\\x07.wav") + "\n"))
        << r.output;
    EXPECT_EQ(r.output.find_first_of("\x1b\x07"), std::string::npos) << r.output;
}

// An output that is standard output carries the output alone: the status goes to standard error.
TEST(DaeHostCommandTest, StandardOutputCarriesTheOutputAlone)
{
    ZFileTestDir dir;
    const std::string chunk = dir.Path("chunk.bin"), piped = dir.Path("piped.bin");
    ASSERT_EQ(Host(std::string("chunk '") + PURLANE_RTAS_MODULE + "' --save '" + chunk + "'").code, 0);
    const Result r = Host(std::string("chunk '") + PURLANE_RTAS_MODULE + "' --save /dev/stdout 2>/dev/null | cat >'" +
                          piped + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    std::ifstream a(chunk, std::ios::binary), b(piped, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(a)), {}), streamed((std::istreambuf_iterator<char>(b)), {});
    EXPECT_EQ(streamed, saved);
    // (Its message goes the same way; purlane-host's test reads it.)
    EXPECT_EQ(Host(std::string("types '") + PURLANE_RTAS_MODULE + "' >/dev/full").code, 1);
}

// An offline pass without its first input says in words why it cannot run, and makes no file.
TEST(DaeHostCommandTest, OfflineWithoutTheFirstInputSaysWhy)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav"), out = dir.Path("out.wav");
    ZAudioClip clip;
    clip.format = ZWavFile::WavFormat(16);
    clip.channels.assign(2, std::vector<float>(4410, 0.25f));
    ZWavFile::Write(in, clip);
    const Result r = Host(std::string("render '") + PURLANE_RTAS_MODULE + "' '" + in + "' '" + out +
                          "' --type tsAS --inputs 01");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_TRUE(HostLine(r, "takes each block's length from its first input, which was left out")) << r.output;
    EXPECT_FALSE(std::filesystem::exists(out));
}

namespace {

// A shell script whose redirections are its own (the host's standard error and the script's,
// together, are the output).
Result Script(const std::string& script)
{
    return Run("{ " + script + "; } 2>&1");
}

// exe run with args, standard output to /dev/null: in the child, set up (which may _exit with a
// status of its own) runs just before the exec. Its exit status (128 + the signal that ended it)
// and its standard error.
Result RunChild(const std::string& exe, const std::vector<std::string>& args, const std::function<void()>& setUp)
{
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0)
        return {-1, ""};
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        setUp();
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    ::close(err[1]);
    std::string output;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(err[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return {-1, output};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output};
}

// The host run with a file-size limit (RLIMIT_FSIZE, in bytes) and SIGXFSZ at its default.
Result HostWithFileLimit(const std::vector<std::string>& args, rlim_t bytes)
{
    return RunChild(PURLANE_DAE_HOST_EXE, args, [bytes] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{bytes, bytes};
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(126);
    });
}

} // namespace

// Standard output or another open descriptor named as the output is written through at its
// position, header first, never replaced (>> appends); one that was closed at the start is refused.
TEST(DaeHostCommandTest, DescriptorsNamedAsOutputsAreWrittenAtTheirPositionOrRefusedWhenClosed)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav"), wav = dir.Path("out.wav"), chunk = dir.Path("chunk.bin");
    const std::string file = dir.Path("f.bin"), f = "'" + file + "'", m = std::string("'") + PURLANE_RTAS_MODULE + "' ";
    const std::string exe = std::string("'") + PURLANE_DAE_HOST_EXE + "' ";
    WriteTone(in, 1);
    ASSERT_EQ(Host("render " + m + "'" + in + "' '" + wav + "'").code, 0);
    ASSERT_EQ(Host("chunk " + m + "--save '" + chunk + "'").code, 0);
    const struct {
        std::string command; // the host's arguments, then the shell's redirections
        std::string expected;
    } written[] = {
        {"render " + m + "'" + in + "' /dev/stdout >>" + f, "KEEP\n" + Bytes(wav)},
        {"chunk " + m + "--save /dev/stdout >>" + f, "KEEP\n" + Bytes(chunk)},
        {"chunk " + m + "--save /dev/fd/3 3>>" + f, "KEEP\n" + Bytes(chunk)},
    };
    for (const auto& c : written) {
        std::ofstream(file, std::ios::binary) << "KEEP\n";
        const Result r = Script(exe + c.command);
        EXPECT_EQ(r.code, 0) << c.command << "\n" << r.output;
        EXPECT_TRUE(Bytes(file) == c.expected) << c.command << ": " << Bytes(file).size() << " bytes";
    }
    for (const std::string& command :
         {"render " + m + "'" + in + "' /dev/stdout >&-", "chunk " + m + "--save /dev/stdout >&-"}) {
        const Result r = Script(exe + command);
        EXPECT_EQ(r.code, 1) << command << "\n" << r.output;
        EXPECT_TRUE(HostLine(r, "cannot write /dev/stdout: standard output is closed")) << command << "\n" << r.output;
    }
}

// A folder whose set-group-id bit gives new files its group changes no old file's group.
TEST(DaeHostCommandTest, SetGroupIdFolderChangesNoOldFilesGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder another group needs root";
    ZFileTestDir dir;
    const std::string folder = dir.Path("shared"), in = dir.Path("in.wav");
    WriteTone(in, 1);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), 0, 4243), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    const std::string m = std::string("'") + PURLANE_RTAS_MODULE + "' ";
    for (const std::string name : {"out.wav", "chunk.bin"}) {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << "old";
        ASSERT_EQ(::chown(path.c_str(), 0, 0), 0); // made with the folder's group
        ASSERT_EQ(::chmod(path.c_str(), 02750), 0);
        const Result r = Host(name == "out.wav" ? "render " + m + "'" + in + "' '" + path + "'"
                                                : "chunk " + m + "--save '" + path + "'");
        EXPECT_EQ(r.code, 0) << r.output;
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_gid, 0u) << name;
        EXPECT_EQ(after.st_mode & 07777, 02750u) << name;
        EXPECT_NE(Bytes(path), "old") << name;
    }
}

// A file-size limit (ulimit -f) is a failed write that says so: the old output stays, no new one
// is made and no temporary file is left; SIGXFSZ does not end the host.
TEST(DaeHostCommandTest, FileSizeLimitIsAFailedWrite)
{
    ZFileTestDir dir;
    const std::string folder = dir.Path("limited"), in = dir.Path("in.wav");
    WriteTone(in, 1); // 88 kB of output
    std::filesystem::create_directories(folder);
    const std::string old = folder + "/old.wav", fresh = folder + "/new.wav";
    std::ofstream(old) << "the old output";
    for (const auto& [out, what] : {std::pair<std::string, std::string>{old, "(the file was left as it was)"},
                                    {fresh, "(no file was made)"}}) {
        const Result r = HostWithFileLimit({"render", PURLANE_RTAS_MODULE, in, out}, 16384);
        EXPECT_EQ(r.code, 1) << out << ": " << r.output;
        EXPECT_TRUE(HostLine(r, "cannot write " + out + ": File too large " + what)) << r.output;
    }
    EXPECT_EQ(Bytes(old), "the old output");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"old.wav"});
}

// A stream's header goes first, with the input's length: an input that turns out shorter is made
// up with silence to that length, and the host says so and how much.
TEST(DaeHostCommandTest, StreamPaddedWithSilenceSaysHowMuch)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav"), cut = dir.Path("cut.wav"), piped = dir.Path("piped.wav");
    WriteTone(in, 1);
    const std::string whole = Bytes(in);
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() - 20000); // 10000 of 44100 frames gone
    // Read from a pipe, written into a file through standard output: both streams.
    const Result r = Script("cat '" + cut + "' | '" + PURLANE_DAE_HOST_EXE + "' render '" + PURLANE_RTAS_MODULE +
                            "' /dev/stdin /dev/stdout >'" + piped + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(HostLine(r, "/dev/stdout was padded with 10000 frames of silence (0.227 s) to the 44100 frames its "
                            "header, sent first, announced"))
        << r.output;
    EXPECT_NE(r.output.find("rendered 34100 frames and 10000 frames of silence at 44100 Hz"), std::string::npos)
        << r.output;
    SF_INFO info{};
    SNDFILE* f = sf_open(piped.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> samples(44100);
    EXPECT_EQ(sf_read_short(f, samples.data(), 44100), 44100);
    sf_close(f);
    EXPECT_EQ(std::vector<short>(samples.begin() + 34100, samples.end()), std::vector<short>(10000, 0));
}

// Continuous adaptive analysis over a whole file, set before an offline pass: the run learns
// from the first block to the last, so the audio passes unchanged and every pass gives the same
// samples, however the machine is loaded meanwhile.
TEST(DaeHostCommandTest, ContinuousAnalyzeOverAWholeFileRendersTheSameEveryTime)
{
    ZFileTestDir dir;
    ZAudioClip clip;
    clip.sampleRate = 44100;
    clip.format = ZWavFile::WavFormat(-32);
    clip.channels.assign(2, std::vector<float>(3 * 44100));
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.03f);
    for (std::size_t i = 0; i < clip.channels[0].size(); ++i)
        clip.channels[0][i] = clip.channels[1][i] =
            noise(random) + 0.01f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 44100));
    const std::string in = dir.Path("in.wav");
    ZWavFile::Write(in, clip);
    const std::string module = std::string("'") + PURLANE_RTAS_MODULE + "'";
    const std::string sets = " --type tsAS --set 'Broadband Mode=1' --set 'Enable Adaptive Broadband=1'"
                             " --set 'Broadband Adapt Time=0.4' --set 'Broadband Continuous Analyze=1'";

    std::vector<std::vector<float>> outputs;
    {
        ZMachineLoad load; // busy processors: the module's own threads meet the pass at other times
        for (int run = 0; run < 4; ++run) {
            const std::string out = dir.Path("out" + std::to_string(run) + ".wav");
            const Result r = Host("render " + module + " " + in + " " + out + sets);
            if (r.code != 0) {
                ADD_FAILURE() << r.output;
                break;
            }
            outputs.push_back(ZWavFile::Read(out).channels[0]);
        }
    }
    ASSERT_EQ(outputs.size(), 4u);
    for (std::size_t run = 1; run < outputs.size(); ++run)
        EXPECT_TRUE(outputs[run] == outputs[0]) << "run " << run << " differs from run 0";
    ASSERT_EQ(outputs[0].size(), clip.channels[0].size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < outputs[0].size(); ++i)
        worst = std::max(worst, std::fabs(outputs[0][i] - clip.channels[0][i]));
    EXPECT_LT(worst, 1e-4f) << "analysis passes the audio unchanged";
}

namespace {

// purlane-dae-host with the handled signals at their defaults and PURLANE_TEST_SIGNAL_REPLACING set
// to signal (0: unset). With nobody, as the user nobody when the test runs as root (whom a folder's
// permissions do not stop), the host with its libraries and the module copied where nobody may
// reach them should the build be in a folder nobody may not enter. Its exit status (128 + a signal
// that ended it) and standard error; 77 when nobody cannot reach the host, the module or one of
// files.
Result HostWithSignalHook(std::vector<std::string> args, int signal, bool nobody = false,
                          const std::vector<std::string>& files = {})
{
    const std::filesystem::path libraries = std::filesystem::path(DAE_TEST_EXTENSION_LIBRARY).parent_path();
    nobody = nobody && geteuid() == 0;
    const std::string exe = nobody ? test::ReachableByOthers(PURLANE_DAE_HOST_EXE,
                                                             {libraries / "libDAE.so", libraries / "libDigiExt.so"})
                                   : PURLANE_DAE_HOST_EXE;
    std::vector<std::string> needed{exe};
    for (std::string& a : args)
        if (nobody && a == PURLANE_RTAS_MODULE)
            needed.push_back(a = test::ReachableByOthers(a));
    needed.insert(needed.end(), files.begin(), files.end());
    const std::string hook = std::to_string(signal);
    return RunChild(exe, args, [&] {
        for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
            std::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const gid_t groups[] = {test::kNogroup};
        if (nobody && (setgroups(1, groups) != 0 || setgid(test::kNogroup) != 0 || setuid(test::kNobody) != 0))
            _exit(126);
        for (std::size_t i = 0; i < needed.size(); ++i)
            if (access(needed[i].c_str(), i == 0 ? X_OK : F_OK) != 0)
                _exit(77);
        if (signal > 0)
            setenv("PURLANE_TEST_SIGNAL_REPLACING", hook.c_str(), 1);
        if (nobody) {
            // In a sanitizer build the leak check at exit reads the suppressions in the tree, which
            // nobody may not: that failure would be the host's exit status.
            const char* asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        }
    });
}

} // namespace

// A file the user may write in a folder the user may not is written in place: locked meanwhile,
// so a second run at the same time is refused, and once its first byte is written a signal ends
// the run no more: the writing is finished and the host says so, with status 0. The signal comes
// (by a test hook) as the file is half-written.
TEST(DaeHostCommandTest, WriteInPlaceIsLockedAndFinishedOnceBegun)
{
    ZFileTestDir dir{ZFileTestDir::kReachableByOthers}; // the host runs as nobody when this is root
    ASSERT_EQ(::chmod(dir.Path("").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.TempFolder().c_str(), 01777), 0);
    const std::string in = dir.Path("in.wav"), reference = dir.Path("reference.wav"), folder = dir.Path("locked");
    const std::string out = folder + "/out.wav", m = std::string("'") + PURLANE_RTAS_MODULE + "' ";
    WriteTone(in, 1); // 88 kB of output, more than one write
    ASSERT_EQ(::chmod(in.c_str(), 0644), 0);
    ASSERT_EQ(Host("render " + m + "'" + in + "' '" + reference + "'").code, 0);
    std::filesystem::create_directories(folder);
    std::ofstream(out) << "old";
    ASSERT_EQ(::chmod(out.c_str(), 0666), 0);
    struct stat before {};
    ASSERT_EQ(::stat(out.c_str(), &before), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::unique_ptr<const char, void (*)(const char*)> reopen(folder.c_str(),
                                                                     [](const char* f) { ::chmod(f, 0755); });
    const std::vector<std::string> render = {"render", PURLANE_RTAS_MODULE, in, out};

    Result r = HostWithSignalHook(render, SIGTERM, true, {in, out});
    if (r.code == 77)
        GTEST_SKIP() << "the user nobody, who runs the host here, cannot reach the host, its libraries or the files";
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(HostLine(r, "SIGTERM came while " + out + " was being written in place; that writing was finished "
                            "rather than left half done, so " + out + " holds the new output whole"))
        << r.output;
    EXPECT_TRUE(Bytes(out) == Bytes(reference));

    std::ofstream(out) << "old";
    const int held = ::open(out.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0); // another run writing it in place
    r = HostWithSignalHook(render, 0, true, {in, out});
    ::close(held);
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_TRUE(HostLine(r, "cannot write " + out + ": another program is writing it in place now")) << r.output;
    EXPECT_TRUE(Bytes(out) == "old") << Bytes(out).size() << " bytes";

    struct stat after {};
    EXPECT_EQ(::stat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.wav"});
}

// A signal that comes once the temporary file is being renamed over the output ends the run no
// more: the old file is gone by then, so the run finishes (the module's teardown too) with status
// 0 and says the signal came after the output was complete. The signal comes (by a test hook)
// just after the rename.
TEST(DaeHostCommandTest, SignalAtTheRenameFinishesTheRunAndSaysSo)
{
    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav"), reference = dir.Path("reference.wav"), out = dir.Path("out.wav");
    WriteTone(in, 1);
    ASSERT_EQ(Host(std::string("render '") + PURLANE_RTAS_MODULE + "' '" + in + "' '" + reference + "'").code, 0);
    std::ofstream(out) << "old";
    const Result r = HostWithSignalHook({"render", PURLANE_RTAS_MODULE, in, out}, SIGTERM);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(HostLine(r, "SIGTERM came after " + out + " was complete; the run was finished, and " + out +
                            " holds the new output whole"))
        << r.output;
    EXPECT_TRUE(Bytes(out) == Bytes(reference));
    EXPECT_TRUE(dir.TempFiles().empty());
}

// Adaptive reduction set before the render, over noise and then speech, in every DAE type: every
// run gives the VST module's samples (both hosts compensate the latency), however the machine is
// loaded. The editor application's band values follow the moving thresholds at the service
// thread's tick; they must never come back into the curves the reducer works on.
TEST(DaeHostCommandTest, AdaptiveReductionRendersTheVstModulesSamplesEveryTime)
{
    ZFileTestDir dir;
    const std::string sets =
        " --set 'Broadband Mode=1' --set 'Enable Adaptive Broadband=1' --set 'Broadband Adapt Time=1'";
    // purlane-host takes values from 0 to 1: 1 s of the 0.1 to 30 s range.
    const std::string vstSets =
        " --set 'Broadband Mode=1' --set 'Enable Adaptive Broadband=1' --set 'Broadband Adapt Time=0.030100334'";
    const struct {
        int channels, rate;
        std::vector<const char*> types; // "" the default, StRT for a stereo file
    } cases[] = {{2, 48000, {""}}, {1, 48000, {"tmAS", "tmRT"}}, {1, 96000, {"tmAS", "tmRT"}}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.channels) + "x" + std::to_string(c.rate);
        const std::string in = dir.Path(name + ".wav"), viaVst = dir.Path(name + "-vst.wav");
        ZWavFile::Write(in, NoiseThenSpeech(c.channels, c.rate, 2.0, 1.5, 5.0));
        const Result vst = ::Run(std::string(PURLANE_HOST_EXE) + " render '" + PURLANE_VST_MODULE + "' " + in + " " +
                               viaVst + vstSets + " 2>&1");
        ASSERT_EQ(vst.code, 0) << vst.output;
        const ZAudioClip expected = ZWavFile::Read(viaVst);
        ZMachineLoad load;
        for (const char* type : c.types) {
            for (int run = 0; run < 2; ++run) {
                const std::string what = name + " " + (*type ? type : "StRT") + " run " + std::to_string(run);
                const std::string out = dir.Path(name + "-dae.wav");
                const Result r = Host(std::string("render '") + PURLANE_RTAS_MODULE + "' " + in + " " + out + sets +
                                      (*type ? std::string(" --type ") + type : std::string()));
                ASSERT_EQ(r.code, 0) << what << ": " << r.output;
                const ZAudioClip result = ZWavFile::Read(out);
                ASSERT_EQ(result.channels.size(), expected.channels.size()) << what;
                for (std::size_t ch = 0; ch < result.channels.size(); ++ch) {
                    const std::vector<float>&a = result.channels[ch], &b = expected.channels[ch];
                    ASSERT_EQ(a.size(), b.size()) << what;
                    const auto differs = std::mismatch(a.begin(), a.end(), b.begin());
                    EXPECT_TRUE(differs.first == a.end())
                        << what << ", channel " << ch << ": differs from the VST render from frame "
                        << (differs.first - a.begin());
                }
            }
        }
    }
}
