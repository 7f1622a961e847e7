#include "DocumentTestSupport.h"

#include "ZException.h"
#include "ZMidiManager.h"

#include <gtest/gtest.h>

#include <memory>

using namespace osmy;
using namespace osmy::test;

namespace {

// The list only holds view pointers; these stand in for views.
ZView* FakeView(int n)
{
    static char storage[4];
    return reinterpret_cast<ZView*>(&storage[n]);
}

} // namespace

TEST(ZMidiManagerTest, AViewLeavesTheListWhenItsRegistrationGoes)
{
    ZMidiManager manager("midi", nullptr);
    auto first = manager.AddKeysView(FakeView(0));
    {
        auto second = manager.AddKeysView(FakeView(1));
        auto third = manager.AddKeysView(FakeView(2));
        EXPECT_EQ(manager.GetKeysViews(), (std::vector<ZView*>{FakeView(0), FakeView(1), FakeView(2)}));
        // Moved into a longer-lived holder: it leaves with the holder, not now.
        ZMidiManager::KeysViewRegistration kept = std::move(third);
        first = std::move(kept);
        EXPECT_EQ(manager.GetKeysViews(), (std::vector<ZView*>{FakeView(1), FakeView(2)}));
    }
    EXPECT_EQ(manager.GetKeysViews(), (std::vector<ZView*>{FakeView(2)}));
    first.Release();
    first.Release();
    EXPECT_TRUE(manager.GetKeysViews().empty());
}

TEST(ZMidiManagerTest, AViewRegisteredTwiceLeavesOnceAtATime)
{
    ZMidiManager manager("midi", nullptr);
    auto a = manager.AddKeysView(FakeView(0));
    auto b = manager.AddKeysView(FakeView(0));
    a.Release();
    EXPECT_EQ(manager.GetKeysViews(), (std::vector<ZView*>{FakeView(0)}));
}

TEST(ZMidiManagerTest, ARegistrationOutlivingItsManagerIsHarmless)
{
    auto manager = std::make_unique<ZMidiManager>("midi", nullptr);
    ZMidiManager::KeysViewRegistration registration = manager->AddKeysView(FakeView(0));
    manager.reset();
    registration.Release(); // nothing to leave; no use of the dead manager
}

TEST(ZMidiManagerTest, NotesOutsideTheMidiRangeAreIgnored)
{
    ZMidiManager manager("midi", nullptr);
    const struct {
        uint8_t note;
        bool kept;
    } cases[] = {{0, true}, {60, true}, {127, true}, {128, false}, {255, false}};
    for (const auto& c : cases) {
        manager.OnNote(true, c.note, 0, 100);
        EXPECT_EQ(manager.IsNoteOn(c.note), c.kept) << int(c.note);
    }
    manager.OnNote(false, 60, 0, 0);
    EXPECT_FALSE(manager.IsNoteOn(60));
    EXPECT_FALSE(manager.IsNoteOn(-1));
}

TEST(ZMidiManagerTest, TheApplicationHasNone)
{
    PrepareModule();
    TestApp app;
    try {
        app.GetMidiManager();
        ADD_FAILURE() << "no exception";
    } catch (const ZException& error) {
        EXPECT_EQ(error.GetMessage().ToUTF8String(), "Unable to return ZMidiManager because it doesn't exist.");
    }
}
