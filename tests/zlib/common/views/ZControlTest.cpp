/*
 * These tests check ZControl through a small subclass, TrackingControl, built by Make from a view
 * element 40 by 20 at (10, 10) on the test app's looper. The cases cover the default nudge step
 * for a range, refusing or clamping nudges at the ends, position/value mapping, enabling from a
 * bound element, queued messages, header output, and ending a gesture that was disabled or
 * destroyed while held. Notices and messages are queued, so most checks call Drain before reading
 * counters or values.
 */
#include "ControlTestSupport.h"

#include "ZException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace osmy {
namespace {

using namespace test;

// A momentary control: tracks while the button is held, acts on release when enabled.
class TrackingControl : public ZControl
{
public:
    TrackingControl(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZControl(element, looper) {}
    TrackingControl(const char* name, const ZRect& frame, const boost::shared_ptr<ZMessage>& message, ZLooper* looper)
        : ZControl(name, frame, message, looper)
    {
    }
    // Tracking starts only when enabled, so a disabled control never becomes the window's tracking
    // view on a press.
    void MouseDown(const ZPoint&, std::uint32_t) override
    {
        if (IsEnabled())
            BeginTracking();
    }
    // Enabled state is checked again at release, so a control disabled mid-gesture ends with
    // actions still 0.
    void MouseUp(const ZPoint&, std::uint32_t) override
    {
        if (IsEnabled())
            ++actions;
    }
    // Only code 7777 is counted, and the message is then passed to the base class so its own
    // handling still runs.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override
    {
        if (message && message->GetCode() == 7777)
            ++ownMessages;
        ZControl::HandleZMessage(message);
    }
    int actions = 0;
    int ownMessages = 0;
};

class ZControlTest : public ControlTest
{
protected:
    // Attributes are spliced into the view tag, for example nudgeamount="0.5". The bounds put the
    // control at (10, 10) to (50, 30), so Press(20, 20) lands on it.
    boost::shared_ptr<TrackingControl> Make(const std::string& attributes = "")
    {
        return boost::shared_ptr<TrackingControl>(new TrackingControl(
            ParseWindowElement("<view name=\"c\" class=\"X\" " + attributes +
                               "><rect name=\"bounds\" left=\"10\" top=\"10\" width=\"40\" height=\"20\"/></view>"),
            &app));
    }
};

TEST_F(ZControlTest, DefaultNudgeAmountFollowsTheRange)
{
    // A NaN maximum is used below to check the fallback step.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* control;
        const char* element;
        const char* type;
        // Expected: a span of 1 gives 0.1, a span of 100 (-90 to 10) gives 1.0, and a span of 99.5
        // still gives 0.1. An explicit nudgeamount wins, and a discrete element gives 0.
        float expected;
    } const cases[] = {
        {"", "min=\"0\" max=\"1\"", "ZFLOAT", 0.1f},
        {"", "min=\"-90\" max=\"10\"", "ZFLOAT", 1.0f},
        {"", "min=\"0\" max=\"99.5\"", "ZFLOAT", 0.1f},
        {"nudgeamount=\"0.5\"", "min=\"0\" max=\"1\"", "ZFLOAT", 0.5f},
        {"", "", "ZDISCRETE", 0.0f},
    };
    for (const Case& c : cases) {
        auto control = Make(c.control);
        control->SetElement(MakeElement("e", c.element, c.type));
        EXPECT_FLOAT_EQ(control->GetNudgeAmount(), c.expected) << c.control << " " << c.element << " " << c.type;
    }
    auto control = Make();
    auto element = MakeElement("e", "min=\"0\" max=\"1\"");
    // With a NaN maximum the step falls back to 1.0 rather than NaN.
    element->SetRange(0.0f, nan, true);
    control->SetElement(element);
    EXPECT_FLOAT_EQ(control->GetNudgeAmount(), 1.0f);
}

TEST_F(ZControlTest, NudgeRefusesAStepPastAnEndWherePercentClamps)
{
    auto control = Make();
    auto element = MakeElement("Gain", "min=\"0\" max=\"1\" floatvalue=\"0.95\"");
    auto counter = boost::make_shared<ZNoticeCounter>(&app);
    counter->SetElement(element);
    control->SetElement(element);
    // The counter is zeroed after binding so that only the nudges below are counted.
    Drain();
    counter->notices = 0;

    // One 0.1 step from 0.95 would give 1.05, past max 1, so the whole step is refused and no
    // notice goes out.
    control->Nudge(1); // 1.05: refused
    Drain();
    EXPECT_FLOAT_EQ(control->GetValue(), 0.95f);
    EXPECT_EQ(counter->notices, 0);

    // Two steps down: 0.95 - 0.2 = 0.75, with one notice.
    control->Nudge(-2);
    Drain();
    EXPECT_NEAR(control->GetValue(), 0.75f, 1e-6);
    EXPECT_EQ(counter->notices, 1);

    control->SetValue(0.95f);
    // 10 % of a range of 1 is 0.1, so 0.95 would reach 1.05; percent nudges clamp this to 1.0
    // instead of refusing it.
    control->NudgeByPercent(10); // beyond the end: to the end
    Drain();
    EXPECT_FLOAT_EQ(control->GetValue(), 1.0f);
    int before = counter->notices;
    control->NudgeByPercent(10); // at the end: nothing
    control->NudgeByPercent(0);
    Drain();
    EXPECT_EQ(counter->notices, before);

    // A value that is not a number is refused.
    control->SetValue(std::numeric_limits<float>::quiet_NaN());
    // Infinity is refused as well, so the value stays at the 1.0 left by the percent nudge.
    control->SetValue(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(control->GetValue(), 1.0f);

    // One wheel notch up is 1 % of the range.
    control->SetValue(0.5f);
    // A wheel notch adds 0.01 (1 % of 0..1). The second call differs only in its third argument
    // and moves back down by the same amount.
    control->NudgeByWheel(ZPoint(0, 0), 0, 1, 1);
    EXPECT_NEAR(control->GetValue(), 0.51f, 1e-6);
    control->NudgeByWheel(ZPoint(0, 0), 0, 0, 1);
    EXPECT_NEAR(control->GetValue(), 0.50f, 1e-6);

    // A discrete element is never nudged; percent nudges let its exception through.
    auto discrete = MakeElement("d", "", "ZDISCRETE");
    control->SetElement(discrete);
    // Nudge returns quietly on a discrete element, but NudgeByPercent and GetValue throw
    // ZException.
    control->Nudge(1);
    EXPECT_THROW(control->NudgeByPercent(10), ZException);
    EXPECT_THROW(control->GetValue(), ZException);
}

TEST_F(ZControlTest, PositionAndValueConversions)
{
    auto control = Make();
    // Unbound: both pass their argument through.
    EXPECT_FLOAT_EQ(control->PositionToValue(0.25f, false), 0.25f);
    EXPECT_FLOAT_EQ(control->ValueToPosition(7.0f, true), 7.0f);
    // Unbound, GetValue reads 0 and SetValue has no effect.
    EXPECT_FLOAT_EQ(control->GetValue(), 0.0f);
    control->SetValue(3.0f); // nothing to set

    control->SetElement(MakeElement("e", "min=\"-20\" max=\"20\""));
    struct Case
    {
        float in;
        bool reversed;
        float toValue;
        float toPosition;
    } const cases[] = {
        {0.25f, false, -10.0f, 0.50625f},
        {0.25f, true, 10.0f, 0.49375f},
        {-10.0f, true, 420.0f, 0.75f},
        {1.5f, false, 40.0f, 0.5375f}, // not limited
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(control->PositionToValue(c.in, c.reversed), c.toValue) << c.in << " " << c.reversed;
        EXPECT_FLOAT_EQ(control->ValueToPosition(c.in, c.reversed), c.toPosition) << c.in << " " << c.reversed;
    }
}

TEST_F(ZControlTest, ElementEnablesAndDisablesTheControlOnly)
{
    auto control = Make();
    auto child = boost::make_shared<TrackingControl>("child", ZRect(0, 0, 5, 5), boost::shared_ptr<ZMessage>(), &app);
    control->AddSubview(child);
    auto element = MakeElement("Gain", "min=\"0\" max=\"1\"");
    Add(control, element);
    window->UpdateNow();

    // The disable arrives as a queued notice, so Drain must run before the state is checked.
    element->Disable(false);
    Drain();
    EXPECT_FALSE(control->IsEnabled());
    EXPECT_TRUE(child->IsEnabled()); // not passed on to subviews
    // Damage shows that a redraw was scheduled for the change.
    EXPECT_TRUE(Native().HasDamage());

    control->SetEnabled(true); // the last one wins
    EXPECT_TRUE(control->IsEnabled());
    EXPECT_FALSE(element->IsEnabled());
}

TEST_F(ZControlTest, SendMessageGoesThroughAQueue)
{
    auto message = boost::make_shared<ZMessage>(7777);
    // The control is built with message code 7777, which TrackingControl counts.
    auto control = boost::make_shared<TrackingControl>("c", ZRect(0, 0, 10, 10), message, &app);
    EXPECT_EQ(control->GetMessage(), message);
    // SendMessage only posts; HandleZMessage runs during Drain.
    control->SendMessage();
    EXPECT_EQ(control->ownMessages, 0);
    Drain();
    EXPECT_EQ(control->ownMessages, 1);

    // Bound: the element gets it, not the control.
    control->SetElement(MakeElement("e", "min=\"0\" max=\"1\""));
    control->SendMessage();
    Drain();
    EXPECT_EQ(control->ownMessages, 1);
}

TEST_F(ZControlTest, ExtractHeaderAlwaysWritesTheNudgeAmount)
{
    auto control = Make();
    auto header = control->ExtractHeader();
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->HasAttribute("nudgeamount"));
    EXPECT_FLOAT_EQ(header->GetFloatAttribute("nudgeamount"), 0.0f);
    EXPECT_STREQ(control->GetClassNameString().ToStdString().c_str(), "ZControlClass");
    EXPECT_TRUE(control->IsKindOf("ZControlClass"));
    EXPECT_TRUE(control->IsKindOf("ZViewClass"));
}

TEST_F(ZControlTest, DisabledWhileHeldStillEndsTheGestureOnRelease)
{
    auto control = Make();
    auto element = MakeElement("Gain", "min=\"0\" max=\"1\"");
    Add(control, element);

    Press(20, 20);
    ASSERT_EQ(window->GetTrackingView(), control.get());
    ASSERT_TRUE(Native().HasCapture());
    // Disabling while held must not strand capture or the tracking view; the release still ends
    // the gesture.
    control->SetEnabled(false);
    Release(20, 20);
    Drain();
    EXPECT_EQ(window->GetTrackingView(), nullptr);
    EXPECT_FALSE(Native().HasCapture());
    EXPECT_FALSE(control->IsTracking());
    EXPECT_EQ(control->actions, 0);
    // Exactly one begin/end edit pair reaches the app and one pair reaches the host.
    EXPECT_EQ(app.edits, (std::vector<std::string>{"begin Gain", "end Gain"}));
    EXPECT_EQ(host->calls, (std::vector<std::string>{"begin 0", "end 0"}));

    // A control dying mid-gesture closes its edit too.
    app.edits.clear();
    control->SetEnabled(true);
    Press(20, 20);
    // The control is removed and destroyed while tracking, with no release; its destruction must
    // still close the edit.
    window->GetRootView()->RemoveSubview(control);
    control.reset();
    EXPECT_EQ(window->GetTrackingView(), nullptr);
    EXPECT_EQ(app.edits, (std::vector<std::string>{"begin Gain", "end Gain"}));
}

} // namespace
} // namespace osmy
