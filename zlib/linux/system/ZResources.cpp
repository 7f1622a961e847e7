#include "ZResources.h"

#include <charconv>

namespace osmy {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') {
            x = static_cast<char>(x - 'a' + 'A');
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<char>(y - 'a' + 'A');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

} // namespace

// Binaries that embed resources define their own table, which wins over this one.
__attribute__((weak)) const ZResourceTable& ModuleResourceTable()
{
    static const ZResourceTable empty{nullptr, 0};
    return empty;
}

const ZResourceEntry* ZResources::FindEntry(std::string_view type, std::string_view name)
{
    const ZResourceTable& table = ModuleResourceTable();
    for (std::size_t i = 0; i < table.count; ++i) {
        const ZResourceEntry& entry = table.entries[i];
        if (EqualsNoCase(entry.type, type) && EqualsNoCase(entry.name, name)) {
            return &entry;
        }
    }
    return nullptr;
}

std::span<const unsigned char> ZResources::Find(std::string_view type, std::string_view name)
{
    const ZResourceEntry* entry = FindEntry(type, name);
    if (entry == nullptr) {
        return {};
    }
    return {entry->data, entry->size};
}

bool ZResources::FindString(int id, std::string_view& text)
{
    auto bytes = Find("STRINGTABLE", "STRINGS");
    std::string_view table(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!table.empty()) {
        std::size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        int lineId = 0;
        auto [next, error] = std::from_chars(line.data(), line.data() + line.size(), lineId);
        if (error != std::errc() || lineId != id) {
            continue;
        }
        line.remove_prefix(static_cast<std::size_t>(next - line.data()));
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        text = line;
        return true;
    }
    return false;
}

} // namespace osmy
