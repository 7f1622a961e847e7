/*
 * Tests that ZSystem reports major version 6 and the Vista answers by default, with a test hook
 * that overrides the version, and that ZModule names the test executable, its folder and its
 * version text.
 */
#include "ZModule.h"
#include "ZSystem.h"

#include <gtest/gtest.h>

using namespace osmy;

TEST(ZSystemTest, EmulatedSystemIsVistaGeneration)
{
    EXPECT_EQ(ZSystem::GetMajorVersion(), 6);
    EXPECT_TRUE(ZSystem::IsWinVista());
    EXPECT_FALSE(ZSystem::IsWinXP());
}

TEST(ZSystemTest, TestHookSwitchesTheAnswers)
{
    // With major version 5, IsWinXP becomes true and IsWinVista false.
    ZSystem::SetMajorVersionForTest(5); // Windows 2000 and XP
    EXPECT_TRUE(ZSystem::IsWinXP());
    EXPECT_FALSE(ZSystem::IsWinVista());
    ZSystem::SetMajorVersionForTest(10);
    EXPECT_FALSE(ZSystem::IsWinXP());
    EXPECT_FALSE(ZSystem::IsWinVista());
    // Zero makes IsWinVista true again, as in the untouched state.
    ZSystem::SetMajorVersionForTest(0);
    EXPECT_TRUE(ZSystem::IsWinVista());
}

TEST(ZModuleTest, PathAndVersionOfTheModuleHoldingTheCode)
{
    // Linked statically into the test binary, the module is the executable.
    EXPECT_EQ(ZModule::GetFileName(), "core_tests");
    // The full path is exactly the folder and the file name joined by one slash.
    EXPECT_EQ(ZModule::GetFolder() + "/" + ZModule::GetFileName(), ZModule::GetPath());
    EXPECT_EQ(ZModule::GetVersionText(), "1.0.0");
    // The three parts are joined with dots and no padding, so 2, 10, 305 gives "2.10.305".
    EXPECT_EQ(ZModule::FormatVersion(2, 10, 305), "2.10.305");
}
