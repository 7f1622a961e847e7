#pragma once

#include "ZLockedList.h"
#include "ZMessage.h"
#include "ZObject.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace osmy {

class ZCommand;
class ZCommandList;
class ZMenu;
class ZXMLElement;

// What a menu built from the description remembers of each item.
struct ZMenuItem {
    boost::shared_ptr<ZCommand> command; // null for separators, pop-up entries, unknown commands
    bool isSubmenu = false;
    bool isSeparator = false;
};

// One entry of a menu as a native menu would hold it.
struct ZMenuEntry {
    int id = 0; // native id (0 for separators, pop-up entries and unknown commands)
    ZString text;
    bool enabled = true;
    bool checked = false;
    bool separator = false;
    boost::shared_ptr<ZMenu> submenu;
};

// Shows a pop-up menu and waits for the pick. Answers the picked native id,
// or 0 when the menu was dismissed. Hosts install a window of their own;
// tests a scripted one.
class ZMenuTracker {
public:
    virtual ~ZMenuTracker() = default;
    virtual int Track(ZMenu& menu, int screenX, int screenY, ZWindowHandle owner) = 0;
    // A menu bar item's menu: Left in it (not in one of its submenus) and Right on an item
    // without a submenu end it without a pick and ask the bar for its previous (-1) or next (+1)
    // item in *barStep (0 otherwise). A tracker without that shows it as any pop-up.
    virtual int TrackBarMenu(ZMenu& menu, int screenX, int screenY, ZWindowHandle owner, int* barStep)
    {
        *barStep = 0;
        return Track(menu, screenX, screenY, owner);
    }
};

// A menu bar or a pop-up menu: the item list a native menu would hold plus
// the records of the items built from the description. Items inserted by code
// carry the caller's id plus one as native id. Window thread only.
class ZMenu : public ZObject {
public:
    ZMenu(const char* name, bool isPopup);
    // From "menubar" (or a pop-up item's "submenus"); always a menu bar.
    ZMenu(const boost::shared_ptr<ZXMLElement>& element, ZCommandList* commands);
    ~ZMenu() override;

    const char* GetClassName() const override { return "ZMenuClass"; }

    virtual int GetItemCount();
    virtual void InsertSubmenu(const boost::shared_ptr<ZMenu>& menu, int position);
    virtual boost::shared_ptr<ZMenu> GetSubmenu(int index);
    virtual void InsertSeparator(int position);
    virtual void InsertItem(const ZString& text, int id, int position);
    virtual void RemoveItem(int id);
    virtual void RemoveAt(int position);
    virtual int RemoveAll();
    // Pop-up menus only (else ZException); true with the caller's id of the pick.
    virtual bool TrackPopup(int screenX, int screenY, ZWindowHandle owner, int* outId);
    virtual void UpdateItem(ZMenuHandle handle, int position);
    virtual void CheckItem(int id, bool checked);
    virtual void EnableItem(int id, bool enabled);

    ZMenuHandle GetHandle() const { return static_cast<ZMenuHandle>(reinterpret_cast<std::uintptr_t>(this)); }
    bool IsPopup() const { return mIsPopup; }
    const std::vector<ZMenuEntry>& GetEntries() const { return mEntries; }
    // The entry with this native id, or null.
    const ZMenuEntry* FindEntry(int nativeId) const;
    // The same, in this menu or any submenu nested in it (a pick in a submenu is the menu's pick).
    const ZMenuEntry* FindEntryInTree(int nativeId) const;
    int CountItemRecords() const { return static_cast<int>(mItems.Size()); }

    // Label, tab and the hot key text ("Ctrl+Shift+S", "F5", "space").
    static ZString ItemText(ZCommand& command);
    static ZString KeyText(int key, int modifiers);
    // The character after a single '&' of an item text, in lower case ("&Windows": 'w'); 0 for none.
    static char MnemonicOf(const ZString& text);
    // The text as shown: a single '&' marks the mnemonic and is not shown, "&&" shows one '&'.
    static ZString ShownText(const ZString& text);

    // The tracker every pop-up uses; null dismisses at once. Returns the previous one.
    static ZMenuTracker* SetTracker(ZMenuTracker* tracker);
    static ZMenuTracker* GetTracker();

private:
    void Build(const boost::shared_ptr<ZXMLElement>& element, ZCommandList* commands);
    void Insert(ZMenuEntry entry, int position);
    ZMenuEntry* Find(int nativeId);

    std::vector<ZMenuEntry> mEntries;
    ZLockedList<boost::shared_ptr<ZMenuItem>> mItems{"menu items"};
    ZLockedList<boost::shared_ptr<ZMenu>> mSubmenus{"submenus"};
    bool mIsPopup = false;
};

} // namespace osmy
