#include "ZSysDialog.h"

#include "ZApp.h"
#include "ZFont.h"
#include "ZFrameworkLock.h"
#include "ZMessageRegistry.h"
#include "ZWindowManager.h"
#include "ZModalLoop.h"
#include "ZNativeMessages.h"
#include "ZWindowBackend.h"
#include "ZStringView.h"
#include "ZView.h"
#include "ZWindow.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cmath>

namespace osmy {

namespace {

std::function<void(ZSysDialog&)> gShownHook;

boost::shared_ptr<ZFont> DialogFont() { return boost::shared_ptr<ZFont>(new ZFont(ZString("Arial"), 12)); }

// The window a box of the application goes over: the one whose input opened it, else the
// application's editor while it is on the screen (an alert that comes later, from the idle tick or
// a host call). None when the application shows no window: another instance's is never one.
ZWindow* OwnerWindow(ZApp* app)
{
    ZWindow* input = ZWindow::GetInputWindow();
    if (input && (!app || input->GetApp() == app))
        return input;
    auto* manager = app ? dynamic_cast<ZWindowManager*>(app->GetWindowManager()) : nullptr;
    const boost::shared_ptr<ZWindow> current = manager ? manager->GetCurrentWindow() : boost::shared_ptr<ZWindow>();
    return current && current->GetNativeWindow() && current->IsVisible() ? current.get() : nullptr;
}

} // namespace

// The bar of a progress dialog: filled in proportion to its position 0..100.
class ZProgressBarView : public ZView
{
public:
    ZProgressBarView(const ZRect& frame, ZLooper* looper) : ZView("progress", frame, looper, 0) {}
    void Draw(const ZRect&) override
    {
        const int w = GetWidth();
        const int h = GetHeight();
        SetBrushColor(ZColor(255, 255, 255, 255));
        FillRect(0, 0, w, h);
        SetBrushColor(ZColor(60, 120, 215, 255));
        FillRect(0, 0, w * mPosition / 100, h);
        SetPenColor(ZColor(120, 120, 120, 255));
        FrameRect(0, 0, w - 1, h - 1);
    }
    void SetPosition(int position)
    {
        position = std::clamp(position, 0, 100);
        if (position == mPosition)
            return;
        mPosition = position;
        Invalidate();
    }
    int GetPosition() const { return mPosition; }

private:
    int mPosition = 0;
};

// A button of a system dialog: hands its control id to the dialog on release.
class ZSysDialogButton : public ZView
{
public:
    ZSysDialogButton(const ZRect& frame, ZLooper* looper, const char* label, int id, ZSysDialog& dialog)
        : ZView("button", frame, looper, 0), mLabel(label), mId(id), mDialog(dialog)
    {
        SetFont(DialogFont());
    }
    void Draw(const ZRect&) override
    {
        SetBrushColor(ZColor(225, 225, 225, 255));
        FillRect(0, 0, GetWidth(), GetHeight());
        SetPenColor(ZColor(0, 0, 0, 255));
        FrameRect(0, 0, GetWidth() - 1, GetHeight() - 1);
        // Centred both ways: the text is drawn from the rectangle's top, over its width + 1.
        const ZString label(mLabel);
        const int top = std::max(0, (GetHeight() - static_cast<int>(std::ceil(GetTextHeight(label)))) / 2);
        DrawString(label, ZRect(0, top, GetWidth() - 1, GetHeight()), 1, 0, 1);
    }
    void MouseDown(const ZPoint&, std::uint32_t) override { SetTracking(true, true); }
    void MouseUp(const ZPoint& p, std::uint32_t) override
    {
        // Only a press on the button released by the user acts, not a drag the window ended.
        const bool gesture = IsTracking() && !(GetWindow() && GetWindow()->IsEndingInterruptedTracking());
        if (IsTracking())
            SetTracking(false, true);
        if (gesture && p.x >= 0 && p.y >= 0 && p.x < GetWidth() && p.y < GetHeight())
            mDialog.HandleDialogMessage(mId);
    }

private:
    const char* mLabel;
    int mId;
    ZSysDialog& mDialog;
};

// A system dialog's window: Enter takes the dialog's default button, Escape cancels; the window
// manager's close is Cancel.
class ZSysDialogWindow : public ZWindow
{
public:
    ZSysDialogWindow(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper, ZSysDialog& dialog)
        : ZWindow(element, looper), mDialog(dialog)
    {
    }
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message && message->mCode == ZCLOSE) {
            mDialog.HandleDialogMessage(ZSysDialog::kCancel); // may let go of the dialog
            return;
        }
        ZWindow::HandleZMessage(message);
    }

    long WindowProc(ZWindowHandle handle, unsigned message, uintptr_t wParam, intptr_t lParam) override
    {
        const bool dialogKey = wParam == vk::kReturn || wParam == vk::kEscape;
        // The key acts when it is let go, as a button does: closing may destroy this window, and
        // the press is still being delivered. Only a key pressed here acts (not the release of
        // the Enter that made the alert).
        if (message == wm::kKeyDown && dialogKey) {
            mPressed = static_cast<unsigned>(wParam);
            return 0;
        }
        if (message == wm::kKeyUp && dialogKey) {
            if (mPressed != wParam)
                return 0;
            mPressed = 0;
            const int id = wParam == vk::kReturn ? mDialog.GetDefaultButton() : ZSysDialog::kCancel;
            if (id != 0)
                mDialog.HandleDialogMessage(id); // may drop the dialog and this window: nothing after it
            return 0;
        }
        if (message == wm::kChar && dialogKey)
            return 0;
        return ZWindow::WindowProc(handle, message, wParam, lParam);
    }

private:
    ZSysDialog& mDialog;
    unsigned mPressed = 0;
};

ZSysDialog::ZSysDialog(const ZString& templateName, const ZString&, ZLooper* looper)
    : ZHandler(looper), mTemplateName(templateName)
{
}

ZSysDialog::~ZSysDialog() { mWindow.reset(); }

void ZSysDialog::SetShownHook(std::function<void(ZSysDialog&)> hook) { gShownHook = std::move(hook); }

void ZSysDialog::MakeWindow(int width, int height, const char* title)
{
    // A fixed size: the window manager offers no resizing the views would not follow.
    const std::string xml = std::string("<windowtype name=\"sysdialog\" class=\"ZWindowClass\" tool=\"true\" "
                                        "resize=\"false\" visiblewhencreated=\"false\" title=\"") +
                            title + "\"><rect left=\"160\" top=\"160\" width=\"" + std::to_string(width) +
                            "\" height=\"" + std::to_string(height) + "\"/></windowtype>";
    ZXMLDocument document(xml.data(), static_cast<int>(xml.size()));
    mWindow.reset(new ZSysDialogWindow(document.GetChild(0), GetLooper(), *this));
    // Shown over the editor and kept above its host's window.
    mWindow->SetParentWindow(OwnerWindow(GetApp()));
    mWindow->GetRootView()->SetBackgroundColor(ZColor(236, 236, 236, 255));
    mWindow->GetRootView()->SetDrawsBackground(true);
}

void ZSysDialog::Show()
{
    if (mWindow)
        mWindow->Show();
}

void ZSysDialog::Hide()
{
    if (mWindow)
        mWindow->Hide();
}

bool ZSysDialog::HandleDialogMessage(int controlId)
{
    if (controlId == kOK) {
        mAccepted = true;
        mEnded = true;
    } else if (controlId == kCancel) {
        mAccepted = false;
        mEnded = true;
    }
    return true;
}

bool ZSysDialog::RunModal()
{
    if (!mWindow)
        return false;
    if (YieldToOpenModalLoop(mWindow->GetApp())) {
        mAccepted = false;
        return false;
    }
    mEnded = false;
    mRan = true;
    Show();
    OnInitDialog();
    if (gShownHook)
        gShownHook(*this);
    RunModalLoop(*mWindow, [this] { return mEnded; });
    Hide();
    return mRan;
}

// ---------------------------------------------------------------------------

ZProgressDialog::ZProgressDialog(const ZString& templateName, const ZString& unused, const ZString& text,
                                 ZLooper* looper)
    : ZSysDialog(templateName, unused, looper), mText(text)
{
    // The framework's one progress template; any other name makes no window.
    if (templateName.ToUTF8String() != "QTProgress")
        return;
    MakeWindow(320, 96, "Progress");
    auto root = mWindow->GetRootView();
    auto line = boost::shared_ptr<ZStringView>(new ZStringView("text", ZRect(12, 10, 308, 28), GetLooper()));
    line->SetFont(DialogFont());
    line->SetText(text);
    root->AddSubview(line);
    auto bar = boost::shared_ptr<ZProgressBarView>(new ZProgressBarView(ZRect(12, 34, 308, 52), GetLooper()));
    mBar = bar.get();
    root->AddSubview(bar);
    root->AddSubview(boost::shared_ptr<ZView>(
        new ZSysDialogButton(ZRect(228, 62, 308, 86), GetLooper(), "Cancel", kCancel, *this)));
    mWindow->CreateNativeWindow(nullptr, ZWindowHandle{});
    mWindow->SetParentWindow(nullptr); // placed and owned: the editor may close before the box
    mWindow->AttachViews();
}

ZProgressDialog::~ZProgressDialog() = default;

bool ZProgressDialog::HandleDialogMessage(int controlId)
{
    // Cancel only raises the flag: the bounce that owns the dialog hides and drops it.
    if (controlId == kCancel)
        mCancelled = true;
    return true;
}

int ZProgressDialog::GetBarPosition() const { return mBar ? mBar->GetPosition() : 0; }

void ZProgressDialog::PumpMessages(float fraction)
{
    mPercent = std::isfinite(fraction) ? fraction * 100.0f : 0.0f;
    ZApp* app = GetApp();
    if (app)
        app->SetQuitOnLastWindow(false);
    if (mWindow) {
        ZWindow::GetTimerLoop().PumpDue();
        ZWindowBackend::Get().Pump();
    }
    if (mBar)
        mBar->SetPosition(static_cast<int>(std::trunc(std::clamp(mPercent, 0.0f, 100.0f))));
    if (app)
        app->SetQuitOnLastWindow(true);
}

void ZProgressDialog::InstallProgressMaker()
{
    ZAudioManager::SetProgressMaker([](const ZString& templateName, const ZString& text, ZApp* app) {
        return std::unique_ptr<ZBounceProgress>(new ZProgressDialog(templateName, ZString(""), text, app));
    });
}

// ---------------------------------------------------------------------------

ZAlertDialog::ZAlertDialog(const std::string& caption, const std::string& text, ZLooper* looper,
                           std::function<void(ZAlertDialog*)> closed)
    : ZSysDialog(ZString("Alert"), ZString(""), looper), mAlertText(text), mClosed(std::move(closed))
{
    MakeWindow(360, 110, ZXMLDocument::EscapeText(caption).c_str());
    auto root = mWindow->GetRootView();
    auto line = boost::shared_ptr<ZStringView>(new ZStringView("text", ZRect(12, 12, 348, 66), GetLooper()));
    line->SetFont(DialogFont());
    line->SetText(ZString(text.c_str(), kCodePageUTF8));
    root->AddSubview(line);
    root->AddSubview(
        boost::shared_ptr<ZView>(new ZSysDialogButton(ZRect(268, 76, 348, 100), GetLooper(), "OK", kOK, *this)));
    // It goes with the window it is shown over, however that one leaves the screen.
    if (ZWindow* owner = mWindow->GetParentWindow())
        owner->AddBoxOver(mWindow.get());
    mWindow->CreateNativeWindow(nullptr, ZWindowHandle{});
    mWindow->SetParentWindow(nullptr); // placed and owned: the editor may close before the box
    mWindow->AttachViews();
}

bool ZAlertDialog::HandleDialogMessage(int controlId)
{
    ZSysDialog::HandleDialogMessage(controlId);
    if (controlId == kOK || controlId == kCancel) {
        Hide();
        if (mClosed)
            mClosed(this); // may drop the last reference: nothing of this after it
    }
    return true;
}

ZWindowAlertSink::ZWindowAlertSink(ZApp* app, boost::shared_ptr<ZAlertSink> fallback, std::function<bool()> editorOpen)
    : mApp(app), mFallback(std::move(fallback)), mEditorOpen(std::move(editorOpen))
{
}

bool ZWindowAlertSink::Show(const std::string& caption, const std::string& text, int kind)
{
    bool answer = true;
    if (mFallback)
        answer = mFallback->Show(caption, text, kind);
    // Windows belong to the thread that holds the framework lock; others only log.
    if (ZFrameworkLock::HeldByThisThread() == 0)
        return answer;
    // The application that raised it: its host call, or its window's input or tick, is running.
    ZApp* app = mApp ? mApp : ZApp::GetCurrentApp();
    if (!app || !(mEditorOpen ? mEditorOpen() : OwnerWindow(app) != nullptr))
        return answer;
    // Alerts that went with their editor are hidden: they go now.
    for (std::size_t i = mOpen.size(); i-- > 0;) {
        ZWindow* window = mOpen[i]->GetWindowHandle();
        if (!window || !window->IsVisible()) {
            mOpen.erase(mOpen.begin() + static_cast<std::ptrdiff_t>(i));
            mOpenApps.erase(mOpenApps.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    auto dialog = boost::shared_ptr<ZAlertDialog>(new ZAlertDialog(caption, text, app, [this](ZAlertDialog* closed) {
        auto it = std::find_if(mOpen.begin(), mOpen.end(),
                               [closed](const boost::shared_ptr<ZAlertDialog>& d) { return d.get() == closed; });
        if (it != mOpen.end()) {
            mOpenApps.erase(mOpenApps.begin() + (it - mOpen.begin()));
            mOpen.erase(it);
        }
    }));
    dialog->Show();
    mOpen.push_back(dialog);
    mOpenApps.push_back(app);
    return answer;
}

void ZWindowAlertSink::CloseFor(ZApp* app)
{
    for (std::size_t i = mOpen.size(); i-- > 0;) {
        if (mOpenApps[i] != app)
            continue;
        boost::shared_ptr<ZAlertDialog> dialog = mOpen[i];
        mOpen.erase(mOpen.begin() + static_cast<std::ptrdiff_t>(i));
        mOpenApps.erase(mOpenApps.begin() + static_cast<std::ptrdiff_t>(i));
        dialog->Hide();
    }
}

boost::shared_ptr<ZWindowAlertSink> ZWindowAlertSink::Install(ZApp* app)
{
    auto sink = boost::shared_ptr<ZWindowAlertSink>(new ZWindowAlertSink(app, GetAlertSink()));
    SetAlertSink(sink);
    return sink;
}

} // namespace osmy
