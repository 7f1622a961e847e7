// The "Load Settings" command answered by the project's own file dialog on
// the headless backend: the module check boxes of the preset loader's
// template are clicked in the dialog itself.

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

#include <array>

namespace osmy {
namespace {

using namespace test;

// Parameters in the order Values holds them; the third is the one the test keeps out of the load.
const char* const kSettings[] = {"HumFrequency", "ClickThreshold", "BroadBandAttack", "NoiseGateThreshold"};
using Values = std::array<float, 4>;

class MorvaneLoadSettingsPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The headless backend is a fixture member, so no display server is needed.
        ZWindowBackend::SetCurrent(&mBackend);
        ZWindowClassTable::SetResourceModule(0x5eed);
        ZWindow::RegisterWindowClass();
        RegisterHelperWindowClass();
        // The project's own dialog answers the load in place of the current one, which TearDown
        // restores.
        mPrevious = SetFileDialog(boost::shared_ptr<ZFileDialog>(new ZViewFileDialog(&mProduct.app)));
        ZViewFileDialog::SetStartFolder(mSettings.Dir().Path(""));
    }
    void TearDown() override
    {
        // The test's hook captures a local by reference, so it is cleared before that local is
        // gone.
        ZViewFileDialog::SetShownHook(nullptr);
        ZViewFileDialog::SetStartFolder("");
        SetFileDialog(mPrevious);
        ZWindow::UnregisterWindowClass();
        ZWindow::UnregisterHelperWindowClass();
        ZWindowClassTable::SetResourceModule(0);
        ZWindowBackend::SetCurrent(nullptr);
    }
    void Set(const Values& values)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            mProduct.Find(kSettings[i])->SetZFloat(values[i], false);
        mProduct.Tick();
    }
    Values Get()
    {
        Values values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = mProduct.Find(kSettings[i])->GetZFloat();
        return values;
    }

    MorvaneModule mModule;
    SettingsFolder mSettings;
    MorvaneInstance mProduct;
    ZHeadlessBackend mBackend;
    boost::shared_ptr<ZFileDialog> mPrevious;
};

TEST_F(MorvaneLoadSettingsPanelTest, ThreeTickedModuleBoxesLoadExactlyThoseModules)
{
    const Values first{100.0f, 10.0f, 80.0f, -40.0f};
    const Values second{50.0f, 20.0f, 40.0f, -10.0f};
    Set(first);
    {
        auto script = boost::shared_ptr<ZScriptedFileDialog>(new ZScriptedFileDialog);
        script->AddAnswer(mSettings.Dir().Path("first.xml"));
        boost::shared_ptr<ZFileDialog> shown = SetFileDialog(script);
        // Saves the first values to first.xml through a scripted answer, and then the second
        // values go in, so each parameter shows whether it was loaded.
        mProduct.Send(ZPRESETSAVE);
        SetFileDialog(shown);
    }
    Set(second);

    bool shown = false;
    // The hook runs while the command is dispatched and accepts the dialog itself, so Dispatch
    // returns with the load done.
    ZViewFileDialog::SetShownHook([&](ZViewFileDialog& dialog) {
        shown = true;
        // The dialog opens with "Load All Settings" ticked and the module boxes greyed.
        EXPECT_TRUE(dialog.IsChecked(1001));
        EXPECT_FALSE(dialog.IsBoxEnabled(1004));
        dialog.ClickBox(1001); // frees the four module boxes, still ticked
        dialog.ClickBox(1004); // Broadband off: Hum, Click and NoiseGate stay
        dialog.GetPathField()->SetText(ZString("first.xml"));
        dialog.Accept();
    });
    boost::shared_ptr<ZCommand> command;
    ASSERT_TRUE(mProduct.app.GetCommandManager()->FindCommand(ZString("cmdLoadPreset"), command));
    command->Dispatch();
    mProduct.Tick();
    // shown proves the hook ran, since the value check alone could not tell a skipped dialog
    // apart.
    EXPECT_TRUE(shown);
    // BroadBandAttack keeps its second value, while the three ticked modules come back to the
    // first.
    EXPECT_EQ(Get(), (Values{first[0], first[1], second[2], first[3]}));
}

} // namespace
} // namespace osmy
