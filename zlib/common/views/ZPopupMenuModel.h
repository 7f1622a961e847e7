#pragma once

#include "ZMenu.h"
#include "ZPoint.h"
#include "ZRect.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace osmy {

class ZBitmap;
class ZFont;

// What an open pop-up menu shows and how it answers input, apart from any
// window: item layout, the highlighted item, keys, clicks inside and outside.
// The native pop-up feeds it events in its own coordinates and draws it. An
// item with a submenu is highlighted like any other but never picked: the keys
// that would pick it ask for its submenu instead (ZSubmenuTracker opens it).
class ZPopupMenuModel {
public:
    enum State { kOpen = 0, kPicked = 1, kDismissed = 2 };
    static constexpr int kItemHeight = 20;
    static constexpr int kSeparatorHeight = 8;

    explicit ZPopupMenuModel(const ZMenu& menu);
    ~ZPopupMenuModel();

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int CountItems() const { return static_cast<int>(mItems.size()); }
    ZRect GetItemRect(int index) const;
    // The item under a point of the pop-up, or -1.
    int ItemAt(const ZPoint& point) const;
    int GetHighlight() const { return mHighlight; }
    // The first item that can be highlighted (a submenu opened from the keyboard starts there).
    void HighlightFirst();
    // Highlights the item (-1: none), when it can be.
    void SetHighlight(int index) { mHighlight = Highlightable(index) ? index : -1; }
    // The submenu of the highlighted item, or null.
    boost::shared_ptr<ZMenu> GetHighlightedSubmenu() const;
    // True once after a key asked for the highlighted item's submenu (Return, Space, Right, its
    // mnemonic).
    bool TakeOpenRequest() { return std::exchange(mOpenRequest, false); }

    // Input; each may end the menu.
    void OnMotion(const ZPoint& point);
    void OnButtonPress(const ZPoint& point);
    void OnButtonRelease(const ZPoint& point);
    // Windows virtual-key codes: Escape, Up, Down, Return, Space, Right (on a submenu's item),
    // and the letters and digits of the items' mnemonics.
    void OnKey(int virtualKey);
    void OnFocusLost() { Dismiss(); }
    void Dismiss();

    State GetState() const { return mState; }
    // The native id picked, 0 when dismissed or still open.
    int GetPickedId() const { return mPicked; }

    // Draws the whole pop-up into an image of GetWidth x GetHeight.
    void Render(ZBitmap& image);
    std::uint32_t GetRenderCount() const { return mRenders; }

private:
    struct Item {
        ZMenuEntry entry;
        int top = 0;
        int height = 0;
    };
    bool Pickable(int index) const;
    bool Highlightable(int index) const;
    void Pick(int index);
    void MoveHighlight(int step);
    void PickMnemonic(int virtualKey);
    void OpenOrPick();

    std::vector<Item> mItems;
    boost::shared_ptr<ZFont> mFont;
    int mWidth = 0;
    int mHeight = 0;
    int mHighlight = -1;
    bool mArmed = false; // a release picks only after a move or a press inside
    bool mOpenRequest = false;
    State mState = kOpen;
    int mPicked = 0;
    std::uint32_t mRenders = 0;
};

} // namespace osmy
