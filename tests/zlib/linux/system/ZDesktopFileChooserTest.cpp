/*
 * Tests ZDesktopFileChooser, which runs an external chooser program and takes the chosen path from
 * its standard output; zenity and kdialog get different argument layouts, told apart by the
 * program's file name. The fixture makes a private folder holding a preset file and writes small
 * shell scripts in place of the choosers; each script records its arguments one per line, prints a
 * set answer and exits with a set code. Cases check each program's arguments, that every failure
 * leaves the answer untouched, and how FindProgram searches PATH.
 */
#include "ZDesktopFileChooser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace osmy {
namespace {

class ZDesktopFileChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the name of the folder it
        // created.
        char pattern[] = "/tmp/chooserXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mDir = pattern;
        mPreset = mDir + "/my preset.xml";
        // The preset file exists on disk, so an answer naming it counts as a real file.
        std::ofstream(mPreset) << "<preset/>";
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }

    // A stand-in chooser: records its arguments, prints `answer`, exits with `code`.
    std::string FakeChooser(const std::string& name, const std::string& answer, int code)
    {
        const std::string path = mDir + "/" + name;
        // Each argument goes on its own line of the args file, so an argument containing spaces or
        // quotes is recorded whole; the file is then made executable so the chooser can run it.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << mDir << "/args'\nprintf '%s\\n' '" << answer
                            << "'\nexit " << code << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::vector<std::string> RecordedArguments()
    {
        std::ifstream in(mDir + "/args");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static ZFileDialogRequest Request(const std::string& title)
    {
        return MakeOpenRequest(title, "Settings", {"xml", "txt"});
    }

    std::string mDir;
    std::string mPreset;
};

TEST_F(ZDesktopFileChooserTest, AnswersThePathTheChooserPrints)
{
    // The title holds quotes, a semicolon and $HOME; the recorded arguments show it arrives as one
    // literal argument that no shell expanded.
    const std::string title = "Load \"x\"; rm -rf $HOME"; // one argument, never a shell's
    ZDesktopFileChooser chooser(FakeChooser("zenity", mPreset, 0));
    ZFileDialogAnswer answer;
    ASSERT_TRUE(chooser.Run(Request(title), answer));
    EXPECT_EQ(answer.path, mPreset);
    const std::vector<std::string> expected{"--file-selection", "--title=" + title,
                                            "--file-filter=Settings (*.xml;*.txt) | *.xml *.txt"};
    EXPECT_EQ(RecordedArguments(), expected);
}

TEST_F(ZDesktopFileChooserTest, KdialogTakesItsOwnArguments)
{
    ZDesktopFileChooser chooser(FakeChooser("kdialog", mPreset, 0));
    ZFileDialogAnswer answer;
    ASSERT_TRUE(chooser.Run(Request("Load Preset"), answer));
    const std::vector<std::string> expected{"--title", "Load Preset", "--getopenfilename", ".",
                                            "*.xml *.txt|Settings (*.xml;*.txt)"};
    EXPECT_EQ(RecordedArguments(), expected);
}

TEST_F(ZDesktopFileChooserTest, FailuresCancel)
{
    struct Case
    {
        std::string answer;
        int code;
    };
    // A nonzero exit code, a path that does not exist, a relative path and empty output with exit
    // code 0 all count as a cancel.
    const Case cases[] = {{"", 1}, {mDir + "/missing.xml", 0}, {"relative.xml", 0}, {"", 0}};
    for (const Case& c : cases) {
        ZDesktopFileChooser chooser(FakeChooser("zenity", c.answer, c.code));
        ZFileDialogAnswer answer;
        answer.path = "untouched";
        EXPECT_FALSE(chooser.Run(Request("t"), answer)) << c.answer;
        EXPECT_EQ(answer.path, "untouched");
    }
    // A program that cannot be started cancels as well.
    ZDesktopFileChooser missing(mDir + "/no-such-program");
    ZFileDialogAnswer answer;
    EXPECT_FALSE(missing.Run(Request("t"), answer));
}

TEST_F(ZDesktopFileChooserTest, FindsAChooserOnThePath)
{
    const char* old = std::getenv("PATH");
    // PATH is saved so it can be put back, since setenv changes it for the whole process.
    const std::string saved = old ? old : "";
    FakeChooser("kdialog", "", 0);
    ::setenv("PATH", ("/nonexistent:" + mDir).c_str(), 1);
    // The missing first folder is skipped and kdialog is found when it is the only chooser
    // present; once zenity exists it is preferred, and with no chooser on the path the answer is
    // empty.
    EXPECT_EQ(ZDesktopFileChooser::FindProgram(), mDir + "/kdialog");
    FakeChooser("zenity", "", 0); // zenity comes first
    EXPECT_EQ(ZDesktopFileChooser::FindProgram(), mDir + "/zenity");
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(ZDesktopFileChooser::FindProgram(), "");
    ::setenv("PATH", saved.c_str(), 1);
}

} // namespace
} // namespace osmy
