#pragma once

#include "ZElement.h"
#include "ZMessage.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace osmy {

class ZDocument;
class ZXMLElement;

// A named action from the description: a message, the receiver that gets it
// ("win", "doc", "audio", "app" or "prefs"), and its presentation (menu label
// and id, hot key, tool tip, enabled and checked states). It may follow a
// discrete element of the current document, which drives its checked state.
class ZCommand : public ZElement {
public:
    // Modifier codes of hot keys.
    static constexpr int kModifierNone = 1;
    static constexpr int kModifierShift = 2;
    static constexpr int kModifierControl = 16;

    // The looper is the application that owns the command list.
    ZCommand(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZCommand() override;

    // ZDOCUMENTCHANGED / ZDOCUMENTNEW with "NewDocument": binds to that
    // document; ZELEMENTCHANGED of the bound element: follows its value.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    // Enable and Disable notify with ZENABLE / ZDISABLE; the other setters
    // with a deferred change notice.
    virtual void Enable();
    virtual void Disable();
    virtual bool IsEnabled();
    virtual void SetEnabled(bool enabled);
    virtual void Check();
    virtual void Uncheck();
    virtual bool IsChecked();
    virtual void SetChecked(bool checked);
    virtual int GetMenuID();
    virtual void SetMenuID(int id);
    virtual const char* GetLabel();
    // Null stores the empty text.
    virtual void SetLabel(const char* label);
    virtual void SetMessage(boost::shared_ptr<ZMessage> message);
    virtual boost::shared_ptr<ZMessage> GetMessage();
    // Hands a copy of the message at once to the receiver; false (and a
    // trace) without a receiver or without a message. A missing document or
    // preference manager throws the application's ZException.
    virtual bool Dispatch();
    virtual void BindElement(boost::shared_ptr<ZDocument> document);

    // Dispatch with "CmdWindow" added to the copy: the window that issued a menu command.
    bool DispatchFromWindow(ZWindowHandle window);

    uint8_t GetHotKey() const { return mHotKey; }
    int GetModifiers() const { return mModifiers; }
    boost::shared_ptr<ZString> GetTooltip() const;
    const std::string& GetTarget() const { return mTarget; }
    const std::string& GetElementName() const { return mElementName; }
    boost::shared_ptr<ZElement> GetBoundElement() const { return mElement; }

    // The element's label operations stay visible beside the menu label.
    using ZElement::GetLabel;
    using ZElement::SetLabel;

private:
    bool DispatchMessage(const boost::shared_ptr<ZMessage>& message);
    ZHandler* ResolveTarget();
    void FollowElement();

    bool mCommandEnabled = true;
    bool mChecked = false;
    boost::shared_ptr<ZString> mTooltip;
    uint8_t mHotKey = 0;
    int mModifiers = kModifierNone;
    std::string mLabel;
    int mMenuId = 0;
    std::string mTarget;
    boost::shared_ptr<ZMessage> mMessage;
    boost::shared_ptr<ZElement> mElement;
    std::string mElementName;
};

} // namespace osmy
