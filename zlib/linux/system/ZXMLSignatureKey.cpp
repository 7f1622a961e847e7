// The build's description key: the public half of the pair the signer made
// for this build (its private half was never stored).
#include "ZDescriptionKey.h"
#include "ZXMLSignature.h"

namespace osmy {

bool VerifyXMLSignature(const char* text, std::size_t length)
{
    return VerifyXMLSignature(text, length, kDescriptionPublicKey);
}

} // namespace osmy
