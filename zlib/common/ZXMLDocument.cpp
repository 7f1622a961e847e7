#include "ZXMLDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <emmintrin.h>
#include <string>

#include "ZException.h"
#include "ZTrace.h"
#include "ZXMLElement.h"

namespace osmy
{

namespace
{

// An element's text starts at this capacity and grows in fixed steps.
constexpr size_t kElementCapacity = 256;
constexpr size_t kElementGrowth = 128;

// The buffer of every text that has no bytes yet: a writer's element allocates on its first append.
const std::shared_ptr<std::vector<char, xmldetail::UninitialisedAllocator<char>>>& EmptyBuffer()
{
    static const auto empty = std::make_shared<std::vector<char, xmldetail::UninitialisedAllocator<char>>>(1, '\0');
    return empty;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Clears a flag when a parse ends, also by an exception.
class FlagGuard
{
public:
    explicit FlagGuard(std::atomic<bool>& flag) : mFlag(flag) { mFlag = true; }
    ~FlagGuard() { mFlag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    std::atomic<bool>& mFlag;
};

} // namespace

// A child found by a walk: its tag, where its inner text lies in the parent's text and which of
// the parent's tag marks lie inside it.
struct ZXMLDocument::ChildSpan
{
    ZXMLTag tag;
    size_t begin = 0;
    size_t end = 0;
    size_t markFirst = 0;
    size_t markLast = 0;
};

namespace
{
// One tag as every walk of the text meets it: the position of its opening bracket, that of its
// closing one (0: the text ends first), its kind and its name (an index into the text's names).
// Small, since a text may hold a tag every few bytes.
struct TagMark
{
    size_t pos = 0;
    size_t end = 0;
    int kind = ZXMLTag::kEmpty;
    uint32_t name = 0;
};
} // namespace

struct ZXMLDocument::TagMarks
{
    std::vector<TagMark> list;
    // The name "?xml" of declarations; none when the text has no such tag.
    uint32_t declaration = UINT32_MAX;
    // The tags' attributes were read too, one tag per mark: marks kept for the process are read by
    // every instance.
    bool attributes = false;
    std::vector<ZXMLTag> tags;
    // The sum of the kinds up to and including each complete tag, and the complete tags ordered
    // by that depth, then by place: where a child opened at one depth closes is a look-up.
    std::vector<long> after;
    std::vector<size_t> byDepth;
    // How deep the elements of the text nest, as the walks build them (counted up to just past
    // the limit).
    size_t nesting = 0;

    // The first complete tag behind `open` and before `last` named `name` at depth `level`;
    // `last` when there is none.
    size_t Close(size_t open, long level, uint32_t name, size_t last) const
    {
        auto it = std::lower_bound(byDepth.begin(), byDepth.end(), open + 1, [&](size_t mark, size_t from) {
            return after[mark] < level || (after[mark] == level && mark < from);
        });
        for (; it != byDepth.end() && after[*it] == level && *it < last; ++it)
            if (list[*it].name == name)
                return *it;
        return last;
    }
};

ZXMLDocument::ZXMLDocument(const char* bytes, int length, Source source) : mChildren("parsed children")
{
    const size_t count = (bytes != nullptr && length > 0) ? static_cast<size_t>(length) : 0;
    mLength = count;
    // A file's bytes come with a terminator; text from memory is an exact copy. Either way one
    // zero byte more is kept behind the capacity, so the text can never be read as unterminated.
    mCapacity = source == Source::File ? count + 1 : count;
    mBuffer = std::make_shared<Buffer>(mCapacity + 1, '\0');
    if (count > 0)
        std::memcpy(mBuffer->data(), bytes, count);
    if (source == Source::Memory)
        BlankComments(mBuffer->data(), mLength);
}

ZXMLDocument::ZXMLDocument(TextOnly) : mChildren("parsed children")
{
    mCapacity = kElementCapacity;
    mBuffer = EmptyBuffer();
}

size_t ZXMLDocument::ElementCapacity(size_t length)
{
    // As if the text had been appended to a new element: room for the terminator, in steps.
    const size_t needed = length + 1;
    if (needed <= kElementCapacity)
        return kElementCapacity;
    return kElementCapacity + (needed - kElementCapacity + kElementGrowth - 1) / kElementGrowth * kElementGrowth;
}

void ZXMLDocument::MakeOwn() const
{
    if (mView)
    {
        mCapacity = ElementCapacity(mLength);
        mView = false;
    }
    else if (mBuffer.use_count() == 1 && mBuffer->size() == mCapacity + 1)
        return;
    // A fresh buffer: zeros behind the text, so the terminator is always there.
    auto own = std::make_shared<Buffer>(mCapacity + 1, '\0');
    if (mLength > 0)
        std::memcpy(own->data(), Bytes(), mLength);
    mBuffer = std::move(own);
    mOffset = 0;
}

const char* ZXMLDocument::GetText() const
{
    if (mView)
        MakeOwn();
    return Bytes();
}

int ZXMLDocument::GetTextCapacity() const
{
    return static_cast<int>(mView ? ElementCapacity(mLength) : mCapacity);
}

ZXMLDocument::~ZXMLDocument() = default;

void ZXMLDocument::Dump() const
{
    ZTRACE("ZXMLDocument: %d bytes\n", GetTextLength());
}

void ZXMLDocument::AppendText(const char* bytes, size_t count)
{
    if (count == 0)
        return;
    // Pieces of this text held by its children keep the bytes they were parsed from.
    MakeOwn();
    Buffer& text = *mBuffer;
    const size_t needed = mLength + count + 1; // room for the terminator
    const size_t zeroed = text.size();         // every byte behind the text is zero up to here
    if (needed > mCapacity)
    {
        mCapacity += (needed - mCapacity + kElementGrowth - 1) / kElementGrowth * kElementGrowth;
        // The vector itself grows geometrically. Its new bytes are left as they are: the text
        // goes over them and only those behind it are cleared.
        text.resize(mCapacity + 1);
    }
    std::memmove(text.data() + mLength, bytes, count);
    mLength += count;
    const size_t from = std::max(mLength, zeroed);
    if (from < text.size())
        std::memset(text.data() + from, 0, text.size() - from);
    text[mLength] = '\0';
    mMarks.reset();
    mStale = true;
}

void ZXMLDocument::AppendChar(char c, size_t count)
{
    const std::string run(count, c);
    AppendText(run.data(), run.size());
}

void ZXMLDocument::SetText(const char* bytes, size_t count)
{
    if (mView || mBuffer.use_count() != 1)
    {
        // Nothing of the old bytes is kept: start over in an empty buffer.
        mView = false;
        mOffset = 0;
        mCapacity = std::max(mCapacity, kElementCapacity);
        mBuffer = EmptyBuffer();
    }
    else
        std::memset(mBuffer->data(), 0, mLength + 1);
    mLength = 0;
    mMarks.reset();
    AppendText(bytes, count);
    mStale = true;
}

void ZXMLDocument::BlankComments(char* text, size_t length)
{
    size_t pos = 0;
    while (pos < length)
    {
        const char* open = static_cast<const char*>(std::memchr(text + pos, '<', length - pos));
        if (open == nullptr)
            return;
        const size_t o = static_cast<size_t>(open - text);
        const char* close = static_cast<const char*>(std::memchr(text + o + 1, '>', length - o - 1));
        if (close == nullptr)
            return;
        const size_t c = static_cast<size_t>(close - text);
        // Only a comment whose own end is the first closing bracket is blanked.
        if (o + 3 < length && text[o + 1] == '!' && text[o + 2] == '-' && text[o + 3] == '-' &&
            text[c - 2] == '-' && text[c - 1] == '-')
            std::memset(text + o, ' ', c - o + 1);
        pos = c;
    }
}

std::string ZXMLDocument::EscapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\0':
            out += "&#0;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string ZXMLDocument::DecodeText(std::string_view text)
{
    if (text.find('&') == std::string_view::npos)
        return std::string(text);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c != '&')
        {
            out += c;
            ++i;
            continue;
        }
        const std::string_view rest = text.substr(i);
        bool decoded = false;
        for (const auto& [name, byte] : kNamed)
            if (rest.substr(0, name.size()) == name)
            {
                out += byte;
                i += name.size();
                decoded = true;
                break;
            }
        if (!decoded && rest.size() > 3 && rest[1] == '#')
        {
            const bool hex = rest[2] == 'x' || rest[2] == 'X';
            size_t k = hex ? 3 : 2;
            unsigned value = 0;
            size_t digits = 0;
            for (; k < rest.size() && digits < 4; ++k, ++digits)
            {
                const char d = rest[k];
                int v = -1;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                if (v < 0)
                    break;
                value = value * (hex ? 16 : 10) + static_cast<unsigned>(v);
            }
            if (digits > 0 && k < rest.size() && rest[k] == ';' && value <= 255)
            {
                out += static_cast<char>(value);
                i += k + 1;
                decoded = true;
            }
        }
        if (!decoded)
        {
            out += '&';
            ++i;
        }
    }
    return out;
}

size_t ZXMLDocument::ReadTag(ZXMLTag& tag, const char* text, size_t length, size_t pos)
{
    return ReadTag(tag, text, length, pos, true);
}

namespace
{
// The end of the run from `i` up to the first of the stop characters or '>' (or the end).
// Sixteen characters at a time: descriptions hold long values.
template <char A, char B>
size_t RunEnd(const char* text, size_t length, size_t i)
{
    const __m128i close = _mm_set1_epi8('>');
    const __m128i a = _mm_set1_epi8(A);
    const __m128i b = _mm_set1_epi8(B);
    while (i + 16 <= length)
    {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(chunk, close),
                                         _mm_or_si128(_mm_cmpeq_epi8(chunk, a), _mm_cmpeq_epi8(chunk, b)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
    while (i < length && text[i] != '>' && text[i] != A && text[i] != B)
        ++i;
    return i;
}

// Appends text[from, to) without its zero bytes, as the reader takes characters one by one.
void AppendRun(std::string& out, const char* text, size_t from, size_t to)
{
    const char* begin = text + from;
    const char* end = text + to;
    while (begin < end)
    {
        const char* zero = static_cast<const char*>(std::memchr(begin, '\0', static_cast<size_t>(end - begin)));
        const char* stop = zero ? zero : end;
        out.append(begin, stop);
        begin = zero ? zero + 1 : end;
    }
}
} // namespace

size_t ZXMLDocument::ReadTag(ZXMLTag& tag, const char* text, size_t length, size_t pos, bool attributes)
{
    enum State
    {
        Start,
        Kind,
        Name,
        Between,
        AttributeName,
        ExpectEquals,
        BeforeValue,
        QuotedValue,
        BareValue,
        Commit
    };

    tag.Reset();
    std::string attributeName;
    std::string value;
    bool quoted = false;
    size_t nameLength = 0;
    State state = Start;
    size_t i = pos;
    while (i < length)
    {
        const char c = text[i];
        // A closing bracket ends the tag in any state; an attribute still open is dropped.
        if (c == '>')
            return i;
        switch (state)
        {
        case Start:
            if (c == ' ' || c == '<')
                ++i;
            else
                state = Kind;
            break;
        case Kind:
            if (c == '/')
            {
                tag.mKind = ZXMLTag::kEnd;
                ++i;
            }
            else
                tag.mKind = ZXMLTag::kStart;
            state = Name;
            break;
        case Name:
            if (c == ' ')
            {
                if (std::strncmp(tag.mName, "!--", 3) == 0)
                    tag.mKind = ZXMLTag::kEmpty;
                state = Between;
            }
            else if (c != '\0' && nameLength < ZXMLTag::kMaxName)
            {
                tag.mName[nameLength++] = c;
                tag.mName[nameLength] = '\0';
            }
            ++i;
            break;
        case Between:
            if (c == ' ')
                ++i;
            else
            {
                if (c == '/')
                    tag.mKind = ZXMLTag::kEmpty;
                state = AttributeName;
            }
            break;
        case AttributeName:
            if (c == ' ' || c == '=')
                state = ExpectEquals;
            else
            {
                // The whole run at once; its end is looked at in the next round.
                const size_t end = RunEnd<' ', '='>(text, length, i);
                if (attributes)
                    AppendRun(attributeName, text, i, end);
                i = end;
            }
            break;
        case ExpectEquals:
            if (c == '=')
                state = BeforeValue;
            else if (c != ' ')
                ZTRACE("ERROR: assignment expected in xml (%c found)\n", c);
            ++i;
            break;
        case BeforeValue:
            if (c == '"')
            {
                state = QuotedValue;
                quoted = true;
                ++i;
            }
            else if (c == '/')
            {
                ZTRACE("ERROR: Value expected, tag termination found\n");
                state = QuotedValue;
                ++i;
            }
            else if (IsDigit(c) || c == '.')
                state = BareValue;
            else
                ++i;
            break;
        case QuotedValue:
            if (c == '"')
                state = Commit;
            else
            {
                const size_t end = RunEnd<'"', '"'>(text, length, i);
                if (attributes)
                    AppendRun(value, text, i, end);
                i = end;
            }
            break;
        case BareValue:
            if (c == ' ' || c == '/')
                state = Commit;
            else
            {
                const size_t end = RunEnd<' ', '/'>(text, length, i);
                if (attributes)
                    AppendRun(value, text, i, end);
                i = end;
            }
            break;
        case Commit:
            if (attributes)
            {
                // Most values hold no reference and are taken as they are.
                const bool decode = quoted && value.find('&') != std::string::npos;
                tag.mAttributes.emplace_back(std::move(attributeName), decode ? DecodeText(value) : std::move(value));
            }
            attributeName.clear();
            value.clear();
            quoted = false;
            if (c != '/')
                ++i;
            state = Between;
            break;
        }
    }
    return 0;
}

std::shared_ptr<const ZXMLDocument::TagMarks> ZXMLDocument::MarkTags(const char* text, size_t length,
                                                                     bool attributes)
{
    auto marks = std::make_shared<TagMarks>();
    marks->attributes = attributes;
    // Each name once; a deque never moves what it holds, so the map's views stay valid.
    std::deque<std::string> names;
    std::unordered_map<std::string_view, uint32_t> named;
    ZXMLTag scratch;
    size_t pos = 0;
    while (pos < length)
    {
        const char* next = static_cast<const char*>(std::memchr(text + pos, '<', length - pos));
        if (next == nullptr)
            break;
        pos = static_cast<size_t>(next - text);
        ZXMLTag& tag = attributes ? marks->tags.emplace_back() : scratch;
        const size_t end = ReadTag(tag, text, length, pos, attributes);
        TagMark& mark = marks->list.emplace_back();
        mark.pos = pos;
        mark.end = end;
        mark.kind = tag.mKind;
        auto found = named.find(std::string_view(tag.mName));
        if (found == named.end())
        {
            mark.name = static_cast<uint32_t>(names.size());
            names.emplace_back(tag.mName);
            named.emplace(std::string_view(names.back()), mark.name);
            if (std::strcmp(tag.mName, "?xml") == 0)
                marks->declaration = mark.name;
        }
        else
            mark.name = found->second;
        if (end == 0)
            break; // an unfinished tag: nothing after it is a tag
        // A bracket inside a tag just read never starts one: every walk goes on behind its end.
        pos = end + 1;
    }
    const size_t complete = marks->list.size() - (!marks->list.empty() && marks->list.back().end == 0 ? 1 : 0);
    marks->after.resize(complete);
    marks->byDepth.resize(complete);
    long depth = 0;
    for (size_t i = 0; i < complete; ++i)
    {
        depth += marks->list[i].kind;
        marks->after[i] = depth;
        marks->byDepth[i] = i;
    }
    std::stable_sort(marks->byDepth.begin(), marks->byDepth.end(),
                     [&](size_t a, size_t b) { return marks->after[a] < marks->after[b]; });
    marks->nesting = Nesting(*marks, static_cast<size_t>(kMaxNesting) + 1);
    if (marks->nesting > static_cast<size_t>(kMaxNesting))
    {
        // Refused before any reader builds from it: a reader's recursion follows the nesting.
        const std::string text = "XML text nested deeper than " + std::to_string(kMaxNesting) + " levels.";
        throw ZException(ZException::kFailed, ZString(text.c_str()), ZString("ZXMLDocument"), __LINE__);
    }
    return marks;
}

size_t ZXMLDocument::Nesting(const TagMarks& marks, size_t stop)
{
    // The walks of every element, one after the other, without recursion: each frame is an
    // element's walk over its marks, as WalkMarks makes it. Each mark is met by one walk.
    struct Walk
    {
        size_t next;
        size_t last;
        long depth;
    };
    std::vector<Walk> walks{{0, marks.after.size(), 0}};
    size_t deepest = 0;
    while (!walks.empty())
    {
        Walk& walk = walks.back();
        if (walk.next >= walk.last)
        {
            walks.pop_back();
            continue;
        }
        const size_t i = walk.next++;
        const TagMark& mark = marks.list[i];
        walk.depth += mark.kind;
        if (mark.name == marks.declaration)
        {
            walk.depth -= mark.kind;
            continue;
        }
        if (mark.kind == ZXMLTag::kEnd)
            continue;
        deepest = std::max(deepest, walks.size());
        if (deepest >= stop)
            return deepest;
        if (mark.kind == ZXMLTag::kEmpty)
            continue;
        const size_t close = marks.Close(i, marks.after[i] - walk.depth, mark.name, walk.last);
        if (close == walk.last)
            walk.next = walk.last; // the child takes in the rest of this walk
        else
        {
            walk.depth = 0;
            walk.next = close + 1;
        }
        walks.push_back(Walk{i + 1, close, 0});
    }
    return deepest;
}

std::shared_ptr<const ZXMLDocument::TagMarks> ZXMLDocument::MarksOfText(size_t& first, size_t& last,
                                                                        size_t& base) const
{
    if (mMarks)
    {
        first = mMarkFirst;
        last = mMarkLast;
        base = mMarkBase;
        return mMarks;
    }
    first = 0;
    base = 0;
    // Shorter texts are marked faster than they are looked up.
    constexpr size_t kSharedFrom = 256;
    // The product's descriptions need a fraction of this; more is never kept.
    constexpr size_t kSharedBytes = size_t{4} << 20;
    if (!mShareWalks || mLength < kSharedFrom)
    {
        std::shared_ptr<const TagMarks> marks = MarkTags(Bytes(), mLength, false);
        last = marks->list.size();
        return marks;
    }

    struct Kept
    {
        std::string text;
        std::shared_ptr<const TagMarks> marks;
    };
    struct Shared
    {
        std::mutex lock;
        // By a key of the length and a sample of the bytes; equal texts are found by comparing.
        std::unordered_map<uint64_t, std::vector<Kept>> kept;
        size_t bytes = 0;
    };
    static Shared shared;

    const std::string_view text(Bytes(), mLength);
    uint64_t key = 0x9E3779B97F4A7C15ull * (mLength + 1);
    for (size_t i = 0, step = mLength / 64 + 1; i < mLength; i += step)
        key = (key ^ static_cast<unsigned char>(text[i])) * 0x100000001B3ull;
    key = (key ^ static_cast<unsigned char>(text[mLength - 1])) * 0x100000001B3ull;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        auto found = shared.kept.find(key);
        if (found != shared.kept.end())
            for (const Kept& kept : found->second)
                if (kept.text == text)
                {
                    last = kept.marks->list.size();
                    return kept.marks;
                }
    }
    std::shared_ptr<const TagMarks> marks = MarkTags(Bytes(), mLength, true);
    last = marks->list.size();
    const size_t bytes = 2 * mLength + marks->list.size() * (sizeof(TagMark) + sizeof(ZXMLTag)); // attributes: under the text's size
    std::lock_guard<std::mutex> hold(shared.lock);
    if (shared.bytes + bytes <= kSharedBytes)
    {
        std::vector<Kept>& same = shared.kept[key];
        const bool known = std::any_of(same.begin(), same.end(), [&](const Kept& kept) { return kept.text == text; });
        if (!known)
        {
            same.push_back(Kept{std::string(text), marks});
            shared.bytes += bytes;
        }
    }
    return marks;
}

std::vector<ZXMLDocument::ChildSpan> ZXMLDocument::WalkChildren() const
{
    size_t first = 0, last = 0, base = 0;
    const std::shared_ptr<const TagMarks> marks = MarksOfText(first, last, base);
    return WalkMarks(*marks, first, last, base);
}

std::vector<ZXMLDocument::ChildSpan> ZXMLDocument::WalkMarks(const TagMarks& marks, size_t first, size_t last,
                                                             size_t base) const
{
    std::vector<ChildSpan> spans;
    const char* text = Bytes();
    const size_t length = mLength;
    long depth = 0;
    for (size_t i = first; i < last; ++i)
    {
        const TagMark& mark = marks.list[i];
        if (mark.end == 0)
            break; // an unfinished tag: nothing after it is read
        const size_t pos = mark.pos - base;
        const size_t end = mark.end - base;
        depth += mark.kind;
        if (mark.name == marks.declaration)
        {
            depth -= mark.kind; // the declaration is skipped and not counted
            continue;
        }
        if (mark.kind == ZXMLTag::kEnd)
            continue; // an end tag outside a child only lowers the depth
        ChildSpan& child = spans.emplace_back();
        if (marks.attributes)
            child.tag = marks.tags[i];
        else
            ReadTag(child.tag, text, length, pos, true);
        child.begin = child.end = end + 1;
        child.markFirst = child.markLast = i + 1;
        if (mark.kind == ZXMLTag::kEmpty)
            continue;
        // A child closes at the first end tag of its name that brings this walk's depth back
        // to 0; the tags between only move the depth. Without one it takes in the rest.
        const size_t close = marks.Close(i, marks.after[i] - depth, mark.name, last);
        child.markLast = close;
        if (close == last)
        {
            child.end = length;
            break;
        }
        child.end = marks.list[close].pos - base;
        depth = 0;
        i = close;
    }
    return spans;
}

boost::shared_ptr<ZXMLElement> ZXMLDocument::MakeChild(ChildSpan& span, const std::shared_ptr<const TagMarks>& marks,
                                                       size_t base) const
{
    boost::shared_ptr<ZXMLElement> child(new ZXMLElement(std::move(span.tag)));
    // The child's text is a piece of this one's bytes, not a copy of them.
    child->mBuffer = mBuffer;
    child->mOffset = mOffset + span.begin;
    child->mLength = span.end - span.begin;
    child->mView = true;
    child->mShareWalks = mShareWalks;
    child->mMarks = marks;
    child->mMarkFirst = span.markFirst;
    child->mMarkLast = span.markLast;
    child->mMarkBase = base + span.begin;
    return child;
}

void ZXMLDocument::ParseChildrenIfStale()
{
    if (!mStale)
        return;
    mChildren.Clear();
    mChildIndex.clear();
    {
        FlagGuard parsing(mParsing);
        size_t first = 0, last = 0, base = 0;
        const std::shared_ptr<const TagMarks> marks = MarksOfText(first, last, base);
        std::vector<ChildSpan> spans = WalkMarks(*marks, first, last, base);
        mChildIndex.reserve(spans.size());
        for (ChildSpan& span : spans)
        {
            boost::shared_ptr<ZXMLElement> child = MakeChild(span, marks, base);
            mChildren.PushBack(child);
            mChildIndex.push_back(std::move(child));
        }
    }
    mStale = false;
}

int ZXMLDocument::CountChildren()
{
    if (mParsing)
        return static_cast<int>(WalkChildren().size());
    ParseChildrenIfStale();
    return static_cast<int>(mChildIndex.size());
}

boost::shared_ptr<ZXMLElement> ZXMLDocument::GetChild(int index)
{
    if (index < 0)
        return {};
    if (mParsing)
    {
        size_t first = 0, last = 0, base = 0;
        const std::shared_ptr<const TagMarks> marks = MarksOfText(first, last, base);
        std::vector<ChildSpan> spans = WalkMarks(*marks, first, last, base);
        if (static_cast<size_t>(index) >= spans.size())
            return {};
        return MakeChild(spans[static_cast<size_t>(index)], marks, base);
    }
    ParseChildrenIfStale();
    if (static_cast<size_t>(index) >= mChildIndex.size())
        return {};
    return mChildIndex[static_cast<size_t>(index)];
}

std::vector<boost::shared_ptr<ZXMLElement>> ZXMLDocument::ChildrenWithTag(const char* tag, int limit)
{
    std::vector<boost::shared_ptr<ZXMLElement>> found;
    if (tag == nullptr)
        return found;
    auto take = [&](const boost::shared_ptr<ZXMLElement>& child) {
        if (child && child->IsTag(tag))
            found.push_back(child);
        return limit < 0 || static_cast<int>(found.size()) < limit;
    };
    if (mParsing)
    {
        size_t first = 0, last = 0, base = 0;
        const std::shared_ptr<const TagMarks> marks = MarksOfText(first, last, base);
        std::vector<ChildSpan> spans = WalkMarks(*marks, first, last, base);
        for (ChildSpan& span : spans)
            if (std::strcmp(span.tag.mName, tag) == 0 && !take(MakeChild(span, marks, base)))
                break;
        return found;
    }
    ParseChildrenIfStale();
    for (const boost::shared_ptr<ZXMLElement>& child : mChildIndex)
        if (!take(child))
            break;
    return found;
}

boost::shared_ptr<ZXMLElement> ZXMLDocument::FindChild(const char* tag, int n)
{
    if (n < 0 || tag == nullptr)
        return {};
    if (mParsing)
    {
        std::vector<boost::shared_ptr<ZXMLElement>> found = ChildrenWithTag(tag, n + 1);
        return static_cast<int>(found.size()) > n ? found[static_cast<size_t>(n)] : boost::shared_ptr<ZXMLElement>();
    }
    ParseChildrenIfStale();
    // Straight over the index: views look up a dozen tags each, so no list is built per call.
    for (const boost::shared_ptr<ZXMLElement>& child : mChildIndex)
        if (child->IsTag(tag) && n-- == 0)
            return child;
    return {};
}

int ZXMLDocument::CountChildrenWithTag(const char* tag)
{
    if (tag == nullptr)
        return 0;
    if (mParsing)
        return static_cast<int>(ChildrenWithTag(tag, -1).size());
    ParseChildrenIfStale();
    return static_cast<int>(std::count_if(mChildIndex.begin(), mChildIndex.end(),
                                          [tag](const boost::shared_ptr<ZXMLElement>& child) { return child->IsTag(tag); }));
}

} // namespace osmy
