/*
 * Tests ZRadioButton and ZRadioButtonGroup. The button tests check which of six images shows as
 * the mouse enters, presses and releases, and as the button turns on or is disabled. They also
 * check that only an enabled release sends the button's ZRADIOBUTTONPRESSED message to its
 * handler. The group tests build a group from XML, bind a discrete element and check four things:
 * one button per choice inside a ZBox, selection passing through the element, disabling and
 * out-of-range values, and the parsing of the orient and labellocation attributes.
 */
#include "ControlTestSupport.h"

#include "ZBitmap.h"
#include "ZBox.h"
#include "ZRadioButton.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

// Every image is 8 x 6. The buttons' sizes below take 6 or 8 from these bitmaps.
boost::shared_ptr<ZBitmap> Image()
{
    return boost::shared_ptr<ZBitmap>(new ZBitmap(8, 6, static_cast<ZDrawingContext*>(nullptr), 0, false));
}

// A handler that keeps what the buttons report.
class GroupStub : public ZView
{
public:
    // Stands in for the group: it counts ZRADIOBUTTONPRESSED messages and still hands every
    // message to ZView.
    explicit GroupStub(ZLooper* looper) : ZView("group", looper, 0) {}
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message && message->GetCode() == ZRADIOBUTTONPRESSED)
            ++presses;
        ZView::HandleZMessage(message);
    }
    int presses = 0;
};

class ZRadioButtonTest : public ControlTest
{
protected:
    boost::shared_ptr<ZRadioButton> MakeButton(ZHandler* group)
    {
        // Rebuilt on each call, so a test that resets one image later changes only its own copy.
        images = {Image(), Image(), Image(), Image(), Image(), Image()};
        // The press message names button 0. The group tests show that a press message without a
        // "button" entry is rejected.
        auto message = boost::make_shared<ZMessage>(ZRADIOBUTTONPRESSED);
        message->AddInt32("button", 0);
        auto button = boost::shared_ptr<ZRadioButton>(
            new ZRadioButton("b", message, group, ZString("One"), images, 1, 1, &app, 60, 20));
        // Placed at (10, 10), so window point (12, 12) is on the button.
        button->SetFrameOrigin(ZPoint(10, 10));
        return button;
    }
    ZRadioButton::Images images;
};

TEST_F(ZRadioButtonTest, ImageFollowsTheState)
{
    GroupStub group(&app);
    auto button = MakeButton(&group);
    Add(button);
    EXPECT_EQ(button->GetWidth(), 60);
    EXPECT_EQ(button->GetHeight(), 6);
    EXPECT_EQ(button->GetCurrentImage(), images.off.get());

    button->MouseEntered(ZPoint(1, 1));
    EXPECT_EQ(button->GetCurrentImage(), images.over.get());
    Press(12, 12);
    EXPECT_EQ(button->GetCurrentImage(), images.pressed.get());
    // The press message is delivered only after Drain, so the count is checked after it.
    Release(12, 12);
    Drain();
    EXPECT_EQ(group.presses, 1);
    EXPECT_EQ(button->GetCurrentImage(), images.over.get());
    button->SetOn(true); // over a selected button the on image stays
    EXPECT_EQ(button->GetCurrentImage(), images.on.get());

    // A disabled button that is on shows the disabled-on image.
    button->SetEnabled(false);
    EXPECT_EQ(button->GetCurrentImage(), images.disabledOn.get());
    Press(12, 12);
    Release(12, 12);
    Drain();
    EXPECT_EQ(group.presses, 1); // disabled: ignored
    // The disabled button ignored the press and never became the tracking view.
    EXPECT_EQ(window->GetTrackingView(), nullptr);

    // Without a disabled-on image the disabled-off one shows; without either the last stays.
    images.disabledOn.reset();
    auto second = boost::shared_ptr<ZRadioButton>(new ZRadioButton(
        "c", button->GetMessage(), &group, ZString("Two"), images, 0, 0, &app, 60, 20));
    second->SetOn(true);
    second->SetEnabled(false);
    EXPECT_EQ(second->GetCurrentImage(), images.disabledOff.get());
    EXPECT_EQ(second->GetWidth(), 8);
    EXPECT_EQ(second->GetHeight(), 20);
}

class ZRadioButtonGroupTest : public ControlTest
{
protected:
    // The group XML has a 100 x 60 frame at (10, 10), off and on bitmaps, and 50 x 20 button
    // bounds. The attributes go into the view tag.
    boost::shared_ptr<ZRadioButtonGroup> MakeGroup(const std::string& attributes)
    {
        return boost::shared_ptr<ZRadioButtonGroup>(new ZRadioButtonGroup(
            ParseWindowElement("<view name=\"g\" class=\"ZRadioButtonGroupClass\" " + attributes +
                               "><rect name=\"bounds\" left=\"10\" top=\"10\" width=\"100\" height=\"60\"/>"
                               "<bitmap type=\"off\" id=\"TestBackground.png\"/>"
                               "<bitmap type=\"on\" id=\"TestButton_On.png\"/>"
                               "<rect name=\"buttonbounds\" left=\"0\" top=\"0\" width=\"50\" height=\"20\"/>"
                               "</view>"),
            &app));
    }
};

TEST_F(ZRadioButtonGroupTest, SelectionGoesThroughTheElement)
{
    auto group = MakeGroup("orient=\"vertical\"");
    auto element = MakeElement("Mode", "int32value=\"0\"", "ZDISCRETE",
                               "<discrete name=\"Off\"/><discrete name=\"On\"/>");
    Add(group, element);
    // Queued messages are handled before the buttons are inspected.
    Drain();
    ASSERT_TRUE(group->GetBox());
    ASSERT_EQ(group->GetBox()->CountSubviews(), 2);
    ZRadioButton* off = group->GetButton(0);
    ZRadioButton* on = group->GetButton(1);
    EXPECT_EQ(off->GetLabel().ToStdString(), "Off");
    EXPECT_EQ(on->GetLabel().ToStdString(), "On");
    EXPECT_TRUE(off->IsOn());
    EXPECT_FALSE(on->IsOn());

    // The press reaches the group through the queue; the change notice moves the selection.
    const ZRect frame = on->GetWindowFrame();
    // Clicks the centre of the "On" button's frame in window coordinates.
    Click((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    // Two queue passes: the first carries the press to the group, which sets the element, and the
    // second carries the element's change back to the buttons.
    EXPECT_EQ(element->GetDiscrete(), 0);
    Drain();
    EXPECT_EQ(element->GetDiscrete(), 1);
    Drain();
    EXPECT_FALSE(off->IsOn());
    EXPECT_TRUE(on->IsOn());

    // Disabling the element disables every button; a value outside the choices selects none.
    element->Disable(false);
    // Disabling the element reaches the buttons through the queue.
    Drain();
    EXPECT_FALSE(off->IsEnabled());
    EXPECT_FALSE(on->IsEnabled());
    element->SetDiscrete(-1, false); // no choice
    Drain();
    EXPECT_FALSE(off->IsOn() || on->IsOn());

    // A press with no "button" entry makes the group throw kFailed with the message "Button not
    // found".
    auto bad = boost::make_shared<ZMessage>(ZRADIOBUTTONPRESSED);
    try {
        group->HandleZMessage(bad);
        ADD_FAILURE() << "a press without a button was taken";
    } catch (const ZException& e) {
        EXPECT_EQ(e.GetCode(), ZException::kFailed);
        EXPECT_EQ(e.GetMessage().ToStdString(), "Button not found");
    }
}

TEST_F(ZRadioButtonGroupTest, OrientationAndLabelLocation)
{
    struct Case {
        const char* attributes;
        int orientation;
        int location;
    };
    // Orientation 1 is vertical and is the default; an unknown value such as "diagonal" also gives
    // 1. The label location defaults by orientation: 1 for vertical and 0 for horizontal. "right"
    // gives 1 and "below" gives 0.
    const Case cases[] = {{"", 1, 1},
                          {"orient=\"horizontal\"", 0, 0},
                          {"orient=\"horizontal\" labellocation=\"right\"", 0, 1},
                          {"orient=\"vertical\" labellocation=\"below\"", 1, 0},
                          {"orient=\"diagonal\"", 1, 1},
                          // Other locations change nothing: "horizontal" keeps its labels below.
                          {"orient=\"horizontal\" labellocation=\"none\"", 0, 0}};
    for (const Case& c : cases) {
        auto group = MakeGroup(c.attributes);
        EXPECT_EQ(group->GetOrientation(), c.orientation) << c.attributes;
        EXPECT_EQ(group->GetLabelLocation(), c.location) << c.attributes;
    }
    // Side by side: the second button starts right of the first.
    auto group = MakeGroup("orient=\"horizontal\" labellocation=\"right\"");
    Add(group, MakeElement("Mode", "", "ZDISCRETE", "<discrete name=\"A\"/><discrete name=\"B\"/>"));
    // A horizontal group lays its buttons side by side, so the second button's left edge is at or
    // past the first one's right edge.
    EXPECT_GE(group->GetButton(1)->GetFrame().left, group->GetButton(0)->GetFrame().right);
}

} // namespace
} // namespace osmy
