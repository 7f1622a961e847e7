#pragma once

#include "ZView.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZBitmap;
class ZMenu;

// Shows the choice of a bound discrete element as a label with a drop-down
// arrow; a click opens a pop-up menu of every choice (item id = index + 1)
// and the pick becomes the element's selection.
class ZPopupMenu : public ZView {
public:
    ZPopupMenu(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZPopupMenu() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZPopupMenuClass"; }
    ZString GetClassNameString() override { return ZString("ZPopupMenuClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void ElementAttached() override;
    void Draw(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    void DrawBackground(const ZRect& rect) override;

    // "Unknown" unbound, "--" without choices, else the current choice's name.
    ZString GetLabel();
    boost::shared_ptr<ZMenu> GetMenu() const { return mMenu; }
    ZRect GetStringRect() const { return mStringRect; }
    int GetTextAlignment() const { return mTextAlignment; }
    int GetShownIndex() const { return mShownIndex; }
    // Where the menu opens for a click at this view point, in screen coordinates.
    ZPoint MenuOrigin(const ZPoint& click);

protected:
    boost::shared_ptr<ZBitmap> mMenuBitmap;

private:
    boost::shared_ptr<ZMenu> mMenu;
    ZRect mStringRect{0, 0, 0, 0};
    int mTextAlignment = 1;
    int mShownIndex = 0;
};

} // namespace osmy
