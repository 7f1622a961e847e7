// A host that ends (exit()) while the editor's "Save Preset" dialog is open, with the editor and
// the effect still open: the module's detach runs at the process's end while the dialog's loop
// holds the module's service thread. The host (a child process, on an Xvfb of the test's own)
// must still end by itself with the status it chose; the detach once waited for that thread
// forever. The same for both modules.

#include "support/ZFileTestDir.h"
#include "support/ZHostProcess.h"
#include "zlib/linux/window/ZXvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

// Xlib last: its macros must not reach the headers above.
#include "zlib/linux/window/ZXTestUser.h"

namespace osmy {
namespace {

// SAVE in the editor, which the host's window holds at 0, 0.
constexpr int kSaveX = 85, kSaveY = 62;
constexpr int kExitStatus = 7;
// Generous: a bound that catches a hang, not a measure of speed.
constexpr int kExitBoundMs = 20000;

class ModuleExitWithDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef PURLANE_EDITOR_BUILT
        GTEST_SKIP() << "the modules are built without their editor";
#endif
        if (mServer.GetDisplay().empty())
            GTEST_SKIP() << "Xvfb did not start";
    }

    void ExitWithSaveDialogOpen(const char* kind, const char* module)
    {
        // The project's own dialogs, not a desktop chooser that may be installed; settings and
        // the dialog's folder in a folder of the test's. A host that ends with objects open leaks
        // them by design.
        const char* asan = std::getenv("ASAN_OPTIONS");
        test::ZHostProcess host({MODULE_EXIT_HOST_EXE, kind, module},
                                {"DISPLAY=" + mServer.GetDisplay(), "PATH=/nonexistent", "HOME=" + mDir.Path(""),
                                 "XDG_CONFIG_HOME=" + mDir.Path("config"),
                                 std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"});
        ASSERT_TRUE(host.Started());
        const std::string ready = host.ReadLine(30000);
        ASSERT_EQ(ready.rfind("ready ", 0), 0u) << "the host said: " << ready;
        const Window window = std::stoul(ready.substr(6));

        test::ZXTestUser user(mServer.GetDisplay());
        ASSERT_NE(user.GetDisplay(), nullptr);
        user.Click(window, kSaveX, kSaveY);
        ASSERT_NE(user.WaitForWindow("Save Preset", 10000), 0u) << "no \"Save Preset\" dialog came up";

        host.Send("exit " + std::to_string(kExitStatus));
        const int status = host.WaitForExit(kExitBoundMs);
        EXPECT_EQ(status, kExitStatus) << (status == -1 ? "the host hung at its exit with the dialog open"
                                                        : "the host did not end with its own status");
    }

    test::ZXvfbServer mServer;
    ZFileTestDir mDir;
};

TEST_F(ModuleExitWithDialogTest, VstHostExitsWithTheSaveDialogOpen)
{
    ExitWithSaveDialogOpen("vst", PURLANE_VST_MODULE);
}

TEST_F(ModuleExitWithDialogTest, DaeHostExitsWithTheSaveDialogOpen)
{
    ExitWithSaveDialogOpen("dae", PURLANE_RTAS_MODULE);
}

} // namespace
} // namespace osmy
