#include "WindowTestSupport.h"

#include "ZFrameworkLock.h"
#include "ZModalLoop.h"
#include "ZSysDialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace osmy {
namespace {

using namespace test;

class ZSysDialogTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZWindowTestApp app;
    void TearDown() override { ZSysDialog::SetShownHook(nullptr); }
};

// A dialog with a window of its own, answered from the shown hook.
class ZOKCancelDialog : public ZSysDialog
{
public:
    explicit ZOKCancelDialog(ZLooper* looper) : ZSysDialog(ZString("OKCancel"), ZString(""), looper)
    {
        MakeWindow(100, 50, "Ask");
        mWindow->CreateNativeWindow(nullptr, ZWindowHandle{});
    }
};

TEST_F(ZSysDialogTest, ProgressBarShowsTheWholePercentage)
{
    ZProgressDialog dialog(ZString("QTProgress"), ZString(""), ZString("Saving Data"), &app);
    ASSERT_NE(dialog.GetWindowHandle(), nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float fraction;
        int position;
    } cases[] = {{0.999f, 99}, {1.0f, 100}, {0.5f, 50}, {0.0f, 0}, {nan, 0}, {2.0f, 100}, {-1.0f, 0}};
    for (const auto& c : cases) {
        dialog.PumpMessages(c.fraction);
        EXPECT_EQ(dialog.GetBarPosition(), c.position) << c.fraction;
    }
    dialog.SetProgress(0.25f);
    EXPECT_FLOAT_EQ(dialog.GetPercent(), 25.0f);
    EXPECT_EQ(dialog.GetText().ToUTF8String(), "Saving Data");
}

TEST_F(ZSysDialogTest, CancelRaisesTheFlagOnceAndForAll)
{
    ZProgressDialog dialog(ZString("QTProgress"), ZString(""), ZString("Saving Temp File"), &app);
    dialog.Show();
    EXPECT_FALSE(dialog.IsCancelled());
    ZNativeWindow* native = dialog.GetWindowHandle()->GetNativeWindow();
    for (int press = 0; press < 2; ++press) {
        native->OnButton(1, true, ZPoint(260, 74), {}, 1000u + press * 1000u);
        native->OnButton(1, false, ZPoint(260, 74), {}, 1010u + press * 1000u);
        dialog.PumpMessages(0.5f);
        EXPECT_TRUE(dialog.IsCancelled());
    }
    EXPECT_TRUE(dialog.GetWindowHandle()->GetNativeWindow() != nullptr); // the owner hides and drops it
}

TEST_F(ZSysDialogTest, UnknownTemplateMakesNoWindowAndNeverCancels)
{
    ZProgressDialog dialog(ZString("NoSuchTemplate"), ZString(""), ZString("x"), &app);
    EXPECT_EQ(dialog.GetWindowHandle(), nullptr);
    dialog.Show();
    dialog.PumpMessages(0.7f);
    dialog.Hide();
    EXPECT_FALSE(dialog.IsCancelled());
    EXPECT_FALSE(dialog.RunModal());
    EXPECT_FALSE(dialog.HasRun());
}

TEST_F(ZSysDialogTest, ModalDialogEndsWithOKOrCancel)
{
    for (int answer : {ZSysDialog::kOK, ZSysDialog::kCancel}) {
        ZSysDialog::SetShownHook([answer](ZSysDialog& d) { d.HandleDialogMessage(answer); });
        ZOKCancelDialog dialog(&app);
        EXPECT_TRUE(dialog.RunModal());
        EXPECT_TRUE(dialog.HasRun());
        EXPECT_EQ(dialog.WasAccepted(), answer == ZSysDialog::kOK);
    }
}

} // namespace
} // namespace osmy

namespace osmy {
namespace {

// Headless windows under another name, so that a modal loop runs as on a display.
class ZInteractiveBackend : public ZHeadlessBackend
{
public:
    const char* GetName() const override { return "interactive-test"; }
};

TEST_F(ZSysDialogTest, CancelledModalLoopsEndAsCancelled)
{
    ZInteractiveBackend interactive;
    ZWindowBackend::SetCurrent(&interactive);
    bool ended = false;
    std::thread closer([&] {
        // The instance that goes: waits until the loop runs, cancels it and waits for its end.
        while (WaitForModalLoops(0))
            std::this_thread::yield();
        CancelModalLoops();
        ended = WaitForModalLoops(60000);
    });
    {
        ZOKCancelDialog dialog(&app);
        ZFrameworkLockGuard lock;
        EXPECT_TRUE(dialog.RunModal());
        EXPECT_FALSE(dialog.WasAccepted());
    }
    closer.join();
    EXPECT_TRUE(ended);
    ZWindowBackend::SetCurrent(&world.backend);
}

TEST_F(ZSysDialogTest, AClosingApplicationsDialogsEndAndNoNewOneRunsUntilAllowed)
{
    ZInteractiveBackend interactive;
    ZWindowBackend::SetCurrent(&interactive);
    ZWindowTestApp other;
    // Should a loop wrongly run, nobody answers it: a late cancel ends it and the test fails.
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !finished.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        CancelModalLoops();
    });
    CancelModalLoops(&app); // an editor of `app` closes
    const auto start = std::chrono::steady_clock::now();
    {
        ZOKCancelDialog dialog(&app);
        EXPECT_TRUE(dialog.RunModal());
        EXPECT_FALSE(dialog.WasAccepted());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
        << "a closing application's dialog ran";
    // Another application's dialogs are not its business.
    ZSysDialog::SetShownHook([](ZSysDialog& d) { d.HandleDialogMessage(ZSysDialog::kOK); });
    {
        ZOKCancelDialog dialog(&other);
        dialog.RunModal();
        EXPECT_TRUE(dialog.WasAccepted());
    }
    AllowModalLoops(&app); // the close is done
    {
        ZOKCancelDialog dialog(&app);
        dialog.RunModal();
        EXPECT_TRUE(dialog.WasAccepted());
    }
    finished.store(true);
    watchdog.join();
    ZWindowBackend::SetCurrent(&world.backend);
}

class ZRecordingAlertSink : public ZAlertSink
{
public:
    bool Show(const std::string& caption, const std::string& text, int) override
    {
        shown.push_back(caption + " / " + text);
        return true;
    }
    std::vector<std::string> shown;
};

TEST_F(ZSysDialogTest, AlertsBecomeWindowsOnlyWithAnEditorOpenOnItsThread)
{
    auto log = boost::shared_ptr<ZRecordingAlertSink>(new ZRecordingAlertSink);
    bool editorOpen = false;
    ZWindowAlertSink sink(&app, log, [&] { return editorOpen; });
    struct Case
    {
        bool editor, locked;
        std::size_t windows;
    };
    const Case cases[] = {{false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        editorOpen = c.editor;
        if (c.locked)
            ZFrameworkLock::Lock();
        EXPECT_TRUE(sink.Show("Invalid File", "Invalid Preset File.", kAlertInformation));
        if (c.locked)
            ZFrameworkLock::Unlock();
        EXPECT_EQ(sink.CountOpen(), c.windows);
    }
    EXPECT_EQ(log->shown.size(), 3u); // every alert is logged as well

    ZAlertDialog* alert = sink.GetOpen(0);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->GetText(), "Invalid Preset File.");
    ZNativeWindow* native = alert->GetWindowHandle()->GetNativeWindow();
    native->OnButton(1, true, ZPoint(300, 88), {}, 1000);
    native->OnButton(1, false, ZPoint(300, 88), {}, 1010); // OK closes it
    EXPECT_EQ(sink.CountOpen(), 0u);

    // Enter takes OK and Escape cancels, each on a key pressed in the alert: the release of a key
    // pressed elsewhere (the Enter that caused the alert) leaves it open.
    constexpr uint32_t kReturnKey = 0xff0d, kEscapeKey = 0xff1b;
    for (uint32_t key : {kReturnKey, kEscapeKey}) {
        {
            ZFrameworkLockGuard lock;
            sink.Show("Help", "The user guide cannot be shown here.", kAlertNotice);
        }
        ASSERT_EQ(sink.CountOpen(), 1u);
        native = sink.GetOpen(0)->GetWindowHandle()->GetNativeWindow();
        native->OnKey(key, 0, false, {});
        EXPECT_EQ(sink.CountOpen(), 1u);
        native->OnKey(key, 0, true, {});
        native->OnKey(key, 0, false, {});
        EXPECT_EQ(sink.CountOpen(), 0u) << key;
    }
}

TEST_F(ZSysDialogTest, ASinkForEveryApplicationShowsAlertsOverTheCurrentOneAndClosesThemWithIt)
{
    ZWindowTestApp other;
    ZWindowAlertSink sink(nullptr, nullptr, [] { return true; });
    ZFrameworkLockGuard lock;
    for (ZApp* current : {static_cast<ZApp*>(&app), static_cast<ZApp*>(&other), static_cast<ZApp*>(&app)}) {
        ZApp::CurrentScope scope(current);
        sink.Show("Invalid File", "Invalid Preset File.", kAlertInformation);
    }
    ASSERT_EQ(sink.CountOpen(), 3u);
    sink.CloseFor(&app);
    ASSERT_EQ(sink.CountOpen(), 1u);
    EXPECT_EQ(sink.GetOpen(0)->GetLooper(), &other);
    sink.CloseFor(&other);
    EXPECT_EQ(sink.CountOpen(), 0u);
}

// One sink serves every instance: an alert that a window's click raises is that window's
// application's and goes over that window, although another application was made later (the
// current one outside any scope). An alert of an application with no window on the screen only
// goes to the log, also when it comes while another's window handles input (its tick inside a
// dialog's loop there): never over another's window.
TEST_F(ZSysDialogTest, AnAlertIsTheApplicationsThatRaisedItAndGoesOverItsWindow)
{
    ZWindowTestApp other;
    auto log = boost::shared_ptr<ZRecordingAlertSink>(new ZRecordingAlertSink);
    auto sink = boost::shared_ptr<ZWindowAlertSink>(new ZWindowAlertSink(nullptr, log));
    const boost::shared_ptr<ZAlertSink> previous = SetAlertSink(sink);
    class ZClickAlertsView : public ZView
    {
    public:
        ZClickAlertsView(ZLooper* looper, ZApp* other) : ZView("help", ZRect(0, 0, 200, 100), looper, 0), mOther(other) {}
        void MouseUp(const ZPoint&, std::uint32_t) override
        {
            ZAlert(kAlertNotice, false, ZString("Help"), ZString("The user guide cannot be shown here."));
            ZApp::CurrentScope scope(mOther);
            ZAlert(kAlertNotice, false, ZString("Help"), ZString("The desktop could not open it."));
        }

    private:
        ZApp* mOther;
    };
    auto editor = boost::shared_ptr<ZWindow>(new ZWindow(
        ParseWindowElement("<windowtype name=\"editor\" class=\"ZWindowClass\"><rect left=\"0\" top=\"0\" "
                           "width=\"200\" height=\"100\"/></windowtype>"),
        &app));
    editor->GetRootView()->AddSubview(boost::shared_ptr<ZView>(new ZClickAlertsView(&app, &other)));
    editor->CreateNativeWindow(nullptr, ZWindowHandle{});
    editor->Show();
    {
        ZFrameworkLockGuard lock;
        editor->GetNativeWindow()->OnButton(1, true, ZPoint(50, 50), {}, 1000);
        editor->GetNativeWindow()->OnButton(1, false, ZPoint(50, 50), {}, 1010);
    }
    EXPECT_EQ(log->shown.size(), 2u);
    ASSERT_EQ(sink->CountOpen(), 1u) << "the clicked window's alert alone shows over it";
    EXPECT_EQ(sink->GetOpen(0)->GetLooper(), &app);
    EXPECT_EQ(sink->GetOpen(0)->GetText(), "The user guide cannot be shown here.");
    ZWindow* alert = sink->GetOpen(0)->GetWindowHandle();
    EXPECT_TRUE(alert->IsVisible());
    editor->Hide();
    EXPECT_FALSE(alert->IsVisible()) << "the alert does not go with the window it is over";
    SetAlertSink(previous);
}

} // namespace
} // namespace osmy

namespace osmy {
namespace {

// The window manager's close of a system dialog's window (WM_DELETE_WINDOW) answers it as Cancel:
// an alert closes and leaves the sink, a progress box cancels its bounce.
TEST_F(ZSysDialogTest, TheWindowManagersCloseIsCancel)
{
    auto log = boost::shared_ptr<ZRecordingAlertSink>(new ZRecordingAlertSink);
    ZWindowAlertSink sink(&app, log, [] { return true; });
    ZFrameworkLock::Lock();
    sink.Show("Invalid File", "Invalid Preset File.", kAlertInformation);
    ZFrameworkLock::Unlock();
    ASSERT_EQ(sink.CountOpen(), 1u);
    sink.GetOpen(0)->GetWindowHandle()->GetNativeWindow()->OnCloseRequest();
    EXPECT_EQ(sink.CountOpen(), 0u);

    ZProgressDialog progress(ZString("QTProgress"), ZString(""), ZString("Saving Data"), &app);
    progress.Show();
    progress.GetWindowHandle()->GetNativeWindow()->OnCloseRequest();
    EXPECT_TRUE(progress.IsCancelled());
}

} // namespace
} // namespace osmy
