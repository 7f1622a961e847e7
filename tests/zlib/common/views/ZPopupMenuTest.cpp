/*
 * Tests a pop-up control that offers a discrete element's choices through a ZMenu. Each test
 * installs a ScriptedTracker in place of the menu tracker and restores the previous one afterward.
 * Opening the menu then returns a scripted native id at once and records where, for which window
 * and with which entries it opened. The tests check the label, checkmarks, where the menu opens,
 * how items are rebuilt and the element's value after a pick.
 */
#include "ControlTestSupport.h"

#include "ZMenu.h"
#include "ZPopupMenu.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

// Answers a scripted native id and records what the menu showed when asked.
class ScriptedTracker : public ZMenuTracker
{
public:
    // Counts the opening, keeps the position, owner and entries, and returns the scripted native
    // id. 0 acts as a dismissal.
    int Track(ZMenu& menu, int x, int y, ZWindowHandle owner) override
    {
        ++opened;
        at = ZPoint(x, y);
        this->owner = owner;
        // Keeps its own copy of the entries as they were at opening, so later edits to the menu
        // don't change what the test inspects.
        entries = menu.GetEntries();
        return answer;
    }
    int answer = 0;
    int opened = 0;
    ZPoint at{0, 0};
    ZWindowHandle owner{};
    std::vector<ZMenuEntry> entries;
};

class ZPopupMenuTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // SetTracker returns the tracker it replaces. That tracker is kept so TearDown can put it
        // back before this fixture, and the tracker inside it, are destroyed.
        mPrevious = ZMenu::SetTracker(&tracker);
    }
    void TearDown() override
    {
        ZMenu::SetTracker(mPrevious);
        ControlTest::TearDown();
    }
    // The pop-up's bounds are 80 x 20 at window (20, 30), so a click at (40, 40) lands on it. The
    // inner XML is placed inside the view element.
    boost::shared_ptr<ZPopupMenu> MakePopup(const std::string& inner)
    {
        return boost::shared_ptr<ZPopupMenu>(new ZPopupMenu(
            ParseWindowElement("<view name=\"p\" class=\"X\"><rect name=\"bounds\" left=\"20\" top=\"30\" "
                               "width=\"80\" height=\"20\"/>" +
                               inner + "</view>"),
            &app));
    }
    // One discrete tag per name, so {"A", "B"} makes a two-choice element.
    static std::string Choices(std::initializer_list<const char*> names)
    {
        std::string inner;
        for (const char* name : names)
            inner += std::string("<discrete name=\"") + name + "\"/>";
        return inner;
    }
    ScriptedTracker tracker;
    ZMenuTracker* mPrevious = nullptr;
};

TEST_F(ZPopupMenuTest, PicksAChoiceThroughTheMenu)
{
    // The string rectangle's corner (4, 3) is relative to the pop-up at (20, 30), which gives
    // window (24, 33), the point checked below.
    auto popup = MakePopup("<rect name=\"stringrect\" left=\"4\" top=\"3\" width=\"50\" height=\"14\"/>");
    auto element = MakeElement("Mode", "int32value=\"0\"", "ZDISCRETE", Choices({"Low", "Mid", "High"}));
    Add(popup, element);
    EXPECT_EQ(popup->GetLabel().ToStdString(), "Low");

    // Picking the third item (caller id 3, native id 4) selects index 2.
    tracker.answer = 4;
    Click(40, 40);
    ASSERT_EQ(tracker.opened, 1);
    ASSERT_EQ(tracker.entries.size(), 3u);
    EXPECT_EQ(tracker.entries[2].text.ToStdString(), "High");
    // The checkmark follows the element's value at opening time, which is index 0.
    EXPECT_TRUE(tracker.entries[0].checked);
    EXPECT_FALSE(tracker.entries[2].checked);
    // Opens at the string rectangle's corner on the screen.
    const ZPoint screen = window->GetScreenOrigin();
    EXPECT_EQ(tracker.at, ZPoint(screen.x + 24, screen.y + 33));
    EXPECT_EQ(tracker.owner, window->GetHandle());
    // The element changes during the click. The label and shown index change only after Drain,
    // when the queued update reaches the pop-up.
    EXPECT_EQ(element->GetDiscrete(), 2);
    Drain();
    EXPECT_EQ(popup->GetShownIndex(), 2);
    EXPECT_EQ(popup->GetLabel().ToStdString(), "High");
    ASSERT_TRUE(popup->GetMenu()->FindEntry(2));
    EXPECT_FALSE(popup->GetMenu()->FindEntry(2)->checked); // index 0: caller id 1, native id 2

    // Dismissing leaves the element alone; the current choice is the checked one.
    tracker.answer = 0;
    Click(40, 40);
    // Reopened after the pick, the menu shows index 2 as the checked entry.
    EXPECT_TRUE(tracker.entries[2].checked);
    EXPECT_EQ(element->GetDiscrete(), 2);
}

TEST_F(ZPopupMenuTest, LabelsAndItemsFollowTheElement)
{
    auto popup = MakePopup("");
    Add(popup);
    // An unbound pop-up shows "Unknown". A bound element with no choices shows "--".
    EXPECT_EQ(popup->GetLabel().ToStdString(), "Unknown");
    Click(40, 40); // unbound: nothing opens
    EXPECT_EQ(tracker.opened, 0);

    auto empty = MakeElement("None", "", "ZDISCRETE");
    popup->SetElement(empty);
    EXPECT_EQ(popup->GetLabel().ToStdString(), "--");

    // No string rectangle: the menu opens at the click.
    auto element = MakeElement("Mode", "int32value=\"1\"", "ZDISCRETE", Choices({"A", "B"}));
    popup->SetElement(element);
    tracker.answer = 0;
    // (30, 45) lies inside the pop-up, and with no string rectangle it becomes the menu's screen
    // position after adding the window's screen origin.
    Click(30, 45);
    const ZPoint screen = window->GetScreenOrigin();
    EXPECT_EQ(tracker.at, ZPoint(screen.x + 30, screen.y + 45));

    // A changed list of choices rebuilds the items.
    element->AddDiscreteValue(ZString("C"));
    auto updated = boost::make_shared<ZMessage>(ZELEMENTUPDATED);
    // The rebuild happens when the pop-up handles the ZELEMENTUPDATED message. The new third
    // choice gets caller id 3 and native id 4.
    popup->HandleZMessage(updated);
    EXPECT_EQ(popup->GetMenu()->GetItemCount(), 3);
    ASSERT_TRUE(popup->GetMenu()->FindEntry(4));
    EXPECT_EQ(popup->GetMenu()->FindEntry(4)->text.ToStdString(), "C");
    // The pop-up cannot be written back out as XML, so ExtractHeader throws.
    EXPECT_THROW(popup->ExtractHeader(), ZException);
}

} // namespace
} // namespace osmy
