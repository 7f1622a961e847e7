/*
 * Tests views that draw scales. LeftRightSpanScale and VertScale place labelled ticks across the
 * range of a float element found by name. HorizTicks draws evenly spaced horizontal rules, and
 * ZScaleView paints its subviews magnified. Each view is parsed from XML produced by ScaleXML. The
 * scales are bound through a ZDOCUMENTNEW message that carries a document, then checked through
 * their computed marks or rules and through painted pixels.
 */
#include "ControlTestSupport.h"

#include "ZDocument.h"
#include "ZException.h"
#include "ZScaleView.h"

#include <gtest/gtest.h>

namespace osmy {
namespace {

using namespace test;

// Builds a view element with the given class, extra attributes and bounds. For example, ("X", "",
// 0, 0, 50, 41) gives a 50 x 41 view at the origin.
std::string ScaleXML(const char* cls, const std::string& attrs, int l, int t, int w, int h)
{
    return std::string("<view name=\"scale\" class=\"") + cls + "\" " + attrs + "><rect name=\"bounds\" left=\"" +
           std::to_string(l) + "\" top=\"" + std::to_string(t) + "\" width=\"" + std::to_string(w) + "\" height=\"" +
           std::to_string(h) + "\"/></view>";
}

class LeftRightSpanScaleTest : public ControlTest
{
protected:
    // Gives the view a document holding the float element "Level".
    void Bind(ZView& view, float min, float max)
    {
        // A new document per call, holding only "Level", the element the XML names in
        // rangeelement.
        document = boost::shared_ptr<ZDocument>(new ZDocument(ParseWindowElement("<document name=\"doc\"/>"), &app));
        auto level = boost::make_shared<ZElement>("Level", ZFLOAT, &app);
        level->SetRange(min, max, true);
        document->AddChildElement(level);
        auto message = boost::make_shared<ZMessage>(ZDOCUMENTNEW);
        message->AddDocument("Document", document);
        // The view finds its range element by handling the document message directly.
        view.HandleZMessage(message);
    }
    boost::shared_ptr<ZDocument> document;
};

TEST_F(LeftRightSpanScaleTest, LabelsAndPositions)
{
    auto scale = FromXML<LeftRightSpanScale>(
        ScaleXML("LeftRightSpanScaleClass", "numticks=\"5\" rangeelement=\"Level\"", 10, 0, 60, 100));
    ASSERT_TRUE(scale);
    // Before binding there is no range, so there are no marks.
    EXPECT_TRUE(scale->Marks().empty()); // no range element yet
    Add(scale);
    Bind(*scale, -60.0f, 0.0f);
    ASSERT_TRUE(scale->GetRangeElement());
    // Five ticks over a 100-pixel height sit at 1, 25, 50, 75 and 99. Their labels run from the
    // range's maximum at the top to its minimum at the bottom in steps of 60 / 4 = 15.
    EXPECT_EQ(scale->Marks(), (std::vector<ZScaleMark>{{1, "0"}, {25, "-15"}, {50, "-30"}, {75, "-45"}, {99, "-60"}}));
    window->InvalidateAll();
    // Ticks on both sides, four pixels long: the dark engraving over white.
    EXPECT_EQ(Pixel(12, 25), 0xff8a8a8au);
    EXPECT_EQ(Pixel(67, 25), 0xff8a8a8au);
    EXPECT_EQ(Pixel(40, 30), 0xffffffffu);
    // The class name reported is ZViewClass, not the class named in the XML.
    EXPECT_STREQ(scale->GetClassNameString().ToStdString().c_str(), "ZViewClass");
}

TEST_F(LeftRightSpanScaleTest, TickCountsWithoutSpacingDrawNothing)
{
    // With fewer than two ticks there is no spacing between them, so no marks are made and nothing
    // is drawn.
    for (const char* count : {"1", "0", "-3"}) {
        auto scale = FromXML<LeftRightSpanScale>(ScaleXML(
            "LeftRightSpanScaleClass", std::string("numticks=\"") + count + "\" rangeelement=\"Level\"", 0, 0, 60, 100));
        Bind(*scale, -60.0f, 0.0f);
        EXPECT_TRUE(scale->Marks().empty()) << count;
        Add(scale);
        EXPECT_EQ(Pixel(1, 1), 0xffffffffu) << count;
        // Removed so the next count's view paints on an empty root view.
        window->GetRootView()->RemoveSubview(scale);
    }
}

TEST_F(LeftRightSpanScaleTest, VertScaleTicksOnOneSide)
{
    struct Case
    {
        const char* position;
        bool left;
    } const cases[] = {{"tickposition=\"right\"", false}, {"tickposition=\"left\"", true}, {"tickposition=\"Right\"", true}, {"", true}};
    for (const Case& c : cases) {
        auto scale = FromXML<VertScale>(
            ScaleXML("VertScaleClass", std::string(c.position) + " rangeelement=\"Level\"", 0, 0, 60, 90));
        ASSERT_TRUE(scale);
        EXPECT_EQ(scale->GetTicksOnLeft(), c.left) << c.position;
        Add(scale);
        Bind(*scale, 0.0f, 30.0f);
        window->InvalidateAll();
        // A non-white pixel near one edge and not the other shows which side has the ticks.
        EXPECT_EQ(Pixel(2, 30) != 0xffffffffu, c.left) << c.position;
        EXPECT_EQ(Pixel(57, 30) != 0xffffffffu, !c.left) << c.position;
        window->GetRootView()->RemoveSubview(scale);
    }
}

class HorizTicksTest : public ControlTest
{
};

TEST_F(HorizTicksTest, RulesAtEqualSpacing)
{
    auto ticks = FromXML<HorizTicks>(ScaleXML("HorizTicksClass", "", 0, 0, 50, 41));
    ASSERT_TRUE(ticks);
    // Without numticks, this 41-pixel-tall view gets rules at rows 1, 20 and 39.
    EXPECT_EQ(ticks->Rules(), (std::vector<int>{1, 20, 39}));
    Add(ticks);
    for (int y : {1, 20, 39})
        EXPECT_EQ(Pixel(25, y), 0xff8a8a8au) << y;
    EXPECT_EQ(Pixel(25, 10), 0xffffffffu);
    // A single tick leaves no spacing, so there are no rules.
    EXPECT_TRUE(FromXML<HorizTicks>(ScaleXML("HorizTicksClass", "numticks=\"1\"", 0, 0, 50, 41))->Rules().empty());
}

// A view that fills its bounds with red.
class RedView : public ZView
{
public:
    RedView(const char* name, const ZRect& frame, ZLooper* looper) : ZView(name, frame, looper, 0) {}
    void Draw(const ZRect&) override
    {
        SetBrushColor(ZColor(255, 0, 0, 255));
        FillRect(0, 0, GetWidth(), GetHeight());
    }
};

class ZScaleViewTest : public ControlTest
{
};

TEST_F(ZScaleViewTest, PaintsItsContentMagnified)
{
    auto view = boost::make_shared<ZScaleView>(
        ParseWindowElement(ScaleXML("ZScaleViewClass", "", 0, 0, 100, 100)), &app);
    view->SetHorizontalScale(2.0f);
    view->SetVerticalScale(2.0f);
    ZRect clip;
    // ContentClip maps a clip in view coordinates to content coordinates at the current scale. At
    // a scale of 2, (0, 0, 100, 100) becomes (-1, -1, 49, 49). It returns false when the clip
    // misses the view, and a clip that only touches the edge still counts.
    ASSERT_TRUE(view->ContentClip(ZRect(0, 0, 100, 100), clip));
    EXPECT_EQ(clip, ZRect(-1, -1, 49, 49));
    EXPECT_TRUE(view->ContentClip(ZRect(100, 100, 120, 120), clip)); // touching edges meet
    EXPECT_FALSE(view->ContentClip(ZRect(101, 0, 120, 120), clip));

    // At a scale of 2, the red square at content (5, 5)–(15, 15) covers roughly window 10 to 30.
    // Points 12 and 28 are red, while 8 and 32 stay white.
    view->AddSubview(boost::make_shared<RedView>("red", ZRect(5, 5, 15, 15), &app));
    Add(view);
    EXPECT_EQ(Pixel(12, 12), 0xffff0000u);
    EXPECT_EQ(Pixel(28, 28), 0xffff0000u);
    EXPECT_EQ(Pixel(32, 32), 0xffffffffu);
    EXPECT_EQ(Pixel(8, 8), 0xffffffffu);
    // The view cannot be written back out, so ExtractHeader throws.
    EXPECT_THROW(view->ExtractHeader(), ZException);
    EXPECT_STREQ(view->GetClassNameString().ToStdString().c_str(), "ZScaleViewClass");
}

} // namespace
} // namespace osmy
