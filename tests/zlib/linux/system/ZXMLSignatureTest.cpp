/*
 * Tests signing and checking of XML descriptions: a description must start with the exact
 * declaration, signing appends a signature element of hex digits, and verification covers the
 * bytes before that element with line breaks dropped. One generated key pair is shared by the
 * fixture's tests through static pointers. The last test checks every embedded XML resource and
 * every file in the build's signed manifest against the build's own key.
 */
#include "ZResources.h"
#include "ZXMLSignature.h"
#include "support/ZTestBuildDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace osmy;

namespace {

// An unsigned description: the required declaration followed by a minimal app element.
const std::string kDescription = std::string(kXMLDeclaration) +
                                 "\n<app title=\"Test\" identifier=\"Test\">\n"
                                 "\t<commandlist>\n\t\t<command name=\"New\" />\n\t</commandlist>\n</app>\n";

class ZXMLSignatureTest : public ::testing::Test {
protected:
    // Key generation is slow; one pair serves the suite.
    static void SetUpTestSuite()
    {
        // The released key and the copied public PEM live for the whole suite and are deleted in
        // TearDownTestSuite.
        sKey = ZXMLSigningKey::Generate().release();
        ASSERT_NE(sKey, nullptr);
        sPem = new std::string(sKey->PublicKeyPEM());
    }
    static void TearDownTestSuite()
    {
        delete sKey;
        delete sPem;
        sKey = nullptr;
        sPem = nullptr;
    }

    // A failed signing is recorded but the possibly empty output is still returned.
    static std::string Sign(const std::string& text)
    {
        std::string out;
        EXPECT_TRUE(sKey->SignDescription(text, out));
        return out;
    }
    // Checks against the suite's own public key, not the build's.
    static bool Verify(const std::string& text)
    {
        return VerifyXMLSignature(text.data(), text.size(), *sPem);
    }

    static ZXMLSigningKey* sKey;
    static std::string* sPem;
};

ZXMLSigningKey* ZXMLSignatureTest::sKey = nullptr;
std::string* ZXMLSignatureTest::sPem = nullptr;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    // Searching resumes after the inserted text, so replacing "\n" with "\r\n" never rescans its
    // own output; with an empty replacement it resumes at the byte that moved into place.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

TEST(ZXMLHeaderTest, AcceptsOnlyTheExactDeclarationFollowedByText)
{
    const std::string decl(kXMLDeclaration);
    EXPECT_EQ(decl.size(), 39u);
    EXPECT_TRUE(HasXMLHeader((decl + "<a/>").c_str(), decl.size() + 4));
    // A lone '?' with no following text is also refused.
    EXPECT_FALSE(HasXMLHeader(decl.c_str(), decl.size())); // length must exceed 39
    const char* bad[] = {
        "<?xml version='1.0' standalone='yes' ?><a/>",
        "<?xml version=\"1.0\" encoding=\"x\" standalone=\"yes\" ?><a/>",
        "\xEF\xBB\xBF<?xml version=\"1.0\" standalone=\"yes\" ?><a/>",
        " <?xml version=\"1.0\" standalone=\"yes\" ?><a/>",
        "<?XML version=\"1.0\" standalone=\"yes\" ?><a/>",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(HasXMLHeader(text, std::string(text).size())) << text;
    }
    // A null pointer is refused even with a nonzero length.
    EXPECT_FALSE(HasXMLHeader(nullptr, 100));
}

TEST_F(ZXMLSignatureTest, SignedDescriptionVerifiesAndKeyIsPkcs1Pem)
{
    EXPECT_EQ(sPem->rfind("-----BEGIN RSA PUBLIC KEY-----\n", 0), 0u);
    EXPECT_EQ(sPem->size(), 426u);
    std::string text = Sign(kDescription);
    std::size_t at = text.find("<signature data=\"");
    ASSERT_NE(at, std::string::npos);
    // Skipping the 17 characters of `<signature data="`, exactly 512 hex digits follow, which is
    // 256 bytes of signature.
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef", at + 17), at + 17 + 512);
    EXPECT_TRUE(Verify(text));
    EXPECT_TRUE(HasXMLHeader(text.data(), text.size()));
}

TEST_F(ZXMLSignatureTest, AnyChangedByteBeforeTheSignatureFails)
{
    const std::string text = Sign(kDescription);
    // Passed first: a copy one byte apart (same length) is checked, not taken as the passed text.
    ASSERT_TRUE(Verify(text));
    std::size_t at = text.find("<signature");
    // i runs through the '<' of "<signature", which counts among the signed bytes (see
    // ZXMLSignedBytesTest).
    for (std::size_t i = 0; i <= at; ++i) {
        std::string tampered = text;
        tampered[i] = static_cast<char>(tampered[i] ^ 0x01);
        // Flipping bit 0 turns 0x0B into '\n' and 0x0C into '\r', so those are skipped along with
        // real breaks.
        if (tampered[i] == '\r' || tampered[i] == '\n' || text[i] == '\r' || text[i] == '\n') {
            continue; // line breaks are outside the signed bytes by design
        }
        EXPECT_FALSE(Verify(tampered)) << "byte " << i;
    }
}

TEST_F(ZXMLSignatureTest, LineEndingsDoNotMatterButTextAfterTheSignatureIsIgnored)
{
    const std::string text = Sign(kDescription);
    // Adding or removing line breaks leaves the signed bytes unchanged.
    EXPECT_TRUE(Verify(ReplaceAll(text, "\n", "\r\n")));
    EXPECT_TRUE(Verify(ReplaceAll(text, "\n", "")));
    // Bytes after the signature element are outside what is verified.
    EXPECT_TRUE(Verify(text + "<extra/>trailing"));
    // A second signature element later is ignored.
    EXPECT_TRUE(Verify(text + "<signature data=\"00\" />"));
}

TEST_F(ZXMLSignatureTest, LineBreakInsideATagFails)
{
    const std::string text = Sign(kDescription);
    // Same signed bytes, but the break would change what the reader sees.
    EXPECT_FALSE(Verify(ReplaceAll(text, "title=\"Test\"", "title=\"Te\nst\"")));
    EXPECT_FALSE(Verify(ReplaceAll(text, "<command name", "<command\r\nname")));
    std::string out;
    // Signing refuses a description whose tag already holds a break.
    EXPECT_FALSE(sKey->SignDescription(ReplaceAll(kDescription, "<app title", "<app\ntitle"), out));
    // Breaks in comments the reader blanks are harmless.
    EXPECT_TRUE(Verify(Sign(kDescription + "<!-- a\nnote -->\n")));
}

TEST_F(ZXMLSignatureTest, MalformedSignaturesFailWithoutCrashing)
{
    const std::string text = Sign(kDescription);
    // Index of the first hex digit, past `<signature data="`.
    const std::size_t digits = text.find("<signature") + 17;
    EXPECT_FALSE(Verify(kDescription)); // unsigned
    // Cuts the text after 511 digits, so the closing quote and the rest are gone.
    EXPECT_FALSE(Verify(text.substr(0, digits + 511))); // 511 digits
    std::string shortened = text;
    shortened.erase(digits + 10, 1); // 511 digits followed by the quote
    EXPECT_FALSE(Verify(shortened));
    std::string nonHex = text;
    nonHex[digits + 3] = 'g';
    EXPECT_FALSE(Verify(nonHex));
    std::string spaced = text;
    spaced[digits] = ' '; // " a" is not a two-digit number here
    EXPECT_FALSE(Verify(spaced));
    // Prefixes taken every 37 bytes from the empty one upward; none reaches the full text, so each
    // must fail.
    for (std::size_t n = 0; n < text.size(); n += 37) {
        EXPECT_FALSE(Verify(text.substr(0, n))) << n;
    }
    // Null data with zero length fails instead of being read.
    EXPECT_FALSE(VerifyXMLSignature(nullptr, 0, *sPem));
    EXPECT_FALSE(VerifyXMLSignature(text.data(), text.size(), "not a key"));
    // Text that already has a signature element is not signed again.
    EXPECT_FALSE(sKey->SignDescription(text, shortened)); // already signed
}

TEST_F(ZXMLSignatureTest, OtherKeyFails)
{
    auto other = ZXMLSigningKey::Generate();
    ASSERT_NE(other, nullptr);
    std::string text;
    ASSERT_TRUE(other->SignDescription(kDescription, text));
    EXPECT_FALSE(Verify(text));
    // The text does verify under its own key.
    EXPECT_TRUE(VerifyXMLSignature(text.data(), text.size(), other->PublicKeyPEM()));
    // The two-argument form uses the build's key, which differs from the freshly generated one.
    EXPECT_FALSE(VerifyXMLSignature(text.data(), text.size())); // the build's key
}

TEST(ZXMLSignedBytesTest, UpToTheBracketWithoutLineBreaks)
{
    std::string out;
    const std::string text = "a\r\nb\n<x><signature data=\"\"/><signature";
    ASSERT_TRUE(GetSignedXMLBytes(text.data(), text.size(), out));
    // Line breaks are dropped and bytes are kept up to and including the '<' of the first
    // "<signature"; later elements play no part.
    EXPECT_EQ(out, "ab<x><");
    // Without the whole "<signature" marker there are no signed bytes.
    EXPECT_FALSE(GetSignedXMLBytes("<signatur", 9, out));
}

// Every description the build signed verifies under the embedded key, the
// embedded copies as well as the signed files.
TEST(ZXMLSignatureBuildTest, EveryEmbeddedDescriptionVerifies)
{
    std::size_t descriptions = 0;
    for (std::size_t i = 0; i < ZResources::Count(); ++i) {
        const ZResourceEntry& entry = ZResources::At(i);
        // Only resources typed exactly "XML" are descriptions.
        if (std::string_view(entry.type) != "XML") {
            continue;
        }
        ++descriptions;
        const char* text = reinterpret_cast<const char*>(entry.data);
        EXPECT_TRUE(HasXMLHeader(text, entry.size)) << entry.name;
        EXPECT_TRUE(VerifyXMLSignature(text, entry.size)) << entry.name;
        // Each embedded copy carries a terminating null just past its size.
        EXPECT_EQ(text[entry.size], '\0');
    }
    EXPECT_GE(descriptions, 1u);
    EXPECT_NE(ZResources::FindEntry("xml", "test_description.xml"), nullptr);

    std::ifstream manifest(test::TestBuildDir() + "/signed/manifest.txt");
    ASSERT_TRUE(manifest);
    std::string line;
    while (std::getline(manifest, line)) {
        // The path follows the first tab; with no tab, find gives npos, npos + 1 wraps to 0 and
        // the whole line is the path.
        std::string path = line.substr(line.find('\t') + 1);
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string text = bytes.str();
        EXPECT_TRUE(VerifyXMLSignature(text.data(), text.size())) << path;
    }
}
