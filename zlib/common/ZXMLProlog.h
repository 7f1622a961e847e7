#pragma once

#include <string_view>

namespace osmy {

// What may come before a document's first element as editors save one: a UTF-8 byte-order mark,
// white space, the XML declaration and comments. Header only: the command-line hosts use it
// without linking the framework.
class ZXMLProlog
{
public:
    // The text from its first element on: the prolog skipped in one forward pass (linear in the
    // text, whatever it holds). Stops at anything else, such as a document type, or a comment or
    // declaration that is not closed: the caller sees it and refuses the text.
    static std::string_view Skip(std::string_view text)
    {
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        bool declarationAllowed = true;
        for (;;) {
            const std::size_t first = text.find_first_not_of(" \t\r\n");
            if (first == std::string_view::npos)
                return {};
            text.remove_prefix(first);
            std::string_view end;
            if (declarationAllowed && text.substr(0, 5) == "<?xml")
                end = "?>";
            else if (text.substr(0, 4) == "<!--")
                end = "-->";
            else
                return text;
            declarationAllowed = false;
            const std::size_t close = text.find(end, end == "-->" ? 4 : 5);
            if (close == std::string_view::npos)
                return text;
            text.remove_prefix(close + end.size());
        }
    }

};

} // namespace osmy
