#pragma once

#include "ZAlert.h"
#include "ZAudioManager.h"
#include "ZHandler.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

namespace osmy {

class ZWindow;

// A dialog window built from one of the framework's own templates (a window
// of views). Control ids follow the system's: 1 OK, 2 Cancel. A template name
// the framework does not know leaves the dialog without a window: showing,
// hiding and running it then do nothing.
class ZSysDialog : public ZHandler
{
public:
    static constexpr int kOK = 1;
    static constexpr int kCancel = 2;

    ZSysDialog(const ZString& templateName, const ZString& unused, ZLooper* looper);
    ~ZSysDialog() override;

    void HandleZMessage(boost::shared_ptr<ZMessage>) override {}

    // Shows the dialog and waits until OK or Cancel ends it; false when it could not run.
    virtual bool RunModal();
    virtual void OnInitDialog() {}
    virtual bool HasRun() const { return mRan; }
    virtual bool WasAccepted() const { return mAccepted; }
    virtual ZWindow* GetWindowHandle() const { return mWindow.get(); }
    virtual void Show();
    virtual void Hide();
    // A control was used (the system's command message): OK and Cancel end a modal run.
    virtual bool HandleDialogMessage(int controlId);
    // The button Enter takes (0: none).
    virtual int GetDefaultButton() const { return kOK; }

    // Called when a modal dialog is shown (tests answer it from here).
    static void SetShownHook(std::function<void(ZSysDialog&)> hook);

protected:
    void MakeWindow(int width, int height, const char* title);

    boost::shared_ptr<ZWindow> mWindow;
    bool mRan = false;
    ZString mTemplateName;
    bool mAccepted = false;
    bool mEnded = false;
};

// The modeless progress box of a bounce: a text line, a progress bar (0..100)
// and a Cancel button. The bounce pumps it once per block.
class ZProgressDialog : public ZSysDialog, public ZBounceProgress
{
public:
    static constexpr int kBarId = 1002;
    static constexpr int kTextId = 1003;

    ZProgressDialog(const ZString& templateName, const ZString& unused, const ZString& text, ZLooper* looper);
    ~ZProgressDialog() override;

    bool HandleDialogMessage(int controlId) override;
    // Its only button is Cancel: Enter does not stop a bounce.
    int GetDefaultButton() const override { return 0; }
    // Stores the percentage, lets the display's waiting events through and moves the bar.
    virtual void PumpMessages(float fraction);
    bool IsCancelled() override { return mCancelled; }
    float GetPercent() const { return mPercent; }
    int GetBarPosition() const;
    ZString GetText() const { return mText; }

    // ZBounceProgress
    void Show() override { ZSysDialog::Show(); }
    void Hide() override { ZSysDialog::Hide(); }
    void SetProgress(float fraction) override { PumpMessages(fraction); }

    // Makes bounces show this dialog (through the audio manager's progress maker).
    static void InstallProgressMaker();

private:
    bool mCancelled = false;
    float mPercent = 0.0f;
    ZString mText;
    class ZProgressBarView* mBar = nullptr;
};

// The framework's message box as a window: the caption as title, the text and
// an OK button that closes it. It does not wait: the caller goes on.
class ZAlertDialog : public ZSysDialog
{
public:
    ZAlertDialog(const std::string& caption, const std::string& text, ZLooper* looper,
                 std::function<void(ZAlertDialog*)> closed);
    bool HandleDialogMessage(int controlId) override;
    const std::string& GetText() const { return mAlertText; }

private:
    std::string mAlertText;
    std::function<void(ZAlertDialog*)> mClosed;
};

// Shows alerts as windows over a window of the application that raised them, while it has
// one on the screen and the caller is the thread that owns them (it holds the framework lock);
// otherwise, and in any case, they go to the sink that was installed before.
class ZWindowAlertSink : public ZAlertSink
{
public:
    // `editorOpen` answers whether an editor window is open; by default, whether the
    // application has a window on the screen to show it over (the one whose input raised it,
    // or its editor). Without an application the sink serves the application current when an
    // alert comes, the one whose host call, window or tick raised it (a module with several
    // instances installs one sink for all).
    ZWindowAlertSink(ZApp* app, boost::shared_ptr<ZAlertSink> fallback, std::function<bool()> editorOpen = {});
    bool Show(const std::string& caption, const std::string& text, int kind) override;
    std::size_t CountOpen() const { return mOpen.size(); }
    ZAlertDialog* GetOpen(std::size_t index) const { return index < mOpen.size() ? mOpen[index].get() : nullptr; }
    // Installs a window sink for the application over the current sink.
    static boost::shared_ptr<ZWindowAlertSink> Install(ZApp* app);
    // Closes the open alerts of an application that goes.
    void CloseFor(ZApp* app);
    const boost::shared_ptr<ZAlertSink>& GetFallback() const { return mFallback; }

private:
    ZApp* mApp;
    std::vector<ZApp*> mOpenApps; // the application of each open alert
    boost::shared_ptr<ZAlertSink> mFallback;
    std::function<bool()> mEditorOpen;
    std::vector<boost::shared_ptr<ZAlertDialog>> mOpen;
};

} // namespace osmy
