/*
 * Checks a string view's label: how its text, key and alignment are read and written back, and how
 * its size limits follow the measured text once attached. It also covers how the drawn text is
 * cached and what stands in for a registered class that is not a view. Make parses an 80 by 30
 * view at (10, 10) around the given label markup through ControlTest's FromXML, and Add attaches
 * it to the window.
 */
#include "ControlTestSupport.h"

#include "ZFont.h"
#include "ZStringView.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

class ZStringViewTest : public ControlTest
{
protected:
    boost::shared_ptr<ZStringView> Make(const std::string& label)
    {
        return FromXML<ZStringView>("<view name=\"s\" class=\"ZStringViewClass\"><rect name=\"bounds\" left=\"10\" "
                                    "top=\"10\" width=\"80\" height=\"30\"/>" + label + "</view>");
    }
    // Whether any pixel of the rectangle is mostly red.
    bool AnyRed(const ZRect& r)
    {
        // Scans the rectangle with right and bottom exclusive; the blue channel is not checked.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                std::uint32_t p = Pixel(x, y);
                if (((p >> 16) & 0xff) > 150 && ((p >> 8) & 0xff) < 100)
                    return true;
            }
        return false;
    }
};

TEST_F(ZStringViewTest, LimitsFollowTheMeasuredTextOnceAttached)
{
    auto view = Make("<label text=\"Input\" align=\"left\"/>");
    ASSERT_TRUE(view);
    // "left" reads as alignment 1.
    EXPECT_EQ(view->GetTextAlignment(), 1);
    EXPECT_EQ(view->GetMinWidth(), 0);
    // Before attaching nothing is measured, so the limits are 0 and 0 + 15.
    EXPECT_EQ(view->GetMaxWidth(), 15);
    Add(view);
    // Truncated to int to match the integer limits checked below.
    const int width = static_cast<int>(view->GetTextWidth(ZString("Input")));
    const int height = static_cast<int>(view->GetTextHeight(ZString("Input")));
    ASSERT_GT(width, 0);
    EXPECT_EQ(view->GetMinWidth(), width);
    // Each limit pair is the measured size and that size plus 15.
    EXPECT_EQ(view->GetMaxWidth(), width + 15);
    EXPECT_EQ(view->GetMinHeight(), height);
    EXPECT_EQ(view->GetMaxHeight(), height + 15);

    // A new font changes the look at once but not the measured size.
    view->SetTextFont(boost::shared_ptr<ZFont>(new ZFont(ZString("Arial"), 30)));
    EXPECT_EQ(view->GetMinWidth(), width);

    // An empty text is ignored.
    view->SetText(ZString(""));
    EXPECT_EQ(view->GetText().ToStdString(), "Input");
}

TEST_F(ZStringViewTest, TextOfADetachedViewIsMeasuredAtAttach)
{
    auto view = Make("");
    view->SetText(ZString("Later"));
    // SetText on a detached view does not measure anything yet.
    EXPECT_EQ(view->GetMinWidth(), 0);
    Add(view);
    EXPECT_EQ(view->GetMinWidth(), static_cast<int>(view->GetTextWidth(ZString("Later"))));
}

TEST_F(ZStringViewTest, LabelKeyTakesTheResourceStringWhenThereIsOne)
{
    struct Case
    {
        const char* label;
        const char* text;
        int align;
    } const cases[] = {
        {"<label text=\"Plain\" key=\"7\" align=\"right\"/>", "Seven", 2},
        {"<label text=\"Plain\" key=\"8\" align=\"Right\"/>", "Plain", 0},
        {"<label align=\"center\"/>", "", 0},
        {"", "", 0},
    };
    // Key 7 takes its resource string "Seven", while key 8 keeps the text attribute; only
    // lowercase "right" gives 2 here, and "Right", "center" or no label at all give 0.
    for (const Case& c : cases) {
        auto view = Make(c.label);
        EXPECT_EQ(view->GetText().ToStdString(), c.text) << c.label;
        EXPECT_EQ(view->GetTextAlignment(), c.align) << c.label;
    }
}

TEST_F(ZStringViewTest, DrawsItsTextFromACacheDroppedByChanges)
{
    auto view = Make("<label text=\"MMMM\"/>");
    Add(view);
    // Red is set after attaching and then read back over the view's own rectangle, 10..90 by
    // 10..40.
    view->SetTextColor(ZColor(255, 0, 0, 255));
    EXPECT_TRUE(AnyRed(ZRect(10, 10, 90, 40)));
    // Once a draw has been read back, a cached image exists.
    EXPECT_TRUE(view->HasCachedImage());
    view->SetTextColor(ZColor(0, 0, 255, 255));
    // A colour change drops the cache, and the next draw is blue.
    EXPECT_FALSE(view->HasCachedImage());
    EXPECT_FALSE(AnyRed(ZRect(10, 10, 90, 40)));
    window->GetRootView()->RemoveSubview(view);
    // Detaching the view drops the cache too.
    EXPECT_FALSE(view->HasCachedImage());

    auto header = boost::make_shared<ZXMLElement>("view");
    // Alignment 2 is written back as "right".
    view->SetTextAlignment(2);
    view->ExtractBody(header);
    auto label = header->FindFirstChild("label");
    ASSERT_TRUE(label);
    EXPECT_STREQ(label->GetAttribute("text"), "MMMM");
    EXPECT_STREQ(label->GetAttribute("align"), "right");
}

TEST_F(ZStringViewTest, RegisteredNonViewShowsItsClassName)
{
    // ZElementClass names a registered class that is not a view; as a subview it becomes a
    // ZStringView showing that class name.
    auto parent = FromXML<ZView>("<view name=\"p\" class=\"ZViewClass\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
                                 "width=\"50\" height=\"20\"/><subviews><view name=\"e\" class=\"ZElementClass\">"
                                 "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"50\" height=\"20\"/></view>"
                                 "</subviews></view>");
    ASSERT_TRUE(parent);
    boost::shared_ptr<ZView> placeholder;
    ASSERT_TRUE(parent->GetSubview(0, placeholder));
    auto text = boost::dynamic_pointer_cast<ZStringView>(placeholder);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetText().ToStdString(), "ZElementClass");
}

} // namespace
} // namespace osmy
