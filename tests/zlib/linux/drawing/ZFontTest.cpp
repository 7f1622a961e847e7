#include "DrawingTestSupport.h"

#include "ZFont.h"
#include "ZTextLayout.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace osmy;
using namespace osmy::test;

namespace {

boost::shared_ptr<ZXMLElement> ParseFont(const char* xml)
{
    static std::vector<boost::shared_ptr<ZXMLDocument>> keep;
    boost::shared_ptr<ZXMLDocument> document(new ZXMLDocument(xml, static_cast<int>(std::strlen(xml))));
    keep.push_back(document);
    return document->FindFirstChild("font");
}

boost::shared_ptr<ZFont> Font(const char* typeface, int height)
{
    return boost::shared_ptr<ZFont>(new ZFont(ZString(typeface), height));
}

// A canvas with text drawn in the rectangle.
boost::shared_ptr<ZBitmap> Draw(const boost::shared_ptr<ZFont>& font, const char* text, const ZRect& rect,
                                int alignment, bool noWrap, int width = 120, int height = 60)
{
    auto canvas = MakeCanvas(width, height);
    canvas->SetFont(font);
    canvas->SetTextNoWrap(noWrap);
    canvas->DrawString(ZString(text), rect, 0, alignment, 1);
    return canvas;
}

// The family fontconfig finds for a character; empty when no installed face has it.
std::string FamilyWith(char32_t c)
{
    std::string family;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* charset = FcCharSetCreate();
    FcCharSetAddChar(charset, static_cast<FcChar32>(c));
    FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcCharSet* has = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, c) &&
            FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
            family = reinterpret_cast<const char*>(name);
        FcPatternDestroy(match);
    }
    FcCharSetDestroy(charset);
    FcPatternDestroy(pattern);
    return family;
}

// The ink of the canvas cropped to its bounds, one char a pixel; empty without ink.
std::string InkShape(ZBitmap& canvas)
{
    int l, t, r, b;
    if (!InkBounds(canvas, l, t, r, b))
        return std::string();
    std::string shape;
    for (int y = t; y <= b; ++y) {
        for (int x = l; x <= r; ++x)
            shape += IsInk(PixelAt(canvas, x, y)) ? '#' : '.';
        shape += '\n';
    }
    return shape;
}

} // namespace

TEST(ZFontTest, DefaultsXMLAndChanges)
{
    ZFont font;
    EXPECT_EQ(font.GetTypeface().ToStdString(), "Arial");
    EXPECT_EQ(font.GetHeight(), 12);
    EXPECT_FALSE(font.IsBold() || font.IsItalic() || font.IsUnderline());

    ZFont read(ParseFont("<font typeface=\"Trebuchet MS\" height=\"10\"/>"));
    auto element = read.ExtractElement();
    EXPECT_TRUE(element->IsTag("font"));
    EXPECT_STREQ(element->GetAttribute("typeface"), "Trebuchet MS");
    EXPECT_EQ(element->GetIntAttribute("height"), 10);

    boost::shared_ptr<ZFont> noHeight(NewZFontFromXML(ParseFont("<font typeface=\"Arial\"/>")));
    EXPECT_EQ(noHeight->GetHeight(), -1);
    ZFont noTypeface(ParseFont("<font height=\"9\"/>"));
    EXPECT_TRUE(noTypeface.GetTypeface().IsEmpty());

    struct Counting : ZFont {
        int changes = 0;
        void Changed() override { ++changes; }
    } counting;
    counting.SetBold(true);
    counting.SetHeight(20);
    EXPECT_EQ(counting.changes, 2);
    EXPECT_TRUE(counting.IsBold());
    EXPECT_EQ(counting.GetHeight(), 20);
    EXPECT_EQ(counting.GetTypeface().ToStdString(), "Arial");
}

TEST(ZFontTest, TypefacesResolveOnlyToTheFamilyAsked)
{
    EXPECT_EQ(ZTextLayout::MapFamily("Arial"), "Liberation Sans");
    EXPECT_EQ(ZTextLayout::MapFamily("verdana"), "DejaVu Sans");
    EXPECT_EQ(ZTextLayout::MapFamily("Trebuchet MS"), "DejaVu Sans Condensed");
    EXPECT_EQ(ZTextLayout::MapFamily("Tahoma"), "Tahoma");
    EXPECT_TRUE(ZTextLayout::IsInstalled("Arial"));
    EXPECT_TRUE(ZTextLayout::IsInstalled("Verdana"));
    EXPECT_TRUE(ZTextLayout::IsInstalled("Trebuchet MS"));
    EXPECT_TRUE(ZTextLayout::IsInstalled("DejaVu Sans"));
    // fontconfig would substitute something; that is not accepted.
    EXPECT_FALSE(ZTextLayout::IsInstalled("No Such Typeface"));
    EXPECT_FALSE(ZTextLayout::IsInstalled(""));
    // The user-interface face is never taken from the system's fonts.
    EXPECT_FALSE(ZTextLayout::IsInstalled("Vosk 5pt"));
}

TEST(ZFontTest, UnknownFaceDrawsNothingAndMeasuresZero)
{
    for (auto font : {Font("No Such Typeface", 12), Font("Arial", -1), Font("Arial", 0), Font("", 12)}) {
        auto canvas = Draw(font, "Hello", ZRect(0, 0, 100, 30), 1, false);
        int l, t, r, b;
        EXPECT_FALSE(InkBounds(*canvas, l, t, r, b));
        EXPECT_EQ(canvas->GetTextWidth(ZString("Hello")), 0.0f);
        EXPECT_EQ(canvas->GetTextHeight(ZString("Hello")), 0.0f);
        EXPECT_EQ(canvas->MeasureText(ZRect(5, 6, 100, 30), ZString("Hello")), ZRect(5, 6, 5, 6));
    }
}

TEST(ZFontTest, UserInterfaceFaceComesOnlyFromThePrivateFonts)
{
    if (ZFont::FindUserInterfaceFontFile().empty())
        GTEST_SKIP() << "fonts-atarismall is not installed";
    auto fonts = UserInterfaceFonts();
    ASSERT_TRUE(fonts->FindFace("Vosk 5pt"));
    auto canvas = Draw(Font("Vosk 5pt", 5), "HHH", ZRect(2, 2, 100, 30), 1, false);
    int l, t, r, b;
    ASSERT_TRUE(InkBounds(*canvas, l, t, r, b));
    // Capitals about five pixels tall, drawn on whole pixels.
    EXPECT_GE(b - t + 1, 5);
    EXPECT_LE(b - t + 1, 6);
    EXPECT_EQ(PixelAt(*canvas, l, t + 1), kBlack);
    EXPECT_EQ(canvas->GetTextWidth(ZString("HHH")), 12.0f); // four pixels a character
}

// The small labels' boxes are whole rows and columns: capitals from a box's top row, and text
// aligned left or right from its first to its last column. A recall button's letter frame is
// five rows (drawn six high), a discrete slider's names ("1\n") sit one line above its bottom.
TEST(ZFontTest, UserInterfaceFaceFitsTheLabelBoxes)
{
    if (ZFont::FindUserInterfaceFontFile().empty())
        GTEST_SKIP() << "fonts-atarismall is not installed";
    auto fonts = UserInterfaceFonts();
    auto font = Font("Vosk 5pt", 5);
    int l, t, r, b;
    auto letter = Draw(font, "B", ZRect(2, 4, 14, 9), 0, false, 16, 16);
    ASSERT_TRUE(InkBounds(*letter, l, t, r, b));
    EXPECT_EQ(t, 4);
    EXPECT_EQ(b, 9) << "the letter's bottom row is cut";
    // A right-aligned label in a view 32 wide, drawn into the view's rectangle (0,0)-(32,15); the
    // canvas is wider, so a column past the view would show.
    auto right = Draw(font, "FREQ", ZRect(0, 0, 32, 15), 2, false, 48, 15);
    ASSERT_TRUE(InkBounds(*right, l, t, r, b));
    EXPECT_EQ(r, 31) << "the last column is past the box";
    auto left = Draw(font, "FREQ", ZRect(3, 2, 40, 15), 1, false, 48, 20);
    ASSERT_TRUE(InkBounds(*left, l, t, r, b));
    EXPECT_EQ(l, 3);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(left->GetTextHeight(ZString("1\n")), 8.0f);
    EXPECT_EQ(left->GetTextHeight(ZString("1\n2")), 16.0f);
    EXPECT_EQ(left->MeasureText(ZRect(0, 0, 0, 0), ZString("STEP 1\n")), ZRect(0, 0, 24, 8));
}

TEST(ZFontTest, TextIsDrawnInThePenColour)
{
    auto canvas = MakeCanvas(60, 30);
    canvas->SetFont(Font("DejaVu Sans", 20));
    canvas->SetPenColor(ZColor(255, 0, 0, 255));
    canvas->SetFillColor(ZColor(0, 0, 255, 255));
    canvas->DrawString(ZString("I"), ZRect(0, 0, 59, 29), 0, 1, 1);
    bool red = false;
    ASSERT_TRUE(canvas->LockPixels(true));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            red = red || canvas->GetPixel(x, y) == 0xFFFF0000u;
    canvas->UnlockPixels();
    EXPECT_TRUE(red);
}

// A character the face lacks is drawn and measured as the installed face that has it draws it,
// at the same size, never as the face's missing-glyph box; the face asked still draws the rest.
TEST(ZFontTest, CharactersTheFaceLacksComeFromAFaceThatHasThem)
{
    const std::string family = FamilyWith(U'日');
    if (family.empty())
        GTEST_SKIP() << "no installed face has CJK characters";
    const ZString sun("日", kCodePageUTF8);
    auto inArial = Draw(Font("Arial", 20), "", ZRect(0, 0, 60, 40), 0, true, 60, 40);
    inArial->DrawString(sun, ZRect(4, 4, 60, 40), 0, 0, 1);
    auto inFamily = Draw(Font(family.c_str(), 20), "", ZRect(0, 0, 60, 40), 0, true, 60, 40);
    inFamily->DrawString(sun, ZRect(4, 4, 60, 40), 0, 0, 1);
    const std::string shape = InkShape(*inArial);
    ASSERT_FALSE(shape.empty()) << "nothing drawn";
    EXPECT_EQ(shape, InkShape(*inFamily));
    EXPECT_GT(inArial->GetTextWidth(sun), 0.0f);
    EXPECT_EQ(inArial->GetTextWidth(sun), inFamily->GetTextWidth(sun));
    // Mixed text: each character from its face, the advances adding up.
    const ZString mixed("A日", kCodePageUTF8);
    EXPECT_FLOAT_EQ(inArial->GetTextWidth(mixed), inArial->GetTextWidth(ZString("A")) + inArial->GetTextWidth(sun));
}

TEST(ZTextTest, AlignmentLeftCentreRight)
{
    auto font = Font("DejaVu Sans", 12);
    const ZRect box(10, 5, 109, 30); // a 100-pixel-wide layout box
    int l, t, r, b;
    auto left = Draw(font, "Mid", box, 1, false);
    ASSERT_TRUE(InkBounds(*left, l, t, r, b));
    EXPECT_LE(l - 10, 2);
    const int inkWidth = r - l;

    auto right = Draw(font, "Mid", box, 2, false);
    ASSERT_TRUE(InkBounds(*right, l, t, r, b));
    EXPECT_LE(109 - r, 3);
    EXPECT_GE(109 - r, 0);

    auto centre = Draw(font, "Mid", box, 0, false);
    ASSERT_TRUE(InkBounds(*centre, l, t, r, b));
    EXPECT_NEAR((l + r) / 2.0, 60.0, 2.0);
    EXPECT_EQ(r - l, inkWidth);

    // Any other alignment is left.
    auto other = Draw(font, "Mid", box, 7, false);
    ASSERT_TRUE(InkBounds(*other, l, t, r, b));
    EXPECT_LE(l - 10, 2);
}

TEST(ZTextTest, TextWrapsInTheBoxAndIsClippedToIt)
{
    auto font = Font("DejaVu Sans", 12);
    auto canvas = MakeCanvas(120, 80);
    canvas->SetFont(font);
    const float lineHeight = canvas->GetTextHeight(ZString("x"));
    ASSERT_GT(lineHeight, 10.0f);
    const float wordWidth = canvas->GetTextWidth(ZString("word"));

    // Three words in a box two words wide: two lines.
    const int right = 10 + static_cast<int>(std::ceil(wordWidth * 2.6f));
    canvas->DrawString(ZString("word word word"), ZRect(10, 10, right, 70), 0, 1, 1);
    int l, t, r, b;
    ASSERT_TRUE(InkBounds(*canvas, l, t, r, b));
    EXPECT_LE(r, right);
    EXPECT_GT(b - t, lineHeight); // a second line
    EXPECT_LT(b - t, 2 * lineHeight);

    // The box is (10, 10, 19, 19) laid out as 10 x 10: nothing outside it.
    auto clipped = Draw(font, "Wide text here", ZRect(10, 10, 19, 19), 1, false);
    ASSERT_TRUE(InkBounds(*clipped, l, t, r, b));
    EXPECT_GE(l, 10);
    EXPECT_GE(t, 10);
    EXPECT_LE(r, 19);
    EXPECT_LE(b, 19);
}

TEST(ZTextTest, NoWrapEndsInAnEllipsisOnOneLine)
{
    auto font = Font("DejaVu Sans", 12);
    auto canvas = MakeCanvas(200, 60);
    canvas->SetFont(font);
    const char* text = "A rather long label that cannot fit";
    const float full = canvas->GetTextWidth(ZString(text));
    const float lineHeight = canvas->GetTextHeight(ZString("x"));
    ASSERT_GT(full, 100.0f);

    auto cut = Draw(font, text, ZRect(0, 0, 79, 59), 1, true, 200, 60);
    int l, t, r, b;
    ASSERT_TRUE(InkBounds(*cut, l, t, r, b));
    EXPECT_LT(b - t, lineHeight); // one line
    EXPECT_LE(r, 79);

    // The last ink is the ellipsis: three dots, each a small square on the baseline.
    ZTextLayout measure(cut->GetGraphics(), *font);
    const int ellipsisWidth = static_cast<int>(measure.Width(U"\u2026"));
    int dots = 0;
    bool inDot = false;
    for (int x = r - ellipsisWidth + 2; x <= r; ++x) {
        const bool ink = IsInk(PixelAt(*cut, x, b)) || IsInk(PixelAt(*cut, x, b - 1));
        if (ink && !inDot)
            ++dots;
        inDot = ink;
    }
    EXPECT_EQ(dots, 3);

    ZTextLayout layout(cut->GetGraphics(), *font);
    ASSERT_TRUE(layout.IsValid());
    auto lines = layout.Layout(ZTextLayout::ToUTF32(ZString(text)), 80, false, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.back(), U'\u2026');
    EXPECT_LE(lines[0].width, 80.0);

    // With wrapping the same text takes several lines instead.
    EXPECT_GT(layout.Layout(ZTextLayout::ToUTF32(ZString(text)), 80, true, false).size(), 1u);
}

TEST(ZTextTest, LineBreakingTable)
{
    auto canvas = MakeCanvas(4, 4);
    UserInterfaceFonts();
    if (ZFont::FindUserInterfaceFontFile().empty())
        GTEST_SKIP() << "fonts-atarismall is not installed";
    // The pixel face: every character four pixels wide.
    ZTextLayout layout(canvas->GetGraphics(), ZFont(ZString("Vosk 5pt"), 5));
    ASSERT_TRUE(layout.IsValid());
    struct Case {
        const char* text;
        double width;
        std::vector<std::u32string> lines;
    };
    const Case cases[] = {
        {"ab cd", 100, {U"ab cd"}},
        {"ab cd", 12, {U"ab", U"cd"}},
        {"ab   cd", 12, {U"ab", U"cd"}},
        {"abcdef", 12, {U"abc", U"def"}},  // one word too wide: broken inside
        {"a\nb", 100, {U"a", U"b"}},
        {"a\r\n\nb", 100, {U"a", U"", U"b"}},
        {"a\n", 100, {U"a"}},             // a final line feed opens no line
        {"a\n\n", 100, {U"a", U""}},
        {"x", 1, {U"x"}},                  // at least one character a line
        {"", 100, {}},
    };
    for (const Case& c : cases) {
        auto lines = layout.Layout(ZTextLayout::ToUTF32(ZString(c.text)), c.width, true, false);
        std::vector<std::u32string> texts;
        for (const auto& line : lines)
            texts.push_back(line.text);
        EXPECT_EQ(texts, c.lines) << c.text << " in " << c.width;
    }
    // Without a glyph for the ellipsis character three dots stand in.
    auto cut = layout.Layout(U"abcdefgh", 20, false, true);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].text, U"ab...");
}

TEST(ZTextTest, MeasuringWidthHeightAndRectangles)
{
    auto canvas = MakeCanvas(4, 4);
    canvas->SetFont(Font("Arial", 12));
    const float one = canvas->GetTextWidth(ZString("abc"));
    const float two = canvas->GetTextWidth(ZString("abcabc"));
    EXPECT_GT(one, 10.0f);
    EXPECT_NEAR(two, 2 * one, 1.0f);
    const float height = canvas->GetTextHeight(ZString("abc"));
    EXPECT_GT(height, 12.0f);
    EXPECT_LT(height, 18.0f);
    EXPECT_NEAR(canvas->GetTextHeight(ZString("abc\nabc")), 2 * height, 0.01f);
    EXPECT_EQ(canvas->GetTextWidth(ZString("")), 0.0f);

    // Unlimited (width 0): one line; limited: wraps into more lines, same left and top.
    const ZRect wide = canvas->MeasureText(ZRect(3, 4, 3, 4), ZString("abc abc"));
    EXPECT_EQ(wide.left, 3);
    EXPECT_EQ(wide.top, 4);
    EXPECT_NEAR(wide.bottom, 4 + height, 1.0);
    EXPECT_NEAR(wide.right, 3 + canvas->GetTextWidth(ZString("abc abc")), 1.0);
    const ZRect narrow = canvas->MeasureText(ZRect(3, 4, 3 + static_cast<int>(one) + 2, 100), ZString("abc abc"));
    EXPECT_NEAR(narrow.bottom, 4 + 2 * height, 1.0);
    EXPECT_LE(narrow.right, 3 + static_cast<int>(one) + 2);

    // Bold is wider than regular.
    auto bold = Font("Arial", 12);
    bold->SetBold(true);
    canvas->SetFont(bold);
    EXPECT_GT(canvas->GetTextWidth(ZString("abcabc")), two);
}
