#include "ZResources.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <vector>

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

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Orders without regard to case: type first, then name.
int CompareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = Upper(a[i]);
        const char y = Upper(b[i]);
        if (x != y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareEntry(const ZResourceEntry& entry, std::string_view type, std::string_view name)
{
    const int byType = CompareNoCase(entry.type, type);
    return byType != 0 ? byType : CompareNoCase(entry.name, name);
}

// The table's entries ordered by type and name (equal ones in table order), made once: every
// instance looks up its descriptions, images and strings, a few hundred times. Made on first use
// and freed by ReleaseIndex (the module's detach): no static destructor, which a host's exit()
// would run while the module's service thread may still look images up. Never changed once made.
std::mutex gIndexMutex;
std::atomic<const std::vector<const ZResourceEntry*>*> gIndex{nullptr};

const std::vector<const ZResourceEntry*>& SortedEntries()
{
    if (const auto* index = gIndex.load(std::memory_order_acquire))
        return *index;
    std::lock_guard<std::mutex> lock(gIndexMutex);
    if (const auto* index = gIndex.load(std::memory_order_acquire))
        return *index;
    const ZResourceTable& table = ModuleResourceTable();
    auto* entries = new std::vector<const ZResourceEntry*>;
    for (std::size_t i = 0; i < table.count; ++i)
        entries->push_back(&table.entries[i]);
    std::stable_sort(entries->begin(), entries->end(), [](const ZResourceEntry* a, const ZResourceEntry* b) {
        return CompareEntry(*a, b->type, b->name) < 0;
    });
    gIndex.store(entries, std::memory_order_release);
    return *entries;
}

} // namespace

// Binaries that embed resources define their own table, which wins over this one.
__attribute__((weak)) const ZResourceTable& ModuleResourceTable()
{
    static const ZResourceTable empty{nullptr, 0};
    return empty;
}

void ZResources::ReleaseIndex()
{
    std::lock_guard<std::mutex> lock(gIndexMutex);
    delete gIndex.exchange(nullptr, std::memory_order_acq_rel);
}

const ZResourceEntry* ZResources::FindEntry(std::string_view type, std::string_view name)
{
    const std::vector<const ZResourceEntry*>& entries = SortedEntries();
    auto found = std::lower_bound(entries.begin(), entries.end(), 0, [&](const ZResourceEntry* entry, int) {
        return CompareEntry(*entry, type, name) < 0;
    });
    if (found != entries.end() && EqualsNoCase((*found)->type, type) && EqualsNoCase((*found)->name, name)) {
        return *found;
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
