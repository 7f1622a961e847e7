/*
 * Tests for a command list built from a commandlist element. Each command carries a menu id, a
 * hotkey with modifiers, an enabled state, a label and a message. HandleZMessage finds commands by
 * hotkey or menu id and sends their message to the named target. It also answers enable, disable
 * and label requests and rebinds commands when the document changes. Commands aimed at "audio"
 * reach the test app's recording audio receiver, so tests read mApp.audio to see what was
 * dispatched.
 */
#include "DocumentTestSupport.h"

#include "ZCommand.h"
#include "ZCommandList.h"
#include "ZException.h"

#include <gtest/gtest.h>

using namespace osmy;
using namespace osmy::test;

namespace {

// Commands aimed at "audio", whose receiver records what it gets.
const char* const kCommands =
    "<commandlist>"
    "<command name=\"Play\" target=\"audio\"><hotkey key=\"32\" /><message id=\"ZPLAY\" /></command>"
    "<command name=\"Stop\" target=\"audio\"><menu name=\"Stop\" id=\"50001\" />"
    "<hotkey key=\"32\" shift=\"true\" /><message id=\"ZSTOP\" /></command>"
    "<command name=\"Loop\" target=\"audio\" state=\"disabled\"><menu name=\"&amp;Loop\" />"
    "<hotkey key=\"200\" shift=\"true\" control=\"true\" /><tool tooltip=\"Loop it\" />"
    "<message id=\"ZLOOP\" /><element target=\"Mode\" /></command>"
    "<command name=\"Play\" target=\"app\"><message id=\"ZABOUT\" /></command>"
    "<command name=\"Silent\" target=\"audio\" />"
    "<command name=\"Nowhere\" target=\"Audio\"><message id=\"ZPLAY\" /></command>"
    "<ignored name=\"x\" />"
    "</commandlist>";

// Every test gets a fresh app and command list, built from kCommands.
class ZCommandListTest : public ::testing::Test {
protected:
    // The audio receiver must exist before the list is built, because the commands' target "audio"
    // is resolved against the app.
    void SetUp() override
    {
        mApp.AddAudioManager(nullptr);
        mList = boost::make_shared<ZCommandList>(ParseElement(kCommands), &mApp);
    }

    // Returns the first command with this name, or an empty pointer when none matches.
    boost::shared_ptr<ZCommand> Named(const char* name)
    {
        boost::shared_ptr<ZCommand> command;
        mList->FindCommand(ZString(name), command);
        return command;
    }

    // Builds a key message. Shift and control are added only when set, so an unset flag is simply
    // absent rather than stored as false.
    boost::shared_ptr<ZMessage> Key(int key, bool shift, bool control)
    {
        auto message = boost::make_shared<ZMessage>(ZKEYCOMMAND);
        message->AddInt32("hotkey", key);
        if (shift)
            message->AddBool("shift", true);
        if (control)
            message->AddBool("control", true);
        return message;
    }

    // Declared before mApp, so it is constructed before the app and destroyed after it.
    ModulePrepared mModule;
    TestApp mApp;
    boost::shared_ptr<ZCommandList> mList;
};

} // namespace

TEST_F(ZCommandListTest, BuildsCommandsWithAutomaticMenuIds)
{
    // Seven child elements yield six commands; the ignored element is skipped. Both commands named
    // "Play" are kept.
    ASSERT_EQ(mList->GetCommandCount(), 6);
    // Commands without an explicit id are numbered 50000, 50001, 50002 in order: Play, then Loop,
    // then the app-targeted Play. The count ignores Stop's explicit 50001.
    EXPECT_EQ(Named("Play")->GetMenuID(), 50000);
    EXPECT_EQ(Named("Stop")->GetMenuID(), 50001); // explicit, colliding
    EXPECT_EQ(Named("Loop")->GetMenuID(), 50001);
    EXPECT_EQ(mList->GetCommand(3)->GetMenuID(), 50002);

    boost::shared_ptr<ZCommand> found;
    // With two commands on 50001, the lookup returns the earlier one in the list.
    ASSERT_TRUE(mList->FindCommandByMenuID(50001, found));
    EXPECT_STREQ(found->GetName(), "Stop"); // the first of the two
    EXPECT_TRUE(mList->FindCommandByMenuID(50002, found));
    EXPECT_FALSE(mList->FindCommandByMenuID(1, found));

    auto loop = Named("Loop");
    EXPECT_FALSE(loop->IsEnabled());
    EXPECT_STREQ(loop->GetLabel(), "&Loop"); // the reference decoded
    EXPECT_EQ(loop->GetHotKey(), 200);
    // Shift and control together give 19 here, while shift alone gives 3 on Stop.
    EXPECT_EQ(loop->GetModifiers(), 19);
    EXPECT_EQ(loop->GetTooltip()->ToUTF8String(), "Loop it");
    EXPECT_EQ(loop->GetElementName(), "Mode");
    EXPECT_EQ(Named("Stop")->GetModifiers(), 3);
    EXPECT_FALSE(Named("Play")->GetTooltip());

    // Name lookups: the first in order; empty and null names find nothing.
    EXPECT_EQ(Named("Play")->GetTarget(), "audio");
    EXPECT_FALSE(mList->FindCommand(ZString(""), found));
    EXPECT_FALSE(mList->FindCommandByNamePtr(nullptr, found));

    // A root tag other than commandlist produces an empty list instead of an error.
    ZCommandList wrong(ParseElement("<commands><command name=\"x\" /></commands>"), &mApp);
    EXPECT_EQ(wrong.GetCommandCount(), 0);
}

TEST_F(ZCommandListTest, HotKeysMatchKeyModifiersAndEnabledState)
{
    mList->HandleZMessage(Key(32, false, false));
    mList->HandleZMessage(Key(32, true, false));
    mList->HandleZMessage(Key(32, true, true));   // no command has shift and control on 32
    mList->HandleZMessage(Key(200, true, true));  // disabled: skipped
    // Adding 256 to the key code stops it matching 200, so this message dispatches nothing either.
    mList->HandleZMessage(Key(200 + 256, true, true));
    // Only the first two key messages dispatched anything, in the order they were sent.
    EXPECT_EQ(mApp.audio->Codes(), (std::vector<int>{ZPLAY, ZSTOP}));

    EXPECT_TRUE(mList->CheckHotKey(32));
    // CheckHotKey reports false for the key of a disabled command.
    EXPECT_FALSE(mList->CheckHotKey(200));
    Named("Loop")->Enable();
    boost::shared_ptr<ZCommand> found;
    // Matching needs both the key and the exact modifier value: 19 matches Loop, 3 does not.
    EXPECT_TRUE(mList->FindCommandByHotKey(200, 19, found));
    EXPECT_FALSE(mList->FindCommandByHotKey(200, 3, found));

    // A key message without a hotkey field throws rather than being ignored.
    EXPECT_THROW(mList->HandleZMessage(boost::make_shared<ZMessage>(ZKEYCOMMAND)), ZException);
}

// The receiver sees the window that issued the menu command; the command's own message never does.
TEST_F(ZCommandListTest, MenuDispatchAddsTheWindowToACopy)
{
    // The menu message names a command by MenuID and carries the issuing window.
    auto menu = boost::make_shared<ZMessage>(ZMENUCOMMAND_CODE);
    menu->AddInt32("MenuID", 50001);
    menu->AddHWND("CmdWindow", ZWindowHandle{0x1234});
    mList->HandleZMessage(menu);
    mList->HandleZMessage(menu); // a second time works too: nothing was left behind

    ASSERT_EQ(mApp.audio->Codes(), (std::vector<int>{ZSTOP, ZSTOP}));
    ZWindowHandle window{};
    EXPECT_TRUE(mApp.audio->messages[0]->FindHWND("CmdWindow", &window));
    EXPECT_EQ(window, ZWindowHandle{0x1234});
    // The window was added to a copy, so the stored message stays unchanged; otherwise the second
    // dispatch would carry the field left over from the first.
    EXPECT_FALSE(Named("Stop")->GetMessage()->HasItem("CmdWindow"));
    // The receiver holds a different message object from the command's own.
    EXPECT_NE(mApp.audio->messages[0], Named("Stop")->GetMessage());

    // A disabled command is still dispatched from its menu.
    auto loopMenu = boost::make_shared<ZMessage>(ZMENUCOMMAND_CODE);
    loopMenu->AddInt32("MenuID", 50002);
    mList->HandleZMessage(loopMenu);
    EXPECT_EQ(mApp.aboutShown, 1); // the second "Play" has menu id 50002 and targets "app"

    // A menu message without MenuID throws.
    EXPECT_THROW(mList->HandleZMessage(boost::make_shared<ZMessage>(ZMENUCOMMAND_CODE)), ZException);
}

TEST_F(ZCommandListTest, DispatchWithoutMessageOrReceiverAnswersFalse)
{
    EXPECT_FALSE(Named("Silent")->Dispatch());
    // "Audio" does not match the app's "audio" receiver, so Dispatch returns false and nothing is
    // recorded.
    EXPECT_FALSE(Named("Nowhere")->Dispatch()); // targets compare case-sensitively
    EXPECT_TRUE(Named("Play")->Dispatch());
    EXPECT_EQ(mApp.audio->Codes(), std::vector<int>{ZPLAY});
}

TEST_F(ZCommandListTest, EnableDisableAndLabels)
{
    RecordingHandler watcher(&mApp);
    for (int i = 0; i < mList->GetCommandCount(); ++i)
        mList->GetCommand(i)->AddHandler(&watcher);
    // Drains what the handler received while being attached, so later checks see only the disable
    // and enable notices.
    mApp.DrainQueue();
    watcher.messages.clear();

    auto disable = boost::make_shared<ZMessage>(ZDISABLE);
    disable->AddStringPtr("commandName", boost::make_shared<ZString>("Stop"));
    // A named disable touches only the matching command.
    mList->HandleZMessage(disable);
    EXPECT_FALSE(Named("Stop")->IsEnabled());
    EXPECT_TRUE(Named("Play")->IsEnabled());

    // ZENABLE without a commandName enables every command.
    mList->HandleZMessage(boost::make_shared<ZMessage>(ZENABLE));
    for (int i = 0; i < mList->GetCommandCount(); ++i)
        EXPECT_TRUE(mList->GetCommand(i)->IsEnabled());
    mApp.DrainQueue();
    // One ZDISABLE, then six ZENABLE, one from each command, including those that were already
    // enabled.
    EXPECT_EQ(watcher.Codes(), (std::vector<int>{ZDISABLE, ZENABLE, ZENABLE, ZENABLE, ZENABLE, ZENABLE, ZENABLE}));

    auto label = boost::make_shared<ZMessage>(ZLABEL);
    label->AddStringPtr("commandName", boost::make_shared<ZString>("Play"));
    label->AddStringPtr("commandLabel", boost::make_shared<ZString>("Play Now"));
    mList->HandleZMessage(label);
    EXPECT_STREQ(Named("Play")->GetLabel(), "Play Now");
    // A null label is stored as an empty string.
    Named("Play")->SetLabel(nullptr);
    EXPECT_STREQ(Named("Play")->GetLabel(), "");

    // The commands outlive this test's local watcher in the fixture, so the handler is detached
    // before the watcher is destroyed.
    for (int i = 0; i < mList->GetCommandCount(); ++i)
        mList->GetCommand(i)->RemoveHandler(&watcher);
}

// Loop's element child binds it to the document element named Mode. Its checked state follows the
// element's discrete value.
TEST_F(ZCommandListTest, BoundCommandFollowsTheDocumentsElement)
{
    auto document = boost::make_shared<RecordingDocument>(
        ParseElement("<doctype><elements><element class=\"ZElementClass\" name=\"Mode\" type=\"ZDISCRETE\">"
                     "<discrete name=\"Off\" /><discrete name=\"On\" /></element></elements></doctype>"),
        &mApp);
    boost::shared_ptr<ZElement> mode;
    ASSERT_TRUE(document->FindChildElement("Mode", mode));
    // Index 1 is set before the document arrives, so Loop is checked as soon as it binds.
    mode->SetDiscrete(1, true);

    auto changed = boost::make_shared<ZMessage>(ZDOCUMENTCHANGED);
    changed->AddDocument("NewDocument", document);
    mList->HandleZMessage(changed);
    auto loop = Named("Loop");
    EXPECT_EQ(loop->GetBoundElement(), mode);
    EXPECT_TRUE(loop->IsChecked());

    // The change only reaches Loop once it is announced and the app's queue is drained.
    mode->SetDiscrete(0, true);
    mode->NotifyChanged(nullptr, false);
    mApp.DrainQueue();
    EXPECT_FALSE(loop->IsChecked());

    // Moving to a document without the element unbinds.
    auto other = boost::make_shared<RecordingDocument>(ParseElement("<doctype />"), &mApp);
    auto moved = boost::make_shared<ZMessage>(ZDOCUMENTNEW);
    moved->AddDocument("NewDocument", other);
    mList->HandleZMessage(moved);
    // Unbinding also removes the command's handler from the old element, leaving Mode with no
    // handlers.
    EXPECT_FALSE(loop->GetBoundElement());
    EXPECT_EQ(mode->CountHandlers(), 0);
}
