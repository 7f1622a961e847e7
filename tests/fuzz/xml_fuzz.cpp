// Fuzz target for the XML reader: parses arbitrary bytes (as memory text and as file text),
// walks every child and attribute through every typed getter, and writes the tree back.

#include <cstddef>
#include <cstdint>

#include "ZException.h"
#include "ZString.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

namespace
{

using osmy::ZXMLDocument;
using osmy::ZXMLElement;

// Keeps results alive so the optimiser cannot drop the calls.
volatile uint64_t gSink;

void ReadAttributes(const ZXMLElement& element)
{
    const int count = element.CountAttributes();
    for (int i = -1; i <= count; ++i)
    {
        const char* name = element.GetAttributeName(i);
        const char* value = element.GetAttributeValue(i);
        if (name == nullptr || value == nullptr)
            continue;
        uint64_t mix = element.HasAttribute(name) + element.AttributeEquals(name, value);
        mix += element.GetBoolAttribute(name);
        mix += static_cast<uint8_t>(element.GetInt8Attribute(name));
        mix += element.GetUInt8Attribute(name);
        mix += static_cast<uint16_t>(element.GetInt16Attribute(name));
        mix += element.GetUInt16Attribute(name);
        mix += static_cast<uint32_t>(element.GetIntAttribute(name));
        mix += static_cast<uint64_t>(element.GetInt64Attribute(name));
        mix += element.GetUInt64Attribute(name);
        mix += static_cast<uint64_t>(element.GetFloatAttribute(name) != 0.0f);
        boost::shared_ptr<osmy::ZString> text = element.GetStringAttribute(name);
        if (text)
            mix += static_cast<uint64_t>(text->Length());
        gSink = gSink + mix;
    }
}

// Walks the tree depth first; every child is also written back into `out`, once as read and
// once rebuilt through the setters.
void Walk(ZXMLDocument& doc, int depth, ZXMLElement& out)
{
    if (depth > 48)
        return;
    const int count = doc.CountChildren();
    for (int i = 0; i <= count; ++i) // one past the end must answer empty
    {
        boost::shared_ptr<ZXMLElement> child = doc.GetChild(i);
        if (!child)
            continue;
        ReadAttributes(*child);
        gSink = gSink + static_cast<uint64_t>(doc.CountChildrenWithTag(child->GetTagName()));
        gSink = gSink + (doc.FindChild(child->GetTagName(), 1) ? 1u : 0u);

        boost::shared_ptr<ZXMLElement> rebuilt(new ZXMLElement(child->GetTagName()));
        for (int a = 0; a < child->CountAttributes(); ++a)
        {
            const char* name = child->GetAttributeName(a);
            rebuilt->SetAttribute(name, child->GetAttributeValue(a));
            rebuilt->SetIntAttribute(name, child->GetIntAttribute(name));
            rebuilt->SetInt64Attribute(name, child->GetInt64Attribute(name));
            rebuilt->SetFloatAttribute(name, child->GetFloatAttribute(name));
            rebuilt->SetStringAttribute(name, child->GetStringAttribute(name));
        }
        Walk(*child, depth + 1, *rebuilt);
        out.WriteChild(child, depth);
        out.WriteChild(rebuilt, depth);
    }
}

// Every element of the tree, however deep the reader lets it go: reading costs no copy per level.
void Visit(ZXMLDocument& doc)
{
    for (int i = 0, n = doc.CountChildren(); i < n; ++i)
    {
        boost::shared_ptr<ZXMLElement> child = doc.GetChild(i);
        gSink = gSink + static_cast<uint64_t>(child->GetTextLength()) + child->GetTextView().size();
        Visit(*child);
    }
}

void Run(const char* text, int length, ZXMLDocument::Source source)
{
    ZXMLDocument doc(text, length, source);
    try
    {
        Visit(doc);
    }
    catch (const osmy::ZException&)
    {
        // Nested past the reader's limit: refused at the first question, again at every other.
        bool refused = false;
        try
        {
            doc.GetChild(0);
        }
        catch (const osmy::ZException&)
        {
            refused = true;
        }
        if (!refused)
            __builtin_trap();
        return;
    }
    ZXMLElement out("out");
    Walk(doc, 0, out);
    // What was written reads again (raw texts written around unbalanced ones may nest deeper).
    ZXMLDocument again(out.GetText(), out.GetTextLength());
    try
    {
        gSink = gSink + static_cast<uint64_t>(again.CountChildren());
    }
    catch (const osmy::ZException&)
    {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    Run(text, static_cast<int>(size), ZXMLDocument::Source::Memory);
    Run(text, static_cast<int>(size), ZXMLDocument::Source::File);
    return 0;
}
