/*
 * Works out why a state chunk was refused by checking it from the outside in: bytes, the header's
 * size field, the state text, the root element, the closing tag, and then the product name and
 * version against the module's own chunk. Text, RootName and Attribute are small scanners over
 * string_views that look only at the first element's tag; they are no general XML parser. Fault
 * returns the first problem it meets, so the checks run from the most basic upward.
 */
#include "ZDaeStateChunk.h"

#include "DAETypes.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace osmy
{

namespace
{
bool IsSpace(char c)
{
    // '\0' counts as space, so NUL padding after the text is trimmed away.
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\0';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::int32_t SizeField(const std::vector<unsigned char>& chunk)
{
    std::int32_t size = 0;
    // memcpy reads the first four bytes in host byte order without an unaligned access; callers
    // check that the chunk is large enough first.
    std::memcpy(&size, chunk.data(), sizeof size);
    return size;
}

// The state text of a chunk whose header is sound; nullopt otherwise.
std::optional<std::string_view> Text(const std::vector<unsigned char>& chunk)
{
    if (chunk.size() < static_cast<std::size_t>(dae::kChunkHeaderSize))
        return std::nullopt;
    const std::int32_t size = SizeField(chunk);
    // The size must cover the header and fit in the buffer; any bytes past it are ignored.
    if (size < dae::kChunkHeaderSize || static_cast<std::size_t>(size) > chunk.size())
        return std::nullopt;
    return Trimmed(std::string_view(reinterpret_cast<const char*>(chunk.data()) + dae::kChunkHeaderSize,
                                    static_cast<std::size_t>(size - dae::kChunkHeaderSize)));
}

// The name of the text's first element ("preset"), empty when it has none.
std::string_view RootName(std::string_view text)
{
    if (text.empty() || text.front() != '<')
        return {};
    // Example: "<preset name=..." finds the space at 7, so substr(1, 6) gives "preset".
    const std::size_t end = text.find_first_of(" \t\r\n/>", 1);
    return text.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

// An attribute of the first element; nullopt when it has none.
std::optional<std::string> Attribute(std::string_view text, std::string_view name)
{
    const std::string_view tag = text.substr(0, text.find('>'));
    // A hit counts only when whitespace comes before it, so "name" inside "filename" is skipped.
    // Position 0 is always skipped.
    for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1))
    {
        if (at == 0 || !IsSpace(tag[at - 1]))
            continue;
        std::size_t i = at + name.size();
        while (i < tag.size() && IsSpace(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        while (i < tag.size() && IsSpace(tag[i]))
            ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
            continue;
        // The closing quote must match the opening one. An unclosed value ends the search with
        // nullopt instead of trying later hits.
        const std::size_t close = tag.find(tag[i], i + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        return std::string(tag.substr(i + 1, close - i - 1));
    }
    return std::nullopt;
}

// "major.minor", as the state writes its version.
std::optional<std::pair<int, int>> Version(const std::string& text)
{
    std::pair<int, int> v{0, 0};
    const char* end = text.data() + text.size();
    // Example: "2.10" gives (2, 10), which compares above (2, 9). "2" and "2.1a" give nullopt.
    auto [dot, ec] = std::from_chars(text.data(), end, v.first);
    if (ec != std::errc() || dot == end || *dot != '.')
        return std::nullopt;
    auto [last, ec2] = std::from_chars(dot + 1, end, v.second);
    if (ec2 != std::errc() || last != end)
        return std::nullopt;
    return v;
}
} // namespace

std::string ZDaeStateChunk::Fault(const std::vector<unsigned char>& chunk, const std::vector<unsigned char>& own)
{
    const std::string header = std::to_string(dae::kChunkHeaderSize) + "-byte chunk header";
    if (chunk.empty())
        return "the file is empty";
    const std::string_view whole(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    // Bare XML is caught before the size checks, so it gets its own message rather than a
    // meaningless header size.
    if (Trimmed(whole).substr(0, 1) == "<")
        return "it is XML text without the " + header;
    if (chunk.size() < static_cast<std::size_t>(dae::kChunkHeaderSize))
        return "it is cut short: " + std::to_string(chunk.size()) + " bytes, less than the " + header;
    const std::int32_t size = SizeField(chunk);
    if (size < dae::kChunkHeaderSize)
        return "it is not a state chunk: its header gives a size of " + std::to_string(size) + " bytes";
    if (static_cast<std::size_t>(size) > chunk.size())
        return "it is cut short: its header counts " + std::to_string(size) + " bytes and the file holds " +
               std::to_string(chunk.size());

    // The dereference holds because the two size checks above are the same ones Text makes.
    const std::string_view text = *Text(chunk);
    if (text.empty())
        return "it holds no state text";
    const std::string_view root = RootName(text);
    if (root.empty())
        return "its state text is not XML";
    if (root.front() == '?' || root.front() == '!')
        return "its XML does not start with the preset element (a declaration or comment comes first)";
    if (root != "preset")
        return "it is not a state of this product: its XML is a '" + std::string(root) + "', not a preset";
    // 9 is the length of "</preset>"; trailing whitespace has already been trimmed.
    if (text.size() < 9 || text.substr(text.size() - 9) != "</preset>")
        return "it is cut short: its preset element is not closed";

    const std::optional<std::string_view> ownText = Text(own);
    // Without a usable chunk from the module there is nothing to compare against, so no fault is
    // reported.
    if (!ownText)
        return {};
    const std::optional<std::string> product = Attribute(*ownText, "name");
    const std::optional<std::string> name = Attribute(text, "name");
    // This applies only when the module's own chunk names its product; a chunk without a name then
    // counts as a mismatch.
    if (product && name != product)
        return "it is not a state of this product: " + (name ? "a preset of '" + *name + "'" : "a preset of no name") +
               ", where this module's are '" + *product + "'";
    const std::optional<std::string> ownVersion = Attribute(*ownText, "version");
    const std::optional<std::string> version = Attribute(text, "version");
    if (ownVersion && version && *version != *ownVersion)
    {
        const auto theirs = Version(*version), ours = Version(*ownVersion);
        // Versions that do not parse as major.minor fall through to the general message.
        if (theirs && ours && *theirs > *ours)
            return "it is of a newer version (" + *version + ") than this module writes (" + *ownVersion + ")";
        return "it is of version " + *version + ", which this module does not read (it writes " + *ownVersion + ")";
    }
    return {};
}

} // namespace osmy
