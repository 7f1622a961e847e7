#pragma once

// A menu built by code: a list of items (text with a numeric id, separators,
// nested menus) that a menu bar or a pop-up shows. The item list stands in for
// the native menu; whoever shows a menu reads it from here.
//
// Items inserted with InsertItem carry the caller's id plus one as their item
// id, so that id 0 stays free for "nothing picked"; RemoveItem, CheckItem and
// EnableItem add the same one.

#include "ZLockedList.h"
#include "ZObject.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace osmy {

class ZMenu;

// One entry of a menu as shown.
struct ZMenuEntry
{
    enum class Kind { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    ZString text;
    int id = 0; // item id (caller's id + 1); 0 for separators and nested menus
    bool enabled = true;
    bool checked = false;
    boost::shared_ptr<ZMenu> submenu;
};

class ZMenu : public ZObject {
public:
    ZMenu(const char* name, bool isPopup);
    ~ZMenu() override;

    const char* GetClassName() const override { return "ZMenuClass"; }
    bool IsKindOf(const char* className) const override;

    virtual int GetItemCount() const;
    // The other menu as a nested entry named after it; position 0 appends,
    // any other value inserts before the entry whose item id equals it (or
    // appends when there is none).
    virtual void InsertSubmenu(const boost::shared_ptr<ZMenu>& menu, int position);
    // The index-th nested menu inserted; empty when out of range.
    virtual boost::shared_ptr<ZMenu> GetSubmenu(int index) const;
    virtual void InsertSeparator(int position);
    virtual void InsertItem(const ZString& text, int id, int position);
    // Removes the entry with item id id + 1; false when there is none.
    virtual bool RemoveItem(int id);
    virtual bool RemoveAt(int position);
    virtual int RemoveAll();
    virtual bool CheckItem(int id, bool checked);
    virtual bool EnableItem(int id, bool enabled);

    bool IsPopup() const { return mIsPopup; }
    // The entries in shown order.
    const std::vector<ZMenuEntry>& GetEntries() const { return mEntries; }
    // The entry with item id id + 1, or null.
    const ZMenuEntry* FindItem(int id) const;

private:
    void Insert(ZMenuEntry entry, int position);
    ZMenuEntry* FindEntry(int itemId);

    std::vector<ZMenuEntry> mEntries;
    ZLockedList<boost::shared_ptr<ZMenu>> mSubmenus{"submenus"};
    bool mIsPopup;
};

} // namespace osmy
