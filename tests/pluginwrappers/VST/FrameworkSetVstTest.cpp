// purlane_vst.so as a host loads it: each instance's application registers the whole framework
// set in its order ("ZAudioBlend" last), a description's "pastedatamanager" builds the manager,
// and a saved state nested past the reader's limit is refused quickly, the instance unchanged.

#include "support/ZFileTestDir.h"
#include "VstTestModule.h"
#include "ZFrameworkClasses.h"
#include "ZHostedEffect.h"
#include "ZModuleReport.h"
#include "ZPurlaneHostCommand.h"
#include "ZVstModule.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace osmy;

namespace {

// The module's own report of an instance: its registry's classes in order, then its paste data manager.
std::vector<std::string> Report(ZHostedEffect& effect)
{
    ZModuleReportRequest request;
    EXPECT_EQ(effect.Dispatch(effVendorSpecific, ZModuleReport::kVstIndex, ZModuleReport::kVstValue, &request), 0);
    std::string text(static_cast<size_t>(request.length), '\0');
    request.text = text.data();
    request.capacity = request.length;
    EXPECT_EQ(effect.Dispatch(effVendorSpecific, ZModuleReport::kVstIndex, ZModuleReport::kVstValue, &request), 1);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> FrameworkSet()
{
    std::vector<std::string> lines;
    for (const char* name : kFrameworkClassNames)
        lines.push_back(std::string("class ") + name);
    return lines;
}

boost::shared_ptr<ZVstModule> PasteFixture()
{
    // Loaded for the whole run, as the product module is.
    static auto* module = new boost::shared_ptr<ZVstModule>(boost::make_shared<ZVstModule>(VST_PASTE_FIXTURE));
    return *module;
}

} // namespace

TEST(FrameworkSetVstTest, EveryInstanceRegistersTheFrameworkSetInOrderAndBuildsThePasteDataManager)
{
    const struct
    {
        boost::shared_ptr<ZVstModule> module;
        const char* paste;
    } modules[] = {
        {test::LoadedModule(), "pastedatamanager none"}, // the product's description names none
        {PasteFixture(), "pastedatamanager history 4"},
    };
    const std::vector<std::string> set = FrameworkSet();
    for (const auto& m : modules)
    {
        SCOPED_TRACE(m.module->Path());
        for (int instance = 0; instance < 2; ++instance)
        {
            ZHostedEffect effect(m.module);
            const std::vector<std::string> lines = Report(effect);
            ASSERT_GT(lines.size(), set.size());
            EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(set.size())), set);
            EXPECT_EQ(lines.back(), m.paste);
            // The product's classes come after the set.
            EXPECT_NE(std::find(lines.begin(), lines.end(), "class MorvaneDocumentClass"), lines.end());
        }
    }
}

// 30,000 levels of bays in a saved state used to grow purlane-host to 24 GB until it was killed.
TEST(FrameworkSetVstTest, AStateNestedPastTheReadersLimitIsRefusedQuicklyAndChangesNothing)
{
    ZFileTestDir dir;
    const std::string good = dir.Path("state.xml"), deep = dir.Path("deep.xml");
    std::ostringstream out, err;
    ASSERT_EQ(ZPurlaneHostCommand::Run({"state", PURLANE_VST_MODULE, "--save", good}, out, err), 0) << err.str();
    std::ifstream in(good, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t bays = text.find("<bays>");
    ASSERT_NE(bays, std::string::npos);
    std::string nested;
    for (int i = 0; i < 30000; ++i)
        nested += "<bay name=\"MorvaneNetwork\" class=\"ZSignalBayClass\"><bays>";
    for (int i = 0; i < 30000; ++i)
        nested += "</bays></bay>";
    std::string deepText = text;
    deepText.insert(bays + 6, nested);
    std::ofstream(deep, std::ios::binary) << deepText;

    const auto start = std::chrono::steady_clock::now();
    std::ostringstream out2, err2;
    EXPECT_EQ(ZPurlaneHostCommand::Run({"state", PURLANE_VST_MODULE, "--load", deep}, out2, err2), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)); // was minutes and 24 GB
    EXPECT_NE(err2.str().find("refused the state in " + deep), std::string::npos) << err2.str();
    // Told in the host's words: the module's reason, without its advice to a DAW's user.
    EXPECT_NE(err2.str().find("(the plug-in says: XML text nested deeper than 256 levels.)"), std::string::npos)
        << err2.str();
    EXPECT_EQ(err2.str().find("inserts"), std::string::npos) << err2.str();

    // In a host: the chunk is refused and the instance keeps its state.
    ZHostedEffect effect(test::LoadedModule());
    const std::string before = effect.GetChunk(false);
    std::string chunk = before;
    const size_t at = chunk.find("<bays>");
    ASSERT_NE(at, std::string::npos);
    chunk.insert(at + 6, nested);
    EXPECT_FALSE(effect.SetChunk(chunk, false));
    EXPECT_EQ(effect.GetChunk(false), before);
}
