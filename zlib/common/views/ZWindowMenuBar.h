#pragma once

#include "ZMenuBarModel.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZMenu;
class ZWindow;

// The menu bar a frame or plain window draws across its top rows: its picture,
// a click or Alt with an item's mnemonic (or a tap of Alt, then the arrows)
// opening the item's menu through the menu tracker, Left and Right in an open
// menu moving to the bar's neighbouring item, and a pick anywhere in the menu
// or its submenus sent to the window as a command. Lives while the window's
// native window does.
class ZWindowMenuBar {
public:
    ZWindowMenuBar(ZWindow& window, const boost::shared_ptr<ZMenu>& bar);
    ~ZWindowMenuBar();
    ZWindowMenuBar(const ZWindowMenuBar&) = delete;
    ZWindowMenuBar& operator=(const ZWindowMenuBar&) = delete;

    ZMenuBarModel& GetModel() { return mModel; }
    void Paint();
    // Opens the item's menu below it; an item without one is picked at once.
    void OpenItem(int index);
    // A press on the bar's rows, in bar coordinates.
    void Press(const ZPoint& point) { OpenItem(mModel.ItemAt(point)); }
    // The bar has the keyboard (a tap of Alt): its keys move along it and open its items.
    bool HasKeys() const { return mKeys; }
    // A key going down; true when the bar took it.
    bool KeyDown(unsigned key);
    // A key going up: Alt with no other key since it went down gives the bar the keyboard.
    void KeyUp(unsigned key);
    void LeaveKeys();

private:
    // As before any menu opens: the application brings its items up to date, the submenus'
    // too, and an MDI frame lists its children in its window menu.
    void Prepare(ZMenu& menu, int index);

    ZWindow& mWindow;
    ZMenuBarModel mModel;
    bool mKeys = false;
    bool mAltTapped = false; // Alt went down and no other key since
};

} // namespace osmy
