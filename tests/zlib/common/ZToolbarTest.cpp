/*
 * Builds a ZToolbar from a toolbar-manager XML description and a command list registered on a
 * TestApp, then checks groups, buttons, context menus, toolbars, messages and views. Construction
 * reads only the first toolbargroups element: each group gets a button per toolbaritem plus a move
 * button and a menu button that share one context menu, and each toolbar places its groups at
 * increasing positions. Buttons take tooltips from their commands and send the command's message
 * to the app when pressed. Add and remove messages show or hide items and call RebuildToolbar on
 * each registered ZToolbarView; unknown toolbar or group names throw ZException, which ErrorText
 * turns into a comparable string.
 */
#include "DocumentTestSupport.h"

#include "ZCommand.h"
#include "ZCommandList.h"
#include "ZException.h"
#include "ZMenu.h"
#include "ZToolbar.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace osmy;
using namespace osmy::test;

namespace {

// About has a tool tooltip and Plain has none; both send ZABOUT to the application.
const char* const kToolbarCommands = "<commandlist>"
                              "<command name=\"About\" target=\"app\"><tool tooltip=\"About the app\" />"
                              "<message id=\"ZABOUT\" /></command>"
                              "<command name=\"Plain\" target=\"app\"><message id=\"ZABOUT\" /></command>"
                              "</commandlist>";

// Two groups (the second empty) on one tool bar, and a third tool bar made of nothing.
const char* const kToolbars = "<toolbarmanager name=\"tools\">"
                              "<toolbargroups>"
                              "<toolbargroup name=\"Edit\">"
                              "<toolbaritem name=\"About\" id=\"5\" />"
                              "<toolbaritem name=\"Plain\" id=\"6\" />"
                              "<toolbaritem name=\"Missing\" id=\"7\" />"
                              "<other name=\"Skipped\" id=\"8\" />"
                              "</toolbargroup>"
                              "<toolbargroup name=\"Empty\" />"
                              "</toolbargroups>"
                              "<toolbargroups><toolbargroup name=\"Ignored\" /></toolbargroups>"
                              "<toolbars>"
                              "<toolbar name=\"Main\"><toolbargroupitem name=\"Edit\" />"
                              "<toolbargroupitem name=\"Empty\" /></toolbar>"
                              "<toolbar name=\"Side\"><toolbargroupitem name=\"Empty\" /></toolbar>"
                              "</toolbars>"
                              "</toolbarmanager>";

class CountingView : public ZToolbarView {
public:
    // Records each reason so a test can count calls and check their order.
    void RebuildToolbar(int reason) override { reasons.push_back(reason); }
    std::vector<int> reasons;
};

class ZToolbarTest : public ::testing::Test {
protected:
    ZToolbarTest()
    {
        // The command list must be registered before the toolbar is built, because construction
        // looks up each item's command and throws without a command manager.
        mApp.AddCommandList(ParseElement(kToolbarCommands));
        mToolbar = boost::make_shared<ZToolbar>(ParseElement(kToolbars), &mApp);
    }

    // Each argument can be left out (null or false) so a test can hit the matching missing-field
    // error; the group name is stored through AddStringPtr, the toolbar name through AddString.
    boost::shared_ptr<ZMessage> ItemMessage(int code, const char* bar, const char* group, bool withId, int id)
    {
        auto message = boost::make_shared<ZMessage>(code);
        if (bar)
            message->AddString("toolbarname", ZString(bar));
        if (group)
            message->AddStringPtr("groupname", boost::make_shared<ZString>(group));
        if (withId)
            message->AddInt32("itemID", id);
        return message;
    }

    // Separators become "-" and other entries "text:id", so a whole menu compares as one vector.
    static std::vector<std::string> Texts(const ZMenu& menu)
    {
        std::vector<std::string> texts;
        for (const ZMenuEntry& e : menu.GetEntries())
            texts.push_back(e.separator ? "-"
                                                                   : e.text.ToUTF8String() + ":" + std::to_string(e.id));
        return texts;
    }

    // Returns the message of a ZException, or "no exception" if the action completes; any other
    // exception propagates.
    static std::string ErrorText(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const ZException& error) {
            return error.GetMessage().ToUTF8String();
        }
        return "no exception";
    }

    // Members are constructed in declaration order, so mModule exists before mApp, and both before
    // the toolbar built in the constructor body.
    ModulePrepared mModule;
    TestApp mApp;
    boost::shared_ptr<ZToolbar> mToolbar;
};

} // namespace

TEST_F(ZToolbarTest, GroupsGetMoveAndMenuButtonsFromTheirCounters)
{
    auto edit = mToolbar->FindToolbarGroup(ZString("Edit"));
    auto empty = mToolbar->FindToolbarGroup(ZString("Empty"));
    // The second toolbargroups element, with its "Ignored" group, is skipped.
    EXPECT_EQ(mToolbar->GetGroups().size(), 2u); // only the first "toolbargroups" counts

    std::vector<int> editIds, emptyIds;
    for (const auto& [id, button] : edit->buttons)
        editIds.push_back(id);
    for (const auto& [id, button] : empty->buttons)
        emptyIds.push_back(id);
    // Besides the item ids, the first group gets 1000 and 20000 and the second 1001 and 20001; the
    // "other" element makes no button, while "Missing" still gets one.
    EXPECT_EQ(editIds, (std::vector<int>{5, 6, 7, 1000, 20000}));
    EXPECT_EQ(emptyIds, (std::vector<int>{1001, 20001}));

    auto move = edit->buttons[1000];
    EXPECT_EQ(move->name.ToUTF8String(), "separator");
    EXPECT_EQ(move->imageResource.ToUTF8String(), "separator.png");
    EXPECT_EQ(move->tooltip.ToUTF8String(), "Move Toolbar Group");
    EXPECT_FALSE(move->isMenuButton);
    auto menuButton = edit->buttons[20000];
    EXPECT_EQ(menuButton->tooltip.ToUTF8String(), "Add/Remove items to toolbar group");
    EXPECT_TRUE(menuButton->isMenuButton);
    // The move and menu buttons point to the same menu object.
    EXPECT_EQ(menuButton->menu, move->menu); // one context menu per group
    for (const auto& [id, button] : edit->buttons) {
        EXPECT_TRUE(button->shown);
        EXPECT_EQ(button->state, 1);
    }
}

TEST_F(ZToolbarTest, ItemsTakeCommandsAndTooltips)
{
    // The tooltip is the command's tool tooltip if there is one, otherwise the item name, which
    // also applies when the command is missing.
    const struct {
        int id;
        const char* tooltip;
        bool hasCommand;
    } cases[] = {
        {5, "About the app", true}, // the command's tool tip
        {6, "Plain", true},         // a command without one: the name
        {7, "Missing", false},      // no such command
    };
    auto edit = mToolbar->FindToolbarGroup(ZString("Edit"));
    for (const auto& c : cases) {
        auto button = edit->buttons.at(c.id);
        EXPECT_EQ(button->tooltip.ToUTF8String(), c.tooltip) << c.id;
        EXPECT_EQ(static_cast<bool>(button->command), c.hasCommand) << c.id;
        EXPECT_EQ(button->imageResource.ToUTF8String(), button->name.ToUTF8String() + ".png");
    }

    // Pressing a button with a command sends its message to the app, which counts it.
    mToolbar->PressButton(ZString("Edit"), 5);
    EXPECT_EQ(mApp.aboutShown, 1);
    mToolbar->PressButton(ZString("Edit"), 7);    // no command: nothing
    mToolbar->PressButton(ZString("Edit"), 1000); // the move button: nothing
    mToolbar->PressButton(ZString("Edit"), 99);   // unknown id: nothing
    EXPECT_EQ(mApp.aboutShown, 1);
}

TEST_F(ZToolbarTest, ContextMenuIds)
{
    auto menu = mToolbar->FindToolbarGroup(ZString("Edit"))->buttons[1000]->menu;
    ASSERT_TRUE(menu);
    EXPECT_STREQ(menu->GetName(), "Toolbar Group");
    EXPECT_TRUE(menu->IsPopup());
    // Item ids are the caller's id plus one; a pick returns the caller's id.
    EXPECT_EQ(Texts(*menu), (std::vector<std::string>{"Add Items:0", "Remove Items:0", "-", "Load Toolbar...:4",
                                                       "Save Toolbar...:5"}));
    // Add entries use item id + 1, so 5, 6, 7 become 6, 7, 8.
    EXPECT_EQ(Texts(*menu->GetSubmenu(0)), (std::vector<std::string>{"About:6", "Plain:7", "Missing:8"}));
    // Remove entries use item id + kRemoveItemOffset + 1, so 5 gives 1256, as the FindEntry check
    // below confirms.
    EXPECT_EQ(Texts(*menu->GetSubmenu(1)), (std::vector<std::string>{"About:1256", "Plain:1257", "Missing:1258"}));
    ASSERT_TRUE(menu->FindEntry(ZToolbar::kLoadToolbarId + 1));
    EXPECT_EQ(menu->FindEntry(ZToolbar::kLoadToolbarId + 1)->text.ToUTF8String(), "Load Toolbar...");
    EXPECT_TRUE(menu->GetSubmenu(1)->FindEntry(5 + ZToolbar::kRemoveItemOffset + 1));

    // The empty group's menu has its two submenus empty.
    auto emptyMenu = mToolbar->FindToolbarGroup(ZString("Empty"))->buttons[1001]->menu;
    EXPECT_NE(emptyMenu, menu);
    EXPECT_EQ(emptyMenu->GetSubmenu(0)->GetItemCount(), 0);
}

TEST_F(ZToolbarTest, ToolbarsPositionGroupsAndCountHiddenButtons)
{
    auto main = mToolbar->FindToolbar(ZString("Main"));
    EXPECT_EQ(main->groups.size(), 2u);
    // Main placed Edit at 0 and Empty at 1, so its next position is 2.
    EXPECT_EQ(main->nextPosition, 2);
    EXPECT_EQ(mToolbar->FindToolbarGroup(ZString("Edit"))->position, 0);
    // Added to "Side" last: the group took that tool bar's next position.
    EXPECT_EQ(mToolbar->FindToolbarGroup(ZString("Empty"))->position, 0);
    mToolbar->AddGroupToToolbar(ZString("Side"), ZString("Edit"));
    EXPECT_EQ(mToolbar->FindToolbarGroup(ZString("Edit"))->position, 1);

    // Edit's five buttons plus Empty's two make 7.
    EXPECT_EQ(mToolbar->CountButtons(ZString("Main")), 7);
    mToolbar->SetButtonShown(ZString("Edit"), 5, false);
    // Hidden buttons are still counted.
    EXPECT_EQ(mToolbar->CountButtons(ZString("Main")), 7);

    mToolbar->RemoveGroupFromToolbar(ZString("Main"), ZString("Edit"));
    // Only Empty's two generated buttons remain.
    EXPECT_EQ(mToolbar->CountButtons(ZString("Main")), 2);
    mToolbar->RemoveToolbar(ZString("Main"));
    mToolbar->RemoveToolbar(ZString("Main")); // absent: nothing
    EXPECT_EQ(ErrorText([&] { mToolbar->CountButtons(ZString("Main")); }), "No toolbar found.");
}

TEST_F(ZToolbarTest, UnknownNamesRaise)
{
    EXPECT_EQ(ErrorText([&] { mToolbar->FindToolbar(ZString("Nope")); }), "No toolbar found.");
    EXPECT_EQ(ErrorText([&] { mToolbar->AddGroupToToolbar(ZString("Main"), ZString("Nope")); }),
              "No toolbar group found.");
    EXPECT_EQ(ErrorText([&] { mToolbar->SetButtonState(ZString("Nope"), 5, 0); }), "No toolbar group found.");
    EXPECT_EQ(ErrorText([&] {
                  mToolbar->AddButton(ZString("Nope"), ZString("x"), 1, ZString("x"), ZString("x"), nullptr, false,
                                      nullptr);
              }),
              "No toolbar group found.");

    mToolbar->SetButtonState(ZString("Edit"), 5, 3);
    EXPECT_EQ(mToolbar->GetButtonState(ZString("Edit"), 5), 3);
    // An unknown id in a known group is ignored by SetButtonState and reads back as -1.
    mToolbar->SetButtonState(ZString("Edit"), 99, 3); // unknown id: nothing
    EXPECT_EQ(mToolbar->GetButtonState(ZString("Edit"), 99), -1);
}

TEST_F(ZToolbarTest, AddAndRemoveItemMessagesShowHideAndRefresh)
{
    CountingView first, second;
    mToolbar->AddView(&first);
    mToolbar->AddView(&second);
    mToolbar->AddView(&second);
    // AddView accepts the same view twice, and RemoveView removes every copy, leaving one view.
    mToolbar->RemoveView(&second); // every occurrence
    EXPECT_EQ(mToolbar->GetViewCount(), 1);
    mToolbar->AddView(&second);

    auto button = mToolbar->FindToolbarGroup(ZString("Edit"))->buttons[6];
    mToolbar->HandleZMessage(ItemMessage(ZREMOVETOOLBARITEM, "Main", "Edit", true, 6));
    EXPECT_FALSE(button->shown);
    mToolbar->HandleZMessage(ItemMessage(ZADDTOOLBARITEM, "Main", "Edit", true, 6));
    EXPECT_TRUE(button->shown);
    // Each of the two messages rebuilds every view once with reason 0.
    EXPECT_EQ(first.reasons, (std::vector<int>{0, 0}));
    EXPECT_EQ(second.reasons, (std::vector<int>{0, 0}));

    mToolbar->HandleZMessage(ItemMessage(ZELEMENTCHANGED, nullptr, nullptr, false, 0)); // ignored
    EXPECT_EQ(first.reasons.size(), 2u);

    const struct {
        const char* bar;
        const char* group;
        bool withId;
        const char* text;
    } missing[] = {
        {nullptr, "Edit", true, "Couldn't find toolbarname in Message"},
        {"Main", nullptr, true, "Couldn't find groupname in Message"},
        {"Main", "Edit", false, "Couldn't find itemname in Message"},
    };
    // A message missing any field throws, and none of them reaches the views.
    for (const auto& m : missing)
        EXPECT_EQ(ErrorText([&] { mToolbar->HandleZMessage(ItemMessage(ZADDTOOLBARITEM, m.bar, m.group, m.withId, 6)); }),
                  m.text);
    EXPECT_EQ(first.reasons.size(), 2u);

    mToolbar->RemoveAllViews();
    EXPECT_EQ(mToolbar->GetViewCount(), 0);
}

TEST_F(ZToolbarTest, AViewThatLeavesDuringARefreshIsNotCalledAfterwards)
{
    // Removes the other view from inside its own callback to test removal during a refresh.
    struct LeavingView : ZToolbarView {
        ZToolbar* model = nullptr;
        ZToolbarView* other = nullptr;
        int calls = 0;
        void RebuildToolbar(int) override
        {
            ++calls;
            model->RemoveView(other);
        }
    };
    CountingView later;
    LeavingView leaving;
    leaving.model = mToolbar.get();
    leaving.other = &later;
    mToolbar->AddView(&leaving);
    mToolbar->AddView(&later);
    mToolbar->RefreshViews(ZString("Edit"));
    EXPECT_EQ(leaving.calls, 1);
    // The view removed mid-refresh is not called, although it was registered after the one that
    // removed it.
    EXPECT_TRUE(later.reasons.empty());
}

TEST_F(ZToolbarTest, ItemsNeedACommandList)
{
    TestApp bare;
    // Items need the command manager, so construction throws on an app without a command list.
    EXPECT_EQ(ErrorText([&] { ZToolbar toolbar(ParseElement(kToolbars), &bare); }),
              "Unable to return ZCommandManager because it doesn't exist.");
    // Groups without items need none.
    ZToolbar plain(ParseElement("<toolbarmanager><toolbargroups><toolbargroup name=\"A\" /></toolbargroups>"
                                "</toolbarmanager>"),
                   &bare);
    // A group without items still gets its move and menu buttons.
    EXPECT_EQ(plain.FindToolbarGroup(ZString("A"))->buttons.size(), 2u);
}

TEST_F(ZToolbarTest, TheApplicationBuildsItFromItsDescription)
{
    TestApp app;
    app.SetAppResourceName(ZString("documents_app.xml"));
    // Start builds the toolbar from the application's resource description.
    app.Start();
    ASSERT_FALSE(app.HasStartFailed());
    boost::shared_ptr<ZToolbar> toolbar = app.GetToolBar();
    ASSERT_TRUE(toolbar);
    // The toolbar's looper is the application, which is why a pressed button's message reaches it.
    EXPECT_EQ(toolbar->GetLooper(), &app);
    EXPECT_EQ(toolbar->CountButtons(ZString("Top")), 3);
    toolbar->PressButton(ZString("Main"), 7);
    EXPECT_EQ(app.aboutShown, 1);
}
