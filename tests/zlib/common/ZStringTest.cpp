#include "ZString.h"

#include <gtest/gtest.h>

using namespace osmy;

TEST(ZStringTest, EqualsIsExact)
{
    EXPECT_TRUE(ZString("abc").Equals(ZString("abc")));
    EXPECT_FALSE(ZString("abc").Equals(ZString("ABC")));
    EXPECT_FALSE(ZString().Equals(ZString()));
}
