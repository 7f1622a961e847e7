#pragma once

#include "ZString.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZApp;
class ZDocument;
class ZLabelButton;
class ZView;

// What the product document asks of the editor's views: the current window's
// view lookup, tooltips, the learn button's label and latch, and the global
// tooltip switch. The views library installs its own link; the default one
// stands for a processing application without an editor: there is no current
// window, no view is found and the calls change nothing.
class MorvaneEditorLink
{
public:
    virtual ~MorvaneEditorLink();

    // True when the application has a current window.
    virtual bool HasCurrentWindow(ZApp* app);
    // The view of that name in the current window's tree, or empty.
    virtual boost::shared_ptr<ZView> FindView(ZApp* app, const char* name);
    // The same object when the view is a label button, else empty.
    virtual boost::shared_ptr<ZLabelButton> AsLabelButton(const boost::shared_ptr<ZView>& view);
    virtual void SetLabelText(const boost::shared_ptr<ZLabelButton>& button, const ZString& text);
    virtual void SetLatch(const boost::shared_ptr<ZLabelButton>& button, bool latched);
    virtual void SetToolTip(const boost::shared_ptr<ZView>& view, const ZString& text);
    virtual void SetToolTipsEnabled(bool enabled);
    // The views that live from start-up with no window open (the broadband
    // band mapping of the host's band parameters), bound to the document.
    // The caller keeps them as long as the document; empty without views.
    virtual boost::shared_ptr<ZView> MakeResidentViews(ZApp* app, const boost::shared_ptr<ZDocument>& document);

    // The process-wide link; null restores the default. Returns the previous one.
    static boost::shared_ptr<MorvaneEditorLink> Install(boost::shared_ptr<MorvaneEditorLink> link);
    static boost::shared_ptr<MorvaneEditorLink> Get();
};

} // namespace osmy
