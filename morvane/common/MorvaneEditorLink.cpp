/*
 * Keeps one process-wide editor link behind a mutex and supplies a default for an application
 * without views. Install swaps the held link and returns the old one. Get makes a default on first
 * use, or after a null Install, so it never returns an empty link. Every default hook answers
 * empty or false, or does nothing.
 */
#include "MorvaneEditorLink.h"

#include "ZApp.h"

#include <mutex>

namespace osmy {

namespace {

std::mutex gLinkMutex;
// Because the slot is a function-local static, it exists before its first use, whatever order
// other statics start in.
boost::shared_ptr<MorvaneEditorLink>& Slot()
{
    static boost::shared_ptr<MorvaneEditorLink> link;
    return link;
}

} // namespace

MorvaneEditorLink::~MorvaneEditorLink() = default;

bool MorvaneEditorLink::HasCurrentWindow(ZApp* app)
{
    return app && app->GetCurrentWindow();
}

boost::shared_ptr<ZView> MorvaneEditorLink::FindView(ZApp*, const char*)
{
    return boost::shared_ptr<ZView>();
}

boost::shared_ptr<ZLabelButton> MorvaneEditorLink::AsLabelButton(const boost::shared_ptr<ZView>&)
{
    return boost::shared_ptr<ZLabelButton>();
}

void MorvaneEditorLink::SetLabelText(const boost::shared_ptr<ZLabelButton>&, const ZString&) {}

void MorvaneEditorLink::SetLatch(const boost::shared_ptr<ZLabelButton>&, bool) {}

void MorvaneEditorLink::SetToolTip(const boost::shared_ptr<ZView>&, const ZString&) {}

void MorvaneEditorLink::SetToolTipsEnabled(bool) {}

boost::shared_ptr<ZView> MorvaneEditorLink::MakeResidentViews(ZApp*, const boost::shared_ptr<ZDocument>&)
{
    return boost::shared_ptr<ZView>();
}

boost::shared_ptr<MorvaneEditorLink> MorvaneEditorLink::Install(boost::shared_ptr<MorvaneEditorLink> link)
{
    std::lock_guard<std::mutex> lock(gLinkMutex);
    // Copying the old link before the move lets a caller put it back later with a second Install.
    boost::shared_ptr<MorvaneEditorLink> previous = Slot();
    Slot() = std::move(link);
    return previous;
}

boost::shared_ptr<MorvaneEditorLink> MorvaneEditorLink::Get()
{
    std::lock_guard<std::mutex> lock(gLinkMutex);
    if (!Slot())
        Slot().reset(new MorvaneEditorLink());
    return Slot();
}

} // namespace osmy
