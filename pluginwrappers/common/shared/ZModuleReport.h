#pragma once

// Osmy's own question to a loaded module, part of neither host interface: what an instance's
// processing application was built with. The module tests ask it as a host reaches the module:
//
//   VST: dispatcher(effVendorSpecific, kVstIndex, kVstValue, &request, 0) answers 1 and fills the
//        request (0 when the text does not fit; `length` then says what it needs);
//   DAE: the chunk kDaeChunkID, asked for like any chunk; no process lists it, so no host saves it.
//
// The text: one line "class NAME" per class of the application's registry, in the order they
// were registered, then "pastedatamanager none" or "pastedatamanager history N".

#include <cstdint>
#include <string>

namespace osmy {

class ZApp;

struct ZModuleReportRequest
{
    std::int32_t size = sizeof(ZModuleReportRequest); // the caller's layout; another size is refused
    char* text = nullptr;                             // in: the caller's buffer (no terminator written)
    std::int32_t capacity = 0;                        // in: bytes `text` holds
    std::int32_t length = 0;                          // out: bytes of the report
};

class ZModuleReport
{
public:
    static constexpr std::int32_t kVstIndex = 0x4F736D52; // 'OsmR'
    static constexpr std::intptr_t kVstValue = 0x52707274; // 'Rprt'
    static constexpr std::uint32_t kDaeChunkID = 0x4F736D52; // 'OsmR'

    static std::string Describe(ZApp& app);
    // Fills the request from the application; false when it cannot be answered.
    static bool Answer(ZApp* app, void* request);
};

} // namespace osmy
