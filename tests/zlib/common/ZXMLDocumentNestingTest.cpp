// Deep and wide texts: the reader refuses nesting past its limit at once, and reading any other
// text costs time and memory in proportion to its size (an element's text is never copied per
// level of nesting).

#include "ZException.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <malloc.h>
#include <string>

using namespace osmy;

namespace {

std::string Repeat(const std::string& piece, int n)
{
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// A saved state's bays nested `levels` deep (two elements per level), around `inner`.
std::string NestedBays(int levels, const std::string& inner = "")
{
    const int bays = levels / 2;
    return Repeat(R"(<bay name="MorvaneNetwork" class="ZSignalBayClass"><bays>)", bays) + inner +
           Repeat("</bays></bay>", bays);
}

// Heap bytes in use (glibc's count; a sanitizer's allocator leaves it at 0, and the bound holds).
size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// Walks down the first child of every level; the depth reached.
int WalkDown(const boost::shared_ptr<ZXMLDocument>& document)
{
    int depth = 0;
    boost::shared_ptr<ZXMLDocument> at = document;
    while (at->CountChildren() > 0)
    {
        at = at->GetChild(0);
        ++depth;
    }
    return depth;
}

boost::shared_ptr<ZXMLDocument> Read(const std::string& text,
                                     ZXMLDocument::Source source = ZXMLDocument::Source::Memory)
{
    return boost::shared_ptr<ZXMLDocument>(new ZXMLDocument(text.data(), static_cast<int>(text.size()), source));
}

} // namespace

// Every shape of nesting the dialect has: elements inside elements, start tags never closed, and
// tags without a blank before "/>" (start tags in this dialect, so each one nests).
TEST(ZXMLDocumentNestingTest, TextsNestedPastTheLimitAreRefusedAtTheFirstQuestion)
{
    const int limit = ZXMLDocument::kMaxNesting;
    const std::function<std::string(int)> shapes[] = {
        [](int n) { return NestedBays(n); },
        [](int n) { return Repeat("<a>", n); },
        [](int n) { return Repeat("<br/>", n); },
        [](int n) { return "<?xml version=\"1.0\" ?>" + Repeat("<e x=\"1\">", n) + Repeat("</e>", n); },
    };
    for (const auto& shape : shapes)
    {
        for (const ZXMLDocument::Source source : {ZXMLDocument::Source::Memory, ZXMLDocument::Source::File})
        {
            const std::string fits = shape(limit);
            SCOPED_TRACE(fits.substr(0, 40));
            EXPECT_EQ(WalkDown(Read(fits, source)), limit);

            const auto deep = Read(shape(limit + 2), source);
            for (int attempt = 0; attempt < 2; ++attempt) // refused again, never half read
            {
                try
                {
                    deep->CountChildren();
                    ADD_FAILURE() << "a text nested past the limit was read";
                }
                catch (const ZException& e)
                {
                    EXPECT_EQ(e.GetCode(), ZException::kFailed);
                    EXPECT_EQ(e.GetMessage().ToStdString(), "XML text nested deeper than 256 levels.");
                }
            }
            EXPECT_THROW(deep->GetChild(0), ZException);
            EXPECT_THROW(deep->FindFirstChild("bay"), ZException);
        }
    }

    // A writer's elements are read the same way once written into one another.
    boost::shared_ptr<ZXMLElement> chain(new ZXMLElement("a"));
    for (int level = 0; level <= limit; ++level)
    {
        boost::shared_ptr<ZXMLElement> outer(new ZXMLElement("a"));
        outer->WriteChild(chain, 0);
        chain = outer;
        if (level == limit - 1)
        {
            EXPECT_EQ(WalkDown(chain), limit);
        }
    }
    EXPECT_THROW(chain->CountChildren(), ZException);
}

// A saved state 30,000 levels deep (1.4 MB) once grew a host to 24 GB. Refused quickly and
// with little memory; texts within the limit are read in time and memory linear in their size.
TEST(ZXMLDocumentNestingTest, DeepAndWideTextsCostTimeAndMemoryInProportionToTheirSize)
{
    using Clock = std::chrono::steady_clock;
    struct Case
    {
        const char* name;
        std::string text;
        bool refused;
    };
    const std::string element = R"(<element name="ReductionSliderValues1" type="ZFLOAT" floatvalue="15"></element>)";
    const Case cases[] = {
        {"30,000 levels", NestedBays(60000), true},
        {"unclosed", Repeat("<a>", 400000), true},
        {"wide", "<subelements>" + Repeat(element, 20000) + "</subelements>", false},
        // 1 MB of text at the deepest allowed level: every level used to copy it again.
        {"long text deep down",
         NestedBays(ZXMLDocument::kMaxNesting - 2, "<element name=\"e\"><buffer values=\"" +
                                                       std::string(1 << 20, '7') + "\"></buffer></element>"),
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t before = HeapInUse();
        const Clock::time_point start = Clock::now();
        {
            const auto document = Read(c.text);
            if (c.refused)
            {
                EXPECT_THROW(document->CountChildren(), ZException);
            }
            else
            {
                // Every element built and held: the whole tree, as a reader that keeps it.
                std::function<void(const boost::shared_ptr<ZXMLDocument>&)> all =
                    [&](const boost::shared_ptr<ZXMLDocument>& at) {
                        for (int i = 0, n = at->CountChildren(); i < n; ++i)
                            all(at->GetChild(i));
                    };
                all(document);
                // The tag marks and the element objects (under 1 KB for an element with three
                // attributes) against the text; a copy per level would be hundreds of times it.
                const size_t held = HeapInUse() - std::min(HeapInUse(), before);
                EXPECT_LT(held, 16 * c.text.size() + (size_t{1} << 20)) << held << " bytes for " << c.text.size();
            }
        }
        // A generous bound: catches a quadratic walk, never a slow machine.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    }
}
