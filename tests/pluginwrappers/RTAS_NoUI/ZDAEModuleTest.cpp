// The module-wide side of the DAE adapter in process: open counting and resource byte order.

#include "MorvaneProduct.h"
#include "ZDAEModule.h"
#include "ZPluginModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

using namespace osmy;

// The open count is traced step by step. A close with nothing open stays at 0. WinPlugInOpen with
// a code other than kWinPlugInOpenCode is refused without counting. One open by each route gives
// 2. The group outlives the first close and is gone after the second, and a further close leaves
// the count at 0.
TEST(ZDAEModuleTest, OpenCountingKeepsTheGroupUntilTheLastCloseAndNeverGoesBelowZero)
{
    ZPluginModule::Attach(&RegisterMorvaneCommands);
    // The count must start at 0, or every count checked below is off by whatever an earlier open
    // left.
    ASSERT_EQ(ZDAEModule::GetOpenCount(), 0);
    EXPECT_EQ(ZDAEModule::CloseModule(), 0);
    EXPECT_EQ(ZDAEModule::GetOpenCount(), 0) << "a close without an open";
    EXPECT_EQ(ZDAEModule::GetGroup(), nullptr);

    // 72 differs from kWinPlugInOpenCode, so the open is refused with -1, and neither the count
    // nor the WinPlugInOpen flag moves.
    EXPECT_EQ(ZDAEModule::WinPlugInOpen(72), -1);
    EXPECT_EQ(ZDAEModule::GetOpenCount(), 0);
    EXPECT_FALSE(ZDAEModule::IsOpenedThroughWinPlugInOpen());
    ASSERT_EQ(ZDAEModule::WinPlugInOpen(ZDAEModule::kWinPlugInOpenCode), 0);
    EXPECT_TRUE(ZDAEModule::IsOpenedThroughWinPlugInOpen());
    ASSERT_EQ(ZDAEModule::OpenModule(), 0);
    EXPECT_EQ(ZDAEModule::GetOpenCount(), 2);
    dae::IDAEGroup* group = ZDAEModule::GetGroup();
    ASSERT_NE(group, nullptr);
    // The group is reached through GetGroup only while the count is above 0, and it reports 4
    // effect types.
    EXPECT_EQ(group->CountEffectTypes(), 4);

    EXPECT_EQ(ZDAEModule::WinPlugInClose(), 0);
    // The close takes the count from 2 to 1, so the same group pointer must still come back.
    EXPECT_EQ(ZDAEModule::GetGroup(), group) << "one open is left";
    EXPECT_EQ(ZDAEModule::CloseModule(), 0);
    EXPECT_EQ(ZDAEModule::GetGroup(), nullptr);
    // A close at a count of 0 still returns 0, and the count is not taken to -1.
    EXPECT_EQ(ZDAEModule::CloseModule(), 0);
    EXPECT_EQ(ZDAEModule::GetOpenCount(), 0);
}

TEST(ZDAEModuleTest, ResourcePathIsTheModuleFileWithRsrAppended)
{
    const std::string path = ZDAEModule::ResourceFilePath();
    // The path must be longer than 4 characters so that substr(size - 4) below is in range.
    ASSERT_GT(path.size(), 4u);
    EXPECT_EQ(path.substr(path.size() - 4), ".rsr");
    EXPECT_NE(path.find("rtas_tests"), std::string::npos) << path;
}

TEST(ZDAEModuleTest, SwapResourceBytesReversesTheListedFieldsOnly)
{
    // bytes(n) holds 0, 1, ..., n-1, so any byte that moves shows where it came from, and each
    // value fits in an unsigned char for n up to 256.
    auto bytes = [](std::size_t n) {
        std::vector<unsigned char> data(n);
        std::iota(data.begin(), data.end(), static_cast<unsigned char>(0));
        return data;
    };
    const dae::OSType cfrg = dae::FourCC('c', 'f', 'r', 'g'), thng = dae::FourCC('t', 'h', 'n', 'g');

    // For 'cfrg', 36 bytes hold a single swapped field at 32..35, so the expected data ends 35,
    // 34, 33, 32 and bytes 0..31 stay in order.
    std::vector<unsigned char> data = bytes(36), expected = bytes(36);
    std::reverse(expected.begin() + 32, expected.begin() + 36);
    EXPECT_EQ(ZDAEModule::SwapResourceBytes(cfrg, data.data(), 36), 1);
    EXPECT_EQ(data, expected);

    data = bytes(44);
    expected = bytes(44);
    // For 'thng', five 4-byte fields sit at 0, 4, 8, 12 and 16. Four groups follow at 20, 26, 32
    // and 38, each a 4-byte field then a 2-byte field. The last group ends at 38 + 6 = 44, the
    // length used.
    for (int at : {0, 4, 8, 12, 16})
        std::reverse(expected.begin() + at, expected.begin() + at + 4);
    for (int at : {20, 26, 32, 38}) {
        std::reverse(expected.begin() + at, expected.begin() + at + 4);
        std::reverse(expected.begin() + at + 4, expected.begin() + at + 6);
    }
    EXPECT_EQ(ZDAEModule::SwapResourceBytes(thng, data.data(), 44), 1);
    EXPECT_EQ(data, expected);

    // Short data and other types are left alone.
    const struct {
        dae::OSType type;
        std::int32_t length;
    } refused[] = {{cfrg, 35}, {thng, 43}, {thng, 0}, {dae::FourCC('S', 'T', 'R', ' '), 44}};
    for (const auto& r : refused) {
        data = bytes(44);
        EXPECT_EQ(ZDAEModule::SwapResourceBytes(r.type, data.data(), r.length), 0) << r.length;
        EXPECT_EQ(data, bytes(44));
    }
    // Null data with a length that would otherwise be enough is still refused with 0.
    EXPECT_EQ(ZDAEModule::SwapResourceBytes(cfrg, nullptr, 36), 0);
    // Swap64 reverses all eight bytes of a 64-bit value.
    EXPECT_EQ(ZDAEModule::Swap64(0x0102030405060708ull), 0x0807060504030201ull);
}

// The routine descriptor's resource lookup: the module's own table is the US English one.
TEST(ZDAEModuleTest, FindResourceGivesTheModulesOwnResourcesInUsEnglish)
{
    // Type and name are matched without regard to case. Language 0 finds the resource as
    // kResourceLanguageUS does, while 1031 does not. A null type or a null name finds nothing.
    const struct {
        const char* type;
        const char* name;
        std::int32_t language;
        bool found;
    } cases[] = {
        {"XML", "morvane_rtas.xml", dae::kResourceLanguageUS, true},
        {"xml", "MORVANE_RTAS.XML", 0, true},
        {"XML", "morvane_rtas.xml", 1031, false},
        {"XML", "no_such.xml", dae::kResourceLanguageUS, false},
        {nullptr, "morvane_rtas.xml", dae::kResourceLanguageUS, false},
        {"XML", nullptr, dae::kResourceLanguageUS, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " " + std::to_string(c.language));
        // size starts at -1 so a found resource must have its size written as a positive number,
        // and a missed one must not leave a positive size.
        std::int32_t size = -1;
        const unsigned char* bytes = ZDAEModule::FindResource(c.type, c.name, c.language, &size);
        EXPECT_EQ(bytes != nullptr, c.found);
        EXPECT_EQ(size > 0, c.found);
        if (c.found) {
            // The found bytes are not taken as null-terminated: exactly size of them are read as
            // text.
            const std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
            EXPECT_NE(text.find("identifier=\"com.osmy.purlanepro\""), std::string::npos);
        }
    }
}
