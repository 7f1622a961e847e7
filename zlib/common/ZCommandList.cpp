/*
 * Builds the application's command list from a commandlist description element and routes messages
 * to its commands. The constructor makes one command for each command child and gives each command
 * that has no menu id an automatic id, counting up from kFirstAutomaticMenuId. The lookups walk
 * the list in that order and return the first match. HandleZMessage turns key, menu, label and
 * enable messages into a lookup followed by a call on the found command. It passes document-change
 * notices to every command so each one can bind to the new document.
 */
#include "ZCommandList.h"

#include "ZCommand.h"
#include "ZException.h"
#include "ZMessageRegistry.h"
#include "ZTrace.h"
#include "ZXMLElement.h"

namespace osmy {

namespace {

// Throws the application's exception with this class as its source. It is used where a message
// lacks an item that its code requires.
[[noreturn]] void Fail(const char* text)
{
    throw ZException(ZException::kFailed, ZString(text), ZString("ZCommandList"), 0);
}

} // namespace

ZCommandList::ZCommandList(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZDocument(element, looper)
{
    // A wrong or null element leaves the list empty; the document part has already been built by
    // the base constructor by this point.
    if (!element || !element->IsTag("commandlist")) {
        ZTRACE("\nError: ZCommandList::ZCommandList,  XML tag is not a <commandlist>.\n");
        return;
    }
    // Example: commands with ids 0, 7 and 0 in that order get 50000, 7 and 50001. An explicit id
    // is kept exactly as written.
    int automatic = kFirstAutomaticMenuId;
    int count = element->CountChildren();
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        // Children of any other tag are skipped without a trace.
        if (!child || !child->IsTag("command"))
            continue;
        auto command = boost::shared_ptr<ZCommand>(new ZCommand(child, looper));
        if (command->GetMenuID() == 0)
            command->SetMenuID(automatic++);
        mCommands.PushBack(command);
    }
}

ZCommandList::~ZCommandList()
{
    mCommands.Clear();
}

boost::shared_ptr<ZCommand> ZCommandList::GetCommand(int index) const
{
    // A negative index gives null; the upper bound is left to the list's At.
    return index < 0 ? nullptr : mCommands.At(static_cast<std::size_t>(index));
}

bool ZCommandList::FindCommandByNamePtr(boost::shared_ptr<ZString> name, boost::shared_ptr<ZCommand>& command)
{
    // A null name finds nothing, just as an empty name does in FindCommand.
    if (!name)
        return false;
    return FindCommand(*name, command);
}

bool ZCommandList::FindCommand(const ZString& name, boost::shared_ptr<ZCommand>& command)
{
    if (name.IsEmpty())
        return false;
    // Each command's element name is compared in list order, so if two commands share a name, the
    // first one shadows the later ones.
    for (const auto& entry : mCommands.GetItems())
        if (entry && ZString(entry->GetName()).Equals(name)) {
            command = entry;
            return true;
        }
    return false;
}

bool ZCommandList::CheckHotKey(int key)
{
    boost::shared_ptr<ZCommand> command;
    // Only the plain modifier code counts, so a key bound with Shift or Control is not reported
    // here.
    return FindCommandByHotKey(key, ZCommand::kModifierNone, command);
}

bool ZCommandList::FindCommandByMenuID(int id, boost::shared_ptr<ZCommand>& command)
{
    // The enabled state is not checked, so a menu selection also finds disabled commands.
    for (const auto& entry : mCommands.GetItems())
        if (entry && entry->GetMenuID() == id) {
            command = entry;
            return true;
        }
    return false;
}

bool ZCommandList::FindCommandByHotKey(int key, int modifiers, boost::shared_ptr<ZCommand>& command)
{
    for (const auto& entry : mCommands.GetItems())
        if (entry && entry->GetHotKey() != 0 && static_cast<int>(entry->GetHotKey()) == key &&
            entry->GetModifiers() == modifiers && entry->IsEnabled()) {
            command = entry;
            return true;
        }
    return false;
}

void ZCommandList::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    switch (message->mCode) {
    case ZDOCUMENTCHANGED:
    case ZDOCUMENTNEW:
        // Every command receives the same message object and binds itself to the document it
        // names.
        for (const auto& entry : mCommands.GetItems())
            if (entry)
                entry->HandleZMessage(message);
        break;
    case ZKEYCOMMAND: {
        int32_t key = 0;
        // A key command without its hotkey item is treated as malformed and throws instead of
        // being ignored.
        if (!message->FindInt32("hotkey", &key))
            Fail("Couldn't find Key in Message");
        bool shift = false;
        bool control = false;
        message->FindBool("shift", &shift);
        message->FindBool("control", &control);
        // The modifier codes add up from kModifierNone: Shift alone gives 1+2=3, Control alone
        // 1+16=17, and both 19. These are the codes FindCommandByHotKey compares.
        int modifiers = ZCommand::kModifierNone + (shift ? ZCommand::kModifierShift : 0) +
                        (control ? ZCommand::kModifierControl : 0);
        boost::shared_ptr<ZCommand> command;
        // When no command matches, or the matching one is disabled, the key stays unhandled with
        // no trace. The result of Dispatch is not used.
        if (FindCommandByHotKey(key, modifiers, command))
            command->Dispatch();
        break;
    }
    case ZLABEL: {
        boost::shared_ptr<ZString> name;
        boost::shared_ptr<ZString> label;
        // Both the name and the label are required; a message that lacks either one is dropped.
        if (!message->FindStringPtr("commandName", &name) || !message->FindStringPtr("commandLabel", &label))
            break;
        boost::shared_ptr<ZCommand> command;
        if (label && FindCommandByNamePtr(name, command))
            command->SetLabel(label->ToStdString().c_str());
        break;
    }
    case ZMENUCOMMAND_CODE: {
        int32_t id = 0;
        // A menu selection must carry its id; a message without one throws.
        if (!message->FindInt32("MenuID", &id))
            Fail("Couldn't find menuID in Message");
        ZWindowHandle window{};
        // The window item is optional; without it the handle stays value-initialized.
        message->FindHWND("CmdWindow", &window);
        boost::shared_ptr<ZCommand> command;
        // The window goes on a copy of the command's message, never on the message itself.
        if (FindCommandByMenuID(id, command))
            command->DispatchFromWindow(window);
        break;
    }
    case ZMENUPOPUP_CODE:
        ZTRACE("Init menu\n");
        break;
    case ZENABLE:
    case ZDISABLE: {
        // One branch serves both codes, and the message code decides whether commands are enabled
        // or disabled.
        bool enable = message->mCode == ZENABLE;
        boost::shared_ptr<ZString> name;
        // With a name, only that command changes, and an unknown name changes nothing. Without a
        // name, every command in the list changes.
        if (message->FindStringPtr("commandName", &name)) {
            boost::shared_ptr<ZCommand> command;
            if (FindCommandByNamePtr(name, command)) {
                if (enable)
                    command->Enable();
                else
                    command->Disable();
            }
        } else {
            for (const auto& entry : mCommands.GetItems()) {
                if (!entry)
                    continue;
                if (enable)
                    entry->Enable();
                else
                    entry->Disable();
            }
        }
        break;
    }
    default:
        break;
    }
}

} // namespace osmy
