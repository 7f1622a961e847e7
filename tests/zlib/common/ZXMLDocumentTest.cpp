#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace osmy
{
namespace
{

boost::shared_ptr<ZXMLDocument> Doc(const std::string& text,
                                    ZXMLDocument::Source source = ZXMLDocument::Source::Memory)
{
    return boost::shared_ptr<ZXMLDocument>(
        new ZXMLDocument(text.data(), static_cast<int>(text.size()), source));
}

std::vector<std::string> ChildNames(ZXMLDocument& doc)
{
    std::vector<std::string> names;
    for (int i = 0; i < doc.CountChildren(); ++i)
        names.push_back(doc.GetChild(i)->GetTagName());
    return names;
}

std::string TextOf(const ZXMLDocument& doc)
{
    return std::string(doc.GetText(), static_cast<size_t>(doc.GetTextLength()));
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs PairsOf(const ZXMLTag& tag)
{
    return Pairs(tag.mAttributes.begin(), tag.mAttributes.end());
}

TEST(ZXMLDocumentTest, ReadsADescriptionLikeText)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                             "<!-- generated -->\n"
                             "<app name=\"Purlane\" version=1.2 >\n"
                             "\t<menu title=\"Hum & Rumble\">\n"
                             "\t\t<item id=\"3\" />\n"
                             "\t</menu>\n"
                             "\t<menu title=\"Help\"></menu>\n"
                             "</app>\n"
                             "<strings lang=\"en\"></strings>\n";
    auto doc = Doc(text);
    // The declaration and the comment are not children; several top-level elements are.
    EXPECT_EQ(ChildNames(*doc), (std::vector<std::string>{"app", "strings"}));

    auto app = doc->FindFirstChild("app");
    ASSERT_TRUE(app);
    EXPECT_STREQ(app->GetAttribute("name"), "Purlane");
    EXPECT_STREQ(app->GetAttribute("version"), "1.2");
    // The text is the raw inner content, nested tags and white space included.
    EXPECT_EQ(TextOf(*app), "\n\t<menu title=\"Hum & Rumble\">\n\t\t<item id=\"3\" />\n\t</menu>\n"
                            "\t<menu title=\"Help\"></menu>\n");
    EXPECT_EQ(app->CountChildrenWithTag("menu"), 2);
    auto rumble = app->FindChild("menu", 0);
    auto help = app->FindChild("menu", 1);
    ASSERT_TRUE(rumble && help);
    EXPECT_STREQ(rumble->GetAttribute("title"), "Hum & Rumble");
    EXPECT_STREQ(help->GetAttribute("title"), "Help");
    EXPECT_FALSE(app->FindChild("menu", 2));
    EXPECT_FALSE(app->FindChild("Menu", 0)); // names are case-sensitive

    auto item = rumble->GetChild(0);
    ASSERT_TRUE(item);
    EXPECT_STREQ(item->GetTagName(), "item");
    EXPECT_EQ(item->GetKind(), ZXMLTag::kEmpty);
    EXPECT_EQ(item->GetIntAttribute("id"), 3);
    EXPECT_EQ(item->GetTextLength(), 0);
}

TEST(ZXMLDocumentTest, GetChildOutsideTheListIsEmpty)
{
    auto doc = Doc("<a></a><b></b>");
    ASSERT_EQ(doc->CountChildren(), 2);
    EXPECT_TRUE(doc->GetChild(1));
    EXPECT_FALSE(doc->GetChild(2));
    EXPECT_FALSE(doc->GetChild(-1));
    EXPECT_FALSE(doc->FindChild("a", -1));
    EXPECT_FALSE(doc->FindChild(nullptr, 0));
    EXPECT_EQ(doc->CountChildrenWithTag(nullptr), 0);
}

struct TagCase
{
    const char* text;
    const char* name;
    int kind;
    Pairs pairs;
};

// One tag at a time through the state machine, with the dialect's quirks.
TEST(ZXMLDocumentTest, ReadTagFollowsTheDialect)
{
    const std::vector<TagCase> cases = {
        {"<a>", "a", ZXMLTag::kStart, {}},
        {"</a>", "a", ZXMLTag::kEnd, {}},
        {"<a/>", "a/", ZXMLTag::kStart, {}}, // no blank: the slash belongs to the name
        {"<a />", "a", ZXMLTag::kEmpty, {}},
        {"<a b=\"1\"/>", "a", ZXMLTag::kEmpty, {{"b", "1"}}},
        {"< <a>", "a", ZXMLTag::kStart, {}},
        {"<>", "", ZXMLTag::kEmpty, {}},
        {"<a b=\"Hum & Rumble\">", "a", ZXMLTag::kStart, {{"b", "Hum & Rumble"}}},
        {"<a b=\"1\" b=\"2\">", "a", ZXMLTag::kStart, {{"b", "1"}, {"b", "2"}}},
        {"<a b=\"1\"c=\"2\">", "a", ZXMLTag::kStart, {{"b", "1"}, {"c", "2"}}},
        {"<a b = \"1\">", "a", ZXMLTag::kStart, {{"b", "1"}}},
        // Bare values begin with a digit or a full stop and need a blank or slash after them.
        {"<a b=1 c=.5/>", "a", ZXMLTag::kEmpty, {{"b", "1"}, {"c", ".5"}}},
        {"<a b=1>", "a", ZXMLTag::kStart, {}},
        {"<a b=-5 >", "a", ZXMLTag::kStart, {{"b", "5"}}},
        {"<a b=x c=\"2\">", "a", ZXMLTag::kStart, {{"b", "2"}}},
        // A wrong character where the equals sign belongs is skipped.
        {"<a b c=\"1\">", "a", ZXMLTag::kStart, {{"b", "1"}}},
        {"<a b=/x\">", "a", ZXMLTag::kStart, {{"b", "x"}}},
        // A closing bracket ends the tag even inside quotes; the open attribute is lost.
        {"<a b=\"x>y\">", "a", ZXMLTag::kStart, {}},
        {"<a b=\"1\" c>", "a", ZXMLTag::kStart, {{"b", "1"}}},
        // Only the blank separates.
        {"<a\tb=\"1\">", "a\tb=\"1\"", ZXMLTag::kStart, {}},
        {"<!-- note -->", "!--", ZXMLTag::kEmpty, {}},
        {"<!--note-->", "!--note--", ZXMLTag::kStart, {}},
        {"<![CDATA[ x ]]>", "![CDATA[", ZXMLTag::kStart, {}},
        {"<?xml version=\"1.0\"?>", "?xml", ZXMLTag::kStart, {{"version", "1.0"}}},
    };
    for (const TagCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        ZXMLTag tag;
        const size_t length = std::strlen(c.text);
        EXPECT_EQ(ZXMLDocument::ReadTag(tag, c.text, length, 0), std::strchr(c.text, '>') - c.text);
        EXPECT_STREQ(tag.mName, c.name);
        EXPECT_EQ(tag.mKind, c.kind);
        EXPECT_EQ(PairsOf(tag), c.pairs);
    }
}

TEST(ZXMLDocumentTest, ReadTagStaysInsideItsBuffers)
{
    ZXMLTag tag;
    // A tag that runs to the end of the text.
    for (const char* text : {"<", "<a", "<a b", "<a b=", "<a b=\"1", "<a b=\"1\"", "</"})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(ZXMLDocument::ReadTag(tag, text, std::strlen(text), 0), 0u);
    }
    // The length bounds the walk, not a terminator.
    const char unterminated[] = {'<', 'a', ' ', 'b', '=', '"', '1', '"', '>'};
    EXPECT_EQ(ZXMLDocument::ReadTag(tag, unterminated, 8, 0), 0u);
    EXPECT_EQ(ZXMLDocument::ReadTag(tag, unterminated, 9, 0), 8u);

    // A long tag name is cut at 63 characters; long names and values are kept whole.
    const std::string longName(200, 'n');
    const std::string longValue(100000, '7');
    const std::string text = "<" + longName + " " + longName + "=\"" + longValue + "\">";
    ASSERT_EQ(ZXMLDocument::ReadTag(tag, text.data(), text.size(), 0), text.size() - 1);
    EXPECT_EQ(std::string(tag.mName), longName.substr(0, 63));
    ASSERT_EQ(tag.mAttributes.size(), 1u);
    EXPECT_EQ(tag.mAttributes[0].first, longName);
    EXPECT_EQ(tag.mAttributes[0].second, longValue);

    // Zero bytes in a tag are dropped rather than splitting a name or value.
    const std::string zeros("<a\0b c\0d=\"e\0f\">", 15);
    ASSERT_EQ(ZXMLDocument::ReadTag(tag, zeros.data(), zeros.size(), 0), zeros.size() - 1);
    EXPECT_STREQ(tag.mName, "ab");
    EXPECT_EQ(PairsOf(tag), (Pairs{{"cd", "ef"}}));
}

struct ParseCase
{
    std::string text;
    std::vector<std::string> names;
    std::string firstText; // inner text of the first child
};

TEST(ZXMLDocumentTest, ParseChildrenFollowsTheDialect)
{
    const std::vector<ParseCase> cases = {
        {"<a>x</a><b />", {"a", "b"}, "x"},
        {"text <a>1</a> between <b></b> after", {"a", "b"}, "1"},
        {"<a><a>inner</a></a><b></b>", {"a", "b"}, "<a>inner</a>"},
        {"<a><b /><c></c></a>", {"a"}, "<b /><c></c>"},
        // A written element always has an end tag, also when its text is empty.
        {"<a>\n</a>\n", {"a"}, "\n"},
        {"<?xml version=\"1.0\"?><a></a>", {"a"}, ""},
        // A slash without a blank opens a child that never ends.
        {"<a/><b></b>", {"a/"}, "<b></b>"},
        // An element left open takes in the rest of the text.
        {"<a><b></a><c></c>", {"a"}, "<b></a><c></c>"},
        {"<a>text", {"a"}, "text"},
        {"<a>x</a", {"a"}, "x</a"},
        {"<a>x<", {"a"}, "x<"},
        // A stray end tag lowers the depth, so the next child never ends.
        {"</x><a>1</a><b>2</b>", {"a"}, "1</a><b>2</b>"},
        // CDATA and DOCTYPE are not recognised: they swallow the rest.
        {"<![CDATA[ <x> ]]><a></a>", {"![CDATA["}, " ]]><a></a>"},
        {"<!DOCTYPE html><a></a>", {"!DOCTYPE"}, "<a></a>"},
        {"<>", {""}, ""},
        {"<a", {}, ""},
        {"plain text", {}, ""},
        {"", {}, ""},
    };
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto doc = Doc(c.text);
        EXPECT_EQ(ChildNames(*doc), c.names);
        if (!c.names.empty())
        {
            EXPECT_EQ(TextOf(*doc->GetChild(0)), c.firstText);
        }
    }
}

TEST(ZXMLDocumentTest, CommentsAreBlankedOnlyInTextFromMemory)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> fromMemory;
        std::vector<std::string> fromFile;
    };
    const std::vector<Case> cases = {
        {"<!-- note --><a></a>", {"a"}, {"!--", "a"}},
        {"<!--note--><a></a>", {"a"}, {"!--note--"}},
        // A closing bracket inside the comment stops the blanking.
        {"<!-- a > b --><x></x>", {"!--", "x"}, {"!--", "x"}},
        {"<a><!-- note --><b></b></a>", {"a"}, {"a"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ChildNames(*Doc(c.text)), c.fromMemory);
        EXPECT_EQ(ChildNames(*Doc(c.text, ZXMLDocument::Source::File)), c.fromFile);
    }
    // The blanks replace the comment byte for byte.
    auto doc = Doc("<a><!-- note --><b></b></a>");
    EXPECT_EQ(TextOf(*doc), "<a>" + std::string(13, ' ') + "<b></b></a>");
    EXPECT_EQ(ChildNames(*doc->FindFirstChild("a")), (std::vector<std::string>{"b"}));
    auto file = Doc("<a><!-- note --><b></b></a>", ZXMLDocument::Source::File);
    EXPECT_EQ(ChildNames(*file->FindFirstChild("a")), (std::vector<std::string>{"!--", "b"}));
}

TEST(ZXMLDocumentTest, TextFromMemoryIsAnExactCopy)
{
    const std::string text("<a k=\"v\">\0x</a>", 15);
    auto doc = Doc(text);
    EXPECT_EQ(TextOf(*doc), text);
    EXPECT_EQ(doc->GetTextCapacity(), 15);
    auto file = Doc(text, ZXMLDocument::Source::File);
    EXPECT_EQ(TextOf(*file), text);
    EXPECT_EQ(file->GetTextCapacity(), 16); // the file's bytes and a terminator
    EXPECT_EQ(file->GetText()[15], '\0');
    EXPECT_EQ(TextOf(*doc->GetChild(0)), std::string("\0x", 2));

    ZXMLDocument empty(nullptr, 10);
    EXPECT_EQ(empty.GetTextLength(), 0);
    EXPECT_EQ(empty.CountChildren(), 0);
    ZXMLDocument negative("<a></a>", -1);
    EXPECT_EQ(negative.CountChildren(), 0);
}

TEST(ZXMLDocumentTest, ChildrenAreReparsedAfterAnAppend)
{
    boost::shared_ptr<ZXMLElement> parent(new ZXMLElement("parent"));
    parent->WriteChild(boost::shared_ptr<ZXMLElement>(new ZXMLElement("one")), 1);
    ASSERT_EQ(parent->CountChildren(), 1);
    boost::shared_ptr<ZXMLElement> held = parent->GetChild(0);
    EXPECT_EQ(parent->GetChild(0), held); // cached while the text is unchanged

    parent->WriteChild(boost::shared_ptr<ZXMLElement>(new ZXMLElement("two")), 1);
    EXPECT_EQ(ChildNames(*parent), (std::vector<std::string>{"one", "two"}));
    EXPECT_NE(parent->GetChild(0), held); // a re-parse makes new children
    EXPECT_STREQ(held->GetTagName(), "one"); // and the old one lives on with its holder
}

// Every element below `doc`, depth first: tag, kind, attributes and inner text.
std::string Outline(ZXMLDocument& doc)
{
    std::string out;
    for (int i = 0; i < doc.CountChildren(); ++i)
    {
        boost::shared_ptr<ZXMLElement> child = doc.GetChild(i);
        out += "<" + std::string(child->GetTagName()) + " " + std::to_string(child->GetKind());
        for (int a = 0; a < child->CountAttributes(); ++a)
            out += std::string(" ") + child->GetAttributeName(a) + "=" + child->GetAttributeValue(a);
        out += "|" + TextOf(*child) + "|" + Outline(*child) + ">";
    }
    return out;
}

// Shared walks are kept by text: a text met again (or a nested one equal to an earlier text)
// reads exactly as a fresh document, and a text that differs anywhere, also in a byte a quick
// key would not look at, reads as itself.
TEST(ZXMLDocumentTest, SharedWalksReadAsFreshOnes)
{
    const std::string padding(300, ' ');
    std::string bulk;
    for (int i = 0; i < 40; ++i)
        bulk += "<item id=\"" + std::to_string(i) + "\" name=\"n" + std::to_string(i % 7) + "\"><v>" +
                std::to_string(i * i) + "</v></item>\n";
    std::vector<std::string> texts = {
        "<?xml version=\"1.0\"?><app title=\"t\"><list>" + bulk + "</list></app>" + padding,
        "<list>" + bulk + "</list>" + padding,
        // Texts of the dialect's odd cases, long enough to be shared.
        padding + "<a><b></a><c></c>" + bulk,
        padding + "</x><a>1</a><b>2</b>" + bulk,
        padding + "<a/><b></b>" + bulk,
        padding + "<a>x</a" + bulk,
        bulk + "<a",
    };
    // Same length, one attribute byte apart, at every item in turn.
    for (size_t at = bulk.find("name=\"n"); at != std::string::npos; at = bulk.find("name=\"n", at + 1))
    {
        std::string changed = bulk;
        changed[at + 7] = 'm';
        texts.push_back("<list>" + changed + "</list>" + padding);
    }
    std::vector<std::string> fresh;
    for (const std::string& text : texts)
        fresh.push_back(Outline(*Doc(text)));
    for (int round = 0; round < 2; ++round)
    {
        for (size_t i = 0; i < texts.size(); ++i)
        {
            SCOPED_TRACE(i);
            auto doc = Doc(texts[i]);
            doc->ShareWalks();
            EXPECT_EQ(Outline(*doc), fresh[i]);
        }
    }
    for (size_t i = 2; i < texts.size(); ++i)
        EXPECT_NE(fresh[i], fresh[1]) << i;
}

// Texts that would cost quadratic time if each bracket inside a tag were read again.
TEST(ZXMLDocumentTest, BracketRunsInsideAChildStayLinear)
{
    const std::string brackets = "<a>" + std::string(200000, '<') + "></a>";
    auto doc = Doc(brackets);
    ASSERT_EQ(doc->CountChildren(), 1);
    EXPECT_EQ(doc->GetChild(0)->GetTextLength(), 200001);

    std::string names = "<a>";
    for (int i = 0; i < 100000; ++i)
        names += "<x";
    names += "></a>";
    EXPECT_EQ(Doc(names)->CountChildren(), 1);
}

// The children of a text as the dialect has them, read tag by tag from the start: a child
// closes at the first end tag of its name that brings the depth back to 0, a declaration does
// not count, an unfinished tag ends the reading and an open child takes in the rest.
std::string PlainChildren(const std::string& text)
{
    std::string out;
    long depth = 0;
    bool inside = false;
    std::string open;
    std::string openName;
    size_t openBegin = 0;
    for (size_t pos = text.find('<'); pos != std::string::npos; pos = text.find('<', pos))
    {
        ZXMLTag tag;
        const size_t end = ZXMLDocument::ReadTag(tag, text.data(), text.size(), pos);
        if (end == 0)
            break;
        depth += tag.mKind;
        std::string head = "<" + std::string(tag.mName) + " " + std::to_string(tag.mKind);
        for (const auto& [name, value] : tag.mAttributes)
            head += " " + name + "=" + value;
        if (inside)
        {
            if (depth == 0 && openName == tag.mName)
            {
                out += open + "|" + text.substr(openBegin, pos - openBegin) + "|>";
                inside = false;
            }
        }
        else if (std::strcmp(tag.mName, "?xml") == 0)
            depth -= tag.mKind;
        else if (tag.mKind == ZXMLTag::kStart)
        {
            open = head;
            openName = tag.mName;
            openBegin = end + 1;
            inside = true;
        }
        else if (tag.mKind == ZXMLTag::kEmpty)
            out += head + "||>";
        pos = end + 1;
    }
    if (inside)
        out += open + "|" + text.substr(openBegin) + "|>";
    return out;
}

// The children of `element` alone, written as PlainChildren writes them.
std::string ChildrenOf(ZXMLDocument& element)
{
    std::string out;
    for (int i = 0; i < element.CountChildren(); ++i)
    {
        boost::shared_ptr<ZXMLElement> child = element.GetChild(i);
        out += "<" + std::string(child->GetTagName()) + " " + std::to_string(child->GetKind());
        for (int a = 0; a < child->CountAttributes(); ++a)
            out += std::string(" ") + child->GetAttributeName(a) + "=" + child->GetAttributeValue(a);
        out += "|" + TextOf(*child) + "|>";
    }
    return out;
}

// Each element, however deep, reads as a fresh document of its own text (whose tags it takes
// from its parent's reading) and as the plain reading of that text: children, their tags,
// attributes and texts; the look-ups by tag agree with the children counted one by one.
void ExpectReadsAsItsOwnText(ZXMLDocument& element, int depth = 0)
{
    ASSERT_EQ(ChildrenOf(element), PlainChildren(TextOf(element))) << "depth " << depth << ": " << TextOf(element);
    auto fresh = Doc(TextOf(element), ZXMLDocument::Source::File); // File: no comment blanking
    ASSERT_EQ(Outline(element), Outline(*fresh)) << "depth " << depth << ": " << TextOf(element);
    std::vector<std::string> tags;
    for (int i = 0; i < element.CountChildren(); ++i)
        tags.push_back(element.GetChild(i)->GetTagName());
    for (const std::string& tag : tags)
    {
        int seen = 0;
        for (int i = 0; i < element.CountChildren(); ++i)
        {
            if (tags[static_cast<size_t>(i)] == tag)
            {
                EXPECT_EQ(element.FindChild(tag.c_str(), seen++), element.GetChild(i));
            }
        }
        EXPECT_FALSE(element.FindChild(tag.c_str(), seen));
        EXPECT_EQ(element.CountChildrenWithTag(tag.c_str()), seen);
    }
    for (int i = 0; i < element.CountChildren(); ++i)
        ExpectReadsAsItsOwnText(*element.GetChild(i), depth + 1);
}

TEST(ZXMLDocumentTest, NestedElementsReadAsTheirOwnText)
{
    const std::vector<std::string> pieces = {
        "<a>", "</a>", "<b x=\"1\">", "</b>", "<c/>", "<c />", "<a y=2.5 />", "<b q=\"a>b\">", "</b",
        "<a z=\"<\">", "text", " ", "<", ">", "\"", "<!-- c -->", "<!-- > -->", "<?xml v=\"1\"?>",
        std::string("\0<a\0>", 5), "&amp;", "</c>", "<" + std::string(70, 'n') + ">",
        "</" + std::string(70, 'n') + "m>", "<d k=\"&lt;v&gt;\" j=3 />", "<<<", "<a >", "</a >"};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 400; ++round)
    {
        std::string text;
        const uint32_t count = 1 + next(40);
        for (uint32_t i = 0; i < count; ++i)
            text += pieces[next(static_cast<uint32_t>(pieces.size()))];
        SCOPED_TRACE(round);
        ExpectReadsAsItsOwnText(*Doc(text));
        if (::testing::Test::HasFatalFailure())
            return;
        // Long enough to be kept for the process, and read again from there.
        const std::string shared = text + std::string(300, ' ');
        for (int again = 0; again < 2; ++again)
        {
            auto doc = Doc(shared);
            doc->ShareWalks();
            ExpectReadsAsItsOwnText(*doc);
        }
    }
}

// A child read from its parent's text that is written to afterwards reads its new text.
TEST(ZXMLDocumentTest, AChildWrittenToReadsItsNewText)
{
    auto doc = Doc("<list><item id=\"1\"><v>1</v></item></list>");
    boost::shared_ptr<ZXMLElement> list = doc->GetChild(0);
    ASSERT_EQ(list->CountChildren(), 1);
    list->WriteChild(boost::shared_ptr<ZXMLElement>(new ZXMLElement("item")), 1);
    EXPECT_EQ(ChildNames(*list), (std::vector<std::string>{"item", "item"}));
    ExpectReadsAsItsOwnText(*list);

    boost::shared_ptr<ZXMLElement> item = list->GetChild(0);
    item->WriteChild(boost::shared_ptr<ZXMLElement>(new ZXMLElement("w")), 1);
    EXPECT_EQ(ChildNames(*item), (std::vector<std::string>{"v", "w"}));
    ExpectReadsAsItsOwnText(*item);
}

TEST(ZXMLDocumentTest, SimpleHTMLDocumentReadsAsMemoryText)
{
    const std::string html = "<!-- page --><html><body><p>Hum & Rumble</p></body></html>";
    ZSimpleHTMLDocument doc(html.data(), static_cast<int>(html.size()));
    EXPECT_EQ(ChildNames(doc), (std::vector<std::string>{"html"}));
    EXPECT_EQ(TextOf(*doc.GetChild(0)->GetChild(0)->GetChild(0)), "Hum & Rumble");
}

} // namespace
} // namespace osmy
