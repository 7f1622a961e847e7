// purlane-dae-host as people run it: its commands and its errors.

#include "support/ZFileTestDir.h"
#include "zlib/linux/window/ZXvfbServer.h"

#include "ZWavFile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace osmy;

namespace {

struct Result {
    int code;
    std::string output;
};

// environment: assignments put before the command ("NAME=value").
Result Host(const std::string& arguments, const std::string& environment = "")
{
    const std::string command = (environment.empty() ? "" : "env '" + environment + "' ") +
                                std::string(PURLANE_DAE_HOST_EXE) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, ""};
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    return {WEXITSTATUS(pclose(pipe)), output};
}

bool Contains(const Result& r, const std::string& text)
{
    return r.output.find(text) != std::string::npos;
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
    const Result r = Host("editor " + module + " --opens 3 --set 'Hum Mode=1' --set 'Click Threshold=-20'",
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
