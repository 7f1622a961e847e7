/*
 * Checks that ZTRACE prints its formatted text to stderr in debug builds, and that with NDEBUG set
 * it neither prints nor evaluates its arguments.
 */
#include "ZTrace.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZTraceTest, WritesToStderrOnlyInDebugBuilds)
{
    int evaluated = 0;
    testing::internal::CaptureStderr();
    ZTRACE("route %s -> %d\n", "input", ++evaluated);
    const std::string written = testing::internal::GetCapturedStderr();
#ifndef NDEBUG
    EXPECT_EQ(written, "route input -> 1\n");
    EXPECT_EQ(evaluated, 1);
#else
    EXPECT_EQ(written, "");
    EXPECT_EQ(evaluated, 0); // the arguments are not even evaluated
#endif
}
