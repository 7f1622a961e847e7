// The product's SAVE and LOAD answered by the project's own file dialog on the headless
// backend, a row of the list picked as a user picks it: links, names that are no UTF-8, and
// what the loader refuses while the dialog is still open.

#include "morvane/common/MorvaneTestSupport.h"

#include "ZCommand.h"
#include "ZCommandList.h"
#include "ZHeadlessBackend.h"
#include "ZTextEdit.h"
#include "ZViewFileDialog.h"
#include "ZWindow.h"
#include "ZWindowBackend.h"
#include "ZWindowClassTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace osmy {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Parameters in the order Values holds them; presets are saved with kFirst, and kSecond is what
// the product holds when a load starts.
const char* const kPresetSettings[] = {"HumFrequency", "ClickThreshold", "BroadBandAttack",
                                       "NoiseGateThreshold"};
using Values = std::array<float, 4>;
const Values kFirst{100.0f, 10.0f, 80.0f, -40.0f};
const Values kSecond{50.0f, 20.0f, 40.0f, -10.0f};

class MorvanePresetFileDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZWindowBackend::SetCurrent(&mBackend);
        ZWindowClassTable::SetResourceModule(0x5eed);
        ZWindow::RegisterWindowClass();
        RegisterHelperWindowClass();
        mPrevious = SetFileDialog(boost::shared_ptr<ZFileDialog>(new ZViewFileDialog(&mProduct.app)));
        ZViewFileDialog::SetStartFolder(Path(""));
        // Each message the dialog would show is recorded in mSaid instead.
        ZViewFileDialog::SetMessageHook([this](const std::string&, const std::string& text) { mSaid.push_back(text); });
        // Every replace question is answered yes, so saving over an existing file goes ahead.
        ZViewFileDialog::SetReplaceHook([](const std::string&) { return true; });
    }
    void TearDown() override
    {
        // The hooks capture this fixture or test locals, so all of them are cleared before those
        // go away.
        ZViewFileDialog::SetShownHook(nullptr);
        ZViewFileDialog::SetMessageHook(nullptr);
        ZViewFileDialog::SetReplaceHook(nullptr);
        ZViewFileDialog::SetStartFolder("");
        SetFileDialog(mPrevious);
        ZWindow::UnregisterWindowClass();
        ZWindow::UnregisterHelperWindowClass();
        ZWindowClassTable::SetResourceModule(0);
        ZWindowBackend::SetCurrent(nullptr);
    }
    std::string Path(const std::string& name) { return mSettings.Dir().Path(name); }
    // Reads the whole file in binary mode so saved bytes compare exactly.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Set(const Values& values)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            mProduct.Find(kPresetSettings[i])->SetZFloat(values[i], false);
        mProduct.Tick();
    }
    Values Get()
    {
        Values values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = mProduct.Find(kPresetSettings[i])->GetZFloat();
        return values;
    }
    void Command(const char* name)
    {
        boost::shared_ptr<ZCommand> command;
        ASSERT_TRUE(mProduct.app.GetCommandManager()->FindCommand(ZString(name), command));
        command->Dispatch();
        mProduct.Tick();
    }
    // The user clicks the file's row, then OK; true when the dialog closed.
    bool PickRow(const char* command, const std::string& name, const std::vector<int>& boxes = {})
    {
        bool shown = false, closed = false;
        ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
            shown = true;
            for (int box : boxes)
                dialog.ClickBox(box);
            const auto& entries = dialog.GetEntries();
            const auto row = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
            ASSERT_NE(row, entries.end()) << "no row for " << name;
            // Rows start at y 28 and are 16 high, and adding 8 hits a row's middle: row 0 is
            // clicked at 36 and row 2 at 68.
            Click(dialog, 100, 28 + static_cast<int>(row - entries.begin()) * 16 + 8);
            Click(dialog, 285, 311); // OK
            // A dialog that is still open after OK is cancelled, so the command returns and
            // PickRow reports false.
            closed = dialog.IsDone();
            if (!closed)
                dialog.Cancel();
        });
        Command(command);
        EXPECT_TRUE(shown);
        return closed;
    }
    void Click(ZViewFileDialog& dialog, int x, int y)
    {
        ZNativeWindow* native = dialog.GetWindow()->GetNativeWindow();
        // Each click starts 1000 after the previous one and releases 10 later, keeping time stamps
        // increasing and separate clicks well apart.
        native->OnButton(1, true, ZPoint(x, y), {}, mClock += 1000);
        native->OnButton(1, false, ZPoint(x, y), {}, mClock += 10);
    }
    // A preset of the first values, saved through the product's own save command.
    std::string SavedPreset()
    {
        // After this call first.xml holds a preset of kFirst and the product holds kSecond.
        Set(kFirst);
        auto script = boost::shared_ptr<ZScriptedFileDialog>(new ZScriptedFileDialog);
        script->AddAnswer(Path("first.xml"));
        boost::shared_ptr<ZFileDialog> shown = SetFileDialog(script);
        mProduct.Send(ZPRESETSAVE);
        SetFileDialog(shown);
        Set(kSecond);
        return Read(Path("first.xml"));
    }

    MorvaneModule mModule;
    SettingsFolder mSettings;
    // Declared before the product, so alerts raised during the product's whole life are counted.
    ZAlertCapture mAlerts;
    MorvaneInstance mProduct;
    ZHeadlessBackend mBackend;
    boost::shared_ptr<ZFileDialog> mPrevious;
    std::vector<std::string> mSaid;
    std::uint64_t mClock = 0;
};

TEST_F(MorvanePresetFileDialogTest, SavingOverALinkWritesWhereItLeadsAndKeepsIt)
{
    const std::string preset = SavedPreset();
    fs::create_directory(Path("shared"));
    std::ofstream(Path("shared/target.xml")) << "old";
    // A relative link to a file holding other bytes, so saving through the link's row must write
    // through to the target.
    fs::create_symlink("shared/target.xml", Path("link.xml"));
    // The product holds kFirst again, so the saved file must equal the earlier preset byte for
    // byte.
    Set(kFirst);
    EXPECT_TRUE(PickRow("cmdSavePreset", "link.xml"));
    EXPECT_TRUE(fs::is_symlink(Path("link.xml")));
    EXPECT_EQ(fs::read_symlink(Path("link.xml")), "shared/target.xml");
    EXPECT_EQ(Read(Path("shared/target.xml")), preset);
    EXPECT_EQ(mAlerts.Count(), 0u);
}

TEST_F(MorvanePresetFileDialogTest, AFileWhoseNameIsNoUtf8LoadsFromItsRowAndIsSavedUnderThatName)
{
    // The name is not UTF-8; the file gets the preset's bytes, and loading from its row must give
    // kFirst.
    const std::string latin1 = "latin1_\xe9t\xe9.xml";
    std::ofstream(Path(latin1), std::ios::binary) << SavedPreset();
    EXPECT_TRUE(PickRow("cmdLoadPreset", latin1));
    EXPECT_EQ(Get(), kFirst);
    // Saved over from its row: the same file, no second name beside it.
    std::ofstream(Path(latin1), std::ios::binary | std::ios::trunc) << "old";
    EXPECT_TRUE(PickRow("cmdSavePreset", latin1));
    // The save replaced the placeholder, so the file now starts with a preset element.
    EXPECT_EQ(Read(Path(latin1)).rfind("<preset", 0), 0u);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(Path("")))
        if (entry.is_regular_file())
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // Only regular files are listed, so a second file under a converted name would show up here.
    EXPECT_EQ(files, (std::vector<std::string>{"first.xml", latin1}));
    // The replace question is the only message, which means the load said nothing.
    ASSERT_EQ(mSaid.size(), 1u);
    EXPECT_NE(mSaid[0].find("already exists. Replace it?"), std::string::npos) << mSaid[0];
    EXPECT_EQ(mAlerts.Count(), 0u);
}

TEST_F(MorvanePresetFileDialogTest, WhatTheLoaderRefusesIsSaidWhileTheDialogStays)
{
    const std::string preset = SavedPreset();
    // The preset wrapped in host state tags, which the loader must refuse with its own message.
    std::ofstream(Path("state.xml")) << "<VST_Chunk>\n<VST_Program>" + preset + "</VST_Program>\n</VST_Chunk>";
    // In the second case 1001 frees the module boxes, still ticked, and 1002 to 1005 then untick
    // all four, leaving no tool chosen.
    struct Case
    {
        std::string name;
        std::vector<int> boxes; // clicked before the row
        std::string said;
    } const cases[] = {
        {"state.xml", {},
         Path("state.xml") +
             " is a host's saved state, not a preset. Load it in the host, or choose a preset saved with SAVE."},
        {"first.xml", {1001, 1002, 1003, 1004, 1005},
         "No tool was chosen: tick the tools whose settings to load, or Load All Settings."},
    };
    for (const Case& c : cases) {
        // Cleared per case so each case sees only its own message.
        mSaid.clear();
        // PickRow cancels the dialog that stayed open, so the command returns even though nothing
        // was loaded.
        EXPECT_FALSE(PickRow("cmdLoadPreset", c.name, c.boxes)) << "the dialog stays: " << c.name;
        EXPECT_EQ(mSaid, std::vector<std::string>{c.said});
        EXPECT_EQ(Get(), kSecond) << c.name;
        EXPECT_EQ(mAlerts.Count(), 0u) << "nothing more once the dialog is gone: " << c.name;
    }
}

} // namespace
} // namespace osmy
