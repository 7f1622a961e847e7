/*
 * Builds a command from XML, with its enable state, menu label and id, hotkey, tooltip, message,
 * target handler name and document element name. Dispatch sends a clone of the message straight to
 * the handler named by the target string. When a document arrives, the command binds to the
 * element of that name and registers itself as that element's handler. It then mirrors the
 * element's discrete value as its checked state on each change, and the destructor leaves the
 * element so that no stale handler pointer remains.
 */
#include "ZCommand.h"

#include "ZApp.h"
#include "ZCommandList.h"
#include "ZDocument.h"
#include "ZDocumentManager.h"
#include "ZMessageRegistry.h"
#include "ZPreferenceManager.h"
#include "ZTrace.h"
#include "ZXMLElement.h"

#include <cstdlib>

namespace osmy {

ZCommand::ZCommand(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZElement(element, looper)
{
    // Without an element every field keeps its default.
    if (!element)
        return;
    if (const char* target = element->GetAttribute("target"))
        mTarget = target;
    // Each of these notifies handlers with ZENABLE or ZDISABLE while the command is still being
    // constructed.
    if (element->AttributeEquals("state", "enabled"))
        Enable();
    if (element->AttributeEquals("state", "disabled"))
        Disable();
    if (auto menu = element->FindFirstChild("menu")) {
        const char* name = menu->GetAttribute("name");
        mLabel = name ? name : "";
        NotifyChanged(nullptr, true);
        if (menu->HasAttribute("id"))
            mMenuId = menu->GetIntAttribute("id");
    }
    if (auto hotkey = element->FindFirstChild("hotkey")) {
        const char* key = hotkey->GetAttribute("key");
        // The key attribute is a decimal number, not a character; atoi and the cast keep its low
        // byte, and a missing key gives 0.
        mHotKey = static_cast<uint8_t>(key ? std::atoi(key) : 0);
        mModifiers = kModifierNone;
        if (hotkey->GetBoolAttribute("shift"))
            mModifiers += kModifierShift;
        if (hotkey->GetBoolAttribute("control"))
            mModifiers += kModifierControl;
    }
    if (auto tool = element->FindFirstChild("tool"))
        if (const char* tip = tool->GetAttribute("tooltip"))
            mTooltip.reset(new ZString(tip));
    if (auto message = element->FindFirstChild("message"))
        SetMessage(boost::shared_ptr<ZMessage>(new ZMessage(message, this)));
    if (auto bound = element->FindFirstChild("element"))
        if (const char* target = bound->GetAttribute("target"))
            mElementName = target;
}

ZCommand::~ZCommand()
{
    // The element keeps raw handler pointers: leave it before going.
    if (mElement)
        mElement->RemoveHandler(this);
}

void ZCommand::Enable()
{
    mCommandEnabled = true;
    // Unlike SetEnabled, which only stores the flag and notifies a change, Enable and Disable send
    // handlers a ZENABLE or ZDISABLE message carrying the element id.
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZENABLE));
    message->AddInt32("elementid", static_cast<int32_t>(GetElementId()));
    NotifyHandlers(message, nullptr);
}

void ZCommand::Disable()
{
    mCommandEnabled = false;
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZDISABLE));
    message->AddInt32("elementid", static_cast<int32_t>(GetElementId()));
    NotifyHandlers(message, nullptr);
}

bool ZCommand::IsEnabled()
{
    return mCommandEnabled;
}

void ZCommand::SetEnabled(bool enabled)
{
    mCommandEnabled = enabled;
    NotifyChanged(nullptr, true);
}

void ZCommand::Check()
{
    SetChecked(true);
}

void ZCommand::Uncheck()
{
    SetChecked(false);
}

bool ZCommand::IsChecked()
{
    return mChecked;
}

void ZCommand::SetChecked(bool checked)
{
    mChecked = checked;
    NotifyChanged(nullptr, true);
}

int ZCommand::GetMenuID()
{
    return mMenuId;
}

void ZCommand::SetMenuID(int id)
{
    mMenuId = id;
}

const char* ZCommand::GetLabel()
{
    return mLabel.c_str();
}

void ZCommand::SetLabel(const char* label)
{
    mLabel = label ? label : "";
    NotifyChanged(nullptr, true);
}

void ZCommand::SetMessage(boost::shared_ptr<ZMessage> message)
{
    mMessage = message;
}

boost::shared_ptr<ZMessage> ZCommand::GetMessage()
{
    return mMessage;
}

boost::shared_ptr<ZString> ZCommand::GetTooltip() const
{
    // A fresh copy is made on each call, so a caller cannot alter the command's tooltip.
    return mTooltip ? boost::shared_ptr<ZString>(new ZString(*mTooltip)) : nullptr;
}

ZHandler* ZCommand::ResolveTarget()
{
    ZApp* app = GetApp();
    if (!app)
        return nullptr;
    // Target names are compared exactly; an unknown name or a missing application gives null, and
    // the dispatch then fails.
    if (mTarget == "win")
        return app->GetWindowManager(); // none until a window library installs one
    if (mTarget == "doc")
        return app->GetDocumentManager();
    if (mTarget == "audio")
        return app->GetAudioManager();
    if (mTarget == "app")
        return app;
    if (mTarget == "prefs")
        return app->GetPreferenceManager();
    return nullptr;
}

bool ZCommand::DispatchMessage(const boost::shared_ptr<ZMessage>& message)
{
    if (!message) {
        ZTRACE("ERROR: ZCommand::Dispatch, command '%s' has no message\n", GetName());
        return false;
    }
    ZHandler* receiver = ResolveTarget();
    if (!receiver) {
        ZTRACE("ERROR: ZCommand::Dispatch, No target found for command message\n");
        return false;
    }
    // Handed over by a direct call; true means only that a receiver was found, not what the
    // receiver did with the message.
    receiver->HandleZMessage(message);
    return true;
}

bool ZCommand::Dispatch()
{
    // The receiver gets its own copy, so nothing it adds sticks to the command.
    return DispatchMessage(mMessage ? mMessage->Clone() : nullptr);
}

bool ZCommand::DispatchFromWindow(ZWindowHandle window)
{
    if (!mMessage)
        return DispatchMessage(nullptr);
    boost::shared_ptr<ZMessage> copy = mMessage->Clone();
    // The window goes into the clone under "CmdWindow", never into the command's own message.
    copy->AddHWND("CmdWindow", window);
    return DispatchMessage(copy);
}

void ZCommand::BindElement(boost::shared_ptr<ZDocument> document)
{
    // The old element is left first, so the command is a handler of at most one element at a time,
    // even when the new lookup fails.
    if (mElement) {
        mElement->RemoveHandler(this);
        mElement.reset();
    }
    if (mElementName.empty() || !document)
        return;
    boost::shared_ptr<ZElement> found;
    if (document->FindChildElement(ZString(mElementName.c_str()), found) && found) {
        mElement = found;
        mElement->AddHandler(this);
        // Takes the element's current value at once instead of waiting for its next change.
        FollowElement();
    }
}

void ZCommand::FollowElement()
{
    // Any nonzero discrete value counts as checked, and SetChecked notifies a change each time,
    // even when the state stays the same.
    if (mElement->GetDiscrete() != 0)
        Check();
    else
        Uncheck();
}

void ZCommand::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message)
        return;
    switch (message->mCode) {
    case ZDOCUMENTCHANGED:
    case ZDOCUMENTNEW: {
        boost::shared_ptr<ZDocument> document;
        // A document message without "NewDocument" leaves the current binding as it is.
        if (message->FindDocument("NewDocument", &document))
            BindElement(document);
        break;
    }
    case ZELEMENTCHANGED:
        // Only changes of the bound element, as IsNamedBy decides, move the check state.
        if (mElement && mElement->IsNamedBy(*message))
            FollowElement();
        break;
    default:
        break;
    }
}

} // namespace osmy
