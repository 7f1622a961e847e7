#pragma once

#include <boost/shared_ptr.hpp>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <cairo.h>

typedef struct _FcPattern FcPattern;

namespace osmy {

class ZFont;
class ZPrivateFace;
class ZString;

struct ZTextLine {
    std::u32string text;
    double width = 0; // advance width, trailing blanks left out
};

// A font resolved for one drawing or measuring call, selected into a cairo
// context, with line breaking. Resolution: a fontconfig match accepted only
// for the family asked (after the alias table), then the module's private
// fonts; anything else is unavailable and draws and measures nothing. A
// character that the resolved face lacks is drawn from an installed face that
// has it (fontconfig's choice), at the same size.
class ZTextLayout
{
public:
    // Selects the font into cr; the caller saves and restores cr around the layout.
    ZTextLayout(cairo_t* cr, const ZFont& font);
    ~ZTextLayout();
    ZTextLayout(const ZTextLayout&) = delete;
    ZTextLayout& operator=(const ZTextLayout&) = delete;

    bool IsValid() const { return mScaledFont != nullptr; }
    double GetLineHeight() const { return mLineHeight; }
    double GetAscent() const { return mAscent; }
    double GetEmSize() const { return mEm; }

    double Advance(char32_t c);
    double Width(const std::u32string& text);
    // Lines of the text in that width (<= 0: unlimited). wrap breaks at blanks
    // (inside a word when one word is too wide); otherwise each line that is
    // too wide ends in an ellipsis when ellipsis is set.
    std::vector<ZTextLine> Layout(const std::u32string& text, double width, bool wrap, bool ellipsis);
    // Draws the line with the current source, its origin at (x, baseline).
    void ShowLine(const ZTextLine& line, double x, double baseline, bool underline);

    // The family a typeface is looked up under in fontconfig ("Arial" gives "Liberation Sans").
    static std::string MapFamily(const std::string& typeface);
    // Whether fontconfig would answer for the typeface (an accepted match).
    static bool IsInstalled(const std::string& typeface);
    static std::u32string ToUTF32(const ZString& text);
    // Forgets the fontconfig matches kept between calls and frees their table (at the
    // module's detach, before a leak check or FcFini); the next lookup makes a new one.
    static void ReleaseCaches();

private:
    struct Glyph {
        unsigned long index = 0;
        double advance = 0;
        cairo_scaled_font_t* font = nullptr; // a stand-in face; null for the resolved one
    };
    struct Fallback {
        FcPattern* pattern;
        cairo_scaled_font_t* font;
    };
    const Glyph& Lookup(char32_t c);
    static Glyph GlyphIn(cairo_scaled_font_t* font, char32_t c);
    cairo_scaled_font_t* FallbackFor(char32_t c);
    void ShowPrimaryGlyphs(const std::vector<cairo_glyph_t>& glyphs);
    std::u32string Ellipsis();
    void AddLine(std::vector<ZTextLine>& lines, const std::u32string& text, double width, bool ellipsis);

    cairo_t* mCr;
    cairo_font_face_t* mFace = nullptr;
    cairo_scaled_font_t* mScaledFont = nullptr;
    boost::shared_ptr<ZPrivateFace> mPrivateFace;
    std::unique_lock<std::mutex> mFaceLock;
    double mEm = 0;
    double mAscent = 0;
    double mLineHeight = 0;
    bool mPixelGrid = false;
    bool mBold = false;
    bool mItalic = false;
    std::vector<Fallback> mFallbacks;
    double mGridPhase = 0;
    double mBearing = 0; // a pixel face's blank columns before each glyph, moved after it
    std::unordered_map<char32_t, Glyph> mGlyphs;
};

} // namespace osmy
