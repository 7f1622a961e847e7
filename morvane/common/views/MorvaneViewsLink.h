#pragma once

#include "MorvaneEditorLink.h"

namespace osmy {

// The product document's link to the editor's views, installed by a module
// that shows them (MorvaneEditorLink::Install).
class MorvaneViewsLink : public MorvaneEditorLink
{
public:
    boost::shared_ptr<ZView> FindView(ZApp* app, const char* name) override;
    boost::shared_ptr<ZLabelButton> AsLabelButton(const boost::shared_ptr<ZView>& view) override;
    void SetLabelText(const boost::shared_ptr<ZLabelButton>& button, const ZString& text) override;
    void SetLatch(const boost::shared_ptr<ZLabelButton>& button, bool latched) override;
    void SetToolTip(const boost::shared_ptr<ZView>& view, const ZString& text) override;
    void SetToolTipsEnabled(bool enabled) override;
    boost::shared_ptr<ZView> MakeResidentViews(ZApp* app, const boost::shared_ptr<ZDocument>& document) override;

    // Installs one link for the process (idempotent).
    static void InstallOnce();
};

} // namespace osmy
