#include "ZXOpenCounter.h"
#include "ZXvfbServer.h"
#include "support/ZAlertCapture.h"
#include "zlib/common/views/WindowTestSupport.h"

#include "ZBitmap.h"
#include "ZDrawingContext.h"
#include "ZMenu.h"
#include "ZPopupMenuModel.h"
#include "ZXlibBackend.h"
#include "ZXlibMenuTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

// Xlib last: its macros must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>

namespace osmy {
namespace {

using namespace test;

// Paints a fixed picture: a red field, a green frame and a line of text.
class ZPictureView : public ZRecordingWindowView
{
public:
    using ZRecordingWindowView::ZRecordingWindowView;
    void Draw(const ZRect&) override
    {
        auto dc = GetDrawingContext();
        ZRect b(0, 0, GetFrame().right - GetFrame().left, GetFrame().bottom - GetFrame().top);
        dc->SetFillColor(ZColor(200, 30, 40, 255));
        dc->FillRect(b.left, b.top, b.right, b.bottom);
        dc->SetPenColor(ZColor(20, 220, 60, 255));
        dc->FrameRect(b.left + 2, b.top + 2, b.right - 3, b.bottom - 3);
        dc->DrawString(ZString("Purlane"), ZRect(5, 5, b.right - 5, b.bottom - 5), 0, 1, 0);
    }
};

class ZWindowXlibTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZWindowTestApp app;
    ZPictureView* view = nullptr;

    boost::shared_ptr<ZWindow> MakeEditor(ZWindowHandle parent, ZPictureView** picture)
    {
        auto window = boost::shared_ptr<ZWindow>(
            new ZWindow(ParseWindowElement(WindowTypeXML("child=\"true\"", "", 120, 90)), &app));
        auto child = boost::shared_ptr<ZPictureView>(
            new ZPictureView("picture", ZRect(10, 10, 110, 70), &app, ZView::kNavigable));
        *picture = child.get();
        window->GetRootView()->AddSubview(child);
        window->CreateNativeWindow(nullptr, parent);
        window->Show();
        return window;
    }
};

// Pumps until the condition holds; false when it never does.
bool PumpUntil(ZXlibBackend& backend, const std::function<bool()>& done)
{
    for (int i = 0; i < 400; ++i) {
        XSync(backend.GetDisplay(), False);
        backend.Pump();
        if (done())
            return true;
        usleep(5000);
    }
    return false;
}

class ZWindowXlibPresentTest : public ZWindowXlibTest, public ::testing::WithParamInterface<bool>
{
};

// With MIT-SHM and with XPutImage.
TEST_P(ZWindowXlibPresentTest, ChildOfAHostWindowPaintsAndTakesInput)
{
    ZXvfbServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    EXPECT_GT(GetXOpenDisplayCalls(), 0); // the counter the display-less test relies on sees opens
    if (GetParam())
        EXPECT_TRUE(backend->UsesSharedMemory());
    else
        backend->DisableSharedMemory();

    // The same editor on the headless backend, for the reference picture.
    ZPictureView* headlessView = nullptr;
    auto reference = MakeEditor(ZWindowHandle{}, &headlessView);
    world.backend.PaintPending();
    std::vector<uint32_t> expected = world.backend.GetScreenPixels(reference->GetHandle());
    ASSERT_EQ(expected.size(), 120u * 90u);

    // The host: its own connection and a top-level window the editor goes into.
    Display* host = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(host, nullptr);
    Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 200, 150, 0, 0, 0);
    XMapWindow(host, parent);
    XSync(host, False);

    ZWindowBackend::SetCurrent(backend.get());
    auto window = MakeEditor(static_cast<ZWindowHandle>(parent), &view);
    ASSERT_NE(window->GetNativeWindow(), nullptr);
    Window editor = static_cast<Window>(window->GetHandle());
    Window root = 0, parentOf = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(host, editor, &root, &parentOf, &children, &count);
    if (children)
        XFree(children);
    EXPECT_EQ(parentOf, parent);

    // The screenshot equals the headless back buffer for the same state.
    std::vector<uint32_t> shot;
    ASSERT_TRUE(PumpUntil(*backend, [&] {
        XImage* image = XGetImage(host, editor, 0, 0, 120, 90, AllPlanes, ZPixmap);
        if (!image)
            return false;
        shot.assign(120 * 90, 0);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                shot[static_cast<size_t>(y) * 120 + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
        XDestroyImage(image);
        return shot[15 * 120 + 15] != 0;
    }));
    for (uint32_t& pixel : expected)
        pixel &= 0xFFFFFF;
    EXPECT_EQ(shot, expected);

    // A click and a key, injected through XTest.
    int x = 0, y = 0;
    Window unused;
    XTranslateCoordinates(host, editor, DefaultRootWindow(host), 40, 30, &x, &y, &unused);
    XTestFakeMotionEvent(host, 0, x, y, CurrentTime);
    XTestFakeButtonEvent(host, 1, True, CurrentTime);
    XTestFakeButtonEvent(host, 1, False, CurrentTime);
    XSync(host, False);
    ASSERT_TRUE(PumpUntil(*backend, [&] {
        return std::count(view->codes.begin(), view->codes.end(), ZMOUSEUP) >= 1;
    }));
    EXPECT_EQ(std::count(view->codes.begin(), view->codes.end(), ZMOUSEDOWN), 1);

    // A focus view that edits text: the editor takes the keys (and the focus) from its host.
    view->SetFocus(true);
    window->FocusHelperWindow();
    KeyCode tab = XKeysymToKeycode(host, XK_Tab);
    XTestFakeKeyEvent(host, tab, True, CurrentTime);
    XTestFakeKeyEvent(host, tab, False, CurrentTime);
    XSync(host, False);
    ASSERT_TRUE(PumpUntil(*backend, [&] { return view->last && view->last->mCode == ZKEYDOWN; }));
    std::uint8_t key = 0;
    view->last->FindUInt8("Key", &key);
    EXPECT_EQ(key, 9);

    // Escape ends the edit; the space typed right behind it, already on its way to the editor,
    // is sent on to the host's window as it came.
    XSelectInput(host, parent, KeyPressMask);
    KeyCode escape = XKeysymToKeycode(host, XK_Escape);
    KeyCode space = XKeysymToKeycode(host, XK_space);
    XTestFakeKeyEvent(host, escape, True, CurrentTime);
    XTestFakeKeyEvent(host, escape, False, CurrentTime);
    XTestFakeKeyEvent(host, space, True, CurrentTime);
    XTestFakeKeyEvent(host, space, False, CurrentTime);
    XSync(host, False);
    ASSERT_TRUE(PumpUntil(*backend, [&] { return window->GetFocusView() == nullptr; }));
    XEvent forwarded{};
    ASSERT_TRUE(PumpUntil(*backend, [&] { return XCheckTypedWindowEvent(host, parent, KeyPress, &forwarded); }));
    EXPECT_EQ(XLookupKeysym(&forwarded.xkey, 0), static_cast<KeySym>(XK_space));
    EXPECT_TRUE(forwarded.xkey.send_event) << "the editor got it, and sent it on";
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(host, &focus, &revert);
    EXPECT_NE(focus, editor) << "the editor gave the keyboard focus back";

    // The host destroys its window before closing the editor: noticed, and nothing touches it again.
    XDestroyWindow(host, parent);
    XSync(host, False);
    ASSERT_TRUE(PumpUntil(*backend, [&] { return window->GetNativeWindow() == nullptr; }));
    window->InvalidateAll();
    window->Show();
    window.reset();
    backend->Pump();

    ZWindowBackend::SetCurrent(&world.backend);
    XCloseDisplay(host);
}

INSTANTIATE_TEST_SUITE_P(SharedMemory, ZWindowXlibPresentTest, ::testing::Values(true, false));

// An 8-bit channel value as a channel of that many bits keeps it: cut to its top bits, or whole.
unsigned Kept(unsigned value, int bits) { return bits >= 8 ? value : value & (0xFFu << (8 - bits)) & 0xFFu; }

// A channel of a pixel read back, as 8 bits: its top 8 bits, or its bits moved to the top.
unsigned Channel(unsigned long pixel, unsigned long mask)
{
    const int shift = __builtin_ctzl(mask);
    const int bits = __builtin_popcountl(mask);
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<unsigned>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

// The editor in a host window of the server's default visual, at each depth it may have (with
// MIT-SHM and with XPutImage): what the server shows is the 24-bit picture within the depth.
class ZWindowXlibDepthTest : public ZWindowXlibTest, public ::testing::WithParamInterface<std::tuple<int, bool>>
{
};

TEST_P(ZWindowXlibDepthTest, TheEditorShowsThePictureInTheVisualsColours)
{
    const auto [depth, shared] = GetParam();
    ZXvfbServer server(ZXvfbServer::Lifetime::Test, depth);
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    if (!shared)
        backend->DisableSharedMemory();

    ZPictureView* headlessView = nullptr;
    auto reference = MakeEditor(ZWindowHandle{}, &headlessView);
    world.backend.PaintPending();
    const std::vector<uint32_t> expected = world.backend.GetScreenPixels(reference->GetHandle());
    ASSERT_EQ(expected.size(), 120u * 90u);

    Display* host = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(DefaultDepth(host, DefaultScreen(host)), depth);
    const Visual* visual = DefaultVisual(host, DefaultScreen(host));
    const int redBits = __builtin_popcountl(visual->red_mask);
    const int greenBits = __builtin_popcountl(visual->green_mask);
    const int blueBits = __builtin_popcountl(visual->blue_mask);
    Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 200, 150, 0, 0, 0);
    XMapWindow(host, parent);
    XSync(host, False);

    ZAlertCapture alerts;
    ZWindowBackend::SetCurrent(backend.get());
    auto window = MakeEditor(static_cast<ZWindowHandle>(parent), &view);
    ASSERT_NE(window->GetNativeWindow(), nullptr);
    const Window editor = static_cast<Window>(window->GetHandle());
    std::vector<uint32_t> shot;
    EXPECT_TRUE(PumpUntil(*backend, [&] {
        XImage* image = XGetImage(host, editor, 0, 0, 120, 90, AllPlanes, ZPixmap);
        if (!image)
            return false;
        shot.assign(120 * 90, 0);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                shot[static_cast<size_t>(y) * 120 + x] = Channel(pixel, visual->red_mask) << 16 |
                                                         Channel(pixel, visual->green_mask) << 8 |
                                                         Channel(pixel, visual->blue_mask);
            }
        XDestroyImage(image);
        return shot[15 * 120 + 15] != 0;
    })) << "nothing was drawn";
    std::vector<uint32_t> kept(expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        kept[i] = Kept((expected[i] >> 16) & 0xFF, redBits) << 16 | Kept((expected[i] >> 8) & 0xFF, greenBits) << 8 |
                  Kept(expected[i] & 0xFF, blueBits);
    EXPECT_EQ(shot, kept);
    EXPECT_EQ(alerts.Count(), 0u);

    window.reset();
    backend->Pump();
    ZWindowBackend::SetCurrent(&world.backend);
    XCloseDisplay(host);
}

// A pop-up menu on such a screen: what the server shows is the menu's picture within the depth.
TEST_P(ZWindowXlibDepthTest, APopupMenuShowsItsPictureInTheVisualsColours)
{
    const auto [depth, shared] = GetParam();
    ZXvfbServer server(ZXvfbServer::Lifetime::Test, depth);
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    if (!shared)
        backend->DisableSharedMemory(); // the menu draws the same either way
    Display* host = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(host, nullptr);
    const Visual* visual = DefaultVisual(host, DefaultScreen(host));

    ZMenu menu("popupmenu", true);
    menu.InsertItem(ZString("Low"), 1, 0);
    menu.InsertItem(ZString("Mid"), 2, 0);
    menu.InsertItem(ZString("High"), 3, 0);
    menu.CheckItem(2, true);
    // The reference: the menu drawn into a back buffer, nothing highlighted.
    ZPopupMenuModel model(menu);
    const int width = model.GetWidth();
    const int height = model.GetHeight();
    ZBitmap picture(width, height, static_cast<ZDrawingContext*>(nullptr), 0, false);
    model.Render(picture);
    cairo_surface_flush(picture.GetSurface());
    const unsigned char* data = cairo_image_surface_get_data(picture.GetSurface());
    const int stride = cairo_image_surface_get_stride(picture.GetSurface());
    std::vector<uint32_t> kept;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t word = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
            kept.push_back(Kept((word >> 16) & 0xFF, __builtin_popcountl(visual->red_mask)) << 16 |
                           Kept((word >> 8) & 0xFF, __builtin_popcountl(visual->green_mask)) << 8 |
                           Kept(word & 0xFF, __builtin_popcountl(visual->blue_mask)));
        }

    // Away from the menu: nothing gets highlighted.
    XTestFakeMotionEvent(host, 0, 600, 450, CurrentTime);
    XSync(host, False);
    ZXlibMenuTracker tracker(*backend);
    ZMenuTracker* previous = ZMenu::SetTracker(&tracker);
    std::vector<uint32_t> shot;
    tracker.SetShownHook([&](unsigned long window) {
        XSync(backend->GetDisplay(), False); // the server has the picture
        XImage* image = XGetImage(host, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (image) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    shot.push_back(Channel(pixel, visual->red_mask) << 16 | Channel(pixel, visual->green_mask) << 8 |
                                   Channel(pixel, visual->blue_mask));
                }
            XDestroyImage(image);
        }
        const KeyCode escape = XKeysymToKeycode(host, XK_Escape);
        XTestFakeKeyEvent(host, escape, True, CurrentTime);
        XTestFakeKeyEvent(host, escape, False, CurrentTime);
        XSync(host, False);
    });
    int id = -1;
    EXPECT_FALSE(menu.TrackPopup(100, 100, ZWindowHandle{}, &id));
    EXPECT_EQ(shot, kept);
    ZMenu::SetTracker(previous);
    XCloseDisplay(host);
}

INSTANTIATE_TEST_SUITE_P(Depths, ZWindowXlibDepthTest,
                         ::testing::Combine(::testing::Values(16, 24, 30), ::testing::Values(true, false)));

// On a display whose visual takes no true colour (8 bits, PseudoColor) the editor says once that
// it cannot be drawn there.
TEST_F(ZWindowXlibTest, ADisplayWithoutTrueColourIsSaid)
{
    ZXvfbServer server(ZXvfbServer::Lifetime::Test, 8);
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    std::unique_ptr<ZXlibBackend> backend = ZXlibBackend::Open(server.GetDisplay().c_str());
    ASSERT_TRUE(backend);
    Display* host = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(DefaultVisual(host, DefaultScreen(host))->c_class, PseudoColor);
    Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 200, 150, 0, 0, 0);
    XMapWindow(host, parent);
    XSync(host, False);

    ZAlertCapture alerts;
    ZWindowBackend::SetCurrent(backend.get());
    auto window = MakeEditor(static_cast<ZWindowHandle>(parent), &view);
    ASSERT_NE(window->GetNativeWindow(), nullptr);
    ASSERT_TRUE(PumpUntil(*backend, [&] { return alerts.Count() > 0; })) << "nothing said";
    const ZCapturedAlert alert = alerts.At(0);
    EXPECT_NE(alert.text.find("cannot be drawn"), std::string::npos) << alert.text;
    EXPECT_NE(alert.text.find("PseudoColor"), std::string::npos) << alert.text;
    // A second window (a tip, another editor) adds nothing.
    auto second = MakeEditor(static_cast<ZWindowHandle>(parent), &view);
    window->InvalidateAll();
    backend->Pump();
    XSync(backend->GetDisplay(), False);
    backend->Pump();
    EXPECT_EQ(alerts.Count(), 1u);

    second.reset();
    window.reset();
    backend->Pump();
    ZWindowBackend::SetCurrent(&world.backend);
    XCloseDisplay(host);
}

} // namespace
} // namespace osmy
