// The "Load Settings" command of the product, answered by the project's own
// file dialog on a real X server (Xvfb): the path is typed and OK clicked
// through XTest from a second connection, as a user would.

#include "morvane/common/MorvaneTestSupport.h"
#include "zlib/linux/window/ZXvfbServer.h"

#include "MorvaneWindowsGetFileDialog.h"
#include "ZCommand.h"
#include "ZCommandList.h"
#include "ZViewFileDialog.h"
#include "ZWindow.h"
#include "ZWindowBackend.h"
#include "ZWindowClassTable.h"
#include "ZXlibBackend.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>

// Xlib last: its macros must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace osmy {
namespace {

using namespace test;

// Names of the four product parameters a preset carries, and Values holds their floats in this
// order.
const char* const kSettings[] = {"HumFrequency", "ClickThreshold", "BroadBandAttack", "NoiseGateThreshold"};
using Values = std::array<float, 4>;

// The user at the keyboard: waits for the dialog, types a path, clicks a button.
class XUser
{
public:
    // Starts the thread at construction. display, typed and the button offsets are copied into it,
    // while dialog is read by reference, so the atomic must outlive the XUser.
    XUser(const std::string& display, std::atomic<unsigned long>& dialog, std::string typed, int buttonX, int buttonY)
    {
        mThread = std::thread([=, &dialog] {
            // This thread uses only its own connection x and never the test thread's backend.
            Display* x = XOpenDisplay(display.c_str());
            if (!x)
                return;
            unsigned long window = 0;
            // Polls up to 1000 times at 5 ms, about 5 s, for the handle the shown hook stores,
            // where 0 means no dialog yet.
            for (int i = 0; i < 1000 && (window = dialog.load()) == 0; ++i)
                usleep(5000);
            if (window == 0) { // no dialog came up: nothing to type into
                XCloseDisplay(x);
                return;
            }
            XWindowAttributes attributes{};
            // A handle can arrive before the window is mapped, and X refuses focus on a window
            // that is not viewable, so this waits up to another 5 s.
            for (int i = 0; i < 1000; ++i) {
                if (window && XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable)
                    break;
                usleep(5000);
            }
            XSetInputFocus(x, window, RevertToParent, CurrentTime);
            XSync(x, False);
            for (char c : typed) {
                // Other characters are passed as their own code, which matches the keysym for
                // ASCII letters and digits.
                const KeySym sym = c == '.' ? XK_period : c == '/' ? XK_slash : static_cast<KeySym>(c);
                const KeyCode code = XKeysymToKeycode(x, sym);
                XTestFakeKeyEvent(x, code, True, CurrentTime);
                XTestFakeKeyEvent(x, code, False, CurrentTime);
            }
            int rootX = 0, rootY = 0;
            Window unused;
            // The button position is given relative to the dialog, while XTest moves the pointer
            // in root coordinates.
            XTranslateCoordinates(x, window, DefaultRootWindow(x), buttonX, buttonY, &rootX, &rootY, &unused);
            XTestFakeMotionEvent(x, 0, rootX, rootY, CurrentTime);
            XTestFakeButtonEvent(x, 1, True, CurrentTime);
            XTestFakeButtonEvent(x, 1, False, CurrentTime);
            // Flushes the fake events before the connection closes.
            XSync(x, False);
            XCloseDisplay(x);
        });
    }
    // Joining here means that leaving the block in the test waits until the typing and the click
    // are finished.
    ~XUser() { mThread.join(); }

private:
    std::thread mThread;
};

class MorvaneLoadSettingsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_FALSE(mServer.GetDisplay().empty()) << "Xvfb did not start";
        mBackend = ZXlibBackend::Open(mServer.GetDisplay().c_str());
        ASSERT_TRUE(mBackend);
        ZWindowBackend::SetCurrent(mBackend.get());
        // What the editor's module attach does: the framework's window classes.
        ZWindowClassTable::SetResourceModule(0x5eed);
        ZWindow::RegisterWindowClass();
        RegisterHelperWindowClass();
        // DISPLAY is saved so TearDown can put it back or remove it, leaving the environment as
        // found.
        const char* old = std::getenv("DISPLAY");
        mHadDisplay = old != nullptr;
        if (old)
            mOldDisplay = old;
        setenv("DISPLAY", mServer.GetDisplay().c_str(), 1);
        // The previous dialog is kept for TearDown to reinstate.
        mPrevious = SetFileDialog(boost::shared_ptr<ZFileDialog>(new ZDesktopFileDialog(&mProduct.app)));
        ZViewFileDialog::SetStartFolder(mSettings.Dir().Path(""));
        // The hook hands the shown dialog's native window handle across threads to XUser through
        // the atomic.
        ZViewFileDialog::SetShownHook([this](ZViewFileDialog& dialog) {
            mDialogWindow.store(static_cast<unsigned long>(dialog.GetWindow()->GetHandle()));
        });
    }
    void TearDown() override
    {
        // Cleared first, since the hook captures this fixture.
        ZViewFileDialog::SetShownHook(nullptr);
        ZViewFileDialog::SetStartFolder("");
        SetFileDialog(mPrevious);
        if (mHadDisplay)
            setenv("DISPLAY", mOldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
        ZWindowBackend::SetCurrent(nullptr);
        ZWindow::UnregisterWindowClass();
        ZWindow::UnregisterHelperWindowClass();
        ZWindowClassTable::SetResourceModule(0);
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
    void LoadSettings()
    {
        boost::shared_ptr<ZCommand> command;
        // ASSERT here returns from LoadSettings only, so the test body goes on after a failed
        // lookup.
        ASSERT_TRUE(mProduct.app.GetCommandManager()->FindCommand(ZString("cmdLoadPreset"), command));
        command->Dispatch();
        mProduct.Tick();
    }

    MorvaneModule mModule;
    SettingsFolder mSettings;
    MorvaneInstance mProduct;
    // Declared after the product and before the backend, so the backend is destroyed before the
    // server stops.
    ZXvfbServer mServer;
    std::unique_ptr<ZXlibBackend> mBackend;
    boost::shared_ptr<ZFileDialog> mPrevious;
    std::atomic<unsigned long> mDialogWindow{0};
    std::string mOldDisplay;
    bool mHadDisplay = false;
};

TEST_F(MorvaneLoadSettingsDialogTest, TypedPathLoadsThePresetAndCancelChangesNothing)
{
    const Values first{100.0f, 10.0f, 80.0f, -40.0f};
    const Values second{50.0f, 20.0f, 40.0f, -10.0f};
    Set(first);
    {
        // Saved through the product's own save command, answered by a script.
        auto script = boost::shared_ptr<ZScriptedFileDialog>(new ZScriptedFileDialog);
        // The first values are saved to first.xml through a scripted answer, and the dialog that
        // was in place is then restored.
        script->AddAnswer(mSettings.Dir().Path("first.xml"));
        boost::shared_ptr<ZFileDialog> shown = SetFileDialog(script);
        mProduct.Send(ZPRESETSAVE);
        SetFileDialog(shown);
    }
    // The second values go in, so a load that works shows as a return to the first values.
    Set(second);

    {
        XUser user(mServer.GetDisplay(), mDialogWindow, "first.xml", 285, 311); // OK
        LoadSettings();
    }
    EXPECT_NE(mDialogWindow.load(), 0u);
    EXPECT_EQ(Get(), first);

    Set(second);
    // Reset so XUser waits for the new dialog instead of acting on the handle of the old, closed
    // window.
    mDialogWindow.store(0);
    {
        XUser user(mServer.GetDisplay(), mDialogWindow, "first.xml", 370, 311); // Cancel
        LoadSettings();
    }
    EXPECT_EQ(Get(), second);
}

} // namespace
} // namespace osmy
