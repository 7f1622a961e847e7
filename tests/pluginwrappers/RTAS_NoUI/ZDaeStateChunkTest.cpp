// The host's reading of a refused state chunk, over chunks made here (the command test covers
// the module's own).

#include "ZDaeStateChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace osmy;

namespace {

std::vector<unsigned char> Chunk(const std::string& text)
{
    std::vector<unsigned char> chunk(56 + text.size(), 0);
    std::copy(text.begin(), text.end(), chunk.begin() + 56);
    const std::int32_t size = static_cast<std::int32_t>(chunk.size());
    std::memcpy(chunk.data(), &size, sizeof size);
    return chunk;
}

const std::string kOwn = "<preset name=\"Morvane\" version=\"2.0\">\n<document/>\n</preset>\n";

} // namespace

TEST(ZDaeStateChunkTest, TellsTheFaultFromTheTextAgainstTheModulesOwn)
{
    const std::vector<unsigned char> own = Chunk(kOwn);
    const struct {
        std::string text;
        std::string fault;
    } cases[] = {
        {kOwn, ""},
        {"<preset version='2.0' name='Morvane'></preset>", ""},
        {"<?xml version=\"1.0\"?>" + kOwn, "its XML does not start with the preset element"},
        {"<!-- saved -->" + kOwn, "its XML does not start with the preset element"},
        {"<preset name=\"Morvane\" version=\"1.9\"></preset>", "it is of version 1.9, which this module does not read"},
        {"<preset name=\"Morvane\" version=\"2.10\"></preset>", "it is of a newer version (2.10)"},
        {"<preset name=\"Morvane\" version=\"x\"></preset>", "it is of version x, which this module does not read"},
        {"<preset version=\"2.0\"></preset>", "a preset of no name, where this module's are 'Morvane'"},
        {"<preset rename=\"Morvane\" version=\"2.0\"></preset>", "a preset of no name"},
        {"<", "its state text is not XML"},
        {"  \n\t ", "it holds no state text"},
    };
    for (const auto& c : cases) {
        const std::string fault = ZDaeStateChunk::Fault(Chunk(c.text), own);
        if (c.fault.empty())
            EXPECT_EQ(fault, "") << c.text;
        else
            EXPECT_NE(fault.find(c.fault), std::string::npos) << c.text << "\n" << fault;
    }
    // Without a chunk of the module's own, only what the chunk shows by itself is told.
    EXPECT_EQ(ZDaeStateChunk::Fault(Chunk("<preset name=\"Other\"></preset>"), {}), "");
}

// However a whole chunk is cut, the cut is found, and no cut reads outside the bytes given.
TEST(ZDaeStateChunkTest, EveryCutOfAWholeChunkIsFound)
{
    const std::vector<unsigned char> own = Chunk(kOwn);
    for (std::size_t length = 0; length < own.size(); ++length) {
        const std::vector<unsigned char> cut(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(ZDaeStateChunk::Fault(cut, own).empty()) << length;
    }
    // The text cut (short of its last line break) with the header made to fit: the unclosed
    // element shows it.
    for (std::size_t length = 0; length + 1 < kOwn.size(); ++length)
        EXPECT_FALSE(ZDaeStateChunk::Fault(Chunk(kOwn.substr(0, length)), own).empty()) << length;
}
