/*
 * Converts narrow text, UTF-8 or the ANSI code page, to and from UTF-16 and keeps ZString's heap
 * buffer on top of those conversions. NarrowToUTF16 decodes through DecodeUTF8 or DecodeCp1252;
 * UTF16ToNarrow reads code points with NextCodePoint and writes them with EncodeUTF8 or
 * EncodeCp1252. A ZString holds mLength code units and a zero terminator in a new[] buffer; Adopt
 * and Append set mCapacity to mLength + 1, and Release clears all three fields. Adopt, Assign and
 * Append build the new buffer before freeing the old one. ToFloat gathers the characters itself
 * and converts them in a C locale made once.
 */
#include "ZString.h"

#include "ZUnicode.h"

#include <algorithm>
#include <clocale>
#include <locale.h>
#include <cmath>
#include <cstdlib>
#include <stdlib.h>
#include <cstring>
#include <limits>

namespace osmy
{

namespace
{

// Written for every undecodable byte sequence, lone surrogate and undefined ANSI byte.
constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) decode to U+FFFD, so no C1 control sneaks into the framework's text; on
// the way back U+FFFD, like every other character the code page lacks, becomes '?'.
constexpr char16_t kCp1252High[32] = {
    0x20AC, kReplacement, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030,       0x0160, 0x2039, 0x0152, kReplacement, 0x017D, kReplacement, // 88-8F
    kReplacement, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122,       0x0161, 0x203A, 0x0153, kReplacement, 0x017E, 0x0178, // 98-9F
};

// Only 0x80..0x9F go through the table (0x85 reads entry 5); every other byte keeps its value as
// the code point, so 0xE9 becomes U+00E9.
char16_t DecodeCp1252(unsigned char b)
{
    if (b >= 0x80 && b <= 0x9F)
        return kCp1252High[b - 0x80];
    return static_cast<char16_t>(b);
}

// The byte for a code point, or -1 when Windows-1252 has none.
int EncodeCp1252(char32_t c)
{
    // ASCII and 0xA0..0xFF map back to themselves; anything else is looked up among the 32 table
    // entries, and skipping the U+FFFD entries makes U+FFFD itself unmappable.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] != kReplacement && kCp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

// UTF-8 decoding after the Unicode "maximal subpart" practice: each ill-formed subsequence
// becomes one U+FFFD and decoding resumes at the first byte that does not continue it.
void DecodeUTF8(std::string_view in, std::u16string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n)
    {
        const unsigned char b = p[i];
        if (b < 0x80)
        {
            out.push_back(b);
            ++i;
            continue;
        }
        // need is the count of continuation bytes; c starts with the payload bits of the lead
        // byte.
        int need = 0;
        char32_t c = 0;
        // Narrowing only the second byte rejects overlong, surrogate and too-large forms at the
        // earliest byte, so the ill-formed part ends there.
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF)
        {
            need = 1;
            c = b & 0x1F;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            need = 2;
            c = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0; // no overlong forms
            else if (b == 0xED)
                hi = 0x9F; // no surrogates
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            need = 3;
            c = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F; // nothing above U+10FFFF
        }
        else
        {
            // Lead bytes 0x80..0xC1 and 0xF5..0xFF (stray continuations, overlong two-byte leads,
            // leads past U+10FFFF) never start a sequence: one U+FFFD per byte.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j)
        {
            const unsigned char lower = (k == 0) ? lo : 0x80;
            const unsigned char upper = (k == 0) ? hi : 0xBF;
            // On failure j stays on the offending byte, which is not consumed: E2 82 41 yields one
            // U+FFFD, then 'A' is decoded from the 41.
            if (j >= n || p[j] < lower || p[j] > upper)
            {
                ok = false;
                break;
            }
            // Six payload bits per continuation byte: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            c = (c << 6) | (p[j] & 0x3F);
        }
        if (ok)
            ZUnicode::AppendUTF16(out, c);
        else
            out.push_back(kReplacement);
        i = j;
    }
}

// Reads one code point from UTF-16; a lone surrogate reads as U+FFFD.
char32_t NextCodePoint(std::u16string_view in, std::size_t& i)
{
    // Advances i by two for a valid surrogate pair, otherwise by one.
    const char16_t u = in[i++];
    if (u >= 0xD800 && u <= 0xDBFF)
    {
        if (i < in.size() && in[i] >= 0xDC00 && in[i] <= 0xDFFF)
        {
            const char16_t v = in[i++];
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00);
        }
        // Only the high surrogate is consumed, so the unit after it is read on its own.
        return kReplacement;
    }
    if (u >= 0xDC00 && u <= 0xDFFF)
        return kReplacement;
    return u;
}

// Input comes from NextCodePoint, so it is never a surrogate and at most U+10FFFF; U+00E9 becomes
// C3 A9 and U+FFFD becomes EF BF BD.
void EncodeUTF8(char32_t c, std::string& out)
{
    if (c < 0x80)
    {
        out.push_back(static_cast<char>(c));
    }
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The text must be non-null and zero-terminated; AssignWide checks null before calling.
std::size_t WideLength(const char16_t* text)
{
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

bool IsBlank(char16_t c)
{
    // The blanks the C runtime skips before a number.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Made once on first use and kept for the process; it is (locale_t)0 when newlocale fails, which
// ToFloat checks.
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

// UTF-8 input may produce fewer units than bytes; ANSI input always produces exactly one unit per
// byte, and any code page other than 2 counts as ANSI.
std::u16string NarrowToUTF16(std::string_view text, int codePage)
{
    std::u16string out;
    out.reserve(text.size());
    if (codePage == kCodePageUTF8)
    {
        DecodeUTF8(text, out);
    }
    else
    {
        for (char ch : text)
            out.push_back(DecodeCp1252(static_cast<unsigned char>(ch)));
    }
    return out;
}

// The code page is checked per code point; in ANSI, U+00E9 becomes byte 0xE9 and an unmappable
// character or lone surrogate becomes '?'.
std::string UTF16ToNarrow(std::u16string_view text, int codePage)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        const char32_t c = NextCodePoint(text, i);
        if (codePage == kCodePageUTF8)
        {
            EncodeUTF8(c, out);
        }
        else
        {
            const int b = EncodeCp1252(c);
            out.push_back(b < 0 ? '?' : static_cast<char>(b));
        }
    }
    return out;
}

ZString::ZString() : mBuffer(nullptr), mCapacity(0), mLength(0) {}

ZString::ZString(const ZString& other) : ZString() { Assign(other); }

// The source is left with no buffer, like a default-constructed string.
ZString::ZString(ZString&& other) noexcept
    : mBuffer(other.mBuffer), mCapacity(other.mCapacity), mLength(other.mLength)
{
    other.mBuffer = nullptr;
    other.mCapacity = 0;
    other.mLength = 0;
}

ZString::ZString(const char* text, int codePage) : ZString() { AssignNarrow(text, codePage); }

ZString::ZString(const char16_t* text, int count) : ZString() { AssignWide(text, count); }

ZString::ZString(std::u16string_view text) : ZString() { Adopt(text.data(), text.size()); }

ZString::~ZString() { Release(); }

ZString& ZString::operator=(const ZString& other)
{
    Assign(other);
    return *this;
}

ZString& ZString::operator=(ZString&& other) noexcept
{
    // Self-move is skipped; without the check Release would free the buffer about to be taken.
    if (this != &other)
    {
        Release();
        mBuffer = other.mBuffer;
        mCapacity = other.mCapacity;
        mLength = other.mLength;
        other.mBuffer = nullptr;
        other.mCapacity = 0;
        other.mLength = 0;
    }
    return *this;
}

void ZString::Release()
{
    delete[] mBuffer;
    mBuffer = nullptr;
    mCapacity = 0;
    mLength = 0;
}

// Replaces the text by count code units (plus a terminator); an embedded zero ends the text.
void ZString::Adopt(const char16_t* text, std::size_t count)
{
    // Capping the count at INT32_MAX - 1 keeps mCapacity, which is count + 1, within int32_t.
    const std::size_t limit = static_cast<std::size_t>(std::numeric_limits<int32_t>::max() - 1);
    count = std::min(count, limit);
    if (text != nullptr)
        count = std::find(text, text + count, char16_t(0)) - text;
    auto* buffer = new char16_t[count + 1];
    if (count > 0)
        std::memcpy(buffer, text, count * sizeof(char16_t));
    buffer[count] = 0;
    // The copy is made before Release, so text may point into this string's own buffer.
    Release();
    mBuffer = buffer;
    mLength = static_cast<int32_t>(count);
    mCapacity = mLength + 1;
}

int ZString::Length() const { return mLength; }

int ZString::GetCapacity() const { return mCapacity; }

bool ZString::Equals(const ZString& other) const
{
    if (mBuffer == nullptr || other.mBuffer == nullptr)
        return false;
    // The terminators take part, so "ab" never equals "abc".
    if (mCapacity != other.mCapacity)
        return false;
    return std::memcmp(mBuffer, other.mBuffer, static_cast<std::size_t>(mCapacity) * sizeof(char16_t)) == 0;
}

bool ZString::EqualsNarrow(const char* text) const
{
    // Null text leaves temp without a buffer, so the result is false.
    ZString temp(text, kCodePageANSI);
    return Equals(temp);
}

void ZString::Append(const ZString& other)
{
    if (other.mBuffer == nullptr)
        return;
    const int otherLength = other.Length();
    const std::size_t total = static_cast<std::size_t>(mLength) + static_cast<std::size_t>(otherLength);
    // Zero-initialised, so the last unit is the terminator; e.g. "ab" plus "cde" makes a 6-unit
    // buffer with "cde" copied at index 2.
    auto* buffer = new char16_t[total + 1]();
    if (mBuffer != nullptr && mLength > 0)
        std::memcpy(buffer, mBuffer, static_cast<std::size_t>(mLength) * sizeof(char16_t));
    if (otherLength > 0)
        std::memcpy(buffer + mLength, other.mBuffer, static_cast<std::size_t>(otherLength) * sizeof(char16_t));
    // Built before the old buffer goes, so appending a string to itself is safe.
    delete[] mBuffer;
    mBuffer = buffer;
    mLength = static_cast<int32_t>(total);
    mCapacity = mLength + 1;
}

void ZString::Set(const ZString* other)
{
    if (other == nullptr)
    {
        Release();
        return;
    }
    Assign(*other);
}

bool ZString::ToNarrow(char* out, std::size_t outSize) const
{
    if (mBuffer == nullptr || out == nullptr)
        return false;
    // One byte per code point in ANSI, plus the terminator, so "abc" needs outSize 4.
    const std::string narrow = UTF16ToNarrow(View(), kCodePageANSI);
    if (narrow.size() + 1 > outSize)
        return false;
    std::memcpy(out, narrow.c_str(), narrow.size() + 1);
    return true;
}

bool ZString::ToUTF8(char* out, std::size_t outSize) const
{
    if (mBuffer == nullptr || out == nullptr)
        return false;
    // UTF-8 can need up to three bytes per code unit: "é" needs outSize 3.
    const std::string narrow = UTF16ToNarrow(View(), kCodePageUTF8);
    if (narrow.size() + 1 > outSize)
        return false;
    std::memcpy(out, narrow.c_str(), narrow.size() + 1);
    return true;
}

bool ZString::CopyChars(char16_t* out, std::size_t outCount) const
{
    // Only the length is checked; with no buffer and length 0 nothing is written and the call
    // succeeds.
    if (static_cast<std::size_t>(mLength) > outCount)
        return false;
    if (mBuffer != nullptr && mLength > 0 && out != nullptr)
        std::memcpy(out, mBuffer, static_cast<std::size_t>(mLength) * sizeof(char16_t));
    return true;
}

bool ZString::ToPascalNarrow(unsigned char* out, std::size_t outSize) const
{
    if (mBuffer == nullptr || out == nullptr)
        return false;
    const std::string narrow = UTF16ToNarrow(View(), kCodePageANSI);
    // The length byte cannot count past 255.
    if (narrow.size() > 255 || narrow.size() + 2 > outSize)
        return false;
    // Copies the text and its terminator after the length byte, so a 255-byte text needs outSize
    // 257.
    std::memcpy(out + 1, narrow.c_str(), narrow.size() + 1);
    out[0] = static_cast<unsigned char>(narrow.size());
    return true;
}

bool ZString::ToFloat(float* out) const
{
    if (mBuffer == nullptr)
        return false;
    // Collect what the C runtime's conversion would read, then convert it in the C locale, so
    // the user's locale never changes the decimal mark.
    const char16_t* p = mBuffer;
    while (IsBlank(*p))
        ++p;
    // The sign is kept aside and applied after conversion, so strtod_l only sees an unsigned
    // number.
    bool negative = false;
    if (*p == u'+' || *p == u'-')
    {
        negative = (*p == u'-');
        ++p;
    }
    std::string digits;
    bool any = false;
    while (IsDigit(*p))
    {
        digits.push_back(static_cast<char>(*p++));
        any = true;
    }
    if (*p == u'.')
    {
        const char16_t* q = p + 1;
        std::string fraction = ".";
        bool anyFraction = false;
        while (IsDigit(*q))
        {
            fraction.push_back(static_cast<char>(*q++));
            anyFraction = true;
        }
        // A lone '.' without digits on either side is not a number; "5." and ".5" are.
        if (any || anyFraction)
        {
            digits += fraction;
            p = q;
            any = true;
        }
    }
    // Nothing read, as for "-", "x" or "inf": hexadecimal, infinity and NaN spellings are never
    // collected.
    if (!any)
        return false;
    if (*p == u'e' || *p == u'E')
    {
        const char16_t* q = p + 1;
        std::string exponent = "e";
        if (*q == u'+' || *q == u'-')
            exponent.push_back(static_cast<char>(*q++));
        // An exponent without digits is dropped, so "2e+x" reads as 2.
        if (IsDigit(*q))
        {
            while (IsDigit(*q))
                exponent.push_back(static_cast<char>(*q++));
            digits += exponent;
        }
    }
    const locale_t cLocale = CLocale();
    if (cLocale == static_cast<locale_t>(0))
        return false;
    // Overflow gives HUGE_VAL and underflow 0, as the C runtime answers.
    double value = strtod_l(digits.c_str(), nullptr, cLocale);
    // Example: "  -1.5e3x" collected "1.5e3", giving 1500 and then -1500.
    if (negative)
        value = -value;
    float narrowed;
    // Values beyond float range become infinity of the same sign, so "1e39" gives +infinity; tiny
    // values go through the cast.
    if (std::isinf(value) || std::fabs(value) > std::numeric_limits<float>::max())
        narrowed = value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    else
        narrowed = static_cast<float>(value);
    // A null out still returns whether a number was read.
    if (out != nullptr)
        *out = narrowed;
    return true;
}

ZString& ZString::ToUpper()
{
    if (mBuffer == nullptr)
        return *this;
    // Only ASCII letters change, each by 0x20; 'é' stays.
    for (int32_t i = 0; i < mLength; ++i)
        if (mBuffer[i] >= u'a' && mBuffer[i] <= u'z')
            mBuffer[i] = static_cast<char16_t>(mBuffer[i] - (u'a' - u'A'));
    return *this;
}

void ZString::AssignWide(const char16_t* text, int count)
{
    if (text == nullptr || count == 0)
    {
        Release();
        return;
    }
    // The count does not shorten the copy: callers pass -1 and mean the whole text.
    Adopt(text, WideLength(text));
}

void ZString::Assign(const ZString& other)
{
    if (this == &other)
        return;
    char16_t* buffer = nullptr;
    // An empty source leaves this string with no buffer, even when the source had one.
    if (other.mCapacity != 0 && other.mLength != 0 && other.mBuffer != nullptr)
    {
        buffer = new char16_t[static_cast<std::size_t>(other.mCapacity)];
        std::memcpy(buffer, other.mBuffer, static_cast<std::size_t>(other.mCapacity) * sizeof(char16_t));
    }
    delete[] mBuffer;
    mBuffer = buffer;
    mCapacity = other.mCapacity;
    mLength = other.mLength;
}

void ZString::AssignNarrow(const char* text, int codePage)
{
    if (text == nullptr)
    {
        Release();
        return;
    }
    // The C string ends at its first zero byte, so no embedded zero reaches Adopt.
    const std::u16string wide = NarrowToUTF16(text, codePage);
    Adopt(wide.data(), wide.size());
}

int ZString::Find(ZString pattern, int start) const
{
    if (start < 0)
        start = 0;
    // A start at or past the end gives -1 even for an empty pattern; "abcabc" with "bc" from 2
    // gives 4.
    if (start >= mLength || mBuffer == nullptr)
        return -1;
    const std::size_t at = View().find(pattern.View(), static_cast<std::size_t>(start));
    return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

std::u16string ZString::ToWString() const { return std::u16string(View()); }

std::u16string_view ZString::View() const
{
    // No buffer gives an empty view, which every conversion treats as empty text.
    if (mBuffer == nullptr)
        return {};
    return std::u16string_view(mBuffer, static_cast<std::size_t>(mLength));
}

std::string ZString::ToStdString() const { return UTF16ToNarrow(View(), kCodePageANSI); }

std::string ZString::ToUTF8String() const { return UTF16ToNarrow(View(), kCodePageUTF8); }

char* DuplicateCString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

int MultiByteToWide(const char* text, char16_t** buffer, int byteCount, std::size_t capacity)
{
    if (buffer == nullptr)
        return 0;
    if (text == nullptr)
    {
        *buffer = nullptr;
        return 0;
    }
    // Zero bytes or a count below -1 fail without touching *buffer.
    if (byteCount == 0 || byteCount < -1)
        return 0;
    // -1 takes the terminator along, as the system conversion does.
    const std::size_t bytes = byteCount == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(byteCount);
    // ANSI decoding yields one unit per byte, so with -1 "ab" gives 3 units, the last a zero.
    const std::u16string wide = NarrowToUTF16(std::string_view(text, bytes), kCodePageANSI);
    if (wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return 0;
    // An allocated array holds exactly the converted units, with no extra terminator; a caller
    // buffer is checked against capacity, so "ab" with -1 and capacity 2 fails.
    if (*buffer == nullptr)
    {
        *buffer = new char16_t[wide.size()];
    }
    else if (wide.size() > capacity)
    {
        return 0;
    }
    std::memcpy(*buffer, wide.data(), wide.size() * sizeof(char16_t));
    return static_cast<int>(wide.size());
}

} // namespace osmy
