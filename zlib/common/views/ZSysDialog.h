#pragma once

#include "ZAudioManager.h"
#include "ZHandler.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <functional>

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

} // namespace osmy
