#pragma once

#include "ZView.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZBitmap;
class ZSimpleTabMgr;

// One tab of a tab strip: names a page elsewhere in the window, shows it
// while active and hides it otherwise. A direct subview of a ZSimpleTabMgr.
class ZSimpleTab : public ZView
{
public:
    ZSimpleTab(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZSimpleTab() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZSimpleTabClass"; }
    ZString GetClassNameString() override { return ZString("ZSimpleTabClass"); }
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;

    // Without a page nothing happens, the flag included.
    void SetActive(bool active);
    bool IsActive() const { return mActive; }
    const ZString& GetTargetViewName() const { return mTargetViewName; }
    const boost::shared_ptr<ZView>& GetTargetView() const { return mTargetView; }

private:
    ZString mTargetViewName;
    boost::shared_ptr<ZBitmap> mActiveImage;
    boost::shared_ptr<ZBitmap> mInactiveImage;
    boost::shared_ptr<ZView> mTargetView;
    ZSimpleTabMgr* mManager = nullptr;
    bool mActive = false;
};

// The tab strip: exactly one of its ZSimpleTab subviews is active. The
// active tab's index is kept in the document's discrete element
// "LastActiveTab" (-1: none yet, then the registry value "DefaultView").
class ZSimpleTabMgr : public ZView
{
public:
    ZSimpleTabMgr(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZSimpleTabMgr() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZSimpleTabMgrClass"; }
    ZString GetClassNameString() override { return ZString("ZSimpleTabMgrClass"); }
    void AttachedToWindow() override;
    void DocumentChanged() override;

    virtual void SelectTab(ZSimpleTab* tab);
    // Shows the tab without recording it as the user's choice (LastActiveTab, the stored default
    // view): for a picture of another tab that leaves the user's own as it was.
    void ShowTab(ZSimpleTab* tab);

    ZSimpleTab* GetActiveTab() const { return mActiveTab; }

private:
    void ChooseFirstTab();

    ZSimpleTab* mActiveTab = nullptr;
    boost::shared_ptr<ZElement> mLastTabElement;
};

} // namespace osmy
