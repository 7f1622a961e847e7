#pragma once

#include "ZMenu.h"
#include "ZPoint.h"
#include "ZRect.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace osmy {

class ZBitmap;
class ZFont;

// The menu bar across the top of a frame or plain window, apart from any
// window: the layout of the bar's top items in one row, the item under a
// point, the item a mnemonic names, the highlighted item, and its picture.
// The items are read from the menu each time, so items added by code show.
class ZMenuBarModel {
public:
    static constexpr int kHeight = 20;

    explicit ZMenuBarModel(const boost::shared_ptr<ZMenu>& menu);
    ~ZMenuBarModel();

    const boost::shared_ptr<ZMenu>& GetMenu() const { return mMenu; }
    int CountItems() const;
    // The item's entry, or null.
    const ZMenuEntry* GetEntry(int index) const;
    // In bar coordinates (the bar's top left is the window's).
    ZRect GetItemRect(int index) const;
    int ItemAt(const ZPoint& point) const;
    // The first enabled item whose mnemonic is the character (either case), or -1.
    int FindMnemonic(char character) const;

    int GetHighlight() const { return mHighlight; }
    void SetHighlight(int index) { mHighlight = index >= 0 && index < CountItems() ? index : -1; }
    // Next or previous item, wrapping; the first one when none is highlighted.
    void MoveHighlight(int step);

    // Draws the bar into an image kHeight high and as wide as the window.
    void Render(ZBitmap& image) const;

private:
    std::vector<int> ItemEdges() const;

    boost::shared_ptr<ZMenu> mMenu;
    boost::shared_ptr<ZFont> mFont;
    int mHighlight = -1;
};

} // namespace osmy
