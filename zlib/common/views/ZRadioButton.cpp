/*
 * Implements radio buttons and the group control that builds them from a discrete element. The
 * group reads its state images, button bounds, orientation and label placement from XML. When an
 * element is attached, the group rebuilds a box with one button per discrete value, and each
 * button carries a ZRADIOBUTTONPRESSED message holding its index. A press posts that message to
 * the group, which writes the index into the element. Change and attach messages then run
 * ShowSelection, which turns every button off, turns on the one at the element's value and copies
 * the element's enabled state to all of them.
 */
#include "ZRadioButton.h"

#include "ZBitmap.h"
#include "ZBox.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZXMLElement.h"

#include <cstring>

namespace osmy {

// ---------------------------------------------------------------------------
// ZRadioButton

ZRadioButton::ZRadioButton(const char* name, const boost::shared_ptr<ZMessage>& message, ZHandler* group,
                           const ZString& label, const Images& images, int orientation, int labelPosition,
                           ZLooper* looper, int groupWidth, int groupHeight)
    : ZControl(name, message, looper), mGroup(group), mLabel(label), mImages(images), mCurrent(images.off),
      mOrientation(orientation), mLabelPosition(labelPosition)
{
    const int w = mImages.off ? mImages.off->GetWidth() : 0;
    const int h = mImages.off ? mImages.off->GetHeight() : 0;
    // Orientation 1 (the group's "vertical") makes the button the group's width and the off
    // image's height; any other value makes it the image's width and the group's height. Without
    // an off image the image side is 0. ZRadioButtonGroup::ElementAttached resizes every button to
    // the button bounds afterwards.
    if (mOrientation == 1)
        SetSize(groupWidth, h);
    else
        SetSize(w, groupHeight);
}

ZRadioButton::~ZRadioButton() = default;

bool ZRadioButton::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZRadioButtonClass") == 0)
        return true;
    return ZControl::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZRadioButton::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZRadioButton::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZRadioButton::SetOn(bool on)
{
    // Sets only this button; keeping a single button on is left to
    // ZRadioButtonGroup::ShowSelection.
    mOn = on;
    UpdateImage();
    Invalidate();
}

void ZRadioButton::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // The group sends ZRADIOOFF to every button before turning the selected one on; every other
    // code goes to the base handler.
    if (message && message->GetCode() == ZRADIOOFF) {
        SetOn(false);
        return;
    }
    ZControl::HandleZMessage(message);
}

void ZRadioButton::SetEnabled(bool enabled)
{
    // The base call comes first so UpdateImage reads the new enabled state.
    ZControl::SetEnabled(enabled);
    UpdateImage();
    Invalidate();
}

void ZRadioButton::UpdateImage()
{
    // Pressed wins over every other state, even disabled. The hover image shows only on an enabled
    // button that is off. An enabled button shows on, or off when it has no on image. A disabled,
    // on button without a disabled-on image shows disabled-off. With neither disabled image,
    // mCurrent keeps what it held.
    if (mPressed && mImages.pressed)
        mCurrent = mImages.pressed;
    else if (mOver && !mOn && IsEnabled() && mImages.over)
        mCurrent = mImages.over;
    else if (IsEnabled())
        mCurrent = (mOn && mImages.on) ? mImages.on : mImages.off;
    else if (mOn && mImages.disabledOn)
        mCurrent = mImages.disabledOn;
    else if (mImages.disabledOff)
        mCurrent = mImages.disabledOff;
}

void ZRadioButton::MouseEntered(const ZPoint&)
{
    mOver = true;
    UpdateImage();
    Invalidate();
}

void ZRadioButton::MouseLeft()
{
    mOver = false;
    UpdateImage();
    Invalidate();
}

void ZRadioButton::MouseDown(const ZPoint&, std::uint32_t)
{
    if (!IsEnabled())
        return;
    // The button never switches itself on: the group writes the message's index into the element,
    // and only ShowSelection turns buttons on. A clone is posted so that each press sends its own
    // message.
    if (mGroup && GetMessage())
        mGroup->PostMessage(GetMessage()->Clone());
    mPressed = true;
    BeginTracking();
    UpdateImage();
    Invalidate();
}

void ZRadioButton::MouseUp(const ZPoint&, std::uint32_t)
{
    // Disabled while held the press still ends, so the pressed image never sticks.
    mPressed = false;
    UpdateImage();
    EndTracking();
    Invalidate();
}

void ZRadioButton::Draw(const ZRect&)
{
    const int width = GetWidth();
    const int height = GetHeight();
    const int imageWidth = mImages.off ? mImages.off->GetWidth() : 0;
    const int imageHeight = mImages.off ? mImages.off->GetHeight() : 0;
    ZRect r = GetBounds();
    int x = 0;
    int y = 0;
    int align = 1;
    // Orientation 1 with label position 0 matches no case, so the image stays top-left and the
    // label covers the bounds. For vertical with the label on the right, the label starts 4 pixels
    // past the image. Its top moves so its middle meets the image's middle as measured from the
    // top of the bounds; a 16-pixel image and a 12-pixel label move it down 2.
    if (mOrientation == 1 && mLabelPosition == 1) {
        const int labelHeight = static_cast<int>(GetTextHeight(mLabel));
        r.left = imageWidth + 4;
        r.top += imageHeight / 2 - labelHeight / 2;
        y = (height - imageHeight) / 2;
    } else if (mOrientation == 0 && mLabelPosition == 1) {
        const int labelHeight = static_cast<int>(GetTextHeight(mLabel));
        r.left = imageWidth + 4;
        r.top = (height - labelHeight) / 2;
    } else if (mOrientation == 0 && mLabelPosition == 0) {
        r.top = imageHeight + 4;
        x = (width - imageWidth) / 2;
        align = 0;
    }
    if (mCurrent)
        DrawBitmapAt(mCurrent.get(), x, y);
    DrawString(mLabel, r, 0, align, 0);
}

// ---------------------------------------------------------------------------
// ZRadioButtonGroup

ZRadioButtonGroup::ZRadioButtonGroup(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZControl(element, looper)
{
    // Without an element the group keeps its defaults: vertical, labels on the right, no images
    // and empty button bounds.
    if (!element)
        return;
    const int count = element->CountChildren();
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (!child)
            continue;
        // Each bitmap child fills the image slot named by its type. Unknown or missing types are
        // skipped, and a later child of the same type replaces an earlier one.
        if (child->IsTag("bitmap")) {
            const char* type = child->GetAttribute("type");
            const char* id = child->GetAttribute("id");
            if (!type)
                continue;
            boost::shared_ptr<ZBitmap>* slot = nullptr;
            if (std::strcmp(type, "off") == 0)
                slot = &mImages.off;
            else if (std::strcmp(type, "on") == 0)
                slot = &mImages.on;
            else if (std::strcmp(type, "disabled_off") == 0)
                slot = &mImages.disabledOff;
            else if (std::strcmp(type, "disabled_on") == 0)
                slot = &mImages.disabledOn;
            else if (std::strcmp(type, "over") == 0)
                slot = &mImages.over;
            else if (std::strcmp(type, "pressed") == 0)
                slot = &mImages.pressed;
            if (slot)
                slot->reset(new ZBitmap(ZString(id ? id : ""), GetApp()));
        } else if (child->IsTag("rect") && child->AttributeEquals("name", "buttonbounds")) {
            const int left = child->GetIntAttribute("left");
            const int top = child->GetIntAttribute("top");
            // Stored by corners: left 2, top 3, width 20 and height 10 become (2, 3, 22, 13).
            mButtonBounds =
                ZRect(left, top, left + child->GetIntAttribute("width"), top + child->GetIntAttribute("height"));
        }
    }
    // orient sets the orientation and a default label location. labellocation overrides that
    // default whichever attribute comes first, so horizontal with right gives 0 and 1.
    if (element->AttributeEquals("orient", "vertical")) {
        mOrientation = 1;
        mLabelLocation = 1;
    } else if (element->AttributeEquals("orient", "horizontal")) {
        mOrientation = 0;
        mLabelLocation = 0;
    }
    if (element->AttributeEquals("labellocation", "below"))
        mLabelLocation = 0;
    else if (element->AttributeEquals("labellocation", "right"))
        mLabelLocation = 1;
}

ZRadioButtonGroup::~ZRadioButtonGroup() = default;

bool ZRadioButtonGroup::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZRadioButtonGroupClass") == 0)
        return true;
    return ZControl::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZRadioButtonGroup::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element = ZControl::ExtractHeader();
    if (element) {
        // Inverse of the constructor's mapping: 1 becomes vertical or right, and any other value
        // becomes horizontal or below.
        element->SetAttribute("orient", mOrientation == 1 ? "vertical" : "horizontal");
        element->SetAttribute("labellocation", mLabelLocation == 1 ? "right" : "below");
    }
    return element;
}

void ZRadioButtonGroup::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    if (!element)
        return;
    ZControl::ExtractBody(element);
    const std::pair<const char*, const boost::shared_ptr<ZBitmap>*> images[] = {
        {"off", &mImages.off},   {"on", &mImages.on},           {"disabled_off", &mImages.disabledOff},
        {"disabled_on", &mImages.disabledOn}, {"pressed", &mImages.pressed}, {"over", &mImages.over}};
    for (const auto& [type, image] : images)
        if (*image)
            (*image)->ExtractElement(element, type);
    // The bounds go back as width and height, the form the constructor reads.
    auto rect = boost::shared_ptr<ZXMLElement>(new ZXMLElement("rect"));
    rect->SetAttribute("name", "buttonbounds");
    rect->SetIntAttribute("left", mButtonBounds.left);
    rect->SetIntAttribute("top", mButtonBounds.top);
    rect->SetIntAttribute("width", mButtonBounds.right - mButtonBounds.left);
    rect->SetIntAttribute("height", mButtonBounds.bottom - mButtonBounds.top);
    element->WriteChild(rect, 0);
}

ZRadioButton* ZRadioButtonGroup::GetButton(int index) const
{
    boost::shared_ptr<ZView> view;
    // A missing box, an index past the subviews, or a subview that is not a radio button each give
    // null.
    if (!mBox || !mBox->GetSubview(index, view))
        return nullptr;
    return dynamic_cast<ZRadioButton*>(view.get());
}

void ZRadioButtonGroup::ElementAttached()
{
    // The old box is removed first, so reattaching never leaves two sets of buttons.
    if (mBox) {
        RemoveSubview(mBox);
        mBox.reset();
    }
    boost::shared_ptr<ZElement> element = GetElement();
    // Only a discrete element gets buttons; any other type leaves the group empty.
    if (!element || element->GetType() != ZDISCRETE)
        return;
    mBox.reset(new ZBox("radiobox", GetBounds(), mOrientation, ZBox::kPackCentre, GetLooper()));
    AddSubview(mBox);
    const int width = mButtonBounds.right - mButtonBounds.left;
    const int height = mButtonBounds.bottom - mButtonBounds.top;
    const int count = element->CountDiscreteValues();
    for (int i = 0; i < count; ++i) {
        // The index added here is what a press writes into the element. A choice without a string
        // gets an empty label.
        auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZRADIOBUTTONPRESSED));
        message->AddInt32("button", i);
        boost::shared_ptr<ZString> label = element->GetDiscreteString(i);
        auto button = boost::shared_ptr<ZRadioButton>(
            new ZRadioButton("radiobutton", message, this, label ? *label : ZString(""), mImages, mOrientation,
                             mLabelLocation, GetLooper(), GetWidth(), GetHeight()));
        button->SetFont(GetFont());
        button->SetPenColor(GetPenColor());
        button->SetSize(width, height);
        if (!GetToolTip().ToStdString().empty())
            button->SetToolTip(GetToolTip());
        mBox->AddSubview(button);
    }
    mBox->SetSize(GetWidth(), GetHeight());
}

void ZRadioButtonGroup::AttachedToWindow()
{
    if (mBox)
        mBox->SetSize(GetWidth(), GetHeight());
}

void ZRadioButtonGroup::ShowSelection()
{
    // All buttons go off first, through a direct call rather than a post, so after the next step
    // at most one button is on.
    if (mBox) {
        for (int i = 0, n = mBox->CountSubviews(); i < n; ++i)
            if (ZRadioButton* button = GetButton(i))
                button->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZRADIOOFF)));
    }
    boost::shared_ptr<ZElement> element = GetElement();
    if (!element || !mBox)
        return;
    // A value outside the choices selects no button.
    if (ZRadioButton* on = GetButton(element->GetDiscrete()))
        on->SetOn(true);
    for (int i = 0, n = mBox->CountSubviews(); i < n; ++i)
        if (ZRadioButton* button = GetButton(i))
            button->SetEnabled(element->IsEnabled());
}

void ZRadioButtonGroup::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message) {
        ZControl::HandleZMessage(message);
        return;
    }
    switch (message->GetCode()) {
    case ZELEMENTCHANGED:
    case ZATTACHEDTOELEMENT:
        ShowSelection();
        return;
    case ZRADIOBUTTONPRESSED: {
        std::int32_t button = 0;
        // A press message without its index is an error. The buttons are not touched here.
        if (!message->FindInt32("button", &button))
            ZTHROW(ZException::kFailed, "Button not found");
        if (boost::shared_ptr<ZElement> element = GetElement())
            element->SetDiscrete(button, false);
        return;
    }
    case ZENABLE:
    case ZDISABLE:
        // Forwarded to each button, whose handler passes them to its base class; the group does
        // not pass them to its own base.
        if (mBox)
            for (int i = 0, n = mBox->CountSubviews(); i < n; ++i)
                if (ZRadioButton* button = GetButton(i))
                    button->HandleZMessage(message);
        return;
    default:
        ZControl::HandleZMessage(message);
        return;
    }
}

} // namespace osmy
