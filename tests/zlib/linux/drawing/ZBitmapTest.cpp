/*
 * Tests ZBitmap skin images loaded by resource name, bare off-screen bitmaps built by size, pixel
 * locks, copying between bitmaps, drop shadows, XML extraction, and drawing one bitmap onto a
 * canvas. Each test builds its bitmaps, reads single pixels back through PixelAt from the support
 * header, and compares straight ARGB words against the colour constants. Pixel access follows one
 * order throughout: LockPixels or LockPixelRect, then GetPixel, SetPixel or FillPixels, then
 * UnlockPixels. The tests expect writes made outside a lock, or under a read-only lock, to be
 * lost.
 */
#include "DrawingTestSupport.h"

#include "ZBitmap.h"
#include "ZXMLElement.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <string>

using namespace osmy;
using namespace osmy::test;

namespace {

// Opaque straight ARGB words with alpha in the top byte, as PixelAt returns them for fully
// saturated pixels.
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;

// An off-screen bitmap with no image, a null drawing context and scale 1. Unlike MakeCanvas it is
// never filled, so tests read its untouched pixels as 0, fully transparent.
boost::shared_ptr<ZBitmap> Blank(int width, int height)
{
    return boost::shared_ptr<ZBitmap>(new ZBitmap(width, height, static_cast<ZDrawingContext*>(nullptr), 1, false));
}

} // namespace

TEST(ZBitmapTest, SkinImagesAreFoundByNameWithoutRegardToCase)
{
    // Stored as TESTBACKGROUND.PNG: 8 x 6, red left half, green right half, last row clear.
    for (const char* name : {"TestBackground.png", "testbackground.PNG", "TESTBACKGROUND.PNG"}) {
        ZBitmap image{ZString(name), nullptr};
        ASSERT_TRUE(image.HasImage()) << name;
        EXPECT_EQ(image.GetWidth(), 8);
        EXPECT_EQ(image.GetHeight(), 6);
        EXPECT_EQ(image.GetRect(), ZRect(0, 0, 8, 6));
        // The name is kept exactly as passed, so three spellings of one stored file report three
        // different names.
        EXPECT_EQ(image.GetResourceName().ToStdString(), name);
    }
    ZBitmap image(boost::shared_ptr<ZString>(new ZString("TestBackground.png")), nullptr);
    // (0, 0) lies in the red half, (7, 4) in the green half, and (3, 5) in the clear last row, so
    // it reads 0.
    EXPECT_EQ(PixelAt(image, 0, 0), kRed);
    EXPECT_EQ(PixelAt(image, 7, 4), kGreen);
    EXPECT_EQ(PixelAt(image, 3, 5), 0u);

    // An image without alpha reads as opaque.
    ZBitmap opaque{ZString("testbutton_on.png"), nullptr};
    EXPECT_EQ(PixelAt(opaque, 2, 2), kBlue);
}

TEST(ZBitmapTest, EachSkinBitmapOwnsItsPixels)
{
    // Images are decoded once per module, when first needed; drawing on a
    // bitmap first draws over its image, and a change to one bitmap, by
    // drawing or by pixel lock, reaches no other bitmap of that image, made
    // before or after.
    ZBitmap untouched{ZString("TestBackground.png"), nullptr};
    // FillRect(6, 3, 8, 5) covers columns 6 and 7 of rows 3 and 4. So (7, 4) turns blue, while (5,
    // 3) just outside stays green, showing the drawing lands on the decoded image rather than on a
    // blank surface.
    ZBitmap first{ZString("TestBackground.png"), nullptr};
    first.SetFillColor(ZColor{0, 0, 255, 255});
    first.FillRect(6, 3, 8, 5);
    EXPECT_EQ(PixelAt(first, 0, 0), kRed);
    EXPECT_EQ(PixelAt(first, 5, 3), kGreen);
    EXPECT_EQ(PixelAt(first, 7, 4), kBlue);
    // false asks for a writable lock; the read-only case below passes true.
    ASSERT_TRUE(first.LockPixels(false));
    first.SetPixel(0, 0, ZColor{0, 0, 255, 255});
    first.UnlockPixels();
    EXPECT_EQ(PixelAt(first, 0, 0), kBlue);
    // Bitmaps made after both changes, under either spelling, still see the stored pixels.
    for (const char* name : {"TestBackground.png", "TESTBACKGROUND.PNG"}) {
        ZBitmap other{ZString(name), nullptr};
        EXPECT_EQ(PixelAt(other, 0, 0), kRed) << name;
        EXPECT_EQ(PixelAt(other, 7, 4), kGreen) << name;
        EXPECT_EQ(PixelAt(other, 3, 5), 0u) << name;
    }
    EXPECT_EQ(PixelAt(untouched, 0, 0), kRed);
    EXPECT_EQ(PixelAt(untouched, 7, 4), kGreen);

    // The same holds for an image without alpha: filling it red under a write lock leaves a later
    // bitmap of it blue.
    ZBitmap opaque{ZString("testbutton_on.png"), nullptr};
    ASSERT_TRUE(opaque.LockPixels(false));
    opaque.FillPixels(ZColor{255, 0, 0, 255});
    opaque.UnlockPixels();
    ZBitmap opaqueAgain{ZString("testbutton_on.png"), nullptr};
    EXPECT_EQ(PixelAt(opaqueAgain, 2, 2), kBlue);
}

TEST(ZBitmapTest, MissingImageIsEmptyWithoutAnError)
{
    // The empty string and a name without its extension are expected to act like a missing file.
    for (const char* name : {"Missing.png", "", "TestBackground"}) {
        ZBitmap missing{ZString(name), nullptr};
        EXPECT_FALSE(missing.HasImage()) << name;
        EXPECT_EQ(missing.GetWidth(), 0);
        EXPECT_EQ(missing.GetHeight(), 0);
        // With no pixels there is nothing to lock, even read-only.
        EXPECT_FALSE(missing.LockPixels(true));
        // Drawing it draws nothing and keeps the target usable.
        auto canvas = MakeCanvas(4, 4);
        canvas->DrawBitmapAt(missing, 0, 0, 1.0f);
        EXPECT_EQ(PixelAt(*canvas, 0, 0), kWhite);
    }
    // A null name pointer also gives an empty bitmap.
    ZBitmap noName(boost::shared_ptr<ZString>(), nullptr);
    EXPECT_FALSE(noName.HasImage());
}

TEST(ZBitmapTest, LoadImageKeepsAnExistingImage)
{
    ZBitmap image{ZString("TestBackground.png"), nullptr};
    // Called with nullptr on a bitmap that already has its image, LoadImage leaves the width at 8.
    image.LoadImage(nullptr);
    EXPECT_EQ(image.GetWidth(), 8);
    auto blank = Blank(3, 3);
    blank->LoadImage(nullptr); // no name: nothing
    EXPECT_EQ(blank->GetWidth(), 3);
}

TEST(ZBitmapTest, OffScreenSizesAndDegenerateSizes)
{
    auto image = Blank(5, 7);
    EXPECT_EQ(image->GetRect(), ZRect(0, 0, 5, 7));
    // Zero, negative and very large sizes all give a bitmap with no surface and an empty
    // rectangle.
    for (auto size : {std::pair{0, 5}, std::pair{5, -1}, std::pair{-3, -3}, std::pair{100000, 100000}}) {
        auto empty = Blank(size.first, size.second);
        EXPECT_FALSE(empty->HasImage());
        EXPECT_EQ(empty->GetRect(), ZRect());
        empty->FillRect(0, 0, 5, 5); // no surface: nothing, no crash
    }
}

TEST(ZBitmapTest, PixelLockRoundTripIsStraightARGB)
{
    auto image = Blank(4, 3);
    ASSERT_TRUE(image->LockPixels(false));
    // Clears every pixel so that the unset (1, 0) reads 0 after the relock.
    image->FillPixels(ZColor(0, 0, 0, 0));
    image->SetPixel(0, 0, ZColor(255, 0, 0, 255));
    image->SetPixel(3, 2, ZColor(10, 20, 30, 255));
    image->SetPixel(1, 1, ZColor(200, 100, 50, 128));
    image->SetPixel(2, 1, ZColor(0, 0, 0, 1));
    // 0x80C86432 is alpha 128 (0x80), red 200 (0xC8), green 100 (0x64) and blue 50 (0x32), read
    // back before unlocking.
    EXPECT_EQ(image->GetPixel(1, 1), 0x80C86432u); // as written, straight
    image->UnlockPixels();
    EXPECT_FALSE(image->IsLocked());

    // A read-only relock reads what the unlock stored, not what the first lock held.
    ASSERT_TRUE(image->LockPixels(true));
    EXPECT_EQ(image->GetPixel(0, 0), kRed);
    EXPECT_EQ(image->GetPixel(3, 2), 0xFF0A141Eu);
    // Black at alpha 1 comes back exactly, because premultiplying black leaves every colour
    // channel at zero.
    EXPECT_EQ(image->GetPixel(2, 1), 0x01000000u);
    EXPECT_EQ(image->GetPixel(1, 0), 0u);
    // Half-transparent colours pass through premultiplied storage within one step.
    const std::uint32_t half = image->GetPixel(1, 1);
    EXPECT_EQ(Alpha(half), 128);
    // The tolerance of 1 covers rounding when 200 is scaled by 128/255 for storage and divided
    // back on reading.
    EXPECT_NEAR(Red(half), 200, 1);
    EXPECT_NEAR(Green(half), 100, 1);
    EXPECT_NEAR(Blue(half), 50, 1);
    image->UnlockPixels();

    // Drawing sees what the lock wrote.
    auto canvas = MakeCanvas(4, 3);
    canvas->DrawBitmapAt(*image, 0, 0, 1.0f);
    EXPECT_EQ(PixelAt(*canvas, 0, 0), kRed);
    // (1, 0) was left transparent, so the white canvas shows through.
    EXPECT_EQ(PixelAt(*canvas, 1, 0), kWhite);
}

TEST(ZBitmapTest, FillPixelsWithZeroAndAlmostZeroColours)
{
    auto image = Blank(3, 3);
    ASSERT_TRUE(image->LockPixels(false));
    image->FillPixels(ZColor(0, 0, 0, 0));
    EXPECT_EQ(image->GetPixel(2, 2), 0u);
    image->FillPixels(ZColor(0, 0, 0, 1));
    // Alpha 1 must not round to nothing: 0x01000000 is black at alpha 1.
    EXPECT_EQ(image->GetPixel(2, 2), 0x01000000u);
    image->UnlockPixels();
    image->FillPixels(ZColor(255, 255, 255, 255)); // not locked: nothing
    // The unlocked fill was dropped, so the word from the last locked fill remains.
    EXPECT_EQ(PixelAt(*image, 1, 1), 0x01000000u);
}

TEST(ZBitmapTest, SetPixelWritesOnlyInsideALock)
{
    auto image = Blank(6, 6);
    image->SetPixel(1, 1, ZColor(255, 0, 0, 255)); // unlocked
    // 0 means the unlocked SetPixel never reached the surface.
    EXPECT_EQ(PixelAt(*image, 1, 1), 0u);

    // A lock of (2, 2)-(4, 4): its own columns and rows 0 and 1.
    ASSERT_TRUE(image->LockPixelRect(2, 2, 4, 4, false));
    // The lock width is right minus left: 4 - 2 = 2.
    EXPECT_EQ(image->GetLockData()->width, 2);
    // Each point lies outside the 2 x 2 lock (negative, equal to its size, or far off), so each
    // write must be ignored.
    for (auto at : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{2, 0}, std::pair{0, 2}, std::pair{100, 100}})
        image->SetPixel(at.first, at.second, ZColor(255, 0, 0, 255));
    // Lock coordinate (1, 1) is image pixel (3, 3), checked after the relock.
    image->SetPixel(1, 1, ZColor(0, 255, 0, 255));
    image->UnlockPixels();
    ASSERT_TRUE(image->LockPixels(true));
    int written = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            written += image->GetPixel(x, y) != 0 ? 1 : 0;
    // Exactly one pixel of the 36 is non-zero, the one written inside the lock.
    EXPECT_EQ(written, 1);
    EXPECT_EQ(image->GetPixel(3, 3), kGreen);
    image->UnlockPixels();
}

TEST(ZBitmapTest, LocksOutsideTheImageOrWhileLockedAreRefused)
{
    auto image = Blank(4, 4);
    // A right edge of 5 passes the width of 4; next a negative left edge, then a zero-width
    // rectangle with left equal to right.
    EXPECT_FALSE(image->LockPixelRect(2, 2, 5, 4, false));
    EXPECT_FALSE(image->LockPixelRect(-1, 0, 2, 2, false));
    EXPECT_FALSE(image->LockPixelRect(2, 2, 2, 4, false));
    EXPECT_FALSE(image->IsLocked());

    ASSERT_TRUE(image->LockPixels(false));
    image->SetPixel(0, 0, ZColor(0, 0, 255, 255));
    EXPECT_FALSE(image->LockPixels(true)); // the second lock
    EXPECT_TRUE(image->IsLocked());        // the first one still holds
    // Writes still go through the first lock after the refused second one.
    image->SetPixel(1, 0, ZColor(0, 0, 255, 255));
    image->UnlockPixels();
    EXPECT_EQ(PixelAt(*image, 0, 0), kBlue);
    EXPECT_EQ(PixelAt(*image, 1, 0), kBlue);

    // A read-only lock writes nothing back.
    ASSERT_TRUE(image->LockPixels(true));
    image->FillPixels(ZColor(255, 0, 0, 255));
    image->UnlockPixels();
    EXPECT_EQ(PixelAt(*image, 0, 0), kBlue);
}

TEST(ZBitmapTest, CopyPixelsFromCopiesTheCommonArea)
{
    ZBitmap source{ZString("TestBackground.png"), nullptr}; // 8 x 6
    auto shared = boost::shared_ptr<ZBitmap>(new ZBitmap(ZString("TestBackground.png"), nullptr));
    auto small = Blank(5, 3);
    // The small bitmap gets only the top-left 5 x 3 of the 8 x 6 image: (4, 2) is green, since the
    // green half starts at column 4.
    small->CopyPixelsFrom(shared);
    EXPECT_EQ(PixelAt(*small, 0, 0), kRed);
    EXPECT_EQ(PixelAt(*small, 4, 2), kGreen);

    auto large = Blank(10, 10);
    large->CopyPixelsFrom(shared);
    EXPECT_EQ(PixelAt(*large, 7, 0), kGreen);
    // Past the image's 8 columns and 6 rows, the larger bitmap keeps its blank 0.
    EXPECT_EQ(PixelAt(*large, 8, 0), 0u);
    EXPECT_EQ(PixelAt(*large, 0, 7), 0u);

    // A null source leaves the bitmap unchanged.
    large->CopyPixelsFrom(boost::shared_ptr<ZBitmap>());
    large->CopyPixelsFrom(large); // itself: nothing
    EXPECT_EQ(PixelAt(*large, 7, 0), kGreen);
}

TEST(ZBitmapTest, DropShadowRadiusZeroCopiesTheAlpha)
{
    ZBitmap image{ZString("TestBackground.png"), nullptr};
    // With radius 0 and no offset, the shadow is the image's alpha in the shadow colour: the red
    // and green halves both become opaque black, and the clear row stays 0.
    auto shadow = image.CreateDropShadow(0, 0, 0, ZColor(0, 0, 0, 255));
    ASSERT_EQ(shadow->GetWidth(), 8);
    EXPECT_EQ(PixelAt(*shadow, 0, 0), kBlack);
    EXPECT_EQ(PixelAt(*shadow, 7, 4), kBlack);
    EXPECT_EQ(PixelAt(*shadow, 7, 5), 0u);

    // Moved by (2, 1): the clear row is now row 0 and columns 0 and 1 are clear.
    auto moved = image.CreateDropShadow(0, 2, 1, ZColor(0, 0, 0, 255));
    // Column 1 lies in the cleared columns. (2, 1) comes from image (0, 0) and (7, 5) from image
    // (5, 4), both opaque.
    EXPECT_EQ(PixelAt(*moved, 1, 3), 0u);
    EXPECT_EQ(PixelAt(*moved, 2, 0), 0u);
    EXPECT_EQ(PixelAt(*moved, 2, 1), kBlack);
    EXPECT_EQ(PixelAt(*moved, 7, 5), kBlack);
}

TEST(ZBitmapTest, DropShadowRadiusTwoSpreadsASinglePixel)
{
    auto image = Blank(12, 12);
    ASSERT_TRUE(image->LockPixels(false));
    image->SetPixel(6, 6, ZColor(255, 255, 255, 255));
    image->SetPixel(0, 0, ZColor(255, 255, 255, 255)); // a corner pixel
    image->UnlockPixels();
    // Radius 2 spreads each opaque pixel over a 5 x 5 box. The middle pixel covers 4..8 in both
    // directions, with alpha 255 / 25 = 10 at each point.
    auto shadow = image->CreateDropShadow(2, 0, 0, ZColor(0, 0, 0, 255));
    ASSERT_TRUE(shadow->LockPixels(true));
    int middle = 0;
    int corner = 0;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const std::uint32_t word = shadow->GetPixel(x, y);
            const bool nearMiddle = x >= 4 && x <= 8 && y >= 4 && y <= 8;
            const bool nearCorner = x <= 2 && y <= 2;
            if (nearMiddle) {
                EXPECT_EQ(word, 0x0A000000u) << x << "," << y; // 255 / 25 = 10
                ++middle;
            } else if (nearCorner) {
                EXPECT_EQ(word, 0x0A000000u) << x << "," << y;
                ++corner;
            } else {
                EXPECT_EQ(word, 0u) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(middle, 25);
    // The corner pixel's box is cut to the 3 x 3 inside the image. Each of those still gets 10, so
    // the clipped weight is not handed to the rest.
    EXPECT_EQ(corner, 9); // only the part inside the image
    shadow->UnlockPixels();

    // An empty source still returns a bitmap object, one without an image, which is why it can be
    // dereferenced.
    auto empty = Blank(0, 0)->CreateDropShadow(2, 0, 0, ZColor(0, 0, 0, 255));
    EXPECT_FALSE(empty->HasImage());
}

TEST(ZBitmapTest, ExtractElementWritesTheStateImage)
{
    boost::shared_ptr<ZXMLElement> parent(new ZXMLElement("button"));
    ZBitmap image{ZString("AdaptiveButton_On.png"), nullptr};
    // The test expects a bitmap child under the parent, with the state as type and the resource
    // name as id. It checks this both in the serialized text and through attribute lookup.
    image.ExtractElement(parent, "on");
    const std::string text(parent->GetText(), static_cast<std::size_t>(parent->GetTextLength()));
    EXPECT_NE(text.find("<bitmap type=\"on\" id=\"AdaptiveButton_On.png\">"), std::string::npos) << text;
    auto child = parent->FindFirstChild("bitmap");
    ASSERT_TRUE(child);
    EXPECT_STREQ(child->GetAttribute("type"), "on");
    EXPECT_STREQ(child->GetAttribute("id"), "AdaptiveButton_On.png");
}

TEST(ZBitmapTest, ImagesAreCopiedAtOneToOneAndFilteredWhenScaled)
{
    ZBitmap image{ZString("TestBackground.png"), nullptr};
    auto canvas = MakeCanvas(40, 20);
    canvas->DrawBitmapAt(image, 1, 1, 1.0f); // no half-pixel shift for images
    EXPECT_EQ(PixelAt(*canvas, 1, 1), kRed);
    // Image columns 0..3 (red) land on canvas columns 1..4, and columns 4..7 (green) land on 5..8.
    EXPECT_EQ(PixelAt(*canvas, 4, 1), kRed);
    EXPECT_EQ(PixelAt(*canvas, 5, 1), kGreen);
    EXPECT_EQ(PixelAt(*canvas, 0, 1), kWhite);
    // Image row 5 is clear and lands on canvas row 6.
    EXPECT_EQ(PixelAt(*canvas, 1, 6), kWhite); // the clear row shows the canvas

    // The red half (4 x 5) scaled to 16 x 10: solid inside, nothing of the green beside it.
    canvas->DrawBitmapRect(image, 0, 0, 4, 5, 20, 0, 36, 10, 1.0f);
    EXPECT_EQ(PixelAt(*canvas, 20, 0), kRed);
    EXPECT_EQ(PixelAt(*canvas, 35, 9), kRed);
    EXPECT_EQ(PixelAt(*canvas, 36, 9), kWhite);
    // Across the red-green edge scaled up, the colours blend.
    canvas->DrawBitmapRect(image, 2, 0, 6, 1, 0, 12, 16, 14, 1.0f);
    const std::uint32_t edge = PixelAt(*canvas, 8, 12);
    EXPECT_GT(Red(edge), 30);
    EXPECT_GT(Green(edge), 30);

    // Half transparent.
    canvas->DrawBitmapAt(image, 10, 1, 0.5f);
    const std::uint32_t blended = PixelAt(*canvas, 10, 1);
    // Red over white at half opacity keeps red at 255, while green becomes 255 x 0.5, about 128.
    EXPECT_EQ(Red(blended), 255);
    EXPECT_NEAR(Green(blended), 128, 1);
}

TEST(ZBitmapTest, ASourceRectanglePastTheImageDrawsOnlyThePixelsItHas)
{
    ZBitmap image{ZString("TestBackground.png"), nullptr}; // 8 x 6: red half, green half
    auto canvas = MakeCanvas(40, 20);
    // Columns 4..11 asked for, 4..7 exist: they fill the left half of the destination, scaled by 2.
    canvas->DrawBitmapRect(image, 4, 0, 12, 4, 0, 10, 16, 14, 1.0f);
    // Rows 0..3 of the source land on canvas rows 10..13, twice as tall.
    EXPECT_EQ(PixelAt(*canvas, 1, 11), kGreen);
    EXPECT_EQ(PixelAt(*canvas, 7, 13), kGreen);
    EXPECT_EQ(PixelAt(*canvas, 9, 11), kWhite) << "nothing is read past the image";
    // Wholly outside: nothing drawn.
    canvas->DrawBitmapRect(image, 20, 20, 30, 30, 20, 10, 30, 20, 1.0f);
    EXPECT_EQ(PixelAt(*canvas, 25, 15), kWhite);
}
