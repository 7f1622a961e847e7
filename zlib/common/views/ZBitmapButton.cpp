/*
 * Implements image buttons that either toggle a bound element's discrete value or run a command on
 * a momentary click, plus a labelled variant that draws text over the picture. The constructor
 * reads state pictures and commands from the XML element, and ExtractHeader and ExtractBody write
 * them back. Mouse, enable, element and document events change the pressed, over and latched flags
 * and then call UpdateStateBitmap, which picks the picture that Draw shows. A flash picture, when
 * given, makes Draw alternate it with the on picture while the button is on, paced by
 * AnimationTick.
 */
#include "ZBitmapButton.h"

#include "ZApp.h"
#include "ZBitmap.h"
#include "ZCommand.h"
#include "ZCommandList.h"
#include "ZElement.h"
#include "ZFrameworkClasses.h"
#include "ZLooper.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZWindow.h"
#include "ZViewXML.h"
#include "ZXMLElement.h"

#include <boost/make_shared.hpp>

#include <cstring>

namespace osmy {

boost::shared_ptr<ZLabelButton> ZLabelButtonCast(const boost::shared_ptr<ZView>& view)
{
    // Returns null when the view is null or is not a ZLabelButton.
    return boost::dynamic_pointer_cast<ZLabelButton>(view);
}

ZBitmapButton::ZBitmapButton(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZControl(element, looper)
{
    ZApp* app = looper != nullptr ? looper->GetApp() : nullptr;
    // Pictures are read in a first pass and actions in a second. A bitmap without a type is
    // skipped, and an unknown type is ignored because SetStateImage returns false.
    viewxml::ForEachChild(element, [&](const boost::shared_ptr<ZXMLElement>& child) {
        if (!child->IsTag("bitmap"))
            return;
        const char* type = child->GetAttribute("type");
        if (type == nullptr)
            return;
        auto image = boost::make_shared<ZBitmap>(child->GetStringAttribute("id"), app);
        SetStateImage(type, image);
    });
    viewxml::ForEachChild(element, [&](const boost::shared_ptr<ZXMLElement>& child) {
        // Actions need the app to look up commands. Each command starts null and stays null unless
        // the lookup fills it, and SetMomentaryCommand makes the button momentary even for a null
        // command.
        if (!child->IsTag("action") || app == nullptr)
            return;
        const char* when = child->GetAttribute("when");
        if (when == nullptr)
            return;
        boost::shared_ptr<ZCommand> command;
        app->GetCommandManager()->FindCommandByNamePtr(child->GetStringAttribute("command"), command);
        if (std::strcmp(when, "OnMomentaryClick") == 0)
            SetMomentaryCommand(command);
        else if (std::strcmp(when, "OnTurnOn") == 0)
            mTurnOnCommand = command;
        else if (std::strcmp(when, "OnTurnOff") == 0)
            mTurnOffCommand = command;
    });
    // This is set after the action pass, so the momentary attribute (absent means false) decides
    // the mode even when an OnMomentaryClick action was read.
    mMomentary = element && element->GetBoolAttribute("momentary");
    // The picture is chosen before sizing. The view takes the off picture's size when there is
    // one.
    UpdateStateBitmap();
    if (mOffImage)
        SetSize(mOffImage->GetWidth(), mOffImage->GetHeight());
}

ZBitmapButton::~ZBitmapButton()
{
    // The command outlives the button: it must not keep a pointer to it.
    if (mMomentaryCommand)
        mMomentaryCommand->RemoveHandler(this);
}

bool ZBitmapButton::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZBitmapButtonClass") == 0)
        return true;
    return ZControl::IsKindOf(className);
}

bool ZBitmapButton::SetStateImage(const char* type, const boost::shared_ptr<ZBitmap>& image)
{
    // Matches type against the table with strcmp, so type must not be null; "over", for example,
    // stores into mOverImage and returns true. Only the flash entry changes mHasFlash, which is
    // set when the image is non-null. No picture is re-chosen here; the callers run
    // UpdateStateBitmap.
    struct Slot {
        const char* type;
        boost::shared_ptr<ZBitmap> ZBitmapButton::*member;
    };
    static const Slot kSlots[] = {
        {"off", &ZBitmapButton::mOffImage},
        {"on", &ZBitmapButton::mOnImage},
        {"press", &ZBitmapButton::mPressImage},
        {"disabled_off", &ZBitmapButton::mDisabledOffImage},
        {"disabled_on", &ZBitmapButton::mDisabledOnImage},
        {"over", &ZBitmapButton::mOverImage},
        {"presswhileon", &ZBitmapButton::mPressWhileOnImage},
        {"presswhileoff", &ZBitmapButton::mPressWhileOffImage},
        {"overwhileon", &ZBitmapButton::mOverWhileOnImage},
        {"overwhileoff", &ZBitmapButton::mOverWhileOffImage},
        {"flash", &ZBitmapButton::mFlashImage},
    };
    for (const Slot& slot : kSlots) {
        if (std::strcmp(type, slot.type) == 0) {
            this->*slot.member = image;
            if (slot.member == &ZBitmapButton::mFlashImage)
                mHasFlash = image != nullptr;
            return true;
        }
    }
    return false;
}

boost::shared_ptr<ZXMLElement> ZBitmapButton::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element = ZControl::ExtractHeader();
    // momentary is written only when true, so an absent attribute reads back as false.
    if (element && mMomentary)
        element->SetAttribute("momentary", "true");
    return element;
}

void ZBitmapButton::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    if (!element)
        return;
    ZControl::ExtractBody(element);
    // Ten picture types are written back; the flash picture is not among them.
    const std::pair<const char*, const boost::shared_ptr<ZBitmap>*> images[] = {
        {"off", &mOffImage},
        {"on", &mOnImage},
        {"press", &mPressImage},
        {"disabled_off", &mDisabledOffImage},
        {"disabled_on", &mDisabledOnImage},
        {"over", &mOverImage},
        {"presswhileon", &mPressWhileOnImage},
        {"presswhileoff", &mPressWhileOffImage},
        {"overwhileon", &mOverWhileOnImage},
        {"overwhileoff", &mOverWhileOffImage},
    };
    for (const auto& [type, image] : images)
        if (*image)
            (*image)->ExtractElement(element, type);
    const std::pair<const char*, const boost::shared_ptr<ZCommand>*> actions[] = {
        {"OnMomentaryClick", &mMomentaryCommand},
        {"OnTurnOn", &mTurnOnCommand},
        {"OnTurnOff", &mTurnOffCommand},
    };
    // Only commands that are set get an action child. The child names the command, which the
    // constructor's lookup uses when reading it back.
    for (const auto& [when, command] : actions) {
        if (!*command)
            continue;
        auto action = boost::make_shared<ZXMLElement>("action");
        action->SetAttribute("when", when);
        action->SetAttribute("command", (*command)->GetName());
        element->WriteChild(action, 1);
    }
}

void ZBitmapButton::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // The momentary command tells its enabling with ZENABLE/ZDISABLE: that
    // changes the button's look, never its own enabled flag.
    if (message && mMomentaryCommand && (message->GetCode() == ZENABLE || message->GetCode() == ZDISABLE)) {
        std::int32_t id = 0;
        // Only an enable change of the momentary command's own element is handled here; every
        // other message goes to ZControl.
        if (message->FindInt32("elementid", &id) && static_cast<std::uint32_t>(id) == mMomentaryCommand->GetElementId()) {
            ElementChanged(mMomentaryCommand.get());
            return;
        }
    }
    ZControl::HandleZMessage(message);
}

void ZBitmapButton::SetMomentary(bool momentary)
{
    mMomentary = momentary;
    UpdateStateBitmap();
}

void ZBitmapButton::SetMomentaryCommand(const boost::shared_ptr<ZCommand>& command)
{
    // The old command drops its handler first, so it keeps no pointer to this button once
    // replaced. A null command clears the handler and still makes the button momentary.
    if (mMomentaryCommand)
        mMomentaryCommand->RemoveHandler(this);
    mMomentaryCommand = command;
    SetMomentary(true);
    if (mMomentaryCommand)
        mMomentaryCommand->AddHandler(this);
}

void ZBitmapButton::SetOffImage(const boost::shared_ptr<ZBitmap>& image)
{
    mOffImage = image;
    UpdateStateBitmap();
}

void ZBitmapButton::SetOnImage(const boost::shared_ptr<ZBitmap>& image)
{
    mOnImage = image;
    UpdateStateBitmap();
}

void ZBitmapButton::SetPressImage(const boost::shared_ptr<ZBitmap>& image)
{
    mPressImage = image;
    UpdateStateBitmap();
}

void ZBitmapButton::SetDisabledOffImage(const boost::shared_ptr<ZBitmap>& image)
{
    mDisabledOffImage = image;
    UpdateStateBitmap();
}

void ZBitmapButton::SetDisabledOnImage(const boost::shared_ptr<ZBitmap>& image)
{
    mDisabledOnImage = image;
    UpdateStateBitmap();
}

bool ZBitmapButton::IsOn()
{
    boost::shared_ptr<ZElement> element = GetElement();
    // No element means off; any discrete value of 1 or more counts as on.
    return element && element->GetDiscrete() >= 1;
}

bool ZBitmapButton::EnabledLook()
{
    return IsEnabled() && (!mMomentaryCommand || mMomentaryCommand->IsEnabled());
}

void ZBitmapButton::SetLatched(bool latched)
{
    // Setting the same latch again does nothing. Latched counts as on for the picture only: IsOn,
    // Flip and the inversion in Draw still read the element.
    if (latched == mLatched)
        return;
    mLatched = latched;
    UpdateStateBitmap();
    Invalidate();
}

void ZBitmapButton::UpdateStateBitmap()
{
    const bool on = IsOn() || mLatched;
    const bool enabled = EnabledLook();
    // The first matching case wins: press, press-while-on or press-while-off, over (only when off
    // and enabled), over-while-on or over-while-off, then the plain on/off pair. Example: pressed
    // and on, with no press picture but a presswhileon one, gives presswhileon. Enabled and on
    // without an on picture shows the off picture. Disabled with neither disabled picture leaves
    // mCurrent as it was.
    if (mPressed && mPressImage)
        mCurrent = mPressImage;
    else if (mPressed && on && mPressWhileOnImage)
        mCurrent = mPressWhileOnImage;
    else if (mPressed && !on && mPressWhileOffImage)
        mCurrent = mPressWhileOffImage;
    else if (mOver && !on && enabled && mOverImage)
        mCurrent = mOverImage;
    else if (mOver && on && mOverWhileOnImage)
        mCurrent = mOverWhileOnImage;
    else if (mOver && !on && mOverWhileOffImage)
        mCurrent = mOverWhileOffImage;
    else if (enabled)
        mCurrent = on && mOnImage ? mOnImage : mOffImage;
    else if (on && mDisabledOnImage)
        mCurrent = mDisabledOnImage;
    else if (mDisabledOffImage)
        mCurrent = mDisabledOffImage;
}

bool ZBitmapButton::CanAct()
{
    // The control's own flag always counts: a disabled button never acts,
    // whatever its commands say; the last present command decides besides.
    bool commands = true;
    // Example: with turn-on enabled and turn-off disabled the result is false, because turn-off
    // comes last.
    for (const auto* command : {&mMomentaryCommand, &mTurnOnCommand, &mTurnOffCommand})
        if (*command)
            commands = (*command)->IsEnabled();
    return IsEnabled() && commands;
}

void ZBitmapButton::Flip()
{
    boost::shared_ptr<ZElement> element = GetElement();
    // The command runs before the element is set. Latching is ignored here: only the element's
    // value decides which way the button flips.
    if (IsOn()) {
        if (mTurnOffCommand)
            mTurnOffCommand->Dispatch();
        if (element)
            element->SetDiscrete(0, false);
    } else {
        if (mTurnOnCommand)
            mTurnOnCommand->Dispatch();
        if (element)
            element->SetDiscrete(1, false);
    }
}

bool ZBitmapButton::Inside(const ZPoint& p) const
{
    ZRect b = GetBounds();
    // All four edges count as inside, right and bottom included: with bounds 0..20, x 20 is
    // inside.
    return b.left <= p.x && p.x <= b.right && b.top <= p.y && p.y <= b.bottom;
}

void ZBitmapButton::MouseDown(const ZPoint&, std::uint32_t)
{
    boost::shared_ptr<ZElement> element = GetElement();
    // A disabled bound element blocks the press even when the control and its commands are
    // enabled.
    if (element && !element->IsEnabled())
        return;
    if (!CanAct())
        return;
    mPressed = true;
    // A toggle flips at once on press. A momentary button tracks the pointer and shows the pressed
    // picture until release.
    if (mMomentary) {
        BeginTracking();
        UpdateStateBitmap();
        Invalidate();
    } else {
        Flip();
    }
}

void ZBitmapButton::MouseUp(const ZPoint& point, std::uint32_t)
{
    // The look always returns to released; only the action depends on the
    // enabled state, and only a press on this button (a gesture) released by the
    // user can act: a drag the window ended (closed, capture lost) runs nothing.
    ZWindow* window = GetWindow();
    const bool interrupted = window && window->IsEndingInterruptedTracking();
    // acts is computed before tracking ends below. A toggle never acts here, because acts needs
    // mMomentary.
    const bool acts = mMomentary && IsTracking() && !interrupted && IsEnabled() && Inside(point);
    mPressed = false;
    // The element flips inside its edit gesture.
    if (acts && !mMomentaryCommand)
        Flip();
    UpdateStateBitmap();
    if (IsTracking())
        EndTracking();
    Invalidate();
    // The command runs once the gesture has ended (and the pointer is free): it may run a
    // modal dialog, during which the editor may be closed, and a gesture ended by the close
    // would otherwise end again and run the command once more.
    if (acts && mMomentaryCommand && mMomentaryCommand->IsEnabled())
        mMomentaryCommand->Dispatch();
}

void ZBitmapButton::MouseMoved(const ZPoint& point, std::uint32_t)
{
    if (!mMomentary || !IsTracking())
        return;
    // While tracking, the pressed picture follows the pointer, so dragging out of the button shows
    // it released.
    mPressed = Inside(point);
    UpdateStateBitmap();
    Invalidate();
}

void ZBitmapButton::MouseEntered(const ZPoint&)
{
    mOver = true;
    // Redraws only when some over picture exists, since no other picture depends on mOver.
    if (mOverImage || mOverWhileOnImage || mOverWhileOffImage) {
        UpdateStateBitmap();
        Invalidate();
    }
}

void ZBitmapButton::MouseLeft()
{
    mOver = false;
    // A toggle's release may land outside it, where it never hears of it.
    if (!mMomentary && mPressed) {
        mPressed = false;
        UpdateStateBitmap();
        Invalidate();
    }
    if (mOverImage || mOverWhileOnImage || mOverWhileOffImage) {
        UpdateStateBitmap();
        Invalidate();
    }
}

void ZBitmapButton::ElementChanged(ZElement*)
{
    boost::shared_ptr<ZBitmap> before = mCurrent;
    UpdateStateBitmap();
    // Invalidates only when the picture actually changed and the view is attached, so value
    // changes that keep the same picture cost no redraw.
    if (mCurrent != before && IsAttached()) {
        Invalidate();
        MarkSubtreeForRedraw();
    }
}

void ZBitmapButton::ElementAttached()
{
    // A newly bound element decides the look at once, not at its first change.
    ZControl::ElementAttached();
    UpdateStateBitmap();
}

void ZBitmapButton::DocumentChanged()
{
    // With no document nothing is updated.
    if (GetDocument() != nullptr) {
        UpdateStateBitmap();
        Invalidate();
    }
}

void ZBitmapButton::SetEnabled(bool enabled)
{
    ZControl::SetEnabled(enabled);
    UpdateStateBitmap();
    Invalidate();
}

void ZBitmapButton::Draw(const ZRect&)
{
    if (mCurrent) {
        DrawBitmap(mCurrent, ZPoint(0, 0));
        // The inversion follows the element's state only, not the latch.
        if (mInvertWhenOn && IsOn()) {
            ZRect b = GetBounds();
            InvertRect(b.left, b.top, b.right, b.bottom);
        }
    } else {
        // Without any picture, a one-pixel outline marks the button's area, with the bottom and
        // right sides on the last row and column.
        int w = GetWidth();
        int h = GetHeight();
        DrawLine(0, 0, w, 0);
        DrawLine(w - 1, 0, w - 1, h - 1);
        DrawLine(w - 1, h - 1, 0, h - 1);
        DrawLine(0, h - 1, 0, 0);
    }
    if (!mHasFlash)
        return;
    // The swap happens after drawing, so the next draw shows the other picture. Flashing starts on
    // the first draw while on, with the tick count reset to 0. It stops on the first draw while
    // off, where UpdateStateBitmap restores the normal picture.
    if (mFlashing) {
        // Each draw while flashing swaps the on picture with the flash picture.
        if (mCurrent == mOnImage)
            mCurrent = mFlashImage;
        else if (mCurrent == mFlashImage)
            mCurrent = mOnImage;
    }
    const bool on = IsOn();
    if (!mFlashing && on) {
        SetAnimated(true);
        mFlashing = true;
        mTickCount = 0;
    } else if (mFlashing && !on) {
        SetAnimated(false);
        mFlashing = false;
        UpdateStateBitmap();
    }
}

void ZBitmapButton::AnimationTick()
{
    // Invalidates on ticks 0, 7, 14 and so on, so the picture swaps once every seven ticks, and
    // the first tick after flashing starts redraws at once.
    if (mTickCount % 7 == 0)
        Invalidate();
    ++mTickCount;
}

// ---------------------------------------------------------------------------

ZLabelButton::ZLabelButton(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZBitmapButton(element, looper)
{
    // The texts come from an unnamed label child. Each missing text stays empty, and the alignment
    // defaults to 0.
    if (auto label = viewxml::FindNamedChild(element, "label", nullptr)) {
        if (const char* t = label->GetAttribute("text"))
            mText = ZString(t);
        const std::pair<const char*, ZString*> texts[] = {
            {"on_text", &mOnText},
            {"press_text", &mPressText},
            {"disabledOff_text", &mDisabledOffText},
            {"disabledOn_text", &mDisabledOnText},
            {"over_text", &mOverText},
            {"pressedWhileOn_text", &mPressedWhileOnText},
            {"pressedWhileOff_text", &mPressedWhileOffText},
        };
        for (const auto& [name, text] : texts)
            if (const char* t = label->GetAttribute(name))
                *text = ZString(t);
        mLabelAlign = viewxml::ReadAlign(label, 0);
    }
    // mHasLabelFrame records whether a labelframe rect was read, so that GetLabelFrame can fall
    // back to the bounds.
    mHasLabelFrame = viewxml::ReadRect(viewxml::FindNamedChild(element, "rect", "labelframe"), mLabelFrame);
    const std::pair<const char*, ZColor*> colours[] = {
        {"labeloncolor", &mLabelOnColor},
        {"labeloffcolor", &mLabelOffColor},
        {"disabledcolor", &mDisabledColor},
    };
    for (const auto& [name, colour] : colours)
        if (auto c = viewxml::FindNamedChild(element, "color", name))
            *colour = ZColor(c);
}

ZLabelButton::~ZLabelButton() = default;

bool ZLabelButton::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZLabelButtonClass") == 0)
        return true;
    return ZBitmapButton::IsKindOf(className);
}

ZRect ZLabelButton::GetLabelFrame() const
{
    return mHasLabelFrame ? mLabelFrame : GetBounds();
}

void ZLabelButton::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    if (!element)
        return;
    // The label child always carries text and align, and the state texts only when non-empty; when
    // AlignName gives null, center is written.
    auto label = boost::make_shared<ZXMLElement>("label");
    label->SetStringAttribute("text", mText);
    const std::pair<const char*, const ZString*> texts[] = {
        {"on_text", &mOnText},
        {"press_text", &mPressText},
        {"disabledOff_text", &mDisabledOffText},
        {"disabledOn_text", &mDisabledOnText},
        {"over_text", &mOverText},
        {"pressedWhileOn_text", &mPressedWhileOnText},
        {"pressedWhileOff_text", &mPressedWhileOffText},
    };
    for (const auto& [name, text] : texts)
        if (!text->IsEmpty())
            label->SetStringAttribute(name, *text);
    label->SetAttribute("align", viewxml::AlignName(mLabelAlign) ? viewxml::AlignName(mLabelAlign) : "center");
    element->WriteChild(label, 1);
    // The label frame is always written, as the bounds when none was read, so reading the result
    // back sets mHasLabelFrame. All three colours are always written as well.
    ZRect f = GetLabelFrame();
    auto rect = boost::make_shared<ZXMLElement>("rect");
    rect->SetAttribute("name", "labelframe");
    rect->SetIntAttribute("left", f.left);
    rect->SetIntAttribute("top", f.top);
    rect->SetIntAttribute("width", f.right - f.left);
    rect->SetIntAttribute("height", f.bottom - f.top);
    element->WriteChild(rect, 1);
    const std::pair<const char*, const ZColor*> colours[] = {
        {"labeloncolor", &mLabelOnColor},
        {"labeloffcolor", &mLabelOffColor},
        {"disabledcolor", &mDisabledColor},
    };
    for (const auto& [name, colour] : colours) {
        auto c = boost::make_shared<ZXMLElement>("color");
        c->SetAttribute("name", name);
        viewxml::WriteColor(c, *colour);
        element->WriteChild(c, 1);
    }
    // The bitmap button's pictures and actions are written after the label children.
    ZBitmapButton::ExtractBody(element);
}

void ZLabelButton::SetLabelText(const ZString& text)
{
    mText = text;
    Invalidate();
}

ZString ZLabelButton::ChooseText()
{
    // The press and over texts follow the pressed and over states.
    const bool on = IsOn();
    const bool disabled = !IsEnabled();
    const bool pressed = IsPressed();
    // The first non-empty text in this order wins, so on_text hides the disabled, over and
    // pressed-while texts whenever the button is on. Example: on and disabled, with both on_text
    // and disabledOn_text set, shows on_text. When nothing matches, mText is used.
    if (on && !mOnText.IsEmpty())
        return mOnText;
    if (pressed && !mPressText.IsEmpty())
        return mPressText;
    if (!on && disabled && !mDisabledOffText.IsEmpty())
        return mDisabledOffText;
    if (on && disabled && !mDisabledOnText.IsEmpty())
        return mDisabledOnText;
    if (IsOver() && !mOverText.IsEmpty())
        return mOverText;
    if (pressed && on && !mPressedWhileOnText.IsEmpty())
        return mPressedWhileOnText;
    if (pressed && !on && !mPressedWhileOffText.IsEmpty())
        return mPressedWhileOffText;
    return mText;
}

void ZLabelButton::Draw(const ZRect& update)
{
    // The picture is drawn first and the text on top of it.
    ZBitmapButton::Draw(update);
    const bool on = IsOn();
    SetPenColor(on ? mLabelOnColor : mLabelOffColor);
    // The disabled colour overrides both the on and the off colour.
    if (!IsEnabled())
        SetPenColor(mDisabledColor);
    ZRect frame = GetLabelFrame();
    // When on, the text moves down one pixel.
    if (on)
        frame.top += 1;
    DrawString(ChooseText(), frame, 0, mLabelAlign, 0);
}

} // namespace osmy
