/*
 * Converts between UTF-16 code units and code points and checks UTF-8 bytes, replacing anything
 * that is not a code point with U+FFFD instead of failing.
 */
#include "ZUnicode.h"

namespace osmy
{

namespace
{

constexpr char32_t kReplacement32 = 0xFFFD;

} // namespace

bool ZUnicode::IsValidUTF8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;)
    {
        const unsigned char b = p[i];
        int need = 0;
        unsigned char lo = 0x80, hi = 0xBF; // the second byte's range: no overlong forms or surrogates
        if (b < 0x80)
            need = 0;
        else if (b >= 0xC2 && b <= 0xDF)
            need = 1;
        else if (b >= 0xE0 && b <= 0xEF)
        {
            need = 2;
            // After E0 the second byte must be A0 or above, and after ED at most 9F, which rejects
            // overlong three-byte forms and encoded surrogates.
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            need = 3;
            // F0 needs a second byte of 90 or above and F4 one of at most 8F, which keeps
            // four-byte forms between U+10000 and U+10FFFF.
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return false;
        // Rejects a sequence that the end of the text cuts off.
        if (i + static_cast<std::size_t>(need) >= n)
            return false;
        for (int k = 1; k <= need; ++k)
        {
            const unsigned char c = p[i + static_cast<std::size_t>(k)];
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF))
                return false;
        }
        i += static_cast<std::size_t>(need) + 1;
    }
    return true;
}

std::u32string ZUnicode::ToUTF32(std::u16string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            out.push_back(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        }
        else
        {
            out.push_back(u >= 0xD800 && u <= 0xDFFF ? kReplacement32 : u);
        }
    }
    return out;
}

std::u16string ZUnicode::ToUTF16(std::u32string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char32_t c : text)
        AppendUTF16(out, c);
    return out;
}

void ZUnicode::AppendUTF16(std::u16string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement32;
    if (c >= 0x10000)
    {
        // Example: U+1F600 minus 0x10000 is 0xF600, giving the high unit D83D and the low unit
        // DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
    else
    {
        out.push_back(static_cast<char16_t>(c));
    }
}

} // namespace osmy
