/*
 * Checks that fresh ZUniqueIds differ, that CopyFrom and Assign make equal ones, and that ToString
 * gives braced upper-case hex.
 */
#include "ZUniqueId.h"

#include <gtest/gtest.h>

using namespace osmy;

TEST(ZUniqueIdTest, NewIdsDifferAndCopiesAreEqual)
{
    ZUniqueId a;
    ZUniqueId b;
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(a.Equals(a));
    b.CopyFrom(a);
    EXPECT_TRUE(b.Equals(a));
    ZUniqueId c;
    c.Assign(a);
    EXPECT_TRUE(c.Equals(a));
}

TEST(ZUniqueIdTest, TextFormIsBracedUpperCaseHex)
{
    EXPECT_EQ(ZUniqueId(ZUniqueId::Guid{}).ToString()->ToUTF8String(), "{00000000-0000-0000-0000-000000000000}");
    // The fields print in order as 8, 4 and 4 hex digits, then the eight bytes as groups of 2 and
    // 6.
    ZUniqueId::Guid g{0xDEADBEEF, 0xABCD, 0x0123, {0xFE, 0x01, 0x2A, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F}};
    EXPECT_EQ(ZUniqueId(g).ToString()->ToUTF8String(), "{DEADBEEF-ABCD-0123-FE01-2A3B4C5D6E7F}");
    // 38 characters: 32 hex digits, 4 dashes and 2 braces.
    EXPECT_EQ(ZUniqueId().ToString()->ToUTF8String().size(), 38u);
}
