/*
 * Tests a private font collection shared between callers of Acquire. Font files are added and
 * grouped into families. Faces are then looked up by family name, ignoring case, and by bold and
 * italic preference. The tests also check that the collection ends with its last holder while
 * faces made from it keep working.
 */
#include "ZPrivateFonts.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>

using namespace osmy;

namespace {
// These are fixed system paths, and the tests that need them skip when the files are absent.
const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
} // namespace

TEST(ZPrivateFontsTest, FacesAreFoundByFamilyAndStyle)
{
    if (!std::filesystem::exists(kSans) || !std::filesystem::exists(kSansBold))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    auto fonts = ZPrivateFontCollection::Acquire();
    EXPECT_EQ(fonts->AddFontFile(kSans), 0);
    EXPECT_EQ(fonts->AddFontFile(kSansBold), 0);
    EXPECT_EQ(fonts->AddFontFile(kSans), 0); // already there: no second face
    EXPECT_EQ(fonts->GetStatus(), 0);
    EXPECT_EQ(fonts->GetFamilies(), std::vector<std::string>{"DejaVu Sans"});

    auto regular = fonts->FindFace("dejavu sans");
    ASSERT_TRUE(regular);
    EXPECT_FALSE(regular->IsBold());
    auto bold = fonts->FindFace("DejaVu Sans", true);
    ASSERT_TRUE(bold);
    EXPECT_TRUE(bold->IsBold());
    // No italic face: the family's first face stands in.
    EXPECT_EQ(fonts->FindFace("DejaVu Sans", false, true), regular);
    EXPECT_FALSE(fonts->FindFace("Arial"));
}

TEST(ZPrivateFontsTest, MissingFileIsOnlyAStatus)
{
    auto fonts = ZPrivateFontCollection::Acquire();
    // A missing file still returns 0 from AddFontFile, and the failure shows only in GetStatus.
    EXPECT_EQ(fonts->AddFontFile("/nonexistent/Vosk.ttf"), 0);
    EXPECT_NE(fonts->GetStatus(), 0);
    // Either an empty family list or no Vosk face passes, so the check does not depend on what
    // else the collection holds.
    EXPECT_TRUE(fonts->GetFamilies().empty() || fonts->FindFace("Vosk") == nullptr);
}

TEST(ZPrivateFontsTest, CollectionLivesWhileAnyApplicationOrFaceHoldsIt)
{
    if (!std::filesystem::exists(kSans))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // Acquire hands out the same collection while any holder remains. Current returns it, or null
    // once the last holder has reset.
    auto first = ZPrivateFontCollection::Acquire();  // application 1
    auto second = ZPrivateFontCollection::Acquire(); // application 2 shares it
    EXPECT_EQ(first, second);
    first->AddFontFile(kSans);
    boost::shared_ptr<ZPrivateFace> face = first->FindFace("DejaVu Sans");
    ASSERT_TRUE(face);

    first.reset(); // the first application ends: the other keeps the fonts
    EXPECT_EQ(ZPrivateFontCollection::Current(), second);
    EXPECT_TRUE(second->FindFace("DejaVu Sans"));

    second.reset(); // the last application ends: the collection goes
    EXPECT_FALSE(ZPrivateFontCollection::Current());
    // A face made earlier still works: it keeps its FreeType library alive.
    std::lock_guard<std::mutex> lock(face->GetMutex());
    EXPECT_EQ(FT_Set_Pixel_Sizes(face->GetFace(), 0, 12), 0);
    EXPECT_EQ(FT_Load_Char(face->GetFace(), 'A', FT_LOAD_RENDER), 0);

    auto fresh = ZPrivateFontCollection::Acquire();
    // An Acquire after the last release starts an empty collection, so fonts added earlier do not
    // carry over.
    EXPECT_TRUE(fresh->GetFamilies().empty());
}
