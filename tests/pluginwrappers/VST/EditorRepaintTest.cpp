// The product's editor in purlane_vst.so as a host shows it, with tips on: after knob drags whose
// tips come and go over the editor, the editor's pixels equal those of a whole repaint.

#include "pluginwrappers/VST/VstEditorXFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace osmy::test {
namespace {

#ifdef PURLANE_EDITOR_BUILT

// Window coordinates of the editor (450 x 452); the broadband page's tool well at 12, 210.
struct RepaintSpot
{
    int x, y;
};
constexpr RepaintSpot kRepaintBroadbandTab{291, 431};
constexpr RepaintSpot kRepaintAttackTiltKnob{12 + 388 + 16, 210 + 18 + 16};
constexpr RepaintSpot kRepaintReleaseKnob{12 + 350 + 16, 210 + 89 + 16};

class EditorRepaintTest : public VstEditorXFixture
{
protected:
    void Motion(RepaintSpot spot)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(mX, Editor(), DefaultRootWindow(mX), spot.x, spot.y, &x, &y, &child);
        XTestFakeMotionEvent(mX, -1, x, y, CurrentTime);
        XFlush(mX);
    }
    std::vector<unsigned long> Shot()
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(mX, Editor(), 0, 0, kEditorWidth, kEditorHeight, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int y = 0; y < kEditorHeight; ++y)
            for (int x = 0; x < kEditorWidth; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }
    // The editor's pixels once nothing changes any more.
    std::vector<unsigned long> SettledShot()
    {
        std::vector<unsigned long> last = Shot();
        for (int i = 0; i < 50; ++i) {
            Idle(3);
            std::vector<unsigned long> now = Shot();
            if (now == last)
                return now;
            last = std::move(now);
        }
        return last;
    }
    // The whole editor exposed: every view paints again from its state.
    std::vector<unsigned long> WholeRepaint()
    {
        XClearArea(mX, Editor(), 0, 0, 0, 0, True);
        XFlush(mX);
        Idle(5);
        return SettledShot();
    }
    // Pixels that differ by more than antialiasing's rounding (a view painted in a part of
    // its frame may round its edges a unit otherwise than painted whole).
    static std::string Differences(const std::vector<unsigned long>& shown, const std::vector<unsigned long>& whole)
    {
        if (shown.size() != whole.size() || shown.empty())
            return "no picture";
        int count = 0, left = kEditorWidth, top = kEditorHeight, right = -1, bottom = -1;
        for (size_t i = 0; i < shown.size(); ++i) {
            int most = 0;
            for (int shift : {0, 8, 16})
                most = std::max(most, std::abs(static_cast<int>((shown[i] >> shift) & 0xFF) -
                                               static_cast<int>((whole[i] >> shift) & 0xFF)));
            if (most <= 2)
                continue;
            ++count;
            const int x = static_cast<int>(i % kEditorWidth), y = static_cast<int>(i / kEditorWidth);
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
        if (count == 0)
            return std::string();
        return std::to_string(count) + " pixels within (" + std::to_string(left) + ", " + std::to_string(top) +
               ")-(" + std::to_string(right) + ", " + std::to_string(bottom) + ")";
    }
    // A tip (an override-redirect window of the module's) is on the screen.
    bool TipShown()
    {
        // The module's thread may destroy a window between the list and the question about it
        // (an error would end the process): the server answers for one moment.
        XGrabServer(mX);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        bool shown = false;
        if (XQueryTree(mX, DefaultRootWindow(mX), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !shown; ++i) {
                XWindowAttributes attributes{};
                shown = XGetWindowAttributes(mX, children[i], &attributes) && attributes.override_redirect &&
                        attributes.map_state == IsViewable;
            }
        }
        if (children)
            XFree(children);
        XUngrabServer(mX);
        XSync(mX, False);
        return shown;
    }

};

// A user on the broadband tab rests on the attack TILT knob until its tip shows, drags it
// down and back in small steps, then the RELEASE knob, the tip coming back over the editor while
// the pointer rests after each; then the pointer leaves. The editor then looks as painted whole.
TEST_F(EditorRepaintTest, KnobDragsWithTipsLeaveTheEditorAsAWholeRepaintPaintsIt)
{
    Motion(kRepaintBroadbandTab);
    Idle(3);
    XTestFakeButtonEvent(mX, 1, True, CurrentTime);
    Idle(2);
    XTestFakeButtonEvent(mX, 1, False, CurrentTime);
    Idle(10);
    int tips = 0;
    for (int round = 0; round < 3; ++round) {
        for (RepaintSpot knob : {kRepaintAttackTiltKnob, kRepaintReleaseKnob}) {
            Motion(knob);
            if (IdleUntil([&] { return TipShown(); }, 1500))
                ++tips;
            XTestFakeButtonEvent(mX, 1, True, CurrentTime);
            XFlush(mX);
            for (int step = 1; step <= 16; ++step) {
                Motion({knob.x + step % 3, knob.y + (step <= 8 ? step : 16 - step) + round % 2});
                Idle(1, 1 + step % 4);
            }
            XTestFakeButtonEvent(mX, 1, False, CurrentTime);
            XFlush(mX);
            Idle(30, 20);
        }
        Motion({600, 240});
        Idle(10);
        const std::vector<unsigned long> shown = SettledShot();
        EXPECT_EQ(Differences(shown, WholeRepaint()), "") << "round " << round;
    }
    EXPECT_GT(tips, 0) << "no tip showed over the editor";
}

#endif

} // namespace
} // namespace osmy::test
