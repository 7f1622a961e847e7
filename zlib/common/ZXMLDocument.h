#pragma once

// Reader of the framework's XML dialect. Descriptions, presets, saved states and host chunks are
// all written in it. It is deliberately lenient and not standard XML: quoted attribute values
// decode only the few references the writer produces, a bare ampersand is an ordinary character
// ("Hum & Rumble" is a valid value), several top-level elements are allowed, element text is kept
// raw and the children of an element are parsed only when somebody asks for them.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "ZLockedList.h"

namespace osmy
{

class ZXMLElement;
struct ZXMLTag;

namespace xmldetail
{
// Leaves the bytes a vector grows by as they are: the text is copied over them at once.
template <class T> struct UninitialisedAllocator : std::allocator<T>
{
    template <class U> struct rebind
    {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U> UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }
};
} // namespace xmldetail

class ZXMLDocument
{
public:
    // Where the bytes came from. Text from memory (resources, host chunks) has its comments
    // blanked; the bytes of a file (presets, document files) are kept as they are.
    enum class Source
    {
        Memory,
        File
    };

    // A copy of exactly `length` bytes (none for a null pointer or a negative length).
    ZXMLDocument(const char* bytes, int length, Source source = Source::Memory);
    virtual ~ZXMLDocument();

    ZXMLDocument(const ZXMLDocument&) = delete;
    ZXMLDocument& operator=(const ZXMLDocument&) = delete;

    virtual void Dump() const;

    // For the module's own descriptions, which every instance reads again: the tags of this text
    // are kept for the process with their attributes (its elements read theirs from there), and
    // a later equal text reads them from there too. Results are as without.
    void ShareWalks() { mShareWalks = true; }

    int CountChildren();
    boost::shared_ptr<ZXMLElement> GetChild(int index);
    boost::shared_ptr<ZXMLElement> FindChild(const char* tag, int n);
    boost::shared_ptr<ZXMLElement> FindFirstChild(const char* tag) { return FindChild(tag, 0); }
    int CountChildrenWithTag(const char* tag);

    // The raw text, read directly by whoever stores or sends XML. Always followed by a zero byte
    // in memory, which the length does not count. A parsed element's text is a piece of its
    // parent's until this is asked for: then (once) it is copied out to be terminated.
    const char* GetText() const;
    // The raw text without a terminator and without a copy.
    std::string_view GetTextView() const { return std::string_view(Bytes(), mLength); }
    int GetTextLength() const { return static_cast<int>(mLength); }
    int GetTextCapacity() const;

    // Texts nested deeper than this are refused: the reader throws ZException (-1) at the first
    // question about their children. Descriptions and states of the product nest about 20 deep;
    // the limit keeps every reader's recursion and memory bounded whatever a file or chunk holds.
    static constexpr int kMaxNesting = 256;

    // Finds the end of the tag whose opening bracket is at `pos` and fills `tag`; returns the
    // position of the closing bracket, or 0 when the text ends first.
    static size_t ReadTag(ZXMLTag& tag, const char* text, size_t length, size_t pos);

    // Overwrites each complete "<!-- ... -->" with blanks.
    static void BlankComments(char* text, size_t length);

    // Text as the writer puts it into a quoted attribute value or an element's character data:
    // '&', '"', '<', '>' and zero bytes become references, so any bytes read back as written.
    static std::string EscapeText(std::string_view text);
    // The reverse, applied by the reader to quoted attribute values: "&amp;", "&quot;", "&lt;",
    // "&gt;", "&apos;" and "&#N;" / "&#xH;" up to 255 become their byte; any other ampersand is
    // an ordinary character (older texts hold values such as "Hum & Rumble").
    static std::string DecodeText(std::string_view text);

protected:
    struct TextOnly
    {
    };
    // An empty text that grows in element steps.
    explicit ZXMLDocument(TextOnly);

    void AppendText(const char* bytes, size_t count);
    void AppendChar(char c, size_t count = 1);
    void SetText(const char* bytes, size_t count);

private:
    friend class ZXMLElement;

    struct ChildSpan;
    struct TagMarks;
    // ReadTag that keeps the attributes only when asked; kind, name and end are the same.
    static size_t ReadTag(ZXMLTag& tag, const char* text, size_t length, size_t pos, bool attributes);
    // Every tag of a text, read once (with its attributes when asked), in the order a walk
    // meets them.
    static std::shared_ptr<const TagMarks> MarkTags(const char* text, size_t length, bool attributes);
    // How deep the elements of marked text nest, counted up to `stop`.
    static size_t Nesting(const TagMarks& marks, size_t stop);
    // The marks of this text: those it was given as a child, else its own (shared when asked).
    std::shared_ptr<const TagMarks> MarksOfText(size_t& first, size_t& last, size_t& base) const;
    std::vector<ChildSpan> WalkChildren() const;
    // The walk over the marks of this text, from `first` to `last`; `base` is where the text
    // starts in the marked one.
    std::vector<ChildSpan> WalkMarks(const TagMarks& marks, size_t first, size_t last, size_t base) const;
    // The child of a span (its tag is moved out), carrying its piece of the marks.
    boost::shared_ptr<ZXMLElement> MakeChild(ChildSpan& span, const std::shared_ptr<const TagMarks>& marks,
                                             size_t base) const;
    void ParseChildrenIfStale();
    // The children with that tag, in order, at most `limit` of them (all when negative).
    std::vector<boost::shared_ptr<ZXMLElement>> ChildrenWithTag(const char* tag, int limit);

    using Buffer = std::vector<char, xmldetail::UninitialisedAllocator<char>>;
    const char* Bytes() const { return mBuffer->data() + mOffset; }
    // The text in a buffer of this object's own, mCapacity + 1 bytes: the text, then zeros.
    void MakeOwn() const;
    static size_t ElementCapacity(size_t length);

    // The bytes: this text's own buffer, or (mView) the buffer of the text it was parsed from,
    // shared with it and its other pieces, which is never written again while shared. A child
    // so costs no copy of its text however deep it lies.
    mutable std::shared_ptr<Buffer> mBuffer;
    mutable size_t mOffset = 0;
    mutable bool mView = false;
    size_t mLength = 0;
    mutable size_t mCapacity = 0;
    ZLockedList<boost::shared_ptr<ZXMLElement>> mChildren;
    // The same children by index, so that loops over GetChild(i) stay linear.
    std::vector<boost::shared_ptr<ZXMLElement>> mChildIndex;
    // A child's text is a piece of its parent's: its tags are those the parent's marks hold
    // from mMarkFirst to mMarkLast, offset by mMarkBase. Dropped when the text changes.
    std::shared_ptr<const TagMarks> mMarks;
    size_t mMarkFirst = 0;
    size_t mMarkLast = 0;
    size_t mMarkBase = 0;
    std::atomic<bool> mParsing{false};
    std::atomic<bool> mStale{true};
    bool mShareWalks = false;
};

// A document made from an HTML resource; it reads exactly as a document made from memory.
class ZSimpleHTMLDocument : public ZXMLDocument
{
public:
    ZSimpleHTMLDocument(const char* bytes, int length) : ZXMLDocument(bytes, length) {}
    ~ZSimpleHTMLDocument() override = default;
};

} // namespace osmy
