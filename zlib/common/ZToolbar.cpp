/*
 * Builds and holds the tool bar model from an XML description: each "toolbargroup" becomes a group
 * of buttons that share one context menu, and each "toolbar" lists groups by name. Tool bars and
 * groups live in maps keyed by the narrow name, and buttons live in their group keyed by id.
 * Looking up an unknown tool bar or group throws ZException through FailToolbar, so the
 * constructor builds every group before any tool bar names one. Show and hide messages set a
 * button's shown flag and then ask each registered view to rebuild; the views are only borrowed
 * raw pointers.
 */
#include "ZToolbar.h"

#include "ZApp.h"
#include "ZCommand.h"
#include "ZCommandList.h"
#include "ZException.h"
#include "ZMenu.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace osmy {

namespace {

// Map keys are the narrow (ANSI) form of a name, as names are compared elsewhere.
std::string Key(const ZString& name)
{
    // Every map insert and lookup goes through this, so a name is keyed the same way wherever it
    // is added or found.
    return name.ToStdString();
}

[[noreturn]] void FailToolbar(const char* text)
{
    // __LINE__ here is this helper's own line, so every tool bar failure reports the same line and
    // only the text tells them apart.
    throw ZException(ZException::kFailed, ZString(text), ZString("ZToolbar"), __LINE__);
}

ZString Text(const char* text)
{
    // Attribute texts and fixed labels are read as UTF-8.
    return ZString(text, kCodePageUTF8);
}

// A string item given by value or as a shared string.
bool FindText(const ZMessage& message, const char* key, ZString& out)
{
    // Tries the plain string item first, then a shared string; a shared item that is present but
    // null counts as missing.
    if (message.FindString(key, &out))
        return true;
    boost::shared_ptr<ZString> shared;
    if (message.FindStringPtr(key, &shared) && shared) {
        out = *shared;
        return true;
    }
    return false;
}

// The children of `parent` with `tag`, in document order.
std::vector<boost::shared_ptr<ZXMLElement>> Children(const boost::shared_ptr<ZXMLElement>& parent, const char* tag)
{
    std::vector<boost::shared_ptr<ZXMLElement>> found;
    // A missing section (null parent) yields an empty list, so a description without
    // "toolbargroups" or "toolbars" builds nothing.
    if (!parent)
        return found;
    const int count = parent->CountChildren();
    for (int i = 0; i < count; ++i)
        if (boost::shared_ptr<ZXMLElement> child = parent->GetChild(i); child && child->IsTag(tag))
            found.push_back(child);
    return found;
}

} // namespace

ZToolbar::ZToolbar(const boost::shared_ptr<ZXMLElement>& element, ZApp* app) : ZHandler(element, app)
{
    // Each group takes its own separator and menu-button id from these counters: the first group
    // gets 1000 and 20000, the second 1001 and 20001, and so on.
    int separatorId = kFirstSeparatorId;
    int menuId = kFirstMenuButtonId;
    if (!element)
        return;
    // Groups are built before tool bars because AddGroupToToolbar looks each group up and throws
    // for a name not yet added.
    for (const auto& group : Children(element->FindFirstChild("toolbargroups"), "toolbargroup"))
        BuildGroup(group, app, separatorId++, menuId++);
    for (const auto& bar : Children(element->FindFirstChild("toolbars"), "toolbar")) {
        const ZString barName = Text(bar->GetAttribute("name"));
        // A second tool bar with the same name replaces the first and loses the groups already
        // added to it.
        AddToolbar(barName);
        for (const auto& item : Children(bar, "toolbargroupitem"))
            AddGroupToToolbar(barName, Text(item->GetAttribute("name")));
    }
}

void ZToolbar::BuildGroup(const boost::shared_ptr<ZXMLElement>& element, ZApp* app, int separatorId, int menuId)
{
    const ZString groupName = Text(element->GetAttribute("name"));
    AddToolbarGroup(groupName);

    // One menu is shared by the group's separator button, its menu button and every item button;
    // the two submenus list the group's items for adding and removing.
    auto menu = boost::shared_ptr<ZMenu>(new ZMenu("Toolbar Group", true));
    auto addItems = boost::shared_ptr<ZMenu>(new ZMenu("Add Items", true));
    auto removeItems = boost::shared_ptr<ZMenu>(new ZMenu("Remove Items", true));
    menu->InsertSubmenu(addItems, 0);
    menu->InsertSubmenu(removeItems, 0);

    // Opens the group with a separator button that has no command; its image resource becomes
    // "separator.png".
    AddButton(groupName, Text("separator"), separatorId, Text("separator"), Text("Move Toolbar Group"),
              boost::shared_ptr<ZCommand>(), false, menu);

    for (const auto& item : Children(element, "toolbaritem")) {
        const ZString name = Text(item->GetAttribute("name"));
        // AddButton keys buttons by id, so a later item with the same id replaces the earlier
        // button.
        const int id = item->GetIntAttribute("id");
        boost::shared_ptr<ZCommand> command;
        // Throws when the application has no command list.
        ZCommandList* commands = app ? app->GetCommandManager() : nullptr;
        // Without a command list, or when no command has this name, the button has no command and
        // PressButton does nothing for it.
        if (commands)
            commands->FindCommandByNamePtr(boost::shared_ptr<ZString>(new ZString(name)), command);
        // The tooltip falls back to the item name unless the command supplies a non-empty one.
        ZString tooltip = name;
        if (command)
            if (boost::shared_ptr<ZString> commandTip = command->GetTooltip(); commandTip && !commandTip->IsEmpty())
                tooltip = *commandTip;
        AddButton(groupName, name, id, name, tooltip, command, false, menu);
        addItems->InsertItem(name, id, 0);
        // Remove entries are offset so the menu can tell adding from removing: item id 7 gives add
        // id 7 and remove id 1257.
        removeItems->InsertItem(name, id + kRemoveItemOffset, 0);
    }

    menu->InsertSeparator(0);
    menu->InsertItem(Text("Load Toolbar..."), kLoadToolbarId, 0);
    menu->InsertItem(Text("Save Toolbar..."), kSaveToolbarId, 0);

    // The trailing menu button is the only one built with isMenuButton set.
    AddButton(groupName, Text("menu"), menuId, Text("menu"), Text("Add/Remove items to toolbar group"),
              boost::shared_ptr<ZCommand>(), true, menu);
}

ZToolbar::~ZToolbar()
{
    // The views are not told: they are the window's and go with it.
    mViews.ClearNodes();
}

bool ZToolbar::IsKindOf(const char* className) const
{
    // Answers for its own class name and otherwise defers to ZHandler; a null name skips the
    // compare.
    return (className && std::strcmp(className, "ZToolbarClass") == 0) || ZHandler::IsKindOf(className);
}

void ZToolbar::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    const int code = message->GetCode();
    if (code != ZADDTOOLBARITEM && code != ZREMOVETOOLBARITEM)
        return;
    ZString toolbarName, groupName;
    int32_t id = 0;
    // All three items must be present or the handler throws; the tool bar name is only checked,
    // because buttons are found through the group alone.
    if (!FindText(*message, "toolbarname", toolbarName))
        FailToolbar("Couldn't find toolbarname in Message");
    if (!FindText(*message, "groupname", groupName))
        FailToolbar("Couldn't find groupname in Message");
    if (!message->FindInt32("itemID", &id))
        FailToolbar("Couldn't find itemname in Message");
    // An unknown group throws from FindButton; an unknown id in a known group changes nothing, but
    // the views are still rebuilt.
    SetButtonShown(groupName, id, code == ZADDTOOLBARITEM);
    RefreshViews(groupName);
}

boost::shared_ptr<Toolbar> ZToolbar::AddToolbar(const ZString& name)
{
    auto bar = boost::shared_ptr<Toolbar>(new Toolbar);
    bar->name = name;
    // Replaces any tool bar already stored under the same key.
    mToolbars[Key(name)] = bar;
    return bar;
}

void ZToolbar::RemoveToolbar(const ZString& name)
{
    // Groups stay in mGroups; only the tool bar's listing of them goes.
    mToolbars.erase(Key(name));
}

boost::shared_ptr<Toolbar> ZToolbar::FindToolbar(const ZString& name)
{
    auto it = mToolbars.find(Key(name));
    if (it == mToolbars.end())
        FailToolbar("No toolbar found.");
    return it->second;
}

int ZToolbar::CountButtons(const ZString& toolbarName)
{
    int count = 0;
    // Counts every button of each listed group, including separators, menu buttons and hidden
    // ones; an unknown tool bar throws.
    for (const auto& [key, group] : FindToolbar(toolbarName)->groups)
        count += static_cast<int>(group->buttons.size());
    return count;
}

boost::shared_ptr<ToolbarGroup> ZToolbar::AddToolbarGroup(const ZString& name)
{
    auto group = boost::shared_ptr<ToolbarGroup>(new ToolbarGroup);
    group->name = name;
    // A group added again under the same name replaces the stored one, but tool bars that already
    // list the old object keep it.
    mGroups[Key(name)] = group;
    return group;
}

void ZToolbar::RemoveGroupFromToolbar(const ZString& toolbarName, const ZString& groupName)
{
    // Erasing a group the tool bar does not list changes nothing; an unknown tool bar throws.
    FindToolbar(toolbarName)->groups.erase(Key(groupName));
}

void ZToolbar::AddGroupToToolbar(const ZString& toolbarName, const ZString& groupName)
{
    boost::shared_ptr<Toolbar> bar = FindToolbar(toolbarName);
    boost::shared_ptr<ToolbarGroup> group = FindToolbarGroup(groupName);
    // Position is stored on the shared group object, so adding one group to a second tool bar
    // overwrites the position it had in the first. Positions count up from 0 within each tool bar.
    group->position = bar->nextPosition++;
    bar->groups[Key(groupName)] = group;
}

boost::shared_ptr<ToolbarGroup> ZToolbar::FindToolbarGroup(const ZString& name)
{
    auto it = mGroups.find(Key(name));
    if (it == mGroups.end())
        FailToolbar("No toolbar group found.");
    return it->second;
}

void ZToolbar::AddButton(const ZString& groupName, const ZString& imageName, int id, const ZString& name,
                         const ZString& tooltip, const boost::shared_ptr<ZCommand>& command, bool isMenuButton,
                         const boost::shared_ptr<ZMenu>& menu)
{
    boost::shared_ptr<ToolbarGroup> group = FindToolbarGroup(groupName);
    auto button = boost::shared_ptr<ToolbarButton>(new ToolbarButton);
    button->imageName = imageName;
    // An image name "save" gives the resource "save.png".
    button->imageResource = ZString((imageName.ToUTF8String() + ".png").c_str(), kCodePageUTF8);
    button->name = name;
    button->tooltip = tooltip;
    button->id = id;
    button->command = command;
    button->isMenuButton = isMenuButton;
    button->menu = menu;
    // Replaces any button already stored under this id in the group.
    group->buttons[id] = button;
}

boost::shared_ptr<ToolbarButton> ZToolbar::FindButton(const ZString& groupName, int id)
{
    boost::shared_ptr<ToolbarGroup> group = FindToolbarGroup(groupName);
    auto it = group->buttons.find(id);
    // An unknown group throws; an unknown id returns null, which the setters below treat as
    // nothing to do.
    return it == group->buttons.end() ? boost::shared_ptr<ToolbarButton>() : it->second;
}

void ZToolbar::SetButtonShown(const ZString& groupName, int id, bool shown)
{
    if (boost::shared_ptr<ToolbarButton> button = FindButton(groupName, id))
        button->shown = shown;
}

void ZToolbar::AddView(ZToolbarView* view)
{
    mViews.PushBack(view);
}

void ZToolbar::RemoveView(ZToolbarView* view)
{
    ZSemaphoreLocker lock(mViews.GetLock());
    mViews.Remove(view);
}

void ZToolbar::RemoveAllViews()
{
    mViews.Clear();
}

int ZToolbar::GetViewCount()
{
    return static_cast<int>(mViews.Size());
}

void ZToolbar::RefreshViews(const ZString& /*groupName*/)
{
    // Views live on this (the windows') thread; a view may leave while rebuilding.
    std::vector<ZToolbarView*> views(mViews.GetItems().begin(), mViews.GetItems().end());
    for (ZToolbarView* view : views) {
        const auto& current = mViews.GetItems();
        // The membership check skips a view that an earlier rebuild in this loop has already
        // removed.
        if (view && std::find(current.begin(), current.end(), view) != current.end())
            view->RebuildToolbar(0);
    }
}

void ZToolbar::SetButtonState(const ZString& groupName, int id, int state)
{
    if (boost::shared_ptr<ToolbarButton> button = FindButton(groupName, id))
        button->state = state;
}

int ZToolbar::GetButtonState(const ZString& groupName, int id)
{
    boost::shared_ptr<ToolbarButton> button = FindButton(groupName, id);
    return button ? button->state : -1;
}

void ZToolbar::PressButton(const ZString& groupName, int id)
{
    // Buttons without a command, such as the separator and menu buttons, are ignored, as are
    // unknown ids.
    if (boost::shared_ptr<ToolbarButton> button = FindButton(groupName, id); button && button->command)
        button->command->Dispatch();
}

} // namespace osmy
