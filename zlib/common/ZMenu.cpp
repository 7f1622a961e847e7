#include "ZMenu.h"

#include <algorithm>
#include <cstring>

namespace osmy {

ZMenu::ZMenu(const char* name, bool isPopup) : ZObject(name), mIsPopup(isPopup) {}

ZMenu::~ZMenu() = default;

bool ZMenu::IsKindOf(const char* className) const
{
    return (className && std::strcmp(className, "ZMenuClass") == 0) || ZObject::IsKindOf(className);
}

int ZMenu::GetItemCount() const
{
    return static_cast<int>(mEntries.size());
}

void ZMenu::Insert(ZMenuEntry entry, int position)
{
    auto at = mEntries.end();
    if (position != 0)
        at = std::find_if(mEntries.begin(), mEntries.end(),
                          [position](const ZMenuEntry& e) { return e.kind == ZMenuEntry::Kind::Item && e.id == position; });
    mEntries.insert(at, std::move(entry));
}

void ZMenu::InsertSubmenu(const boost::shared_ptr<ZMenu>& menu, int position)
{
    if (!menu)
        return;
    ZMenuEntry entry;
    entry.kind = ZMenuEntry::Kind::Submenu;
    entry.text = ZString(menu->GetName(), kCodePageUTF8);
    entry.submenu = menu;
    Insert(std::move(entry), position);
    mSubmenus.PushBack(menu);
}

boost::shared_ptr<ZMenu> ZMenu::GetSubmenu(int index) const
{
    if (index < 0)
        return boost::shared_ptr<ZMenu>();
    return mSubmenus.At(static_cast<std::size_t>(index));
}

void ZMenu::InsertSeparator(int position)
{
    ZMenuEntry entry;
    entry.kind = ZMenuEntry::Kind::Separator;
    Insert(std::move(entry), position);
}

void ZMenu::InsertItem(const ZString& text, int id, int position)
{
    ZMenuEntry entry;
    entry.text = text;
    entry.id = id + 1;
    Insert(std::move(entry), position);
}

ZMenuEntry* ZMenu::FindEntry(int itemId)
{
    for (ZMenuEntry& entry : mEntries)
        if (entry.kind == ZMenuEntry::Kind::Item && entry.id == itemId)
            return &entry;
    return nullptr;
}

const ZMenuEntry* ZMenu::FindItem(int id) const
{
    return const_cast<ZMenu*>(this)->FindEntry(id + 1);
}

bool ZMenu::RemoveItem(int id)
{
    ZMenuEntry* entry = FindEntry(id + 1);
    if (!entry)
        return false;
    mEntries.erase(mEntries.begin() + (entry - mEntries.data()));
    return true;
}

bool ZMenu::RemoveAt(int position)
{
    if (position < 0 || position >= GetItemCount())
        return false;
    mEntries.erase(mEntries.begin() + position);
    return true;
}

int ZMenu::RemoveAll()
{
    while (GetItemCount() > 0)
        RemoveAt(0);
    return 0;
}

bool ZMenu::CheckItem(int id, bool checked)
{
    ZMenuEntry* entry = FindEntry(id + 1);
    if (entry)
        entry->checked = checked;
    return entry != nullptr;
}

bool ZMenu::EnableItem(int id, bool enabled)
{
    ZMenuEntry* entry = FindEntry(id + 1);
    if (entry)
        entry->enabled = enabled;
    return entry != nullptr;
}

} // namespace osmy
