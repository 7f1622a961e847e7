#include "ZResources.h"

#include <gtest/gtest.h>

#include <string>

using namespace osmy;

TEST(ZResourcesTest, FindsByTypeAndNameWithoutRegardToCase)
{
    auto html = ZResources::Find("html", "Hello.HTML");
    ASSERT_NE(html.data(), nullptr);
    std::string text(reinterpret_cast<const char*>(html.data()), html.size());
    EXPECT_EQ(text, "<html><body><p>Hello &amp; welcome</p></body></html>\n");
    EXPECT_EQ(html.data()[html.size()], 0); // zero after the bytes

    auto image = ZResources::Find("IMAGE", "dot.png");
    ASSERT_EQ(image.size(), 12u);
    EXPECT_EQ(image[0], 0x89);
    EXPECT_EQ(image[11], 0xff);
    EXPECT_EQ(ZResources::FindEntry("IMAGE", "dot.png")->name, std::string("DOT.PNG"));
}

TEST(ZResourcesTest, MissingResourcesGiveNull)
{
    EXPECT_EQ(ZResources::Find("HTML", "dot.png").data(), nullptr); // wrong type
    EXPECT_EQ(ZResources::Find("IMAGE", "dot.pn").data(), nullptr);
    EXPECT_EQ(ZResources::Find("", "").data(), nullptr);
    EXPECT_EQ(ZResources::FindEntry("XML", "missing.xml"), nullptr);
}

TEST(ZResourcesTest, StringTable)
{
    std::string_view text;
    ASSERT_TRUE(ZResources::FindString(101, text));
    EXPECT_EQ(text, "Noise reduction");
    ASSERT_TRUE(ZResources::FindString(102, text));
    EXPECT_EQ(text, "Line with; a semicolon");
    ASSERT_TRUE(ZResources::FindString(7, text));
    EXPECT_EQ(text, "Seven");
    EXPECT_FALSE(ZResources::FindString(10, text));
    EXPECT_FALSE(ZResources::FindString(0, text));
}
