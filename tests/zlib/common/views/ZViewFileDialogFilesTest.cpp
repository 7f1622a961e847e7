// The file dialog's list as the file system gives it: names that are no UTF-8 or hold control
// characters, the order of the rows, typing a name's first letters whatever the locale, and
// folders and files the user cannot read.

#include "WindowTestSupport.h"

#include "ZTextEdit.h"
#include "ZViewFileDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace osmy {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Set in the copy of this program that runs a test as the user "nobody".
constexpr const char* kAsNobody = "PURLANE_TEST_AS_NOBODY";

class ZViewFileDialogFilesTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZWindowTestApp app;
    std::string dir;
    std::uint64_t clock = 0;

    void SetUp() override
    {
        // A test that must not be root for its permissions to matter runs as nobody.
        if (std::getenv(kAsNobody)) {
            ASSERT_EQ(::setgroups(0, nullptr), 0);
            ASSERT_EQ(::setgid(65534), 0);
            ASSERT_EQ(::setuid(65534), 0);
        }
        char pattern[] = "/tmp/dialogfilesXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ZViewFileDialog::SetStartFolder(dir);
    }
    void TearDown() override
    {
        ZViewFileDialog::SetShownHook(nullptr);
        ZViewFileDialog::SetReplaceHook(nullptr);
        ZViewFileDialog::SetMessageHook(nullptr);
        ZViewFileDialog::SetStartFolder("");
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(dir, ignored))
            if (entry.is_directory(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    void Put(const std::string& name) { std::ofstream(dir + "/" + name) << "x"; }
    std::vector<std::string> Names(const ZViewFileDialog& dialog, bool shown = false)
    {
        std::vector<std::string> names;
        for (const auto& entry : dialog.GetEntries())
            names.push_back(shown ? entry.shown : entry.name);
        return names;
    }
    void Click(ZViewFileDialog& dialog, int x, int y)
    {
        ZNativeWindow* native = dialog.GetWindow()->GetNativeWindow();
        native->OnButton(1, true, ZPoint(x, y), {}, clock += 1000);
        native->OnButton(1, false, ZPoint(x, y), {}, clock += 10);
    }
    // A click on the list's row, as drawn.
    void ClickRow(ZViewFileDialog& dialog, int row) { Click(dialog, 100, 28 + row * 16 + 8); }
    void ClickOK(ZViewFileDialog& dialog) { Click(dialog, 285, 311); }
    void Type(ZViewFileDialog& dialog, const std::string& text)
    {
        ZNativeWindow* native = dialog.GetWindow()->GetNativeWindow();
        for (char c : text) {
            native->OnKey(static_cast<unsigned char>(c), static_cast<unsigned char>(c), true, {});
            native->OnKey(static_cast<unsigned char>(c), static_cast<unsigned char>(c), false, {});
        }
    }
    int RowOf(const ZViewFileDialog& dialog, const std::string& name)
    {
        const auto names = Names(dialog);
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? -1 : static_cast<int>(at - names.begin());
    }
    static ZFileDialogRequest Open() { return MakeOpenRequest("Load Preset", "Settings", {"xml"}); }
    static ZFileDialogRequest Save() { return MakeSaveRequest({{"Preset", "xml"}}, 0); }
    // Root may read anything: the test body runs again in a copy of this program as nobody.
    // True when this process is to run it itself.
    bool RunsItselfOrAsNobody()
    {
        if (::geteuid() != 0)
            return true;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        // Everything the copy needs is made before the fork: the child only executes it.
        std::vector<std::string> environment{std::string(kAsNobody) + "=1"};
        for (char** variable = environ; *variable; ++variable)
            environment.emplace_back(*variable);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string program = "as-nobody";
        char* argv[] = {program.data(), const_cast<char*>(filter.c_str()), nullptr};
        const pid_t child = ::fork();
        if (child == 0) {
            ::execve("/proc/self/exe", argv, envp.data());
            ::_exit(127);
        }
        int status = -1;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test as nobody failed: status " << status;
        return false;
    }
};

TEST_F(ZViewFileDialogFilesTest, ARowPickedOpensAndSavesTheNameTheFolderHolds)
{
    const std::string latin1 = "latin1_\xe9t\xe9.xml";
    Put(latin1);
    Put("two\nlines.xml");
    std::vector<std::string> asked;
    ZViewFileDialog::SetReplaceHook([&](const std::string& path) {
        asked.push_back(path);
        return true;
    });
    for (const std::string& name : {latin1, std::string("two\nlines.xml")}) {
        for (bool save : {false, true}) {
            asked.clear();
            ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
                ClickRow(dialog, RowOf(dialog, name));
                ClickOK(dialog);
            });
            ZFileDialogAnswer answer;
            ASSERT_TRUE(ZViewFileDialog(&app).Run(save ? Save() : Open(), answer)) << name;
            EXPECT_EQ(answer.path, dir + "/" + name);
            // Saving over it replaces that file: no second name beside it.
            EXPECT_EQ(asked, save ? std::vector<std::string>{dir + "/" + name} : std::vector<std::string>{});
        }
    }
}

TEST_F(ZViewFileDialogFilesTest, ARowShowsTheWholeNameWithControlCharactersMarked)
{
    Put("two\nlines.xml");
    Put("tab\there.xml");
    Put("bell\a.xml");
    ZViewFileDialog dialog(&app);
    dialog.SetFolder(dir);
    EXPECT_EQ(Names(dialog, true),
              (std::vector<std::string>{"..", "~", "bell\\x07.xml", "tab\\there.xml", "two\\nlines.xml"}));
}

TEST_F(ZViewFileDialogFilesTest, RowsAreInTheOrderOfFileChoosers)
{
    for (const char* name : {"Zeta.xml", "Item.xml", "alpha.xml", "p10.xml", "P9.xml", "p9b.xml", "a01.xml", "a1.xml",
                             "\xc3\x89t\xc3\xa9.xml", "eta.xml", "\xc3\xa9tude.xml"})
        Put(name);
    for (const char* name : {"Zed", "able"})
        fs::create_directory(dir + "/" + name);
    ZViewFileDialog dialog(&app);
    dialog.SetFolder(dir);
    // Folders first; case aside ("Été" as "été", after "étude"), numbers by their value, names
    // equal so by their bytes.
    EXPECT_EQ(Names(dialog),
              (std::vector<std::string>{"..", "~", "able", "Zed", "a01.xml", "a1.xml", "alpha.xml", "eta.xml",
                                        "Item.xml", "P9.xml", "p9b.xml", "p10.xml", "Zeta.xml",
                                        "\xc3\xa9tude.xml", "\xc3\x89t\xc3\xa9.xml"}));
}

TEST_F(ZViewFileDialogFilesTest, TypedLettersSelectWhateverTheLocale)
{
    for (const char* name : {"alpha.xml", "Item.xml", "\xc3\x89t\xc3\xa9.xml"})
        Put(name);
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "tr_TR.UTF-8"))
        GTEST_SKIP() << "no Turkish locale here";
    struct Case
    {
        std::string typed;
        std::string selected;
    } const cases[] = {{"i", "Item.xml"}, {"I", "Item.xml"}, {"\xc3\xa9", "\xc3\x89t\xc3\xa9.xml"}, {"A", "alpha.xml"}};
    for (const Case& c : cases) {
        std::string selected;
        ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
            ClickRow(dialog, 0); // the list takes the keys
            dialog.SelectByTyping(c.typed);
            if (dialog.GetSelected() >= 0)
                selected = dialog.GetEntries()[static_cast<std::size_t>(dialog.GetSelected())].name;
            dialog.Cancel();
        });
        ZFileDialogAnswer answer;
        ZViewFileDialog(&app).Run(Open(), answer);
        EXPECT_EQ(selected, c.selected) << c.typed;
    }
    std::setlocale(LC_ALL, before.c_str());
}

TEST_F(ZViewFileDialogFilesTest, WhatTheUserCannotReadIsSaidWithWhy)
{
    if (!RunsItselfOrAsNobody())
        return;
    // A folder that cannot be listed, one that cannot even be looked into, and a file that cannot be read.
    fs::create_directory(dir + "/unlisted");
    Put("unlisted/inside.xml");
    fs::permissions(dir + "/unlisted", fs::perms::owner_exec);
    fs::create_directory(dir + "/closed");
    Put("closed/inside.xml");
    fs::permissions(dir + "/closed", fs::perms::none);
    Put("secret.xml");
    fs::permissions(dir + "/secret.xml", fs::perms::none);
    std::vector<std::string> said;
    ZViewFileDialog::SetMessageHook([&](const std::string&, const std::string& text) { said.push_back(text); });
    const std::string denied = std::strerror(EACCES);
    struct Case
    {
        std::string folder;
        std::string listProblem; // empty: the folder lists
        std::string typed;
        std::string message;
    } const cases[] = {
        {dir + "/unlisted", "The folder " + dir + "/unlisted cannot be read: " + denied + ".", "inside.xml", ""},
        {dir + "/closed", "The folder " + dir + "/closed cannot be read: " + denied + ".", "inside.xml",
         "The folder " + dir + "/closed cannot be read: " + denied + "."},
        {dir, "", "secret.xml", "The file " + dir + "/secret.xml cannot be read: " + denied + "."},
        {dir, "", "missing.xml", "The file " + dir + "/missing.xml was not found."},
    };
    for (const Case& c : cases) {
        said.clear();
        std::string problem;
        bool stayed = false;
        ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
            dialog.SetFolder(c.folder);
            problem = dialog.GetListProblem();
            Type(dialog, c.typed);
            dialog.Accept();
            stayed = !dialog.IsDone();
            dialog.Cancel();
        });
        ZFileDialogAnswer answer;
        ZViewFileDialog(&app).Run(Open(), answer);
        EXPECT_EQ(problem, c.listProblem) << c.folder;
        // A file in a folder that only cannot be listed still opens by its name.
        EXPECT_EQ(stayed, !c.message.empty()) << c.typed;
        EXPECT_EQ(said, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
}

} // namespace
} // namespace osmy
