// Fuzzes what a description meets before and while it is read: the header
// and signature checks, and messages built from "message" elements.
#include "ZClassRegistry.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZObject.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"
#include "ZXMLSignature.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class FuzzObject : public osmy::ZObject {
public:
    FuzzObject(const boost::shared_ptr<osmy::ZXMLElement>& element, osmy::ZApp*) : ZObject(element) {}
};

osmy::ZClassRegistry& Registry()
{
    static osmy::ZClassRegistry* registry = [] {
        osmy::CreateMessageRegistry();
        auto* r = new osmy::ZClassRegistry(nullptr);
        r->RegisterStandard<FuzzObject>("FuzzObjectClass");
        return r;
    }();
    return *registry;
}

void ReadMessages(const boost::shared_ptr<osmy::ZXMLElement>& element, int depth)
{
    if (!element || depth > 3) {
        return;
    }
    if (element->IsTag("message")) {
        try {
            osmy::ZMessage message(element, &Registry());
            std::int64_t value = 0;
            message.FindInt64("x", &value);
        } catch (const osmy::ZException&) {
            // Bad descriptions are refused with an exception; that is the expected path.
        }
    }
    int count = element->CountChildren();
    for (int i = 0; i < count && i < 64; ++i) {
        ReadMessages(element->GetChild(i), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The loader hands the checks zero-terminated text.
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* bytes = text.c_str();
    osmy::HasXMLHeader(bytes, size);
    osmy::VerifyXMLSignature(bytes, size);
    osmy::HasLineBreakInsideTag(bytes, size);
    std::string signedBytes;
    osmy::GetSignedXMLBytes(bytes, size, signedBytes);

    Registry();
    osmy::ZXMLDocument document(bytes, static_cast<int>(size));
    try {
        int count = document.CountChildren();
        for (int i = 0; i < count && i < 64; ++i) {
            ReadMessages(document.GetChild(i), 0);
        }
    } catch (const osmy::ZException&) {
        // A text nested past the reader's limit is refused whole.
    }
    return 0;
}
