#pragma once

#include <string>
#include <string_view>

namespace osmy
{

// Code-point level conversions for text that is edited or drawn character by character
// (ZString itself holds UTF-16 code units).
class ZUnicode
{
public:
    // Whether the bytes are well-formed UTF-8 (ASCII is).
    static bool IsValidUTF8(std::string_view text);
    // UTF-16 to code points; a lone surrogate becomes U+FFFD.
    static std::u32string ToUTF32(std::u16string_view text);
    // Code points to UTF-16; a value that is no code point (a surrogate, above U+10FFFF)
    // becomes U+FFFD.
    static std::u16string ToUTF16(std::u32string_view text);
    // Appends one code point in UTF-16 (a surrogate pair beyond U+FFFF); a value that is no
    // code point becomes U+FFFD.
    static void AppendUTF16(std::u16string& out, char32_t c);
};

} // namespace osmy
