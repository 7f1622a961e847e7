// purlane_rtas.so as a DAE host loads it: each process's application registers the whole
// framework set in its order ("ZAudioBlend" last), a description's "pastedatamanager" builds the
// manager, and a state chunk nested past the reader's limit is refused quickly, the process unchanged.

#include "support/ZFileTestDir.h"

#include "DAETypes.h"
#include "ZDaeModule.h"
#include "ZFrameworkClasses.h"
#include "ZHostError.h"
#include "ZHostedDaeProcess.h"
#include "ZModuleReport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace osmy;

namespace {

const dae::OSType kStateChunkId = dae::FourCC('x', 'm', 'l', 'C');

ZDaeModule& Product()
{
    // Loaded for the whole run and never unloaded, as in a host.
    static auto* module = new ZDaeModule(PURLANE_RTAS_MODULE);
    return *module;
}

ZDaeModule& PasteFixture()
{
    static auto* module = new ZDaeModule(DAE_PASTE_FIXTURE);
    return *module;
}

std::unique_ptr<ZHostedDaeProcess> Make(ZDaeModule& module)
{
    dae::IDAEEffectType* type = module.FindType("StRT");
    if (!type)
        throw ZHostError("no type StRT");
    return std::make_unique<ZHostedDaeProcess>(*type, 512, 44100.0);
}

std::vector<std::string> Report(ZHostedDaeProcess& process)
{
    dae::DAEErr error = dae::kDAENoErr;
    const std::vector<unsigned char> chunk = process.GetChunk(ZModuleReport::kDaeChunkID, &error);
    EXPECT_EQ(error, dae::kDAENoErr);
    std::vector<std::string> lines;
    if (chunk.size() <= static_cast<size_t>(dae::kChunkHeaderSize))
        return lines;
    std::istringstream in(std::string(chunk.begin() + dae::kChunkHeaderSize, chunk.end()));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Nested(int levels)
{
    std::string nested;
    for (int i = 0; i < levels; ++i)
        nested += "<bay name=\"MorvaneNetwork\" class=\"ZSignalBayClass\"><bays>";
    for (int i = 0; i < levels; ++i)
        nested += "</bays></bay>";
    return nested;
}

// The chunk with the nesting put inside its network's bays, its size field set to match.
std::vector<unsigned char> Deepened(const std::vector<unsigned char>& chunk, const std::string& nested)
{
    std::string bytes(chunk.begin(), chunk.end());
    const size_t at = bytes.find("<bays>", static_cast<size_t>(dae::kChunkHeaderSize));
    if (at == std::string::npos)
        return {};
    bytes.insert(at + 6, nested);
    const std::int32_t size = static_cast<std::int32_t>(bytes.size());
    std::memcpy(bytes.data(), &size, sizeof size);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

} // namespace

TEST(FrameworkSetDaeTest, EveryProcessRegistersTheFrameworkSetInOrderAndBuildsThePasteDataManager)
{
    std::vector<std::string> set;
    for (const char* name : kFrameworkClassNames)
        set.push_back(std::string("class ") + name);
    const struct
    {
        ZDaeModule& module;
        const char* paste;
    } modules[] = {
        {Product(), "pastedatamanager none"}, // the product's description names none
        {PasteFixture(), "pastedatamanager history 4"},
    };
    for (const auto& m : modules)
    {
        SCOPED_TRACE(m.paste);
        auto process = Make(m.module);
        const std::vector<std::string> lines = Report(*process);
        ASSERT_GT(lines.size(), set.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(set.size())), set);
        EXPECT_EQ(lines.back(), m.paste);
        // The report is asked for, never listed: a host saves only the chunks a process lists.
        for (std::int32_t i = 0; i < process->Process().CountChunks(); ++i)
        {
            dae::OSType id = 0;
            char name[32] = {};
            ASSERT_EQ(process->Process().GetChunkInfo(i, &id, name), dae::kDAENoErr);
            EXPECT_NE(id, ZModuleReport::kDaeChunkID);
        }
    }
}

// 10,000 levels used to take 15 s and 5.1 GB through purlane-dae-host chunk --load.
TEST(FrameworkSetDaeTest, AChunkNestedPastTheReadersLimitIsRefusedQuicklyAndChangesNothing)
{
    auto process = Make(Product());
    const std::vector<unsigned char> before = process->GetChunk(kStateChunkId);
    ASSERT_GT(before.size(), static_cast<size_t>(dae::kChunkHeaderSize));
    const std::vector<unsigned char> deep = Deepened(before, Nested(30000));
    ASSERT_FALSE(deep.empty());
    EXPECT_NE(process->SetChunk(kStateChunkId, deep), dae::kDAENoErr);
    EXPECT_EQ(process->GetChunk(kStateChunkId), before);

    ZFileTestDir dir;
    const std::string path = dir.Path("deep.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(deep.data()),
                                                static_cast<std::streamsize>(deep.size()));
    const auto start = std::chrono::steady_clock::now();
    const std::string command =
        std::string(PURLANE_DAE_HOST_EXE) + " chunk '" + PURLANE_RTAS_MODULE + "' --load '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 1) << output;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(output.find("refused the chunk"), std::string::npos) << output;
}
