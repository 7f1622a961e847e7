#include "ZMenu.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

using namespace osmy;

namespace {

std::vector<std::string> Texts(const ZMenu& menu)
{
    std::vector<std::string> texts;
    for (const ZMenuEntry& e : menu.GetEntries())
        texts.push_back(e.kind == ZMenuEntry::Kind::Separator ? "-" : e.text.ToUTF8String() + ":" + std::to_string(e.id));
    return texts;
}

} // namespace

TEST(ZMenuTest, ItemsInsertBeforeAnIdOrAppend)
{
    ZMenu menu("Edit", true);
    menu.InsertItem(ZString("Zero"), 0, 0); // id 0 becomes item id 1
    menu.InsertItem(ZString("Last"), 9, 0);
    menu.InsertItem(ZString("Before last"), 4, 10);
    menu.InsertSeparator(10);
    menu.InsertItem(ZString("Nowhere"), 6, 99); // no item 99: appended
    menu.InsertSubmenu(boost::make_shared<ZMenu>("More", true), 1);
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"More:0", "Zero:1", "Before last:5", "-", "Last:10", "Nowhere:7"}));
    EXPECT_STREQ(menu.GetSubmenu(0)->GetName(), "More");
    EXPECT_FALSE(menu.GetSubmenu(1));
    EXPECT_FALSE(menu.GetSubmenu(-1));
}

TEST(ZMenuTest, IdsTakeTheSameOffsetEverywhere)
{
    ZMenu menu("Edit", true);
    menu.InsertItem(ZString("A"), 0, 0);
    menu.InsertItem(ZString("B"), 1, 0);
    EXPECT_TRUE(menu.CheckItem(1, true));
    EXPECT_TRUE(menu.EnableItem(1, false));
    EXPECT_FALSE(menu.CheckItem(2, true));
    ASSERT_TRUE(menu.FindItem(1));
    EXPECT_TRUE(menu.FindItem(1)->checked);
    EXPECT_FALSE(menu.FindItem(1)->enabled);
    EXPECT_TRUE(menu.RemoveItem(0));
    EXPECT_FALSE(menu.RemoveItem(0));
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"B:2"}));
    EXPECT_FALSE(menu.RemoveAt(1));
    menu.InsertSeparator(0);
    EXPECT_EQ(menu.RemoveAll(), 0);
    EXPECT_EQ(menu.GetItemCount(), 0);
}
