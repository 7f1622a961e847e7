/*
 * Implements a tab strip whose tabs show and hide pages found elsewhere in the window by name. On
 * attach, a tab resolves its page and its manager (its parent), and it forwards clicks to that
 * manager. The manager deactivates the previous tab, activates the new one and redraws the whole
 * window. It also records the chosen subview index in the document's "LastActiveTab" element, so a
 * later attach reopens that tab.
 */
#include "ZSimpleTab.h"

#include "ZApp.h"
#include "ZBitmap.h"
#include "ZDocument.h"
#include "ZElement.h"
#include "ZWindow.h"
#include "ZXMLElement.h"

#include <cstring>

namespace osmy {

namespace {

boost::shared_ptr<ZBitmap> ImageFrom(const boost::shared_ptr<ZXMLElement>& element, const char* tag, ZApp* app)
{
    // An absent child or "resource" attribute yields an empty pointer, and Draw then draws nothing
    // for that state.
    auto child = element ? element->FindFirstChild(tag) : boost::shared_ptr<ZXMLElement>();
    const char* name = child ? child->GetAttribute("resource") : nullptr;
    if (!name)
        return {};
    return boost::shared_ptr<ZBitmap>(new ZBitmap(ZString(name), app));
}

} // namespace

ZSimpleTab::ZSimpleTab(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper)
{
    if (auto target = element ? element->FindFirstChild("targetviewname") : boost::shared_ptr<ZXMLElement>())
        if (const char* value = target->GetAttribute("value"))
            mTargetViewName = ZString(value);
    mActiveImage = ImageFrom(element, "activeimageresource", GetApp());
    mInactiveImage = ImageFrom(element, "inactiveimageresource", GetApp());
}

ZSimpleTab::~ZSimpleTab() = default;

bool ZSimpleTab::IsKindOf(const char* className) const
{
    return (className && std::strcmp(className, "ZSimpleTabClass") == 0) || ZView::IsKindOf(className);
}

void ZSimpleTab::AttachedToWindow()
{
    if (!mTargetViewName.IsEmpty() && GetWindow()) {
        boost::shared_ptr<ZView> found;
        const std::string name = mTargetViewName.ToUTF8String();
        // If no view has this name, mTargetView stays empty and SetActive does nothing.
        if (GetWindow()->FindView(name.c_str(), found))
            mTargetView = found;
    }
    // A parent that is not a ZSimpleTabMgr leaves mManager null, so clicks are ignored.
    mManager = dynamic_cast<ZSimpleTabMgr*>(GetParent());
}

void ZSimpleTab::DetachedFromWindow()
{
    // The page belongs to the window's tree; a detached tab keeps no hold on it.
    mTargetView.reset();
    mManager = nullptr;
}

void ZSimpleTab::SetActive(bool active)
{
    if (!mTargetView)
        return;
    if (active)
        mTargetView->Show();
    else
        mTargetView->Hide();
    mActive = active;
}

void ZSimpleTab::Draw(const ZRect&)
{
    const boost::shared_ptr<ZBitmap>& image = mActive ? mActiveImage : mInactiveImage;
    if (image)
        DrawBitmapAt(image.get(), 0, 0);
}

void ZSimpleTab::MouseDown(const ZPoint&, std::uint32_t)
{
    if (mManager)
        mManager->SelectTab(this);
}

// ---------------------------------------------------------------------------

ZSimpleTabMgr::ZSimpleTabMgr(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper)
{
}

ZSimpleTabMgr::~ZSimpleTabMgr() = default;

bool ZSimpleTabMgr::IsKindOf(const char* className) const
{
    return (className && std::strcmp(className, "ZSimpleTabMgrClass") == 0) || ZView::IsKindOf(className);
}

void ZSimpleTabMgr::SelectTab(ZSimpleTab* tab)
{
    if (tab == mActiveTab)
        return;
    ShowTab(tab);
    int index = -1;
    // The stored value is the tab's position among all subviews, non-tab ones included, which
    // ChooseFirstTab reads back through GetSubview.
    if (mLastTabElement && tab && IndexOfSubview(tab, index))
        mLastTabElement->SetDiscrete(index, false);
}

void ZSimpleTabMgr::ShowTab(ZSimpleTab* tab)
{
    if (tab == mActiveTab)
        return;
    if (mActiveTab)
        mActiveTab->SetActive(false);
    if (tab)
        tab->SetActive(true);
    mActiveTab = tab;
    // The pages lie outside this strip, so the whole window is invalidated and the root's subtree
    // marked for redraw, not just this view.
    if (ZWindow* window = GetWindow()) {
        window->InvalidateAll();
        if (window->GetRootView())
            window->GetRootView()->MarkSubtreeForRedraw();
    }
}

void ZSimpleTabMgr::AttachedToWindow() { ChooseFirstTab(); }

void ZSimpleTabMgr::DocumentChanged()
{
    // A document that arrives after the attach still decides the first tab.
    if (GetWindow() && !mLastTabElement)
        ChooseFirstTab();
}

void ZSimpleTabMgr::ChooseFirstTab()
{
    if (ZDocument* document = GetDocument()) {
        boost::shared_ptr<ZElement> found;
        if (document->FindElement("LastActiveTab", found) && found && found->GetType() == ZDISCRETE)
            mLastTabElement = found;
    }
    const int n = CountSubviews();
    // With no subviews nothing is chosen, but mLastTabElement is already set, so DocumentChanged
    // will not call here again.
    if (n == 0)
        return;
    // Every tab's page is hidden first, so that only the chosen tab's page remains shown.
    for (int i = 0; i < n; ++i) {
        boost::shared_ptr<ZView> view;
        if (GetSubview(i, view))
            if (auto* tab = dynamic_cast<ZSimpleTab*>(view.get()))
                tab->SetActive(false);
    }
    int d = 0;
    if (ZApp* app = GetApp()) {
        int value = 0;
        if (app->GetRegistryInt("DefaultView", value))
            d = value;
    }
    // The stored index is used first; the registry "DefaultView" is used when the stored value is
    // -1 or there is no element; 0 is used when the result is out of range. Example: 3 subviews
    // and a stored 5 give tab 0.
    int a = d;
    if (mLastTabElement) {
        a = mLastTabElement->GetDiscrete();
        if (a == -1)
            a = d;
    }
    if (a >= n || a < 0)
        a = 0;
    boost::shared_ptr<ZView> view;
    GetSubview(a, view);
    // A chosen subview that is not a ZSimpleTab leaves mActiveTab null. Unlike ShowTab, this does
    // not invalidate the window.
    mActiveTab = dynamic_cast<ZSimpleTab*>(view.get());
    if (mActiveTab)
        mActiveTab->SetActive(true);
    // Writing back the corrected index keeps the element in range for the next attach.
    if (mLastTabElement)
        mLastTabElement->SetDiscrete(a, false);
}

} // namespace osmy
