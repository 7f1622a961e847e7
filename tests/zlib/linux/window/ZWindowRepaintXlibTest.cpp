// An editor window on an Xvfb of the test's own, pumped by the test: what the screen uncovers and
// what the views invalidate is painted again from the views, however it comes together with a
// frame, so the window's pixels equal those of a whole repaint.

#include "ZXvfbServer.h"
#include "zlib/common/views/WindowTestSupport.h"

#include "ZDrawingContext.h"
#include "ZRegion.h"
#include "ZXlibBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Xlib last: its macros must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace osmy {
namespace {

using namespace test;

constexpr int kRepaintWidth = 160, kRepaintHeight = 80;

// A value box: a background of its own, painted at every paint that touches it (as a view with
// a colour or a well behind its text does), and its value as a bar of that many pixels.
class ZRepaintValueView : public ZView
{
public:
    ZRepaintValueView(const char* name, const ZRect& frame, ZLooper* looper) : ZView(name, frame, looper, 0)
    {
        SetDrawsBackground(true);
        SetFrameStyle(kFrameOff);
        SetBackgroundColor(ZColor(200, 200, 190, 255));
    }
    void Draw(const ZRect&) override
    {
        if (onDraw)
            std::exchange(onDraw, nullptr)();
        auto dc = GetDrawingContext();
        dc->SetFillColor(ZColor(20, 20, 20, 255));
        dc->FillRect(4, 4, 4 + value, GetHeight() - 4);
    }
    ZRegion GetOpaqueRegion() override { return opaque ? ZRegion(GetBounds()) : ZRegion(); }
    int value = 40;
    bool opaque = false;
    std::function<void()> onDraw; // once, in the middle of a frame
};

class ZWindowXlibRepaintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(mServer.GetDisplay().empty()) << "Xvfb did not start";
        mBackend = ZXlibBackend::Open(mServer.GetDisplay().c_str());
        ASSERT_TRUE(mBackend);
        mHost = XOpenDisplay(mServer.GetDisplay().c_str());
        ASSERT_NE(mHost, nullptr);
        mParent = XCreateSimpleWindow(mHost, DefaultRootWindow(mHost), 0, 0, kRepaintWidth, kRepaintHeight, 0, 0, 0);
        XMapWindow(mHost, mParent);
        XSync(mHost, False);
        ZWindowBackend::SetCurrent(mBackend.get());
        mWindow = boost::shared_ptr<ZWindow>(new ZWindow(
            ParseWindowElement(WindowTypeXML("child=\"true\"", "", kRepaintWidth, kRepaintHeight)), &mApp));
        auto knob = boost::make_shared<ZRepaintValueView>("knob", ZRect(10, 10, 70, 40), &mApp);
        auto value = boost::make_shared<ZRepaintValueView>("value", ZRect(80, 40, 150, 70), &mApp);
        mKnob = knob.get();
        mValue = value.get();
        mWindow->GetRootView()->AddSubview(knob);
        mWindow->GetRootView()->AddSubview(value);
        mWindow->CreateNativeWindow(nullptr, static_cast<ZWindowHandle>(mParent));
        mWindow->Show();
        ASSERT_NE(mWindow->GetNativeWindow(), nullptr);
        mEditor = static_cast<Window>(mWindow->GetHandle());
        for (int i = 0; i < 400 && !(Pump(), Shot()[45 * kRepaintWidth + 90] != 0); ++i)
            usleep(5000);
    }
    void TearDown() override
    {
        mWindow.reset();
        if (mBackend)
            mBackend->Pump();
        ZWindowBackend::SetCurrent(&mWorld.backend);
        if (mHost)
            XCloseDisplay(mHost);
    }

    // Everything the host asked for has reached the module's connection; then one pump.
    void Pump()
    {
        XSync(mHost, False);
        XSync(mBackend->GetDisplay(), False);
        mBackend->Pump();
        XSync(mBackend->GetDisplay(), False);
    }
    std::vector<unsigned long> Shot()
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(mHost, mEditor, 0, 0, kRepaintWidth, kRepaintHeight, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int y = 0; y < kRepaintHeight; ++y)
            for (int x = 0; x < kRepaintWidth; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }
    // The window painted whole from its views in one pass, each view once, as a first paint.
    std::vector<unsigned long> WholeRepaint()
    {
        Pump();
        const ZRect all(0, 0, kRepaintWidth, kRepaintHeight);
        mWindow->GetRootView()->RepaintAllIn(all);
        mWindow->GetNativeWindow()->Present(mWindow->GetBackBuffer()->GetSurface(), all);
        XSync(mBackend->GetDisplay(), False);
        return Shot();
    }
    // Another window (a tip) leaves the screen over part of the editor: the server shows what
    // it showed there until the editor paints, and tells the editor.
    void Uncover(const ZRect& r, bool tellNow)
    {
        GC gc = XCreateGC(mHost, mEditor, 0, nullptr);
        XSetForeground(mHost, gc, 0xFFFFE0);
        XFillRectangle(mHost, mEditor, gc, r.left, r.top, r.right - r.left, r.bottom - r.top);
        XFreeGC(mHost, gc);
        if (tellNow)
            XClearArea(mHost, mEditor, r.left, r.top, r.right - r.left, r.bottom - r.top, True);
        XSync(mHost, False);
    }
    static std::string Differences(const std::vector<unsigned long>& shown, const std::vector<unsigned long>& whole)
    {
        if (shown.size() != whole.size())
            return "no picture";
        int count = 0;
        std::string first;
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != whole[i] && count++ == 0)
                first = " first at (" + std::to_string(i % kRepaintWidth) + ", " + std::to_string(i / kRepaintWidth) + ")";
        return count == 0 ? std::string() : std::to_string(count) + " pixels differ," + first;
    }

    ZWindowWorld mWorld;
    ZWindowTestApp mApp;
    ZXvfbServer mServer;
    std::unique_ptr<ZXlibBackend> mBackend;
    Display* mHost = nullptr;
    Window mParent = 0;
    Window mEditor = 0;
    boost::shared_ptr<ZWindow> mWindow;
    ZRepaintValueView* mKnob = nullptr;
    ZRepaintValueView* mValue = nullptr;
};

// A knob moves and a tip uncovers the left part of the value box, both read in one pump: the
// box is painted with its value there, not its background alone.
TEST_F(ZWindowXlibRepaintTest, AnExposureThatComesWithTheWindowsOwnInvalidationPaintsTheViewsThere)
{
    mKnob->value = 20;
    mKnob->Invalidate();
    Uncover(ZRect(70, 44, 110, 62), true);
    Pump();
    const std::vector<unsigned long> shown = Shot();
    EXPECT_EQ(Differences(shown, WholeRepaint()), "");
}

// What comes while a frame is drawn (the screen uncovering part of the window, a view
// invalidated) is painted in the next frame, not dropped with the frame's own damage.
TEST_F(ZWindowXlibRepaintTest, DamageThatComesWhileAFrameIsDrawnIsPaintedInTheNext)
{
    struct MidFrame
    {
        const char* name;
        std::function<void()> event;
    };
    const std::vector<MidFrame> cases = {
        {"an exposure",
         [this] {
             Uncover(ZRect(84, 44, 130, 66), false);
             mWindow->GetNativeWindow()->OnExpose(ZRect(84, 44, 130, 66));
         }},
        {"an invalidation",
         [this] {
             mValue->value = 10 + mValue->value % 50;
             mValue->Invalidate();
         }},
    };
    for (const MidFrame& midFrame : cases) {
        mKnob->value = 5 + mKnob->value % 50;
        mKnob->onDraw = midFrame.event;
        mKnob->Invalidate();
        Pump();
        ASSERT_FALSE(mKnob->onDraw) << midFrame.name << ": no frame drawn";
        Pump();
        const std::vector<unsigned long> shown = Shot();
        EXPECT_EQ(Differences(shown, WholeRepaint()), "") << midFrame.name;
    }
}

// A knob that is not opaque and an opaque value box over its corner change together: the box,
// drawn in more than one part of the damage around the knob, shows its new value whole.
TEST_F(ZWindowXlibRepaintTest, AViewInSeveralPartsOfAFramesDamageIsDrawnInEach)
{
    auto box = boost::make_shared<ZRepaintValueView>("box", ZRect(50, 4, 150, 30), &mApp);
    box->opaque = true;
    mWindow->GetRootView()->AddSubview(box);
    WholeRepaint();
    mKnob->value = 12;
    mKnob->Invalidate();
    box->value = 55;
    box->Invalidate();
    Pump();
    const std::vector<unsigned long> shown = Shot();
    EXPECT_EQ(Differences(shown, WholeRepaint()), "");
}

// A knob and a value box far from it change in one frame: a label between them, which
// nobody invalidated, keeps its picture.
TEST_F(ZWindowXlibRepaintTest, AViewBetweenTwoInvalidatedViewsKeepsItsPicture)
{
    auto box = boost::make_shared<ZRepaintValueView>("box", ZRect(120, 10, 155, 38), &mApp);
    box->opaque = true;
    mWindow->GetRootView()->AddSubview(box);
    auto label = boost::make_shared<ZRepaintValueView>("label", ZRect(75, 12, 115, 35), &mApp);
    mWindow->GetRootView()->AddSubview(label);
    WholeRepaint();
    mKnob->value = 12;
    mKnob->Invalidate();
    box->value = 30;
    box->Invalidate();
    Pump();
    const std::vector<unsigned long> shown = Shot();
    EXPECT_EQ(Differences(shown, WholeRepaint()), "");
}

} // namespace
} // namespace osmy
