/*
 * Exercises ZBitmapButton and ZLabelButton through the ControlTest fixture. Each test builds a
 * button from XML with Make and attaches it with Add, usually together with a two-valued element
 * from Toggle. It then feeds pointer events (Move, Press, Release, Click) and checks three things:
 * the pixel at (25, 25), the commands that ran, and the calls recorded on host. Runs counts the
 * commands in app.codes. SetUp registers three named commands whose distinct message ids (ZSAVE,
 * ZPLAY, ZSAVEAS) let a test tell which action fired. Most checks come after a Drain call.
 */
#include "ControlTestSupport.h"

#include "ZBitmapButton.h"
#include "ZCommand.h"
#include "ZCommandList.h"
#include "ZFrameworkClasses.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace osmy {
namespace {

using namespace test;

// Opaque, mutually distinct colours, so one pixel read is enough to tell which state image is
// being drawn.
const ZColor kRed(255, 0, 0, 255);
const ZColor kGreen(0, 255, 0, 255);
const ZColor kBlue(0, 0, 255, 255);
const ZColor kGrey(128, 128, 128, 255);
const ZColor kYellow(255, 255, 0, 255);

class ZBitmapButtonTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // Actions in the button XML name these commands. "Off" posts ZSAVEAS, so Runs(ZSAVEAS)
        // counts turn-off actions, and Runs(ZPLAY) counts turn-on actions.
        app.AddCommandList(ParseWindowElement(
            "<commandlist><command name=\"Save\" target=\"app\"><message id=\"ZSAVE\"/></command>"
            "<command name=\"On\" target=\"app\"><message id=\"ZPLAY\"/></command>"
            "<command name=\"Off\" target=\"app\"><message id=\"ZSAVEAS\"/></command></commandlist>"));
    }
    // The result starts empty and is returned as FindCommand left it, so callers test it before
    // use.
    boost::shared_ptr<ZCommand> Command(const char* name)
    {
        boost::shared_ptr<ZCommand> command;
        app.GetCommandManager()->FindCommand(ZString(name), command);
        return command;
    }
    // A button at (20, 20), 10 x 10 once its off image is set.
    template <class T = ZBitmapButton>
    boost::shared_ptr<T> Make(const std::string& attributes, const std::string& inner = "",
                              const char* cls = "ZBitmapButtonClass")
    {
        // The attributes go on the view tag, and the inner elements follow the bounds rect. That
        // rect spans x and y from 20 to 30, so (25, 25) is the button's middle and (60, 60) or
        // (70, 70) lie outside it.
        return FromXML<T>(std::string("<view name=\"b\" class=\"") + cls + "\" " + attributes +
                          "><rect name=\"bounds\" left=\"20\" top=\"20\" width=\"10\" height=\"10\"/>" + inner +
                          "</view>");
    }
    // Counts every occurrence of the code, e.g. 1 after one completed momentary click bound to
    // Save.
    int Runs(int code) { return static_cast<int>(std::count(app.codes.begin(), app.codes.end(), code)); }
    boost::shared_ptr<ZElement> Toggle(const std::string& attrs = "")
    {
        // A discrete element with two values, 0 named "off" and 1 named "on". attrs such as
        // int32value set its starting value, which is 0 when none is given.
        return MakeElement("Switch", attrs, "ZDISCRETE", "<discrete name=\"off\"/><discrete name=\"on\"/>");
    }
};

TEST_F(ZBitmapButtonTest, MomentaryWalkRunsTheCommandOnceOnReleaseInside)
{
    auto button = Make("momentary=\"true\"", "<action when=\"OnMomentaryClick\" command=\"Save\"/>");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->IsMomentary());
    button->SetStateImage("off", Solid(10, 10, kRed));
    button->SetStateImage("over", Solid(10, 10, kGreen));
    button->SetPressImage(Solid(10, 10, kBlue));
    // Rebuilds the drawn bitmap from the images set just above, before anything is shown.
    button->UpdateStateBitmap();
    Add(button, Toggle());
    // Before any pointer event, the idle off image is drawn.
    EXPECT_EQ(Pixel(25, 25), Word(kRed));

    // One step of the walk: the event kind, its position, the colour expected at (25, 25)
    // afterwards, and the ZSAVE count expected so far.
    struct Step
    {
        const char* what;
        char act; // m move, p press, r release
        int x, y;
        ZColor shown;
        int runs;
    } const walk[] = {
        {"enter", 'm', 25, 25, kGreen, 0},
        {"press", 'p', 25, 25, kBlue, 0},
        {"drag out", 'm', 60, 60, kGreen, 0},
        {"drag in", 'm', 29, 29, kBlue, 0},
        {"release inside", 'r', 30, 30, kGreen, 1},
    };
    // While held, leaving the button shows the over image and coming back shows the press image.
    // The release at (30, 30), on the button's far corner, still counts as inside, and only that
    // release runs Save.
    for (const Step& s : walk) {
        if (s.act == 'm')
            Move(s.x, s.y);
        else if (s.act == 'p')
            Press(s.x, s.y);
        else
            Release(s.x, s.y);
        Drain();
        EXPECT_EQ(Pixel(25, 25), Word(s.shown)) << s.what;
        EXPECT_EQ(Runs(ZSAVE), s.runs) << s.what;
    }
    // The host saw one begin and end pair for element 0 and no set call, so a momentary click
    // leaves the element's value alone.
    EXPECT_EQ(host->calls, (std::vector<std::string>{"begin 0", "end 0"}));
    EXPECT_EQ(window->GetTrackingView(), nullptr);

    // Pressed and released outside: nothing runs.
    Press(25, 25);
    // A press inside followed by a release outside leaves the count at 1 and the button unpressed.
    Move(70, 70);
    Release(70, 70);
    Drain();
    EXPECT_EQ(Runs(ZSAVE), 1);
    EXPECT_FALSE(button->IsPressed());
}

// The over and press images are chosen by whether the element is on: value 0 uses the whileoff
// pair, value 1 the whileon pair.
TEST_F(ZBitmapButtonTest, StateImagesFollowOnOverAndPress)
{
    const ZColor kOverOn(10, 20, 30, 255), kOverOff(40, 50, 60, 255), kPressOn(70, 80, 90, 255),
        kPressOff(100, 110, 120, 255);
    struct Case
    {
        int value;
        ZColor idle, over, pressed;
    } const cases[] = {
        {0, kRed, kOverOff, kPressOff},
        {1, kGreen, kOverOn, kPressOn},
    };
    for (const Case& c : cases) {
        auto button = Make("momentary=\"true\"");
        button->SetOffImage(Solid(10, 10, kRed));
        button->SetOnImage(Solid(10, 10, kGreen));
        button->SetStateImage("overwhileon", Solid(10, 10, kOverOn));
        button->SetStateImage("overwhileoff", Solid(10, 10, kOverOff));
        button->SetStateImage("presswhileon", Solid(10, 10, kPressOn));
        button->SetStateImage("presswhileoff", Solid(10, 10, kPressOff));
        // The case's value becomes the element's starting value, which also picks the idle image
        // (red for 0, green for 1).
        Add(button, Toggle("int32value=\"" + std::to_string(c.value) + "\""));
        EXPECT_EQ(Pixel(25, 25), Word(c.idle)) << c.value;
        Move(25, 25);
        EXPECT_EQ(Pixel(25, 25), Word(c.over)) << c.value;
        Press(25, 25);
        EXPECT_EQ(Pixel(25, 25), Word(c.pressed)) << c.value;
        // Releasing outside and then moving away returns the button to its idle look.
        Release(70, 70);
        Move(70, 70);
        EXPECT_EQ(Pixel(25, 25), Word(c.idle)) << c.value;
        // Removing the button means the next case's button is the only view under (25, 25).
        window->GetRootView()->RemoveSubview(button);
    }
}

TEST_F(ZBitmapButtonTest, ALatchedButtonLooksOnWhateverItsElementHolds)
{
    // Latching forces the on image even when the element holds 0. Unlatched, the look follows the
    // value again, so the {1, false} case is still green.
    const struct {
        int value;
        bool latched;
        ZColor look;
    } cases[] = {{0, false, kRed}, {0, true, kGreen}, {1, true, kGreen}, {1, false, kGreen}};
    for (const auto& c : cases) {
        auto button = Make("");
        button->SetOffImage(Solid(10, 10, kRed));
        button->SetOnImage(Solid(10, 10, kGreen));
        boost::shared_ptr<ZElement> element = Toggle("int32value=\"" + std::to_string(c.value) + "\"");
        Add(button, element);
        button->SetLatched(c.latched);
        EXPECT_EQ(Pixel(25, 25), Word(c.look)) << c.value << " " << c.latched;
        EXPECT_EQ(element->GetDiscrete(), c.value) << "the latch leaves the element alone";
        button->SetLatched(false);
        EXPECT_EQ(Pixel(25, 25), Word(c.value ? kGreen : kRed)) << "unlatched again";
        window->GetRootView()->RemoveSubview(button);
    }
}

// The press lands at (150, 80), off the button, so the later release on it does not complete a
// click.
TEST_F(ZBitmapButtonTest, ReleaseWithoutAPressOnTheButtonRunsNothing)
{
    auto button = Make("momentary=\"true\"", "<action when=\"OnMomentaryClick\" command=\"Save\"/>");
    Add(button);
    Press(150, 80);
    Release(25, 25);
    Drain();
    EXPECT_EQ(Runs(ZSAVE), 0);
}

// The disabled-off image replaces the off image while the command is disabled, and the click
// neither presses the button nor starts tracking.
TEST_F(ZBitmapButtonTest, DisabledCommandDisablesTheLookAndTheAction)
{
    auto button = Make("momentary=\"true\"", "<action when=\"OnMomentaryClick\" command=\"Save\"/>");
    button->SetOffImage(Solid(10, 10, kRed));
    button->SetDisabledOffImage(Solid(10, 10, kGrey));
    Add(button);
    auto save = Command("Save");
    save->Disable();
    Drain();
    EXPECT_EQ(Pixel(25, 25), Word(kGrey));
    EXPECT_TRUE(button->IsEnabled()); // the command changes the look, not the control's own flag
    Click(25, 25);
    Drain();
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(Runs(ZSAVE), 0);
    EXPECT_EQ(window->GetTrackingView(), nullptr);

    // Re-enabling the command restores the off image, and the next click runs Save once.
    save->Enable();
    Drain();
    EXPECT_EQ(Pixel(25, 25), Word(kRed));
    Click(25, 25);
    Drain();
    EXPECT_EQ(Runs(ZSAVE), 1);
}

// A non-momentary button changes its element on the press itself and runs the matching OnTurnOn or
// OnTurnOff command at once.
TEST_F(ZBitmapButtonTest, ToggleFlipsAtThePressAndOnlyAutomates)
{
    auto button = Make("", "<action when=\"OnTurnOn\" command=\"On\"/><action when=\"OnTurnOff\" command=\"Off\"/>");
    EXPECT_FALSE(button->IsMomentary());
    button->SetOffImage(Solid(10, 10, kRed));
    button->SetOnImage(Solid(10, 10, kGreen));
    auto element = Toggle();
    Add(button, element);

    Press(25, 25);
    // Checked with no Drain, so both the value change and ZPLAY are already recorded at the press.
    EXPECT_EQ(element->GetDiscrete(), 1); // before the release
    EXPECT_EQ(Runs(ZPLAY), 1);
    EXPECT_TRUE(button->IsPressed());
    Release(25, 25);
    EXPECT_FALSE(button->IsPressed());
    Drain();
    EXPECT_EQ(Pixel(25, 25), Word(kGreen));

    Click(25, 25);
    Drain();
    EXPECT_EQ(element->GetDiscrete(), 0);
    EXPECT_EQ(Runs(ZSAVEAS), 1);
    EXPECT_EQ(Pixel(25, 25), Word(kRed));
    // Each flip reaches the host as a single set call, with no begin and end pair around it.
    EXPECT_EQ(host->calls, (std::vector<std::string>{"set 0 1", "set 0 0"}));

    // A disabled element ignores presses whatever the button's own flag says.
    element->Disable(false);
    Drain();
    button->SetEnabled(true);
    Click(25, 25);
    Drain();
    EXPECT_EQ(element->GetDiscrete(), 0);
    EXPECT_EQ(Runs(ZPLAY), 1);
}

// Disabling the button mid-press does not strand the gesture. The release still clears tracking
// and capture and closes the host's edit pair, but Save does not run.
TEST_F(ZBitmapButtonTest, DisabledWhileHeldStillEndsTheGestureOnRelease)
{
    auto button = Make("momentary=\"true\"", "<action when=\"OnMomentaryClick\" command=\"Save\"/>");
    button->SetOffImage(Solid(10, 10, kRed));
    button->SetPressImage(Solid(10, 10, kBlue));
    Add(button, Toggle());
    Press(25, 25);
    ASSERT_EQ(window->GetTrackingView(), button.get());
    button->SetEnabled(false);
    Release(25, 25);
    Drain();
    EXPECT_EQ(window->GetTrackingView(), nullptr);
    EXPECT_FALSE(Native().HasCapture());
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(Runs(ZSAVE), 0);
    EXPECT_EQ(host->calls, (std::vector<std::string>{"begin 0", "end 0"}));
}

TEST_F(ZBitmapButtonTest, AGestureTheWindowEndsRunsNoCommand)
{
    // Held on the button when the pointer is taken away, and when the window closes: the
    // gesture ends (look, capture, edit) without a release, so nothing runs.
    for (bool close : {false, true}) {
        auto button = Make("momentary=\"true\"", "<action when=\"OnMomentaryClick\" command=\"Save\"/>");
        auto element = Toggle();
        Add(button, element);
        Press(25, 25);
        ASSERT_EQ(window->GetTrackingView(), button.get());
        // The first pass simulates losing pointer capture, and the second destroys the native
        // window under the held button.
        if (close)
            window->DestroyNativeWindow();
        else
            Native().OnCaptureLost();
        Drain();
        EXPECT_EQ(window->GetTrackingView(), nullptr) << close;
        EXPECT_FALSE(button->IsPressed()) << close;
        EXPECT_EQ(Runs(ZSAVE), 0) << close;
        // The window is not left stuck in its interrupted-tracking state after either kind of
        // ending.
        EXPECT_FALSE(window->IsEndingInterruptedTracking());
        if (close)
            break;
        // The next whole click runs it, once.
        Press(25, 25);
        Release(25, 25);
        Drain();
        EXPECT_EQ(Runs(ZSAVE), 1);
        // Clearing the recorded codes lets the closing pass expect a ZSAVE count of 0 again.
        app.codes.clear();
    }
}

// The action names an unknown command, so GetMomentaryCommand is empty. The momentary button then
// sets its element to 1 on release instead of on the press.
TEST_F(ZBitmapButtonTest, MomentaryWithoutCommandFlipsItsElement)
{
    auto button = Make("momentary=\"true\"", "<action when=\"OnMomentaryClick\" command=\"Missing\"/>");
    EXPECT_FALSE(button->GetMomentaryCommand());
    auto element = Toggle();
    Add(button, element);
    Press(25, 25);
    EXPECT_EQ(element->GetDiscrete(), 0);
    Release(25, 25);
    EXPECT_EQ(element->GetDiscrete(), 1);
    Drain();
    // One gesture: the value change reaches the host inside its edit pair, once.
    EXPECT_EQ(host->calls, (std::vector<std::string>{"begin 0", "set 0 1", "end 0"}));
}

// CountHandlers shows the button registering with its momentary command. Replacing the command
// moves the registration, and destroying the button at the end of the inner scope removes it.
TEST_F(ZBitmapButtonTest, DestroyedButtonLeavesItsCommand)
{
    auto save = Command("Save");
    const int before = save->CountHandlers();
    {
        auto button = Make("", "<action when=\"OnMomentaryClick\" command=\"Save\"/>");
        EXPECT_EQ(save->CountHandlers(), before + 1);
        button->SetMomentaryCommand(Command("On")); // leaves Save, joins On
        EXPECT_EQ(save->CountHandlers(), before);
        EXPECT_EQ(Command("On")->CountHandlers(), 1);
    }
    EXPECT_EQ(Command("On")->CountHandlers(), 0);
    Command("On")->Disable(); // nothing posts to the dead button
    Drain();
}

// The element starts on and a flash image is set, so the button flashes between the on image and
// the flash image as animation ticks arrive.
TEST_F(ZBitmapButtonTest, FlashAlternatesEverySeventhTick)
{
    auto button = Make("");
    button->SetOffImage(Solid(10, 10, kRed));
    button->SetOnImage(Solid(10, 10, kGreen));
    button->SetStateImage("flash", Solid(10, 10, kYellow));
    auto element = Toggle("int32value=\"1\"");
    Add(button, element);
    std::vector<std::uint32_t> shown;
    // Twenty-two ticks, reading the centre pixel after each one.
    for (int tick = 0; tick < 22; ++tick) {
        window->AnimationTick();
        shown.push_back(Pixel(25, 25));
    }
    const std::uint32_t g = Word(kGreen), y = Word(kYellow);
    // The first paint (after tick 0) starts flashing; from then on every 7th
    // tick repaints (ticks 1, 8, 15), each draw showing the picture and
    // swapping it for the next.
    std::vector<std::uint32_t> expected(8, g);
    // After the eight green reads for ticks 0-7 come seven yellow reads (ticks 8-14) and seven
    // green ones (ticks 15-21), 8 + 7 + 7 = 22 in all.
    expected.insert(expected.end(), 7, y);
    expected.insert(expected.end(), 7, g);
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(button->IsFlashing());

    // Once the element is turned off, flashing and animation both stop, and the forced repaint
    // shows the off image.
    element->SetDiscrete(0, false);
    Drain();
    window->UpdateNow();
    EXPECT_FALSE(button->IsFlashing());
    EXPECT_FALSE(button->GetAnimated());
    EXPECT_EQ(Pixel(25, 25), Word(kRed));
}

// Image types and action names are matched exactly. "Press" and "onmomentaryclick" are not
// recognised, so they neither configure the button nor come back out of ExtractBody.
TEST_F(ZBitmapButtonTest, DescriptionReadsImagesAndActionsExactly)
{
    auto button = Make("",
                       "<bitmap type=\"off\" id=\"TestButton_On.png\"/><bitmap type=\"Press\" id=\"TestBackground.png\"/>"
                       "<action when=\"onmomentaryclick\" command=\"Save\"/><action when=\"OnTurnOn\" command=\"On\"/>");
    EXPECT_EQ(button->GetWidth(), 4); // sized to its off image
    EXPECT_EQ(button->GetHeight(), 4);
    EXPECT_FALSE(button->IsMomentary());
    EXPECT_FALSE(button->GetMomentaryCommand());

    auto body = boost::make_shared<ZXMLElement>("view");
    button->ExtractBody(body);
    auto bitmap = body->FindFirstChild("bitmap");
    ASSERT_TRUE(bitmap);
    EXPECT_STREQ(bitmap->GetAttribute("type"), "off");
    EXPECT_EQ(body->CountChildrenWithTag("bitmap"), 1);
    auto action = body->FindFirstChild("action");
    ASSERT_TRUE(action);
    EXPECT_STREQ(action->GetAttribute("when"), "OnTurnOn");
    EXPECT_STREQ(action->GetAttribute("command"), "On");
    // The header leaves momentary out when it is false.
    EXPECT_FALSE(button->ExtractHeader()->HasAttribute("momentary"));

    // The header writes momentary out as "true" when it is set.
    EXPECT_EQ(Make("momentary=\"true\"")->ExtractHeader()->GetAttribute("momentary"), std::string("true"));
}

// ChooseText picks over_text while hovered, on_text when the element is on, and disabledOff_text
// when disabled and off, falling back to the main text. SetLabelText replaces that main text.
TEST_F(ZBitmapButtonTest, LabelButtonTextsFollowTheState)
{
    auto button = Make<ZLabelButton>(
        "", "<label text=\"Main\" on_text=\"On\" over_text=\"Over\" disabledOff_text=\"Dim\" press_text=\"Down\"/>",
        "ZLabelButtonClass");
    ASSERT_TRUE(button);
    // ZLabelButtonCast returns the same pointer for a label button and an empty one for a plain
    // bitmap button.
    EXPECT_EQ(ZLabelButtonCast(button), button);
    EXPECT_FALSE(ZLabelButtonCast(Make("")));
    auto element = Toggle();
    Add(button, element);
    EXPECT_EQ(button->ChooseText().ToStdString(), "Main");
    Move(25, 25);
    EXPECT_EQ(button->ChooseText().ToStdString(), "Over");
    element->SetDiscrete(1, false);
    EXPECT_EQ(button->ChooseText().ToStdString(), "On");
    element->SetDiscrete(0, false);
    button->SetEnabled(false);
    EXPECT_EQ(button->ChooseText().ToStdString(), "Dim");
    button->SetLabelText(ZString("Renamed"));
    button->SetEnabled(true);
    // Moving off the button clears the over state, so the replaced main text shows.
    Move(150, 80);
    EXPECT_EQ(button->ChooseText().ToStdString(), "Renamed");
}

// Red text over a white image inside a 60 x 30 button at (20, 20) shows where the label is drawn.
TEST_F(ZBitmapButtonTest, LabelIsDrawnInItsFrameAndColour)
{
    auto button = FromXML<ZLabelButton>(
        "<view name=\"b\" class=\"ZLabelButtonClass\"><rect name=\"bounds\" left=\"20\" top=\"20\" width=\"60\" "
        "height=\"30\"/><label text=\"MMM\" align=\"left\"/><rect name=\"labelframe\" left=\"2\" top=\"4\" "
        "width=\"30\" height=\"20\"/><color name=\"labeloffcolor\" red=\"255\" green=\"0\" blue=\"0\" alpha=\"255\"/></view>");
    ASSERT_TRUE(button);
    // The frame given as left 2, top 4, width 30, height 20 comes back as ZRect(2, 4, 32, 24),
    // that is, right and bottom edges.
    EXPECT_EQ(button->GetLabelFrame(), ZRect(2, 4, 32, 24));
    button->SetOffImage(Solid(60, 30, ZColor(255, 255, 255, 255)));
    Add(button);
    // Scans the half-open area [l, r) x [t, b), treating bits 16-23 of each pixel as red and bits
    // 8-15 as green. It reports true at the first strongly red, weakly green pixel.
    auto reddish = [this](int l, int t, int r, int b) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) {
                std::uint32_t p = Pixel(x, y);
                if (((p >> 16) & 0xff) > 150 && ((p >> 8) & 0xff) < 120)
                    return true;
            }
        return false;
    };
    // The label frame offset by the button's origin (20, 20): from (22, 24) to (52, 44).
    EXPECT_TRUE(reddish(22, 24, 52, 44));   // inside the label frame
    EXPECT_FALSE(reddish(54, 20, 80, 50));  // right of it: left aligned text stays in the frame
}

} // namespace
} // namespace osmy
