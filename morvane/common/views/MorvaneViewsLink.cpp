/*
 * Gives the product document its way into the editor's views: finding a view in the current
 * window, setting label buttons and tooltips, and building a hidden view tree that keeps band
 * parameters flowing when no window is open. InstallOnce registers a single instance of the link
 * with MorvaneEditorLink for the whole process.
 */
#include "MorvaneViewsLink.h"

#include "ZApp.h"
#include "ZBitmapButton.h"
#include "ZDocument.h"
#include "ZFrameworkClasses.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZMorvaneBroadBandSliderGroup.h"
#include "ZView.h"
#include "ZWindow.h"

#include <mutex>

namespace osmy {

boost::shared_ptr<ZView> MorvaneViewsLink::FindView(ZApp* app, const char* name)
{
    // Only the application's current window is searched; with no window, or no name, the result is
    // empty.
    boost::shared_ptr<ZWindow> window = app ? app->GetCurrentWindow() : boost::shared_ptr<ZWindow>();
    boost::shared_ptr<ZView> found;
    if (window && name)
        window->FindView(name, found);
    return found;
}

boost::shared_ptr<ZLabelButton> MorvaneViewsLink::AsLabelButton(const boost::shared_ptr<ZView>& view)
{
    return ZLabelButtonCast(view);
}

void MorvaneViewsLink::SetLatch(const boost::shared_ptr<ZLabelButton>& button, bool latched)
{
    if (button)
        button->SetLatched(latched);
}

void MorvaneViewsLink::SetLabelText(const boost::shared_ptr<ZLabelButton>& button, const ZString& text)
{
    if (button) {
        // The label is invalidated after the text is set, so the button is redrawn with the new
        // text.
        button->SetLabelText(text);
        button->Invalidate();
    }
}

void MorvaneViewsLink::SetToolTip(const boost::shared_ptr<ZView>& view, const ZString& text)
{
    if (view)
        view->SetToolTip(text);
}

void MorvaneViewsLink::SetToolTipsEnabled(bool enabled)
{
    ::osmy::SetToolTipsEnabled(enabled);
}

boost::shared_ptr<ZView> MorvaneViewsLink::MakeResidentViews(ZApp* app, const boost::shared_ptr<ZDocument>& document)
{
    if (!app || !document)
        return boost::shared_ptr<ZView>();
    // A root with the broadband slider group: with no window open the host's
    // band parameters still reach the curves (offline renders, automation).
    boost::shared_ptr<ZView> root(new ZView("MorvaneResidentViews", ZRect(0, 0, 275, 115), app, 0));
    boost::shared_ptr<ZView> group(new ZMorvaneBroadBandSliderGroup("BroadBandSliderGroup", app));
    root->AddSubview(group);
    // The document is delivered as a ZDOCUMENTCHANGED message, carrying it under "NewDocument",
    // the same way a view receives a document change.
    boost::shared_ptr<ZMessage> message(new ZMessage(ZDOCUMENTCHANGED));
    message->AddDocument("NewDocument", document);
    root->HandleZMessage(message);
    return root;
}

void MorvaneViewsLink::InstallOnce()
{
    // std::call_once makes the install happen once, even when several modules or threads call
    // InstallOnce.
    static std::once_flag once;
    std::call_once(once, [] { MorvaneEditorLink::Install(boost::shared_ptr<MorvaneEditorLink>(new MorvaneViewsLink())); });
}

} // namespace osmy
