/*
 * Pins down ZString's observable rules: buffer and capacity for null, empty and copied text, exact
 * code-unit equality, appending, assignment under aliasing, searching, and leading-number parsing
 * that gives the same results in a comma-decimal C locale. It also covers conversion from
 * single-byte code pages 0, 1 and 3 and from UTF-8 (code page 2), and size-checked output to
 * narrow, UTF-8, length-prefixed and raw forms. Table-driven cases run through one loop and print
 * their inputs on failure. ScopedLocale changes the process-wide C locale for one test and
 * restores "C" on scope exit, so later tests see the default.
 */
#include "ZString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace osmy;

namespace
{

// Converting to std::u16string lets EXPECT_EQ compare and print the text instead of comparing
// buffer pointers.
std::u16string Wide(const ZString& s) { return s.ToWString(); }

// A real copy (a copy of a temporary would be elided).
ZString CopyOf(const ZString& s) { return ZString(s); }

// Switches the C locale for one test and puts "C" back afterwards.
class ScopedLocale
{
public:
    // setlocale returns null when the named locale is not installed; Ok lets the test stop with an
    // ASSERT instead of silently running in the C locale.
    explicit ScopedLocale(const char* name) { mOk = std::setlocale(LC_ALL, name) != nullptr; }
    // Restores "C" even when the switch failed, because the locale is process-wide and later tests
    // in the same binary would otherwise inherit it.
    ~ScopedLocale() { std::setlocale(LC_ALL, "C"); }
    bool Ok() const { return mOk; }

private:
    bool mOk;
};

} // namespace

TEST(ZStringTest, EmptyAndNullBuffersKeepTheirCapacityRules)
{
    ZString none;
    EXPECT_EQ(none.GetBuffer(), nullptr);
    EXPECT_EQ(none.GetCapacity(), 0);
    EXPECT_EQ(none.Length(), 0);

    // The second constructor argument is the code page, as in the code-page tests below; a null
    // pointer gives no buffer at all rather than an empty one.
    ZString fromNull(static_cast<const char*>(nullptr), 0);
    EXPECT_EQ(fromNull.GetBuffer(), nullptr);
    EXPECT_EQ(fromNull.GetCapacity(), 0);

    // Converted empty narrow text keeps a one-character buffer ...
    ZString empty("", 0);
    ASSERT_NE(empty.GetBuffer(), nullptr);
    EXPECT_EQ(empty.GetBuffer()[0], u'\0');
    EXPECT_EQ(empty.GetCapacity(), 1);
    EXPECT_EQ(empty.Length(), 0);

    // ... which a copy does not.
    ZString copy(empty);
    // The copy drops the buffer but keeps capacity 1, so GetCapacity alone does not tell whether a
    // buffer exists; ToWString still yields empty text.
    EXPECT_EQ(copy.GetBuffer(), nullptr);
    EXPECT_EQ(copy.GetCapacity(), 1);
    EXPECT_EQ(copy.Length(), 0);
    EXPECT_EQ(copy.ToWString(), u"");
}

TEST(ZStringTest, EqualsComparesCodeUnitsExactly)
{
    struct Case
    {
        ZString a, b;
        bool equal;
    };
    // Each case is checked in both directions, so Equals must be symmetric; a string without a
    // buffer equals nothing, not even another bufferless string, which is why a copy of empty text
    // differs from converted empty text.
    const Case cases[] = {
        {ZString("abc"), ZString("abc"), true},
        {ZString("abc"), ZString("ABC"), false},
        {ZString("ab"), ZString("abc"), false},
        {ZString("abc"), ZString("ab"), false},
        {ZString(""), ZString(""), true},
        {ZString(), ZString(), false},             // no buffer equals nothing
        {ZString(), ZString(""), false},
        {CopyOf(ZString("")), ZString(""), false}, // a copy of empty text has no buffer
        // Canonically equivalent but different code units: not equal.
        {ZString(u"\u00e9", -1), ZString(u"e\u0301", -1), false},
        {ZString("\xe9", 0), ZString(u"\u00e9", -1), true},
    };
    for (const Case& c : cases)
    {
        // Failure messages go through ToUTF8String so the compared texts print readably.
        EXPECT_EQ(c.a.Equals(c.b), c.equal) << c.a.ToUTF8String() << " vs " << c.b.ToUTF8String();
        EXPECT_EQ(c.b.Equals(c.a), c.equal) << c.b.ToUTF8String() << " vs " << c.a.ToUTF8String();
    }
}

TEST(ZStringTest, EqualsNarrowConvertsWithTheAnsiCodePage)
{
    EXPECT_TRUE(ZString("abc").EqualsNarrow("abc"));
    EXPECT_FALSE(ZString("abc").EqualsNarrow("abd"));
    // A null argument and a bufferless receiver both compare false, even against "".
    EXPECT_FALSE(ZString("abc").EqualsNarrow(nullptr));
    EXPECT_FALSE(ZString().EqualsNarrow(""));
    // The non-ASCII byte must convert to the same unit as the wide literal, so the comparison goes
    // through the code page and not byte by byte.
    EXPECT_TRUE(ZString(u"\u20ac5", -1).EqualsNarrow("\x80" "5"));
}

TEST(ZStringTest, AppendJoinsAndIgnoresStringsWithoutBuffer)
{
    ZString ab("ab");
    // Appending a bufferless string must not reallocate: the buffer pointer stays the same.
    const char16_t* before = ab.GetBuffer();
    ab.Append(ZString());
    EXPECT_EQ(ab.GetBuffer(), before);
    EXPECT_EQ(Wide(ab), u"ab");

    ab.Append(ZString("cd"));
    EXPECT_EQ(Wide(ab), u"abcd");
    // Capacity is length plus the terminator: four units give 5.
    EXPECT_EQ(ab.GetCapacity(), 5);
    EXPECT_EQ(ab.Length(), 4);

    // Self-append must read both halves from the old buffer, giving eight units.
    ab.Append(ab); // appending itself reads the old buffer before replacing it
    EXPECT_EQ(Wide(ab), u"abcdabcd");

    ZString none;
    none.Append(ZString("xy"));
    EXPECT_EQ(Wide(none), u"xy");
    // Appending to a bufferless string allocates exactly 2 + 1 = 3 units.
    EXPECT_EQ(none.GetCapacity(), 3);
}

TEST(ZStringTest, AssignWideCopiesTheWholeTextUnlessCountIsZero)
{
    ZString s;
    // Only zero versus nonzero matters for the count: 2 still copies all six units, so capacity is
    // 6 + 1 = 7.
    s.AssignWide(u"abcdef", 2);
    EXPECT_EQ(Wide(s), u"abcdef");
    EXPECT_EQ(s.GetCapacity(), 7);

    s.AssignWide(u"abcdef", 0);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.GetCapacity(), 0);

    s.AssignWide(u"xyz", -1);
    // A null source with -1 clears the "xyz" assigned just before.
    s.AssignWide(nullptr, -1);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.Length(), 0);
}

TEST(ZStringTest, AssignAndSetSurviveAliasing)
{
    ZString s("text");
    // Self-assignment must not free the buffer before copying from it.
    s.Assign(s);
    EXPECT_EQ(Wide(s), u"text");
    const ZString& alias = s;
    s = alias;
    EXPECT_EQ(Wide(s), u"text");
    s.Set(&s);
    EXPECT_EQ(Wide(s), u"text");

    ZString t;
    t.Set(&s);
    EXPECT_TRUE(t.Equals(s));
    // Set copies into its own buffer, so the two strings stay independent.
    EXPECT_NE(t.GetBuffer(), s.GetBuffer());
    t.Set(nullptr);
    EXPECT_EQ(t.GetBuffer(), nullptr);

    // Only the moved-to string is checked; the state of s afterwards is not relied on.
    ZString moved(std::move(s));
    EXPECT_EQ(Wide(moved), u"text");
}

TEST(ZStringTest, FindFollowsStartRules)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        int start;
        int expected;
    };
    // A negative start counts as 0 ("h" from -7 gives 0), a start at the length finds nothing, a
    // match is reported as an index into the whole text ("ab" in "abab" from 1 gives 2), and a
    // pattern longer than the text gives -1.
    const Case cases[] = {
        {"hello", "lo", 0, 3},  {"hello", "lo", 4, -1}, {"hello", "h", -7, 0}, {"hello", "h", 5, -1},
        {"hello", "o", 4, 4},   {"hello", "l", 3, 3},   {"hello", "x", 0, -1}, {"hello", "hello!", 0, -1},
        {"", "a", 0, -1},       {"abab", "ab", 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZString(c.text).Find(ZString(c.pattern), c.start), c.expected)
            << c.text << " / " << c.pattern << " from " << c.start;

    // A pattern without a buffer is the empty text, found where the search starts.
    EXPECT_EQ(ZString("hello").Find(ZString(), 2), 2);
    // Text without a buffer finds nothing, even though a bufferless pattern is found inside real
    // text.
    EXPECT_EQ(ZString().Find(ZString("a"), 0), -1);
}

namespace
{

// The number table; run in the C locale and again in a comma-decimal locale.
void CheckToFloatTable()
{
    struct Case
    {
        const char* text;
        bool ok;
        float value;
    };
    // Leading blanks and a sign are skipped, a leading or trailing dot is accepted, parsing stops
    // at the first character that cannot continue the number, and zero is a success, not a
    // failure.
    const Case cases[] = {
        {"2.5", true, 2.5f},
        {"3x", true, 3.0f},
        {"  \t-1.25e2", true, -125.0f},
        {"+.5", true, 0.5f},
        {"5.", true, 5.0f},
        {"1e", true, 1.0f},       // the exponent mark without digits is not read
        {"1.5,7", true, 1.5f},    // a comma is never a decimal mark
        {"0", true, 0.0f},        // zero is a number
        {"0.0", true, 0.0f},
        {"-0", true, -0.0f},
        {"1e-60", true, 0.0f},    // underflows to zero after narrowing
        {"abc", false, 0},
        {"", false, 0},
        {".", false, 0},
        {"-", false, 0},
        {"e5", false, 0},
        {",5", false, 0},
    };
    for (const Case& c : cases)
    {
        // The sentinel 42 shows whether a failed parse wrote to the output.
        float out = 42.0f;
        EXPECT_EQ(ZString(c.text).ToFloat(&out), c.ok) << '"' << c.text << '"';
        if (c.ok)
            EXPECT_EQ(out, c.value) << '"' << c.text << '"';
        else
            EXPECT_EQ(out, 42.0f) << '"' << c.text << "\" must leave the output untouched";
    }

    float out = 0;
    EXPECT_TRUE(ZString("1e999").ToFloat(&out));
    EXPECT_TRUE(std::isinf(out) && out > 0);
    // -1e39 exceeds the float range but fits a double, so it becomes infinity only when narrowed,
    // and this still counts as success.
    EXPECT_TRUE(ZString("-1e39").ToFloat(&out)); // beyond float, within double
    EXPECT_TRUE(std::isinf(out) && out < 0);
    EXPECT_TRUE(ZString("1e-999").ToFloat(&out));
    EXPECT_EQ(out, 0.0f);
    // A null output pointer is allowed; the parse still reports success.
    EXPECT_TRUE(ZString("7").ToFloat(nullptr));

    // About 1e-401 written without an exponent: a long run of digits must still underflow to 0
    // rather than fail.
    const std::string tinyWithoutExponent = std::string("0.").append(400, '0').append("1");
    EXPECT_TRUE(ZString(tinyWithoutExponent.c_str()).ToFloat(&out));
    EXPECT_EQ(out, 0.0f);
    // A 1 followed by 400 zeros must overflow to infinity.
    const std::string hugeWithoutExponent = std::string("1").append(400, '0');
    EXPECT_TRUE(ZString(hugeWithoutExponent.c_str()).ToFloat(&out));
    EXPECT_TRUE(std::isinf(out));
}

} // namespace

TEST(ZStringTest, ToFloatReadsTheLeadingNumber)
{
    CheckToFloatTable();
    float out = 1.0f;
    EXPECT_FALSE(ZString().ToFloat(&out));
    // Neither a bufferless string nor a copy of empty text parses, and neither touches the output.
    EXPECT_FALSE(CopyOf(ZString("")).ToFloat(&out));
    EXPECT_EQ(out, 1.0f);
}

TEST(ZStringTest, ToFloatIgnoresCommaDecimalLocale)
{
    ScopedLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Ok()) << "the de_DE.UTF-8 locale is missing (package locales-all)";
    // Proves the C runtime really reads a comma as the decimal mark here; otherwise a matching
    // table run would prove nothing about locale independence.
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5) << "locale did not switch the C runtime's decimal mark";
    // The same expectations as in the C locale must hold, so a comma still ends the number.
    CheckToFloatTable();
}

TEST(ZStringTest, AnsiCodePageIsWindows1252)
{
    struct Case
    {
        unsigned char byte;
        char16_t unit;
    };
    const Case cases[] = {
        {0x41, u'A'},     {0x80, 0x20AC}, {0x81, 0xFFFD}, {0x8D, 0xFFFD}, {0x8F, 0xFFFD}, {0x90, 0xFFFD},
        {0x9D, 0xFFFD},   {0x8A, 0x0160}, {0x92, 0x2019}, {0x99, 0x2122}, {0x9F, 0x0178}, {0xA0, 0x00A0},
        {0xE9, 0x00E9},   {0xFF, 0x00FF},
    };
    for (const Case& c : cases)
    {
        const char text[2] = {static_cast<char>(c.byte), 0};
        // Code pages 0, 1 and 3 must give the same mapping for each byte.
        for (int codePage : {0, 1, 3})
        {
            ZString s(text, codePage);
            ASSERT_EQ(s.Length(), 1);
            EXPECT_EQ(s.GetBuffer()[0], c.unit) << "byte " << int(c.byte) << " code page " << codePage;
        }
    }

    // Every defined byte survives the round trip.
    std::string all;
    // Starts at 1 because a zero byte ends the text, and leaves out the five bytes the table maps
    // to U+FFFD, since those cannot convert back.
    for (int b = 1; b < 256; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            all.push_back(static_cast<char>(b));
    ZString s(all.c_str(), 0);
    // One unit per byte, then ToStdString must reproduce every byte.
    EXPECT_EQ(s.Length(), static_cast<int>(all.size()));
    EXPECT_EQ(s.ToStdString(), all);
}

TEST(ZStringTest, CodePageTwoIsUTF8)
{
    struct Case
    {
        const char* utf8;
        std::u16string expected;
    };
    // A truncated sequence yields one replacement and resumes at the next byte, while overlong,
    // surrogate and out-of-range sequences yield one replacement per byte; a four-byte sequence
    // becomes two units.
    const Case cases[] = {
        {"caf\xc3\xa9", u"caf\u00e9"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xf0\x9f\x8e\xb5", u"\U0001F3B5"},       // surrogate pair
        {"a\xff" "b", u"a\ufffd" "b"},             // invalid byte
        {"\xc3", u"\ufffd"},                       // truncated sequence
        {"\xe2\x82" "x", u"\ufffdx"},              // truncated, resumes at x
        {"\xc0\xaf", u"\ufffd\ufffd"},             // overlong
        {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},   // encoded surrogate
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"}, // above U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(Wide(ZString(c.utf8, 2)), c.expected) << c.utf8;

    // Code page 1 is the ANSI code page, not UTF-8.
    EXPECT_EQ(Wide(ZString("caf\xc3\xa9", 1)), u"caf\u00c3\u00a9");
}

TEST(ZStringTest, ToNarrowHonoursTheOutputSize)
{
    // The first two units convert to one byte each and the third becomes '?', so three bytes plus
    // the terminator need a size of 4.
    ZString s(u"\u20acx\u0101", -1); // the euro sign maps, a-macron does not
    char out[8];
    std::memset(out, 'Z', sizeof out);
    EXPECT_FALSE(s.ToNarrow(out, 3)); // needs 4 bytes with the terminator
    // A failed conversion writes nothing to the output.
    EXPECT_EQ(out[0], 'Z');
    ASSERT_TRUE(s.ToNarrow(out, 4));
    EXPECT_STREQ(out, "\x80x?");

    EXPECT_FALSE(ZString().ToNarrow(out, sizeof out));
    EXPECT_FALSE(CopyOf(ZString("")).ToNarrow(out, sizeof out));
    // Converted empty text needs only the terminator, so size 1 succeeds; bufferless strings fail
    // at any size.
    ASSERT_TRUE(ZString("").ToNarrow(out, 1));
    EXPECT_EQ(out[0], '\0');
}

TEST(ZStringTest, ToUTF8HonoursTheOutputSize)
{
    ZString s(u"h\u00e9\U0001F3B5", -1);
    char out[16];
    std::memset(out, 'Z', sizeof out);
    // Needs 8 bytes: 1 + 2 + 4 plus the terminator; 7 fails and leaves the output untouched.
    EXPECT_FALSE(s.ToUTF8(out, 7)); // 1 + 2 + 4 bytes and a terminator
    EXPECT_EQ(out[0], 'Z');
    ASSERT_TRUE(s.ToUTF8(out, 8));
    EXPECT_STREQ(out, "h\xc3\xa9\xf0\x9f\x8e\xb5");

    // A lone surrogate cannot be written as UTF-8.
    ASSERT_TRUE(ZString(u"\xd800z", -1).ToUTF8(out, sizeof out));
    EXPECT_STREQ(out, "\xef\xbf\xbdz");
}

TEST(ZStringTest, ToPascalNarrowWritesLengthTextAndTerminator)
{
    unsigned char out[300];
    // Output is one length byte, the text, then a terminator: 5 characters need 7 bytes.
    ASSERT_TRUE(ZString("hello").ToPascalNarrow(out, 7));
    const unsigned char expected[] = {5, 'h', 'e', 'l', 'l', 'o', 0};
    EXPECT_EQ(std::memcmp(out, expected, sizeof expected), 0);

    std::memset(out, 0xAA, sizeof out);
    EXPECT_FALSE(ZString("hello").ToPascalNarrow(out, 6)); // no room for the terminator
    EXPECT_FALSE(ZString().ToPascalNarrow(out, sizeof out));
    // Neither a failed size check nor a bufferless string writes anything.
    EXPECT_EQ(out[0], 0xAA);

    const std::string longest(255, 'x');
    // 255 characters need 1 + 255 + 1 = 257 bytes, with the terminator at index 256.
    ASSERT_TRUE(ZString(longest.c_str()).ToPascalNarrow(out, 257));
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[256], 0);

    // A length byte cannot count 256: the conversion fails instead of wrapping to 0.
    std::memset(out, 0xAA, sizeof out);
    const std::string tooLong(256, 'x');
    EXPECT_FALSE(ZString(tooLong.c_str()).ToPascalNarrow(out, sizeof out));
    EXPECT_EQ(out[0], 0xAA);
}

TEST(ZStringTest, CopyCharsHonoursTheOutputCount)
{
    char16_t out[4] = {u'#', u'#', u'#', u'#'};
    // Five units do not fit in four slots, so the copy fails and writes nothing.
    EXPECT_FALSE(ZString("hello").CopyChars(out, 4));
    EXPECT_EQ(out[0], u'#');
    ASSERT_TRUE(ZString("abc").CopyChars(out, 3));
    // Exactly three units are written; the fourth slot keeps its '#'.
    EXPECT_EQ(std::u16string(out, 4), u"abc#"); // no terminator
    // With no buffer and a count of 0 the copy succeeds without touching the null output.
    EXPECT_TRUE(ZString().CopyChars(nullptr, 0));
}

TEST(ZStringTest, ToUpperChangesOnlyAsciiLetters)
{
    ZString s(u"abc-xyz \u00e9\u00df 09", -1);
    // ToUpper returns the same object, so calls can be chained.
    EXPECT_EQ(&s.ToUpper(), &s);
    EXPECT_EQ(Wide(s), u"ABC-XYZ \u00e9\u00df 09");

    // Ok is not checked: if the locale is missing the test still checks the C-locale behaviour,
    // and in de_DE the non-ASCII letter must stay unchanged as well.
    ScopedLocale locale("de_DE.UTF-8");
    ZString t(u"\u00e4a", -1);
    EXPECT_EQ(Wide(t.ToUpper()), u"\u00e4A");

    ZString none;
    EXPECT_EQ(none.ToUpper().GetBuffer(), nullptr);
}

TEST(ZStringTest, StandardStringForms)
{
    EXPECT_EQ(ZString().ToWString(), u"");
    EXPECT_EQ(ZString("a\xe9", 0).ToStdString(), "a\xe9");
    // ToStdString converts back through the code page, while ToUTF8String re-encodes the same unit
    // as two bytes.
    EXPECT_EQ(ZString("a\xe9", 0).ToUTF8String(), "a\xc3\xa9");
    // Capacity is the view's two units plus the terminator.
    EXPECT_EQ(ZString(std::u16string_view(u"xy")).GetCapacity(), 3);
}

TEST(ZStringTest, MultiByteToWideAllocatesOrFillsTheCallersBuffer)
{
    char16_t* allocated = nullptr;
    // With a null target and size 0 the function allocates with new[] and returns the unit count
    // including the terminator (3 + 1); the caller frees it with delete[].
    ASSERT_EQ(MultiByteToWide("ab\x80", &allocated, -1, 0), 4);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::u16string(allocated, 4), std::u16string(u"ab\u20ac\0", 4));
    delete[] allocated;

    char16_t small[3] = {u'#', u'#', u'#'};
    char16_t* callers = small;
    // A caller buffer that is too small gives 0 and is left unchanged, and so is the pointer.
    EXPECT_EQ(MultiByteToWide("abc", &callers, -1, 3), 0); // needs 4 with the terminator
    EXPECT_EQ(callers, small);
    EXPECT_EQ(small[0], u'#');

    // With an explicit byte count exactly 3 units are written and no terminator, so three slots
    // suffice.
    EXPECT_EQ(MultiByteToWide("abc", &callers, 3, 3), 3); // a byte count leaves the terminator out
    EXPECT_EQ(std::u16string(small, 3), u"abc");

    EXPECT_EQ(MultiByteToWide(nullptr, &callers, -1, 3), 0);
    // A null source returns 0 and resets the caller's pointer to null.
    EXPECT_EQ(callers, nullptr);
    EXPECT_EQ(MultiByteToWide("abc", nullptr, -1, 3), 0);
}

TEST(ZStringTest, DuplicateCStringCopiesToTheCHeap)
{
    EXPECT_EQ(DuplicateCString(nullptr), nullptr);
    const char* text = "preset";
    // The copy is a separate allocation released with std::free; a null source gives null.
    char* copy = DuplicateCString(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    std::free(copy);
}
