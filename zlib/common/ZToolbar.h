#pragma once

// The model behind tool bars: named groups of buttons (each optionally bound
// to a command), named tool bars listing groups, and per group a context menu
// to add and remove items and load or save the tool bar. Built from the
// description's "toolbarmanager" element; views that draw tool bars register
// here and are told to rebuild when an item is shown or hidden.

#include "ZHandler.h"
#include "ZLockedList.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

namespace osmy {

class ZApp;
class ZCommand;
class ZMenu;

// What a tool bar view offers the model: rebuild itself from the groups and buttons.
class ZToolbarView {
public:
    virtual ~ZToolbarView() = default;
    virtual void RebuildToolbar(int reason) = 0;
};

class ToolbarButton {
public:
    bool shown = true;
    ZString imageName;
    ZString name;
    ZString tooltip;
    int spare[4] = {0, 0, 0, 0};
    int state = 1;
    // The image resource the view loads: imageName followed by ".png", of type "IMAGE".
    ZString imageResource;
    int id = 0;
    boost::shared_ptr<ZCommand> command;
    bool isMenuButton = false;
    boost::shared_ptr<ZMenu> menu;
};

class ToolbarGroup {
public:
    ZString name;
    int position = 0;
    std::map<int, boost::shared_ptr<ToolbarButton>> buttons;
};

class Toolbar {
public:
    ZString name;
    std::map<std::string, boost::shared_ptr<ToolbarGroup>> groups;
    int nextPosition = 0;
};

class ZToolbar : public ZHandler {
public:
    // Group ids: each group takes the next value of both counters.
    static constexpr int kFirstSeparatorId = 1000;
    static constexpr int kFirstMenuButtonId = 20000;
    // Context-menu ids: "Remove Items" entries are the button ids plus this.
    static constexpr int kRemoveItemOffset = 1250;
    static constexpr int kLoadToolbarId = 3;
    static constexpr int kSaveToolbarId = 4;

    // Builds the model from "toolbarmanager"; the application is the looper
    // and gives the command list (which a "toolbaritem" requires).
    ZToolbar(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZToolbar() override;

    const char* GetClassName() const override { return "ZToolbarClass"; }
    bool IsKindOf(const char* className) const override;
    // ZADDTOOLBARITEM and ZREMOVETOOLBARITEM; every other code is ignored.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    virtual boost::shared_ptr<Toolbar> AddToolbar(const ZString& name);
    virtual void RemoveToolbar(const ZString& name);
    // Throw ZException -1 "No toolbar found." / "No toolbar group found.".
    virtual boost::shared_ptr<Toolbar> FindToolbar(const ZString& name);
    virtual int CountButtons(const ZString& toolbarName);
    virtual boost::shared_ptr<ToolbarGroup> AddToolbarGroup(const ZString& name);
    virtual void RemoveGroupFromToolbar(const ZString& toolbarName, const ZString& groupName);
    virtual void AddGroupToToolbar(const ZString& toolbarName, const ZString& groupName);
    virtual boost::shared_ptr<ToolbarGroup> FindToolbarGroup(const ZString& name);
    virtual void AddButton(const ZString& groupName, const ZString& imageName, int id, const ZString& name,
                           const ZString& tooltip, const boost::shared_ptr<ZCommand>& command, bool isMenuButton,
                           const boost::shared_ptr<ZMenu>& menu);
    virtual void SetButtonShown(const ZString& groupName, int id, bool shown);
    virtual void AddView(ZToolbarView* view);
    virtual void RemoveView(ZToolbarView* view);
    virtual void RemoveAllViews();
    virtual int GetViewCount();
    virtual void RefreshViews(const ZString& groupName);
    virtual void SetButtonState(const ZString& groupName, int id, int state);
    // -1 when the group has no button with that id.
    virtual int GetButtonState(const ZString& groupName, int id);
    virtual void PressButton(const ZString& groupName, int id);

    const std::map<std::string, boost::shared_ptr<Toolbar>>& GetToolbars() const { return mToolbars; }
    const std::map<std::string, boost::shared_ptr<ToolbarGroup>>& GetGroups() const { return mGroups; }
    // The button, or null; throws like FindToolbarGroup for an unknown group.
    boost::shared_ptr<ToolbarButton> FindButton(const ZString& groupName, int id);

private:
    void BuildGroup(const boost::shared_ptr<ZXMLElement>& element, ZApp* app, int separatorId, int menuId);

    std::map<std::string, boost::shared_ptr<Toolbar>> mToolbars;
    std::map<std::string, boost::shared_ptr<ToolbarGroup>> mGroups;
    ZLockedList<ZToolbarView*> mViews{"toolbar views"};
};

} // namespace osmy
