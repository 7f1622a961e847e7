/*
 * Keeps one registry of message names and codes per module, filled from the X-macro list of
 * standard messages. CreateMessageRegistry builds it once and stores it in a file-scope pointer
 * that GetMessageRegistry and LookupMessage read. DestroyMessageRegistry deletes it and nulls that
 * pointer, so LookupMessage throws until the next create. Define rejects repeated names, so each
 * standard name may appear only once in the list.
 */
#include "ZMessageRegistry.h"

#include "ZException.h"

#include <iterator>

namespace osmy {

namespace {

// Each X(name, code) expands to {"name", code}, so the table keeps the list's order and matches
// the ZMessageCode enum.
const ZMessageRegistry::StandardEntry kStandardMessages[] = {
#define OSMY_MESSAGE_ENTRY(name, code) {#name, code},
    OSMY_STANDARD_MESSAGES(OSMY_MESSAGE_ENTRY)
#undef OSMY_MESSAGE_ENTRY
};

// One per module; written only while the module attaches.
ZMessageRegistry* gMessageRegistry = nullptr;

} // namespace

const ZMessageRegistry::StandardEntry* ZMessageRegistry::StandardTable(std::size_t* count)
{
    // A null count is allowed when the caller wants only the pointer.
    if (count != nullptr) {
        *count = std::size(kStandardMessages);
    }
    return kStandardMessages;
}

void ZMessageRegistry::Define(std::string_view name, std::int32_t code)
{
    // emplace leaves an existing entry untouched and reports false in .second, so a repeated
    // Define never changes a code.
    if (!mCodes.emplace(std::string(name), code).second) {
        ZTHROW(ZException::kFailed, "Message already defined");
    }
}

std::int32_t ZMessageRegistry::Lookup(std::string_view name) const
{
    // The std::less<> comparator lets a string_view be looked up without building a std::string.
    auto found = mCodes.find(name);
    if (found == mCodes.end()) {
        ZTHROW(ZException::kFailed, "Message not found");
    }
    return found->second;
}

bool ZMessageRegistry::IsDefined(std::string_view name) const
{
    return mCodes.find(name) != mCodes.end();
}

ZMessageRegistry* CreateMessageRegistry()
{
    if (gMessageRegistry != nullptr) {
        return gMessageRegistry;
    }
    auto* registry = new ZMessageRegistry;
    for (const auto& entry : kStandardMessages) {
        registry->Define(entry.name, entry.code);
    }
    gMessageRegistry = registry;
    return registry;
}

void DestroyMessageRegistry()
{
    delete gMessageRegistry;
    gMessageRegistry = nullptr;
}

ZMessageRegistry* GetMessageRegistry()
{
    return gMessageRegistry;
}

std::int32_t LookupMessage(std::string_view name)
{
    if (gMessageRegistry == nullptr) {
        ZTHROW(ZException::kFailed, "Message registry not created");
    }
    return gMessageRegistry->Lookup(name);
}

} // namespace osmy
