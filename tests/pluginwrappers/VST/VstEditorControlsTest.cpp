// The product's editor in purlane_vst.so as a host shows it: a host window on an Xvfb server of
// the test's own, the editor opened into it and given idle time from this (the host's) thread,
// while the module's service thread pumps X. The user is XTest input from the test's own
// connection: typed numbers, tool tips, the adaptive settings at opening, help that cannot open.

#include "pluginwrappers/VST/VstEditorXFixture.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

// Xlib last: its macros must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace osmy::test {
namespace {

#ifdef PURLANE_EDITOR_BUILT

// Window coordinates of the editor's controls (450 x 452; pages at 8, 81, a tool's well at 12, 210).
struct Spot
{
    int x, y;
};
constexpr Spot kLaunchTab{24, 420};
constexpr Spot kBroadbandTab{291, 431};
constexpr Spot kShowToolTips{318, 92};
constexpr Spot kHelpButton{346, 62};
constexpr Spot kAttackValue{378, 271};
constexpr Spot kSpeedKnob{328, 244};
constexpr Spot kSpeedValue{330, 271};
constexpr Spot kBandSlider{12 + 9 + 23 * 5 + 5, 210 + 29 + 60};
constexpr Spot kNowhere{200, 20}; // the branding strip: no tool tip
constexpr Spot kHumTab{97, 431};
constexpr Spot kHumFrequencyValue{190, 283};
constexpr Spot kHumQValue{190, 306};

class VstEditorControlsTest : public VstEditorXFixture
{
protected:

    // The shown override-redirect windows (tool tips) and their names.
    struct TopWindow
    {
        Window window = 0;
        std::string name;
        int height = 0;
        bool overrideRedirect = false;
    };
    std::vector<TopWindow> ShownTopWindows()
    {
        std::vector<TopWindow> shown;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // The module's thread may destroy a window between the list and the questions about it
        // (an error would end the process): the server answers for one moment.
        XGrabServer(mX);
        struct Ungrab
        {
            Display* x;
            ~Ungrab()
            {
                XUngrabServer(x);
                XSync(x, False);
            }
        } ungrab{mX};
        if (!XQueryTree(mX, DefaultRootWindow(mX), &root, &parent, &children, &count))
            return shown;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(mX, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            TopWindow top;
            top.window = children[i];
            top.height = attributes.height;
            top.overrideRedirect = attributes.override_redirect != 0;
            char* name = nullptr;
            if (XFetchName(mX, children[i], &name) && name) {
                top.name = name;
                XFree(name);
            }
            shown.push_back(top);
        }
        if (children)
            XFree(children);
        return shown;
    }
    // A box of the editor's goes over it (centred on it) and belongs to the host's window.
    void ExpectOverTheEditor(Window box)
    {
        Window owner = 0;
        EXPECT_TRUE(XGetTransientForHint(mX, box, &owner));
        EXPECT_EQ(owner, mHost);
        auto centre = [&](Window window) {
            XWindowAttributes attributes{};
            XGetWindowAttributes(mX, window, &attributes);
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(mX, window, DefaultRootWindow(mX), 0, 0, &x, &y, &child);
            return std::pair<int, int>(x + attributes.width / 2, y + attributes.height / 2);
        };
        const auto [boxX, boxY] = centre(box);
        const auto [editorX, editorY] = centre(Editor());
        EXPECT_NEAR(boxX, editorX, 1);
        EXPECT_NEAR(boxY, editorY, 1);
    }
    std::string ShownTip()
    {
        for (const TopWindow& top : ShownTopWindows())
            if (top.overrideRedirect)
                return top.name;
        return std::string();
    }
    int ShownTipHeight()
    {
        for (const TopWindow& top : ShownTopWindows())
            if (top.overrideRedirect)
                return top.height;
        return 0;
    }

    void MoveTo(Spot spot)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(mX, Editor(), DefaultRootWindow(mX), spot.x, spot.y, &x, &y, &child);
        XTestFakeMotionEvent(mX, -1, x, y, CurrentTime);
        Idle(3);
    }
    void Click(Spot spot)
    {
        MoveTo(spot);
        XTestFakeButtonEvent(mX, 1, True, CurrentTime);
        Idle(2);
        XTestFakeButtonEvent(mX, 1, False, CurrentTime);
        Idle(5);
    }
    void Drag(Spot from, Spot to)
    {
        MoveTo(from);
        XTestFakeButtonEvent(mX, 1, True, CurrentTime);
        Idle(2);
        for (int step = 1; step <= 4; ++step)
            MoveTo({from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4});
        XTestFakeButtonEvent(mX, 1, False, CurrentTime);
        Idle(5);
    }
    void DoubleClick(Spot spot)
    {
        MoveTo(spot);
        for (int i = 0; i < 2; ++i) {
            XTestFakeButtonEvent(mX, 1, True, CurrentTime);
            XTestFakeButtonEvent(mX, 1, False, CurrentTime);
        }
        Idle(5);
    }
    void Wheel(Spot spot, unsigned button)
    {
        MoveTo(spot);
        for (int notch = 0; notch < 3; ++notch) {
            XTestFakeButtonEvent(mX, button, True, CurrentTime);
            XTestFakeButtonEvent(mX, button, False, CurrentTime);
        }
        Idle(5);
    }
    // The editor's pixel as the server shows it.
    unsigned long Pixel(Spot spot)
    {
        Idle(5);
        XImage* image = XGetImage(mX, Editor(), spot.x, spot.y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return pixel;
    }
    // The editor's pixels in a rectangle.
    std::vector<unsigned long> Pixels(int x, int y, int width, int height)
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(mX, Editor(), x, y, width, height, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back(XGetPixel(image, column, row));
        XDestroyImage(image);
        return pixels;
    }
    void Key(KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(mX, sym);
        XTestFakeKeyEvent(mX, code, True, CurrentTime);
        XTestFakeKeyEvent(mX, code, False, CurrentTime);
        Idle(2);
    }
    // Clicks into a value box, clears it and types the text, then Enter (or the key given).
    void TypeInto(Spot box, const std::string& text, KeySym end = XK_Return)
    {
        Click(box);
        XSetInputFocus(mX, Editor(), RevertToParent, CurrentTime);
        Key(XK_End);
        for (int i = 0; i < 8; ++i)
            Key(XK_BackSpace);
        for (char c : text)
            Key(c == ',' ? XK_comma : c == '.' ? XK_period : c == '-' ? XK_minus : static_cast<KeySym>(c));
        Key(end);
        Idle(5);
    }
    float Parameter(const char* name)
    {
        const VstInt32 index = mEffect->FindParameter(name);
        EXPECT_GE(index, 0) << name;
        return index < 0 ? NAN : mEffect->GetParameter(index);
    }

    // The ways a host takes the editor off the screen.
    struct CloseWay
    {
        const char* name;
        std::function<void()> close;
        std::function<void()> showAgain; // the editor stays open meanwhile, and shows again
        bool closedAfter;                // the host's close comes before the next open
    };
    std::vector<CloseWay> CloseWays()
    {
        auto destroyHostWindow = [this] { XDestroyWindow(mX, std::exchange(mHost, 0)); };
        return {
            {"the host's close", [this] { mEffect->Dispatch(effEditClose); }, nullptr, false},
            {"the host's window hidden", [this] { XUnmapWindow(mX, mHost); }, [this] { XMapWindow(mX, mHost); }, true},
            {"the editor's window unmapped", [this] { XUnmapWindow(mX, Editor()); },
             [this] { XMapWindow(mX, Editor()); }, true},
            {"the host's window destroyed, then the host's close", destroyHostWindow, nullptr, true},
            {"the host's window destroyed, opened again without a close", destroyHostWindow, nullptr, false},
        };
    }
    // After the way's close: the host opens the editor again in a new window.
    void OpenAgain(const CloseWay& way)
    {
        if (way.closedAfter)
            mEffect->Dispatch(effEditClose);
        if (mHost != 0)
            XDestroyWindow(mX, mHost);
        mHost = XCreateSimpleWindow(mX, DefaultRootWindow(mX), 0, 0, 450, 452, 0, 0, 0);
        XMapWindow(mX, mHost);
        XSync(mX, False);
        ASSERT_NE(mEffect->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(mHost))), 0);
        ASSERT_TRUE(IdleUntil([&] { return Editor() != 0 && Viewable(Editor()); })) << "the editor did not open";
    }
    // Windows on the screen other than the host's: the module's tips, menus and dialogs.
    std::string ModuleWindows()
    {
        std::string names;
        for (const TopWindow& top : ShownTopWindows())
            if (top.window != mHost)
                names += "'" + top.name + "' ";
        return names;
    }
    // The shown alert (a window of the module's that is no tip), or none.
    Window ShownAlert()
    {
        for (const TopWindow& top : ShownTopWindows())
            if (!top.overrideRedirect && top.window != mHost)
                return top.window;
        return 0;
    }
    // The pointer to a place of the screen away from the host's window.
    void MoveOff()
    {
        XTestFakeMotionEvent(mX, -1, 600, 240, CurrentTime);
        Idle(3);
    }
    // A band slider's value as its tip names it, and the spot on its thumb.
    struct BandThumb
    {
        Spot spot;
        int step; // a few of these move the thumb towards the middle
    };
    BandThumb ThumbUnderTheTip(const std::string& tip)
    {
        const bool onThreshold = tip.rfind("Threshold: ", 0) == 0;
        EXPECT_TRUE(onThreshold || tip.rfind("Reduction: ", 0) == 0) << tip;
        const float value = std::stof(tip.size() > 11 ? tip.substr(11) : "0");
        const float position = onThreshold ? (value + 96.0f) / 96.0f : value / 40.0f;
        // 88 pixels of travel from the slider's top, 60 above the spot.
        return {{kBandSlider.x, kBandSlider.y - 60 + static_cast<int>((1.0f - position) * 88.0f) + 4},
                position > 0.5f ? 10 : -10};
    }

};

// A decimal comma is a decimal mark: 12,5 ms, not 125 ms.
TEST_F(VstEditorControlsTest, ANumberTypedWithADecimalCommaIsThatNumber)
{
    Click(kBroadbandTab);
    const float before = Parameter("Broadband Attack");
    TypeInto(kAttackValue, "12,5");
    // 5 to 150 ms.
    EXPECT_NEAR(Parameter("Broadband Attack") * 145.0f + 5.0f, 12.5f, 0.01f) << "before: " << before;
    TypeInto(kAttackValue, "1,2,5");
    EXPECT_NEAR(Parameter("Broadband Attack") * 145.0f + 5.0f, 12.5f, 0.01f) << "an entry with two marks is refused";
}

// Escape cancels what was typed and gives the keys back to the host; Enter still commits.
TEST_F(VstEditorControlsTest, EscapeInAValueBoxCancelsTheEntry)
{
    Click(kBroadbandTab);
    const float before = Parameter("Broadband Attack");
    TypeInto(kAttackValue, "140", XK_Escape);
    EXPECT_EQ(Parameter("Broadband Attack"), before) << "the typed value was applied";
    EXPECT_TRUE(IdleUntil([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(mX, &focus, &revert);
        return focus == mHost;
    })) << "the keys did not go back to the host";
    // Leaving the field afterwards commits nothing either; a new entry and Enter does.
    Click(kNowhere);
    EXPECT_EQ(Parameter("Broadband Attack"), before);
    TypeInto(kAttackValue, "140");
    EXPECT_NEAR(Parameter("Broadband Attack") * 145.0f + 5.0f, 140.0f, 0.01f);
}

// The host automates Hum Frequency from another thread while the user types a value into its box:
// the box keeps what is typed, and Enter commits it.
TEST_F(VstEditorControlsTest, AutomationKeepsOutOfAValueBeingTyped)
{
    mEffect->SetParameter(mEffect->FindParameter("Hum Mode"), 1.0f);
    Click(kHumTab);
    const VstInt32 frequency = mEffect->FindParameter("Hum Frequency");
    ASSERT_GE(frequency, 0);
    // The change has reached the editor when the slider beside the box has moved.
    auto automate = [&](float value) {
        const std::vector<unsigned long> before = Pixels(53, 276, 118, 20);
        std::thread([&] { mEffect->SetParameter(frequency, value); }).join();
        EXPECT_TRUE(IdleUntil([&] { return Pixels(53, 276, 118, 20) != before; })) << "the slider did not move";
    };
    DoubleClick(kHumFrequencyValue);
    XSetInputFocus(mX, Editor(), RevertToParent, CurrentTime);
    Key(XK_1);
    automate(0.5f);
    Key(XK_2);
    automate(0.2f);
    Key(XK_3);
    Key(XK_Return);
    Idle(5);
    // 20 to 196 Hz.
    EXPECT_NEAR(Parameter("Hum Frequency") * 176.0f + 20.0f, 123.0f, 0.01f);
}

// Tab from one value box to the next selects its text: what is typed replaces it.
TEST_F(VstEditorControlsTest, TabToTheNextValueBoxAndTypeReplacesItsValue)
{
    mEffect->SetParameter(mEffect->FindParameter("Hum Mode"), 1.0f);
    Click(kHumTab);
    Click(kHumFrequencyValue);
    XSetInputFocus(mX, Editor(), RevertToParent, CurrentTime);
    Key(XK_Tab);
    Key(XK_4);
    Key(XK_4);
    Key(XK_Return);
    Idle(5);
    // 2 to 50.
    EXPECT_NEAR(Parameter("Hum Q") * 48.0f + 2.0f, 44.0f, 0.01f);
    EXPECT_NEAR(Parameter("Hum Frequency") * 176.0f + 20.0f, 60.0f, 0.01f) << "FREQ kept its value";
}

// A band slider's tip shows the value while the thumb is dragged, not only after the release.
TEST_F(VstEditorControlsTest, ABandSliderDragShowsItsValueAsItMoves)
{
    Click(kBroadbandTab);
    MoveTo(kBandSlider);
    IdleUntil([&] { return !ShownTip().empty(); }, 2500);
    const std::string resting = ShownTip();
    ASSERT_NE(resting.find("dB\n"), std::string::npos) << resting;
    // The thumb of the value the tip names (88 pixels of travel from the slider's top, 60 above
    // the spot): press on it and drag it towards the middle.
    const bool threshold = resting.rfind("Threshold: ", 0) == 0;
    ASSERT_TRUE(threshold || resting.rfind("Reduction: ", 0) == 0) << resting;
    const float value = std::stof(resting.substr(11));
    const float position = threshold ? (value + 96.0f) / 96.0f : value / 40.0f;
    const Spot thumb{kBandSlider.x, kBandSlider.y - 60 + static_cast<int>((1.0f - position) * 88.0f) + 4};
    MoveTo(thumb);
    XTestFakeButtonEvent(mX, 1, True, CurrentTime);
    Idle(3);
    const int step = position > 0.5f ? 10 : -10;
    std::string dragged;
    for (int i = 1; i <= 3; ++i)
        MoveTo({thumb.x, thumb.y + step * i});
    EXPECT_TRUE(IdleUntil([&] { return (dragged = ShownTip()).find("dB (") != std::string::npos; }, 2500))
        << "while dragging: \"" << dragged << "\"";
    XTestFakeButtonEvent(mX, 1, False, CurrentTime);
    Idle(5);
}

// A band slider's value tip is the pointer's: a drag that ends with the pointer off the slider (a
// release off the editor, or a move off at once or a while after a release inside; a release over
// another view of the editor, the pointer resting there) leaves no window of the module's on the
// screen, while the pointer comes back over the editor and goes again, and tips go on showing and
// hiding over the editor's other controls.
TEST_F(VstEditorControlsTest, ABandSlidersTipGoesWhenTheDragEndsOffTheSlider)
{
    struct Ending
    {
        const char* name;
        std::function<void()> end;
    };
    auto release = [&] { XTestFakeButtonEvent(mX, 1, False, CurrentTime); };
    const Ending endings[] = {
        {"released outside", [&] { MoveOff(); release(); Idle(3); }},
        {"released inside, moved off at once", [&] { release(); MoveOff(); }},
        {"released inside, moved off after the tip's delay",
         [&] {
             release();
             EXPECT_TRUE(IdleUntil([&] { return ShownTip().find("dB\n") != std::string::npos; }, 2500))
                 << "no tip of the released value: \"" << ShownTip() << "\"";
             // The pointer rests over the slider longer than a tip waits to come.
             for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
                  std::chrono::steady_clock::now() < end;)
                 Idle();
             MoveOff();
         }},
        {"released inside over a view without a tip, the pointer resting there",
         [&] {
             MoveTo(kNowhere);
             release();
             // Longer than a tip waits to come.
             for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
                  std::chrono::steady_clock::now() < end;)
                 Idle();
             EXPECT_EQ(ModuleWindows(), "") << "a tip stayed over the editor";
         }},
    };
    Click(kBroadbandTab);
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        MoveTo(kNowhere);
        MoveTo(kBandSlider);
        std::string tip;
        ASSERT_TRUE(IdleUntil([&] { return !(tip = ShownTip()).empty(); }, 2500)) << "no tip over the slider";
        const BandThumb thumb = ThumbUnderTheTip(tip);
        MoveTo(thumb.spot);
        // The press as a window manager or host that takes clicks first lets it through: its
        // grab of a moment has the editor hear the pointer leave and come back (grab modes).
        XGrabPointer(mX, mHost, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        XUngrabPointer(mX, CurrentTime);
        XTestFakeButtonEvent(mX, 1, True, CurrentTime);
        Idle(3);
        for (int i = 1; i <= 3; ++i)
            MoveTo({thumb.spot.x, thumb.spot.y + thumb.step * i});
        ASSERT_TRUE(IdleUntil([&] { return ShownTip().find("dB (") != std::string::npos; }, 2500))
            << "no tip with the dragged value";

        ending.end();
        EXPECT_TRUE(IdleUntil([&] { return ModuleWindows().empty(); }, 3000)) << "still shown: " << ModuleWindows();
        // Over the editor where no tip is due, and off again: nothing comes back.
        MoveTo(kNowhere);
        MoveOff();
        for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
             std::chrono::steady_clock::now() < end;)
            Idle();
        EXPECT_EQ(ModuleWindows(), "");

        // Hover tips work as before: one comes over the help button and goes when the pointer does.
        MoveTo(kNowhere);
        MoveTo(kHelpButton);
        EXPECT_TRUE(IdleUntil([&] { return ShownTip() == "Open Purlane Pro User Guide"; }, 2500))
            << "shown: \"" << ShownTip() << "\"";
        MoveTo(kNowhere);
        EXPECT_TRUE(IdleUntil([&] { return ModuleWindows().empty(); }, 2500)) << "still shown: " << ModuleWindows();
    }
}

// The editor closed in the middle of a band slider's drag, the button still down and the value's
// tip on the screen, in each way a host closes it: the tip goes with it (no window of the module's
// stays on the screen, then or when the editor shows again), the drag ends as a release would
// (the host hears each edit that began end), and the editor shown or opened again is not
// dragging: the pointer is free and a move over the slider moves nothing.
TEST_F(VstEditorControlsTest, AnEditorClosedDuringABandSliderDragLeavesNothingBehind)
{
    auto moduleWindows = [&] { return ModuleWindows(); };
    // The parameters whose edits the host heard begin and not end ("none began" when it heard none).
    auto openEdits = [&] {
        std::map<VstInt32, int> open;
        for (const ZHostEvent& event : mEffect->Events())
            if (event.kind == ZHostEvent::kBeginEdit || event.kind == ZHostEvent::kEndEdit)
                open[event.index] += event.kind == ZHostEvent::kBeginEdit ? 1 : -1;
        std::string names = open.empty() ? "none began" : "";
        for (const auto& [index, count] : open)
            if (count != 0)
                names += "'" + mEffect->ParamName(index) + "' ";
        return names;
    };
    const VstInt32 reduction = mEffect->FindParameter("BroadBand Reduction 6");
    const VstInt32 threshold = mEffect->FindParameter("BroadBand Threshold 6");
    ASSERT_GE(reduction, 0);
    ASSERT_GE(threshold, 0);
    for (const CloseWay& way : CloseWays()) {
        SCOPED_TRACE(way.name);
        Click(kBroadbandTab);
        MoveTo(kNowhere);
        MoveTo(kBandSlider);
        std::string tip;
        ASSERT_TRUE(IdleUntil([&] { return !(tip = ShownTip()).empty(); }, 2500)) << "no tip over the slider";
        const bool onThreshold = tip.rfind("Threshold: ", 0) == 0;
        ASSERT_TRUE(onThreshold || tip.rfind("Reduction: ", 0) == 0) << tip;
        const float value = std::stof(tip.substr(11));
        const float position = onThreshold ? (value + 96.0f) / 96.0f : value / 40.0f;
        const Spot thumb{kBandSlider.x, kBandSlider.y - 60 + static_cast<int>((1.0f - position) * 88.0f) + 4};
        const int step = position > 0.5f ? 10 : -10;
        mEffect->ClearEvents();
        MoveTo(thumb);
        XTestFakeButtonEvent(mX, 1, True, CurrentTime);
        Idle(3);
        for (int i = 1; i <= 3; ++i)
            MoveTo({thumb.x, thumb.y + step * i});
        ASSERT_TRUE(IdleUntil([&] { return ShownTip().find("dB (") != std::string::npos; }, 2500))
            << "no tip with the dragged value";

        way.close();
        XSync(mX, False);
        EXPECT_TRUE(IdleUntil([&] { return moduleWindows().empty(); }, 3000)) << "still shown: " << moduleWindows();
        EXPECT_TRUE(IdleUntil([&] { return openEdits().empty(); }, 3000)) << "edits not ended: " << openEdits();
        Idle(20); // and it stays so while the host goes on
        EXPECT_EQ(moduleWindows(), "");
        // The button comes up away from where the editor will show: no tip is due there.
        XTestFakeMotionEvent(mX, -1, 600, 20, CurrentTime);
        XTestFakeButtonEvent(mX, 1, False, CurrentTime);
        XSync(mX, False);

        // The editor is not dragging: the user's own grab of the pointer is not refused, a move
        // over the slider with no button down moves nothing, and every edit the host heard of
        // has ended.
        auto expectNoDrag = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(moduleWindows(), "");
            EXPECT_EQ(XGrabPointer(mX, DefaultRootWindow(mX), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                                   None, None, CurrentTime),
                      GrabSuccess);
            XUngrabPointer(mX, CurrentTime);
            XSync(mX, False);
            EXPECT_EQ(openEdits(), "");
            const float reductionBefore = mEffect->GetParameter(reduction);
            const float thresholdBefore = mEffect->GetParameter(threshold);
            const std::size_t events = mEffect->Events().size();
            for (int i = 0; i <= 3; ++i)
                MoveTo({thumb.x, thumb.y + step * i});
            Idle(5);
            EXPECT_EQ(mEffect->GetParameter(reduction), reductionBefore);
            EXPECT_EQ(mEffect->GetParameter(threshold), thresholdBefore);
            EXPECT_EQ(mEffect->Events().size(), events) << "the host heard of an edit";
            MoveTo(kNowhere);
        };
        if (way.showAgain) {
            way.showAgain();
            XSync(mX, False);
            ASSERT_TRUE(IdleUntil([&] { return Viewable(Editor()); })) << "the editor did not show again";
            Idle(10);
            expectNoDrag("shown again");
        }
        // The host opens the editor again in a new window.
        ASSERT_NO_FATAL_FAILURE(OpenAgain(way));
        MoveTo(kNowhere);
        Idle(20);
        expectNoDrag("opened again");
    }
}

// A message of the editor's (help that cannot open) goes with the editor in each way a host takes
// it off the screen, stays away when the editor shows again, and the editor opened again shows
// one again.
TEST_F(VstEditorControlsTest, AMessageOfTheEditorGoesWithTheEditor)
{
    setenv("PATH", mSettings.Path("").c_str(), 1); // no xdg-open: help says so in a message
    for (const CloseWay& way : CloseWays()) {
        SCOPED_TRACE(way.name);
        Click(kNowhere); // the help click is no double click with the last one
        Click(kHelpButton);
        ASSERT_TRUE(IdleUntil([&] { return ShownAlert() != 0; })) << "no message; shown: " << ModuleWindows();

        way.close();
        XSync(mX, False);
        EXPECT_TRUE(IdleUntil([&] { return ModuleWindows().empty(); }, 3000)) << "still shown: " << ModuleWindows();
        if (way.showAgain) {
            way.showAgain();
            XSync(mX, False);
            ASSERT_TRUE(IdleUntil([&] { return Viewable(Editor()); })) << "the editor did not show again";
            Idle(20);
            EXPECT_EQ(ModuleWindows(), "") << "back with the editor";
        }
        ASSERT_NO_FATAL_FAILURE(OpenAgain(way));
        Click(kHelpButton);
        ASSERT_TRUE(IdleUntil([&] { return ShownAlert() != 0; })) << "no message from the editor opened again";
        XSetInputFocus(mX, ShownAlert(), RevertToParent, CurrentTime);
        Key(XK_Return);
        ASSERT_TRUE(IdleUntil([&] { return ShownAlert() == 0; })) << "Enter did not close the message";
    }
}

// The launch page's check box switches every tip off and on again; a band slider's tip lays out
// its two lines.
TEST_F(VstEditorControlsTest, TheToolTipCheckBoxSwitchesTipsOffAndOn)
{
    Click(kLaunchTab);
    auto tipAfterRest = [&](Spot spot) {
        MoveTo(kNowhere);
        IdleUntil([&] { return ShownTip().empty(); }, 1000);
        MoveTo(spot);
        std::string tip;
        IdleUntil([&] { return !(tip = ShownTip()).empty(); }, 2500);
        return tip;
    };
    EXPECT_EQ(tipAfterRest(kHelpButton), "Open Purlane Pro User Guide");
    Click(kShowToolTips);
    EXPECT_EQ(Parameter("Noise Only Mode"), 0.0f); // the box is no parameter; nothing else moved
    EXPECT_EQ(tipAfterRest(kHelpButton), "") << "tips switched off";
    Click(kShowToolTips);
    EXPECT_EQ(tipAfterRest(kHelpButton), "Open Purlane Pro User Guide") << "tips switched on again";

    Click(kBroadbandTab);
    const std::string band = tipAfterRest(kBandSlider);
    EXPECT_NE(band.find("dB\n"), std::string::npos) << band;
    EXPECT_GE(ShownTipHeight(), 2 * 13) << "two lines";
}

// With ADAPTIVE off at opening, SPEED and OFFSET are as disabled as after switching it on and off:
// no drag, wheel or typing changes them, and their value boxes show the greyed background.
TEST_F(VstEditorControlsTest, TheAdaptiveSettingsFollowTheSwitchFromTheOpening)
{
    ASSERT_EQ(Parameter("Enable Adaptive Broadband"), 0.0f);
    Click(kBroadbandTab);
    const float speed = Parameter("Broadband Adapt Time");
    auto triesToEdit = [&]() {
        Drag(kSpeedKnob, {kSpeedKnob.x, kSpeedKnob.y - 40});
        Wheel(kSpeedKnob, 4);
        TypeInto(kSpeedValue, "9");
    };
    // The same place in the SPEED box and in the ATTACK box (always enabled): below the text.
    auto speedBoxLooksLikeAttack = [&]() { return Pixel({kSpeedValue.x - 2, 277}) == Pixel({kAttackValue.x - 2, 277}); };
    auto adaptive = [&](float on) {
        mEffect->SetParameter(mEffect->FindParameter("Enable Adaptive Broadband"), on);
        Idle(30);
    };
    triesToEdit();
    EXPECT_EQ(Parameter("Broadband Adapt Time"), speed) << "SPEED is disabled while ADAPTIVE is off";
    EXPECT_FALSE(speedBoxLooksLikeAttack()) << "greyed at opening";

    adaptive(1.0f);
    EXPECT_TRUE(speedBoxLooksLikeAttack());
    TypeInto(kSpeedValue, "9");
    EXPECT_NEAR(Parameter("Broadband Adapt Time") * 29.9f + 0.1f, 9.0f, 0.01f) << "and enabled while it is on";

    adaptive(0.0f);
    const float after = Parameter("Broadband Adapt Time");
    triesToEdit();
    EXPECT_EQ(Parameter("Broadband Adapt Time"), after);
    EXPECT_FALSE(speedBoxLooksLikeAttack()) << "greyed again, as at opening";
}

// Help that cannot open says so in an alert naming the guide's file.
TEST_F(VstEditorControlsTest, HelpThatCannotOpenSaysSoNamingTheGuide)
{
    // A PATH without xdg-open, and the alert's log line caught from stderr.
    setenv("PATH", mSettings.Path("").c_str(), 1);
    const std::string log = mSettings.Path("stderr.txt");
    fflush(stderr);
    const int saved = dup(2);
    const int file = open(log.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    Click(kHelpButton);
    // The alert: a dialog window of the module's own beside the host's window.
    const bool shown = IdleUntil([&] {
        for (const TopWindow& top : ShownTopWindows())
            if (!top.overrideRedirect && top.window != mHost)
                return true;
        return false;
    });
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    std::string names;
    for (const TopWindow& top : ShownTopWindows())
        names += "'" + top.name + "' ";
    EXPECT_TRUE(shown) << "an alert window; shown: " << names;
    for (const TopWindow& top : ShownTopWindows())
        if (!top.overrideRedirect && top.window != mHost)
            ExpectOverTheEditor(top.window);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("xdg-open"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("/doc/user-guide.html"), std::string::npos) << text.str();
}

// Help whose launcher fails (xdg-open without a browser exits 3) says so in an alert of a fixed
// size, which Enter closes.
TEST_F(VstEditorControlsTest, HelpWhoseLauncherFailsSaysSoInAnAlertThatEnterCloses)
{
    const std::string launcher = mSettings.Path("xdg-open");
    std::ofstream(launcher) << "#!/bin/sh\nexit 3\n";
    ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
    setenv("PATH", mSettings.Path("").c_str(), 1);
    auto shownAlert = [&] {
        for (const TopWindow& top : ShownTopWindows())
            if (!top.overrideRedirect && top.window != mHost)
                return top.window;
        return Window(0);
    };
    Click(kHelpButton);
    ASSERT_TRUE(IdleUntil([&] { return shownAlert() != 0; })) << "no alert when the launcher failed";
    const Window alert = shownAlert();
    ExpectOverTheEditor(alert);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(mX, alert, &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_GT(hints.min_width, 0);
    EXPECT_EQ(hints.min_width, hints.max_width);
    EXPECT_EQ(hints.min_height, hints.max_height);
    XSetInputFocus(mX, alert, RevertToParent, CurrentTime);
    Key(XK_Return);
    EXPECT_TRUE(IdleUntil([&] { return shownAlert() == 0; })) << "Enter did not close the alert";
}

#endif // PURLANE_EDITOR_BUILT

} // namespace
} // namespace osmy::test
