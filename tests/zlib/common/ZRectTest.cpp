/*
 * Tests ZRect, ZPoint and ZColor: edge rules for containment and intersection, building each from
 * XML attributes, defaults for missing attributes, and how out-of-range values wrap.
 */
#include "ZColor.h"
#include "ZPoint.h"
#include "ZRect.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <string>

using namespace osmy;

namespace {

// Parses the text and returns its first child element.
boost::shared_ptr<ZXMLElement> ParseRectXML(const std::string& text)
{
    ZXMLDocument doc(text.data(), static_cast<int>(text.size()));
    return doc.GetChild(0);
}

} // namespace

TEST(ZRectTest, ContainsCountsRightAndBottomEdges)
{
    // The arguments are left, top, right and bottom, as the XML case with left 10 and width 5
    // (right 15) shows.
    ZRect rect(10, 20, 30, 40);
    struct Case {
        ZPoint point;
        bool inside;
    } cases[] = {
        {{10, 20}, true}, {{30, 40}, true}, {{20, 30}, true},
        {{9, 20}, false}, {{31, 40}, false}, {{30, 41}, false}, {{10, 19}, false},
    };
    // Both the right and bottom edges count as inside: (30,40) is in and (31,40) is out.
    for (const auto& c : cases) {
        EXPECT_EQ(rect.Contains(c.point), c.inside) << c.point.x << "," << c.point.y;
    }
}

TEST(ZRectTest, IntersectAndIntersects)
{
    ZRect a(0, 0, 10, 10);
    EXPECT_EQ(a.Intersect(ZRect(5, 5, 20, 20)), ZRect(5, 5, 10, 10));
    // Disjoint rectangles give an inverted result, with left 20 past right 10.
    EXPECT_EQ(a.Intersect(ZRect(20, 20, 30, 30)), ZRect(20, 20, 10, 10)); // inverted
    EXPECT_TRUE(a.Intersects(ZRect(10, 10, 20, 20)));                    // shared corner counts
    EXPECT_FALSE(a.Intersects(ZRect(11, 0, 20, 10)));
    EXPECT_FALSE(a.Intersects(ZRect()));
    EXPECT_FALSE(ZRect().Intersects(ZRect()));
    // An all-zero rectangle never intersects, even one around it.
    EXPECT_FALSE(ZRect().Intersects(ZRect(-5, -5, 5, 5))); // all-zero never intersects
    EXPECT_EQ(ZRect(3, 4, 5, 6).TopLeft(), ZPoint(3, 4));
}

TEST(ZRectTest, ReadFromXML)
{
    EXPECT_EQ(ZRect(ParseRectXML("<r left=\"10\" top=\"2\" width=\"5\" height=\"6\" />")),
              ZRect(10, 2, 15, 8));
    // Explicit right and bottom win over width and height: right is 20, not 15.
    EXPECT_EQ(ZRect(ParseRectXML("<r left=\"10\" top=\"2\" right=\"20\" width=\"5\" bottom=\"3\" />")), ZRect(10, 2, 20, 3));
    // Missing attributes read as -1.
    EXPECT_EQ(ZRect(ParseRectXML("<r />")), ZRect(-1, -1, -1, -1));
    // Sums of outside values wrap instead of overflowing.
    ZRect big(ParseRectXML("<r left=\"2147483647\" width=\"1\" />"));
    // 2147483647 + 1 wraps to INT32_MIN.
    EXPECT_EQ(big.right, INT32_MIN);
}

TEST(ZPointTest, ReadFromXMLAndNegate)
{
    EXPECT_EQ(ZPoint(ParseRectXML("<p x=\"3\" y=\"-4\" />")), ZPoint(3, -4));
    // Missing x reads as -1.
    EXPECT_EQ(ZPoint(ParseRectXML("<p y=\"1\" />")), ZPoint(-1, 1));
    EXPECT_EQ(-ZPoint(3, -4), ZPoint(-3, 4));
}

TEST(ZColorTest, DefaultsAndXML)
{
    EXPECT_EQ(ZColor(), ZColor(255, 255, 255, 255));
    EXPECT_EQ(ZColor::Red(), ZColor(255, 0, 0, 255));
    EXPECT_EQ(ZColor::Green(), ZColor(0, 255, 0, 255));
    // Green 258 keeps only its low byte, 2, and alpha defaults to 255.
    EXPECT_EQ(ZColor(ParseRectXML("<c red=\"1\" green=\"258\" blue=\"0\" />")), ZColor(1, 2, 0, 255));
}
