/*
 * Checks that a tab manager picks its first tab from a document element or an application registry
 * value, and that a click switches the shown page. ZTabApp registers the tab classes and answers
 * the "DefaultView" registry lookup from an optional int. Open builds a document, optionally
 * holding a LastActiveTab discrete element, and a window with five 20 by 10 tabs over five stacked
 * pages. It sends ZDOCUMENTNEW to the root view before the native window is created, shown and
 * attached. ShownPage reads page visibility back, and TearDown sends ZDOCUMENTCLOSED before
 * dropping the window.
 */
#include "WindowTestSupport.h"

#include "ZSimpleTab.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace osmy {
namespace {

using namespace test;

class ZTabApp : public ZWindowTestApp
{
public:
    ZTabApp()
    {
        GetClassRegistry()->RegisterStandard<ZSimpleTab>("ZSimpleTabClass");
        GetClassRegistry()->RegisterStandard<ZSimpleTabMgr>("ZSimpleTabMgrClass");
    }
    // Reports not found unless a default is set and the name is exactly "DefaultView"; only then
    // is value written.
    bool GetRegistryInt(const char* name, int& value) override
    {
        if (!defaultView || std::strcmp(name, "DefaultView") != 0)
            return false;
        value = *defaultView;
        return true;
    }
    std::optional<int> defaultView;
};

class ZSimpleTabTest : public ::testing::Test
{
protected:
    ZWindowWorld world;
    ZTabApp app;
    boost::shared_ptr<ZDocument> document;
    boost::shared_ptr<ZElement> lastTab;
    boost::shared_ptr<ZWindow> window;
    int notices = 0;

    // Ten discrete children, v0 to v9, give the LastActiveTab element its choices.
    static std::string Values()
    {
        std::string values;
        for (int i = 0; i < 10; ++i)
            values += "<discrete name=\"v" + std::to_string(i) + "\" />";
        return values;
    }
    // Five tabs 20 x 10 side by side at the top, each naming page0 .. page4 below them.
    void Open(std::optional<int> lastActive, std::optional<int> defaultView)
    {
        // Stored before anything is built, so any registry lookup made while the window opens sees
        // this case's value.
        app.defaultView = defaultView;
        document = MakeDocument(&app, "Media File", "doc");
        if (lastActive) {
            lastTab = boost::shared_ptr<ZElement>(new ZElement(
                ParseWindowElement("<element name=\"LastActiveTab\" type=\"ZDISCRETE\" int32value=\"" +
                                   std::to_string(*lastActive) + "\">" + Values() + "</element>"),
                &app));
            // Added to the document before ZDOCUMENTNEW goes out carrying that document.
            document->AddChildElement(lastTab);
        }
        std::string tabs, pages;
        for (int i = 0; i < 5; ++i) {
            const std::string n = std::to_string(i);
            // Tab i spans x from 20i to 20i + 19 along the top, so a click at x 45 lands on tab2.
            tabs += "<view name=\"tab" + n + "\" class=\"ZSimpleTabClass\"><rect name=\"bounds\" left=\"" +
                    std::to_string(i * 20) + "\" top=\"0\" width=\"20\" height=\"10\"/><targetviewname value=\"page" +
                    n + "\"/></view>";
            // All five pages share one rectangle below the tabs, so only their visibility tells
            // them apart.
            pages += "<view name=\"page" + n + "\" class=\"ZViewClass\"><rect name=\"bounds\" left=\"0\" top=\"20\" "
                     "width=\"100\" height=\"50\"/></view>";
        }
        const std::string inner = "<subviews>" + pages + "<view name=\"tabs\" class=\"ZSimpleTabMgrClass\"><rect "
                                  "name=\"bounds\" left=\"0\" top=\"0\" width=\"100\" height=\"10\"/><subviews>" +
                                  tabs + "</subviews></view></subviews>";
        window.reset(new ZWindow(ParseWindowElement(WindowTypeXML("", inner)), &app));
        window->SetDocument(document.get());
        // The document reaches the views through this message, before the native window exists.
        auto message = boost::make_shared<ZMessage>(ZDOCUMENTNEW);
        message->AddDocument("Document", document);
        window->GetRootView()->HandleZMessage(message);
        window->CreateNativeWindow(nullptr, ZWindowHandle{});
        window->Show();
        window->AttachViews();
    }
    void TearDown() override
    {
        // The case loop also calls this; window is reset afterwards, so the test framework's later
        // call skips the message.
        if (window)
            window->GetRootView()->HandleZMessage(boost::make_shared<ZMessage>(ZDOCUMENTCLOSED));
        window.reset();
    }
    ZSimpleTabMgr* Manager()
    {
        boost::shared_ptr<ZView> view;
        window->FindView("tabs", view);
        // Null when no view is named "tabs" or when that view is not a manager.
        return dynamic_cast<ZSimpleTabMgr*>(view.get());
    }
    // The one shown page, or -1 when not exactly one.
    int ShownPage()
    {
        int shown = -1, count = 0;
        for (int i = 0; i < 5; ++i) {
            boost::shared_ptr<ZView> page;
            window->FindView(("page" + std::to_string(i)).c_str(), page);
            if (page && page->IsVisible()) {
                shown = i;
                ++count;
            }
        }
        // Zero visible pages and several visible pages both give -1, so a test expecting an index
        // fails either way.
        return count == 1 ? shown : -1;
    }
};

TEST_F(ZSimpleTabTest, FirstTabComesFromTheElementOrTheRegistry)
{
    struct Case
    {
        std::optional<int> lastActive, defaultView;
        int expected;
    };
    // In the last case nothing is recorded and 9 lies past the five tabs, so tab0 is chosen.
    const Case cases[] = {
        {-1, 3, 3},                       // none chosen yet: the registry decides
        {7, std::nullopt, 0},             // out of range: the first
        {2, 4, 2},                        // the element wins
        {-1, std::nullopt, 0},            // neither
        {std::nullopt, 1, 1},             // no element: the registry, nothing recorded
        {-1, 9, 0},
    };
    for (const Case& c : cases) {
        Open(c.lastActive, c.defaultView);
        ZSimpleTabMgr* manager = Manager();
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(manager->GetActiveTab(), nullptr);
        EXPECT_EQ(std::string(manager->GetActiveTab()->GetName()), "tab" + std::to_string(c.expected));
        EXPECT_EQ(ShownPage(), c.expected);
        // When the element exists it ends up holding the chosen tab, even if it started at -1 or
        // 7.
        if (lastTab && c.lastActive) {
            EXPECT_EQ(lastTab->GetDiscrete(), c.expected);
        }
        TearDown();
        // Cleared so a following case without an element does not check this case's element.
        lastTab.reset();
    }
}

TEST_F(ZSimpleTabTest, ClickingATabShowsItsPageAndRecordsIt)
{
    Open(0, std::nullopt);
    // Settles the first paint, so the damage checked below comes from the click alone.
    window->UpdateNow();
    ZNativeWindow* native = window->GetNativeWindow();
    // (45, 5) lies inside tab2, the third 20 pixel tab.
    native->OnButton(1, true, ZPoint(45, 5), {}, 1000); // tab2
    native->OnButton(1, false, ZPoint(45, 5), {}, 1010);
    EXPECT_EQ(ShownPage(), 2);
    EXPECT_EQ(lastTab->GetDiscrete(), 2);
    // Switching pages left damage waiting to be redrawn.
    EXPECT_TRUE(native->HasDamage());

    window->UpdateNow(); // the active tab again: nothing changes, nothing redrawn
    EXPECT_FALSE(native->HasDamage());
    native->OnButton(1, true, ZPoint(45, 5), {}, 3000);
    native->OnButton(1, false, ZPoint(45, 5), {}, 3010);
    EXPECT_FALSE(native->HasDamage());
    EXPECT_EQ(lastTab->GetDiscrete(), 2);
}

} // namespace
} // namespace osmy
