/*
 * Tests lookups in the table of embedded resources by type and name, ignoring case, and in its
 * numeric string table. Find returns a byte span whose data is null when nothing matches.
 * FindEntry returns a pointer to the matching table entry. Count and At walk the table in its
 * stored order.
 */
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
    // Reading one byte past size is valid here because the test expects a zero byte stored after
    // each resource.
    EXPECT_EQ(html.data()[html.size()], 0); // zero after the bytes

    auto image = ZResources::Find("IMAGE", "dot.png");
    ASSERT_EQ(image.size(), 12u);
    EXPECT_EQ(image[0], 0x89);
    EXPECT_EQ(image[11], 0xff);
    // The stored name is upper case, and the lower-case query still finds it.
    EXPECT_EQ(ZResources::FindEntry("IMAGE", "dot.png")->name, std::string("DOT.PNG"));
}

TEST(ZResourcesTest, EveryEntryIsFoundByItsOwnTypeAndName)
{
    // Look-ups go through a sorted index: each entry answers for its type and
    // name in any case, and of entries that differ only in case the table's
    // first answers.
    auto lower = [](std::string text) {
        // Only ASCII A to Z is lowered, which matches the case folding the lookup is expected to
        // apply.
        for (char& c : text)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return text;
    };
    ASSERT_GT(ZResources::Count(), 2u);
    for (std::size_t i = 0; i < ZResources::Count(); ++i) {
        const ZResourceEntry& entry = ZResources::At(i);
        const ZResourceEntry* first = &entry;
        // The search looks for the earliest entry with the same type and name, ignoring case. The
        // lookup must return that entry for both the stored spelling and an all-lower query.
        for (std::size_t k = 0; k < i; ++k)
            if (lower(ZResources::At(k).type) == lower(entry.type) && lower(ZResources::At(k).name) == lower(entry.name)) {
                first = &ZResources::At(k);
                break;
            }
        EXPECT_EQ(ZResources::FindEntry(entry.type, entry.name), first) << entry.type << " " << entry.name;
        EXPECT_EQ(ZResources::FindEntry(lower(entry.type), lower(entry.name)), first) << entry.name;
    }
}

TEST(ZResourcesTest, MissingResourcesGiveNull)
{
    // Type and name must both match, and a prefix of a name such as "dot.pn" finds nothing.
    EXPECT_EQ(ZResources::Find("HTML", "dot.png").data(), nullptr); // wrong type
    EXPECT_EQ(ZResources::Find("IMAGE", "dot.pn").data(), nullptr);
    EXPECT_EQ(ZResources::Find("", "").data(), nullptr);
    EXPECT_EQ(ZResources::FindEntry("XML", "missing.xml"), nullptr);
}

TEST(ZResourcesTest, StringTable)
{
    std::string_view text;
    // Identifiers 7, 101 and 102 are present, and a semicolon inside the text is kept. Identifiers
    // 10 and 0 are absent.
    ASSERT_TRUE(ZResources::FindString(101, text));
    EXPECT_EQ(text, "Noise reduction");
    ASSERT_TRUE(ZResources::FindString(102, text));
    EXPECT_EQ(text, "Line with; a semicolon");
    ASSERT_TRUE(ZResources::FindString(7, text));
    EXPECT_EQ(text, "Seven");
    EXPECT_FALSE(ZResources::FindString(10, text));
    EXPECT_FALSE(ZResources::FindString(0, text));
}
