#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace osmy {

// Checks of embedded XML descriptions before they are parsed. Thread-safe;
// none of them throws. Texts are given with their length; nothing is read
// past it.

// The fixed declaration every description begins with.
inline constexpr std::string_view kXMLDeclaration = "<?xml version=\"1.0\" standalone=\"yes\" ?>";

// True when length > 39 and the text begins with the declaration exactly.
bool HasXMLHeader(const char* text, std::size_t length);

// True only when the first "<signature" element's 512 hex digits are an RSA
// (PKCS#1 v1.5, SHA-1) signature of the signed bytes under the embedded key,
// and no tag before it holds a line break.
bool VerifyXMLSignature(const char* text, std::size_t length);
// The same under a PEM PKCS#1 RSA public key of the caller's.
bool VerifyXMLSignature(const char* text, std::size_t length, std::string_view publicKeyPem);

// The bytes a signature covers: from the start up to and including the "<"
// of the first "<signature", carriage returns and line feeds left out.
// False when the text has no "<signature".
bool GetSignedXMLBytes(const char* text, std::size_t length, std::string& out);

// Line breaks are left out of the signed bytes, so a line break inside a tag
// could change what the tag means without touching the signature. True when
// some tag in [0, length) holds a CR or LF (comments the reader blanks excepted).
bool HasLineBreakInsideTag(const char* text, std::size_t length);

// An RSA-2048 key pair held only in memory, for the build's signer and for
// tests. The private half is never written out.
class ZXMLSigningKey {
public:
    // Null when the key cannot be made.
    static std::unique_ptr<ZXMLSigningKey> Generate();
    ~ZXMLSigningKey();

    ZXMLSigningKey(const ZXMLSigningKey&) = delete;
    ZXMLSigningKey& operator=(const ZXMLSigningKey&) = delete;

    // PEM PKCS#1 ("RSA PUBLIC KEY") of the public half.
    std::string PublicKeyPEM() const;

    // Appends <signature data="..." /> to an unsigned description. False (and
    // the output untouched) when the text already holds "<signature", has a
    // line break inside a tag, or signing fails.
    bool SignDescription(std::string_view unsignedText, std::string& signedText) const;

private:
    struct Impl;
    explicit ZXMLSigningKey(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

} // namespace osmy
