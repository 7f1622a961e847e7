#pragma once

// Small readers shared by the controls' description constructors.

#include "ZColor.h"
#include "ZRect.h"
#include "ZXMLElement.h"

#include <boost/shared_ptr.hpp>

#include <cstring>

namespace osmy::viewxml {

// Every child element in document order.
template <class Visit>
void ForEachChild(const boost::shared_ptr<ZXMLElement>& element, Visit visit)
{
    if (!element)
        return;
    int n = element->CountChildren();
    for (int i = 0; i < n; ++i)
        if (boost::shared_ptr<ZXMLElement> child = element->GetChild(i))
            visit(child);
}

// The first child of that tag whose "name" is `name` (any name when null).
inline boost::shared_ptr<ZXMLElement> FindNamedChild(const boost::shared_ptr<ZXMLElement>& element, const char* tag,
                                                     const char* name)
{
    boost::shared_ptr<ZXMLElement> found;
    ForEachChild(element, [&](const boost::shared_ptr<ZXMLElement>& child) {
        if (found || !child->IsTag(tag))
            return;
        if (name == nullptr || child->AttributeEquals("name", name))
            found = child;
    });
    return found;
}

// A `rect` given by "left", "top", "width", "height": right = left + width, bottom = top + height.
inline bool ReadRect(const boost::shared_ptr<ZXMLElement>& rect, ZRect& out)
{
    if (!rect)
        return false;
    int l = rect->GetIntAttribute("left");
    int t = rect->GetIntAttribute("top");
    out = ZRect(l, t, l + rect->GetIntAttribute("width"), t + rect->GetIntAttribute("height"));
    return true;
}

// "align": "right" 2, "left" 1, "center" 0; anything else gives `otherwise`.
inline int ReadAlign(const boost::shared_ptr<ZXMLElement>& element, int otherwise)
{
    const char* text = element ? element->GetAttribute("align") : nullptr;
    if (text == nullptr)
        return otherwise;
    if (std::strcmp(text, "right") == 0)
        return 2;
    if (std::strcmp(text, "left") == 0)
        return 1;
    if (std::strcmp(text, "center") == 0)
        return 0;
    return otherwise;
}

inline const char* AlignName(int align)
{
    switch (align) {
    case 0: return "center";
    case 1: return "left";
    case 2: return "right";
    default: return nullptr;
    }
}

inline void WriteColor(const boost::shared_ptr<ZXMLElement>& e, const ZColor& c)
{
    e->SetIntAttribute("red", c.red);
    e->SetIntAttribute("green", c.green);
    e->SetIntAttribute("blue", c.blue);
    e->SetIntAttribute("alpha", c.alpha);
}

} // namespace osmy::viewxml
