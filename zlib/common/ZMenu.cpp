/*
 * Models a native menu as a vector of entries, built either by code or from a menu description
 * whose children become entries bound to commands. Build appends one entry per accepted child and,
 * in the same order, one ZMenuItem record, so UpdateItem can pair record p with entry p and
 * refresh text, id, enabled and checked state from the command. Code-inserted items store the
 * caller's id plus one as native id, and CheckItem, EnableItem, RemoveItem and TrackPopup add or
 * subtract that one. Pop-ups are shown through one process-wide tracker set with SetTracker;
 * without one every pop-up ends as dismissed.
 */
#include "ZMenu.h"

#include "ZCommand.h"
#include "ZCommandList.h"
#include "ZException.h"
#include "ZXMLElement.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <string>

namespace osmy {

namespace {

// Shared by every menu and atomic, so SetTracker and GetTracker may be called from different
// threads; menus never delete it.
std::atomic<ZMenuTracker*> gTracker{nullptr};

// Bounds of the key range that KeyText writes as "F1" to "F12" by subtracting the first bound and
// adding one.
constexpr int kKeyF1 = 0x70;
constexpr int kKeyF12 = 0x7B;

} // namespace

ZMenu::ZMenu(const char* name, bool isPopup) : ZObject(name), mIsPopup(isPopup) {}

// The name comes from the element's name attribute, or is empty when the element or attribute is
// absent; a null element gives an empty menu, and mIsPopup keeps its false default either way.
ZMenu::ZMenu(const boost::shared_ptr<ZXMLElement>& element, ZCommandList* commands)
    : ZObject(element && element->GetAttribute("name") ? element->GetAttribute("name") : "")
{
    if (element)
        Build(element, commands);
}

ZMenu::~ZMenu() = default;

void ZMenu::Build(const boost::shared_ptr<ZXMLElement>& element, ZCommandList* commands)
{
    // Position 0 makes Insert append, so entries keep the description's order. A child adds
    // neither entry nor record when it is null, has an unknown tag or is a pop-up item without a
    // submenus child; every other child adds exactly one of each.
    const int count = element->CountChildren();
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (!child)
            continue;
        auto record = boost::make_shared<ZMenuItem>();
        if (child->IsTag("separator")) {
            record->isSeparator = true;
            // The record's isSeparator flag makes UpdateItem leave this position alone.
            InsertSeparator(0);
        } else if (child->IsTag("menuitem") && child->AttributeEquals("type", "popup")) {
            boost::shared_ptr<ZXMLElement> items = child->FindFirstChild("submenus");
            if (!items)
                continue; // nothing is added, the next item takes this place
            // Built recursively with the same command list and kept both as the entry's submenu
            // and in mSubmenus, where GetSubmenu finds it by its order among pop-up items.
            auto submenu = boost::make_shared<ZMenu>(items, commands);
            const char* name = child->GetAttribute("name");
            ZMenuEntry entry;
            entry.text = ZString(name ? name : "");
            entry.submenu = submenu;
            Insert(entry, 0);
            mSubmenus.PushBack(submenu);
            record->isSubmenu = true;
        } else if (child->IsTag("menuitem")) {
            const char* name = child->GetAttribute("command");
            boost::shared_ptr<ZCommand> command;
            // A missing command attribute, a null command list or an unknown name leaves command
            // null and takes the greyed branch.
            if (name && commands)
                commands->FindCommand(ZString(name), command);
            ZMenuEntry entry;
            if (command) {
                entry.text = ItemText(*command);
                // Description items use the command's own menu id as native id, without the plus
                // one of InsertItem.
                entry.id = command->GetMenuID();
                record->command = command;
            } else {
                // Shown greyed under the name it asked for, never dispatched.
                entry.text = ZString(name ? name : "");
                entry.enabled = false;
            }
            Insert(entry, 0);
        } else {
            continue;
        }
        mItems.PushBack(record);
    }
}

ZString ZMenu::KeyText(int key, int modifiers)
{
    std::string text;
    // The prefix always ends in '+': Control and Shift give "Ctrl+Shift+", Control alone "Ctrl+",
    // Shift alone "Shift+".
    const bool control = (modifiers & ZCommand::kModifierControl) != 0;
    const bool shift = (modifiers & ZCommand::kModifierShift) != 0;
    if (control)
        text += shift ? "Ctrl+" : "Ctrl";
    if (shift)
        text += "Shift";
    if (control || shift)
        text += "+";
    if (key == 32)
        text += "space";
    else if (key == 35)
        text += "end";
    else if (key == 36)
        text += "home";
    else if (key == 127)
        text += "delete";
    else if (key >= kKeyF1 && key <= kKeyF12) {
        text += 'F';
        text += std::to_string(key - kKeyF1 + 1);
    } else
        text += static_cast<char>(key);
    return ZString((text).c_str());
}

ZString ZMenu::ItemText(ZCommand& command)
{
    const char* label = command.GetLabel();
    std::string text = label ? label : "";
    // The tab is added even without a hot key, so every command item text is at least "label\t".
    text += '\t';
    const int key = command.GetHotKey();
    if (key == 0)
        return ZString((text).c_str());
    return ZString((text + KeyText(key, command.GetModifiers()).ToStdString()).c_str());
}

char ZMenu::MnemonicOf(const ZString& text)
{
    const std::string all = text.ToStdString();
    // Stops one short of the end, so a trailing '&' names nothing; "&&" is skipped as one literal
    // '&': "A&&B" gives 0, while "A&&&B" gives 'b'.
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i] != '&')
            continue;
        if (all[i + 1] != '&') {
            const char c = all[i + 1];
            // Only ASCII capitals are lowered; any other character is returned as it stands.
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        ++i;
    }
    return 0;
}

ZString ZMenu::ShownText(const ZString& text)
{
    const std::string all = text.ToStdString();
    std::string shown;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The '&' is dropped and the next character always kept, so "&&" shows one '&' and "&File"
        // shows "File"; a '&' at the very end stays.
        if (all[i] == '&' && i + 1 < all.size())
            ++i;
        shown += all[i];
    }
    return ZString(shown.c_str());
}

int ZMenu::GetItemCount()
{
    return static_cast<int>(mEntries.size());
}

void ZMenu::Insert(ZMenuEntry entry, int position)
{
    // A nonzero position is a native id, not an index: the entry goes before the first entry
    // carrying that id.
    if (position != 0) {
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
            if (it->id == position) {
                mEntries.insert(it, std::move(entry));
                return;
            }
        }
        return; // no such item: the native insert fails and nothing is added
    }
    mEntries.push_back(std::move(entry));
}

ZMenuEntry* ZMenu::Find(int nativeId)
{
    // Separators and pop-up entries are excluded; when ids repeat, the first match wins.
    for (ZMenuEntry& entry : mEntries) {
        if (!entry.separator && !entry.submenu && entry.id == nativeId)
            return &entry;
    }
    return nullptr;
}

const ZMenuEntry* ZMenu::FindEntry(int nativeId) const
{
    return const_cast<ZMenu*>(this)->Find(nativeId);
}

const ZMenuEntry* ZMenu::FindEntryInTree(int nativeId) const
{
    // A menu that contains itself is searched once.
    std::vector<const ZMenu*> pending{this};
    std::vector<const ZMenu*> seen;
    // Depth-first with an explicit stack: a menu's own entries are checked before its submenus,
    // which are pushed in reverse so the first one is searched first; the seen list also keeps a
    // menu reached by two paths from being searched twice.
    while (!pending.empty()) {
        const ZMenu* menu = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), menu) != seen.end())
            continue;
        seen.push_back(menu);
        if (const ZMenuEntry* entry = menu->FindEntry(nativeId))
            return entry;
        for (auto it = menu->mEntries.rbegin(); it != menu->mEntries.rend(); ++it)
            if (it->submenu)
                pending.push_back(it->submenu.get());
    }
    return nullptr;
}

void ZMenu::InsertSubmenu(const boost::shared_ptr<ZMenu>& menu, int position)
{
    if (!menu)
        return;
    ZMenuEntry entry;
    entry.text = ZString(menu->GetName());
    entry.submenu = menu;
    // Insert adds nothing when position names no existing id, so comparing sizes keeps mSubmenus
    // in step with entries actually added.
    const std::size_t before = mEntries.size();
    Insert(entry, position);
    // Reachable through GetSubmenu like the nested menus of a description.
    if (mEntries.size() != before)
        mSubmenus.PushBack(menu);
}

boost::shared_ptr<ZMenu> ZMenu::GetSubmenu(int index)
{
    // Indexes mSubmenus, which counts pop-up items from the description and menus added by
    // InsertSubmenu, not positions in mEntries.
    if (index < 0 || static_cast<std::size_t>(index) >= mSubmenus.Size())
        ZTHROW(ZException::kFailed, "Submenu index out of range");
    return mSubmenus.At(static_cast<std::size_t>(index));
}

void ZMenu::InsertSeparator(int position)
{
    ZMenuEntry entry;
    entry.separator = true;
    Insert(entry, position);
}

void ZMenu::InsertItem(const ZString& text, int id, int position)
{
    ZMenuEntry entry;
    entry.text = text;
    // Caller id 0 becomes native 1, kept apart from the 0 of separators, pop-up entries and
    // unknown commands.
    entry.id = id + 1;
    Insert(entry, position);
}

void ZMenu::RemoveItem(int id)
{
    // Only the first matching item is removed.
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        if (!it->separator && !it->submenu && it->id == id + 1) {
            mEntries.erase(it);
            return;
        }
    }
}

void ZMenu::RemoveAt(int position)
{
    // Here position is an index into mEntries; an out-of-range index is ignored, and mItems and
    // mSubmenus are left as they are.
    if (position >= 0 && static_cast<std::size_t>(position) < mEntries.size())
        mEntries.erase(mEntries.begin() + position);
}

int ZMenu::RemoveAll()
{
    while (GetItemCount() > 0)
        RemoveAt(0);
    return 0;
}

bool ZMenu::TrackPopup(int screenX, int screenY, ZWindowHandle owner, int* outId)
{
    if (!mIsPopup)
        throw ZException(ZException::kFailed, ZString((std::string("Menu ") + GetName() + "is not a popup").c_str()),
                         ZString("ZMenu"), __LINE__);
    ZMenuTracker* tracker = gTracker.load();
    // No tracker gives 0, the same result as a dismissal.
    const int result = tracker ? tracker->Track(*this, screenX, screenY, owner) : 0;
    // Only an enabled item of this menu or of its submenus counts as a pick.
    const ZMenuEntry* picked = result > 0 ? FindEntryInTree(result) : nullptr;
    // A disabled pick, such as an unknown command shown greyed, reports false and 0. Example:
    // InsertItem with id 4 stores 5; a tracker answering 5 gives *outId 4.
    if (picked && picked->enabled) {
        if (outId)
            *outId = result - 1;
        return true;
    }
    if (outId)
        *outId = 0;
    return false;
}

void ZMenu::UpdateItem(ZMenuHandle handle, int position)
{
    // Only the menu whose handle matches is refreshed, skipping records of separators, pop-up
    // items and unknown commands; otherwise the call goes down to every submenu, and position is
    // only passed along.
    if (handle == GetHandle()) {
        const std::size_t count = mItems.Size();
        for (std::size_t p = 0; p < count && p < mEntries.size(); ++p) {
            boost::shared_ptr<ZMenuItem> record = mItems.At(p);
            if (!record || record->isSubmenu || record->isSeparator || !record->command)
                continue;
            ZMenuEntry& entry = mEntries[p];
            entry.text = ItemText(*record->command);
            // The id is read again, so a command whose menu id changed is found under its new id.
            entry.id = record->command->GetMenuID();
            entry.enabled = record->command->IsEnabled();
            entry.checked = record->command->IsChecked();
        }
        return;
    }
    for (const boost::shared_ptr<ZMenu>& submenu : mSubmenus.GetItems())
        submenu->UpdateItem(handle, position);
}

void ZMenu::CheckItem(int id, bool checked)
{
    if (ZMenuEntry* entry = Find(id + 1))
        entry->checked = checked;
}

void ZMenu::EnableItem(int id, bool enabled)
{
    if (ZMenuEntry* entry = Find(id + 1))
        entry->enabled = enabled;
}

ZMenuTracker* ZMenu::SetTracker(ZMenuTracker* tracker)
{
    // Returns the previous tracker in the same atomic step, so a caller can put it back later.
    return gTracker.exchange(tracker);
}

ZMenuTracker* ZMenu::GetTracker()
{
    return gTracker.load();
}

} // namespace osmy
