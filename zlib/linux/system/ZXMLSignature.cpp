// Signature check and signing of XML descriptions. All OpenSSL use of the
// framework is in this file; it depends on nothing else of the framework so
// that the build's signer compiles it as well.
#include "ZXMLSignature.h"

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace osmy {

namespace {

// Marks both where the signed region ends and where the hex digits sit. Only the first occurrence
// counts, in signing and in checking.
constexpr std::string_view kSignatureTag = "<signature";
// The length of "<signature data=\"", which SignDescription writes just before the digits: 10 + 7
// = 17.
constexpr std::size_t kDigitsOffset = 17; // from the "<" of "<signature"
// An RSA-2048 signature is 256 bytes, written as 512 hex digits.
constexpr std::size_t kSignatureBytes = 256;

// Deleters that free the OpenSSL objects on every return path.
struct PKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MDCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct DecoderFree {
    void operator()(OSSL_DECODER_CTX* ctx) const { OSSL_DECODER_CTX_free(ctx); }
};
struct EncoderFree {
    void operator()(OSSL_ENCODER_CTX* ctx) const { OSSL_ENCODER_CTX_free(ctx); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;

// Offset of the first "<signature", or npos.
std::size_t FindSignature(const char* text, std::size_t length)
{
    if (text == nullptr) {
        return std::string_view::npos;
    }
    // Searches only [text, text + length), so the text needs no terminating null.
    return std::string_view(text, length).find(kSignatureTag);
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // -1 makes the caller reject the whole signature.
    return -1;
}

PKey ReadPublicKey(std::string_view pem)
{
    EVP_PKEY* key = nullptr;
    // Decodes only a PEM RSA public key in its type-specific (PKCS#1) form. On success the decoder
    // stores the key in key.
    std::unique_ptr<OSSL_DECODER_CTX, DecoderFree> ctx(OSSL_DECODER_CTX_new_for_pkey(
        &key, "PEM", "type-specific", "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
    if (!ctx) {
        return nullptr;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(pem.data());
    std::size_t size = pem.size();
    if (OSSL_DECODER_from_data(ctx.get(), &data, &size) != 1) {
        // Frees whatever the decoder may have set; EVP_PKEY_free accepts null.
        EVP_PKEY_free(key);
        return nullptr;
    }
    return PKey(key);
}

} // namespace

bool HasXMLHeader(const char* text, std::size_t length)
{
    // The length must exceed the declaration's 39 bytes, so a text holding only the declaration
    // fails.
    return text != nullptr && length > kXMLDeclaration.size() &&
           std::memcmp(text, kXMLDeclaration.data(), kXMLDeclaration.size()) == 0;
}

bool GetSignedXMLBytes(const char* text, std::size_t length, std::string& out)
{
    std::size_t at = FindSignature(text, length);
    if (at == std::string_view::npos) {
        return false;
    }
    // Cleared only after the tag is found, so a false return leaves out untouched.
    out.clear();
    out.reserve(at + 1);
    // Runs between line breaks at once.
    const char* from = text;
    // One past the tag's "<", so that byte is signed. Example: in "<a>\r\n<signature" the tag is
    // at 5, and the result is "<a><".
    const char* end = text + at + 1;
    while (from < end) {
        const char* stop = from;
        while (stop < end && *stop != '\r' && *stop != '\n') {
            ++stop;
        }
        out.append(from, stop);
        if (stop == end) {
            break;
        }
        from = stop + 1;
    }
    return true;
}

bool HasLineBreakInsideTag(const char* text, std::size_t length)
{
    if (text == nullptr) {
        return false;
    }
    std::size_t i = 0;
    while (i < length) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        // A "<" with no later ">" is taken to run to the end of the text.
        const char* close = static_cast<const char*>(std::memchr(text + i + 1, '>', length - i - 1));
        std::size_t end = close != nullptr ? static_cast<std::size_t>(close - text) : length;
        // The reader blanks such comments before parsing, so breaks in them mean nothing.
        bool blankedComment = close != nullptr && end >= i + 4 &&
                              std::memcmp(text + i + 1, "!--", 3) == 0 && text[end - 1] == '-' &&
                              text[end - 2] == '-';
        // The end > i + 1 test skips an empty range such as "<>". Example: "<a\nb>" gives true,
        // while "<!--\n-->" gives false.
        if (!blankedComment && end > i + 1 &&
            (std::memchr(text + i + 1, '\r', end - i - 1) != nullptr ||
             std::memchr(text + i + 1, '\n', end - i - 1) != nullptr)) {
            return true;
        }
        i = end;
    }
    return false;
}

namespace {

// Declared here so VerifyXMLSignature can call it before its definition.
bool VerifySignatureOf(const char* text, std::size_t length, std::string_view publicKeyPem);

// Every instance of a module checks the same embedded descriptions: a text that
// passed under a key passes again. Only passes are kept, whole (compared byte
// for byte), and only a few.
class PassedTexts
{
public:
    bool Contains(const char* text, std::size_t length, std::string_view key)
    {
        std::lock_guard<std::mutex> hold(mLock);
        // The key is part of the match, so a text that passed under one key proves nothing under
        // another.
        for (const Passed& passed : mPassed)
            if (passed.text.size() == length && passed.key == key && std::memcmp(passed.text.data(), text, length) == 0)
                return true;
        return false;
    }
    void Add(const char* text, std::size_t length, std::string_view key)
    {
        std::lock_guard<std::mutex> hold(mLock);
        // Once 16 texts or 2 << 20 = 2,097,152 bytes are held, later passes are not kept. Nothing
        // is ever evicted.
        if (mPassed.size() >= kMaxTexts || mBytes + length > kMaxBytes)
            return;
        try {
            mPassed.push_back(Passed{std::string(key), std::string(text, length)});
            mBytes += length;
        } catch (...) {
            // Not kept: the next check verifies again.
        }
    }

private:
    static constexpr std::size_t kMaxTexts = 16;
    static constexpr std::size_t kMaxBytes = std::size_t{2} << 20;
    struct Passed
    {
        std::string key;
        std::string text;
    };
    std::mutex mLock;
    std::vector<Passed> mPassed;
    std::size_t mBytes = 0;
};

} // namespace

bool VerifyXMLSignature(const char* text, std::size_t length, std::string_view publicKeyPem)
{
    // A function-local static, built once even when first calls run concurrently.
    static PassedTexts passed;
    // A null text skips the cache; VerifySignatureOf returns false for it because FindSignature
    // gives npos.
    if (text == nullptr)
        return VerifySignatureOf(text, length, publicKeyPem);
    if (passed.Contains(text, length, publicKeyPem))
        return true;
    const bool ok = VerifySignatureOf(text, length, publicKeyPem);
    // Only passes are kept, so a failing text is verified again on every call.
    if (ok)
        passed.Add(text, length, publicKeyPem);
    return ok;
}

namespace {

bool VerifySignatureOf(const char* text, std::size_t length, std::string_view publicKeyPem)
{
    std::size_t at = FindSignature(text, length);
    if (at == std::string_view::npos) {
        return false;
    }
    // All 512 digits must lie inside the text: at least 17 + 512 = 529 bytes from the tag's "<" to
    // the end.
    if (length - at < kDigitsOffset + 2 * kSignatureBytes) {
        return false;
    }
    // Only the tags before the signature are checked, as only they are signed.
    if (HasLineBreakInsideTag(text, at)) {
        return false;
    }
    unsigned char signature[kSignatureBytes];
    const char* digits = text + at + kDigitsOffset;
    for (std::size_t i = 0; i < kSignatureBytes; ++i) {
        int high = HexDigitValue(digits[2 * i]);
        int low = HexDigitValue(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // The high digit comes first: "a3" gives 10 * 16 + 3 = 163.
        signature[i] = static_cast<unsigned char>(high * 16 + low);
    }
    std::string signedBytes;
    // This call cannot fail here, because the tag was already found.
    GetSignedXMLBytes(text, length, signedBytes);

    PKey key = ReadPublicKey(publicKeyPem);
    // Only a 2048-bit key, whose signatures are 256 bytes, is accepted.
    if (!key || EVP_PKEY_get_size(key.get()) != static_cast<int>(kSignatureBytes)) {
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, MDCtxFree> ctx(EVP_MD_CTX_new());
    // Uses a SHA-1 digest with OpenSSL's default RSA padding, PKCS#1 v1.5.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1) {
        return false;
    }
    // OpenSSL answers 1 only for a matching signature; 0 and negative errors both give false.
    return EVP_DigestVerify(ctx.get(), signature, kSignatureBytes,
                            reinterpret_cast<const unsigned char*>(signedBytes.data()),
                            signedBytes.size()) == 1;
}

} // namespace

// Holds the OpenSSL key so the header needs no OpenSSL types.
struct ZXMLSigningKey::Impl {
    PKey key;
};

ZXMLSigningKey::ZXMLSigningKey(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

ZXMLSigningKey::~ZXMLSigningKey() = default;

std::unique_ptr<ZXMLSigningKey> ZXMLSigningKey::Generate()
{
    // Null when generation fails. The object is built with new because its constructor is private.
    PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(2048)));
    if (!key) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->key = std::move(key);
    return std::unique_ptr<ZXMLSigningKey>(new ZXMLSigningKey(std::move(impl)));
}

std::string ZXMLSigningKey::PublicKeyPEM() const
{
    std::unique_ptr<OSSL_ENCODER_CTX, EncoderFree> ctx(OSSL_ENCODER_CTX_new_for_pkey(
        mImpl->key.get(), EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific", nullptr));
    if (!ctx) {
        return {};
    }
    unsigned char* data = nullptr;
    std::size_t size = 0;
    if (OSSL_ENCODER_to_data(ctx.get(), &data, &size) != 1) {
        return {};
    }
    std::string pem(reinterpret_cast<const char*>(data), size);
    // OpenSSL allocated data, so it is freed with OPENSSL_free once copied.
    OPENSSL_free(data);
    return pem;
}

bool ZXMLSigningKey::SignDescription(std::string_view unsignedText, std::string& signedText) const
{
    // An existing "<signature" would become the first occurrence, which verification reads instead
    // of the appended tag. A line break inside a tag would make verification reject the result.
    if (unsignedText.find(kSignatureTag) != std::string_view::npos ||
        HasLineBreakInsideTag(unsignedText.data(), unsignedText.size())) {
        return false;
    }
    std::string text(unsignedText);
    text.append("<signature data=\"");
    std::string signedBytes;
    // These are the bytes VerifySignatureOf recomputes: the text up to the appended tag's "<",
    // with line breaks removed.
    GetSignedXMLBytes(text.data(), text.size(), signedBytes);

    std::unique_ptr<EVP_MD_CTX, MDCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, mImpl->key.get()) != 1) {
        return false;
    }
    std::vector<unsigned char> signature(kSignatureBytes);
    std::size_t size = signature.size();
    if (EVP_DigestSign(ctx.get(), signature.data(), &size,
                       reinterpret_cast<const unsigned char*>(signedBytes.data()),
                       signedBytes.size()) != 1 ||
        size != kSignatureBytes) {
        return false;
    }
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char byte : signature) {
        // High nibble first, in lower-case digits, matching how VerifySignatureOf rebuilds each
        // byte.
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 15]);
    }
    text.append("\" />\n");
    // Assigned only on success, so every false return leaves signedText untouched.
    signedText = std::move(text);
    return true;
}

} // namespace osmy
