/*
 * Unit tests of ZNativeWindow on the headless backend, with no X server. The fixture registers a
 * scoped class and makes one visible 100x80 window whose procedure is a ZRecordingClient. Each
 * test drives that window through OnButton, OnKey, OnWheel, Invalidate, focus or capture calls,
 * then checks the messages the client recorded and the backend's state. Two further tests check
 * ZKeyTable's keysym translation alone.
 */
#include "ZNativeTestClient.h"

#include "ZHeadlessBackend.h"
#include "ZKeyTable.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace osmy {
namespace {

using test::ZRecordingClient;
using test::ZScopedTestClass;

class ZNativeWindowTest : public ::testing::Test
{
protected:
    ZHeadlessBackend backend;
    ZScopedTestClass windowClass;
    ZRecordingClient client;
    // Members are initialised in declaration order, so the backend, class and client exist before
    // this window is made; SetUp only checks that it was made.
    std::unique_ptr<ZNativeWindow> window = backend.CreateNativeWindow(windowClass.Params(&client));

    void SetUp() override { ASSERT_TRUE(window); }
};

TEST_F(ZNativeWindowTest, UnregisteredClassMakesNoWindow)
{
    // A class is found by name and instance together: an unknown name fails, and so does the
    // registered name under another instance.
    ZNativeCreateParams params = windowClass.Params(&client);
    params.className = "NoSuchClass";
    EXPECT_EQ(backend.CreateNativeWindow(params), nullptr);
    params.className = windowClass.name;
    params.instance = 1; // registered for another instance only
    EXPECT_EQ(backend.CreateNativeWindow(params), nullptr);
}

TEST_F(ZNativeWindowTest, DoubleClickSequenceIsDownUpDoubleUp)
{
    struct Press
    {
        int button;
        ZPoint point;
        uint64_t time;
        unsigned expected;
    };
    // Each press is followed by its release 10 ms later. The press at 1200 comes 200 ms after 1000
    // and one pixel away, so it becomes a double click; the one at 1300 follows that double click
    // and starts over; 1900 comes 600 ms after 1300; 2000 is 9 pixels right of the last press.
    const Press presses[] = {
        {1, ZPoint(10, 10), 1000, wm::kLButtonDown},
        {1, ZPoint(11, 9), 1200, wm::kLButtonDoubleClick},  // close in time and place
        {1, ZPoint(11, 9), 1300, wm::kLButtonDown},         // a third press starts again
        {1, ZPoint(11, 9), 1900, wm::kLButtonDown},         // too late
        {1, ZPoint(20, 9), 2000, wm::kLButtonDown},         // too far
        {3, ZPoint(20, 9), 2100, wm::kRButtonDown},         // another button
        {3, ZPoint(20, 9), 2200, wm::kRButtonDoubleClick},
        {2, ZPoint(5, 5), 3000, wm::kMButtonDown},
        {2, ZPoint(5, 5), 3100, wm::kMButtonDoubleClick},
    };
    // Indexed by the button number the presses use: 1 left, 2 middle, 3 right; index 0 is unused.
    static constexpr unsigned kUpOf[] = {0, wm::kLButtonUp, wm::kMButtonUp, wm::kRButtonUp};
    for (const Press& press : presses) {
        client.calls.clear();
        window->OnButton(press.button, true, press.point, {}, press.time);
        window->OnButton(press.button, false, press.point, {}, press.time + 10);
        // Only messages strictly between kMouseMove and kMouseWheel are compared, which leaves the
        // down (or double click) and the up.
        EXPECT_EQ(client.Messages(wm::kMouseMove + 1, wm::kMouseWheel - 1),
                  (std::vector<unsigned>{press.expected, kUpOf[press.button]}))
            << "press at " << press.time;
        // The last call is the release; its lParam carries the window point packed by MakeLong.
        EXPECT_EQ(client.calls.back().lParam, static_cast<intptr_t>(wm::MakeLong(press.point.x, press.point.y)));
    }
}

TEST_F(ZNativeWindowTest, MouseKeyStateAndEatenActivation)
{
    // Shift and Control become MK flags next to the button's own flag; Alt has no flag there but
    // shows in the shared key state as kMenu.
    window->OnButton(1, true, ZPoint(3, 4), {.shift = true, .control = true, .alt = true}, 0);
    ASSERT_EQ(client.calls.back().message, wm::kLButtonDown);
    EXPECT_EQ(client.calls.back().wParam, wm::kMkShift | wm::kMkControl | wm::kMkLButton);
    EXPECT_TRUE(ZNativeWindow::IsKeyDown(vk::kMenu));

    // A window that eats its activation (modal) sees no button message.
    client.calls.clear();
    // Answering kMouseActivate with kNoActivateAndEat keeps the button-down from being delivered
    // at all.
    client.answer = [](unsigned message, uintptr_t, intptr_t) {
        return message == wm::kMouseActivate ? wm::kNoActivateAndEat : 0L;
    };
    window->OnButton(1, true, ZPoint(3, 4), {}, 5000);
    EXPECT_EQ(client.Messages(), std::vector<unsigned>{wm::kMouseActivate});
}

TEST_F(ZNativeWindowTest, WheelSendsMultiplesOf120AtTheScreenPoint)
{
    // After the move to (50, 60) the window point (5, 6) is reported as the screen point (55, 66);
    // each wheel step is ±120 in the signed high word of wParam.
    window->Move(ZRect(50, 60, 150, 140), false);
    client.calls.clear();
    window->OnWheel(ZPoint(5, 6), 1, {});
    window->OnWheel(ZPoint(5, 6), -1, {});
    ASSERT_EQ(client.calls.size(), 2u);
    EXPECT_EQ(wm::SignedHigh(client.calls[0].wParam), 120);
    EXPECT_EQ(wm::SignedHigh(client.calls[1].wParam), -120);
    EXPECT_EQ(wm::SignedLow(static_cast<uintptr_t>(client.calls[0].lParam)), 55);
    EXPECT_EQ(wm::SignedHigh(static_cast<uintptr_t>(client.calls[0].lParam)), 66);
}

TEST_F(ZNativeWindowTest, KeysBecomeKeyDownAndUnicodeCharacters)
{
    struct Case
    {
        uint32_t keysym;
        char32_t character;
        ZNativeModifiers mods;
        std::vector<ZRecordingClient::Call> expected;
    };
    // Each case gives a keysym, its character, modifiers and the expected calls; the 1 given as
    // lParam is not compared. Keys without a virtual key send only kChar, while Control or a
    // missing character leaves only kKeyDown.
    const Case cases[] = {
        {'a', U'a', {}, {{wm::kKeyDown, 'A', 1}, {wm::kChar, 'a', 1}}},
        {'A', U'A', {.shift = true}, {{wm::kKeyDown, 'A', 1}, {wm::kChar, 'A', 1}}},
        {0xff09, 9, {}, {{wm::kKeyDown, vk::kTab, 1}, {wm::kChar, 9, 1}}},
        {0xff1b, 27, {}, {{wm::kKeyDown, vk::kEscape, 1}, {wm::kChar, 27, 1}}},
        {0x20ac, U'\u20ac', {}, {{wm::kChar, 0x20ac, 1}}},            // the character, not a code page's byte
        {0x01000416, U'\u0416', {}, {{wm::kChar, 0x416, 1}}},         // beyond Windows-1252 too
        {0x0101d11e, U'\U0001d11e', {}, {{wm::kChar, 0x1d11e, 1}}},   // and beyond U+FFFF
        {'s', U's', {.control = true}, {{wm::kKeyDown, 'S', 1}}},        // a command, types nothing
        {0xffff, 0, {}, {{wm::kKeyDown, vk::kDelete, 1}}},
        {0xff51, 0, {}, {{wm::kKeyDown, vk::kLeft, 1}}},
    };
    for (const Case& c : cases) {
        client.calls.clear();
        window->OnKey(c.keysym, c.character, true, c.mods);
        ASSERT_EQ(client.calls.size(), c.expected.size()) << std::hex << c.keysym;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(client.calls[i].message, c.expected[i].message) << std::hex << c.keysym;
            EXPECT_EQ(client.calls[i].wParam, c.expected[i].wParam) << std::hex << c.keysym;
        }
    }
}

// A window its key-down closes (a dialog's Enter) is not used afterwards for the character.
TEST_F(ZNativeWindowTest, AKeyDownThatClosesTheWindowSendsNothingMore)
{
    // Runs twice: first the window is only marked destroyed inside its key-down, then the object
    // itself is deleted there. Either way no kChar may follow, and a new window is made for the
    // next round and for the fixture.
    for (bool destroyOnly : {true, false}) {
        client.calls.clear();
        client.answer = [&](unsigned message, uintptr_t, intptr_t) -> long {
            if (message == wm::kKeyDown) {
                if (destroyOnly)
                    window->OnDestroyed();
                else
                    window.reset();
            }
            return 0;
        };
        window->OnKey(0xff0d, 13, true, {});
        EXPECT_EQ(client.Messages(wm::kChar, wm::kChar).size(), 0u);
        client.answer = nullptr;
        window = backend.CreateNativeWindow(windowClass.Params(&client));
        ASSERT_TRUE(window);
    }
}

TEST_F(ZNativeWindowTest, AnEmbeddedWindowTakesKeysOnlyWhileItAsks)
{
    ZNativeCreateParams params = windowClass.Params(&client);
    // A child embedded in the first window; unlike a top-level window, it starts without the keys.
    params.kind = ZNativeKind::kChild;
    params.parent = window->GetHandle();
    std::unique_ptr<ZNativeWindow> child = backend.CreateNativeWindow(params);
    ASSERT_TRUE(child);
    EXPECT_TRUE(window->TakesKeys()) << "a window of its own always does";
    EXPECT_FALSE(child->TakesKeys());

    client.calls.clear();
    child->SetFocus(); // a click: the framework's focus, not the host's keys
    EXPECT_TRUE(child->HasFocus());
    child->OnKey('a', U'a', true, {});
    EXPECT_TRUE(client.Messages(wm::kKeyDown, wm::kChar).empty()) << "the host's key";

    child->SetTakesKeys(true);
    // While asked for, keys reach the child as a key-down followed by its character.
    child->OnKey('a', U'a', true, {});
    EXPECT_EQ(client.Messages(wm::kKeyDown, wm::kChar), (std::vector<unsigned>{wm::kKeyDown, wm::kChar}));
    child->SetTakesKeys(false);
    client.calls.clear();
    child->OnKey('a', U'a', true, {});
    EXPECT_TRUE(client.Messages(wm::kKeyDown, wm::kChar).empty());

    window->SetTakesKeys(false); // means nothing to a window of its own
    EXPECT_TRUE(window->TakesKeys());
}

TEST_F(ZNativeWindowTest, ModifierKeysUpdateTheKeyState)
{
    // Left Shift down sets kShift in the shared key state; the release clears it although its
    // modifiers still say shift.
    window->OnKey(0xffe1, 0, true, {});
    EXPECT_TRUE(ZNativeWindow::IsKeyDown(vk::kShift));
    window->OnKey(0xffe1, 0, false, {.shift = true});
    EXPECT_FALSE(ZNativeWindow::IsKeyDown(vk::kShift));
}

TEST(ZKeyTableTest, KeysymsMapToVirtualKeys)
{
    // Pairs of keysym and expected virtual key: both letter cases give the upper-case key, a
    // shifted symbol gives its key's digit, and an unmapped keysym gives 0.
    const std::pair<uint32_t, uint8_t> table[] = {
        {'q', 'Q'},      {'Q', 'Q'},      {'7', '7'},      {0xff08, 8},     {0xfe20, 9},   {0xff57, 35},
        {0xff50, 36},    {0xff52, 38},    {0xff54, 40},    {0xffe3, 17},    {0xffbe, 112}, {0xffc9, 123},
        {0xffb3, 99},    {0xff8d, 13},    {'-', 189},      {'!', '1'},      {0x1234, 0},
    };
    for (auto [keysym, key] : table)
        EXPECT_EQ(ZKeyTable::VirtualKeyFromKeysym(keysym), key) << std::hex << keysym;
}

// What a key types: Latin-1 keysyms are their characters, legacy keysyms of other scripts go
// through their table, Unicode keysyms carry the character; control characters and keys
// without a character type nothing.
TEST(ZKeyTableTest, KeysymsTypeTheirUnicodeCharacters)
{
    // An expected 0 marks a key that types nothing.
    const std::pair<uint32_t, char32_t> table[] = {
        {'a', U'a'},           {0xe9, U'é'},       {0x6f6, U'Ж'},       {0x6d6, U'ж'},     {0x7eb, U'λ'},
        {0x1b3, U'ł'},         {0x1f5, U'ő'},      {0x4b1, U'ア'},      {0x20ac, U'€'},    {0x13bd, U'œ'},
        {0x10065e5, U'日'},    {0x101d11e, U'\U0001d11e'},               {0xffae, U'.'},    {0xffab, U'+'},
        {0xffb5, U'5'},        {0xff0d, 13},       {0x100001b, 0},      {0x100d800, 0},    {0x6a0, 0},
        {0xff51, 0},           {0xfe51, 0} /* dead_acute */,
    };
    for (auto [keysym, character] : table)
        EXPECT_EQ(ZKeyTable::UnicodeFromKeysym(keysym), character) << std::hex << keysym;
}

TEST_F(ZNativeWindowTest, DamageIsPaintedOnceAndAlwaysValidated)
{
    // Two rectangles are invalidated before any paint. By the time PaintPending first returns 1,
    // the client has had one paint covering their union, (10, 5) to (40, 20), and a second call
    // finds nothing left.
    ZRect rects[] = {ZRect(10, 10, 20, 20), ZRect(30, 5, 40, 15)};
    for (const ZRect& r : rects)
        window->Invalidate(&r);
    ZRect painted;
    client.answer = [&](unsigned message, uintptr_t, intptr_t) {
        if (message == wm::kPaint)
            painted = window->BeginPaint();
        return 0L;
    };
    EXPECT_EQ(backend.PaintPending(), 1u);
    EXPECT_EQ(painted, ZRect(10, 5, 40, 20));
    EXPECT_EQ(backend.PaintPending(), 0u);

    // A window that does not paint still loses its damage: no endless repaint.
    client.answer = nullptr;
    // A null rectangle damages the whole window.
    window->Invalidate(nullptr);
    EXPECT_EQ(backend.PaintPending(), 1u);
    EXPECT_FALSE(window->HasDamage());
    EXPECT_EQ(backend.PaintPending(), 0u);
}

TEST_F(ZNativeWindowTest, CaptureLostOnlyWhenTakenAway)
{
    // A capture released by its own window sends no kCaptureChanged.
    window->SetCapture();
    EXPECT_TRUE(window->HasCapture());
    window->ReleaseCapture(); // asked for: no message
    EXPECT_EQ(client.Messages(wm::kCaptureChanged, wm::kCaptureChanged).size(), 0u);

    window->SetCapture();
    ZRecordingClient otherClient;
    auto other = backend.CreateNativeWindow(windowClass.Params(&otherClient));
    // Taking the capture away from a window sends it kCaptureChanged.
    other->SetCapture();
    EXPECT_EQ(client.Messages(wm::kCaptureChanged, wm::kCaptureChanged).size(), 1u);
    EXPECT_TRUE(other->HasCapture());

    other->Show(false); // hidden: the capture goes too
    EXPECT_EQ(otherClient.Messages(wm::kCaptureChanged, wm::kCaptureChanged).size(), 1u);
    EXPECT_EQ(backend.GetCapture(), nullptr);
}

TEST_F(ZNativeWindowTest, DestroyedWindowSendsDestroyAndIsForgotten)
{
    window->SetFocus();
    window->SetCapture();
    // OnDestroyed sends kDestroy last and drops the window's focus and capture from the backend;
    // the handle stops resolving once the object is deleted.
    window->OnDestroyed();
    EXPECT_EQ(client.calls.back().message, wm::kDestroy);
    EXPECT_EQ(backend.GetFocus(), nullptr);
    EXPECT_EQ(backend.GetCapture(), nullptr);
    ZWindowHandle handle = window->GetHandle();
    window.reset();
    EXPECT_EQ(backend.Find(handle), nullptr);
}

TEST_F(ZNativeWindowTest, PresentedPixelsReachTheScreenImage)
{
    // The buffer matches the window's 100x80 size, so the screen image holds 8000 pixels; pixel 10
    // is (10, 0), just right of the presented rectangle, whose right edge is 10.
    cairo_surface_t* buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 80);
    cairo_t* cr = cairo_create(buffer);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    window->Present(buffer, ZRect(0, 0, 10, 10));
    cairo_surface_destroy(buffer);
    std::vector<uint32_t> pixels = backend.GetScreenPixels(window->GetHandle());
    ASSERT_EQ(pixels.size(), 8000u);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[10] & 0xFFFFFF, 0u); // outside the presented rectangle
}

} // namespace
} // namespace osmy
