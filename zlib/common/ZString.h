#pragma once

// The framework's text value: a heap buffer of UTF-16 code units with its capacity and length,
// plus conversions to and from narrow text, comparison, upper-casing and number parsing.
//
// Narrow text: code page 2 is UTF-8; any other code page is the "ANSI" code page, which is
// Windows-1252 on every platform (see ZString.cpp for the undefined bytes).
// Number parsing is locale-independent: the decimal mark is always '.'.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace osmy
{

constexpr int kCodePageANSI = 0;
constexpr int kCodePageUTF8 = 2;

class ZString
{
public:
    ZString();
    ZString(const ZString& other);
    ZString(ZString&& other) noexcept;
    // Narrow text in the given code page (0 = ANSI, 2 = UTF-8). Null text gives an empty string.
    ZString(const char* text, int codePage = kCodePageANSI);
    // Zero-terminated wide text; the count only matters when it is 0 (see AssignWide).
    ZString(const char16_t* text, int count);
    explicit ZString(std::u16string_view text);
    virtual ~ZString();

    ZString& operator=(const ZString& other);
    ZString& operator=(ZString&& other) noexcept;

    virtual int Length() const;
    virtual int GetCapacity() const;

    // Exact code-unit comparison. A string without a buffer equals nothing, not even another
    // empty string.
    virtual bool Equals(const ZString& other) const;
    // Converts the text with the ANSI code page (null text gives no buffer), then Equals.
    virtual bool EqualsNarrow(const char* text) const;

    // Appends the other's text; nothing happens when the other has no buffer.
    virtual void Append(const ZString& other);
    // Same as Assign; a null pointer empties the string.
    virtual void Set(const ZString* other);

    // Whole text plus terminator in the ANSI code page into out (outSize bytes). Characters the
    // code page lacks become '?'. False for a null buffer or when out is too small (nothing is
    // written then).
    virtual bool ToNarrow(char* out, std::size_t outSize) const;
    // The same in UTF-8.
    virtual bool ToUTF8(char* out, std::size_t outSize) const;
    // Copies Length() code units, without a terminator. False when outCount is too small.
    virtual bool CopyChars(char16_t* out, std::size_t outCount) const;
    // out[0] = byte count of the ANSI text, then the text and a terminator. False, with out
    // untouched, for a null buffer, a text longer than 255 bytes, or out too small.
    virtual bool ToPascalNarrow(unsigned char* out, std::size_t outSize) const;
    // Parses leading blanks, sign, digits, '.', exponent; stops at the first character that
    // does not fit. False (out untouched) only when nothing could be read.
    virtual bool ToFloat(float* out) const;
    // Upper-cases a to z in place (the C locale's rule; other characters stay).
    virtual ZString& ToUpper();

    // Null text or count 0 empties the string; any other count copies the whole
    // zero-terminated text.
    virtual void AssignWide(const char16_t* text, int count);
    virtual void Assign(const ZString& other);
    virtual void AssignNarrow(const char* text, int codePage);

    // Null for an empty string.
    const char16_t* GetBuffer() const { return mBuffer; }
    char16_t* GetBuffer() { return mBuffer; }

    // Index of the first occurrence of pattern at or after start (a negative start counts as
    // 0), or -1. A pattern without a buffer counts as the empty text.
    int Find(ZString pattern, int start) const;

    std::u16string ToWString() const;
    std::u16string_view View() const;
    // ANSI narrow text; empty when the conversion fails.
    std::string ToStdString() const;
    // UTF-8 text; empty for an empty string.
    std::string ToUTF8String() const;
    bool IsEmpty() const { return mLength == 0; }

private:
    void Release();
    void Adopt(const char16_t* text, std::size_t count);

    char16_t* mBuffer;
    int32_t mCapacity;
    int32_t mLength;
};

// Narrow <-> UTF-16 conversions used by ZString, for callers that work with standard strings.
// Undecodable input becomes U+FFFD; characters the ANSI code page lacks become '?'.
std::u16string NarrowToUTF16(std::string_view text, int codePage);
std::string UTF16ToNarrow(std::u16string_view text, int codePage);

// A copy of the text from the C heap (release with free()); null for null text or when the
// allocation fails.
char* DuplicateCString(const char* text);

// Converts byteCount bytes of ANSI text (-1: up to and including the terminator). When *buffer
// is null, a wide array of exactly the converted length is allocated with new[] (the caller
// delete[]s it); otherwise the caller's buffer of capacity code units is used. Null text sets
// *buffer to null. Returns the number of code units written, 0 on failure (buffer unchanged).
int MultiByteToWide(const char* text, char16_t** buffer, int byteCount, std::size_t capacity);

} // namespace osmy
