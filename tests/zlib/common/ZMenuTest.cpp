#include "DocumentTestSupport.h"
#include "ExpectZException.h"

#include "ZCommand.h"
#include "ZCommandList.h"
#include "ZMenu.h"
#include "ZMessageRegistry.h"

#include <gtest/gtest.h>

using namespace osmy;
using namespace osmy::test;

namespace {

const char* const kMenuCommands =
    "<commandlist>"
    "<command name=\"Save\" target=\"app\"><menu name=\"Save Settings\" id=\"100\" />"
    "<hotkey key=\"83\" control=\"true\" /><message id=\"ZABOUT\" /></command>"
    "<command name=\"SaveAs\" target=\"app\"><menu name=\"Save As\" id=\"101\" />"
    "<hotkey key=\"83\" shift=\"true\" control=\"true\" /><message id=\"ZABOUT\" /></command>"
    "<command name=\"Plain\" target=\"app\"><menu name=\"Plain\" id=\"102\" />"
    "<hotkey key=\"83\" /><message id=\"ZABOUT\" /></command>"
    "<command name=\"Help\" target=\"app\"><menu name=\"Help\" id=\"103\" />"
    "<hotkey key=\"112\" /><message id=\"ZABOUT\" /></command>"
    "<command name=\"Play\" target=\"app\"><menu name=\"Play\" id=\"104\" />"
    "<hotkey key=\"32\" shift=\"true\" /><message id=\"ZABOUT\" /></command>"
    "<command name=\"About\" target=\"app\"><menu name=\"About\" id=\"105\" /><message id=\"ZABOUT\" /></command>"
    "</commandlist>";

const char* const kMenuBar =
    "<menubar>"
    "<menuitem command=\"Save\" name=\"ignored\" />"
    "<separator />"
    "<menuitem type=\"popup\" name=\"Empty\" />"
    "<menuitem type=\"popup\" name=\"More\"><submenus>"
    "<menuitem command=\"Help\" /><menuitem command=\"Missing\" /></submenus></menuitem>"
    "<unknown />"
    "<menuitem command=\"About\" />"
    "</menubar>";

// Picks a scripted native id and remembers where the menu was asked to open.
class ScriptedTracker : public ZMenuTracker {
public:
    int Track(ZMenu& menu, int x, int y, ZWindowHandle) override
    {
        shown = &menu;
        at = ZPoint(x, y);
        return answer;
    }
    int answer = 0;
    ZMenu* shown = nullptr;
    ZPoint at{0, 0};
};

class ZMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mList = boost::make_shared<ZCommandList>(ParseElement(kMenuCommands), &mApp);
        mPrevious = ZMenu::SetTracker(&mTracker);
    }
    void TearDown() override { ZMenu::SetTracker(mPrevious); }

    boost::shared_ptr<ZCommand> Named(const char* name)
    {
        boost::shared_ptr<ZCommand> command;
        mList->FindCommand(ZString(name), command);
        return command;
    }

    ModulePrepared mModule;
    TestApp mApp;
    boost::shared_ptr<ZCommandList> mList;
    ScriptedTracker mTracker;
    ZMenuTracker* mPrevious = nullptr;
};

TEST_F(ZMenuTest, KeyTextsOfCommands)
{
    struct Case {
        const char* command;
        const char* text;
    };
    const Case cases[] = {
        {"Save", "Save Settings\tCtrl+S"},
        {"SaveAs", "Save As\tCtrl+Shift+S"},
        {"Plain", "Plain\tS"},
        {"Help", "Help\tF1"},
        {"Play", "Play\tShift+space"},
        {"About", "About\t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZMenu::ItemText(*Named(c.command)).ToUTF8String(), c.text) << c.command;
    // Every function key reads as its name, never as the raw code.
    EXPECT_EQ(ZMenu::KeyText(0x7B, ZCommand::kModifierNone).ToUTF8String(), "F12");
    EXPECT_EQ(ZMenu::KeyText(0x74, ZCommand::kModifierControl).ToUTF8String(), "Ctrl+F5");
    EXPECT_EQ(ZMenu::KeyText(127, ZCommand::kModifierNone).ToUTF8String(), "delete");
}

TEST_F(ZMenuTest, BuildsFromTheDescription)
{
    ZMenu bar(ParseElement(kMenuBar), mList.get());
    EXPECT_FALSE(bar.IsPopup());
    // The pop-up without "submenus" and the unknown tag add nothing.
    const auto& entries = bar.GetEntries();
    ASSERT_EQ(bar.GetItemCount(), 4);
    EXPECT_EQ(bar.CountItemRecords(), 4);
    EXPECT_EQ(entries[0].id, 100);
    EXPECT_EQ(entries[0].text.ToUTF8String(), "Save Settings\tCtrl+S");
    EXPECT_TRUE(entries[1].separator);
    ASSERT_TRUE(entries[2].submenu);
    EXPECT_EQ(entries[2].text.ToUTF8String(), "More");
    EXPECT_EQ(entries[3].id, 105);

    boost::shared_ptr<ZMenu> more = bar.GetSubmenu(0);
    EXPECT_FALSE(more->IsPopup());
    ASSERT_EQ(more->GetItemCount(), 2);
    EXPECT_EQ(more->GetEntries()[0].text.ToUTF8String(), "Help\tF1");
    // An unknown command shows greyed under its own name with id 0.
    EXPECT_EQ(more->GetEntries()[1].text.ToUTF8String(), "Missing");
    EXPECT_EQ(more->GetEntries()[1].id, 0);
    EXPECT_FALSE(more->GetEntries()[1].enabled);
    ExpectZException([&] { bar.GetSubmenu(1); }, ZException::kFailed, "Submenu index out of range");
}

TEST_F(ZMenuTest, UpdateItemRefreshesFromTheCommandsOfTheMatchingMenu)
{
    ZMenu bar(ParseElement(kMenuBar), mList.get());
    boost::shared_ptr<ZMenu> more = bar.GetSubmenu(0);
    Named("Help")->SetLabel("Manual");
    Named("Help")->Disable();
    Named("Help")->Check();
    Named("Save")->SetLabel("Store");

    // A handle of no menu of the tree changes nothing.
    bar.UpdateItem(static_cast<ZMenuHandle>(1), 0);
    EXPECT_EQ(more->GetEntries()[0].text.ToUTF8String(), "Help\tF1");

    // The bar's handle refreshes only the bar; the nested menu is reached through it.
    bar.UpdateItem(bar.GetHandle(), 0);
    EXPECT_EQ(bar.GetEntries()[0].text.ToUTF8String(), "Store\tCtrl+S");
    EXPECT_EQ(more->GetEntries()[0].text.ToUTF8String(), "Help\tF1");
    bar.UpdateItem(more->GetHandle(), 0);
    EXPECT_EQ(more->GetEntries()[0].text.ToUTF8String(), "Manual\tF1");
    EXPECT_FALSE(more->GetEntries()[0].enabled);
    EXPECT_TRUE(more->GetEntries()[0].checked);
    EXPECT_EQ(more->GetEntries()[1].text.ToUTF8String(), "Missing"); // no command: untouched
}

TEST_F(ZMenuTest, ItemsByCodeCarryTheirIdPlusOne)
{
    ZMenu popup("popupmenu", true);
    popup.InsertItem(ZString("Zero"), 0, 0);
    popup.InsertItem(ZString("Two"), 2, 0);
    popup.InsertItem(ZString("One"), 1, 3); // before native id 3 ("Two")
    popup.InsertSeparator(0);
    ASSERT_EQ(popup.GetItemCount(), 4);
    EXPECT_EQ(popup.GetEntries()[0].id, 1);
    EXPECT_EQ(popup.GetEntries()[1].text.ToUTF8String(), "One");
    EXPECT_EQ(popup.GetEntries()[2].id, 3);

    popup.CheckItem(1, true);
    popup.EnableItem(2, false);
    EXPECT_TRUE(popup.FindEntry(2)->checked);
    EXPECT_FALSE(popup.FindEntry(3)->enabled);
    popup.RemoveItem(1);
    EXPECT_EQ(popup.FindEntry(2), nullptr);
    EXPECT_EQ(popup.RemoveAll(), 0);
    EXPECT_EQ(popup.GetItemCount(), 0);
}

TEST_F(ZMenuTest, TrackPopupAnswersTheCallersIdOrADismissal)
{
    ZMenu popup("popupmenu", true);
    popup.InsertItem(ZString("Zero"), 0, 0);
    popup.InsertItem(ZString("One"), 1, 0);
    popup.EnableItem(1, false);
    // A pick in a submenu is the pop-up's pick.
    auto more = boost::make_shared<ZMenu>("More", true);
    more->InsertItem(ZString("Deep"), 6, 0);
    more->InsertItem(ZString("Grey"), 7, 0);
    more->EnableItem(7, false);
    popup.InsertSubmenu(more, 0);

    struct Case {
        int answer;
        bool picked;
        int id;
    };
    const Case cases[] = {{1, true, 0}, {0, false, 0}, {2, false, 0} /* greyed */, {9, false, 0} /* unknown */,
                          {7, true, 6} /* in the submenu */, {8, false, 0} /* greyed there */};
    for (const Case& c : cases) {
        mTracker.answer = c.answer;
        int id = -5;
        EXPECT_EQ(popup.TrackPopup(30, 40, ZWindowHandle{}, &id), c.picked) << c.answer;
        EXPECT_EQ(id, c.id) << c.answer;
    }
    EXPECT_EQ(mTracker.shown, &popup);
    EXPECT_EQ(mTracker.at, ZPoint(30, 40));

    // Without a tracker a pop-up is dismissed at once.
    ZMenu::SetTracker(nullptr);
    int id = -5;
    EXPECT_FALSE(popup.TrackPopup(0, 0, ZWindowHandle{}, &id));
    EXPECT_EQ(id, 0);

    ZMenu bar("Main", false);
    ExpectZException([&] { bar.TrackPopup(0, 0, ZWindowHandle{}, &id); }, ZException::kFailed,
                     "Menu Mainis not a popup");
}

TEST_F(ZMenuTest, TheApplicationUpdatesItsMenuBarOnCode50)
{
    auto bar = boost::make_shared<ZMenu>(ParseElement(kMenuBar), mList.get());
    mApp.GetMenuBar() = bar;
    Named("Help")->Disable();

    auto message = boost::make_shared<ZMessage>(ZMENUPOPUP_CODE);
    message->AddHMENU("Handle", bar->GetSubmenu(0)->GetHandle());
    message->AddInt32("Position", 1);
    mApp.HandleZMessage(message);
    EXPECT_FALSE(bar->GetSubmenu(0)->GetEntries()[0].enabled);
    mApp.GetMenuBar().reset();
}

// The mnemonic an item's '&' marks, and the text shown without the mark.
TEST_F(ZMenuTest, MnemonicAndShownText)
{
    struct Case
    {
        const char* text;
        char mnemonic;
        const char* shown;
    };
    const Case cases[] = {
        {"&Windows", 'w', "Windows"}, {"Tile &Horizontally", 'h', "Tile Horizontally"},
        {"Rock && Roll", 0, "Rock & Roll"}, {"A && &B", 'b', "A & B"}, {"Plain", 0, "Plain"}, {"End&", 0, "End&"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZMenu::MnemonicOf(ZString(c.text)), c.mnemonic) << c.text;
        EXPECT_EQ(ZMenu::ShownText(ZString(c.text)).ToStdString(), c.shown) << c.text;
    }
}

} // namespace
